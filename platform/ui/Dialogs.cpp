// Qt implementation of the dialog layer and the system's standard boxes.
#include "Dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QInputDialog>
#include <QLineEdit>
#include <QProxyStyle>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <vector>

namespace ui {

namespace {

// Warnings and questions use the caption with the colon, showInfo the one without.
const QString kCaption = QStringLiteral("提示：");
const QString kInfoCaption = QStringLiteral("提示");

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Error: return QMessageBox::Critical;
    }
    // Reached only by a value outside the enumeration, which then shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton qtButton(Button b)
{
    switch (b) {
    case Button::None: return QMessageBox::NoButton;
    case Button::Ok: return QMessageBox::Ok;
    case Button::Cancel: return QMessageBox::Cancel;
    case Button::Yes: return QMessageBox::Yes;
    case Button::No: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

// The buttons to add for each set. Their order on screen is left to the box, which arranges them
// by role and style.
std::vector<Button> buttonsOf(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return {Button::Ok};
    case Buttons::OkCancel: return {Button::Ok, Button::Cancel};
    case Buttons::YesNo: return {Button::Yes, Button::No};
    case Buttons::YesNoCancel: return {Button::Yes, Button::No, Button::Cancel};
    }
    return {Button::Ok};
}

// The texts replace Qt's own, so they don't depend on a loaded translation. The ampersand makes
// the next letter the shortcut: Alt+Y for yes, Alt+N for no.
QString buttonText(Button b)
{
    switch (b) {
    case Button::Ok: return QStringLiteral("确定");
    case Button::Cancel: return QStringLiteral("取消");
    case Button::Yes: return QStringLiteral("是(&Y)");
    case Button::No: return QStringLiteral("否(&N)");
    case Button::None: break;
    }
    return {};
}

// Holds the windows a modal window sits on while it runs (see runModal).
class ModalKeeper : public QObject {
public:
    // Watches the parent and all widgets above it, because closing or deleting any of them would
    // take the modal window along in the middle of its event loop. The pointers are guarded, as a
    // widget may still be destroyed directly.
    ModalKeeper(QWidget *parent, QDialog *dialog) : m_dialog(dialog)
    {
        for (QWidget *w = parent; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_kept << w;
        }
    }
    ~ModalKeeper() override
    {
        // The filters come off before the held requests are sent again, so this object can't catch
        // them a second time. Closes are queued before deletions, so a window asked for both sees
        // its close first.
        for (const QPointer<QWidget> &w : std::as_const(m_kept))
            if (w)
                w->removeEventFilter(this);
        // Asked again from the event loop, after the caller's code that ran
        // the modal window has finished with its window.
        for (const QPointer<QWidget> &w : std::as_const(m_closeAsked))
            if (w)
                QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
        for (const QPointer<QWidget> &w : std::as_const(m_freeAsked))
            if (w)
                QCoreApplication::postEvent(w, new QDeferredDeleteEvent());
    }

protected:
    // Holds back a close or a deferred deletion of a watched widget, notes it once however often
    // it is asked, and rejects the running dialog so that its loop ends. The destructor then
    // repeats the request. All other events pass through.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const bool close = e->type() == QEvent::Close;
        if (!close && e->type() != QEvent::DeferredDelete)
            return QObject::eventFilter(watched, e);
        auto *w = static_cast<QWidget *>(watched);
        auto &asked = close ? m_closeAsked : m_freeAsked;
        if (!asked.contains(w))
            asked << w;
        // Returning true only keeps the event from the window; the event must also be ignored for
        // the close to count as refused.
        if (close)
            static_cast<QCloseEvent *>(e)->ignore();
        // The dialog is null for the file and folder choosers. There the request just waits until
        // the user has finished.
        if (m_dialog && m_dialog->isVisible())
            m_dialog->reject();
        return true;
    }

private:
    QPointer<QDialog> m_dialog;
    QList<QPointer<QWidget>> m_kept, m_closeAsked, m_freeAsked;
};

class QtDialogs : public Dialogs {
public:
    // Builds the box, runs it and maps the clicked button back to a Button. Enter takes the
    // message's default button, Esc the answer from escapeAnswer, and so does a box that ends
    // without a click.
    Button message(QWidget *parent, const Message &m) override
    {
        QMessageBox box(qtIcon(m.icon), m.caption, m.text, QMessageBox::NoButton, parent);
        QAbstractButton *escape = nullptr;
        for (Button b : buttonsOf(m.buttons)) {
            QPushButton *button = box.addButton(qtButton(b));
            button->setText(buttonText(b));
            if (b == m.defaultButton)
                box.setDefaultButton(button);
            if (b == escapeAnswer(m.buttons))
                escape = button;
        }
        box.setEscapeButton(escape);
        {
            // The box is on the stack but also a child of parent, which would delete it if a
            // deleteLater took effect during exec. The block ends the hold as soon as exec
            // returns.
            ModalKeeper keep(parent, &box);
            box.exec();
        }
        // No clicked button when the box was closed from outside (its owner
        // went away): treat it as Esc.
        QAbstractButton *clicked = box.clickedButton();
        if (!clicked)
            return escapeAnswer(m.buttons);
        switch (box.standardButton(clicked)) {
        case QMessageBox::Ok: return Button::Ok;
        case QMessageBox::Cancel: return Button::Cancel;
        case QMessageBox::Yes: return Button::Yes;
        case QMessageBox::No: return Button::No;
        default: return escapeAnswer(m.buttons);
        }
    }

    // text is both the starting value and the result. On cancel it is left as it was and false is
    // returned.
    bool inputText(QWidget *parent, const QString &caption, const QString &prompt, bool masked,
                   QString &text) override
    {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        // Done after the echo mode is set, since the dialog makes its line edit only when one is
        // needed.
        if (masked)
            if (auto *edit = dialog.findChild<QLineEdit *>())
                maskPassword(edit);
        dialog.setTextValue(text);
        dialog.setOkButtonText(buttonText(Button::Ok));
        dialog.setCancelButtonText(buttonText(Button::Cancel));
        int result = QDialog::Rejected;
        {
            ModalKeeper keep(parent, &dialog);
            result = dialog.exec();
        }
        if (result != QDialog::Accepted)
            return false;
        text = dialog.textValue();
        return true;
    }

    // Only fits and runs the dialog. Holding the parent windows is the work of runModal, so
    // callers should go through that.
    int execModal(QDialog &dialog) override
    {
        keepOnScreen(dialog);
        return dialog.exec();
    }

    QString chooseFile(QWidget *parent, bool save, const QString &title, const QString &folder,
                       const QString &filter, const QString &proposed) override
    {
        // The start path joins folder and proposed name: "/data/out" and "list.csv" give
        // "/data/out/list.csv". With no folder the name stands alone, and with no name the chooser
        // opens in the folder. An empty result means the user cancelled.
        QString start = folder;
        if (!proposed.isEmpty())
            start = folder.isEmpty() ? proposed : QDir(folder).filePath(proposed);
        const QString qtFilter = qtFileFilter(filter);
        ModalKeeper keep(parent, nullptr);
        return save ? QFileDialog::getSaveFileName(parent, title, start, qtFilter)
                    : QFileDialog::getOpenFileName(parent, title, start, qtFilter);
    }

    QString chooseFolder(QWidget *parent, const QString &title, const QString &folder) override
    {
        ModalKeeper keep(parent, nullptr);
        return QFileDialog::getExistingDirectory(parent, title, folder);
    }
};

// The layer in use, null until dialogs() first needs one. A static inside a function is made at
// its first call, so other static objects may use it during start-up.
std::unique_ptr<Dialogs> &installed()
{
    static std::unique_ptr<Dialogs> layer;
    return layer;
}

} // namespace

// Shrinks a window that is too big for its screen before it is shown. The parent's screen is
// preferred, as the dialog will open over the parent, then the window's own, then the primary one.
void keepOnScreen(QWidget &window)
{
    QScreen *screen = window.parentWidget() ? window.parentWidget()->window()->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Brings the layout up to date, so that the size hint and minimum size read below are current.
    if (QLayout *l = window.layout())
        l->activate();
    // Room for the title bar and borders the window manager adds.
    const QRect area = screen->availableGeometry();
    const QSize room(area.width() - 16, area.height() - 48);
    // A size set explicitly counts before the size hint.
    const QSize wanted = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    if (!wanted.isValid())
        return; // nothing to say about its size: the window takes its own
    // The minimum size is applied last and wins over the screen. On an available area of 1024 by
    // 768 the room is 1008 by 720, so a wanted 1200 by 700 becomes 1008 by 700 unless the minimum
    // is larger.
    const QSize fitted = wanted.boundedTo(room).expandedTo(window.minimumSize());
    // Placed afterwards by the dialog itself: over its parent, inside the screen.
    if (fitted != wanted)
        window.resize(fitted);
}

// Runs a dialog through the installed layer with its parent windows held. The keeper is destroyed
// after execModal has returned, and only then are held closes and deletions sent on.
int Dialogs::runModal(QDialog &dialog)
{
    ModalKeeper keep(dialog.parentWidget(), &dialog);
    return execModal(dialog);
}

// Makes the Qt layer on first use if none was installed. The reference holds until setDialogs
// replaces the layer, so it shouldn't be stored.
Dialogs &dialogs()
{
    auto &layer = installed();
    if (!layer)
        layer = makeQtDialogs();
    return *layer;
}

// Hands back the layer used so far, so a caller can put it back later; it is null if none was made
// yet. Passing null makes the next dialogs() call create a Qt layer again.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> d)
{
    auto previous = std::move(installed());
    installed() = std::move(d);
    return previous;
}

std::unique_ptr<Dialogs> makeQtDialogs()
{
    return std::make_unique<QtDialogs>();
}

// The answer that changes least: Cancel where there is one, No for a yes/no question, and Ok when
// it is the only button.
Button escapeAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return Button::Ok;
    case Buttons::YesNo: return Button::No;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel: return Button::Cancel;
    }
    return Button::Cancel;
}

// Turns "description|patterns" pairs into Qt's form. "Text(*.txt)|*.txt;*.log" becomes "Text
// (*.txt *.log)", and several pairs are joined with ";;". A filter without a bar is taken to be in
// Qt's form already and returned as it is.
QString qtFileFilter(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // An odd number of parts leaves a description without patterns. It is kept as it stands,
        // while the empty part after a trailing bar is dropped.
        if (i + 1 >= parts.size()) {
            if (!description.isEmpty())
                out << description;
            break;
        }
        const QString patterns = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the description's last parentheses, so
        // drop the ones written for show and put the real patterns there.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (description.endsWith(QLatin1Char(')')) && open >= 0)
            description = description.left(open).trimmed();
        // A description that was nothing but parentheses is empty now, so the patterns serve as
        // its name.
        if (description.isEmpty())
            description = patterns;
        out << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

void showWarning(QWidget *parent, const QString &text)
{
    dialogs().message(parent, {text, kCaption, Icon::Warning, Buttons::Ok, Button::Ok});
}

void showInfo(QWidget *parent, const QString &text)
{
    dialogs().message(parent, {text, kInfoCaption, Icon::Information, Buttons::Ok, Button::Ok});
}

// Esc or closing the box counts as No and returns false, even when Yes is the default button.
bool askYesNo(QWidget *parent, const QString &text, bool defaultYes)
{
    // The old program's questions carry the warning icon, not the question mark.
    const Message m{text, kCaption, Icon::Warning, Buttons::YesNo,
                    defaultYes ? Button::Yes : Button::No};
    return dialogs().message(parent, m) == Button::Yes;
}

// Esc or closing the box gives Cancel, whatever the default button is.
Button askYesNoCancel(QWidget *parent, const QString &text, Button defaultButton)
{
    return dialogs().message(parent,
                             {text, kCaption, Icon::Warning, Buttons::YesNoCancel, defaultButton});
}

void showFailure(QWidget *parent, const QString &action, const QString &reason)
{
    showWarning(parent, failureText(action, reason));
}

// The action comes first and the reason last: "保存" and "磁盘已满" give "保存失败！原因：磁盘已满". Callers pass
// the bare action without punctuation.
QString failureText(const QString &action, const QString &reason)
{
    return action + QStringLiteral("失败！原因：") + reason;
}

namespace {

// The password mark of a box, over whatever style draws it: a skin's
// application style sheet still draws the box and asks this style for the mark.
class PasswordMarkStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *ret) const override
    {
        // Only the password mark is answered here; every other hint goes on to the underlying
        // style.
        return hint == SH_LineEdit_PasswordCharacter ? int('*') : QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

void maskPassword(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    auto *style = new PasswordMarkStyle;
    // A widget doesn't take ownership of a style set on it. As a child of the edit the style lives
    // as long as the edit and is deleted with it.
    style->setParent(edit);
    edit->setStyle(style);
}

} // namespace ui
