/*
 * Lets the user choose an account set, enter a login name and password, and log in. The dialog
 * holds the widgets and leaves database and login work to its LoginService: the login button or
 * Enter leads to loginOnce, which connects the chosen set if needed, calls login and turns the
 * result into accept, reject or another try. A position in the account set list is also the index
 * given to the service, so LoadAccountSets refreshes both together. The system database has to be
 * open for the lists and the login, and done closes it at the end.
 */
#include "LoginForm.h"

#include "DMForm.h"
#include "WindowRegistry.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TFormLogin::TFormLogin(QWidget *parent, const QString &captionSuffix) : QDialog(parent), m_service(DM())
{
    setObjectName(QStringLiteral("FormLogin"));
    TFormDM &dm = DM();
    // The title is in every caption already; a display name would make Qt
    // append it a second time.
    setWindowTitle(dm.installation().programTitle + captionSuffix + QLatin1Char(' ') + ProgramVersion());
    dm.GetHostInfo();

    auto *top = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("账  套(F1)："), this), 0, 0);
    m_sets = new QComboBox(this);
    m_sets->setObjectName(QStringLiteral("ComboBox_ZT"));
    g->addWidget(m_sets, 0, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("登录名称(F2)："), this), 1, 0);
    m_loginName = new QComboBox(this);
    m_loginName->setObjectName(QStringLiteral("DBLookupComboboxEh_LoginName"));
    m_loginName->setEditable(true);
    m_loginName->setMaxVisibleItems(12);
    // Only remembered logins are list items; a typed name stays typed text.
    m_loginName->setInsertPolicy(QComboBox::NoInsert);
    g->addWidget(m_loginName, 1, 1);
    auto *clear = new QPushButton(QStringLiteral("<= 清空列表"), this);
    clear->setObjectName(QStringLiteral("spClearList"));
    clear->setAutoDefault(false);
    clear->setFlat(true);
    clear->setFocusPolicy(Qt::NoFocus);
    g->addWidget(clear, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("登录密码(F3)："), this), 2, 0);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Edit_Password"));
    ui::maskPassword(m_password);
    m_password->setMaxLength(12);
    g->addWidget(m_password, 2, 1);
    m_remember = new QCheckBox(QStringLiteral("记住密码"), this);
    m_remember->setObjectName(QStringLiteral("CheckBox_Password"));
    g->addWidget(m_remember, 2, 2);
    m_msg = new QLabel(this);
    m_msg->setObjectName(QStringLiteral("lbMsg"));
    g->addWidget(m_msg, 3, 1);
    top->addLayout(g);

    auto *buttons = new QHBoxLayout;
    auto *login = new QPushButton(QStringLiteral("登录[&L]"), this);
    login->setObjectName(QStringLiteral("btLogin"));
    login->setDefault(true);
    auto *account = new QPushButton(QStringLiteral("账套[&A]"), this);
    account->setObjectName(QStringLiteral("btAccount"));
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("btExit"));
    m_help = new QPushButton(QStringLiteral("帮助 >>"), this);
    m_help->setObjectName(QStringLiteral("btHelp"));
    // QDialog makes push buttons auto-default, so one that gets the focus would take Enter over
    // from the login button.
    for (QPushButton *b : {account, exit, m_help})
        b->setAutoDefault(false);
    for (QPushButton *b : {login, account, exit, m_help})
        buttons->addWidget(b);
    top->addLayout(buttons);

    m_helpPanel = new QLabel(QStringLiteral("首次使用时请用登录名称admin登录。\n"
                                            "登录名称：在软件[基础资料->员工资料]中设置。也可直接使用员工编码(或称工号)。"),
                             this);
    m_helpPanel->setObjectName(QStringLiteral("Panel_Bottom"));
    static_cast<QLabel *>(m_helpPanel)->setWordWrap(true);
    m_helpPanel->hide();
    top->addWidget(m_helpPanel);
    // Enter walks account set, login name, password (the F1-F3 order).
    setTabOrder(m_sets, m_loginName);
    setTabOrder(m_loginName, m_password);
    setTabOrder(m_password, m_remember);
    setTabOrder(m_remember, login);

    connect(login, &QPushButton::clicked, this, &TFormLogin::btLoginClick);
    connect(account, &QPushButton::clicked, this, &TFormLogin::btAccountClick);
    connect(exit, &QPushButton::clicked, this, [this] {
        DM().CloseDatabase();
        reject();
    });
    connect(clear, &QPushButton::clicked, this, &TFormLogin::spClearListClick);
    connect(m_help, &QPushButton::clicked, this, [this] {
        const bool show = m_helpPanel->isHidden();
        m_helpPanel->setVisible(show);
        m_help->setText(show ? QStringLiteral("帮助 <<") : QStringLiteral("帮助 >>"));
        adjustSize();
    });
    // A connection belongs to the set it was made for, so choosing another one drops it and
    // loginOnce connects again; the old percentage goes with it.
    connect(m_sets, &QComboBox::currentIndexChanged, this, [this] {
        m_service.resetConnection();
        m_msg->clear();
    });
    connect(m_loginName, &QComboBox::currentTextChanged, this, &TFormLogin::loginNameChanged);

    try {
        if (!dm.ZTConnection.isOpen())
            dm.OpenSystemDatabase();
        LoadAccountSets();
        m_registryOk = true;
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取账套配置信息"), e.message());
    }
    if (m_registryOk) {
        try {
            m_service.ensureRememberedSeed();
            loadRemembered();
        } catch (const db::DbError &e) {
            ui::showFailure(this, QStringLiteral("读取账套配置信息"), e.message());
        }
        m_loginName->setCurrentText(dm.DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("LoginName"), QStringLiteral("admin")));
        // setCurrentText emits no signal when the text is already the same, so the password is
        // filled by a direct call as well.
        loginNameChanged(m_loginName->currentText());
    }
}

TFormLogin::~TFormLogin() = default;

void TFormLogin::LoadAccountSets()
{
    // Drops the connection by hand, since the blocker below keeps the index signal from doing it.
    m_service.resetConnection();
    m_msg->clear();
    int def = -1;
    const QList<core::AccountSetEntry> sets = m_service.loadAccountSets(&def);
    const QSignalBlocker block(m_sets);
    m_sets->clear();
    for (const core::AccountSetEntry &e : sets)
        m_sets->addItem(e.mc);
    // The marked default wins, then the first set; an empty list gets -1, which leaves the current
    // text empty and makes loginOnce return early. With three sets and no default, def is -1 and
    // index 0 is chosen.
    m_sets->setCurrentIndex(def >= 0 ? def : (sets.isEmpty() ? -1 : 0));
}

// Rebuilds the list but keeps what the user typed: clear empties the edit field too, so the text
// is saved first and put back last. Signals stay blocked meanwhile, so the password field is not
// touched.
void TFormLogin::loadRemembered()
{
    const QString typed = m_loginName->currentText();
    const QSignalBlocker block(m_loginName);
    m_loginName->clear();
    m_remembered = m_service.rememberedLogins();
    // The item shows both texts, such as "admin  管理员", and carries the bare login name as its data
    // for loginNameChanged.
    for (const core::RememberedLogin &l : m_remembered)
        m_loginName->addItem(l.dlmc + QStringLiteral("  ") + l.mc, l.dlmc);
    m_loginName->setCurrentText(typed);
}

void TFormLogin::loginNameChanged(const QString &shown)
{
    // Picking "name  caption" from the list leaves the login name alone.
    QString name = shown;
    // For the pick "admin  管理员" findText gives the item and its data gives "admin", which replaces
    // the shown text. A typed "admin" does not equal that item text and is used as it stands.
    const int i = m_loginName->findText(shown);
    if (i >= 0 && !m_loginName->itemData(i).toString().isEmpty()) {
        name = m_loginName->itemData(i).toString();
        // Setting the edit text would otherwise emit currentTextChanged and run this method again
        // inside itself.
        const QSignalBlocker block(m_loginName);
        m_loginName->setEditText(name);
    }
    // Only a remembered login fills (or clears) the password; any other
    // name leaves what was typed.
    for (const core::RememberedLogin &l : m_remembered) {
        if (l.dlmc.compare(name.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        m_password->setText(l.remember ? core::rememberedPassword(l) : QString());
        m_remember->setChecked(l.remember);
        return;
    }
}

void TFormLogin::btLoginClick()
{
    // A database error must not leave the modal loop as an exception.
    try {
        loginOnce();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("登录"), e.message());
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("登录"), QString::fromStdString(e.what()));
    }
}

void TFormLogin::loginOnce()
{
    if (!m_registryOk)
        return;
    if (!m_service.isConnected()) {
        if (m_sets->currentText().isEmpty())
            return;
        // The outcome is read back through isConnected; on failure the dialog stays open for
        // another choice.
        m_service.connectAccountSet(m_sets->currentIndex(), [this](int percent) {
            m_msg->setText(QString::number(percent) + QLatin1Char('%'));
        });
        if (!m_service.isConnected())
            return;
    }
    switch (m_service.login(m_loginName->currentText(), m_password->text(), m_remember->isChecked())) {
    case core::LoginService::Result::LoggedIn:
        accept();
        break;
    case core::LoginService::Result::TooManyAttempts:
    case core::LoginService::Result::Stopped:
        reject();
        break;
    case core::LoginService::Result::Refused:
        break;
    }
}

void TFormLogin::btAccountClick()
{
    if (!m_registryOk)
        return;
    std::unique_ptr<QDialog> w(core::createDialog(QStringLiteral("ZT_Setup"), this));
    if (!w)
        return;
    // The modal window keeps the mouse and keys off the login, not assistive
    // tools: pressed behind it, the login's exit would close the system
    // database under the window and its account-set button open a second one.
    const QPointer<QWidget> focused = focusWidget();
    // Holds just the widgets disabled here, so one that was disabled before stays so afterwards.
    // QPointer turns null if a widget is destroyed while the modal window runs.
    QList<QPointer<QWidget>> calmed;
    for (QWidget *c : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A child that is a window of its own, as a dialog parented here would be, has to stay
        // usable.
        if (!c->isWindow() && c->isEnabled()) {
            c->setEnabled(false);
            calmed << c;
        }
    }
    ui::dialogs().runModal(*w);
    w.reset();
    for (const QPointer<QWidget> &c : calmed)
        if (c)
            c->setEnabled(true);
    if (focused)
        focused->setFocus();
    // The sets may have been edited, so the list is read again, which also drops the connection
    // made for the former list.
    try {
        if (!DM().ZTConnection.isOpen())
            DM().OpenSystemDatabase();
        LoadAccountSets();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取账套配置信息"), e.message());
    }
}

void TFormLogin::spClearListClick()
{
    if (!ui::askYesNo(this, QStringLiteral("您确信要清空[登录名称]列表吗?")))
        return;
    try {
        m_service.clearRemembered();
        loadRemembered();
    } catch (const db::DbError &e) {
        ui::showWarning(this, e.message());
    }
}

// Line edits pass Enter on to the dialog, whose base class would press the default button. Here
// Enter logs in from the password field and otherwise moves to the next widget, so a half-filled
// form is not sent. Other keys, Escape among them, keep the QDialog behaviour.
void TFormLogin::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_F1: m_sets->setFocus(); return;
    case Qt::Key_F2: m_loginName->setFocus(); return;
    case Qt::Key_F3: m_password->setFocus(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_password->hasFocus()) {
            btLoginClick();
            return;
        }
        focusNextChild();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// accept and reject both end here, so one close serves them. LoginService::login writes the
// remembered row through this connection, so it has to be finished before.
void TFormLogin::done(int r)
{
    // The system database is closed with the dialog, whichever way it ends.
    DM().ZTConnection.close();
    QDialog::done(r);
}
