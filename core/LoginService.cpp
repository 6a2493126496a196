/*
 * Reads the list of account sets, connects to the chosen one and checks a login against it. Two
 * databases take part: the system database (ZTConnection) holds the sets and the remembered
 * logins, while MainConnection is the chosen set's own. The calls have an order: loadAccountSets
 * fills m_sets, connectAccountSet takes an index into that list and sets m_connected, and login
 * refuses until that is done. A successful login fills dm.Login and dm.Rights for the rest of the
 * program.
 */
#include "LoginService.h"
#include "FieldCaptions.h"

#include "DMForm.h"
#include "DynaseekHelper.h"
#include "Passwords.h"
#include "ServerName.h"
#include "platform/crypto/Secrets.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>
#include <QtConcurrent>

namespace core {

namespace {

void warn(const QString &text)
{
    // The login's own messages: caption "提示", warning icon.
    ui::dialogs().message(nullptr, ui::Message{text, QStringLiteral("提示"), ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok});
}

// Opens and closes a throwaway connection on a worker thread; empty text
// on success.
QString probe(const db::ConnectionParams &p)
{
    // Qt allows a connection to be used just in the thread that created it, so the worker
    // registers one of its own, under a name made from its thread ID.
    const QString name = QStringLiteral("ravelo-probe-%1").arg(quintptr(QThread::currentThreadId()));
    QString error;
    {
        // The inner block destroys d before removeDatabase runs; Qt warns that the connection is
        // still in use if a copy of it is alive then.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        d.setHostName(p.host);
        d.setPort(p.port);
        d.setDatabaseName(p.database);
        d.setUserName(p.user);
        d.setPassword(p.password);
        // Our own deadline ends the wait first, with our message.
        QString options = QStringLiteral("connect_timeout=%1").arg(p.timeoutSec + 2);
        if (!p.sslMode.isEmpty())
            options += QStringLiteral(";sslmode=") + p.sslMode;
        d.setConnectOptions(options);
        if (!d.open()) {
            const QSqlError e = d.lastError();
            error = (e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed();
            if (error.isEmpty())
                error = QStringLiteral("数据库连接失败");
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

// Runs probe on a worker and a local event loop here until the worker finishes or the deadline
// fires. Returns empty text on success, otherwise the text to show. progress is called in this
// thread and may be empty.
QString waitForServer(const db::ConnectionParams &p, int timeoutSec, const std::function<void(int)> &progress)
{
    // The window keeps painting while a worker waits for the server; a
    // server that does not answer within the time-out fails like an error.
    const int timeout = timeoutSec < 1 ? 15 : timeoutSec;
    db::ConnectionParams q = p;
    q.timeoutSec = timeout;
    QFutureWatcher<QString> watcher;
    QEventLoop loop;
    QTimer tick, deadline;
    int count = 0;
    QObject::connect(&watcher, &QFutureWatcher<QString>::finished, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // The cap keeps the percentage from passing 100. With a time-out of 15 the first tick
        // reports 7 (6.67 rounded) and the third 20.
        if (count < timeout)
            ++count;
        if (progress)
            progress(qRound(count * 100.0 / timeout));
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.setSingleShot(true);
    tick.start(1000);
    deadline.start(timeout * 1000);
    watcher.setFuture(QtConcurrent::run(probe, q));
    if (!watcher.isFinished())
        loop.exec();
    tick.stop();
    // After a time-out the worker runs on until its own connect ends. It has its own copy of q and
    // refers to nothing that goes away with this function.
    if (!watcher.isFinished())
        return QStringLiteral("连接超时(%1秒)").arg(timeout);
    return watcher.result();
}

// Returns false after telling the user, so the caller just stops. The message names the account
// set, because the way out is to enter the password for that set again.
bool openServerPassword(const QString &accountSet, const QString &stored, QString &plain)
{
    try {
        plain = crypto::openSecret(stored);
        return true;
    } catch (const std::exception &) {
        ui::showFailure(nullptr, QStringLiteral("数据库连接"),
                        QStringLiteral("账套[") + accountSet
                            + QStringLiteral("]保存的数据库密码无法解开(它由其他系统用户保存，或本机的密钥文件已丢失)。\r\n"
                                             "请在[账套管理]窗口中选中该账套，重新填写数据库密码。"));
        return false;
    }
}

// Derives the password sent to the server from marks in the user ID, matching case and testing md5
// first. User "shop_com" with password "abc" and prefix "x" gives "xabc"; a user ID with both
// marks gets the MD5 form without the prefix.
QString serverPassword(const QString &userId, const QString &plain, const QString &hostedPrefix)
{
    if (userId.contains(QLatin1String("md5")))
        return MD5Upper(plain);
    if (userId.contains(QLatin1String("_com")))
        return hostedPrefix + plain;
    return plain;
}

LoginService::LoginService(TFormDM &dm) : m_dm(dm)
{
}

// Adds the columns GG_ZT lacks, so that loadAccountSets can read them by name. It can run again
// and again: the starting values are written just when a column is added, so later edits survive.
void upgradeRegistry(db::Connection &zt)
{
    const QStringList cols = zt.columnNames(QStringLiteral("GG_ZT"));
    auto has = [&](const char *c) {
        for (const QString &x : cols)
            if (x.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const db::Dialect &d = zt.dialect();
    if (!has("LineNo")) {
        zt.exec(QStringLiteral("alter Table GG_ZT add %1 int null").arg(d.quoteIdent(QStringLiteral("LineNo"))));
        zt.exec(QStringLiteral("update GG_ZT set %1=1").arg(d.quoteIdent(QStringLiteral("LineNo"))));
    }
    if (!has("ZTType")) {
        zt.exec(QStringLiteral("alter table GG_ZT add ZTType int null"));
        zt.exec(QStringLiteral("update GG_ZT set ZTType=0"));
    }
    if (!has("SSLMode"))
        zt.exec(QStringLiteral("alter table GG_ZT add SSLMode varchar(20) null"));
}

QList<AccountSetEntry> LoginService::loadAccountSets(int *defaultIndex)
{
    m_connected = false;
    db::Connection &zt = m_dm.ZTConnection;
    upgradeRegistry(zt);
    const db::Dialect &d = zt.dialect();
    zt.exec(QStringLiteral("update GG_ZT set RQ=%1 where RQ < ?").arg(d.now()), {QDate(2011, 1, 1)});
    m_sets.clear();
    int def = -1;
    db::Rows r = zt.query(QStringLiteral("select * from GG_ZT order by XH"));
    while (r.next()) {
        AccountSetEntry e;
        e.xh = r.value(QStringLiteral("XH")).toInt();
        e.mc = r.text(QStringLiteral("MC"));
        e.dbType = r.value(QStringLiteral("DBType")).toInt();
        e.dbName1 = r.text(QStringLiteral("DBName1"));
        e.dbName2 = r.text(QStringLiteral("DBName2"));
        e.serverName = r.text(QStringLiteral("ServerName"));
        e.userId = r.text(QStringLiteral("UserID"));
        e.userPass = r.text(QStringLiteral("UserPass"));
        e.timeOut = r.value(QStringLiteral("TimeOut")).toInt();
        e.lineNo = r.value(QStringLiteral("LineNo")).toInt();
        e.isDefault = r.value(QStringLiteral("Default")).toInt();
        e.ztType = r.value(QStringLiteral("ZTType")).toInt();
        e.sslMode = r.text(QStringLiteral("SSLMode")).trimmed();
        // The size before the append is this entry's index: a default in the third row gives 2. If
        // several rows are marked, the last one wins.
        if (e.isDefault == 1)
            def = int(m_sets.size());
        m_sets << e;
    }
    if (defaultIndex)
        *defaultIndex = def;
    return m_sets;
}

// Acts just on an empty GG_DL, so the dialog has an admin entry to offer. Its BM is the code login
// uses for admin, so an admin login updates this row instead of adding one.
void LoginService::ensureRememberedSeed()
{
    db::Connection &zt = m_dm.ZTConnection;
    if (zt.scalar(QStringLiteral("select count(*) from GG_DL")).toInt() > 0)
        return;
    zt.exec(QStringLiteral("insert into GG_DL(BM,MC,DLMC,MM,JZMM) values(?,?,?,?,?)"),
            {QStringLiteral("000"), QStringLiteral("管理员"), QStringLiteral("admin"),
             ProtectRemembered(m_dm.installation().defaultAdminPassword), QStringLiteral("T")});
}

QList<RememberedLogin> LoginService::rememberedLogins()
{
    QList<RememberedLogin> out;
    db::Rows r = m_dm.ZTConnection.query(QStringLiteral("select * from GG_DL order by BM"));
    while (r.next())
        out << RememberedLogin{r.text(QStringLiteral("BM")), r.text(QStringLiteral("MC")), r.text(QStringLiteral("DLMC")),
                               r.text(QStringLiteral("MM")), r.text(QStringLiteral("JZMM")) == QLatin1String("T")};
    return out;
}

QString rememberedPassword(const RememberedLogin &l)
{
    return l.remember ? UnprotectRemembered(l.mm) : QString();
}

// The first row with this name, ignoring case, decides. False stands for no row as well as for a
// row without a kept password, and password is then empty.
bool LoginService::rememberedFor(const QString &loginName, QString &password)
{
    password.clear();
    for (const RememberedLogin &l : rememberedLogins()) {
        if (l.dlmc.compare(loginName, Qt::CaseInsensitive) != 0)
            continue;
        password = rememberedPassword(l);
        return l.remember;
    }
    return false;
}

void LoginService::clearRemembered()
{
    m_dm.ZTConnection.exec(QStringLiteral("delete from GG_DL"));
}

// Builds the parameters for the chosen set, then opens MainConnection. An index outside the list
// changes nothing; past that check the old connection is given up first, so a failed attempt does
// not leave the program on the former set. m_connected turns true at the very end.
bool LoginService::connectAccountSet(int index, const Progress &progress)
{
    if (index < 0 || index >= m_sets.size())
        return false;
    const AccountSetEntry &e = m_sets.at(index);
    m_index = index;
    m_connected = false;
    m_dm.Login.AccountSetName = e.mc;
    m_dm.Login.ZTType = e.ztType;
    m_dm.Login.DBType = e.dbType;
    const int timeout = e.timeOut < 1 ? 15 : e.timeOut;
    m_dm.SetServiceLine(e.lineNo);
    m_dm.MainConnection.close();

    const QString hint = QStringLiteral("请在当前窗口中点击[账套]按钮，在弹出的[账套管理]窗口中选中当前账套，然后点击[浏览]按钮选择。");
    db::ConnectionParams p;
    p.timeoutSec = timeout;
    if (e.dbType != 0) {
        p.kind = db::Kind::PostgreSQL;
        m_dm.Login.DatabaseName = e.dbName2;
        QString server = e.serverName;
        if (DynaseekHelper::ResolveServerName(server))
            return false;
        const ServerAddress a = splitServerName(server);
        p.host = a.host;
        p.port = a.port;
        p.database = e.dbName2;
        p.user = e.userId;
        QString plain;
        if (!openServerPassword(e.mc, e.userPass, plain))
            return false;
        p.password = serverPassword(e.userId, plain, m_dm.installation().hostedLoginPrefix);
        p.sslMode = serverSslMode(p.host, e.sslMode);
    } else {
        p.kind = db::Kind::SQLite;
        QString file = e.dbName1.trimmed();
        if (file.isEmpty()) {
            ui::showWarning(nullptr, QStringLiteral("当前所选账套没有配置数据库文件！\r\n\r\n") + hint);
            return false;
        }
        // A bare name is taken from DATA under the program path and gets .db if it has no dot:
        // "shop" becomes DATA/shop.db. The dot is looked for in the file name alone, so v1.2/shop
        // still gets the ending.
        if (!file.contains(QLatin1Char('/')) && !file.contains(QLatin1Char('\\')))
            file = m_dm.programPath(QStringLiteral("DATA/") + file);
        if (!QFileInfo(file).fileName().contains(QLatin1Char('.')))
            file += QStringLiteral(".db");
        // SQLite creates a missing file by default, which would open an empty database instead of
        // reporting the wrong name.
        if (!QFileInfo::exists(file)) {
            ui::showWarning(nullptr, QStringLiteral("当前所选账套配置的数据库文件[") + file + QStringLiteral("]不存在！\r\n\r\n") + hint);
            return false;
        }
        m_dm.Login.DatabaseName = file;
        p.file = file;
    }

    // Database errors from here on are collected in error, so the wait cursor is taken back before
    // the message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // Opening blocks this thread, so a server is first tried through waitForServer; an unreachable
    // one is then found while the window still paints. A file is opened directly.
    if (p.kind == db::Kind::PostgreSQL)
        error = waitForServer(p, timeout, progress);
    if (error.isEmpty()) {
        try {
            m_dm.MainConnection.open(p);
            core::InstallFieldCaptions(m_dm.MainConnection);
        } catch (const db::DbError &ex) {
            error = ex.message();
        }
    }
    if (progress)
        progress(100);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        ui::showFailure(nullptr, QStringLiteral("数据库连接"), serverLinkFailure(error, p.sslMode));
        return false;
    }
    m_dm.SetQueryTimeouts(&m_dm);
    m_connected = true;
    return true;
}

// Tries the text as a login name first and as BM second, so a matching login name wins over
// another row's BM. If neither query gives a row, found is false and the other fields keep their
// defaults.
OperatorRow findOperator(db::Connection &c, const QString &loginName)
{
    OperatorRow op;
    // Login names are unique ignoring case, as the staff window keeps them.
    db::Rows r = c.query(QStringLiteral("select * from BM_YG where lower(DLMC)=lower(?)"), {loginName});
    op.found = r.next();
    if (!op.found) {
        r = c.query(QStringLiteral("select * from BM_YG where BM=?"), {loginName});
        op.found = r.next();
    }
    if (!op.found)
        return op;
    op.enabled = isTrueFlag(r.value(QStringLiteral("QY_FLAG")));
    op.code = r.text(QStringLiteral("BM"));
    op.id = r.text(QStringLiteral("ID"));
    op.name = r.text(QStringLiteral("MC"));
    op.dept = r.text(QStringLiteral("BMBM"));
    op.qxCd = r.text(QStringLiteral("QX_CD"));
    op.qxDj = r.text(QStringLiteral("QX_DJ"));
    op.qxBm = r.text(QStringLiteral("QX_BM"));
    op.qxQt = r.text(QStringLiteral("QX_QT"));
    op.stored = r.text(QStringLiteral("MM"));
    op.limit = r.text(QStringLiteral("LIMIT")).trimmed();
    op.computer = r.text(QStringLiteral("COMPUTER_NAME")).trimmed();
    op.ip = r.text(QStringLiteral("COMPUTER_IP")).trimmed();
    return op;
}

// limit "1" ties the employee to a computer name, "2" to an IP address and "3" to both; other
// values set no limit. With "3" the name is tested first, so it gives the message even if the
// address is wrong too.
bool computerAllowed(const HostInfo &host, const OperatorRow &op)
{
    const bool byName = op.limit == QLatin1String("1") || op.limit == QLatin1String("3");
    const bool byIp = op.limit == QLatin1String("2") || op.limit == QLatin1String("3");
    if (byName && op.computer.compare(host.MachineName, Qt::CaseInsensitive) != 0) {
        warn(QStringLiteral("员工[") + op.name + QStringLiteral("]只能在计算机[") + op.computer + QStringLiteral("]上登录!"));
        return false;
    }
    if (byIp && op.ip != host.MachineAddress) {
        warn(QStringLiteral("员工[") + op.name + QStringLiteral("]只能在IP地址为[") + op.ip + QStringLiteral("]的计算机上登录!"));
        return false;
    }
    return true;
}

// Replaces a password stored as plain text by its protected form. Call it just after the password
// was accepted: typed becomes the stored password, so an unchecked text would change it.
void protectPlainPassword(db::Connection &c, bool admin, const OperatorRow &op, const QString &typed)
{
    if (!IsPlainPassword(op.stored))
        return;
    const QString protectedForm = ProtectPassword(typed);
    db::runInTransaction(c, [&] {
        if (admin)
            c.exec(QStringLiteral("update GG_XTBL set AdminPassword=?"), {protectedForm});
        else
            c.exec(QStringLiteral("update BM_YG set MM=? where BM=?"), {protectedForm, op.code});
    });
}

// Runs after the database writes in login, so an error there leaves the former login state in
// place. For admin the ID, department and rights are those of a fresh OperatorRow.
void becomeOperator(LoginState &login, Rights &rights, const OperatorRow &op, const QString &loginName, const QString &password)
{
    login.LoginName = loginName;
    login.LoginPassword = password;
    login.OperatorCode = op.code;
    login.OperatorID = op.id;
    login.OperatorName = op.name;
    login.OperatorDept = op.dept;
    rights.MenuRights = op.qxCd;
    rights.BillRights = op.qxDj;
    rights.DeptRights = op.qxBm;
    rights.OtherRights = op.qxQt;
}

// For an employee the checks run in order: name found, still enabled, password, computer. The
// computer limit is therefore reported just after the right password was given. A refusal leaves
// the connection open for another try.
LoginService::Result LoginService::login(const QString &loginName, const QString &password, bool remember)
{
    if (!m_connected)
        return Result::Refused;
    TFormDM &dm = m_dm;
    db::Connection &c = dm.MainConnection;
    try {
        dm.GetServerNow();
    } catch (const db::DbError &e) {
        warn(e.message());
        return Result::Refused;
    }
    const QString name = loginName.trimmed();
    if (name.isEmpty()) {
        warn(QStringLiteral("[登录名称]还没有填写呢!"));
        return Result::Refused;
    }
    try {
        const bool admin = name.toLower() == QLatin1String("admin");
        OperatorRow op;
        if (admin) {
            op.stored = c.scalar(QStringLiteral("select AdminPassword as MM from GG_XTBL")).toString();
            op.code = QStringLiteral("000");
            op.name = QStringLiteral("管理员");
        } else {
            op = findOperator(c, name);
            if (!op.found) {
                warn(QStringLiteral("[登录名称]不存在,请重新填写!"));
                return Result::Refused;
            }
            if (!op.enabled) {
                warn(QStringLiteral("员工[") + op.name + QStringLiteral("]已停止使用!"));
                return Result::Refused;
            }
            if (!PasswordMatches(password, op.stored)) {
                // One count serves admin and staff alike: the first two wrong passwords are
                // refused and the third gives TooManyAttempts, which closes the dialog. An unknown
                // name or a disabled employee does not add to it.
                if (++m_wrong >= 3)
                    return Result::TooManyAttempts;
                warn(QStringLiteral("[登录密码]不正确,请重新填写!"));
                return Result::Refused;
            }
            if (!computerAllowed(dm.Host, op))
                return Result::Refused;
        }
        if (admin) {
            const QString expected = op.stored.isEmpty() ? dm.installation().defaultAdminPassword : op.stored;
            if (!PasswordMatches(password, expected)) {
                if (++m_wrong >= 3)
                    return Result::TooManyAttempts;
                warn(QStringLiteral("[登录密码]不正确,请重新填写!"));
                return Result::Refused;
            }
        }
        protectPlainPassword(c, admin, op, password);
        // Remember the login on this computer.
        db::Connection &zt = dm.ZTConnection;
        const QString mm = remember ? ProtectRemembered(password) : QString(QLatin1String(""));
        const QString jzmm = remember ? QStringLiteral("T") : QStringLiteral("F");
        const QString dlmc = admin ? QStringLiteral("admin") : name;
        db::runInTransaction(zt, [&] {
            // The row is found by op.code, so logging in by name and later by BM updates one row.
            // The lookup ignores case while the update compares BM directly, so it uses the value
            // as stored. An invalid value means there is no row yet.
            const QVariant bm = zt.scalar(QStringLiteral("select BM from GG_DL where lower(BM)=lower(?)"), {op.code});
            if (bm.isValid())
                zt.exec(QStringLiteral("update GG_DL set MC=?,DLMC=?,MM=?,JZMM=? where BM=?"), {op.name, dlmc, mm, jzmm, bm});
            else
                zt.exec(QStringLiteral("insert into GG_DL(BM,MC,DLMC,MM,JZMM) values(?,?,?,?,?)"), {op.code, op.name, dlmc, mm, jzmm});
        });

        becomeOperator(dm.Login, dm.Rights, op, dlmc, password);
    } catch (const db::DbError &e) {
        warn(e.message());
        return Result::Refused;
    } catch (const std::exception &e) {
        warn(QString::fromStdString(e.what()));
        return Result::Refused;
    }
    // Database type followed by list position: type 1 at index 2 gives "12".
    dm.Login.ZTNo = QString::number(dm.Login.DBType) + QString::number(m_index);
    try {
        dm.DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("LoginName"), dm.Login.LoginName);
        dm.DefaultIni->writeInteger(QStringLiteral("Public"), QStringLiteral("LineNo"), m_sets.at(m_index).lineNo);
    } catch (const std::exception &) {
    }
    // Stands outside the try blocks above, so an exception goes on to the caller; btLoginClick
    // catches it.
    dm.LoadOptions();
    if (dm.StopMark) {
        dm.CloseDatabase();
        return Result::Stopped;
    }
    return Result::LoggedIn;
}

} // namespace core
