// 员工资料: the staff of the visible departments, who are also the operators.
#pragma once

#include "platform/ui/CellEditors.h"

#include <QHash>
#include <vector>

#include "MasterWindow.h"

class QLineEdit;
class QTreeWidgetItem;

namespace masterdata {

class TFormZL_YG : public MasterWindow {
    Q_OBJECT
public:
    explicit TFormZL_YG(QWidget *parent = nullptr);
    bool selectDepartment(const QString &code);
    QLineEdit *filterBox() const { return m_filter; }
    // 指纹: the captured template is stored on the current member's row at once.
    bool takeFingerprint();

protected:
    bool canInsert() override;
    void initRow(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    void edited(int row, const QString &field) override;

private:
    void nodeChanged(QTreeWidgetItem *item);
    void applyFilter();

    QLineEdit *m_filter = nullptr;
    std::vector<ui::CellEditors::Item> m_positions; // enabled positions: code, "code name"
    QHash<QString, QString> m_positionNames;        // code -> name
    QString m_dept = QStringLiteral("%");
    QString m_nodeText;
    bool m_leaf = false;
};

} // namespace masterdata
