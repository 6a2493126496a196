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

} // namespace core
