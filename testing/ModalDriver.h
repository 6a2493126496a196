// Drives a modal window that the code under test runs with exec(): once the
// next modal window shows, `act` runs on it inside its own event loop (fill
// fields, click buttons); a window that act leaves open is rejected. When no
// modal window shows before the deadline, the test fails and every modal
// window is closed, so a test never hangs and never sleeps.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

class QDialog;

namespace rtest {

class ModalDriver : public QObject {
public:
    explicit ModalDriver(std::function<void(QDialog &)> act = {},
                         std::chrono::milliseconds deadline = std::chrono::seconds(10));
    ~ModalDriver() override;

    // True once act ran on a window.
    bool ran() const { return m_ran; }
    // The window title of the window driven.
    const QString &title() const { return m_title; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drive(QPointer<QDialog> dialog);
    void expire();

    std::function<void(QDialog &)> m_act;
    QTimer m_deadline;
    bool m_seen = false;
    bool m_ran = false;
    QString m_title;
};

} // namespace rtest
