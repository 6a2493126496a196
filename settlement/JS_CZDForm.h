// TFormJS_CZD "充值单": the member recharge, a modal window made for one use
// (the member windows, the counter's shift list, open-by-number). The
// recharge type gives the amount and the bonus; the audit credits the card
// and then sends the member one notice.
#pragma once

#include "RechargeService.h"
#include "SettlementForm.h"

class QDialog;

namespace settlement {

class TFormJS_CZD : public SettlementForm {
public:
    explicit TFormJS_CZD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    RechargeService &recharge() { return static_cast<RechargeService &>(service()); }

    // The modal window on a new bill for the member, or on a bill.
    static QDialog *CreateForMember(QWidget *owner, const QString &memberCode, business::DocumentSession *session = nullptr);
    static QDialog *CreateWithBill(QWidget *owner, const QString &number, business::DocumentSession *session = nullptr);

    QComboBox *DBLookupComboboxEh_LX = nullptr; // 充值类型
    QLineEdit *DBEdit_JE = nullptr, *DBEdit_ZS = nullptr;

    void amountTyped(const QString &text);

protected:
    void afterOpen() override;
    void afterAudit(bool audit) override;
    bool kindHotKey(int action) override;
    void setButtonsAndEditors() override;
    void partnerTaken(const db::Dataset *rows, int row) override;
    bool firstPartnerOnCancel() const override { return false; }
    void deptChosen(const QString &code) override;
    void handlerChosen(const QString &code) override;
    void methodChosen(const QString &code) override;

private:
    void showAmounts();
    bool m_memberTyped = true; // the operator may type a member (HY_SG)
};

} // namespace settlement
