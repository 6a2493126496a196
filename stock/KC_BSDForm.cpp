/*
 * Ties the grid of a loss or overage document to LossOverageService, which holds the rules for
 * values, amounts and totals. Goods lookup, line filling and field changes go straight to the
 * service. What the form adds is mainly the reason column, present only for a loss: its button and
 * its typed text both end in the service's lineChanged, which remembers the reason for later
 * lines.
 */
#include "KC_BSDForm.h"

#include "KC_BYDForm.h"
#include "StockBills.h"
#include "business/DocumentFormParts.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/CellEditors.h"

namespace stock {

using business::parts::column;

// The base class is built before m_loss is set, so the service factory captures the constructor's
// parameter by value.
LossOverageForm::LossOverageForm(QWidget *parent, business::DocumentSession *session, bool loss)
    : StockBillForm(
          session, [loss](business::DocumentSession &s) { return std::make_unique<LossOverageService>(s, loss); },
          parent),
      m_loss(loss)
{
    CheckBox_AddUp = new QCheckBox(QStringLiteral("相同商品自动累加"), this);
    CheckBox_AddUp->setObjectName(QStringLiteral("CheckBox_AddUp"));
    bottomArea()->insertWidget(3, CheckBox_AddUp);
    const business::DocumentSession &s = this->session();
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    cols[2].column.title = QStringLiteral("商品条码");
    cols.insert(cols.end(), {column("SL", "数量", false, s.options.QtyDecimals, ui::FooterKind::Sum),
                             column("DJ", "单价", false, s.options.PriceDecimals),
                             column("JE", "金额", false, 2, ui::FooterKind::Sum)});
    if (loss)
        cols.push_back(column("BSYY", "报损原因", false));
    finishStockSetup(cols);
    if (!loss)
        return;
    cellEditors()->setButton(QStringLiteral("BSYY"), [this](int row) { chooseReason(row); });
    // The handler in place is kept and still called for the other fields; a plain replacement
    // would lose what it does for them.
    auto goodsText = DBGridEh1->datasetModel()->onSetText;
    DBGridEh1->datasetModel()->onSetText = [this, goodsText](int row, const QString &field, const QVariant &v) {
        if (field.compare(QLatin1String("BSYY"), Qt::CaseInsensitive) != 0)
            return goodsText ? goodsText(row, field, v) : true;
        setReason(row, v.toString().trimmed());
        return false;
    };
}

business::GoodsSearch LossOverageForm::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    return bill().goodsSearch(text, mode);
}

void LossOverageForm::fillGoodsLine(int row, const db::Dataset &goods, int goodsRow)
{
    bill().fillLine(row, goods, goodsRow);
}

QString LossOverageForm::goodsDepartmentCaption() const
{
    return m_loss ? QStringLiteral("部门") : QString();
}

std::optional<QStringList> LossOverageForm::stockPickerParameters()
{
    if (!m_loss)
        return std::nullopt;
    return QStringList{bill().stockDept()};
}

void LossOverageForm::lineFieldChanged(int row, const QString &field)
{
    bill().lineChanged(row, field);
}

// The service writes the header sums first, so that the base class works with fresh totals.
void LossOverageForm::RecalcTotals()
{
    bill().recalcTotals();
    StockBillForm::RecalcTotals();
}

void LossOverageForm::chooseReason(int row)
{
    LossOverageService &s = bill();
    if (!s.isOpen() || s.isAudited() || row < 0 || row >= s.lines()->rowCount())
        return;
    const core::Picked p = core::entryPoints().chooseCode(QStringLiteral("报损原因"), QString(), QStringLiteral("BM_BSYY"));
    if (!p.ok())
        return;
    // The line stores the reason's name, not its code; lineChanged then makes it the reason that
    // new lines start with.
    s.lines()->setValue(row, "BSYY", p.name);
    s.lineChanged(row, QStringLiteral("BSYY"));
}

// Text with no match is kept as typed, and a cancelled picker leaves the line as it was. Empty
// text skips the lookup and clears the reason; lineChanged then empties lastReason too, so the
// next new line starts without one.
void LossOverageForm::setReason(int row, const QString &text)
{
    LossOverageService &s = bill();
    if (!s.isOpen() || s.isAudited() || row < 0 || row >= s.lines()->rowCount())
        return;
    QString reason = text;
    if (!text.isEmpty()) {
        const QStringList found = s.matchingReasons(text);
        if (found.size() == 1) {
            reason = found.first();
        } else if (found.size() > 1) {
            const core::Picked p = core::entryPoints().chooseCode(QStringLiteral("报损原因"), text, QStringLiteral("BM_BSYY"));
            if (!p.ok())
                return;
            reason = p.name;
        }
    }
    put(*s.lines(), row, QStringLiteral("BSYY"), reason);
    s.lineChanged(row, QStringLiteral("BSYY"));
}

void registerLossOverage()
{
    core::registerWindow(business::documentWindowEntry(lossDef(), [](QWidget *parent) { return new TFormKC_BSD(parent); }));
    core::registerWindow(business::documentWindowEntry(overageDef(), [](QWidget *parent) { return new TFormKC_BYD(parent); }));
}

} // namespace stock
