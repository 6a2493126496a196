// TFormXS_THD_POS "前台退货": the counter return. It writes ordinary sales
// returns in the counter's window: the refund is always split in the
// returns' split dialog, and its audit puts the goods back into stock
// whatever the department holds, makes the amount not paid back payable to
// the customer and takes back the member's totals.
#pragma once

#include "CounterBillForm.h"

class QCheckBox;

namespace sales {

class TFormXS_THD_POS : public CounterBillForm {
public:
    explicit TFormXS_THD_POS(QWidget *parent = nullptr);
    TFormXS_THD_POS(const business::DocumentSession &session, QWidget *parent = nullptr);

    static CounterHost *CreateByID(QWidget *owner, const QString &number);
    static CounterHost *CreateByID(QWidget *owner, const QString &number, const business::DocumentSession &session);

    QCheckBox *CheckBoxPrint = nullptr; // 审核通过后打印单据
    QPushButton *btDY = nullptr, *btExit = nullptr;

    // 审核通过(&T): checks, the split, save, the question on nothing paid
    // back, the card, the audit; true when audited.
    bool btOKClick();
    bool Settle();
    bool PrintBill();
    void btDYClick();

protected:
    QWidget *postButton() const override;
    void setButtonsAndEditors() override;

private:
    void setupReturn();
};

} // namespace sales
