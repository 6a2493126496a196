// Small pieces the account-set windows share.
#pragma once

#include "Backup.h"
#include "TableTransfer.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QPushButton>

namespace zt {

// A button that never takes Enter as its own.
inline QPushButton *makeButton(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The hourglass while a step runs.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The text of an error for a failure box.
inline QString errorText(const std::exception &e)
{
    if (auto *b = dynamic_cast<const BackupError *>(&e))
        return b->message();
    if (auto *t = dynamic_cast<const TransferError *>(&e))
        return t->message();
    if (auto *d = dynamic_cast<const db::DbError *>(&e))
        return d->message();
    return QString::fromStdString(e.what());
}

} // namespace zt
