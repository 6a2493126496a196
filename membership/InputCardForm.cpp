/*
 * Identifies a member by card and hands the member's code and card number back to core. A number
 * that is read, swiped or typed goes into the card field and through checkCard, which asks
 * membership::checkMemberCard and then has loadMember fill the totals. A non-empty m_member is the
 * one sign of a validated member: loadMember sets it, and clearMember empties it as soon as the
 * number is edited. Recharge and redemption open on the code shown and are followed by a reload,
 * while the password buttons work on the card number alone.
 */
#include "InputCardForm.h"

#include "CardFacade.h"
#include "HY_CardForms.h"
#include "HY_DFDForm.h"
#include "MemberRules.h"
#include "core/DMForm.h"
#include "core/SettlementServices.h"
#include "core/Passwords.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *shownField(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// With autoDefault off, Enter in a line edit does not press one of these buttons, as QDialog would
// otherwise make it do.
QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// 12.5 shows as 12.50; a null amount converts to 0 and shows as 0.00.
QString money(const QVariant &v)
{
    return QString::number(v.toDouble(), 'f', 2);
}

QDate businessDate()
{
    const QDate d = DM().Login.ServerDate;
    return d.isValid() ? d : QDate::currentDate();
}

} // namespace

TFormInputCard::TFormInputCard(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormInputCard"));
    setWindowTitle(QStringLiteral("会员卡号输入"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    Edit_Card = new QLineEdit(this);
    Edit_Card->setObjectName(QStringLiteral("Edit_Card"));
    Edit_Card->setMaxLength(20);
    Edit_Code = shownField(this, "Edit_Code");
    Edit_Name = shownField(this, "Edit_Name");
    Edit_CZ = shownField(this, "Edit_CZ");
    Edit_XF = shownField(this, "Edit_XF");
    Edit_YE = shownField(this, "Edit_YE");
    Edit_LJJF = shownField(this, "Edit_LJJF");
    Edit_DXJF = shownField(this, "Edit_DXJF");
    Edit_SYJF = shownField(this, "Edit_SYJF");
    const std::pair<const char *, QLineEdit *> fields[] = {
        {"会员卡号：", Edit_Card}, {"会员编码：", Edit_Code}, {"会员名称：", Edit_Name}, {"累计充值：", Edit_CZ},
        {"累计消费：", Edit_XF},   {"当前余额：", Edit_YE},   {"累计积分：", Edit_LJJF}, {"兑现积分：", Edit_DXJF},
        {"剩余积分：", Edit_SYJF}};
    int row = 0;
    for (const auto &[caption, edit] : fields) {
        form->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        form->addWidget(edit, row, 1);
        ++row;
    }
    layout->addLayout(form);

    auto *actions = new QHBoxLayout;
    btRead = button(this, "btRead", "读卡[&R]");
    btSend = button(this, "btSend", "发卡[&F]");
    btFill = button(this, "btFill", "充值[&C]");
    btExchange = button(this, "btExchange", "兑分[&D]");
    for (QPushButton *b : {btRead, btSend, btFill, btExchange})
        actions->addWidget(b);
    layout->addLayout(actions);

    auto *pass = new QGroupBox(QStringLiteral("修改会员卡密码"), this);
    auto *pf = new QFormLayout(pass);
    const auto masked = [pass](const char *name) {
        auto *e = new QLineEdit(pass);
        e->setObjectName(QString::fromLatin1(name));
        ui::maskPassword(e);
        e->setMaxLength(20);
        return e;
    };
    LabeledEdit_Old = masked("LabeledEdit_Old");
    LabeledEdit_New = masked("LabeledEdit_New");
    LabeledEdit_Veryfy = masked("LabeledEdit_Veryfy");
    pf->addRow(QStringLiteral("原密码："), LabeledEdit_Old);
    pf->addRow(QStringLiteral("新密码："), LabeledEdit_New);
    pf->addRow(QStringLiteral("验证密码："), LabeledEdit_Veryfy);
    auto *passButtons = new QHBoxLayout;
    btChangePass = button(pass, "btChangePass", "修改密码[&X]");
    btClearPass = button(pass, "btClearPass", "清空密码[&Q]");
    passButtons->addWidget(btChangePass);
    passButtons->addWidget(btClearPass);
    pf->addRow(passButtons);
    layout->addWidget(pass);

    auto *end = new QHBoxLayout;
    end->addStretch(1);
    btOK = button(this, "btOK", "确定");
    btExit = button(this, "btExit", "退出[&E]");
    end->addWidget(btOK);
    end->addWidget(btExit);
    layout->addLayout(end);

    connect(btRead, &QPushButton::clicked, this, &TFormInputCard::btReadClick);
    // installInputMemberCard accepts only the result 1; the 2 here and the 0 that Escape gives
    // both come out as cancelled.
    connect(btOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(btExit, &QPushButton::clicked, this, [this] { done(2); });
    connect(btSend, &QPushButton::clicked, this, &TFormInputCard::btSendClick);
    connect(btFill, &QPushButton::clicked, this, &TFormInputCard::btFillClick);
    connect(btExchange, &QPushButton::clicked, this, &TFormInputCard::btExchangeClick);
    connect(btChangePass, &QPushButton::clicked, this, &TFormInputCard::btChangePassClick);
    connect(btClearPass, &QPushButton::clicked, this, &TFormInputCard::btClearPassClick);
    // textEdited comes from typing, not from setText. The member is dropped at the first changed
    // character, otherwise OK could return the former member together with a new number.
    connect(Edit_Card, &QLineEdit::textEdited, this, [this] {
        clearMember();
        m_changed = true;
    });
    // editingFinished also comes when the field is left untouched; m_changed saves that number a
    // second check.
    connect(Edit_Card, &QLineEdit::editingFinished, this, [this] {
        if (m_changed)
            checkCard();
    });

    // Without HY_SG only a reader fills the card field.
    if (DM().LacksRight(nullptr, QStringLiteral("HY_SG"))) {
        // Read-only stops typing but not setText, so a reader or a swipe still fills the field.
        // cardRefused and loadMember look at the NoFocus policy before they move the focus here.
        Edit_Card->setReadOnly(true);
        Edit_Card->setFocusPolicy(Qt::NoFocus);
        Edit_Card->setStyleSheet(QStringLiteral("QLineEdit { background: #e0e0e0; }"));
    } else {
        Edit_Card->setFocus();
    }
    // Stays after the last widget is made: findChildren sees only children that exist now, and one
    // without the filter would take a swipe's keys as typing.
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

QString TFormInputCard::cardNumber() const
{
    return Edit_Card->text();
}

// Show events come again whenever the window reappears; m_shown, set before FormShow, lets only
// the first one start a read.
void TFormInputCard::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormInputCard::FormShow()
{
    m_shown = true;
    btReadClick();
}

void TFormInputCard::clearMember()
{
    m_member.clear();
    for (QLineEdit *e : {Edit_Code, Edit_Name, Edit_CZ, Edit_XF, Edit_YE, Edit_LJJF, Edit_DXJF, Edit_SYJF})
        e->clear();
}

// The warning comes first, while the refused number is still visible; then number and member go,
// so nothing refused can be confirmed.
void TFormInputCard::cardRefused(const QString &message, bool focus)
{
    ui::showWarning(this, message);
    Edit_Card->clear();
    clearMember();
    if (focus && Edit_Card->focusPolicy() != Qt::NoFocus)
        Edit_Card->setFocus();
}

// A card reader gives a card number, a time clock a member code for which a card has to be found.
// An empty read ends the method and leaves the dialog as it was.
void TFormInputCard::btReadClick()
{
    membership::CardContext ctx = membership::CardContext::fromDataModule(this);
    if (ctx.kind() != devices::CardReaderKind::TimeClock) {
        const QString number = membership::CardRead(ctx);
        if (number.isEmpty())
            return;
        Edit_Card->setText(number);
        checkCard();
        return;
    }
    // A time clock gives the member; its first card in use must pass the
    // same checks as a card read, or no member is validated.
    const QString code = membership::CardRead(ctx);
    if (code.isEmpty())
        return;
    clearMember();
    Edit_Card->clear();
    Edit_Code->setText(code);
    db::Connection &c = DM().MainConnection;
    // An unknown code goes to loadMember just for its warning: it finds no row, so m_member stays
    // empty.
    if (!c.scalar(QStringLiteral("select 1 from BM_WLDW where BM=?"), {code}).isValid()) {
        loadMember(code);
        return;
    }
    const QString card = membership::firstCardInUse(c, code);
    if (card.isEmpty()) {
        Edit_Code->clear();
        return;
    }
    Edit_Card->setText(card);
    checkCard();
}

void TFormInputCard::checkCard()
{
    // Reset before a message can open: the box takes the focus, editingFinished may follow, and a
    // flag still set would check the number twice.
    m_changed = false;
    const QString typed = Edit_Card->text();
    if (typed.trimmed().isEmpty()) {
        clearMember();
        return;
    }
    const membership::CardCheck check = membership::checkMemberCard(DM().MainConnection, typed, businessDate());
    // The check may return the number in another form; the field takes it over, and cardNumber and
    // the password buttons then use it.
    if (check.number != typed)
        Edit_Card->setText(check.number);
    if (!check.ok) {
        cardRefused(check.message, check.missing);
        return;
    }
    Edit_Code->setText(check.memberCode);
    if (loadMember(check.memberCode))
        btOK->setFocus();
}

bool TFormInputCard::loadMember(const QString &code)
{
    db::Rows r = DM().MainConnection.query(QStringLiteral("select MC,CARD_CZ,CARD_XF,CARD_YE,LJJF,DXJF,SYJF from BM_WLDW where BM=?"),
                                           {code});
    if (!r.next()) {
        ui::showWarning(this, membership::memberMissingText());
        m_member.clear();
        Edit_Name->clear();
        if (Edit_Card->focusPolicy() != Qt::NoFocus)
            Edit_Card->setFocus();
        return false;
    }
    Edit_Name->setText(r.text(QStringLiteral("MC")));
    // Values are taken by position in the select, from 1 for CARD_CZ to 6 for SYJF, so the column
    // list and these lines change together.
    Edit_CZ->setText(money(r.value(1)));
    Edit_XF->setText(money(r.value(2)));
    Edit_YE->setText(money(r.value(3)));
    Edit_LJJF->setText(money(r.value(4)));
    Edit_DXJF->setText(money(r.value(5)));
    Edit_SYJF->setText(money(r.value(6)));
    // Set last, once the fields are filled, because it is what allows OK to return a member.
    m_member = code;
    return true;
}

void TFormInputCard::trackRead(const QString &track)
{
    // Taken like a card read, also where the operator may not type.
    Edit_Card->setText(track);
    clearMember();
    checkCard();
}

// Collects a swipe whichever widget has the focus. For the keys ;123? the ';' opens the burst, the
// digits are added and swallowed, and '?' hands ";123?" to trackRead. Outside a burst a key goes
// on to its widget.
bool TFormInputCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    const QString text = k->text();
    // A reader types its burst at once; a pause ends what was not a swipe.
    if (m_inBurst && m_lastKey.isValid() && m_lastKey.elapsed() > 500) {
        // m_lastKey restarts with each key, so the limit is per gap, not per track. A ';' typed by
        // hand and followed 600 ms later by 'a' is dropped, and the 'a' is handled normally.
        m_inBurst = false;
        m_burst.clear();
    }
    if (!m_inBurst && text == QLatin1String(";")) {
        m_inBurst = true;
        m_burst = text;
        m_lastKey.start();
        return true;
    }
    if (!m_inBurst)
        return QDialog::eventFilter(watched, event);
    m_lastKey.start();
    // These keys abandon the burst and are swallowed, so Escape does not close the dialog in the
    // middle of a swipe.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
        m_inBurst = false;
        m_burst.clear();
        return true;
    }
    m_burst += text;
    if (text == QLatin1String("?")) {
        // Closed before trackRead, which may open a warning, so that the next key starts from a
        // fresh state.
        m_inBurst = false;
        const QString track = m_burst;
        m_burst.clear();
        trackRead(track);
    }
    return true;
}

void TFormInputCard::btChangePassClick()
{
    const QString card = Edit_Card->text().trimmed();
    if (card.isEmpty()) {
        ui::showWarning(this, QStringLiteral("[会员卡号]还没有填写！"));
        return;
    }
    db::Connection &c = DM().MainConnection;
    // The stored password decides, not one read when the card was checked.
    const QVariant stored = c.scalar(QStringLiteral("select MM from HY_CARD where CARD=?"), {card});
    // An invalid value means there is no such card; a null one is a card whose MM is null, and
    // that goes on to the comparison.
    if (!stored.isValid()) {
        ui::showWarning(this, membership::cardMissingText());
        return;
    }
    if (!membership::cardPasswordMatches(stored.toString(), LabeledEdit_Old->text())) {
        ui::showWarning(this, QStringLiteral("[原密码]错，请重新填写！"));
        LabeledEdit_Old->setFocus();
        return;
    }
    if (LabeledEdit_New->text() != LabeledEdit_Veryfy->text()) {
        ui::showWarning(this, QStringLiteral("[新密码]与[验证密码]不一致！，请重新填写！"));
        LabeledEdit_New->setFocus();
        return;
    }
    const QString protectedForm = LabeledEdit_New->text().isEmpty() ? QString() : ProtectPassword(LabeledEdit_New->text());
    // In SQL, MM=? is never true for a null, so a card with a null password needs the statement
    // with "is null".
    try {
        // Changed by no one else since it was compared.
        if (stored.isNull())
            db::execOne(c, QStringLiteral("update HY_CARD set MM=? where CARD=? and MM is null"), {protectedForm, card});
        else
            db::execOne(c, QStringLiteral("update HY_CARD set MM=? where CARD=? and MM=?"), {protectedForm, card, stored});
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("修改密码"), e.message());
        return;
    }
    // Only after success; a refused or failed change keeps the typed passwords for another try.
    for (QLineEdit *e : {LabeledEdit_Old, LabeledEdit_New, LabeledEdit_Veryfy})
        e->clear();
    ui::showInfo(this, QStringLiteral("修改密码成功！"));
}

// Asks for the right HY_FK instead of the old password, as btSendClick does.
void TFormInputCard::btClearPassClick()
{
    if (DM().LacksRight(this, QStringLiteral("HY_FK")))
        return;
    const QString card = Edit_Card->text().trimmed();
    if (card.isEmpty()) {
        ui::showWarning(this, QStringLiteral("[会员卡号]还没有填写！"));
        return;
    }
    try {
        DM().MainConnection.exec(QStringLiteral("update HY_CARD set MM='' where CARD=?"), {card});
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("清空密码"), e.message());
        return;
    }
    ui::showInfo(this, QStringLiteral("清空密码成功！"));
}

void TFormInputCard::btSendClick()
{
    if (DM().LacksRight(this, QStringLiteral("HY_FK")))
        return;
    TFormHY_Card_Sale w(this, Edit_Code->text());
    ui::dialogs().runModal(w);
}

void TFormInputCard::btFillClick()
{
    if (DM().LacksRight(this, QStringLiteral("HY_CZ")))
        return;
    if (core::settlementServices().rechargeMember(this, Edit_Code->text()) == core::Outcome::NotAvailable)
        ui::showWarning(this, QStringLiteral("充值窗口不可用！"));
    // The balance may have changed, so the totals are read again as long as a code is shown.
    if (!Edit_Code->text().isEmpty())
        loadMember(Edit_Code->text());
}

void TFormInputCard::btExchangeClick()
{
    if (DM().LacksRight(this, QStringLiteral("HY_DXJF")))
        return;
    std::unique_ptr<QDialog> d(TFormHY_DFD::CreateByHY(this, Edit_Code->text()));
    ui::dialogs().runModal(*d);
    if (!Edit_Code->text().isEmpty())
        loadMember(Edit_Code->text());
}

namespace membership {

// Each call builds a fresh dialog, so no member carries over from the last one. The result starts
// as cancelled, and OK pressed without a validated member leaves it so.
void installInputMemberCard()
{
    core::entryPoints().inputMemberCard.install([] {
        TFormInputCard dialog(QApplication::activeWindow());
        core::MemberCard out;
        out.outcome = core::Outcome::Cancelled;
        if (ui::dialogs().runModal(dialog) == 1 && !dialog.memberCode().isEmpty()) {
            out.outcome = core::Outcome::Ok;
            out.partnerCode = dialog.memberCode();
            out.cardNumber = dialog.cardNumber();
        }
        return out;
    });
}

} // namespace membership
