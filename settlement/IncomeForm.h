// The windows of income (TFormJS_SRD, 收入单) and expense (TFormJS_ZCD,
// 支出单): amounts per account, the part received or paid at once with its
// method, and an optional partner who owes the rest.
#pragma once

#include "IncomeService.h"
#include "SettlementForm.h"

namespace settlement {

class IncomeForm : public SettlementForm {
public:
    IncomeForm(const QString &kind, QWidget *parent, business::DocumentSession *session);

    IncomeService &income() { return static_cast<IncomeService &>(service()); }

    QLineEdit *DBEdit_ZJE = nullptr, *DBEdit_XJS = nullptr;

    void receivedTyped(const QString &text);

protected:
    void afterOpen() override;
    void RecalcTotals() override;
    void lineEdited(int row, const QString &field) override;
    bool kindHotKey(int action) override;
    void partnerTaken(const db::Dataset *rows, int row) override;
    void partnerCleared() override;
    bool firstPartnerOnCancel() const override { return false; }
    void deptChosen(const QString &code) override;
    void handlerChosen(const QString &code) override;
    void methodChosen(const QString &code) override;

private:
    void showAmounts();
    bool m_opened = false;
};

class TFormJS_SRD : public IncomeForm {
public:
    explicit TFormJS_SRD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr)
        : IncomeForm(QStringLiteral("SRD"), parent, session)
    {
    }
};

class TFormJS_ZCD : public IncomeForm {
public:
    explicit TFormJS_ZCD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr)
        : IncomeForm(QStringLiteral("ZCD"), parent, session)
    {
    }
};

} // namespace settlement
