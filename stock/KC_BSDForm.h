// TFormKC_BSD "报损单" and, sharing its window, TFormKC_BYD "报溢单"
// (KC_BYDForm.h): goods out of (into) a department's stock.
#pragma once

#include "KC_BSDService.h"
#include "StockBillForm.h"

namespace stock {

class LossOverageForm : public StockBillForm {
public:
    LossOverageForm(QWidget *parent, business::DocumentSession *session, bool loss);
    LossOverageService &bill() { return static_cast<LossOverageService &>(service()); }

    // The reason picker of the current line (its cell button).
    void chooseReason(int row);
    // A reason typed into a line: one match takes its name, several open
    // the picker with the text, none keeps the text.
    void setReason(int row, const QString &text);

protected:
    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode) override;
    void fillGoodsLine(int row, const db::Dataset &goods, int goodsRow) override;
    QString matchPriceColumns() const override { return QStringLiteral("PRICE,JHJ"); }
    QString goodsDepartmentCaption() const override;
    std::optional<QStringList> stockPickerParameters() override;
    void lineFieldChanged(int row, const QString &field) override;
    void RecalcTotals() override;

private:
    bool m_loss;
};

class TFormKC_BSD : public LossOverageForm {
public:
    explicit TFormKC_BSD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr)
        : LossOverageForm(parent, session, true)
    {
    }
};

void registerLossOverage();

} // namespace stock
