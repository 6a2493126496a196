// The grid-column builders live in business/ beside the row-editor frame.
#pragma once

#include "business/GridColumns.h"

namespace masterdata {
using business::hiddenColumn;
using business::numberColumn;
using business::textColumn;
using business::tickColumn;
} // namespace masterdata
