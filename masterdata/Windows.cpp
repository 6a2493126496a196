#include "Windows.h"

namespace masterdata {

void registerWindows()
{
    registerOrgWindows();
    registerGoodsWindows();
}

} // namespace masterdata
