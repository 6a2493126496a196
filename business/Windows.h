// Registers the windows of the shared business layer with core's registry.
// The programs call it once at start-up, before the subsystems register.
#pragma once

namespace business {
void registerWindows();
}
