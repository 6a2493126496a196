/*
 * Opens the connection to the head office from the settings in the ini file, and keeps each
 * store's exchange key in the same section. Passwords and keys are sealed before they are written
 * or unsealed when read. A connection attempt reads the settings, checks them, resolves the server
 * name, waits for the server, opens the connection and then checks the login's rights. Callers get
 * true with an open connection, or false.
 */
#include "HeadOffice.h"

#include "StoreRole.h"
#include "core/DMForm.h"
#include "core/DynaseekHelper.h"
#include "core/LoginService.h"
#include "core/ServerName.h"
#include "platform/crypto/Secrets.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCryptographicHash>

namespace zt {

namespace {
const QString JK = QStringLiteral("JK");
} // namespace

// Unsealing the password can throw, and the exception is passed on so that ConnectHeadOffice can
// ask for the password again.
HeadOfficeSettings readHeadOfficeSettings(const ini::IniFile &ini)
{
    HeadOfficeSettings s;
    s.server = ini.readString(JK, QStringLiteral("Server"));
    s.user = ini.readString(JK, QStringLiteral("User"));
    s.password = crypto::openSecret(ini.readString(JK, QStringLiteral("Password")));
    s.dbname = ini.readString(JK, QStringLiteral("Dbname"));
    return s;
}

namespace {
// An empty store uses the plain "Key" entry; store "012" uses "Key_012", so several stores' keys
// can share one ini file.
QString keyName(const QString &store)
{
    return store.isEmpty() ? QStringLiteral("Key") : QStringLiteral("Key_") + store;
}
} // namespace

QString storeKeyText(const ini::IniFile &ini, const QString &store)
{
    try {
        return crypto::openSecret(ini.readString(JK, keyName(store)));
    } catch (const std::exception &) {
        return QString(); // sealed under another user's key: to be given again
    }
}

// Empty text is written as an empty value without sealing, which clears the key.
void setStoreKeyText(ini::IniFile &ini, const QString &store, const QString &text)
{
    ini.writeString(JK, keyName(store), text.isEmpty() ? QString() : crypto::sealSecret(text));
}

QString storeKeyProblem(const QString &text)
{
    return text.size() < 8 ? QStringLiteral("数据密钥至少要有8个字符！") : QString();
}

// Hashing turns text of any length into a 32-byte key. The fixed prefix is part of the input, so
// sender and receiver must use the same one or their digests differ. Empty text gives an empty
// key, not the hash of the prefix.
QByteArray digestKeyFromText(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QCryptographicHash::hash(QByteArrayLiteral("ravelo-exchange-key:") + text.toUtf8(), QCryptographicHash::Sha256);
}

// The server test comes last and overwrites the first result, so when both are missing the message
// names only the server.
QString missingHeadOfficeSetting(const HeadOfficeSettings &s)
{
    QString item;
    if (s.dbname.trimmed().isEmpty())
        item = QStringLiteral("数据库");
    if (s.server.trimmed().isEmpty())
        item = QStringLiteral("服务器");
    return item.isEmpty() ? QString() : QStringLiteral("[") + item + QStringLiteral("]还没有配置！");
}

db::ConnectionParams headOfficeParams(const HeadOfficeSettings &s, const QString &resolvedServer, const HeadOfficeLink &link)
{
    db::ConnectionParams p;
    p.kind = db::Kind::PostgreSQL;
    const core::ServerAddress a = core::splitServerName(resolvedServer);
    p.host = a.host;
    p.port = a.port;
    p.database = s.dbname.trimmed();
    p.user = s.user.trimmed();
    // Without a user name no password is worked out, and the field keeps its default.
    if (!p.user.isEmpty())
        p.password = core::serverPassword(p.user, s.password, link.hostedPrefix);
    p.timeoutSec = link.timeoutSec > 0 ? link.timeoutSec : 15;
    // The upload carries a store's documents and a login over the network.
    if (!isLoopbackHost(p.host))
        p.sslMode = QStringLiteral("verify-full");
    return p;
}

bool ConnectHeadOffice(db::Connection &con, const ini::IniFile &ini, const HeadOfficeLink &link)
{
    const auto tell = [](const QString &text) {
        ui::dialogs().message(nullptr, ui::Message{text, QStringLiteral("提示："), ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok});
    };
    HeadOfficeSettings s;
    try {
        s = readHeadOfficeSettings(ini);
    } catch (const std::exception &) {
        tell(QStringLiteral("数据库链接失败！原因：保存的总店数据库密码无法解开(它由其他系统用户保存，或本机的密钥文件已丢失)，请在[总店数据库配置]中重新填写密码。"));
        return false;
    }
    if (const QString missing = missingHeadOfficeSetting(s); !missing.isEmpty()) {
        tell(missing);
        return false;
    }
    QString server = s.server.trimmed();
    // The two resolvers report in opposite senses: false from link.resolve stops here, while true
    // from ResolveServerName does.
    if (link.resolve ? !link.resolve(server) : DynaseekHelper::ResolveServerName(server))
        return false;
    // Closing comes after the settings and name checks, so a failure before this point leaves the
    // caller's connection as it was.
    con.close();
    const db::ConnectionParams p = headOfficeParams(s, server, link);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error = core::waitForServer(p, p.timeoutSec, link.progress);
    QString refused;
    // The connection is opened only once the server has answered. The rights check has to follow
    // the open because it works on the live connection.
    if (error.isEmpty()) {
        try {
            con.open(p);
            // A store's machine holds this login: never one that can do everything.
            refused = headOfficeLoginProblem(con);
        } catch (const db::DbError &e) {
            error = e.message();
        }
    }
    if (link.progress)
        link.progress(100);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty() || !refused.isEmpty()) {
        // A refused login has already been connected, so it is closed here before the message is
        // shown.
        con.close();
        tell(refused.isEmpty() ? QStringLiteral("数据库链接失败！原因：") + error : refused);
        return false;
    }
    return true;
}

bool ConnectHeadOffice(db::Connection &con, const std::function<void(int)> &progress)
{
    HeadOfficeLink link;
    link.hostedPrefix = DM().installation().hostedLoginPrefix;
    link.progress = progress;
    return ConnectHeadOffice(con, *DM().DefaultIni, link);
}

} // namespace zt
