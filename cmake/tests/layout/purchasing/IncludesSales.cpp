#include "sales/Sales.h"
