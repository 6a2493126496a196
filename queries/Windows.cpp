/*
 * Connects the query and print-format windows to the core module, which reaches them through
 * installed callbacks and a table of window factories. registerWindows must run before core uses
 * one of these entries. The dialog callbacks build a form on the stack, run it modally and
 * translate its result into a core outcome, so whatever the caller needs is copied out before the
 * form is destroyed. The windows registered at the end are instead created on the heap by their
 * factory with the parent passed in.
 */
#include "Windows.h"

#include "CX_CKDJForm.h"
#include "CX_TJForm.h"
#include "CX_TZForm.h"
#include "CX_FindDJForm.h"
#include "CX_LSZForm.h"
#include "PrintTMForm.h"
#include "CX_XFJLForm.h"
#include "CX_DrillForms.h"
#include "platform/db/Dataset.h"
#include "ChartForm.h"
#include "PrintFormat_ALLForm.h"
#include "PrintFormat_DJForm.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/ui/Dialogs.h"

namespace queries {

void registerWindows()
{
    // The lambdas below capture nothing from this function, so they stay valid after it returns.
    core::setPrintFormatEditor(&editPrintFormat);
    core::entryPoints().reportConditions.install([](QWidget *owner, const QString &reportCode, db::Dataset *items) {
        TFormCX_TJ dialog(owner, reportCode, items);
        core::ReportCondition out;
        // Result 2 alone counts as cancelled; any other result takes over the condition. The text
        // and its bound values are copied together, because the markers in the one have to match
        // the values in the other.
        if (ui::dialogs().runModal(dialog) == 2) {
            out.outcome = core::Outcome::Cancelled;
            return out;
        }
        out.outcome = core::Outcome::Ok;
        out.text = dialog.conditionText().text;
        out.params = dialog.conditionText().params;
        return out;
    });
    core::entryPoints().chooseReferenceDocument.install(
        [](QWidget *owner, int mode, db::Dataset &list, const QString &captionWord, const QString &table,
           const QString &partnerCode, const QString &deptCode) {
            // The answer starts as cancelled, so each early way out reports that nothing was
            // chosen.
            core::Picked p;
            p.outcome = core::Outcome::Cancelled;
            // The table name comes from the caller and is checked before the picker gets it; an
            // unknown table opens no window.
            if (!isReferenceTable(table))
                return p;
            TFormCX_CKDJ picker(owner, mode, list, captionWord, table, partnerCode, deptCode);
            // Accepting is not enough on its own: with an empty ChosenID the outcome stays
            // cancelled, so an Ok outcome always carries a code.
            if (ui::dialogs().runModal(picker) == 1 && !picker.ChosenID.isEmpty()) {
                p.outcome = core::Outcome::Ok;
                p.code = picker.ChosenID;
            }
            return p;
        });
    // The history is for viewing, so the outcome is Ok however the window is closed.
    core::entryPoints().showConsumption.install([](QWidget *owner, const QString &customer) {
        TFormCX_XFJL history(owner, customer);
        ui::dialogs().runModal(history);
        return core::Outcome::Ok;
    });
    core::EntryPoints &e = core::entryPoints();
    e.showVoucher.install([](QWidget *owner, const QString &number) {
        TFormCX_JZPZ w(owner, number);
        ui::dialogs().runModal(w);
        return core::Outcome::Ok;
    });
    e.showSettlementHistory.install([](QWidget *owner, db::Dataset &header, const QString &kind) {
        // The form is filled from row 0 of the header, so an empty data set must be turned away
        // before the values are read.
        if (header.rowCount() == 0)
            return core::Outcome::Cancelled;
        TFormCX_JSLC w(owner, kind, header.value(0, QStringLiteral("ID")).toString(),
                       db::toDateTime(header.value(0, QStringLiteral("RQ"))), header.value(0, QStringLiteral("XJS")).toDouble());
        ui::dialogs().runModal(w);
        return core::Outcome::Ok;
    });
    e.showAmortisationHistory.install([](QWidget *owner, db::Dataset &lines, int row) {
        // Row numbers run from 0 to rowCount - 1. A grid without a current row may pass -1, which
        // ends here as cancelled.
        if (row < 0 || row >= lines.rowCount())
            return core::Outcome::Cancelled;
        TFormCX_TXLC w(owner, lines.value(row, QStringLiteral("ID")).toString(),
                       {lines.value(row, QStringLiteral("KM1BM")).toString(), lines.value(row, QStringLiteral("KM2BM")).toString(),
                        lines.value(row, QStringLiteral("KM3BM")).toString()});
        ui::dialogs().runModal(w);
        return core::Outcome::Ok;
    });
    e.checkOverdueUnpaid.install([](QWidget *owner, const QString &name, const QString &code) {
        // The callback receives name before code, while the form takes code before name. Both are
        // strings, so the compiler would not notice a swap.
        TFormCX_CQWFKJL w(owner, code, name);
        // The flag is read straight after construction, so the form must have looked for overdue
        // items by then. With none, the answer is Ok and no window appears; otherwise result 1 is
        // needed to go on.
        if (!w.HasOverdueItems)
            return core::Outcome::Ok;
        return ui::dialogs().runModal(w) == 1 ? core::Outcome::Ok : core::Outcome::Cancelled;
    });
    e.showCommissionAnalysis.install([](QWidget *owner, const QString &staff, const QString &from, const QString &to,
                                        const QString &deptCondition, const QVariantList &deptParams) {
        // The first ten characters are the date part: 2024-03-01 00:00:00 is read as 2024-03-01.
        // Text in another form gives an invalid QDate. The department condition travels with its
        // parameters as one pair.
        TFormCX_TCFX w(owner, staff, QDate::fromString(from.left(10), Qt::ISODate), QDate::fromString(to.left(10), Qt::ISODate),
                       {deptCondition, deptParams});
        ui::dialogs().runModal(w);
        return core::Outcome::Ok;
    });
    e.showPurchaseRecords.install([](QWidget *owner, const QString &dept, const QString &deptName, const QString &goods,
                                     const QString &goodsName) {
        // Purchases and sales share this form, and the second argument separates them: false here,
        // true in the sales entry below.
        TFormCX_RKJL w(owner, false, dept, deptName, goods, goodsName);
        ui::dialogs().runModal(w);
        return core::Outcome::Ok;
    });
    e.showSalesRecords.install([](QWidget *owner, const QString &dept, const QString &deptName, const QString &goods,
                                  const QString &goodsName) {
        TFormCX_RKJL w(owner, true, dept, deptName, goods, goodsName);
        ui::dialogs().runModal(w);
        return core::Outcome::Ok;
    });
    e.showGoodsSuppliers.install([](QWidget *owner, const QString &goodsName, const QString &goodsCode) {
        // The order is turned round here as well: name before code comes in, code before name goes
        // to the form.
        TFormCX_GHS w(owner, goodsCode, goodsName);
        ui::dialogs().runModal(w);
        return core::Outcome::Ok;
    });
    core::entryPoints().showChart.install([](QWidget *owner, const core::ChartData &data) {
        // The right to see costs is read each time a chart is opened, not once at registration, so
        // it follows the rights in force at that moment.
        TFormChart chart(owner, data, DM().Rights.HideCost);
        ui::dialogs().runModal(chart);
        return core::Outcome::Ok;
    });
    core::registerWindow({QStringLiteral("CX_TZ"), QStringLiteral("商品进销存台帐"), QStringLiteral("KC_TZ"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormCX_TZ(parent); }, {}, {}});
    core::registerWindow({QStringLiteral("CX_FindDJ"), QStringLiteral("业务单据查找"), QStringLiteral("CX_FindDJ"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormCX_FindDJ(parent); }, {}, {}});
    // The purchase and sales journals are one class told apart by its first argument, so a change
    // to TFormCX_LSZ affects both entries.
    core::registerWindow({QStringLiteral("CX_LSZ_CG"), QStringLiteral("商品采购流水帐"), QStringLiteral("CX_LSZ_CG"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormCX_LSZ(false, parent); }, {}, {}});
    core::registerWindow({QStringLiteral("CX_LSZ_XS"), QStringLiteral("商品销售流水帐"), QStringLiteral("CX_LSZ_XS"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormCX_LSZ(true, parent); }, {}, {}});
    core::registerWindow({QStringLiteral("PrintTM"), QStringLiteral("商品条码打印"), QStringLiteral("FZ_PrintTM"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormPrintTM(parent); }, {}, {}});
    core::registerWindow({QStringLiteral("PrintFormat_DJ"), QStringLiteral("单据打印格式设置 ( 全局打印格式 )"), QStringLiteral("XT_DJGS"),
                          core::OpenMode::Child, core::ProgramKind::Ravelo,
                          [](QWidget *parent) -> QWidget * { return new TFormPrintFormat_DJ(parent); }, {}, {}});
    core::registerWindow({QStringLiteral("PrintFormat_BB"), QStringLiteral("业务报表打印格式设置 ( 全局打印格式 )"), QStringLiteral("XT_BBGS"),
                          core::OpenMode::Child, core::ProgramKind::Ravelo,
                          [](QWidget *parent) -> QWidget * { return new TFormPrintFormat_BB(parent); }, {}, {}});
}

} // namespace queries
