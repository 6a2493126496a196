// Settings of the installation that are no values of the program: the
// program title, the default administrator password, the password prefix
// for hosted server logins, the five web-service addresses, the two SMS
// gateways and the notice service, the HTTP client's user agent and
// time-out, the fingerprint reader's access password, the user manual and
// the member cards' access codes. They live in Install.ini of the program
// folder, written from the carried defaults on first start.
#pragma once

#include <QString>

namespace core {

struct Installation {
    QString programTitle;
    QString defaultAdminPassword;
    QString hostedLoginPrefix;
    QString serviceUrls[5];
    // Base addresses of the SMS gateways of provider type 0 ("A类") and 1 ("B类").
    QString smsGatewayUrls[2];
    // The member notice service; empty: the server-address service line in use.
    QString noticeServiceUrl;
    QString userAgent;
    int httpTimeoutSec = 15;
    // The reader's 4-byte access password as 8 hexadecimal digits.
    QString fingerprintPassword;
    QString manualFile;
    // Member-card access codes in hexadecimal (factory values by default).
    QString cardSecurityCode, cardKeyA;

    // Reads Install.ini of the folder, creating it from the defaults first.
    static Installation load(const QString &programFolder);
};

} // namespace core
