// TFormJS_ZZD "转账单": money moved between two of the company's cash and
// bank accounts, a modal window made for one use.
#pragma once

#include "IncomeService.h"
#include "SettlementForm.h"

class QDialog;

namespace settlement {

class TFormJS_ZZD : public SettlementForm {
public:
    explicit TFormJS_ZZD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    TransferService &transfer() { return static_cast<TransferService &>(service()); }

    static QDialog *CreateWithBill(QWidget *owner, const QString &number, business::DocumentSession *session = nullptr);

    QComboBox *DBLookupComboboxEh_ZC = nullptr, *DBLookupComboboxEh_ZR = nullptr; // 付款帐户, 收款帐户
    QLineEdit *DBEdit_JE = nullptr, *DBEdit_ZPH = nullptr;

    void amountTyped(const QString &text);

protected:
    void afterOpen() override;
    bool kindHotKey(int action) override;
    void deptChosen(const QString &code) override;
    void handlerChosen(const QString &code) override;

private:
    void showAccounts();
};

} // namespace settlement
