/*
 * Shows the residual stock values that the service lists, in goods columns the operator cannot
 * edit; choosing a department or opening a new document refills the lines.
 */
#include "KC_TZDForm.h"

#include "business/DocumentFormParts.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"

namespace stock {

using business::parts::column;

TFormKC_TZD::TFormKC_TZD(QWidget *parent, business::DocumentSession *session)
    : StockBillForm(
          session, [](business::DocumentSession &s) { return std::make_unique<CostAdjustmentService>(s); }, parent)
{
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    for (ui::DataGridColumn &c : cols) {
        c.column.readOnly = true;
        c.titleColor = QColor();
    }
    // Index 2 relies on the column order of goodsColumns().
    cols[2].column.title = QStringLiteral("商品条码");
    cols.push_back(column("JE", "成本差额", true, 2, ui::FooterKind::Sum));
    finishStockSetup(cols);
}

void TFormKC_TZD::departmentChosen()
{
    // The refill replaces every line, so the current line goes back to the first and the totals
    // are worked out from the new rows.
    bill().listResiduals();
    setCurrentLine(0);
    RecalcTotals();
}

void TFormKC_TZD::afterOpen()
{
    // A new document lists its default department's rows at once.
    if (bill().isOpen() && bill().isNew())
        bill().listResiduals();
    StockBillForm::afterOpen();
}

bool TFormKC_TZD::kindHotKey(int action)
{
    // Just these four actions reach the shared form; for another code the answer is false without
    // the base class seeing it.
    switch (action) {
    case 102:
    case 111:
    case 161:
    case 352:
        return StockBillForm::kindHotKey(action);
    default:
        return false;
    }
}

void registerCostAdjustment()
{
    core::registerWindow(
        business::documentWindowEntry(costAdjustmentDef(), [](QWidget *parent) { return new TFormKC_TZD(parent); }));
}

} // namespace stock
