// Servers reached by a dynamic host name: a name containing ".org" or
// ".top" is looked up at the system's web service, which answers with the
// server's current address.
#pragma once

#include <QString>
#include <functional>

namespace DynaseekHelper {

// The HTTP GET behind the lookup: url in, body out (empty on any failure).
using Fetch = std::function<QString(const QString &url)>;
// Replaces the network request (tests).
void setFetch(Fetch f);

// Changes the name in place (trimmed, lower case, looked up when dynamic,
// keeping a ",port" tail). Returns true on failure: the service answered
// "null" or something that is no host name or address.
bool ResolveServerName(QString &serverName);

// The request: ServiceBaseURL + "/Api/ErpUser/" + method + "?" + query.
QString CallService(const QString &method, const QString &query);

} // namespace DynaseekHelper
