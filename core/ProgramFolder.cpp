/*
 * Picks the folder the program works in from the command line, the environment or the executable's
 * location, and makes it absolute.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace core {

QString resolveProgramFolder(const QStringList &arguments)
{
    QString folder;
    // Index 0 is the program itself. The first match wins; "--home" as the last argument is passed
    // over.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--home") && i + 1 < arguments.size()) {
            folder = arguments.at(i + 1);
            break;
        }
        if (a.startsWith(QLatin1String("--home="))) {
            folder = a.mid(7);
            break;
        }
    }
    if (folder.isEmpty())
        folder = qEnvironmentVariable("RAVELO_HOME");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

} // namespace core
