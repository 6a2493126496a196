// 往来单位: suppliers, dealers, members and customers, a category tree per kind.
#pragma once

#include "PartnerRowsWindow.h"
#include "core/PartnerRules.h"

#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidgetItem;

namespace ui {
class CellEditors;
}

namespace masterdata {

class TFormZL_WLDW : public PartnerRowsWindow {
    Q_OBJECT
public:
    explicit TFormZL_WLDW(QWidget *parent = nullptr);
    // 导入: the Excel import into the rows, saved with 保存.
    void importRows();
    // The lists of the 联络部门 and 联络人 drop-downs (grid and details).
    const db::Dataset &deptList() const { return *m_depts; }
    const db::Dataset &staffList() const { return *m_staff; }
    ui::CellEditors *cellEditors() const { return m_cells; }

protected:
    void edited(int row, const QString &field) override;
    bool beforeLoad() override;
    void addCategoryCondition(BLL_1::Condition &cond) override;
    void pageLoaded() override;
    void kindChosen() override;
    void nodeClicked(QTreeWidgetItem *item) override;
    QString exportTitle() const override;
    void closeEvent(QCloseEvent *e) override;
    void writeFirst() override;
    void afterSave() override;

private:
    void buildPagerExtras();
    void buildDetails();
    void showDetails();
    bool balanceTyped(int row, const QString &field, const QVariant &value);
    // The staff of the row's department in charge, all enabled staff without one.
    void loadStaffFor(int row);
    void fillBox(QComboBox *box, const db::Dataset &list, const QString &nameField);
    void setDetail(const QString &field, const QVariant &value);

    // What the administrator changed of stored balances, per partner code
    // and column: written as relative changes so postings meanwhile stay.
    core::BalanceCorrections m_balanceChanges;

    QCheckBox *m_showSum = nullptr, *m_moreProperty = nullptr, *m_autoUpgrade = nullptr, *m_doublePoints = nullptr;
    QTabWidget *m_details = nullptr;
    std::vector<std::pair<QString, QLineEdit *>> m_detailEdits;
    std::vector<std::pair<QString, QComboBox *>> m_detailBoxes;
    std::unique_ptr<db::Dataset> m_depts, m_staff;
    QString m_staffDept = QStringLiteral("?");
    ui::CellEditors *m_cells = nullptr;
};

} // namespace masterdata
