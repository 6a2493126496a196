// The windows of the accounting library, registered with core's registry.
#pragma once

namespace accounting {

void registerWindows();

} // namespace accounting
