// 往来单位: suppliers, dealers, members and customers, a category tree per kind.
#pragma once

#include "MasterWindow.h"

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

// The row rules of partners, shared by this window and the partner picker.
namespace partnerrows {
// Kinds 2 and 3 fall under the member rights.
inline bool memberKind(int kind) { return kind == 2 || kind == 3; }
// True for a category without sub-categories (the root and groups are not).
bool categoryIsLeaf(db::Connection &c, const QString &category);
// A new row needs a category of the lowest level; warns and answers true.
bool insertRefused(QWidget *window, const QString &category, const QString &nodeText, bool leaf);
// Defaults of a new row of the kind under the category, after lastCode.
void initRow(db::Connection &c, db::Dataset &rows, int row, QString lastCode, const QString &category, int kind);
bool deleteRefused(db::Connection &c, const db::Dataset &rows, int row, int kind, QWidget *window);
QString rowError(const db::Dataset &rows, int row);
// Saving members and dealers needs HY_BJ; warns and answers true.
bool saveRefused(int kind, QWidget *window);
} // namespace partnerrows

class TFormZL_WLDW : public MasterWindow {
    Q_OBJECT
public:
    explicit TFormZL_WLDW(QWidget *parent = nullptr);
    // Kind 1..4 as its radio button would choose it.
    void chooseKind(int kind);
    int kind() const { return m_kind; }
    bool selectCategory(const QString &code);
    QRadioButton *kindButton(int kind) const { return m_kinds[kind - 1]; }
    // Page p (from 1) of the kind, category and search text.
    void loadPage(int page);
    void setPageSize(int size);
    int page() const { return m_page; }
    int pageCount() const { return m_pages; }
    int recordCount() const { return m_records; }
    QLineEdit *searchBox() const { return m_searchText; }
    QComboBox *searchField() const { return m_searchField; }
    QLabel *pagerLabel() const { return m_pagerLabel; }
    // 导入: the Excel import into the rows, saved with 保存.
    void importRows();
    // The lists of the 联络部门 and 联络人 drop-downs (grid and details).
    const db::Dataset &deptList() const { return *m_depts; }
    const db::Dataset &staffList() const { return *m_staff; }
    ui::CellEditors *cellEditors() const { return m_cells; }

protected:
    bool canInsert() override;
    void initRow(int row) override;
    bool canDelete(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    void edited(int row, const QString &field) override;
    QString exportTitle() const override;
    void closeEvent(QCloseEvent *e) override;
    void writeFirst() override;
    void afterSave() override;

private:
    void nodeChanged(QTreeWidgetItem *item);
    void nodeClicked(QTreeWidgetItem *item);
    void buildPager();
    void buildDetails();
    void showDetails();
    bool memberKind() const { return partnerrows::memberKind(m_kind); }
    // Unsaved rows of the kind shown: offered for saving where the operator
    // may save them, else dropped. False when a chosen save failed.
    bool settleChanges();
    bool balanceTyped(int row, const QString &field, const QVariant &value);
    // The staff of the row's department in charge, all enabled staff without one.
    void loadStaffFor(int row);
    void fillBox(QComboBox *box, const db::Dataset &list, const QString &nameField);
    void setDetail(const QString &field, const QVariant &value);

    // What the administrator changed of stored balances, per partner code
    // and column: written as relative changes so postings meanwhile stay.
    std::map<QString, std::map<QString, double>> m_balanceChanges;

    QRadioButton *m_kinds[4] = {};
    int m_kind = 0;
    QString m_category = QStringLiteral("%");
    QString m_nodeText;
    bool m_leaf = false;
    int m_page = 1, m_pages = 0, m_records = 0, m_pageSize = 0;
    QComboBox *m_searchField = nullptr;
    QLineEdit *m_searchText = nullptr, *m_pageSizeBox = nullptr;
    QPushButton *m_first = nullptr, *m_prior = nullptr, *m_next = nullptr, *m_last = nullptr;
    QLabel *m_pagerLabel = nullptr;
    QCheckBox *m_showSum = nullptr, *m_moreProperty = nullptr, *m_autoUpgrade = nullptr, *m_doublePoints = nullptr;
    QTabWidget *m_details = nullptr;
    std::vector<std::pair<QString, QLineEdit *>> m_detailEdits;
    std::vector<std::pair<QString, QComboBox *>> m_detailBoxes;
    std::unique_ptr<db::Dataset> m_depts, m_staff;
    QString m_staffDept = QStringLiteral("?");
    ui::CellEditors *m_cells = nullptr;
};

} // namespace masterdata
