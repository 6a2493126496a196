#include "Windows.h"

namespace masterdata {

void registerWindows()
{
    registerOrgWindows();
}

} // namespace masterdata
