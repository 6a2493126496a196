// The one question before base data replaces a store's tables.
#pragma once

#include "BaseData.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>

namespace zt {

// Default No, asked with the normal cursor.
inline bool askReplace(QWidget *w, const std::vector<BaseTableCount> &counts, bool file)
{
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::restoreOverrideCursor();
    const bool yes = ui::askYesNo(w, replaceQuestion(counts, file), false);
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    return yes;
}

} // namespace zt
