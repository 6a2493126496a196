/*
 * Registers the sales order and replenishment windows and installs the service through which other
 * code opens a replenishment by order and bill number.
 */
#include "Windows.h"
#include "XS_BHDForm.h"
#include "XS_DHDForm.h"
#include "core/SalesServices.h"

namespace sales {

void registerOrderWindows()
{
    core::registerWindow(business::documentWindowEntry(salesOrderDef(), [](QWidget *parent) {
        return new TFormXS_DHD(parent);
    }));
    core::registerWindow(replenishmentEntry());
    core::salesServices().showReplenishment.install(
        [](QWidget *owner, const QString &orderNumber, const QString &billNumber) {
            return showReplenishment(owner, orderNumber, billNumber);
        });
}

} // namespace sales
