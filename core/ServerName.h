// Host and port of a server as the registry writes it: "host", "host,port",
// "host:port", an IPv6 address ("::1") or one in brackets with a port
// ("[fe80::1]:5433"). The login and the account-set window both read it here.
#pragma once

#include <QString>

namespace core {

struct ServerAddress {
    QString host;
    int port = 5432;
};

ServerAddress splitServerName(const QString &serverName);

// True for a host on this machine (a Unix socket folder, "localhost", a
// loopback address); other hosts are reached only over TLS.
bool isLoopbackHost(const QString &host);

// The account set's 加密连接 as GG_ZT.SSLMode keeps it: empty (or
// "verify-full") verifies the server's certificate and name; "require", an
// owner's choice for a LAN without certificates, encrypts without verifying.
inline constexpr const char *RelaxedServerTls = "require";
QString serverTlsCaption(const QString &setting);
// libpq's sslmode for a server account set: none on this machine, else the
// setting's; never one that lets a link fall back to plain text.
QString serverSslMode(const QString &host, const QString &setting);
// The reason a connection failed, naming the setting when the failure is
// the encryption's (no TLS offered, a certificate not trusted or not the
// server's).
QString serverLinkFailure(const QString &error, const QString &sslMode);

} // namespace core
