// 往来单位类别: the category tree of each partner kind.
#pragma once

#include "MasterWindow.h"

class QTabBar;
class QTreeWidgetItem;

namespace masterdata {

// Holds one partner kind and one tree node at a time: m_kind, m_node and m_level are that state.
// The overrides supply the new-row defaults, the delete and field checks and the save steps that
// MasterWindow calls around them.
class TFormZL_DWLB : public MasterWindow {
    Q_OBJECT
public:
    explicit TFormZL_DWLB(QWidget *parent = nullptr);
    void chooseKind(int kind);
    bool selectCategory(const QString &code);

protected:
    void initRow(int row) override;
    bool canDelete(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    void afterSave() override;
    void edited(int row, const QString &field) override;
    QString exportTitle() const override;

private:
    void nodeChanged(QTreeWidgetItem *item);

    QTabBar *m_tabs = nullptr;
    int m_kind = 1;
    QString m_node = QStringLiteral("*");
    int m_level = 0;
};

} // namespace masterdata
