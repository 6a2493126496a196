/*
 * Returns the constant 4 and includes one header, from core.
 */
#include "core/Core.h"
int businessFn() { return 4; }
