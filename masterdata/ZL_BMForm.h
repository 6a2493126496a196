// 部门资料: the department tree BM_BM, edited one level at a time.
#pragma once

#include "MasterWindow.h"

class QTreeWidgetItem;

namespace masterdata {

class TFormZL_BM : public MasterWindow {
    Q_OBJECT
public:
    explicit TFormZL_BM(QWidget *parent = nullptr);
    // Selects the node of the code ("*" the root) and loads its children.
    bool selectNode(const QString &code);
    const QString &parentType() const { return m_parentType; }

protected:
    bool canInsert() override;
    void initRow(int row) override;
    bool canDelete(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    void afterSave() override;
    void edited(int row, const QString &field) override;
    // The departments window asks in its own words.
    QString closeQuestion() const override { return QStringLiteral("数据没有保存，您确信要退出吗？"); }

private:
    void nodeChanged(QTreeWidgetItem *item);
    void rebuildTree();

    QString m_parent = QStringLiteral("*");
    QString m_parentType = QStringLiteral("*");
    int m_level = 0;
    bool m_open = true;
};

} // namespace masterdata
