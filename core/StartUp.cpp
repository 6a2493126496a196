/*
 * Takes a program from its first steps to an accepted login, and holds the helpers for that.
 * startProgram sets locale, translations and date formats, picks the message boxes, takes the
 * instance lock, builds the data module, runs the caller's step and shows the login. The order
 * matters: the boxes are chosen before the first one can appear, and the lock comes before the
 * data module, so a second instance stops without building one.
 */
#include "StartUp.h"

#include "DMForm.h"

#include <QDialog>
#include <QDir>
#include <QStandardPaths>

namespace core {

// Null means the lock file could not be taken at once; tryLock(0) does not wait. The caller must
// keep the returned object, since destroying a QLockFile releases the lock.
std::unique_ptr<QLockFile> takeInstanceLock(const QString &programTitle, const QString &kind)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(programTitle + QLatin1Char('-') + kind + QStringLiteral(".lock")));
    lock->setStaleLockTime(0); // held for the life of the process, however long
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

} // namespace core

#include "platform/ui/Dialogs.h"

#include <cstdio>

namespace core {

namespace {

// Messages are answered with their default button, so a default of No on a destructive question
// keeps the data. Dialogs passed to execModal still open for real.
class ConsoleDialogs : public ui::Dialogs {
public:
    ui::Button message(QWidget *, const ui::Message &m) override
    {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(m.caption), qPrintable(m.text));
        std::fflush(stderr);
        return m.defaultButton;
    }
    bool inputText(QWidget *, const QString &, const QString &, bool, QString &) override { return false; }
    int execModal(QDialog &d) override { return d.exec(); }
    QString chooseFile(QWidget *, bool, const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }
};

} // namespace

void installDialogsFromEnvironment()
{
    if (qEnvironmentVariable("RAVELO_DIALOGS") == QLatin1String("stderr"))
        ui::setDialogs(std::make_unique<ConsoleDialogs>());
}

} // namespace core

#include "DateFormats.h"
#include "LoginForm.h"
#include "ProgramFolder.h"

#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QStatusBar>
#include <QTranslator>

namespace core {

bool installQtTranslations()
{
    // Stays null after a failed load, so a later call tries again; after a success it prevents a
    // second install.
    static QTranslator *qt = nullptr;
    if (qt)
        return true;
    auto *t = new QTranslator(qApp);
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    qt = t;
    return true;
}

void showStartUpNote(QStatusBar *bar, const QString &text)
{
    auto *note = new QLabel(text, bar);
    note->setObjectName(QStringLiteral("StartUpNote"));
    bar->addPermanentWidget(note);
}

// exitCode is 1 for a second instance or a refused prepare, 0 for a login not accepted, and is
// left untouched on success. On an early return p is destroyed, the data module before the lock.
std::optional<Program> startProgram(const QString &lockKind, const QString &captionSuffix,
                                    const std::function<bool(TFormDM &)> &prepare, int &exitCode)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installQtTranslations();
    applyDateFormats();
    installDialogsFromEnvironment();
    const QString home = resolveProgramFolder(QApplication::arguments());
    Program p;
    p.lock = takeInstanceLock(Installation::load(home).programTitle, lockKind);
    if (!p.lock) {
        ui::dialogs().message(nullptr, ui::Message{QStringLiteral("程序已经运行!"), QStringLiteral("提示"), ui::Icon::None,
                                                   ui::Buttons::Ok, ui::Button::Ok});
        exitCode = 1;
        return std::nullopt;
    }
    p.dm = std::make_unique<TFormDM>(home);
    if (prepare && !prepare(*p.dm)) {
        exitCode = 1;
        return std::nullopt;
    }
    p.dm->ApplySkin();
    TFormLogin login(nullptr, captionSuffix);
    if (ui::dialogs().runModal(login) != QDialog::Accepted) {
        exitCode = 0;
        return std::nullopt;
    }
    return p;
}

} // namespace core
