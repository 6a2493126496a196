/*
 * Returns the constant 3, including one platform header and one ui header.
 */
#include "platform/db/Db.h"
#include "ui/None.h"
int coreFn() { return 3; }
