/*
 * Filters the application's events for the first modal QDialog shown and drives it from a zero
 * timer, while a single-shot deadline runs beside it. Whichever comes first sets m_seen, which
 * shuts out the other. The driver must be created before the code that calls exec(), since that
 * call blocks.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <gtest/gtest.h>

namespace rtest {

ModalDriver::ModalDriver(std::function<void(QDialog &)> act, std::chrono::milliseconds deadline)
    : m_act(std::move(act))
{
    qApp->installEventFilter(this);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(deadline);
    connect(&m_deadline, &QTimer::timeout, this, [this] { expire(); });
    m_deadline.start();
}

ModalDriver::~ModalDriver()
{
    qApp->removeEventFilter(this);
    if (!m_seen)
        ADD_FAILURE() << "no modal window was driven";
}

bool ModalDriver::eventFilter(QObject *watched, QEvent *event)
{
    // Set at the first match, m_seen keeps a window opened from inside act from being driven too.
    if (!m_seen && event->type() == QEvent::Show) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isModal()) {
            m_seen = true;
            // Runs inside the window's own loop, once exec() has started it.
            QTimer::singleShot(0, this, [this, d = QPointer<QDialog>(dialog)] { drive(d); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalDriver::drive(QPointer<QDialog> dialog)
{
    // The deadline covers only the wait for a window, not the time act takes.
    m_deadline.stop();
    if (!dialog)
        return;
    m_title = dialog->windowTitle();
    if (m_act)
        m_act(*dialog);
    m_ran = true;
    // The guarded pointer is tested again because act may have deleted the window.
    if (dialog && dialog->isVisible())
        dialog->reject();
}

void ModalDriver::expire()
{
    if (m_seen)
        return;
    m_seen = true; // reported here, not again by the destructor
    ADD_FAILURE() << "no modal window showed before the deadline";
    while (QWidget *w = QApplication::activeModalWidget()) {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
        // A window that refuses to close would otherwise keep this loop going forever.
        if (QApplication::activeModalWidget() == w)
            break;
    }
}

} // namespace rtest
