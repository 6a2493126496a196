/*
 * Builds a report window from a ReportDef and carries a run from the selectors to the grid,
 * printer, spreadsheet and chart. The run button fixes the dates, lets the report's runReport()
 * fill the result table inside one database snapshot, ranks it, and copies the rows into a second
 * dataset that the grid displays. Print and export read that displayed dataset through the grid's
 * visible columns, while the chart reads the result table itself. Controls are made in the
 * constructor, fields must be set before rows can be shown, and a declared report drives the same
 * frame with functions held in its ReportSpec.
 */
#include "ReportFrame.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/GridLayouts.h"
#include "core/Lookups.h"
#include "core/BLL_1.h"
#include "core/NumberEntry.h"
#include "core/Periods.h"
#include "core/PrintFormats.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/report/DataSource.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/report/Template.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <map>
#include <utility>
#include <QVBoxLayout>

namespace business {

namespace {

// Stands for "no particular choice": it is the data behind the 全部 entries and the fallback of
// chosenDept() and chosenCategory() when the selector was not built.
const QString kAll = QStringLiteral("%");

// The shown columns of the grid, titled as shown, for print and export.
class ShownColumns : public report::DataSource {
public:
    // Columns are fixed here, once, while cell values are read from the dataset on each call. The
    // four lists run in parallel: entry n of each describes the n-th visible column, so they must
    // be filled together.
    ShownColumns(const db::Dataset &ds, const ui::DataGrid &grid) : m_ds(ds)
    {
        for (int i = 0; i < grid.columnCountShown(); ++i) {
            const ui::DataGridColumn &gc = grid.gridColumn(i);
            // A column can be hidden by its definition or by the view, and either one keeps it out
            // of print and export.
            if (!gc.visible || grid.isColumnHidden(i))
                continue;
            m_fields << gc.column.field;
            m_labels << gc.column.title;
            m_columns << ds.columnIndex(gc.column.field);
            // A negative decimals value means the column has no decimal format and gets the
            // default one; 0 still counts as a decimal format without places.
            m_formats.push_back(gc.decimals >= 0 ? report::FieldFormat{report::FieldFormat::Kind::Decimal, gc.decimals}
                                                 : report::FieldFormat{});
        }
    }
    int rowCount() const override { return m_ds.rowCount(); }
    QStringList fieldNames() const override { return m_fields; }
    // The field argument counts visible columns, so it is mapped to the dataset's own column
    // first. With the second dataset column hidden, field 1 reads dataset column 2.
    QVariant value(int row, int field) const override { return m_ds.value(row, m_columns.at(field)); }
    QString label(int field) const override { return m_labels.value(field); }
    report::FieldFormat fieldFormat(int field) const override { return m_formats.at(std::size_t(field)); }

private:
    // A reference and not a copy: the dataset must outlive this source.
    const db::Dataset &m_ds;
    QStringList m_fields, m_labels;
    QList<int> m_columns;
    std::vector<report::FieldFormat> m_formats;
};

} // namespace

int currentRow(const ui::DataGrid *grid)
{
    // The view's row number is translated to the dataset's, so the result may index the dataset
    // but not the view.
    return grid->currentIndex().isValid() ? grid->datasetRow(grid->currentIndex().row()) : -1;
}

int GoodsList::currentRow() const
{
    // The qualifier is needed, as a plain currentRow would find this member function. The list
    // must have been through addGoodsList() first, which sets both grid and rows.
    const int row = business::currentRow(grid);
    return row >= 0 && row < rows->rowCount() ? row : -1;
}

QStringList goodsAttrCaptions()
{
    QStringList out;
    for (int i = 0; i < 3; ++i)
        out << DM().Options.GoodsAttrCaption[std::size_t(i)];
    return out;
}

// Defined here because the header has db::Dataset as a forward declaration, and unique_ptr needs
// the full type to delete it.
GoodsList::~GoodsList() = default;

ReportSpec goodsDetail(std::vector<ReportField> fields, std::function<void(db::Connection &, ReportTable &, const ReportScope &)> run,
                       bool orders)
{
    ReportSpec s;
    s.fields = std::move(fields);
    s.key = QStringLiteral("SPBM");
    s.run = std::move(run);
    // The orders flag changes nothing but this word; key, pictures and the way of running are the
    // same for both kinds.
    s.headerWord = orders ? QStringLiteral("日期范围:") : QStringLiteral("开单日期:");
    s.pictures = true;
    return s;
}

void registerReportWindow(const ReportDef &def, std::function<ReportSpec()> spec)
{
    core::WindowEntry e;
    e.code = def.code;
    e.caption = def.caption;
    e.menuRight = def.menuRight;
    // spec() is called for each window opened, not once at registration. The constructor moves the
    // fields out of its spec, and groupBy() keeps the chosen grouping in shared state, so two
    // windows must not work from one spec.
    e.factory = [def, spec = std::move(spec)](QWidget *parent) -> QWidget * { return new TFormDeclaredReport(def, spec(), parent); };
    core::registerWindow(std::move(e));
}

// The order matters: the base class has built the rows and grid, the grouping box comes next, then
// the fields, and last the first grouping, whose relabelling needs the fields in place.
TFormDeclaredReport::TFormDeclaredReport(ReportDef def, ReportSpec spec, QWidget *parent)
    : TFormReport(std::move(def), parent), m_spec(std::move(spec))
{
    if (!m_spec.groupings.isEmpty()) {
        addGrouping(m_spec.groupings);
        ComboBox1->setCurrentText(m_spec.firstGrouping);
    }
    setFields(std::move(m_spec.fields), m_spec.key);
    if (m_spec.pictures)
        picturesOnDoubleClick(QStringLiteral("SPBM"), true);
    if (ComboBox1) {
        // Connected after the first grouping was selected, so that selection does not reach the
        // slot before the fields exist; the direct call below applies it once.
        connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormDeclaredReport::ComboBox1Change);
        ComboBox1Change();
    }
}

void TFormDeclaredReport::ComboBox1Change()
{
    // With a spec made by groupBy(), choose also stores the grouping that run will read. Skipping
    // this call would leave the next run on the previous grouping.
    m_group = m_spec.choose(connection(), ComboBox1->currentText());
    showGrouping(m_group.choice, m_group.dateLike);
    if (m_group.choice == QStringLiteral("年月") && ComboBox_sd) {
        // Selecting a different period sets the dates through the combo box's signal. Qt sends no
        // signal when the period was already selected, so monthSetsDates calls the slot directly
        // to reset dates the user has since edited.
        ComboBox_sd->setCurrentText(m_spec.monthPeriod);
        if (m_spec.monthSetsDates)
            ComboBox_sdChange();
    }
    // The old rows were computed for the previous grouping and would now stand under the wrong
    // titles.
    clearResult();
}

bool TFormDeclaredReport::runReport()
{
    // Without a grouping box this check does not apply. With one, both a blank choice and one that
    // the module does not know are refused, and tbHZClick() shows the text after the read has
    // ended.
    if (ComboBox1 && (ComboBox1->currentText().isEmpty() || !m_group.known))
        return refuseRun(QStringLiteral("请选择汇总方式！"));
    // The rule returns nothing, so its way to report failure is an exception, which tbHZClick()
    // catches.
    m_spec.run(connection(), table(), scope());
    return true;
}

QString TFormDeclaredReport::outputTitle() const
{
    // With caption "A" and grouping 年月 the title becomes "A-年月".
    return ComboBox1 && m_spec.titleNamesGrouping ? def().caption + QStringLiteral("-") + ComboBox1->currentText() : def().caption;
}

QString TFormDeclaredReport::pageHeader() const
{
    const QString f = QStringLiteral("yyyy-MM-dd");
    // The dates are those of the last run, not what the pickers show now, so the header matches
    // the printed rows. For example "日期范围:2024-01-01至2024-01-31", or with headerTimes the same
    // days ending in 00:00:00 and 23:59:59.
    return m_spec.headerWord + (m_spec.headerTimes ? fromText() : fromDate().toString(f)) + QStringLiteral("至") +
           (m_spec.headerTimes ? toText() : toDate().toString(f));
}

QString TFormDeclaredReport::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("名称") && ComboBox1)
        return ComboBox1->currentText();
    // The day form has to be tried first, because the base class answers the same two names with
    // times attached.
    const std::optional<QString> day = m_spec.dayVariables ? dayVariable(name) : std::nullopt;
    return day ? *day : TFormReport::frReport1GetValue(name);
}

bool TFormDeclaredReport::chartRow(int row) const
{
    return m_spec.chartRow ? m_spec.chartRow(table(), row) : TFormReport::chartRow(row);
}

TFormReport::TFormReport(ReportDef def, QWidget *parent) : QWidget(parent), m_def(std::move(def))
{
    setObjectName(QStringLiteral("TForm") + m_def.code);
    setWindowTitle(m_def.caption);
    // Qt deletes the window once a close is accepted, so no caller may keep using it after
    // tbExitClick().
    setAttribute(Qt::WA_DeleteOnClose);
    // Bound to no table and no key: setFields() gives it columns and showTable() fills it from the
    // result table.
    m_shown = std::make_unique<db::Dataset>(connection(), QString(), QStringList());
    build();
}

TFormReport::~TFormReport() = default;

db::Connection &TFormReport::connection() const
{
    return DM().MainConnection;
}

QToolButton *TFormReport::addTool(const QString &objectName, const QString &caption)
{
    auto *b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The last item of the row is the stretch added in build(), and inserting before it keeps the
    // buttons together on the left. With two buttons present the count is 3, so the new one goes
    // to index 2.
    m_tools->insertWidget(m_tools->count() - 1, b);
    return b;
}

void TFormReport::moveToolBefore(QToolButton *tool, QToolButton *before)
{
    // Taken out before the target's index is looked up; otherwise a tool standing left of the
    // target would shift it and land one place too far right.
    m_tools->removeWidget(tool);
    m_tools->insertWidget(m_tools->indexOf(before), tool);
}

QString TFormReport::pageFooter() const
{
    // With the default words this gives "制表日期：2024-05-17"; an empty footerWord drops the whole
    // footer, date included.
    return m_def.footerWord.isEmpty()
               ? QString()
               : m_def.footerWord + m_def.footerColon + DM().Login.ServerDate.toString(QStringLiteral("yyyy-MM-dd"));
}

// Creates the controls that m_def asks for and leaves the other pointers null, which is why later
// methods test a control before reading it. Runs in the base constructor, so nothing of a derived
// report may be used here.
void TFormReport::build()
{
    auto *outer = new QVBoxLayout(this);
    m_tools = new QHBoxLayout;
    m_tools->addStretch();
    outer->addLayout(m_tools);
    // One bit per button. addTool() appends, so the order of these tests is the order on screen.
    const int b = m_def.buttons;
    if (b & BtnRun)
        connect(tbHZ = addTool(QStringLiteral("tbHZ"), QStringLiteral("汇总[&H]")), &QToolButton::clicked, this, &TFormReport::tbHZClick);
    if (b & BtnChart)
        connect(tbChart = addTool(QStringLiteral("tbChart"), QStringLiteral("图表[&C]")), &QToolButton::clicked, this,
                &TFormReport::tbChartClick);
    if (b & BtnCondition)
        connect(tbTJ = addTool(QStringLiteral("tbTJ"), QStringLiteral("条件[&T]")), &QToolButton::clicked, this, &TFormReport::tbTJClick);
    if (b & BtnExport)
        connect(tbDC = addTool(QStringLiteral("tbDC"), QStringLiteral("导出[&O]")), &QToolButton::clicked, this, &TFormReport::tbDCClick);
    if (b & BtnPrint)
        connect(tbPrint = addTool(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]")), &QToolButton::clicked, this,
                &TFormReport::tbPrintClick);
    if (b & BtnFormat)
        connect(tbPrintFormat = addTool(QStringLiteral("tbPrintFormat"), QStringLiteral("格式[&G]")), &QToolButton::clicked, this,
                &TFormReport::tbPrintFormatClick);
    if (b & BtnExit)
        connect(tbExit = addTool(QStringLiteral("tbExit"), QStringLiteral("退出[&E]")), &QToolButton::clicked, this,
                &TFormReport::tbExitClick);

    auto *top = new QHBoxLayout;
    m_toolArea = new QVBoxLayout;
    m_selectors = new QHBoxLayout;
    m_second = new QHBoxLayout;
    m_toolArea->addLayout(m_selectors);
    m_toolArea->addLayout(m_second);
    top->addLayout(m_toolArea, 1);
    outer->addLayout(top);

    TFormDM &dm = DM();
    // An invalid server date falls back to the local clock; scope() chooses the business date by
    // the same rule.
    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    if (!m_def.noDates) {
        DateTimePicker1 = new QDateEdit(this);
        DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
        DateTimePicker1->setCalendarPopup(true);
        DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // With yearStart and a business date of 2024-05-17 the picker starts at 2024-01-01.
        DateTimePicker1->setDate(m_def.yearStart ? QDate(today.year(), 1, 1) : today);
        m_selectors->addWidget(new QLabel(m_def.dates ? QStringLiteral("日期范围：") : QStringLiteral("开单日期："), this));
        m_selectors->addWidget(DateTimePicker1);
    }
    // noDates wins over dates, which is true by default. The period box exists just when both
    // pickers do, so ComboBox_sdChange() can use all three without tests.
    if (m_def.dates && !m_def.noDates) {
        DateTimePicker2 = new QDateEdit(this);
        DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
        DateTimePicker2->setCalendarPopup(true);
        DateTimePicker2->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        DateTimePicker2->setDate(today);
        m_selectors->addWidget(new QLabel(QStringLiteral("至"), this));
        m_selectors->addWidget(DateTimePicker2);
        ComboBox_sd = new QComboBox(this);
        ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
        // Filled before the signal is connected, so filling does not overwrite the default dates
        // set above.
        core::FillPeriodCombo(ComboBox_sd);
        m_selectors->addWidget(ComboBox_sd);
        connect(ComboBox_sd, &QComboBox::currentIndexChanged, this, &TFormReport::ComboBox_sdChange);
    }
    if (m_def.department) {
        DBLookupComboboxEh_BM = new QComboBox(this);
        DBLookupComboboxEh_BM->setObjectName(QStringLiteral("DBLookupComboboxEh_BM"));
        // As the first entry added it is also the one selected at the start. The text is for
        // display; chosenDept() reads the data behind it.
        DBLookupComboboxEh_BM->addItem(QStringLiteral("全部"), kAll);
        db::Dataset list(connection(), QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        dm.OpenDeptList(list, false, true, QString());
        for (int r = 0; r < list.rowCount(); ++r)
            DBLookupComboboxEh_BM->addItem(list.value(r, QStringLiteral("MC")).toString(), list.value(r, QStringLiteral("BM")));
        m_selectors->addWidget(new QLabel(m_def.deptLabel, this));
        m_selectors->addWidget(DBLookupComboboxEh_BM);
    }
    // The tree replaces the combo box when both flags are set, and categoryTree without category
    // builds neither. The tree joins the layout further down, once m_body exists.
    if (m_def.category && m_def.categoryTree) {
        TreeView_LB = new QTreeWidget(this);
        TreeView_LB->setObjectName(QStringLiteral("TreeView_LB"));
        BLL_1::FillGoodsCategoryTree(connection(), TreeView_LB);
    } else if (m_def.category) {
        DBLookupComboboxEh_LB = new QComboBox(this);
        DBLookupComboboxEh_LB->setObjectName(QStringLiteral("DBLookupComboboxEh_LB"));
        DBLookupComboboxEh_LB->addItem(QStringLiteral("全部"), kAll);
        db::Dataset list(connection(), QStringLiteral("BM_SPLB"), {QStringLiteral("BM")});
        list.load(QStringLiteral("select * from BM_SPLB where QY_FLAG=? order by BM"), {QStringLiteral("T")});
        // Has to run before the names are copied, since the combo box takes its texts from the
        // dataset in the loop below.
        core::IndentTree(list, QString());
        for (int r = 0; r < list.rowCount(); ++r)
            DBLookupComboboxEh_LB->addItem(list.value(r, QStringLiteral("MC")).toString(), list.value(r, QStringLiteral("BM")));
        m_selectors->addWidget(new QLabel(QStringLiteral("商品类别："), this));
        m_selectors->addWidget(DBLookupComboboxEh_LB);
    }
    // Closes the row on the right. Controls that are added to the second row later go in by index
    // from the left, ahead of its stretch.
    m_selectors->addStretch();
    m_second->addStretch();

    if (!m_def.ranking.empty()) {
        RadioGroup1 = new QGroupBox(QStringLiteral("排行榜类型"), this);
        RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
        auto *grid = new QGridLayout(RadioGroup1);
        auto *group = new QButtonGroup(RadioGroup1);
        // The position in m_def.ranking, the button id and the position in m_rankButtons are the
        // same number; rankingIndex() and the ranking lookup depend on that.
        for (std::size_t i = 0; i < m_def.ranking.size(); ++i) {
            auto *rb = new QRadioButton(m_def.ranking[i].first, RadioGroup1);
            rb->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
            group->addButton(rb, int(i));
            // Filled row by row: with 2 columns, choice 3 goes to row 1, column 1. rankingColumns
            // must not be 0.
            grid->addWidget(rb, int(i) / m_def.rankingColumns, int(i) % m_def.rankingColumns);
            m_rankButtons.push_back(rb);
        }
        // The last choice is the default. It is checked before the signal is connected, so no
        // ranking is attempted while the window is still being built.
        m_rankButtons.back()->setChecked(true);
        // Toggled rather than clicked: a choice made by keyboard or by an
        // assistive tool re-ranks as well.
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
            // A change of choice toggles two buttons, one off and one on; reacting to the one
            // switched on ranks once instead of twice.
            if (on)
                RadioGroup1Click();
        });
        top->addWidget(RadioGroup1);
    }

    m_body = new QHBoxLayout;
    if (TreeView_LB)
        m_body->addWidget(TreeView_LB);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    m_body->addWidget(DBGridEh1, 1);
    outer->addLayout(m_body, 1);
}

QComboBox *TFormReport::addGrouping(const QStringList &items)
{
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(items);
    // Placed by index at the left end. A goods filter added afterwards also inserts from 0 and so
    // pushes the grouping to its right.
    m_second->insertWidget(0, new QLabel(QStringLiteral("汇总方式："), this));
    m_second->insertWidget(1, ComboBox1);
    return ComboBox1;
}

void TFormReport::showGrouping(const QString &choice, bool dateLike)
{
    // For 年月 the BM column is titled 年月 and MC is hidden; for 部门 the two columns become 部门编码 and
    // 部门名称.
    if (dateLike) {
        relabel(QStringLiteral("BM"), choice, true);
        relabel(QStringLiteral("MC"), choice, false);
    } else {
        relabel(QStringLiteral("BM"), choice + QStringLiteral("编码"), true);
        relabel(QStringLiteral("MC"), choice + QStringLiteral("名称"), true);
    }
}

void TFormReport::picturesOnDoubleClick(const QString &field, bool withTip)
{
    if (withTip)
        DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片)"));
    // The field name is captured by value because the handler outlives this call. A double click
    // with no valid row, or on a row whose code is empty, does nothing.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this, field] {
        const int row = currentRow(DBGridEh1);
        if (row < 0 || row >= m_shown->rowCount())
            return;
        const QString code = m_shown->value(row, field).toString();
        if (!code.isEmpty())
            core::entryPoints().showGoodsPicture(code, QString());
    });
}

ui::DataGrid *TFormReport::addSideList(const char *name, int stretch)
{
    auto *split = new QSplitter(this);
    auto *list = new ui::DataGrid(split);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The result grid leaves the body layout and moves into the splitter, which takes its place.
    // The list is index 0 and the result index 1, so the stretch factor below goes to the result.
    m_body->removeWidget(DBGridEh1);
    split->addWidget(list);
    split->addWidget(DBGridEh1);
    split->setStretchFactor(1, stretch);
    m_body->addWidget(split, 1);
    return list;
}

// The list is kept by pointer and captured by reference in the handlers, so it must live as long
// as the window takes events. Set waitsForEnter before the call, since it decides here whether the
// event filter is installed.
void TFormReport::addGoodsList(GoodsList &list, const char *name, const QStringList &titles, int stretch)
{
    list.filterItems = new QComboBox(this);
    list.filterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    BLL_1::FillGoodsSearchFields(list.filterItems, goodsAttrCaptions());
    list.filterContent = new QLineEdit(this);
    list.filterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    m_second->insertWidget(0, new QLabel(QStringLiteral("过滤："), this));
    m_second->insertWidget(1, list.filterItems);
    m_second->insertWidget(2, list.filterContent);
    list.grid = addSideList(name, stretch);
    list.grid->setToolTip(QStringLiteral("双击查询"));
    list.rows = std::make_unique<db::Dataset>(connection(), QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
    // First load with an empty search text, made before the signals are connected.
    BLL_1::OpenGoods(connection(), *list.rows, goodsAttrCaptions(), list.filterItems->currentText(), QString());
    std::vector<ui::DataGridColumn> columns;
    const char *fields[] = {"BM", "MC", "SX01", "SX02", "SX03", "JLDW", "HWBH"};
    // The titles decide how many fields are shown, counted from the front: four titles give BM,
    // MC, SX01 and SX02. Titles beyond the seventh are ignored.
    for (int i = 0; i < titles.size() && i < int(std::size(fields)); ++i) {
        ui::DataGridColumn c;
        c.column.field = QString::fromLatin1(fields[i]);
        c.column.title = titles.at(i);
        c.column.readOnly = true;
        columns.push_back(c);
    }
    list.grid->setDataset(*list.rows, std::move(columns));
    ComboBox_FilterItems = list.filterItems;
    Edit_FilterContent = list.filterContent;
    DBGridEh_Goods = list.grid;
    DM().ApplyFieldFormats(*list.grid);
    m_goodsList = &list;
    if (list.waitsForEnter)
        list.filterContent->installEventFilter(this);
    connect(list.filterContent, &QLineEdit::textChanged, this, [this, &list] {
        // Each keystroke lists again unless the list waits for Enter and paging is forced; then
        // eventFilter() does it. The option is read at every change, so a new setting works in an
        // open window.
        if (!list.waitsForEnter || !DM().Options.ForcePaging)
            filterGoods(list);
    });
    connect(list.filterItems, &QComboBox::currentIndexChanged, this, [this, &list] {
        // Clearing a non-empty text may already list again through textChanged. The direct call is
        // still needed for a text that was empty before, where no signal comes, and for a list
        // that waits for Enter.
        list.filterContent->clear();
        filterGoods(list);
    });
    connect(list.grid, &QAbstractItemView::doubleClicked, this, &TFormReport::tbHZClick);
    DBGridEh1->horizontalHeader()->setSectionsClickable(true);
    connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) { DBGridEh1->sortByColumn(section); });
}

void TFormReport::filterGoods(GoodsList &list)
{
    BLL_1::OpenGoods(connection(), *list.rows, goodsAttrCaptions(), list.filterItems->currentText(), list.filterContent->text());
}

bool TFormReport::eventFilter(QObject *watched, QEvent *event)
{
    // The result true consumes the key, so Enter applies the search and does not go on to
    // keyPressEvent(), where it could act as Tab. Key_Return is the main key and Key_Enter the one
    // on the keypad.
    if (m_goodsList && watched == m_goodsList->filterContent && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && DM().Options.ForcePaging) {
            filterGoods(*m_goodsList);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gives the result table, the shown dataset and the grid the same fields. The shown dataset must
// keep the result table's field order, because showTable() copies cells by index.
void TFormReport::setFields(std::vector<ReportField> fields, const QString &key)
{
    m_table.setFields(std::move(fields));
    m_table.setKey(key);
    // The shown table's fields are made as the result table's fields are.
    m_shown->setColumns({});
    std::vector<ui::DataGridColumn> columns;
    for (const ReportField &f : m_table.fields()) {
        const int kind = f.kind == FieldKind::Number ? core::FieldDecimal
                         : f.kind == FieldKind::Integer ? core::FieldInteger
                                                        : core::FieldText;
        // When no field was added there is no new column either, and going on would make back()
        // change the column of the field before. A field width of 10 is passed as 80.
        if (!core::AddField(*m_shown, columns, f.name, f.label, f.visible, f.width * 8, 0, kind))
            continue;
        columns.back().column.title = f.label; // a report's empty title stays empty
        columns.back().column.readOnly = true;
    }
    DBGridEh1->setDataset(*m_shown, std::move(columns));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Must come before showTable(), which returns at once while the flag is false.
    m_fieldsSet = true;
    showTable();
}

void TFormReport::relabel(const QString &field, const QString &label, bool visible)
{
    // The title is held twice and both must change: the chart takes its labels from the table's
    // fields, print and export from the grid's columns. A field unknown to either side is skipped
    // there.
    if (ReportField *f = m_table.field(field)) {
        f->label = label;
        f->visible = visible;
    }
    const int c = DBGridEh1->columnOfField(field);
    if (c >= 0) {
        DBGridEh1->editColumn(c).column.title = label;
        DBGridEh1->editColumn(c).visible = visible;
        DBGridEh1->applyColumns();
    }
}

QString TFormReport::fromText() const
{
    // m_from and m_to change when a run starts, not when a picker is edited, so this text keeps
    // describing the rows on display.
    return m_from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString TFormReport::toText() const
{
    return m_to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
}

QString TFormReport::chosenDept() const
{
    return DBLookupComboboxEh_BM ? DBLookupComboboxEh_BM->currentData().toString() : kAll;
}

QString TFormReport::chosenCategory() const
{
    // A tree with nothing selected counts as no restriction, the same as the 全部 entry of the combo
    // box.
    if (TreeView_LB)
        return TreeView_LB->currentItem() ? BLL_1::nodeDatum(TreeView_LB->currentItem()) : kAll;
    return DBLookupComboboxEh_LB ? DBLookupComboboxEh_LB->currentData().toString() : kAll;
}

// The dates are those fixed by tbHZClick(), while department and category are read from the
// controls at the moment of the call. That is why the run sets the dates before it calls
// runReport().
ReportScope TFormReport::scope() const
{
    const TFormDM &dm = DM();
    ReportScope r;
    r.from = m_from;
    r.to = m_to;
    r.dept = chosenDept();
    r.category = chosenCategory();
    r.condition = m_condition;
    r.loginName = dm.Login.LoginName;
    r.deptRights = dm.Rights.DeptRights;
    r.operatorCode = dm.Login.OperatorCode;
    r.operatorName = dm.Login.OperatorName;
    r.hideCost = dm.Rights.HideCost;
    for (int i = 0; i < 3; ++i)
        r.goodsAttrCaptions << dm.Options.GoodsAttrCaption[std::size_t(i)];
    r.businessDate = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    r.qtyDecimals = dm.Options.QtyDecimals;
    r.priceDecimals = dm.Options.PriceDecimals;
    return r;
}

SqlCondition TFormReport::department(const QString &column) const
{
    const TFormDM &dm = DM();
    return deptCondition(connection(), column, chosenDept(), dm.Login.LoginName, dm.Rights.DeptRights);
}

SqlCondition TFormReport::category(const QString &column) const
{
    return categoryCondition(connection(), column, chosenCategory());
}

int TFormReport::rankingIndex() const
{
    for (std::size_t i = 0; i < m_rankButtons.size(); ++i)
        if (m_rankButtons[i]->isChecked())
            return int(i);
    return -1;
}

void TFormReport::setRankingIndex(int i)
{
    if (i < 0 || i >= int(m_rankButtons.size()))
        return;
    // Checking a button that is already checked sends no signal, so the ranking is called
    // directly; in the other case the toggle handler from build() calls it.
    if (m_rankButtons[std::size_t(i)]->isChecked())
        RadioGroup1Click();
    else
        m_rankButtons[std::size_t(i)]->setChecked(true);
}

void TFormReport::ComboBox_sdChange()
{
    DM().ApplyPeriod(ComboBox_sd->currentText(), DateTimePicker1, DateTimePicker2);
}

void TFormReport::tbHZClick()
{
    // Stands ahead of the wait cursor and the snapshot because it may ask the user something. A
    // stop here leaves the earlier result and its dates as they were.
    if (!beforeRun())
        return;
    m_from = DateTimePicker1 ? DateTimePicker1->date() : QDate();
    // With a single picker the range is that one day; without pickers both dates are null.
    m_to = DateTimePicker2 ? DateTimePicker2->date() : m_from;
    // Each override needs exactly one restore, so both the failure path and the normal path below
    // undo it, and do so before a message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_table.clear();
    m_refusal.clear();
    bool done = false;
    try {
        // Every pass of a run reads one state of the database, while the
        // counters go on posting.
        done = db::readInSnapshot(connection(), [this] { return runReport(); });
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        const auto *d = dynamic_cast<const db::DbError *>(&e);
        BLL_2::ShowMsgReason(this, QStringLiteral("汇总失败！"), d ? d->message() : QString::fromUtf8(e.what()));
        // The failed run may have filled part of the table; those rows are dropped rather than
        // shown as a result.
        m_table.clear();
        showTable();
        return;
    }
    QApplication::restoreOverrideCursor();
    if (!m_refusal.isEmpty()) {
        // Emptied as it is read, so the same refusal cannot be shown again by a later run.
        const QString text = std::exchange(m_refusal, QString());
        BLL_2::ShowMsg(this, text, QStringLiteral("提示："), ui::Icon::Warning);
    }
    if (!done) {
        // A refused run leaves the result empty.
        showTable();
        return;
    }
    // rankingIndex() is -1 when no button is checked; the lower bound of 0 then ranks by the first
    // choice.
    if (!m_def.ranking.empty())
        rankBy(m_table, m_def.ranking.at(std::size_t(std::max(rankingIndex(), 0))).second);
    showTable();
}

void TFormReport::RadioGroup1Click()
{
    const int i = rankingIndex();
    if (i < 0)
        return;
    // Ranks the rows already in the table without a new query, so the dates and conditions of the
    // last run still apply.
    rankBy(m_table, m_def.ranking.at(std::size_t(i)).second);
    showTable();
}

void TFormReport::clearResult()
{
    m_table.clear();
    showTable();
}

void TFormReport::showTable()
{
    if (!m_fieldsSet)
        return;
    DBGridEh1->setUpdatesEnabled(false);
    // No other step here empties the shown rows, so resetting the columns has to stay ahead of the
    // loop that appends.
    m_shown->setColumns(m_shown->columns());
    m_shownRows.clear();
    const int n = m_table.rowCount();
    const int fields = int(m_table.fields().size());
    for (int p = 0; p < n && p < int(m_table.order().size()); ++p) {
        // p is the place in the ranking and r the row in the table. With the order 2, 0, 1 the
        // first row shown is table row 2, unless rowShown() rejects it.
        const int r = m_table.rowAt(p);
        if (!rowShown(r))
            continue;
        const int s = m_shown->appendRow();
        for (int f = 0; f < fields; ++f)
            m_shown->setValue(s, f, m_table.value(r, f));
        m_shownRows.push_back(r);
    }
    // Applied again after each rebuild, as the columns were just reset; the extra cost columns
    // come from the report.
    DM().ApplyGridLayout(*DBGridEh1, QString(), extraCostColumns());
    DBGridEh1->setUpdatesEnabled(true);
    // Selects the first row so that handlers reading the current cell find one; an empty result
    // has no row to select.
    if (m_shown->rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, 0));
}

bool TFormReport::chartRow(int row) const
{
    // In a table with a Sort field, rows with the value 1 are charted and the others left out;
    // without that field every row is charted.
    return m_table.hasField(QStringLiteral("Sort")) ? m_table.value(row, QStringLiteral("Sort")).toInt() == 1 : true;
}

void TFormReport::tbChartClick()
{
    core::ChartData data;
    data.title = m_def.chartTitle;
    data.labelField = m_def.chartLabel;
    data.valueField = m_def.chartValue;
    for (const ReportField &f : m_table.fields())
        data.fields.push_back({f.name, f.label, f.kind == FieldKind::Number});
    // Walks the table in ranked order and not the grid's rows, so rowShown() has no effect on the
    // chart; chartRow() is the filter here. Values follow the order of data.fields, hidden fields
    // included.
    for (int p = 0; p < int(m_table.order().size()); ++p) {
        const int r = m_table.rowAt(p);
        if (!chartRow(r))
            continue;
        std::vector<QVariant> row;
        for (int f = 0; f < int(m_table.fields().size()); ++f)
            row.push_back(m_table.value(r, f));
        data.rows.push_back(std::move(row));
    }
    if (core::entryPoints().showChart(this, data) == core::Outcome::NotAvailable)
        ui::showWarning(this, QStringLiteral("图表窗口不可用！"));
}

void TFormReport::tbTJClick()
{
    const core::ReportCondition c = core::entryPoints().reportConditions(this, m_def.conditionCode, nullptr);
    if (!c.ok())
        return;
    // A cancelled dialog has returned above and keeps the old condition, while a confirmed empty
    // one removes it. The leading " and " lets the text follow an existing where clause: "A=?"
    // becomes " and A=?". Nothing is run here; the next scope() carries it.
    m_condition = c.text.isEmpty() ? SqlCondition{} : SqlCondition{QStringLiteral(" and ") + c.text, c.params};
}

std::unique_ptr<report::DataSource> shownColumns(const db::Dataset &ds, const ui::DataGrid &grid)
{
    return std::make_unique<ShownColumns>(ds, grid);
}

// The result tells whether printing was dealt with, not whether it succeeded: a failure also
// returns true after its message, so that the caller does not print the plain table as well.
bool printWithFormat(QWidget *window, const QString &code, const report::DataSource &lines, const QString &title,
                     const std::function<QString(const QString &)> &variable)
{
    const core::PrintFormatFile f = DM().LoadReportPrintFile(code);
    if (f.path.isEmpty())
        return false;
    try {
        const report::Template t = report::Template::load(f.path);
        report::RenderInput in;
        in.lines = &lines;
        // An empty value is passed on as "no value", so a variable callback reports an unknown
        // name by returning an empty string.
        in.variable = [&variable](const QString &name, int) -> std::optional<QString> {
            const QString v = variable(name);
            return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
        };
        const report::Document doc = report::render(t, in);
        if (f.preview) {
            // A preview ends without the completion message, because nothing has been printed at
            // this point.
            report::showPreview(window, doc, title, 1);
            return true;
        }
        report::printDirect(doc, 1);
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(window, QStringLiteral("打印失败！"), QString::fromUtf8(e.what()));
        return true;
    }
    BLL_2::ShowMsg(window, QStringLiteral("打印完成！"), QStringLiteral("提示："), ui::Icon::Information);
    return true;
}

std::unique_ptr<report::DataSource> TFormReport::shownSource() const
{
    return shownColumns(*m_shown, *DBGridEh1);
}

void TFormReport::tbDCClick()
{
    // The temporary source lives until this call returns, so the export must be finished with it
    // by then.
    DM().ExportToExcel(this, *shownSource(), outputTitle(), QStringLiteral("黑体"), 18);
}

QString TFormReport::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("起始日期"))
        return fromText();
    if (name == QStringLiteral("截止日期"))
        return toText();
    // Prints the displayed name, not the code, trimmed of any surrounding spaces. In a window
    // without the department box the name counts as unknown.
    if (name == QStringLiteral("部门") && DBLookupComboboxEh_BM)
        return DBLookupComboboxEh_BM->currentText().trimmed();
    return {};
}

// nullopt means the name is not one of the two dates, which lets the caller go on to other
// variables; an empty string would count as an answer.
std::optional<QString> TFormReport::dayVariable(const QString &name) const
{
    if (name == QStringLiteral("起始日期"))
        return m_from.toString(QStringLiteral("yyyy-MM-dd"));
    if (name == QStringLiteral("截止日期"))
        return m_to.toString(QStringLiteral("yyyy-MM-dd"));
    return std::nullopt;
}

void TFormReport::tbPrintClick()
{
    TFormDM &dm = DM();
    const auto source = shownSource();
    // The report's own format is tried first, under printCode if that is set and otherwise under
    // the window code. With no format in use the plain table below is printed from the same
    // source.
    if (m_def.printFormat && printWithFormat(this, m_def.printCode.isEmpty() ? m_def.code : m_def.printCode, *source, outputTitle(),
                                             [this](const QString &name) { return frReport1GetValue(name); }))
        return;
    dm.PrintDataSet(this, outputTitle(), pageHeader(), pageFooter(), 0, m_def.titleAlign, m_def.landscape, m_def.paper, *source);
}

void TFormReport::tbPrintFormatClick()
{
    // Picks the code by the same rule as tbPrintClick(), so the format edited is the one that gets
    // printed; change the two together.
    DM().EditPrintFormats(this, QStringLiteral("BB"), m_def.printCode.isEmpty() ? m_def.code : m_def.printCode);
}

void TFormReport::tbExitClick()
{
    close();
}

void TFormReport::keyPressEvent(QKeyEvent *e)
{
    if (m_def.enterAsTab) {
        int key = e->key();
        // A key that is handled here is accepted and goes no further; any other takes the normal
        // path of the base class.
        if (core::EnterAsTab(this, QApplication::focusWidget(), key, 0)) {
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void TFormReport::closeEvent(QCloseEvent *e)
{
    // Frees the result rows at once; the window itself is deleted by Qt after the close is
    // accepted.
    m_table.clear();
    e->accept();
}

} // namespace business
