// What a screen reader can do past a modal window: press the close button of
// the window the modal one sits on. While `open` runs the modal window
// `name` (made on the stack with `owner` as its parent), the owner is closed
// from inside it and freed windows go as the modal window's own loop would
// let them. The owner must outlive the modal window (the code after it runs
// on the owner) and go once the event loop has run: nothing freed twice.
#pragma once

#include "testing/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace rtest {

// `owner` is a heap window; closing frees it.
inline void expectOwnerClosedUnderItsDialog(ScriptedDialogs &dialogs, QWidget *owner, const QString &name,
                                            const std::function<void()> &open)
{
    QPointer<QWidget> alive(owner);
    owner->setAttribute(Qt::WA_DeleteOnClose);
    bool ran = false;
    dialogs.expectModal(name, [&](QDialog &) {
        ran = true;
        alive->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(alive.isNull()) << "freed under its modal window";
        return int(QDialog::Rejected);
    });
    open();
    EXPECT_TRUE(ran) << name.toStdString() << " did not run";
    EXPECT_FALSE(alive.isNull());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "still open after its modal window";
}

} // namespace rtest
