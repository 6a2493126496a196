/*
 * Keeps the check marks of a tree in step while telling a user's click from a state set in code.
 * Both raise itemChanged, so code that writes to a node first raises m_inCode, and the handler
 * connected in the constructor ignores changes while it is up. A click goes on to itemToggled,
 * which emits the signal, then settles the parent, then the subtree.
 */
#include "MyTreeView.h"

#include <QTreeWidgetItemIterator>

TMyTreeView::TMyTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (column == 0 && !m_inCode)
            itemToggled(item);
    });
}

QTreeWidgetItem *TMyTreeView::addNode(QTreeWidgetItem *parent, const QString &caption, const QString &code, bool checked)
{
    // The earlier value is put back rather than false, so a call made while another one is still
    // writing does not lift the outer guard.
    const bool was = m_inCode;
    m_inCode = true;
    auto *n = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    n->setText(0, caption);
    n->setData(0, Qt::UserRole, code);
    // Without auto-tristate Qt does not work out a parent's state from its children;
    // UpdateParentCheck alone decides it.
    n->setFlags((n->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
    n->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_inCode = was;
    return n;
}

QString TMyTreeView::nodeCode(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

bool TMyTreeView::IsChecked(const QTreeWidgetItem *node) const
{
    return node && node->checkState(0) == Qt::Checked;
}

void TMyTreeView::SetChecked(QTreeWidgetItem *node, bool state)
{
    if (!node)
        return;
    const bool was = m_inCode;
    m_inCode = true;
    node->setCheckState(0, state ? Qt::Checked : Qt::Unchecked);
    m_inCode = was;
}

void TMyTreeView::ClickCheck(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // SetChecked is silent, so the follow-up a real click would trigger has to be called by hand.
    SetChecked(node, !IsChecked(node));
    itemToggled(node);
}

void TMyTreeView::itemToggled(QTreeWidgetItem *node)
{
    const bool checked = IsChecked(node);
    // Emitted before the parent and children move, so a directly connected slot that reads
    // CheckedCodes still sees their old states.
    emit OnCheckCilck(node, checked);
    if (node->parent())
        UpdateParentCheck(node);
    if (node->childCount() > 0)
        CascadeCheck(node, checked);
}

void TMyTreeView::UpdateParentCheck(QTreeWidgetItem *node)
{
    QTreeWidgetItem *p = node->parent();
    if (IsChecked(node)) {
        SetChecked(p, true);
        return;
    }
    for (int i = 0; i < p->childCount(); ++i)
        if (IsChecked(p->child(i)))
            return;
    SetChecked(p, false);
}

void TMyTreeView::CascadeCheck(QTreeWidgetItem *node, bool state)
{
    for (int i = 0; i < node->childCount(); ++i) {
        // The silent SetChecked does not reach the grandchildren, hence the recursion.
        SetChecked(node->child(i), state);
        CascadeCheck(node->child(i), state);
    }
}

void TMyTreeView::CheckAll(bool state)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        SetChecked(*it, state);
}

QStringList TMyTreeView::CheckedCodes() const
{
    QStringList codes;
    // QTreeWidgetItemIterator takes only a non-const tree; the loop itself just reads.
    for (QTreeWidgetItemIterator it(const_cast<TMyTreeView *>(this)); *it; ++it)
        if (IsChecked(*it))
            codes << nodeCode(*it);
    return codes;
}
