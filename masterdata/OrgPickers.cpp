/*
 * Shows modal lists from which the operator picks a department, a staff member or one of several
 * matching partners. PickerDialog holds the dataset and its grid, and the button, a double click
 * and the keys lead to choose, which records the dataset row and accepts the dialog. The derived
 * windows supply their rows and columns, and the staff window adds a search that hides rows.
 * installOrgPickers registers the functions that run these windows and turn the chosen row into a
 * code and a name, or into a dataset reduced to that row.
 */
#include "OrgPickers.h"

#include "GridColumns.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace masterdata {

// Reads its own rows with the given select. m_rows has to be set before build, which binds the
// grid to it and looks at the row count.
PickerDialog::PickerDialog(const QString &objectName, const QString &caption, const QString &table,
                           const QString &select, const QVariantList &params, std::vector<ui::DataGridColumn> columns,
                           QWidget *parent)
    : QDialog(parent), m_own(std::make_unique<db::Dataset>(DM().MainConnection, table, QStringList{"BM"}))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_rows = m_own.get();
    m_rows->load(select, params);
    build(std::move(columns));
}

PickerDialog::PickerDialog(const QString &objectName, const QString &caption, std::unique_ptr<db::Dataset> rows,
                           std::vector<ui::DataGridColumn> columns, QWidget *parent)
    : QDialog(parent), m_own(std::move(rows))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_rows = m_own.get();
    build(std::move(columns));
}

// m_own stays empty here, so the caller's dataset must outlive the window. Row numbers from
// chosenRow refer to that dataset.
PickerDialog::PickerDialog(const QString &objectName, const QString &caption, db::Dataset &rows,
                           std::vector<ui::DataGridColumn> columns, QWidget *parent)
    : QDialog(parent), m_rows(&rows)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    build(std::move(columns));
}

// Shared last step of the constructors. A derived window may rely on its layout: a vertical box
// with the button bar at 0 and the grid at 1.
void PickerDialog::build(std::vector<ui::DataGridColumn> columns)
{
    // The list may stand over a caller's dataset, so no cell may be edited while picking.
    for (auto &c : columns)
        c.column.readOnly = true;
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("选中[&O]"), this);
    ok->setAccessibleName(QStringLiteral("选中"));
    auto *quit = new QPushButton(QStringLiteral("退出[&E]"), this);
    quit->setAccessibleName(QStringLiteral("退出"));
    bar->addWidget(ok);
    bar->addWidget(quit);
    bar->addStretch(1);
    layout->addLayout(bar);
    m_grid = new ui::DataGrid(this);
    m_grid->setDataset(*m_rows, std::move(columns));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_grid, 1);
    if (m_rows->rowCount())
        m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    // Up and Down move through the rows at once, not between the buttons.
    m_grid->setFocus();
    connect(ok, &QPushButton::clicked, this, [this] { choose(currentRow()); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { choose(m_grid->datasetRow(i.row())); });
    resize(760, 480);
}

// Takes a dataset row, while hiding is a matter of view rows, hence the conversion. The -1 that
// currentRow gives without a current cell fails the range check, so Enter on an empty list leaves
// the window open.
void PickerDialog::choose(int row)
{
    if (row < 0 || row >= m_rows->rowCount() || m_grid->isRowHidden(m_grid->viewRow(row)))
        return;
    m_chosen = row;
    accept();
}

int PickerDialog::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? m_grid->datasetRow(i.row()) : -1;
}

// The keys handled here do not reach QDialog, which would press its default button on Enter. The
// rest do, so Esc still closes the window as cancelled.
void PickerDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        choose(currentRow());
        return;
    }
    QDialog::keyPressEvent(e);
}

namespace {

// A free function, because the rows are needed as an argument for the base class before the window
// itself exists.
std::unique_ptr<db::Dataset> deptRows()
{
    auto rows = std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("BM_BM"), QStringList{QStringLiteral("BM")});
    DM().OpenDeptList(*rows, false, true, {});
    return rows;
}

} // namespace

TFormChoiceBM::TFormChoiceBM(QWidget *parent)
    : PickerDialog(QStringLiteral("TFormChoiceBM"), QStringLiteral("<<部门>>选择窗口"), deptRows(),
                   {textColumn("BM", "编码"), textColumn("MC", "名称")}, parent)
{
    layout()->addWidget(new QLabel(QStringLiteral("双击.回车或+ =>选中  Esc=>退出"), this));
}

// With LimitStaffByDept the department code becomes a prefix pattern: "0102" gives "0102%", which
// finds staff of 0102 and of 010203. escapeLike keeps a % or _ within the code literal. Without
// the option the select has no placeholder, so the parameter list must be empty.
TFormChoiceYG::TFormChoiceYG(const QString &captionWord, const QString &dept, const QString &filter, QWidget *parent)
    : PickerDialog(QStringLiteral("TFormChoiceYG"), QStringLiteral("<<%1>>选择").arg(captionWord), QStringLiteral("BM_YG"),
                   DM().Options.LimitStaffByDept
                       ? QStringLiteral("select * from BM_YG where QY_FLAG='T' and ")
                             + DM().MainConnection.dialect().likeClause(QStringLiteral("BMBM")) + QStringLiteral(" order by BM")
                       : QStringLiteral("select * from BM_YG where QY_FLAG='T' order by BM"),
                   DM().Options.LimitStaffByDept ? QVariantList{db::Dialect::escapeLike(dept) + QLatin1Char('%')}
                                                 : QVariantList{},
                   {textColumn("BM", "编码"), textColumn("MC", "名称"), textColumn("DLMC", "登录名称")}, parent)
{
    m_field = new QComboBox(this);
    // The order matters: entry 0 searches all columns and entry k+1 stands for columns[k] in
    // applyFilter.
    m_field->addItems({QStringLiteral("全部"), QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("登录名称")});
    m_search = new QLineEdit(this);
    m_search->installEventFilter(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_field);
    bar->addWidget(m_search, 1);
    // The cast relies on build having made a QVBoxLayout; position 1 puts the search between the
    // buttons and the grid.
    static_cast<QVBoxLayout *>(layout())->insertLayout(1, bar);
    layout()->addWidget(new QLabel(QStringLiteral("双击.回车或+ => 选中"), this));
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // Clearing the box fires textChanged, which shows all rows again before the operator searches
    // in the other column.
    connect(m_field, &QComboBox::currentIndexChanged, this, [this] { m_search->clear(); });
    // Set after the connections, so that a filter handed over by the caller is applied at once. An
    // empty one changes no text and leaves all rows shown.
    m_search->setText(filter);
}

// Filters the loaded rows only; the table is not read again.
void TFormChoiceYG::applyFilter()
{
    static const char *const columns[] = {"BM", "MC", "DLMC"};
    const QString text = m_search->text();
    const int field = m_field->currentIndex();
    int first = -1;
    for (int r = 0; r < rows().rowCount(); ++r) {
        // An empty search shows the row without looking at its values; otherwise the first column
        // that contains the text settles it.
        bool shown = text.isEmpty();
        for (int k = 0; k < 3 && !shown; ++k)
            if ((field == 0 || field == k + 1) && rows().value(r, QLatin1String(columns[k])).toString().contains(text, Qt::CaseInsensitive))
                shown = true;
        grid()->setRowHidden(grid()->viewRow(r), !shown);
        if (shown && first < 0)
            first = r;
    }
    // The current row stays if it is still shown, else the first match becomes current, so that
    // Enter takes a visible row. When nothing matches, the current row stays on a hidden one,
    // which choose refuses.
    const int current = currentRow();
    if (first >= 0 && (current < 0 || grid()->isRowHidden(grid()->viewRow(current))))
        grid()->setCurrentIndex(grid()->model()->index(grid()->viewRow(first), 0));
}

// In the search box Up and Down move the grid; Enter with an empty box moves on.
bool TFormChoiceYG::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != m_search || e->type() != QEvent::KeyPress)
        return PickerDialog::eventFilter(watched, e);
    const int key = static_cast<QKeyEvent *>(e)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        int view = grid()->currentIndex().row();
        const int step = key == Qt::Key_Down ? 1 : -1;
        // Hidden rows are stepped over. Without a current row view is -1, so Down starts at the
        // first row and Up finds nothing.
        for (int v = view + step; v >= 0 && v < grid()->model()->rowCount(); v += step)
            if (!grid()->isRowHidden(v)) {
                grid()->setCurrentIndex(grid()->model()->index(v, 0));
                break;
            }
        // Consumed even at the end of the list, so the search box does not act on the key as well.
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_search->text().isEmpty()) {
        focusNextChild();
        return true;
    }
    // Enter with a text in the box is left to go on to the dialog, whose keyPressEvent takes the
    // current row.
    return false;
}

namespace {

bool mayOther(const char *right)
{
    TFormDM &dm = DM();
    return dm.Rights.hasOther(dm.Login.LoginName, QString::fromLatin1(right));
}

std::vector<ui::DataGridColumn> partnerColumns();

} // namespace

namespace {

// Runs a picker and reads the answer from its dataset while the window still exists. Code and name
// are filled in only for an accepted window with a chosen row.
core::Picked run(PickerDialog &d, const char *codeColumn = "BM", const char *nameColumn = "MC")
{
    core::Picked p;
    p.outcome = ui::dialogs().runModal(d) == QDialog::Accepted && d.chosenRow() >= 0 ? core::Outcome::Ok
                                                                                      : core::Outcome::Cancelled;
    if (p.ok()) {
        p.code = d.rows().value(d.chosenRow(), codeColumn).toString();
        p.name = d.rows().value(d.chosenRow(), nameColumn).toString();
    }
    return p;
}

std::vector<ui::DataGridColumn> partnerColumns()
{
    return {textColumn("BM", "编码"), textColumn("MC", "名称"), textColumn("DZ", "地址"), textColumn("DH", "电话"),
            textColumn("SJ", "手机")};
}

} // namespace

void installOrgPickers()
{
    core::EntryPoints &e = core::entryPoints();
    // This window hands out its answer through code() and name() instead of a dataset row, so run
    // does not serve it.
    e.choosePartner.install([](const QString &kind) {
        TFormChoiceWldw d(kind);
        core::Picked p;
        p.outcome = ui::dialogs().runModal(d) == QDialog::Accepted && !d.code().isEmpty() ? core::Outcome::Ok
                                                                                          : core::Outcome::Cancelled;
        if (p.ok()) {
            p.code = d.code();
            p.name = d.name();
        }
        return p;
    });
    // The answer is left in the caller's dataset: the chosen row alone after Ok. The row number
    // and the hidden rows are kept outside the inner block, so the window and its grid are gone
    // before rows are removed.
    e.showPartnerMatches.install([](db::Dataset &partners) {
        int row = -1;
        std::vector<int> hidden;
        {
            PickerDialog d(QStringLiteral("TFormShowWLDW"), QStringLiteral("<<往来单位>>选择"), partners, partnerColumns());
            d.layout()->addWidget(new QLabel(QStringLiteral("双击.回车或+ =>选中  Esc=>退出"), &d));
            // Members and suppliers stay out of sight of operators without their rights.
            const bool members = mayOther("HY_SEE"), suppliers = mayOther("SEE_GHS");
            int first = -1;
            for (int i = 0; i < partners.rowCount(); ++i) {
                const int kind = partners.value(i, "DWLX").toInt();
                if ((kind == 3 && !members) || (kind == 1 && !suppliers)) {
                    d.grid()->setRowHidden(d.grid()->viewRow(i), true);
                    hidden.push_back(i);
                } else if (first < 0) {
                    first = i;
                }
            }
            // With every row hidden there is no current cell, so neither Enter nor the button can
            // take a row the operator may not see.
            d.grid()->setCurrentIndex(first < 0 ? QModelIndex() : d.grid()->model()->index(d.grid()->viewRow(first), 0));
            if (ui::dialogs().runModal(d) == QDialog::Accepted)
                row = d.chosenRow();
        }
        // The hidden rows were collected in ascending order and are removed from the highest down:
        // with 2 and 5 hidden, removing 5 first leaves 2 pointing at the same row.
        if (row < 0) {
            // The caller's first row is then one the operator could see.
            if (hidden.size() < std::size_t(partners.rowCount()))
                for (auto i = hidden.rbegin(); i != hidden.rend(); ++i)
                    partners.removeRow(*i);
            return core::Outcome::Cancelled;
        }
        partners.keepOnly(row);
        return core::Outcome::Ok;
    });
    // The list shows MC, but the caller gets the name from MZ.
    e.chooseDepartment.install([] {
        TFormChoiceBM d;
        return run(d, "BM", "MZ");
    });
    // The entry point passes the filter before the department and the window takes them the other
    // way round. Both are strings, so the compiler would not notice a swap.
    e.chooseStaff.install([](const QString &captionWord, const QString &filter, const QString &dept) {
        TFormChoiceYG d(captionWord, dept, filter);
        return run(d);
    });
}

} // namespace masterdata
