// The application object of both programs. An exception that reaches the
// event loop from a handler is reported to the operator and logged, and the
// loop goes on, as a failed action would; one that still escapes the loop
// ends the program with a failure code, never with 0.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

class ProgramApplication : public QApplication {
public:
    ProgramApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs one delivery of an event; an exception from it is reported and the
// event counts as not handled.
bool deliverReportingExceptions(const std::function<bool()> &deliver);

// Reports and logs the exception being handled (call inside a catch block).
void reportUncaughtException(std::exception_ptr error);

// Runs `loop` (normally the application's exec) and returns its exit code;
// an exception that escapes it is reported and gives exit code 1.
int runProgramLoop(const std::function<int()> &loop);
