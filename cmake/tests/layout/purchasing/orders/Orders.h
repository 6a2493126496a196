#pragma once
#include "sales/Sales.h"
