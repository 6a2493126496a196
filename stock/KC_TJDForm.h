// TFormKC_TJD "调价单": special prices for a department and a period.
#pragma once

#include "KC_TJDService.h"
#include "StockBillForm.h"

#include <QPushButton>

namespace stock {

class TFormKC_TJD : public StockBillForm {
public:
    explicit TFormKC_TJD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);
    PriceAdjustmentService &bill() { return static_cast<PriceAdjustmentService &>(service()); }

    QDateTimeEdit *DateTimePicker_SSSJ1 = nullptr, *DateTimePicker_SSSJ2 = nullptr;
    QComboBox *DBLookupComboboxEh_LB = nullptr, *ComboBox_ZK = nullptr;
    QLineEdit *Edit_ZK = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // 提取[&T]: every discountable goods item of the chosen category.
    void BitBtn1Click();
    // 执行[&R]: the typed discount of the chosen kind on every line.
    void BitBtn2Click();

protected:
    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode) override;
    void fillGoodsLine(int row, const db::Dataset &goods, int goodsRow) override;
    QString matchPriceColumns() const override { return QStringLiteral("PRICE,PFJ,LSJ,HYJ"); }
    void lineFieldChanged(int row, const QString &field) override;
    void writeHeaderFromWindow() override;
    void afterOpen() override;
    bool kindHotKey(int action) override;
    bool barcodePrices() const override { return false; }
};

void registerPriceAdjustment();

} // namespace stock
