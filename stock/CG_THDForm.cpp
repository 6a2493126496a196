/*
 * Sets up the purchase return window on top of PurchaseInOutForm: it supplies the service, the
 * wording and the line columns, and connects the reference button that copies receipt lines into
 * the bill.
 */
#include "CG_THDForm.h"

#include "business/DocumentFormParts.h"
#include "platform/ui/DataGrid.h"

namespace stock {

using business::parts::column;

namespace {

const PurchaseInOutForm::Words kWords{"SKQX", "收款期限", "本次现收", 182, 321};

} // namespace

// The factory must make a PurchaseReturnService, because goodsReturn() casts to it unchecked.
TFormCG_THD::TFormCG_THD(QWidget *parent, business::DocumentSession *given)
    : PurchaseInOutForm([](business::DocumentSession &s) { return std::make_unique<PurchaseReturnService>(s); }, given,
                        parent, kWords)
{
    connect(tbCK, &QToolButton::clicked, this, &TFormCG_THD::tbCKClick);
    // Called from this body because overrides such as lineColumns are not reachable while the base
    // constructor runs.
    finishPurchaseSetup();
}

std::vector<ui::DataGridColumn> TFormCG_THD::lineColumns()
{
    std::vector<ui::DataGridColumn> cols = figureColumns();
    cols.push_back(column("ZKJE", "折扣额", true, 2, ui::FooterKind::Sum));
    cols.back().visible = false;
    return cols;
}

void TFormCG_THD::tbCKClick()
{
    copyFromReference(QStringLiteral("采购入库单"), QStringLiteral("RKD_ZB"), goodsReturn().headerValue("DWBM").toString(),
                      [this](const QString &number) { goodsReturn().copyFromReceipt(number, currentLineRow()); });
}

} // namespace stock
