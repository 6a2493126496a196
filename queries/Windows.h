// Registers the windows of the queries and printing library.
#pragma once

namespace queries {
void registerWindows();
}
