/*
 * Holds the one StockServices object, constructed on the first call.
 */
#include "StockServices.h"

namespace core {

StockServices &stockServices()
{
    static StockServices s;
    return s;
}

} // namespace core
