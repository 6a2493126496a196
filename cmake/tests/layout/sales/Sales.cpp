/*
 * Returns the constant 5, with headers from business, core and platform.
 */
#include "business/Business.h"
#include "core/Core.h"
#include "platform/db/Db.h"
#include <vector>
int salesFn() { return 5; }
