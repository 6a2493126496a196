#include "Windows.h"

namespace accounting {

void registerAssetWindows() {}

} // namespace accounting
