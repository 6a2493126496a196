// The start-up of both programs up to the login: formats, program folder,
// the one-instance lock, the data module, the skin and the login dialog.
#pragma once

#include <QDate>
#include <QLockFile>
#include <QString>

class QStatusBar;
#include <memory>
#include <optional>

#include "DMForm.h"

namespace core {

// Dates are shown and written as these throughout.
inline constexpr const char *DateFormat = "yyyy-MM-dd";
inline constexpr const char *DateTimeFormat = "yyyy-MM-dd HH:mm:ss";

// The lock of one program kind ("后台" or "前台") on this computer; null
// when another instance holds it.
std::unique_ptr<QLockFile> takeInstanceLock(const QString &programTitle, const QString &kind);

// Qt's own texts (standard buttons, file dialogs) in Chinese; false when
// the translation is not installed.
bool installQtTranslations();

// A start-up note in the status bar beside, not over, the login state.
void showStartUpNote(QStatusBar *bar, const QString &text);

} // namespace core

namespace core {
// RAVELO_DIALOGS=stderr answers every box with its default button and
// prints it to standard error, for scripted runs without a person. Nothing
// in the environment replaces a reader that checks who someone is: those
// stand-ins are linked into tests only.
void installDialogsFromEnvironment();
} // namespace core

#include <functional>

namespace core {

// One running program: its instance lock and its data module.
struct Program {
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<TFormDM> dm;
};

// The start-up up to the login: formats, program folder, the instance lock
// of the kind ("后台" or "前台"; a second instance shows "程序已经运行!"),
// the data module, `prepare` (first start), the skin and the login dialog
// with the caption suffix. Null when the program is to end; exitCode says how.
std::optional<Program> startProgram(const QString &lockKind, const QString &captionSuffix,
                                    const std::function<bool(TFormDM &)> &prepare, int &exitCode);

} // namespace core
