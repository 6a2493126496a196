/*
 * Builds the common window of the row editors and runs their editing cycle over one cached
 * dataset. A derived window calls setUpRows and loadRows, then adds its tools and perhaps a tree;
 * edits stay in the dataset until save checks each row and writes them in one transaction. Cell
 * editors are committed before saving, printing and closing, so text still being typed counts.
 * Tree moves use the "filling" property to mute the change handler while the current node is set
 * by code. Print and export both read the columns as the grid shows them.
 */
#include "MasterWindow.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "platform/db/Transaction.h"
#include "platform/excel/Workbook.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace business {

MasterWindow::MasterWindow(const QString &caption, bool child, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    setObjectName(QStringLiteral("MasterWindow"));
    // Plain widget flags take away the dialog's own window, so the form can sit inside a tab.
    if (child)
        setWindowFlags(Qt::Widget);
    // A tab page deletes itself on close; a modal window stays with its caller, who may still read
    // from it after it closes.
    setAttribute(Qt::WA_DeleteOnClose, child);
    auto *outer = new QVBoxLayout(this);
    m_tools = new QHBoxLayout;
    outer->addLayout(m_tools);
    m_top = new QVBoxLayout;
    outer->addLayout(m_top);
    m_split = new QSplitter(this);
    outer->addWidget(m_split, 1);
    auto *right = new QWidget(m_split);
    m_right = new QVBoxLayout(right);
    m_right->setContentsMargins(0, 0, 0, 0);
    m_navigator = new QHBoxLayout;
    m_right->addLayout(m_navigator);
    m_grid = new ui::DataGrid(right);
    m_right->addWidget(m_grid, 1);
    m_split->addWidget(right);
    auto nav = [this](const QString &text, std::function<void()> f) {
        auto *b = new QPushButton(text, this);
        b->setAccessibleName(text);
        // Push buttons in a QDialog are auto-default, so without this Enter in the window could
        // press a navigator button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, std::move(f));
        m_navigator->addWidget(b);
    };
    nav(QStringLiteral("首条"), [this] { setCurrentRow(0); });
    // No bounds are checked here: from row 0 this asks for -1, which setCurrentRow ignores.
    nav(QStringLiteral("上条"), [this] { setCurrentRow(currentRow() - 1); });
    nav(QStringLiteral("下条"), [this] { setCurrentRow(currentRow() + 1); });
    nav(QStringLiteral("末条"), [this] { setCurrentRow(m_rows ? m_rows->rowCount() - 1 : -1); });
    nav(QStringLiteral("插入"), [this] { insertRow(); });
    nav(QStringLiteral("删除"), [this] { deleteRow(); });
    m_navigator->addStretch(1);
    m_tools->addStretch(1);
    resize(900, 560);
}

MasterWindow::~MasterWindow() = default;

db::Connection &MasterWindow::connection() const
{
    return DM().MainConnection;
}

QPushButton *MasterWindow::button(const QString &caption) const
{
    // The caption must match in full, ampersand included, as in "保存[&S]"; the accessible name set
    // by addTool has it removed.
    for (auto *b : findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

void MasterWindow::setUpRows(const QString &table, const QStringList &keys, std::vector<ui::DataGridColumn> columns)
{
    // rows() dereferences this pointer, so a window must call setUpRows before it uses rows() or
    // loadRows.
    m_rows = std::make_unique<db::Dataset>(connection(), table, keys);
    m_rows->setColumns(connection().columnNames(table));
    m_grid->setDataset(*m_rows, std::move(columns));
    m_grid->datasetModel()->onEdited = [this](int row, const QString &field) { edited(row, field); };
}

QTreeWidget *MasterWindow::addTree()
{
    m_tree = new QTreeWidget(m_split);
    m_tree->setHeaderHidden(true);
    // The tree goes in at index 0, which moves the grid side to index 1; the stretch factor below
    // gives that side the extra width.
    m_split->insertWidget(0, m_tree);
    m_split->setStretchFactor(1, 1);
    return m_tree;
}

void MasterWindow::reloadNodeChildren(const QString &code, const std::function<void()> &reload)
{
    QTreeWidgetItem *node = nodeAgain(code);
    if (!node)
        return;
    QTreeWidgetItem *current = m_tree->currentItem();
    // The operator's place is kept as a code, not a pointer, because reload may delete and rebuild
    // the items.
    const QString back = current ? current->data(0, Qt::UserRole).toString() : QString();
    // The old value is put back at the end instead of being cleared, so a call made while the tree
    // is already muted leaves it muted.
    const QVariant filling = m_tree->property("filling");
    m_tree->setProperty("filling", 1);
    m_tree->setCurrentItem(node);
    reload();
    // Searched anew after the reload; if the node is gone, the reloaded node stays current.
    if (QTreeWidgetItem *again = nodeAgain(back))
        m_tree->setCurrentItem(again);
    m_tree->setProperty("filling", filling);
}

bool MasterWindow::settleBeforeNode(const QString &rowsNode, const std::function<bool()> &settle)
{
    // With offerSave, true means nothing was pending, the save worked, or the operator chose to
    // drop the changes.
    if (settle ? settle() : offerSave())
        return true;
    if (QTreeWidgetItem *node = nodeAgain(rowsNode)) {
        const QVariant filling = m_tree->property("filling");
        m_tree->setProperty("filling", 1);
        m_tree->setCurrentItem(node);
        m_tree->setProperty("filling", filling);
    }
    return false;
}

QTreeWidgetItem *MasterWindow::nodeAgain(const QString &code) const
{
    return m_tree ? findNode(m_tree->topLevelItem(0), code) : nullptr;
}

QPushButton *MasterWindow::addTool(const QString &caption, std::function<void()> action)
{
    auto *b = new QPushButton(caption, this);
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, std::move(action));
    // The tool bar ends in a stretch, so count() - 1 is the place just before it. Once m_exit is
    // set, tools go in front of that button instead; the exit button itself is added while m_exit
    // is still null.
    m_tools->insertWidget(m_exit ? m_tools->indexOf(m_exit) : m_tools->count() - 1, b);
    return b;
}

void MasterWindow::addExitTool()
{
    m_exit = addTool(QStringLiteral("退出[&E]"), [this] { reject(); });
}

void MasterWindow::addGridSetupTool(const QString &windowKey)
{
    addTool(QStringLiteral("表栏[&B]"), [this, windowKey] { DM().ShowGridSetup(*m_grid, windowKey); });
}

GridSource::GridSource(const ui::DataGrid &grid) : m_grid(grid)
{
    // The columns are picked once, at construction. With grid columns 0, 1 and 2 and column 1
    // hidden the list is 0, 2, so field 1 of this source means grid column 2.
    for (int i = 0; i < grid.columnCountShown(); ++i)
        if (grid.gridColumn(i).visible && !grid.isColumnHidden(i))
            m_columns.push_back(i);
}

int GridSource::rowCount() const
{
    return m_grid.dataset() ? m_grid.dataset()->rowCount() : 0;
}

QStringList GridSource::fieldNames() const
{
    QStringList names;
    for (int c : m_columns)
        names << m_grid.fieldName(c);
    return names;
}

QVariant GridSource::value(int row, int field) const
{
    const int c = m_columns.at(std::size_t(field));
    const QVariant v = m_grid.dataset()->value(row, m_grid.fieldName(c));
    // Columns with decimals pass the raw value and leave formatting to fieldFormat; the others
    // pass the text the grid displays.
    return m_grid.gridColumn(c).decimals >= 0 ? v : QVariant(m_grid.displayText(c, v));
}

QString GridSource::label(int field) const
{
    return QString(m_grid.gridColumn(m_columns.at(std::size_t(field))).column.title).replace(QLatin1Char('|'), QLatin1Char('-'));
}

report::FieldFormat GridSource::fieldFormat(int field) const
{
    const int places = m_grid.gridColumn(m_columns.at(std::size_t(field))).decimals;
    return places >= 0 ? report::FieldFormat{report::FieldFormat::Kind::Decimal, places}
                       : report::FieldFormat{report::FieldFormat::Kind::Text};
}

void MasterWindow::printRows()
{
    // The print reads the dataset and not the table, so rows that are not saved yet are printed
    // too.
    commitEditor();
    core::PrintDataSet(this, exportTitle(), {}, {}, 1, 1, false, 9, GridSource(*m_grid));
}

void MasterWindow::addStandardTools(bool withExport, bool withPrint, std::function<void()> import)
{
    addTool(QStringLiteral("保存[&S]"), [this] { save(); });
    if (import)
        addTool(QStringLiteral("导入[&I]"), std::move(import));
    if (withExport)
        addTool(QStringLiteral("导出[&O]"), [this] {
            const QString file = ui::dialogs().chooseFile(this, true, windowTitle(), {},
                                                          QStringLiteral("Excel文件 (*.xlsx)"), windowTitle() + ".xlsx");
            // An empty name means no file was chosen, and nothing is written.
            if (file.isEmpty())
                return;
            try {
                exportRows(file, exportTitle());
            } catch (const std::exception &e) {
                BLL_2::ShowMsgReason(this, QStringLiteral("导出失败！"), QString::fromUtf8(e.what()));
            }
        });
    if (withPrint)
        addTool(QStringLiteral("打印[&P]"), [this] { printRows(); });
}

void MasterWindow::loadRows(const QString &select, const QVariantList &params)
{
    m_rows->load(select, params);
    if (m_rows->rowCount() > 0)
        setCurrentRow(0);
}

void MasterWindow::commitEditor()
{
    // Leaving the cell hands a pending edit to the dataset.
    const QModelIndex i = m_grid->currentIndex();
    // The current cell moves to a neighbour in the same row and back: column 0 goes by way of 1,
    // any other column by way of 0. Staying in the row keeps currentRow the same for the caller.
    if (i.isValid() && m_grid->model()->columnCount() > 1) {
        m_grid->setFocus();
        m_grid->setCurrentIndex(m_grid->model()->index(i.row(), i.column() == 0 ? 1 : 0));
        m_grid->setCurrentIndex(i);
    }
}

bool MasterWindow::hasPendingChanges() const
{
    return m_rows && m_rows->hasChanges();
}

int MasterWindow::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    // With no current cell the first row counts as current, and -1 says there are no rows.
    return i.isValid() ? i.row() : (m_rows && m_rows->rowCount() > 0 ? 0 : -1);
}

void MasterWindow::setCurrentRow(int row)
{
    if (!m_rows || row < 0 || row >= m_rows->rowCount())
        return;
    // An invalid index has column -1, which becomes 0; otherwise the operator stays in the same
    // column.
    const int col = std::max(0, m_grid->currentIndex().column());
    m_grid->setCurrentIndex(m_grid->model()->index(row, col));
}

QString MasterWindow::lastCode(const QString &column) const
{
    // The row being set up is the last one: the code before it counts.
    const int last = m_rows->rowCount() - 1 - (m_initializing ? 1 : 0);
    // While initRow runs on the third row, last is 3 - 1 - 1 = 1, the second row; outside it, last
    // is 2. With no earlier row the result is an empty string.
    return last >= 0 ? m_rows->value(last, column).toString() : QString();
}

bool MasterWindow::codeTaken(const QString &table, const QString &code, int row)
{
    if (code.trimmed().isEmpty())
        return false;
    bool taken = false;
    // The grid's rows are compared first, since a code typed in another unsaved row is not in the
    // table yet.
    for (int i = 0; i < m_rows->rowCount(); ++i)
        if (i != row && m_rows->value(i, "BM").toString() == code)
            taken = true;
    // Only a new row is looked up in the table; a loaded row with its code unchanged would find
    // itself there.
    if (!taken && m_rows->rowState(row) == db::Dataset::RowState::Inserted)
        taken = connection().scalar(QStringLiteral("select 1 from %1 where BM=?").arg(table), {code}).isValid();
    if (taken)
        ui::showWarning(this, QStringLiteral("该编码已存在!"));
    return taken;
}

void MasterWindow::insertRow()
{
    if (!m_rows || !canInsert())
        return;
    const int row = m_rows->appendRow();
    // Lets lastCode, when called from initRow, skip the empty row just appended.
    m_initializing = true;
    initRow(row);
    m_initializing = false;
    setCurrentRow(row);
}

void MasterWindow::deleteRow()
{
    const int row = currentRow();
    if (!m_rows || row < 0 || !canDelete(row))
        return;
    // The row leaves the dataset only; the table changes at the next save.
    m_rows->removeRow(row);
}

bool MasterWindow::save(bool silent)
{
    if (!m_rows)
        return false;
    // Must come before the checks, or rowError would judge the old value of a cell still being
    // edited.
    commitEditor();
    for (int i = 0; i < m_rows->rowCount(); ++i) {
        const QString error = rowError(i);
        // The first refused row ends the save: it becomes current, its message is shown and
        // nothing has been written.
        if (!error.isEmpty()) {
            setCurrentRow(i);
            BLL_2::ShowMsg(this, error);
            return false;
        }
    }
    if (!prepareSave())
        return false;
    try {
        // The three steps share one transaction. A DbError from any of them is reported below, and
        // afterSave is then not reached; other exceptions pass to the caller.
        db::runInTransaction(connection(), [this] {
            writeFirst();
            m_rows->write();
            writeMore();
        });
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return false;
    }
    // Runs after the transaction and before the message, for silent saves as well.
    afterSave();
    if (!silent)
        BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information);
    return true;
}

bool MasterWindow::insertsUnderLeaf(bool atRoot, bool leaf, const QString &nodeText)
{
    // The root is tested first, so a root without children asks for a choice of node, not for a
    // lowest one.
    if (atRoot) {
        ui::showWarning(this, QStringLiteral("请先在左侧窗口中选择具体的[%1]！").arg(nodeText));
        return false;
    }
    if (!leaf) {
        ui::showWarning(this, QStringLiteral("请先在左侧窗口中选择[%1]的最下一级类别！").arg(nodeText));
        return false;
    }
    return true;
}

bool MasterWindow::offerSave(const QString &question)
{
    if (!hasPendingChanges())
        return true;
    if (ui::askYesNo(this, question, true))
        return save();
    // Answering no discards the pending edits, so the caller may go on to replace the rows.
    m_rows->cancelChanges();
    return true;
}

void MasterWindow::exportRows(const QString &fileName, const QString &title) const
{
    excel::Sheet sheet;
    sheet.title = title;
    std::vector<int> shown;
    for (int i = 0; i < m_grid->columnCountShown(); ++i) {
        const auto &col = m_grid->gridColumn(i);
        if (!col.visible || m_grid->isColumnHidden(i))
            continue;
        shown.push_back(i);
        excel::Column c;
        c.label = QString(col.column.title).replace(QLatin1Char('|'), QLatin1Char('-'));
        // A negative decimals marks a text column. Number columns stay numbers in the workbook,
        // with their own count of places.
        c.kind = col.decimals >= 0 ? excel::ColumnKind::Float : excel::ColumnKind::Text;
        c.places = std::max(0, col.decimals);
        sheet.columns.push_back(c);
    }
    sheet.rowCount = m_rows->rowCount();
    // The column number counts shown columns only, so it is turned back into a grid column through
    // the copied list.
    sheet.value = [this, shown](int row, int column) {
        const int gc = shown.at(std::size_t(column));
        const QVariant v = m_rows->value(row, m_grid->fieldName(gc));
        return m_grid->gridColumn(gc).decimals >= 0 ? v : QVariant(m_grid->displayText(gc, v));
    };
    excel::writeWorkbook(fileName, sheet);
}

void MasterWindow::closeEvent(QCloseEvent *e)
{
    commitEditor();
    // Asked after commitEditor, so a value still in the cell editor also triggers the question.
    // Any answer but yes keeps the window and its edits.
    if (hasPendingChanges() && !ui::askYesNo(this, closeQuestion(), false)) {
        e->ignore();
        return;
    }
    e->accept();
    // QDialog::closeEvent would call reject(), which in this class calls close() again, so the
    // QWidget handler is used.
    QWidget::closeEvent(e);
}

void MasterWindow::reject()
{
    // Stops a second reject() while close() is still running, for instance with the question open.
    if (m_closing)
        return;
    m_closing = true;
    // close() returns false when closeEvent refused, and the dialog result is then left alone.
    if (close())
        setResult(QDialog::Rejected);
    m_closing = false;
}

void MasterWindow::keyPressEvent(QKeyEvent *e)
{
    // Escape takes the same way out as the exit tool, including the question about unsaved rows.
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

int treeLevel(const QTreeWidgetItem *item)
{
    int d = 0;
    // Counts the steps up to the root: a child of the root gives 1, its child 2. A null item gives
    // 0, like the root.
    for (auto *p = item ? item->parent() : nullptr; p; p = p->parent())
        ++d;
    return d;
}

QTreeWidgetItem *findNode(QTreeWidgetItem *from, const QString &code)
{
    if (!from)
        return nullptr;
    // The node itself is tested before its children, depth first, so the first match in tree order
    // wins.
    if (from->data(0, Qt::UserRole).toString() == code)
        return from;
    for (int i = 0; i < from->childCount(); ++i)
        if (auto *f = findNode(from->child(i), code))
            return f;
    return nullptr;
}

bool selectCodeNode(QTreeWidget *tree, const QString &code, const std::function<void(const QString &)> &expand)
{
    QTreeWidgetItem *root = tree->topLevelItem(0);
    // For code 010203 the loop tries 01 and then 0102, and stops early once the node itself
    // exists. The full code is not expanded, as n stays below its length.
    for (int n = 2; root && !findNode(root, code) && n < code.length(); n += 2) {
        if (auto *p = findNode(root, code.left(n))) {
            // The ancestor is made current before expand runs, so a handler that fills the current
            // node works on the right one.
            tree->setCurrentItem(p);
            expand(code.left(n));
        }
    }
    // Searched again because expand may have added the node. If it is still absent, the last
    // ancestor found stays current and the result is false.
    QTreeWidgetItem *node = findNode(root, code);
    if (node)
        tree->setCurrentItem(node);
    return node != nullptr;
}

} // namespace business
