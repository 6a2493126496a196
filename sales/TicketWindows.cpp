#include "Windows.h"

namespace sales {

void registerTicketWindows()
{
}

} // namespace sales
