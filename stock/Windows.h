// The windows of the stock library, registered with core's registry.
#pragma once

namespace stock {

void registerWindows();

} // namespace stock
