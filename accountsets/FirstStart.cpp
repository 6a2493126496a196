#include "FirstStart.h"

#include "AccountSetCreator.h"
#include "Registry.h"
#include "SystemDatabase.h"
#include "core/DMForm.h"
#include "platform/ui/Dialogs.h"

#include <QFile>
#include <QFileInfo>

namespace zt {

bool ensureFirstStart(TFormDM &dm)
{
    const QString file = systemDatabaseFile(dm.programFolder());
    if (QFileInfo(file).size() > 0)
        return true;
    try {
        QFile::remove(file);
        buildSystemDatabase(file);
        dm.OpenSystemDatabase();
        const QString demoFile = QStringLiteral("Demo.db");
        const int xh = Registry::insert(dm.ZTConnection, QStringLiteral("演示账套"), 0, demoFile, QStringLiteral("Demo"), true,
                                        QDate::currentDate());
        AccountSetCreator creator(dm.MainConnection, dm.ZTConnection, dm.programFolder());
        RegistryRow row;
        row.xh = xh;
        row.dbName1 = demoFile;
        // A demonstration file left from an earlier system database is kept.
        if (QFileInfo::exists(completeFileName(dm.programFolder(), demoFile)))
            return creator.ConnectAccessDB(row, true);
        return creator.create(row, true);
    } catch (const std::exception &e) {
        ui::showFailure(nullptr, QStringLiteral("创建系统数据库"), QString::fromStdString(e.what()));
        return false;
    }
}

} // namespace zt
