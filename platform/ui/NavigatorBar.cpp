/*
 * Builds a row of buttons that drives the current row of an item view. The constructor makes the
 * four moving buttons through the same addAction that the owner calls for the others, so a
 * button's slot in the array and its place in the row both follow from its Action value. A click
 * on a moving button ends in move, which works out the target row, keeps it within the model and
 * makes it current.
 */
#include "NavigatorBar.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QToolButton>

namespace ui {

namespace {

struct ActionText {
    const char *name;
    const char *text;
};

// Indexed by Action, so the entries must keep the order of the enum.
const ActionText kActions[] = {{"navFirst", "首行"},  {"navPrior", "上行"},  {"navNext", "下行"},
                               {"navLast", "尾行"},   {"navInsert", "增加"}, {"navDelete", "删除"},
                               {"navEdit", "编辑"},   {"navPost", "确认"},   {"navCancel", "取消"},
                               {"navRefresh", "刷新"}};

} // namespace

NavigatorBar::NavigatorBar(QAbstractItemView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("DBNavigator1"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    for (Action a : {First, Prior, Next, Last})
        addAction(a, [this, a] { move(a); });
    m_row->addStretch();
}

QToolButton *NavigatorBar::addAction(Action a, std::function<void()> run)
{
    // A second call for an action returns the button already there and ignores the new run.
    if (m_buttons[a])
        return m_buttons[a];
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(kActions[a].name));
    b->setText(QString::fromUtf8(kActions[a].text));
    b->setToolTip(b->text());
    b->setFocusPolicy(Qt::NoFocus); // the grid keeps the focus and its edit
    connect(b, &QToolButton::clicked, this, std::move(run));
    // In the order of the actions, before the stretch.
    int at = 0;
    // Counts the shown buttons of lower actions: with the four moving ones and Refresh present,
    // Edit goes in at 4, ahead of Refresh.
    for (int i = 0; i < a; ++i)
        if (m_buttons[i])
            ++at;
    m_row->insertWidget(at, b);
    m_buttons[a] = b;
    return b;
}

QToolButton *NavigatorBar::button(Action a) const
{
    return m_buttons[a];
}

void NavigatorBar::move(Action a)
{
    QAbstractItemModel *model = m_view->model();
    const int rows = model ? model->rowCount() : 0;
    if (rows == 0)
        return;
    const QModelIndex at = m_view->currentIndex();
    // With no current cell the move counts from row 0, so Next goes to row 1 when there is one.
    const int row = at.isValid() ? at.row() : 0;
    int to = row;
    switch (a) {
    case First: to = 0; break;
    case Prior: to = std::max(0, row - 1); break;
    case Next: to = std::min(rows - 1, row + 1); break;
    case Last: to = rows - 1; break;
    default: return;
    }
    m_view->setCurrentIndex(model->index(to, at.isValid() ? at.column() : 0));
}

} // namespace ui
