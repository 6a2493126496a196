// The point of sale's windows in the registry.
#pragma once

namespace pos {
void registerWindows();
}
