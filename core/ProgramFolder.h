// The program folder: settings files, data/, DATA/, print formats, sounds.
// Taken from "--home DIR", else RAVELO_HOME, else the executable's folder.
#pragma once

#include <QString>
#include <QStringList>

namespace core {

QString resolveProgramFolder(const QStringList &arguments);

} // namespace core
