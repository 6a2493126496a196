/*
 * Builds three password dialogs whose OK buttons hand the typed text to core functions together
 * with the state from DM(). The user switch and the password change override keyPressEvent, so
 * Enter walks through the boxes and presses OK on the last one. The lock screen leaves Enter to
 * Qt's default button instead. okExit gives OK an object name but no action, so each constructor
 * looks the button up afterwards and connects it.
 */
#include "ReLoginForm.h"

#include "DMForm.h"
#include "UserSwitch.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A maxLength of 0 or less sets no limit, leaving Qt's own. The parent owns the box.
QLineEdit *passwordBox(QWidget *parent, const char *name, int maxLength = 12)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    ui::maskPassword(e);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// The buttons are children of d at once, so findChild can find btOK before the layout is
// installed. Auto-default is off so that Enter on a focused button is not taken as a click but
// reaches the dialog's keyPressEvent.
QHBoxLayout *okExit(QDialog *d, bool withExit)
{
    auto *h = new QHBoxLayout;
    h->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定[&O]"), d);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setAutoDefault(false);
    h->addWidget(ok);
    if (withExit) {
        auto *exit = new QPushButton(QStringLiteral("退出[&E]"), d);
        exit->setObjectName(QStringLiteral("btExit"));
        exit->setAutoDefault(false);
        QObject::connect(exit, &QPushButton::clicked, d, &QDialog::reject);
        h->addWidget(exit);
    }
    return h;
}

// Enter moves to the next box; on the last one it presses OK.
bool enterAsTab(QDialog *d, QKeyEvent *e, QWidget *last, const std::function<void()> &ok)
{
    // Key_Return is the main key and Key_Enter the one on the numeric keypad.
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    if (d->focusWidget() == last) {
        ok();
    } else if (QWidget *w = d->focusWidget()) {
        // A Tab sent to the focused widget moves focus along the dialog's own tab order. With
        // nothing focused, Enter is still reported as handled and so never reaches QDialog.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(w, &tab);
    }
    return true;
}

} // namespace

TFormReLogin::TFormReLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormReLogin"));
    setWindowTitle(QStringLiteral("用户切换(新用户登录)"));
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Edit_LoginName"));
    m_password = passwordBox(this, "Edit_Password");
    f->addRow(QStringLiteral("登录名称："), m_name);
    f->addRow(QStringLiteral("登录密码："), m_password);
    v->addLayout(f);
    v->addLayout(okExit(this, true));
    connect(findChild<QPushButton *>(QStringLiteral("btOK")), &QPushButton::clicked, this, &TFormReLogin::btOKClick);
}

void TFormReLogin::btOKClick()
{
    core::SwitchResult r;
    try {
        // m_wrong belongs to the dialog, so the tries are counted per opened dialog and not per
        // click.
        r = core::switchUser(DM(), m_name->text(), m_password->text(), m_wrong);
    } catch (const db::DbError &e) {
        ui::showWarning(this, e.message());
        return;
    }
    // Any other result keeps the dialog open for another try, with the focus put on the name if
    // that is blank.
    if (r == core::SwitchResult::Switched)
        accept();
    else if (r == core::SwitchResult::TooManyAttempts)
        reject();
    else if (m_name->text().trimmed().isEmpty())
        m_name->setFocus();
}

void TFormReLogin::keyPressEvent(QKeyEvent *e)
{
    if (!enterAsTab(this, e, m_password, [this] { btOKClick(); }))
        QDialog::keyPressEvent(e);
}

TFormChangePass::TFormChangePass(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormChangePass"));
    setWindowTitle(QStringLiteral("登录密码修改") + QStringLiteral(" - ") + DM().Login.OperatorName);
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    m_old = passwordBox(this, "Edit_Old");
    m_new = passwordBox(this, "Edit_New");
    m_verify = passwordBox(this, "Edit_Verify");
    f->addRow(QStringLiteral("原 密 码："), m_old);
    f->addRow(QStringLiteral("新 密 码："), m_new);
    f->addRow(QStringLiteral("验证密码："), m_verify);
    v->addLayout(f);
    v->addLayout(okExit(this, true));
    connect(findChild<QPushButton *>(QStringLiteral("btOK")), &QPushButton::clicked, this, &TFormChangePass::btOKClick);
}

void TFormChangePass::btOKClick()
{
    // No accept() follows, so the form stays open after OK and the user leaves it with btExit or
    // by closing it.
    core::changePassword(core::operatorAccount(DM()), m_old->text(), m_new->text(), m_verify->text());
}

void TFormChangePass::keyPressEvent(QKeyEvent *e)
{
    if (!enterAsTab(this, e, m_verify, [this] { btOKClick(); }))
        QDialog::keyPressEvent(e);
}

TFormLockScreen::TFormLockScreen(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormLockScreen"));
    setWindowTitle(QStringLiteral("屏幕锁定"));
    // CustomizeWindowHint drops the default title bar buttons, so the frame shows a title but
    // offers no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("请输入当前操作员的[登录密码]以解除屏幕锁定!"), this));
    // Length 0 lifts the 12-character limit that the other password boxes have.
    m_password = passwordBox(this, "Edit_Password", 0);
    v->addWidget(m_password);
    v->addLayout(okExit(this, false));
    auto *ok = findChild<QPushButton *>(QStringLiteral("btOK"));
    // okExit switched auto-default off, so without this line Enter in the box would do nothing.
    ok->setDefault(true);
    // Enter presses the default button; no second handler on the box.
    connect(ok, &QPushButton::clicked, this, &TFormLockScreen::btOKClick);
}

void TFormLockScreen::btOKClick()
{
    // The account is read from DM() at each click, so the current operator's password is the one
    // that counts.
    if (core::unlocks(core::operatorAccount(DM()), m_password->text())) {
        accept();
        return;
    }
    ui::dialogs().message(this, ui::Message{QStringLiteral("密码错,请重新填写！"), QStringLiteral("提示："), ui::Icon::Warning,
                                            ui::Buttons::Ok, ui::Button::Ok});
    m_password->clear();
    m_password->setFocus();
}
