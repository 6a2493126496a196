// The windows of the settlement library, registered with core's registry,
// and the settlement entry points it installs.
#pragma once

namespace settlement {

void registerWindows();

} // namespace settlement
