#include "Windows.h"

namespace sales {

void registerOrderWindows()
{
}

} // namespace sales
