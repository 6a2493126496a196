// The frame of the row editors of master data and of the small setup tables
// (pay items, tax brackets, shifts): a tool bar, an optional tree on
// the left, the grid of a cached dataset with its navigator, and the common
// mechanics: rows checked before one unit of work writes them all, "保存成功！"
// or "保存失败！原因：", export of the rows to Excel under the caption, and
// the question before closing with unsaved rows. Windows supply the rules.
#pragma once

#include "platform/db/Dataset.h"
#include "platform/report/DataSource.h"
#include "platform/ui/DataGrid.h"

#include <QDialog>
#include <memory>

class QHBoxLayout;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace business {

// The grid's shown columns as the printed table and the export have them
// (two-level titles joined by "-").
class GridSource : public report::DataSource {
public:
    explicit GridSource(const ui::DataGrid &grid);
    int rowCount() const override;
    QStringList fieldNames() const override;
    QVariant value(int row, int field) const override;
    QString label(int field) const override;
    report::FieldFormat fieldFormat(int field) const override;

private:
    const ui::DataGrid &m_grid;
    std::vector<int> m_columns;
};

class MasterWindow : public QDialog {
    Q_OBJECT
public:
    // child: shown in the main window's tab strip rather than modally.
    MasterWindow(const QString &caption, bool child, QWidget *parent);
    ~MasterWindow() override;

    db::Connection &connection() const;
    db::Dataset &rows() const { return *m_rows; }
    ui::DataGrid *grid() const { return m_grid; }
    QTreeWidget *tree() const { return m_tree; }
    QPushButton *button(const QString &caption) const;

    // 保存: checks every row, then writes them in one unit of work.
    bool save(bool silent = false);
    // Navigator insert and delete (the window's rules decide).
    void insertRow();
    void deleteRow();
    // Excel export of the rows to the file, titled title.
    void exportRows(const QString &fileName, const QString &title) const;
    // 打印: the shown columns of the rows as a table titled as the export.
    void printRows();
    bool hasPendingChanges() const;
    int currentRow() const;
    void setCurrentRow(int row);
    // Asks to save pending changes before the rows are replaced; false when
    // a save was wanted and failed.
    bool offerSave(const QString &question = QStringLiteral("数据没有保存，现在保存吗？"));

protected:
    // Layout: call once from the constructor of the window.
    void setUpRows(const QString &table, const QStringList &keys, std::vector<ui::DataGridColumn> columns);
    QTreeWidget *addTree();
    // Runs reload (which fills the tree's current node) on the node whose
    // datum is code, with the tree's change handler muted ("filling"), and
    // puts the operator's node back: a save asked for while moving to
    // another node reloads the node it was made under.
    void reloadNodeChildren(const QString &code, const std::function<void()> &reload);
    // The node of the datum after a save that may have rebuilt it, or null.
    QTreeWidgetItem *nodeAgain(const QString &code) const;
    // Settles the rows (offerSave unless settle is given) before the tree
    // moves off their node, datum rowsNode. When that fails the tree shows
    // the node again, its change handler muted, and false tells the caller
    // to keep the rows.
    bool settleBeforeNode(const QString &rowsNode, const std::function<bool()> &settle = {});
    QPushButton *addTool(const QString &caption, std::function<void()> action);
    // 保存, 导出 and 打印; with an import, 导入[&I] follows 保存.
    void addStandardTools(bool withExport = true, bool withPrint = true, std::function<void()> import = {});
    // 退出[&E]; tools added later go before it.
    void addExitTool();
    // 表栏[&B]: the operator's column setup of the window key.
    void addGridSetupTool(const QString &windowKey);

    QVBoxLayout *topArea() const { return m_top; }
    QVBoxLayout *rightArea() const { return m_right; }
    void loadRows(const QString &select, const QVariantList &params = {});

    // Rules of the window.
    virtual bool canInsert() { return true; }
    // New rows go only under a chosen lowest node of the tree (nodeText names it).
    bool insertsUnderLeaf(bool atRoot, bool leaf, const QString &nodeText);
    virtual void initRow(int /*row*/) {}
    virtual bool canDelete(int /*row*/) { return true; }
    // The message of a row that may not be saved, empty when it may.
    virtual QString rowError(int /*row*/) { return {}; }
    // After the checks, before the unit (questions may be asked here).
    virtual bool prepareSave() { return true; }
    // Inside the unit, before and after the rows are written.
    virtual void writeFirst() {}
    virtual void writeMore() {}
    virtual void afterSave() {}
    // A cell edited through the grid.
    virtual void edited(int /*row*/, const QString & /*field*/) {}
    virtual QString exportTitle() const { return windowTitle(); }
    // Asked before closing with unsaved rows (Yes closes).
    virtual QString closeQuestion() const { return QStringLiteral("数据还没有保存，您确信要退出吗？"); }

    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent *e) override;

    // The last row's code, for the next code of a new row.
    QString lastCode(const QString &column = QStringLiteral("BM")) const;
    // Refuses a typed code that the table already holds ("该编码已存在!").
    bool codeTaken(const QString &table, const QString &code, int row);

private:
    void commitEditor();

    std::unique_ptr<db::Dataset> m_rows;
    ui::DataGrid *m_grid = nullptr;
    QTreeWidget *m_tree = nullptr;
    QSplitter *m_split = nullptr;
    QHBoxLayout *m_tools = nullptr;
    QVBoxLayout *m_top = nullptr;
    QVBoxLayout *m_right = nullptr;
    QHBoxLayout *m_navigator = nullptr;
    QPushButton *m_exit = nullptr;
    bool m_closing = false;
    bool m_initializing = false;
};

// Depth of a node below its tree's root (0 for the root).
int treeLevel(const QTreeWidgetItem *item);
// The node of the tree whose datum is code, or null.
QTreeWidgetItem *findNode(QTreeWidgetItem *from, const QString &code);
// Makes the node of a code-tree code current, expanding its ancestors
// (codes grow by two characters a level) through expand(code).
bool selectCodeNode(QTreeWidget *tree, const QString &code, const std::function<void(const QString &)> &expand);

} // namespace business
