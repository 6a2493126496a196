#include "Windows.h"

#include "CG_DHDForm.h"
#include "CG_RKDForm.h"
#include "CG_THDForm.h"
#include "KC_BSDForm.h"
#include "KC_CLDForm.h"
#include "KC_CLD_POSForm.h"
#include "KC_DBDForm.h"
#include "KC_DRQRForm.h"
#include "KC_PDDForm.h"
#include "KC_TJDForm.h"
#include "KC_TZDForm.h"
#include "Kc006Form.h"
#include "StockReportForms.h"
#include "core/StockServices.h"
#include "platform/ui/Dialogs.h"

namespace stock {

void registerWindows()
{
    core::registerWindow(business::documentWindowEntry(purchaseOrderDef(), [](QWidget *parent) {
        return new TFormCG_DHD(parent);
    }));
    core::registerWindow(business::documentWindowEntry(purchaseReceiptDef(), [](QWidget *parent) {
        return new TFormCG_RKD(parent);
    }));
    core::registerWindow(business::documentWindowEntry(purchaseReturnDef(), [](QWidget *parent) {
        return new TFormCG_THD(parent);
    }));
    core::stockServices().showStockDistribution.install([](QWidget *owner, const QString &goodsCode) {
        std::unique_ptr<TFormKc006> window(TFormKc006::CreateForGoods(owner, goodsCode));
        ui::dialogs().runModal(*window);
        return core::Outcome::Ok;
    });
    registerReportWindows();
    registerLossOverage();
    registerPackSplit();
    registerCounterSplit();
    registerPriceAdjustment();
    registerTransfer();
    registerTransferConfirmation();
    registerStocktake();
    registerCostAdjustment();
}

} // namespace stock
