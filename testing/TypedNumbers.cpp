/*
 * Types numbers into grid cells and line edits with real key events, and checks which ones a field
 * takes or refuses. keyIntoCell() and keyIntoBox() bring the target into focus and share
 * typeInto(); expectTypedNumbers() runs the table of sample texts through callbacks that type a
 * text and read the stored value. The keys need an active window, and an expected message must be
 * scripted before the typing that raises it.
 */
#include "TypedNumbers.h"

#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace rtest {

namespace {

// The window shown and active, so focus and keys reach its widgets.
void activate(QWidget *w)
{
    QWidget *win = w->window();
    if (!win->isVisible())
        win->show();
    if (QApplication::activeWindow() != win) {
        win->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(win)) << "the window never became active";
    }
}

void typeInto(QWidget *focused, const QString &text)
{
    // Selects the old content so the first key replaces it. An empty text has no such key, so
    // Delete clears the field instead.
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(focused, Qt::Key_Delete);
    for (const QChar ch : text) {
        // Keys beyond ASCII (full-width digits) come as their text, as an
        // input method sends them.
        if (ch.unicode() < 0x80) {
            QTest::keyClick(focused, char(ch.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, focused, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, focused, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    QTest::keyClick(focused, Qt::Key_Return);
    // A cell editor commits on Enter through a queued call.
    QCoreApplication::processEvents();
}

} // namespace

void keyIntoCell(ui::DataGrid &grid, int row, const char *field, const QString &text)
{
    activate(&grid);
    const QModelIndex at = grid.model()->index(grid.viewRow(row), grid.columnOfField(QLatin1String(field)));
    ASSERT_TRUE(at.isValid()) << field;
    grid.setFocus();
    grid.setCurrentIndex(at);
    // The editor is found as the widget that has the focus after this call, so the grid must be
    // focused and the cell current beforehand. The check below rejects the grid itself: were no
    // editor open, the keys would go to the grid.
    grid.edit(at);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && grid.viewport()->isAncestorOf(editor)) << field << ": no cell editor has the focus";
    typeInto(editor, text);
}

void keyIntoBox(QLineEdit *box, const QString &text)
{
    activate(box);
    box->setFocus();
    // Fails for a box that is disabled or passes its focus on. An ASSERT leaves only this
    // function, so the calling test carries on.
    ASSERT_EQ(QApplication::focusWidget(), box) << box->objectName().toStdString() << " does not take the focus";
    typeInto(box, text);
}

// Each row holds the text, the outcome at two decimals, the outcome at four, and the number stored
// if it is taken. "1.234" has three decimals, so it is refused at two and stored as 1.234 at four.
const std::vector<TypedRow> &typedNumberRows()
{
    static const std::vector<TypedRow> rows{
        {QStringLiteral("1e300"), Typed::NotNumber, Typed::NotNumber, 0},
        {QStringLiteral("99999999999999999"), Typed::IntegerPart, Typed::IntegerPart, 0},
        {QStringLiteral("99999999999"), Typed::IntegerPart, Typed::IntegerPart, 0},
        {QStringLiteral("abc"), Typed::NotNumber, Typed::NotNumber, 0},
        {QStringLiteral("１２３"), Typed::NotNumber, Typed::NotNumber, 0},
        {QStringLiteral("1.234"), Typed::DecimalPart, Typed::Taken, 1.234},
        {QStringLiteral("-5"), Typed::Taken, Typed::Taken, -5},
    };
    return rows;
}

QString typedRefusal(Typed t, const QString &caption, const QString &text)
{
    // Taken yields an empty string, as there is no message to expect. Passing both values in one
    // arg() call keeps a "%2" inside the caption from being replaced by the text.
    switch (t) {
    case Typed::Taken: break;
    case Typed::NotNumber: return QStringLiteral("[%1]的值[%2]不是合法的数字！").arg(caption, text);
    case Typed::IntegerPart: return QStringLiteral("对于[%1]的值[%2],其整数部分超出允许范围！").arg(caption, text);
    case Typed::DecimalPart: return QStringLiteral("对于[%1]的值[%2],其小数部分超出允许范围！").arg(caption, text);
    }
    return {};
}

void expectTypedNumbers(ScriptedDialogs &dialogs, const QString &caption, int scale,
                        const std::function<void(const QString &)> &type, const std::function<QVariant()> &stored)
{
    for (const TypedRow &r : typedNumberRows()) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(caption, r.text).toStdString());
        const Typed t = scale == 2 ? r.atTwo : r.atFour;
        // Read anew for each row, because a row that was taken changes what the next refusal must
        // leave in place.
        const QVariant before = stored();
        if (t != Typed::Taken)
            dialogs.expectMessage(typedRefusal(t, caption, r.text), QStringLiteral("提示"), ui::Button::Ok);
        type(r.text);
        // Checked within the loop, so a message that never came is reported under the trace of the
        // row that should have raised it.
        dialogs.verifyAllConsumed();
        if (t == Typed::Taken)
            EXPECT_EQ(stored().toDouble(), r.value) << "stored as typed";
        else
            EXPECT_EQ(stored().toDouble(), before.toDouble()) << "the field keeps its value";
    }
}

} // namespace rtest
