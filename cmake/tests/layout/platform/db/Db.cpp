/*
 * Returns the constant 2 and includes one header, from text.
 */
#include "text/Text.h"
int dbFn() { return 2; }
