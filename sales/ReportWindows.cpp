#include "Windows.h"

namespace sales {

void registerReportWindows()
{
}

} // namespace sales
