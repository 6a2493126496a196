/*
 * Hands callers one shared settlement services object, built on first use.
 */
#include "SettlementServices.h"

namespace core {

SettlementServices &settlementServices()
{
    static SettlementServices s;
    return s;
}

} // namespace core
