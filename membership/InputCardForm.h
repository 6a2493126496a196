// TFormInputCard "会员卡号输入": the counter identifies a member by card.
// The card is read from the configured reader, swiped on a reader that
// types its track (";…?", taken even into the read-only field) or typed by
// an operator with HY_SG; only a card that exists, is valid today and is in
// use validates its member. The dialog also shows the member's totals,
// opens card issue, recharge and points redemption, and changes the card's
// password.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLineEdit;
class QPushButton;

class TFormInputCard : public QDialog {
    Q_OBJECT
public:
    explicit TFormInputCard(QWidget *parent = nullptr);

    // The validated member (empty when none) and the card field's number.
    const QString &memberCode() const { return m_member; }
    QString cardNumber() const;

    // Runs 读卡 once, as showing the dialog does.
    void FormShow();
    void btReadClick();
    // Checks the card field (leaving it after a change).
    void checkCard();
    void btChangePassClick();
    void btClearPassClick();
    void btSendClick();
    void btFillClick();
    void btExchangeClick();

    QLineEdit *Edit_Card = nullptr, *Edit_Code = nullptr, *Edit_Name = nullptr, *Edit_CZ = nullptr, *Edit_XF = nullptr,
              *Edit_YE = nullptr, *Edit_LJJF = nullptr, *Edit_DXJF = nullptr, *Edit_SYJF = nullptr;
    QLineEdit *LabeledEdit_Old = nullptr, *LabeledEdit_New = nullptr, *LabeledEdit_Veryfy = nullptr;
    QPushButton *btRead = nullptr, *btOK = nullptr, *btExit = nullptr, *btSend = nullptr, *btFill = nullptr,
                *btExchange = nullptr, *btChangePass = nullptr, *btClearPass = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;

private:
    bool loadMember(const QString &code);
    void clearMember();
    void cardRefused(const QString &message, bool focus);
    // A swiped track arrived whole.
    void trackRead(const QString &track);

    QString m_member;
    bool m_changed = false;
    bool m_shown = false;
    // The reader's burst of keys, from ';' to '?'.
    QString m_burst;
    bool m_inBurst = false;
    QElapsedTimer m_lastKey;
};

namespace membership {
// Installs TFormInputCard as core's inputMemberCard entry point.
void installInputMemberCard();
} // namespace membership
