// A tree with a check box on every node. A click on a check box checks or
// unchecks the node's whole subtree, and moves only the direct parent: a
// checked node checks it, and an unchecked one unchecks it once none of the
// parent's children is checked. Setting a state in code moves nothing else.
#pragma once

#include <QTreeWidget>

class TMyTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TMyTreeView(QWidget *parent = nullptr);

    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &caption, const QString &code, bool checked);
    static QString nodeCode(const QTreeWidgetItem *node);

    bool IsChecked(const QTreeWidgetItem *node) const;
    void SetChecked(QTreeWidgetItem *node, bool state);
    // What a click on the node's check box does, for callers and tests.
    void ClickCheck(QTreeWidgetItem *node);
    // Every node's state in tree order.
    void CheckAll(bool state);
    // Codes of the checked nodes in tree order.
    QStringList CheckedCodes() const;

signals:
    void OnCheckCilck(QTreeWidgetItem *node, bool checked);

private:
    void itemToggled(QTreeWidgetItem *node);
    void UpdateParentCheck(QTreeWidgetItem *node);
    void CascadeCheck(QTreeWidgetItem *node, bool state);

    bool m_inCode = false;
};
