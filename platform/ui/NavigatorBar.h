// The record navigator of a grid: first, prior, next and last move the
// view's current row; insert, delete, edit, post, cancel and refresh are the
// owner's actions, shown only when the owner gives them.
#pragma once

#include <QWidget>
#include <functional>

class QAbstractItemView;
class QHBoxLayout;
class QToolButton;

namespace ui {

class NavigatorBar : public QWidget {
    Q_OBJECT
public:
    enum Action { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    explicit NavigatorBar(QAbstractItemView *view, QWidget *parent = nullptr);

    // Shows the button of an owner's action (Insert and later).
    QToolButton *addAction(Action a, std::function<void()> run);
    // The button of an action; null when it is not shown.
    QToolButton *button(Action a) const;
    // Moves the view's current row as the button of a moving action does.
    void move(Action a);

private:
    QAbstractItemView *m_view;
    QHBoxLayout *m_row;
    QToolButton *m_buttons[Refresh + 1] = {};
};

} // namespace ui
