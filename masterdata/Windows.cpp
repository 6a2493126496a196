/*
 * Registers the library's windows through one function per area.
 */
#include "Windows.h"

namespace masterdata {

void registerWindows()
{
    registerOrgWindows();
    registerGoodsWindows();
    registerPickers();
    registerPromotionWindows();
}

} // namespace masterdata
