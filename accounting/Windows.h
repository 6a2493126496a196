// The windows of the accounting library, registered with core's registry.
#pragma once

namespace accounting {

void registerWindows();
// The fixed-asset windows (cards, categories, depreciation, lists).
void registerAssetWindows();

} // namespace accounting
