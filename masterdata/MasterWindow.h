// The row-editor frame lives in business/ (membership's setup tables use it too).
#pragma once

#include "business/MasterWindow.h"

namespace masterdata {
using business::findNode;
using business::MasterWindow;
using business::selectCodeNode;
using business::treeLevel;
} // namespace masterdata
