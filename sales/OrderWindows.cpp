#include "Windows.h"
#include "XS_BHDForm.h"
#include "core/SalesServices.h"

namespace sales {

void registerOrderWindows()
{
    core::registerWindow(business::documentWindowEntry(replenishmentSpec(), [](QWidget *parent) {
        return new TFormXS_BHD(parent);
    }));
    core::salesServices().showReplenishment.install(
        [](QWidget *owner, const QString &orderNumber, const QString &billNumber) {
            return showReplenishment(owner, orderNumber, billNumber);
        });
}

} // namespace sales
