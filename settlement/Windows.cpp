#include "Windows.h"

namespace settlement {

void registerWindows()
{
}

} // namespace settlement
