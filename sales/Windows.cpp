#include "Windows.h"

namespace sales {

void registerWindows()
{
    registerTicketWindows();
    registerOrderWindows();
    registerReportWindows();
}

} // namespace sales
