/*
 * Catches exceptions at two depths: around one event delivery, after which the loop goes on, and
 * around the whole loop, which then ends with code 1. Both hand the exception to one reporter,
 * which logs it and shows it to the operator.
 */
#include "ProgramApplication.h"

#include "platform/db/DbError.h"
#include "platform/ui/Dialogs.h"

#include <QtGlobal>

ProgramApplication::ProgramApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverReportingExceptions([&] { return QApplication::notify(receiver, event); });
}

bool deliverReportingExceptions(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        reportUncaughtException(std::current_exception());
        return false;
    }
}

void reportUncaughtException(std::exception_ptr error)
{
    QString reason;
    try {
        // An exception_ptr cannot be inspected directly; throwing it again lets the catch clauses
        // pick the text by type.
        std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        reason = e.message();
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("未知错误");
    }
    qCritical("uncaught exception: %s", qUtf8Printable(reason));
    ui::showFailure(nullptr, QStringLiteral("操作"), reason);
}

int runProgramLoop(const std::function<int()> &loop)
{
    try {
        return loop();
    } catch (...) {
        reportUncaughtException(std::current_exception());
        return 1;
    }
}
