/*
 * Reads the installation's settings from Install.ini in the program folder, first creating that
 * file from the copy carried as a resource if it is absent. A key missing from the folder's file
 * is read from the carried copy instead, so a file with fewer keys still yields a full set.
 */
#include "Installation.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>

// Stays outside the namespace because Q_INIT_RESOURCE declares an external function and fails to
// link inside one.
static void initCoreResources()
{
    Q_INIT_RESOURCE(core_data);
}

namespace core {

Installation Installation::load(const QString &programFolder)
{
    initCoreResources();
    const QString path = QDir(programFolder).filePath(QStringLiteral("Install.ini"));
    if (!QFile::exists(path)) {
        QFile::copy(QStringLiteral(":/ravelo/Install.ini"), path);
        // A file copied out of the resources is read-only; this makes it writable for its owner.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ini::IniFile f(path);
    ini::IniFile defaults(QStringLiteral(":/ravelo/Install.ini"));
    auto read = [&](const char *key) {
        const QString k = QString::fromLatin1(key);
        return f.valueExists(QStringLiteral("Install"), k) ? f.readString(QStringLiteral("Install"), k)
                                                            : defaults.readString(QStringLiteral("Install"), k);
    };
    Installation i;
    i.programTitle = read("ProgramTitle");
    i.defaultAdminPassword = read("DefaultAdminPassword");
    i.hostedLoginPrefix = read("HostedLoginPrefix");
    for (int n = 0; n < 5; ++n)
        i.serviceUrls[n] = read(QStringLiteral("ServiceURL%1").arg(n + 1).toLatin1().constData());
    i.smsGatewayUrls[0] = read("SmsGatewayA");
    i.smsGatewayUrls[1] = read("SmsGatewayB");
    i.noticeServiceUrl = read("NoticeServiceURL");
    i.userAgent = read("UserAgent");
    bool ok = false;
    const int timeout = read("HttpTimeoutSec").toInt(&ok);
    // Text that is no number, zero and negative values give 15.
    i.httpTimeoutSec = ok && timeout > 0 ? timeout : 15;
    i.fingerprintPassword = read("FingerprintPassword");
    i.manualFile = read("ManualFile");
    i.cardSecurityCode = read("CardSecurityCode");
    i.cardKeyA = read("CardKeyA");
    return i;
}

} // namespace core
