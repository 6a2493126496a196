/*
 * Registers the library's windows, one group after another.
 */
#include "Windows.h"

namespace sales {

void registerWindows()
{
    registerTicketWindows();
    registerOrderWindows();
    registerReportWindows();
    registerCounterWindows();
}

} // namespace sales
