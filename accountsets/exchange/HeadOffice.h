// The direct connection of a store to its head office: the [JK] settings
// and the routine that opens a second connection, beside the account set
// in use. The head office is a PostgreSQL account set; a store logs in
// there as its own role.
#pragma once

#include "core/ServerName.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace db {
class Connection;
struct ConnectionParams;
} // namespace db
namespace ini {
class IniFile;
}

namespace zt {

// [JK] Server, User, Password (plain here, sealed in the file), Dbname.
struct HeadOfficeSettings {
    QString server, user, password, dbname;
};

// The settings as stored; a Password without the sealed form is an older
// plain value and is taken as it stands. Throws std::runtime_error when a
// sealed Password does not open with this user's key.
HeadOfficeSettings readHeadOfficeSettings(const ini::IniFile &ini);

// The data key that signs a store's exchange files: at the store [JK] Key,
// at the head office [JK] Key_<store code>, both sealed. A text both sides
// are given; the digest key is derived from it.
QString storeKeyText(const ini::IniFile &ini, const QString &store = {});
void setStoreKeyText(ini::IniFile &ini, const QString &store, const QString &text);
// Why the text cannot be a data key (empty when it can): at least 8 characters.
QString storeKeyProblem(const QString &text);
// The digest key of a key text (32 bytes; empty for an empty text).
QByteArray digestKeyFromText(const QString &text);

// "[服务器]还没有配置！" / "[数据库]还没有配置！" (the server wins), or empty.
QString missingHeadOfficeSetting(const HeadOfficeSettings &s);

// Other hosts than this machine's are reached only over verified TLS.
using core::isLoopbackHost;

struct HeadOfficeLink {
    // Replaces a dynamic server name by its address; false stops without a
    // message. Default: the account-set window's resolver.
    std::function<bool(QString &server)> resolve;
    QString hostedPrefix;
    int timeoutSec = 15;
    std::function<void(int percent)> progress;
};

// The connection parameters of the settings after the name was resolved:
// an empty User leaves user and password to libpq's defaults.
db::ConnectionParams headOfficeParams(const HeadOfficeSettings &s, const QString &resolvedServer, const HeadOfficeLink &link);

// Opens con on the head office. True when connected; false after telling
// the operator why (no message after a failed server-name lookup), also
// when the login is a superuser or owns the account set's tables.
bool ConnectHeadOffice(db::Connection &con, const ini::IniFile &ini, const HeadOfficeLink &link);
// The same with the program's settings, resolver and hosted-login prefix.
bool ConnectHeadOffice(db::Connection &con, const std::function<void(int percent)> &progress = {});

} // namespace zt
