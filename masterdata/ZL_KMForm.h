// 会计科目: the chart of accounts BM_KM, a tree per class, three levels.
#pragma once

#include "MasterWindow.h"

class QTabBar;
class QTreeWidgetItem;

namespace masterdata {

class TFormZL_KM : public MasterWindow {
    Q_OBJECT
public:
    explicit TFormZL_KM(QWidget *parent = nullptr);
    void chooseClass(int digit);
    // Selects the node of an account path ("1".."5" the class root).
    bool selectAccount(const QString &id);
    // The grid's pop-up commands: sub-accounts from the enabled suppliers
    // (kind 0), other partners (1), departments (2) or staff (3), appended
    // unless their code is already in the grid; and 清空科目.
    bool extractAccounts(int source);
    bool clearAccounts();
    const QString &currentNode() const { return m_node; }

protected:
    // The account picker edits the same chart as a modal window.
    TFormZL_KM(const QString &caption, bool picker, QWidget *parent);
    // The tabs, tree, grid and menus, after the window's tools.
    void build();

    bool canInsert() override;
    void initRow(int row) override;
    bool canDelete(int row) override;
    QString rowError(int row) override;
    void writeFirst() override;
    void afterSave() override;
    void edited(int row, const QString &field) override;

private:
    void nodeChanged(QTreeWidgetItem *item);
    void addChildren(QTreeWidgetItem *node);

    bool m_picker = false;
    QTabBar *m_tabs = nullptr;
    QString m_class = QStringLiteral("1");
    QString m_node = QStringLiteral("1");
    QString m_parentCode, m_parentDirection;
    int m_level = 0;
    bool m_filling = false;
};

} // namespace masterdata
