#include "Windows.h"

namespace business {

void registerWindows()
{
    // The document and report frames are bases of the subsystems' windows,
    // not windows of their own; the shared dialogs register here.
}

} // namespace business
