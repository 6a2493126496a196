#include "SmallPickers.h"
#include "Windows.h"

namespace masterdata {

void registerPickers()
{
    installSmallPickers();
}

} // namespace masterdata
