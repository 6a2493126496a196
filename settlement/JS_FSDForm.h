// TFormJS_FSD "待摊费用发生单" and TFormJS_TXD "待摊费用摊销单": the
// prepaid expense with its lines per prepaid-expense account, and the
// amortisation that draws a department's open prepaid lines.
#pragma once

#include "PrepaidService.h"
#include "SettlementForm.h"

namespace settlement {

class TFormJS_FSD : public SettlementForm {
public:
    explicit TFormJS_FSD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    // The cast is unchecked. It holds because the constructor's maker function creates a
    // PrepaidService, so the two must be changed together.
    PrepaidService &prepaid() { return static_cast<PrepaidService &>(service()); }

    QLineEdit *DBEdit_ZJE = nullptr;

protected:
    void afterOpen() override;
    void RecalcTotals() override;
    void lineEdited(int row, const QString &field) override;
    bool unauditRefused() override;
    bool kindHotKey(int action) override;
    void deptChosen(const QString &code) override;
    void handlerChosen(const QString &code) override;
    void methodChosen(const QString &code) override;

private:
    void showAmounts();
    // True from opening a bill that has lines until the next RecalcTotals, which then keeps the
    // stored sums instead of computing them.
    bool m_opened = false;
};

class TFormJS_TXD : public SettlementForm {
public:
    explicit TFormJS_TXD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    // Unchecked in the same way: the service made in this class's constructor has to stay an
    // AmortisationService.
    AmortisationService &amortisation() { return static_cast<AmortisationService &>(service()); }

    QComboBox *DBLookupComboboxEh_KM = nullptr; // 摊销帐户
    QLineEdit *DBEdit_ZJE = nullptr;

protected:
    void afterOpen() override;
    void RecalcTotals() override;
    void lineEdited(int row, const QString &field) override;
    bool kindHotKey(int action) override;
    void deptChosen(const QString &code) override;
    void handlerChosen(const QString &code) override;

private:
    // Reads the header's ZJE, so the service must have recalculated before this is called.
    void showAmounts();
};

} // namespace settlement
