// The window of the receipt (TFormJS_SKD, 收款单) and of its mirror the
// payment (TFormJS_FKD, 付款单): partner, department, handler, the amount
// received or paid and the reduction, the method, the advance and
// other-departments boxes, and the open items with 自动分配 and 刷新.
#pragma once

#include "ReceiptService.h"
#include "SettlementForm.h"

#include <QCheckBox>

namespace settlement {

class ReceiptForm : public SettlementForm {
public:
    ReceiptForm(const QString &kind, QWidget *parent, business::DocumentSession *session);

    ReceiptService &receipt() { return static_cast<ReceiptService &>(service()); }

    QLineEdit *DBEdit_TJ = nullptr;  // 调减
    QLineEdit *DBEdit_SS = nullptr;  // 实收金额 / 实付金额 (DBEdit_SF on the payment)
    QLabel *stSKHJ = nullptr;        // 收款合计 / 付款合计 (stFKHJ)
    QCheckBox *CheckBox1 = nullptr;  // 本款是预收款 / 本款是预付款
    QCheckBox *CheckBox2 = nullptr;  // 本款是代收款 / 本款是代付款
    QToolButton *tbAuto = nullptr, *tbRefresh = nullptr;

    void tbAutoClick();
    void tbRefreshClick();
    // Typed into the amount or the reduction box.
    void amountTyped(const QString &text);
    void reductionTyped(const QString &text);

protected:
    void afterOpen() override;
    void RecalcTotals() override;
    void lineEdited(int row, const QString &field) override;
    void afterAudit(bool audit) override;
    bool kindHotKey(int action) override;
    void setButtonsAndEditors() override;
    void partnerTaken(const db::Dataset *rows, int row) override;
    void deptChosen(const QString &code) override;
    void handlerChosen(const QString &code) override;
    void methodChosen(const QString &code) override;

private:
    void showAmounts();
    void rebuild();
    bool m_opened = false; // the totals of an opening keep what is stored
};

class TFormJS_SKD : public ReceiptForm {
public:
    explicit TFormJS_SKD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr)
        : ReceiptForm(QStringLiteral("SKD"), parent, session)
    {
    }
};

class TFormJS_FKD : public ReceiptForm {
public:
    explicit TFormJS_FKD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr)
        : ReceiptForm(QStringLiteral("FKD"), parent, session)
    {
    }
};

} // namespace settlement
