/*
 * Lets the operator pick an account set, connects to it and logs in there, rewriting the
 * program-wide login data on success. The constructor reopens the system database and fills the
 * list; Login then connects if needed and checks name, password and computer. A connection once
 * made is remembered, so a mistyped password does not connect again, while a new choice or a
 * refilled list forgets it. The result code is kept up to date along the way, so that leaving the
 * dialog reports how far it got.
 */
#include "ChangeZTForm.h"

#include "core/DMForm.h"
#include "core/Passwords.h"
#include "core/WindowRegistry.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

void warn(QWidget *parent, const QString &text)
{
    ui::dialogs().message(parent, ui::Message{text, QStringLiteral("提示"), ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok});
}

} // namespace

TFormChangeZT::TFormChangeZT(QWidget *parent) : QDialog(parent), m_service(DM())
{
    setObjectName(QStringLiteral("FormChangeZT"));
    setWindowTitle(QStringLiteral("账套切换(断网重连)"));
    auto *g = new QGridLayout(this);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("ComboBox_ZT"));
    m_login = new QLineEdit(this);
    m_login->setObjectName(QStringLiteral("Edit_LoginName"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Edit_Password"));
    ui::maskPassword(m_password);
    m_msg = new QLabel(QStringLiteral("(100%)"), this);
    m_msg->setObjectName(QStringLiteral("lbMsg"));
    g->addWidget(new QLabel(QStringLiteral("账套名称："), this), 0, 0);
    g->addWidget(m_list, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("登录名称："), this), 1, 0);
    g->addWidget(m_login, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("登录密码："), this), 2, 0);
    g->addWidget(m_password, 2, 1);
    g->addWidget(m_msg, 3, 1);
    auto *buttons = new QHBoxLayout;
    auto *login = new QPushButton(QStringLiteral("登录[&L]"), this);
    login->setObjectName(QStringLiteral("btLogin"));
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("btExit"));
    auto *account = new QPushButton(QStringLiteral("账套[&A]"), this);
    account->setObjectName(QStringLiteral("btAccount"));
    for (QPushButton *b : {login, exit, account}) {
        // With autoDefault on, Enter would click the focused button; off, the key reaches
        // keyPressEvent and moves the focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    g->addLayout(buttons, 4, 0, 1, 2);
    connect(login, &QPushButton::clicked, this, &TFormChangeZT::btLoginClick);
    connect(exit, &QPushButton::clicked, this, &TFormChangeZT::reject);
    connect(account, &QPushButton::clicked, this, &TFormChangeZT::btAccountClick);
    connect(m_list, &QComboBox::currentIndexChanged, this, [this] { clearConnected(); });

    TFormDM &dm = DM();
    // Filled from the current login, so reconnecting to the same set needs no typing.
    m_login->setText(dm.Login.LoginName);
    m_password->setText(dm.Login.LoginPassword);
    try {
        // A database failure here is shown and the dialog still opens. Its list is then empty, and
        // connectChosen refuses until the list has been filled.
        dm.ZTConnection.close();
        dm.OpenSystemDatabase();
        fillList();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("打开系统数据库"), e.message());
    }
}

TFormChangeZT::~TFormChangeZT() = default;

void TFormChangeZT::clearConnected()
{
    m_connected = false;
    m_msg->clear();
}

void TFormChangeZT::fillList()
{
    // Stays -1 when the service names no default; the box then shows no choice and connectChosen
    // returns false.
    int def = -1;
    // Loaded before the box is cleared, so an exception leaves the former entries in place.
    const QList<core::AccountSetEntry> sets = m_service.loadAccountSets(&def);
    // Clearing and adding would each fire currentIndexChanged; the signal is held back and
    // clearConnected is called once at the end instead.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const core::AccountSetEntry &e : sets)
        m_list->addItem(e.mc);
    m_list->setCurrentIndex(def);
    clearConnected();
}

bool TFormChangeZT::connectChosen()
{
    const int index = m_list->currentIndex();
    if (index < 0 || m_list->currentText().isEmpty())
        return false;
    // The row number is the set's position in loadAccountSets, so the box must keep that order,
    // unsorted and unfiltered.
    m_connected = m_service.connectAccountSet(index, [this](int percent) {
        m_msg->setText(QString::number(percent) + QStringLiteral("%"));
    });
    return m_connected;
}

void TFormChangeZT::btLoginClick()
{
    // Set before anything can fail, so that leaving after an unfinished attempt gives 1 instead of
    // 0.
    m_result = 1;
    if (!m_connected && !connectChosen())
        return;
    const QString name = m_login->text().trimmed();
    if (name.isEmpty()) {
        warn(this, QStringLiteral("请先填写[登录名称]！"));
        m_login->setFocus();
        return;
    }
    TFormDM &dm = DM();
    db::Connection &c = dm.MainConnection;
    // Taken as typed, blanks included, unlike the name, which is trimmed.
    const QString typed = m_password->text();
    try {
        // The administrator is recognised in any letter case and checked against GG_XTBL, not
        // looked up as an operator.
        const bool admin = name.toLower() == QLatin1String("admin");
        core::OperatorRow op;
        QString expected;
        if (admin) {
            op.stored = c.scalar(QStringLiteral("select AdminPassword as MM from GG_XTBL")).toString();
            op.code = QStringLiteral("000");
            op.name = QStringLiteral("管理员");
            expected = op.stored.isEmpty() ? dm.installation().defaultAdminPassword : op.stored;
        } else {
            op = core::findOperator(c, name);
            if (!op.found) {
                warn(this, QStringLiteral("[登录名称]不存在,请重新填写!"));
                return;
            }
            if (!op.enabled) {
                warn(this, QStringLiteral("员工[") + op.name + QStringLiteral("]已停止使用!"));
                return;
            }
            expected = op.stored;
        }
        // Unknown names and disabled operators returned earlier and do not count as wrong
        // passwords. The count runs on for the life of the dialog, even across different account
        // sets.
        if (!PasswordMatches(typed, expected)) {
            // The fourth wrong password ends the program (the caller closes on 1).
            if (++m_wrong >= 4) {
                done(1);
                return;
            }
            warn(this, QStringLiteral("[登录密码]不正确,请重新填写!"));
            return;
        }
        if (!admin && !core::computerAllowed(dm.Host, op))
            return;
        // Has to follow the password check, because it is handed the typed text as the operator's
        // password.
        core::protectPlainPassword(c, admin, op, typed);
        if (admin) {
            // The administrator keeps the right lists: admin has every right.
            dm.Login.LoginName = QStringLiteral("admin");
            dm.Login.LoginPassword = typed;
            dm.Login.OperatorCode = op.code;
            // Emptied, as is the department below, because the values of the operator logged in
            // before would otherwise remain.
            dm.Login.OperatorID.clear();
            dm.Login.OperatorName = op.name;
            dm.Login.OperatorDept.clear();
        } else {
            core::becomeOperator(dm.Login, dm.Rights, op, name, typed);
        }
    } catch (const db::DbError &e) {
        warn(this, e.message());
        return;
    }
    // Joined as text, not added: the third entry with DBType 1 gives "31".
    dm.Login.ZTNo = QString::number(m_list->currentIndex() + 1) + QString::number(dm.Login.DBType);
    m_result = 2;
    done(2);
}

void TFormChangeZT::btAccountClick()
{
    core::openWindow(QStringLiteral("ZT_Setup"), this);
    try {
        // The account set window may have changed the entries. Refilling also drops the remembered
        // connection, so the next Login connects anew.
        fillList();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取账套列表"), e.message());
    }
}

void TFormChangeZT::reject()
{
    // Exit and Escape both end here. Passing m_result on, in place of the usual 0, tells the
    // caller whether a login was tried.
    done(m_result);
}

void TFormChangeZT::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}
