#include "FirstStart.h"

#include "AccountSetCreator.h"
#include "Registry.h"
#include "SystemDatabase.h"
#include "core/DMForm.h"
#include "platform/ui/Dialogs.h"

#include <QFile>
#include <QFileInfo>

namespace zt {

namespace {

void removeDatabaseFile(const QString &file)
{
    for (const char *tail : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(tail));
}

} // namespace

bool ensureFirstStart(TFormDM &dm)
{
    const QString file = systemDatabaseFile(dm.programFolder());
    if (QFileInfo(file).size() > 0)
        return true;
    const QString demoFile = QStringLiteral("Demo.db");
    const QString demoPath = completeFileName(dm.programFolder(), demoFile);
    const bool demoExisted = QFileInfo::exists(demoPath);
    bool ok = false;
    try {
        removeDatabaseFile(file);
        buildSystemDatabase(file);
        dm.OpenSystemDatabase();
        const int xh = Registry::insert(dm.ZTConnection, QStringLiteral("演示账套"), 0, demoFile, QStringLiteral("Demo"), true,
                                        QDate::currentDate());
        AccountSetCreator creator(dm.MainConnection, dm.ZTConnection, dm.programFolder());
        RegistryRow row;
        row.xh = xh;
        row.dbName1 = demoFile;
        // A demonstration file left from an earlier system database is kept.
        ok = demoExisted ? creator.ConnectAccessDB(row, true) : creator.create(row, true);
    } catch (const std::exception &e) {
        ui::showFailure(nullptr, QStringLiteral("创建系统数据库"), QString::fromStdString(e.what()));
    }
    if (!ok) {
        // The system database counts only together with a usable account
        // set, so the next start tries again from the beginning.
        dm.CloseDatabase();
        removeDatabaseFile(file);
        if (!demoExisted)
            removeDatabaseFile(demoPath);
    }
    return ok;
}

} // namespace zt
