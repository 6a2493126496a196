/*
 * Hands callers one shared services object, built on the first call.
 */
#include "SalesServices.h"

namespace core {

SalesServices &salesServices()
{
    static SalesServices s;
    return s;
}

} // namespace core
