/*
 * Makes the settlement windows reachable through core's registry, so that a caller needs no window
 * class. registerWindows hands over an entry with a factory per document window, then the entry
 * for JS108, then lets registerReportWindows add its own, and last installs the recharge hook in
 * core's settlement services. No window is built while registering: a factory or the hook makes
 * one when it is called.
 */
#include "Windows.h"

#include "IncomeForm.h"
#include "JS108Form.h"
#include "JS_CZDForm.h"
#include "JS_ReportForms.h"
#include "JS_FSDForm.h"
#include "JS_HXDForm.h"
#include "JS_ZZDForm.h"
#include "ReceiptForm.h"
#include "core/SettlementServices.h"
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <memory>

namespace settlement {

namespace {

template <class Window>
void documentWindow(const char *windowClass, core::ProgramKind programs = core::ProgramKind::Ravelo)
{
    // The class name is the key to the document kind and must be one documentKindInfo knows, since
    // its result is dereferenced at once.
    core::WindowEntry e = business::documentWindowEntry(*business::documentKindInfo(QString::fromLatin1(windowClass)),
                                                        [](QWidget *parent) { return new Window(parent); });
    e.programs = programs;
    core::registerWindow(std::move(e));
}

} // namespace

void registerWindows()
{
    documentWindow<TFormJS_SKD>("TFormJS_SKD");
    documentWindow<TFormJS_FKD>("TFormJS_FKD");
    documentWindow<TFormJS_HXD>("TFormJS_HXD");
    // The counter takes recharges too.
    documentWindow<TFormJS_CZD>("TFormJS_CZD", core::ProgramKind::Both);
    documentWindow<TFormJS_SRD>("TFormJS_SRD");
    documentWindow<TFormJS_ZCD>("TFormJS_ZCD");
    documentWindow<TFormJS_ZZD>("TFormJS_ZZD");
    documentWindow<TFormJS_FSD>("TFormJS_FSD");
    documentWindow<TFormJS_TXD>("TFormJS_TXD");

    core::WindowEntry report;
    report.code = QStringLiteral("JS108");
    report.caption = QStringLiteral("未结清业务单据清册");
    report.menuRight = QStringLiteral("CX_WJQDJQC");
    report.factory = [](QWidget *parent) -> QWidget * { return new TFormJS108(parent); };
    core::registerWindow(std::move(report));

    registerReportWindows();

    // The unique_ptr owns the dialog, which is gone when the hook returns; the outcome is Ok
    // however the dialog was closed.
    core::settlementServices().showRecharge.install([](QWidget *owner, const QString &number) {
        std::unique_ptr<QDialog> window(TFormJS_CZD::CreateWithBill(owner, number));
        ui::dialogs().runModal(*window);
        return core::Outcome::Ok;
    });
}

} // namespace settlement
