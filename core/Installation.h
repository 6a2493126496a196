// Settings of the installation that are no values of the program: the
// program title, the default administrator password, the password prefix
// for hosted server logins, the five web-service addresses, the user manual
// and the member cards' access codes. They live in Install.ini of the program folder, written from the
// carried defaults on first start.
#pragma once

#include <QString>

namespace core {

struct Installation {
    QString programTitle;
    QString defaultAdminPassword;
    QString hostedLoginPrefix;
    QString serviceUrls[5];
    QString manualFile;
    // Member-card access codes in hexadecimal (factory values by default).
    QString cardSecurityCode, cardKeyA;

    // Reads Install.ini of the folder, creating it from the defaults first.
    static Installation load(const QString &programFolder);
};

} // namespace core
