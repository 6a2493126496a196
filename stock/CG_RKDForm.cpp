/*
 * Puts the receipt's own parts on the shared purchase window: the reference menu, the import
 * button, extra line columns and the handling of their edits. Input goes to PurchaseReceiptService
 * through receipt(), which does the copying, completing and calculating, while this class decides
 * when to call it. The constructor creates the controls, restores the price setting, connects the
 * handlers and finishes with finishPurchaseSetup().
 */
#include "CG_RKDForm.h"

#include "business/DocumentFormParts.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QHBoxLayout>

namespace stock {

using business::parts::column;

namespace {

const PurchaseInOutForm::Words kWords{"FKQX", "付款期限", "本次现付", 181, 322};

} // namespace

// The factory must build a PurchaseReceiptService, because receipt() casts service() to it without
// a check.
TFormCG_RKD::TFormCG_RKD(QWidget *parent, business::DocumentSession *given)
    : PurchaseInOutForm([](business::DocumentSession &s) { return std::make_unique<PurchaseReceiptService>(s); }, given,
                        parent, kWords)
{
    addReferenceMenu(PopupMenu1_DHD, QStringLiteral("采购订货单(&D)"), PopupMenu1_RKD, QStringLiteral("采购入库单(&R)"));
    tbImport = toolButton("tbImport", QStringLiteral("导入[&I]"));
    toolRow()->insertWidget(toolRow()->indexOf(tbCK) + 1, tbImport);
    // Restored before the toggled handler is connected, so loading the setting does not write it
    // back. A value other than T leaves the box unticked.
    CheckBox_Price->setChecked(remembered(QStringLiteral("DJ")) == QLatin1String("T"));
    receipt().useLastPrice = CheckBox_Price->isChecked();
    connect(CheckBox_Price, &QCheckBox::toggled, this, [this](bool on) {
        setRemembered(QStringLiteral("DJ"), on ? QStringLiteral("T") : QStringLiteral("F"));
    });
    connect(PopupMenu1_DHD, &QAction::triggered, this, &TFormCG_RKD::PopupMenu1_DHDClick);
    connect(PopupMenu1_RKD, &QAction::triggered, this, &TFormCG_RKD::PopupMenu1_RKDClick);
    connect(tbImport, &QToolButton::clicked, this, &TFormCG_RKD::tbImportClick);
    finishPurchaseSetup();
}

std::vector<ui::DataGridColumn> TFormCG_RKD::lineColumns()
{
    const auto &o = session().options;
    std::vector<ui::DataGridColumn> cols = figureColumns();
    cols.push_back(column("ZKJE", "折扣额", true, 2, ui::FooterKind::Sum));
    // Hidden at first, though defined with a footer sum; back() refers to the column just added.
    cols.back().visible = false;
    cols.push_back(column("THTS", "退货天数", false));
    cols.push_back(column("THQZ", "退货期至", false));
    cols.back().date = true;
    for (const auto &[field, title] : {std::pair{"ZK_PF", "批发折扣(%)"}, std::pair{"ZK_LS", "零售折扣(%)"},
                                       std::pair{"ZK_HY", "会员折扣(%)"}})
        cols.push_back(column(field, title, false, o.DiscountDecimals));
    return cols;
}

// Return days recalculate the line's deadline from the bill date. A typed sales discount just sets
// salesDiscountsTyped, which makes the audit write the lines' discounts and sale prices to the
// goods. Neither changes the line's amounts, so both return before the base handling.
void TFormCG_RKD::lineEdited(int row, const QString &field)
{
    const QString f = field.toUpper();
    if (f == QLatin1String("THTS")) {
        receipt().setReturnDays(row, DateTimePicker1->date());
        return;
    }
    if (f == QLatin1String("ZK_PF") || f == QLatin1String("ZK_LS") || f == QLatin1String("ZK_HY")) {
        receipt().salesDiscountsTyped = true;
        return;
    }
    PurchaseInOutForm::lineEdited(row, field);
}

void TFormCG_RKD::PopupMenu1_DHDClick()
{
    copyFromReference(QStringLiteral("采购订货单"), QStringLiteral("DHD_ZB"), receipt().headerValue("DWBM").toString(),
                      [this](const QString &number) { receipt().copyFromOrder(number, currentLineRow()); });
}

void TFormCG_RKD::PopupMenu1_RKDClick()
{
    copyFromReference(QStringLiteral("采购入库单"), QStringLiteral("RKD_ZB"), receipt().headerValue("DWBM").toString(),
                      [this](const QString &number) { receipt().copyFromReceipt(number, currentLineRow()); });
}

void TFormCG_RKD::tbImportClick()
{
    PurchaseReceiptService &s = receipt();
    if (!s.isOpen() || s.isAudited())
        return;
    const int before = s.lines()->rowCount();
    // Holds back recalculation while the import fills the grid. completeImportedLines() runs when
    // the row count changed and restores the flag it found, false here, so it is switched on again
    // below before one final RecalcTotals().
    s.recalc = false;
    core::entryPoints().importData(this, QStringLiteral("RKD"), *DBGridEh1);
    if (s.lines()->rowCount() != before) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        s.completeImportedLines();
        QApplication::restoreOverrideCursor();
    }
    s.recalc = true;
    RecalcTotals();
}

} // namespace stock
