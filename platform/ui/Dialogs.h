// Every modal point of the system goes through this interface: message
// boxes, the one-line input box, file and folder choosers and modal windows. The Qt implementation
// shows real boxes; tests install a scripted one (testing/ScriptedDialogs)
// that answers from a queue and records every text shown.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;
class QDialog;

class QLineEdit;

namespace ui {

enum class Icon { None, Information, Warning, Question, Error };

enum class Button { None = 0, Ok = 1, Cancel = 2, Yes = 6, No = 7 };

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

struct Message {
    QString text;
    QString caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Button defaultButton = Button::Ok;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual Button message(QWidget *parent, const Message &m) = 0;
    // One-line input; false when cancelled.
    virtual bool inputText(QWidget *parent, const QString &caption, const QString &prompt,
                           bool masked, QString &text) = 0;
    // Runs a modal window and returns its result code. While it runs, the
    // windows it sits on (its parent and theirs) cannot go away under it: a
    // close asked of one of them ends the modal window first, as Esc would,
    // and is asked again once it has returned; a deferred free waits the
    // same way. A window made on the stack with a child window as its
    // parent would otherwise be freed twice.
    int runModal(QDialog &dialog);
    // A file name chosen in an open or save dialog; empty when cancelled.
    virtual QString chooseFile(QWidget *parent, bool save, const QString &title,
                               const QString &folder, const QString &filter,
                               const QString &proposed) = 0;
    // An existing folder chosen in a folder dialog that starts at `folder`;
    // empty when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &title, const QString &folder) = 0;

protected:
    // Runs the modal window (the layer's own way: exec, or a scripted answer).
    virtual int execModal(QDialog &dialog) = 0;
};

// The dialog layer in use (the Qt one unless a test replaced it).
Dialogs &dialogs();
// Replaces the layer; returns the previous one. Passing null restores the Qt one.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> d);

std::unique_ptr<Dialogs> makeQtDialogs();

// Sizes a window about to be shown so that it fits the available area of
// its screen (the parent's screen when it has one), frame included, never
// below its own minimum; a window already small enough keeps its size. The
// Qt layer does it for every modal window it runs.
void keepOnScreen(QWidget &window);

// The answer of a box closed with Esc: No for Yes/No, Cancel where there is
// one, else OK. Also the safe answer of the scripted layer.
Button escapeAnswer(Buttons buttons);
// A file filter in Qt's form; a Windows-style "Text (*.txt)|*.txt|..." one
// is converted to "Text (*.txt);;...".
QString qtFileFilter(const QString &filter);

// The system's boxes.
// Caption "提示：", warning icon, OK.
void showWarning(QWidget *parent, const QString &text);
// Caption "提示", information icon, OK.
void showInfo(QWidget *parent, const QString &text);
// Yes/No with caption "提示：", warning icon and the given default; true for Yes.
bool askYesNo(QWidget *parent, const QString &text, bool defaultYes = false);
// Yes/No/Cancel with caption "提示：" and warning icon.
Button askYesNoCancel(QWidget *parent, const QString &text, Button defaultButton = Button::Yes);
// action + "失败！原因：" + reason, caption "提示：", warning icon.
void showFailure(QWidget *parent, const QString &action, const QString &reason);
QString failureText(const QString &action, const QString &reason);

// A password box: the typed text is shown as "*" whatever the style's own mark.
void maskPassword(QLineEdit *edit);

} // namespace ui
