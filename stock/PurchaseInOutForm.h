// What the purchase receipt and return windows share beyond the purchase
// frame: the term in days, the invoice kind and number, the barcode field
// with 相同商品自动累加, the reduction and the amount paid (received) at
// once with its split over several methods, the whole-bill discount of hot
// key 409 and their focus keys.
#pragma once

#include "PurchaseBillForm.h"

namespace stock {

class PurchaseInOutForm : public PurchaseBillForm {
public:
    // The receipt's and the return's own words and keys.
    struct Words {
        const char *termColumn;  // FKQX, SKQX
        const char *termCaption; // 付款期限, 收款期限
        const char *paidCaption; // 本次现付, 本次现收
        int termKey, paidKey;    // 181/322, 182/321
    };
    PurchaseInOutForm(const ServiceMaker &make, business::DocumentSession *session, QWidget *parent, const Words &words);

    // Hot key 409: the whole-bill discount typed into its input box.
    void wholeBillDiscount();
    void btAssignJEClick();

    QComboBox *DBComboBox_Term = nullptr, *ComboBox_PJLX = nullptr;
    QLineEdit *DBEdit_PJHM = nullptr;
    QCheckBox *CheckBox_AddUp = nullptr;
    QLineEdit *Edit_ZJE = nullptr, *Edit_YJS = nullptr, *Edit_TJE = nullptr, *Edit_XJS = nullptr;
    QPushButton *btAssignJE = nullptr;

protected:
    void showKindHeader() override;
    void showTotals() override;
    void writeHeaderFromWindow() override;
    bool kindHotKey(int action) override;

private:
    Words m_words;
};

} // namespace stock
