/*
 * Creates PostgreSQL login roles and changes their passwords, from a dialog with one page for each
 * task. A button handler checks the fields, converts the typed password into the one the server
 * gets, and calls createServerLogin or changeServerLoginPassword. These refuse other database
 * kinds and bad names, let the server build the quoted statement, then execute it. Failures travel
 * as DbError up to the handler, which shows them. Rights for store logins come from a function
 * that must be set through setStoreLoginRights before such a login is created.
 */
#include "UserManagerForm.h"

#include "Passwords.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace core {

// An empty result means the name is acceptable. Letters are ASCII only: _op1 passes, while 1op,
// op-1 and an empty name get the message.
QString loginNameProblem(const QString &name)
{
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ok.match(name).hasMatch())
        return QStringLiteral("用户名只能由字母、数字和下划线组成，且不能以数字开头！");
    return QString();
}

// The search is case-sensitive: for opmd5 the server gets the MD5 text of what was typed, for
// opMD5 the typed text itself. Creating and changing must both go through here, or the old
// password of an md5 name would not match.
QString serverLoginPassword(const QString &name, const QString &typed)
{
    return name.contains(QLatin1String("md5")) ? MD5Upper(typed) : typed;
}

namespace {

void requirePostgres(db::Connection &c)
{
    if (c.kind() != db::Kind::PostgreSQL)
        throw db::DbError(QStringLiteral("只有网络(PostgreSQL)账套才有数据库登录用户"));
}

// The server quotes the identifier and the literal itself (format %I, %L)
// from bound values, so neither can change the statement.
QString serverStatement(db::Connection &c, const QString &pattern, const QVariantList &values)
{
    // Two values give ",?::text,?::text". The cast gives each parameter a type, which format's
    // variadic arguments do not.
    QString placeholders;
    for (int i = 0; i < values.size(); ++i)
        placeholders += QStringLiteral(",?::text");
    return c.scalar(QStringLiteral("select format('%1'%2)").arg(pattern, placeholders), values).toString();
}

// Runs a statement that may hold a password: its failure reports the
// server's text only.
void execSecret(db::Connection &c, const QString &sql)
{
    try {
        c.exec(sql);
    } catch (const db::DbError &e) {
        throw db::DbError(e.message(), QString(), e.sqlState());
    }
}

} // namespace

namespace {
// A local static, so it exists whenever setStoreLoginRights is called, even while other static
// objects are being built.
StoreLoginRights &storeLoginRights()
{
    static StoreLoginRights rights;
    return rights;
}
} // namespace

void setStoreLoginRights(StoreLoginRights rights)
{
    storeLoginRights() = std::move(rights);
}

// The checks run before the transaction, so a bad name or undefined store rights change nothing.
// PostgreSQL treats role creation and grants as transactional, which lets them form one unit: the
// role and its rights come together or not at all.
void createServerLogin(db::Connection &c, const QString &name, const QString &password, LoginRights rights)
{
    requirePostgres(c);
    if (const QString why = loginNameProblem(name); !why.isEmpty())
        throw db::DbError(why);
    if (rights == LoginRights::Store && !storeLoginRights())
        throw db::DbError(QStringLiteral("门店上传用户的权限没有定义"));
    db::runInTransaction(c, [&] {
        execSecret(c, serverStatement(c, QStringLiteral("CREATE ROLE %I LOGIN PASSWORD %L"), {name, password}));
        if (rights == LoginRights::Store) {
            // Exactly what a store's upload and download need, nothing by default.
            storeLoginRights()(c, name);
            // Leaves the lambda only; the transaction still completes, without the operator grants
            // below.
            return;
        }
        const QString database = c.scalar(QStringLiteral("select current_database()")).toString();
        const QString schema = c.scalar(QStringLiteral("select current_schema()")).toString();
        c.exec(serverStatement(c, QStringLiteral("GRANT CONNECT ON DATABASE %I TO %I"), {database, name}));
        c.exec(serverStatement(c, QStringLiteral("GRANT USAGE ON SCHEMA %I TO %I"), {schema, name}));
        const QString tableRights = QStringLiteral("SELECT, INSERT, UPDATE, DELETE");
        c.exec(serverStatement(c, QStringLiteral("GRANT ") + tableRights + QStringLiteral(" ON ALL TABLES IN SCHEMA %I TO %I"), {schema, name}));
        // Inserts into tables with serial columns call nextval, which needs a right on the
        // sequence as well as on the table.
        c.exec(serverStatement(c, QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO %I"), {schema, name}));
        // Tables the owner adds later (upgrades) are open to the login too.
        c.exec(serverStatement(c, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT ") + tableRights + QStringLiteral(" ON TABLES TO %I"),
                               {schema, name}));
        // Without FOR ROLE, default privileges cover only objects that the role running this
        // statement creates later, so new tables and sequences must be made by that same role to
        // be open to the login.
        c.exec(serverStatement(c, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO %I"),
                               {schema, name}));
    });
}

// ALTER ROLE runs on c and does not ask for the old password, so a second connection tries that
// password first. A refused probe throws before anything is altered.
void changeServerLoginPassword(db::Connection &c, const QString &name, const QString &oldPassword, const QString &newPassword)
{
    requirePostgres(c);
    if (const QString why = loginNameProblem(name); !why.isEmpty())
        throw db::DbError(why);
    {
        // The old password must open the login's own connection.
        db::ConnectionParams p = c.params();
        p.user = name;
        p.password = oldPassword;
        db::Connection probe;
        try {
            probe.open(p);
        } catch (const db::DbError &e) {
            throw db::DbError(e.message(), QString(), e.sqlState());
        }
    }
    execSecret(c, serverStatement(c, QStringLiteral("ALTER ROLE %I PASSWORD %L"), {name, newPassword}));
}

} // namespace core

TFormUserManager::TFormUserManager(QWidget *owner, db::Connection &connection) : QDialog(owner), m_c(connection)
{
    setObjectName(QStringLiteral("FormUserManager"));
    setWindowTitle(QStringLiteral("PostgreSQL数据库登录用户维护"));
    auto *lay = new QVBoxLayout(this);
    auto *note = new QPlainTextEdit(this);
    note->setObjectName(QStringLiteral("Memo1"));
    note->setReadOnly(true);
    note->setMaximumHeight(80);
    note->setPlainText(QStringLiteral("为了数据安全，请不要用数据库的超级用户(postgres)登录账套，应为每个操作员新建数据库登录用户。"
                                      "建议新建的用户名中含有md5(小写)，这类用户在数据库服务器上保存的是密码的摘要，而不是密码本身。"));
    lay->addWidget(note);
    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    lay->addWidget(pages);

    // The 12-character limit applies to the typed text, before serverLoginPassword may replace it
    // by an MD5 text.
    auto edit = [](QWidget *page, const char *name, bool masked) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(12);
        if (masked)
            ui::maskPassword(e);
        return e;
    };
    auto buttons = [this](QWidget *page, QVBoxLayout *v, const char *name, const QString &text) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        auto *b = new QPushButton(text, page);
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
        auto *quit = new QPushButton(QStringLiteral("退出[&E]"), page);
        quit->setObjectName(QStringLiteral("btExit"));
        row->addWidget(quit);
        connect(quit, &QPushButton::clicked, this, &QDialog::reject);
        v->addLayout(row);
        return b;
    };

    auto *pNew = new QWidget;
    auto *v1 = new QVBoxLayout(pNew);
    auto *f1 = new QFormLayout;
    f1->addRow(QStringLiteral("用户名："), m_n1 = edit(pNew, "LabeledEdit_N1", false));
    f1->addRow(QStringLiteral("密  码："), m_p1 = edit(pNew, "LabeledEdit_P1", true));
    f1->addRow(QStringLiteral("验证密码："), m_v1 = edit(pNew, "LabeledEdit_V1", true));
    m_store = new QCheckBox(QStringLiteral("门店上传用户(不能删除数据)"), pNew);
    m_store->setObjectName(QStringLiteral("CheckBox_Store"));
    f1->addRow(QString(), m_store);
    v1->addLayout(f1);
    connect(buttons(pNew, v1, "btNew", QStringLiteral("新建[&N]")), &QPushButton::clicked, this, &TFormUserManager::btNewClick);
    pages->addTab(pNew, QStringLiteral("新建用户"));

    auto *pPass = new QWidget;
    auto *v2 = new QVBoxLayout(pPass);
    auto *f2 = new QFormLayout;
    f2->addRow(QStringLiteral("用户名："), m_n2 = edit(pPass, "LabeledEdit_N2", false));
    f2->addRow(QStringLiteral("原密码："), m_o = edit(pPass, "LabeledEdit_O", true));
    f2->addRow(QStringLiteral("新密码："), m_n = edit(pPass, "LabeledEdit_N", true));
    f2->addRow(QStringLiteral("验证密码："), m_v2 = edit(pPass, "LabeledEdit_V2", true));
    v2->addLayout(f2);
    connect(buttons(pPass, v2, "btModify", QStringLiteral("修改[&M]")), &QPushButton::clicked, this, &TFormUserManager::btModifyClick);
    pages->addTab(pPass, QStringLiteral("修改密码"));
}

namespace {
// The first empty field's message, or empty when all are filled.
QString firstMissing(std::initializer_list<std::pair<QLineEdit *, const char *>> fields)
{
    // The list order decides which field is reported, so callers follow the order on the page.
    // Text is not trimmed: a single blank counts as filled.
    for (const auto &f : fields)
        if (f.first->text().isEmpty())
            return QStringLiteral("[") + QString::fromUtf8(f.second) + QStringLiteral("]还没有填写呢！");
    return QString();
}
} // namespace

// Each check runs only while why is empty, so the user sees the first problem alone. Testing the
// name here too shows its message without the failure prefix.
void TFormUserManager::btNewClick()
{
    QString why = firstMissing({{m_n1, "用户名"}, {m_p1, "密码"}, {m_v1, "验证密码"}});
    if (why.isEmpty() && m_p1->text() != m_v1->text())
        why = QStringLiteral("密码]与[验证密码]不一致，请重新填写！");
    if (why.isEmpty())
        why = core::loginNameProblem(m_n1->text());
    if (!why.isEmpty()) {
        ui::showWarning(this, why);
        return;
    }
    try {
        core::createServerLogin(m_c, m_n1->text(), core::serverLoginPassword(m_n1->text(), m_p1->text()),
                                m_store->isChecked() ? core::LoginRights::Store : core::LoginRights::Operator);
    } catch (const db::DbError &e) {
        ui::showWarning(this, QStringLiteral("新建用户失败！原因：") + e.message());
        return;
    }
    ui::showWarning(this, QStringLiteral("新建用户成功！"));
}

// m_n2 holds the login name, m_o the old password, m_n the new one and m_v2 its repetition. Both
// passwords are converted with the same name, so for opmd5 the old and the new are both sent as
// MD5 text.
void TFormUserManager::btModifyClick()
{
    QString why = firstMissing({{m_n2, "用户名"}, {m_o, "原密码"}, {m_n, "新密码"}, {m_v2, "验证密码"}});
    if (why.isEmpty() && m_n->text() != m_v2->text())
        why = QStringLiteral("[新密码]与[验证密码]不一致，请重新填写！");
    if (why.isEmpty())
        why = core::loginNameProblem(m_n2->text());
    if (!why.isEmpty()) {
        ui::showWarning(this, why);
        return;
    }
    const QString name = m_n2->text();
    try {
        core::changeServerLoginPassword(m_c, name, core::serverLoginPassword(name, m_o->text()),
                                        core::serverLoginPassword(name, m_n->text()));
    } catch (const db::DbError &e) {
        ui::showWarning(this, QStringLiteral("修改密码失败！原因：") + e.message());
        return;
    }
    ui::showWarning(this, QStringLiteral("修改密码成功！"));
}
