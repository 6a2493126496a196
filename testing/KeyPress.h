// Keys as the keyboard delivers them: to the widget that holds the focus in
// the active window, the shortcut question first (QTest sends it), then the
// press and the release. A test that sends a key to the window itself
// cannot see what the focused control does with it.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace rtest {

// Shows and activates the window of w and gives w the focus; false when
// the focus did not arrive.
inline bool focusOn(QWidget *w)
{
    QWidget *top = w->window();
    if (!top->isVisible())
        top->show();
    top->activateWindow();
    if (!QTest::qWaitForWindowActive(top))
        return false;
    w->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == w;
}

// Opens the real editor of a grid cell (its delegate's, focused, as a
// double click or typing would).
inline QWidget *editCell(QAbstractItemView &view, const QModelIndex &at)
{
    if (!focusOn(&view))
        return nullptr;
    view.setCurrentIndex(at);
    view.edit(at);
    QWidget *editor = QApplication::focusWidget();
    return editor && editor != &view && view.isAncestorOf(editor) ? editor : nullptr;
}

// Presses the key on whatever holds the focus now.
inline void pressOnFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing holds the focus";
    QTest::keyClick(focused, key, modifiers);
}

} // namespace rtest
