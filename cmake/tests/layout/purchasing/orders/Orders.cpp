/*
 * Returns the constant 7; its own header pulls in the sales header.
 */
#include "Orders.h"

int ordersFn() { return 7; }
