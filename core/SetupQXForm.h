// The rights editor "操作权限设置" for staff members and rights groups, and
// the rights-group list "权限组定义".
#pragma once

#include "RightsModel.h"

#include <QDialog>
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TMyTreeView;
namespace ui {
class NavigatorBar;
}
namespace db {
class Dataset;
class DatasetModel;
} // namespace db

class TFormSetupQX : public QWidget {
    Q_OBJECT
public:
    explicit TFormSetupQX(QWidget *parent = nullptr);
    ~TFormSetupQX() override;

    // Subject tree nodes: departments, staff members and groups.
    enum NodeRole { DeptNode = 1, StaffNode, GroupNode };

    // Opened by an operator without the editor's own menu right: it showed
    // the refusal, shows nothing else and closes.
    bool refused() const { return m_refused; }
    void setGroupMode(bool groups);
    bool groupMode() const { return m_groupMode; }
    QTreeWidget *subjects() const { return m_tv; }
    // Finds the subject node of a role and code, loading departments on the way.
    QTreeWidgetItem *findSubject(NodeRole role, const QString &code);
    void chooseNode(QTreeWidgetItem *node);
    const QString &subjectCode() const { return m_subject; }

    TMyTreeView *menuTree() const { return m_menuTree; }
    TMyTreeView *deptTree() const { return m_deptTree; }
    QTableWidget *billGrid() const { return m_bills; }
    QTableWidget *otherGrid() const { return m_others; }
    QComboBox *groupBox() const { return m_group; }
    QTabWidget *pages() const { return m_pages; }
    // A tick on the document page as the grid makes it (digit 1..7).
    void setBillRight(const QString &kind, int digit, bool on);
    bool billRight(const QString &kind, int digit) const;
    // The lists as the pages show them.
    core::RightsLists listsFromPages() const;

public slots:
    void btSaveClick();
    void btUpdateClick();
    void btQXZClick();
    void SelectAll(bool state);
    // A real choice of a group in the box (staff mode).
    void GroupChosen(int index);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void LoadSubjects();
    void LoadDeptMembers(QTreeWidgetItem *node);
    void ClearRightsPages();
    void LoadRights();
    void reloadGroupList();
    void CopyViewRight(int row);
    void addDepartments(QTreeWidgetItem *parent, const QString &parentCode);
    bool mayWrite();

    bool m_refused = false; // opened by an operator without the editor's right
    bool m_groupMode = false;
    QString m_subject;
    core::RightsLists m_lists;
    std::vector<core::BillKind> m_kinds;
    QStringList m_otherCodes;
    bool m_filling = false;

    QRadioButton *m_staffRadio = nullptr;
    QRadioButton *m_groupRadio = nullptr;
    QTreeWidget *m_tv = nullptr;
    QTabWidget *m_pages = nullptr;
    TMyTreeView *m_menuTree = nullptr;
    TMyTreeView *m_deptTree = nullptr;
    QTableWidget *m_bills = nullptr;
    QTableWidget *m_others = nullptr;
    QLabel *m_lbQXZ = nullptr;
    QComboBox *m_group = nullptr;
    QPushButton *m_btUpdate = nullptr;
};

class TFormZL_QXZ : public QDialog {
    Q_OBJECT
public:
    explicit TFormZL_QXZ(QWidget *parent = nullptr);
    ~TFormZL_QXZ() override;
    db::Dataset &rows() { return *m_rows; }
    QTableView *grid() const { return m_grid; }

public slots:
    void Append();
    void DeleteCurrent();
    bool btSaveClick();
    void btPrintClick();
    void btExportClick();
    void reject() override;

private:
    std::unique_ptr<db::Dataset> m_rows;
    db::DatasetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    ui::NavigatorBar *m_navigator = nullptr;
};
