/*
 * Makes the stock windows and two stock services known to the core. A window entry joins a code, a
 * caption and a menu right to a factory, and the services let other modules open stock windows
 * without including their forms. The lambdas here build a form only when they are called, not
 * during registration.
 */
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
#include "StockAnalysisForms.h"
#include "StockReportForms.h"
#include "core/DMForm.h"
#include "core/StockServices.h"
#include "platform/ui/Dialogs.h"

namespace stock {

namespace {

// The caption is decoded as UTF-8 because it holds Chinese text, which Latin-1 would garble; code
// and right are plain ASCII.
core::WindowEntry reportEntry(const char *code, const char *caption, const char *menuRight,
                              std::function<QWidget *(QWidget *)> factory)
{
    core::WindowEntry e;
    e.code = QString::fromLatin1(code);
    e.caption = QString::fromUtf8(caption);
    e.menuRight = QString::fromLatin1(menuRight);
    e.factory = std::move(factory);
    return e;
}

} // namespace

void registerWindows()
{
    core::registerWindow(reportEntry("Kc001", "商品库存明细表", "KC_KCCX", [](QWidget *p) { return new TFormKc001(p); }));
    core::registerWindow(reportEntry("Kc003", "商品库存报警表", "KC_KCBJ", [](QWidget *p) { return new TFormKc003(p); }));
    core::registerWindow(reportEntry("Kc009", "商品退货期报警表", "KC_THQBJ", [](QWidget *p) { return new TFormKc009(p); }));
    // The query runs first, so no window is built when nothing is due, and the caller gets
    // Cancelled. NotAvailable means that rows are due but CreateAlarm returned null.
    core::stockServices().openReturnAlarm.install([](QWidget *owner) {
        if (!ReturnAlarmDue(DM().MainConnection, returnAlarmAtStart()))
            return core::Outcome::Cancelled;
        return TFormKc009::CreateAlarm(owner) ? core::Outcome::Ok : core::Outcome::NotAvailable;
    });
    core::registerWindow(business::documentWindowEntry(purchaseOrderDef(), [](QWidget *parent) {
        return new TFormCG_DHD(parent);
    }));
    core::registerWindow(business::documentWindowEntry(purchaseReceiptDef(), [](QWidget *parent) {
        return new TFormCG_RKD(parent);
    }));
    core::registerWindow(business::documentWindowEntry(purchaseReturnDef(), [](QWidget *parent) {
        return new TFormCG_THD(parent);
    }));
    // The pointer deletes the window as soon as the modal run ends; otherwise it could live on as
    // long as its owner. Ok is returned however the dialog was closed.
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
