/*
 * Builds the fixed-asset windows (asset list, change list, monthly depreciation, monthly work
 * input) and registers them, along with the asset card modes, for the menu. Each window calls
 * begin() for its button and filter rows, adds its controls, then binds a grid to a dataset that
 * starts empty. Listing runs the same way throughout: a window composes a select with its own
 * conditions, and reload() adds the typed filter and fills the shared dataset, which export, print
 * and the row actions then read. The two month windows work on FA_Depreciation rows of the chosen
 * period, and the posting rules are left to the Depreciation class.
 */
#include "FA_ListForms.h"

#include "FA_ChangeForm.h"
#include "FormParts.h"
#include "Windows.h"
#include "ZW_JzpzForm.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/Periods.h"
#include "core/PartnerPosting.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/db/Transaction.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace accounting {

namespace {

const QString kTip = QStringLiteral("提示：");

// An amount column is read-only, shows two decimals and is summed in the footer; text() below
// gives neither decimals nor a sum, so figures such as rates and per-period values that make no
// sense added up go through text().
ui::DataGridColumn money(const char *f, const char *t) { return gridColumn(f, t, false, 2, ui::FooterKind::Sum); }
ui::DataGridColumn text(const char *f, const char *t, int width = 0)
{
    return gridColumn(f, t, false, -1, ui::FooterKind::None, width);
}
// Shared by the asset list and the change list. The change list puts a prefix before the titles,
// so a renamed title shows in both windows.
std::vector<ui::DataGridColumn> accountColumns()
{
    return {text("FaSubCode", "固定资产科目编码"), text("FaSubName", "固定资产科目"), text("AccDepSubCode", "累计折旧科目编码"),
            text("AccDepSubName", "累计折旧科目"), text("DepExpSubCode", "折旧费用科目编码"), text("DepExpSubName", "折旧费用科目")};
}

QSpinBox *spin(QWidget *owner, QBoxLayout *into, const char *name, int lo, int hi, int v, const QString &label)
{
    into->addWidget(new QLabel(label, owner));
    auto *s = new QSpinBox(owner);
    s->setObjectName(QLatin1String(name));
    // The range has to be set before the value: a new QSpinBox holds 0 to 99, so a year such as
    // 2024 set first would be cut to 99.
    s->setRange(lo, hi);
    s->setWrapping(false);
    s->setValue(v);
    into->addWidget(s);
    return s;
}

// Serves both month windows. workEditable opens CurWork alone for typing; the other columns stay
// read-only in either window. The first four columns are the ones the depreciation window freezes,
// so a change of order here also changes what stays in view there.
std::vector<ui::DataGridColumn> depreciationColumns(bool workEditable)
{
    ui::DataGridColumn audit = text("Audit", "审核");
    audit.column.tick = true;
    return {text("Period", "会计期间"), audit, text("TypeName", "资产类别"), text("FaCode", "资产编号"),
            text("FaName", "资产名称", 140), text("Specs", "型号规格"), text("UseDept", "使用部门"), text("UseState", "使用情况"),
            text("DepMode", "折旧方法"), text("WorkUnit", "工作量单位"), money("OrgValue", "原值"), text("LifeSpan", "预计使用期间数(工作量)"),
            gridColumn("CurWork", "本期工作量", workEditable, 2, ui::FooterKind::Sum), money("LastWork", "上期累计工作量"),
            money("AccDepPerid", "累计工作量(期间数)"), text("PerValue", "折旧额"), money("CurDepValue", "本期折旧"),
            money("LastDepValue", "上期累计折旧"), money("AccDepValue", "累计折旧"), money("RemainderValue", "净值"),
            text("DepExpSubName", "折旧费用科目"), text("AccDepSubName", "累计折旧科目"), text("AuditMan", "审核人"),
            text("VoucherWord", "凭证字"), text("VoucherNumber", "凭证编号", 140)};
}

} // namespace

// Defined here because destroying m_rows needs the complete db::Dataset type, which this file
// includes.
AssetGridWindow::~AssetGridWindow() = default;

// Has to be the first call of a window's constructor: it creates the two rows that tool(),
// filterCombo() and the other helpers add to, and stores the layout key used by buildGrid(). The
// window comes in as self because the same base serves plain widgets and dialogs alike. The
// returned layout is where the grid goes, below both rows.
QBoxLayout *AssetGridWindow::begin(QWidget *self, const char *name, const QString &title, const QString &layout)
{
    self->setObjectName(QLatin1String(name));
    self->setWindowTitle(title);
    layoutKey = layout;
    auto *root = new QVBoxLayout(self);
    m_tools = new QHBoxLayout;
    root->addLayout(m_tools);
    m_filters = new QHBoxLayout;
    root->addLayout(m_filters);
    return root;
}

void AssetGridWindow::buildGrid(QWidget *self, QBoxLayout *root, const QString &table, const QStringList &keys,
                                const std::vector<ui::DataGridColumn> &columns)
{
    m_rows = std::make_unique<db::Dataset>(DM().MainConnection, table, keys);
    // The condition 1=0 is never true, so this brings back the table's fields without a row. The
    // grid can then be bound and laid out before the first real listing.
    m_rows->load(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"));
    DBGridEh1 = new ui::DataGrid(self);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataset(*m_rows, columns);
    DBGridEh1->setFooterVisible(true);
    root->addWidget(DBGridEh1, 1);
    // The double click is connected only if m_openCurrent is already set, so listTools() must run
    // before the grid is built. The month windows do not set it, and a double click opens no card
    // there.
    if (m_openCurrent)
        QObject::connect(DBGridEh1, &QAbstractItemView::doubleClicked, self, m_openCurrent);
    if (!layoutKey.isEmpty())
        DM().ApplyGridLayout(*DBGridEh1, layoutKey);
}

QPushButton *AssetGridWindow::tool(QWidget *self, const QString &caption, const char *name, std::function<void()> f)
{
    auto *b = new QPushButton(caption, self);
    b->setObjectName(QLatin1String(name));
    m_tools->addWidget(b);
    // With self as the context object, Qt drops the connection when the window is destroyed, so
    // the captured pointers are not used after that.
    QObject::connect(b, &QPushButton::clicked, self, std::move(f));
    return b;
}

QComboBox *AssetGridWindow::filterCombo(QWidget *self, const QString &label, const char *name)
{
    m_filters->addWidget(new QLabel(label, self));
    auto *box = new QComboBox(self);
    box->setObjectName(QLatin1String(name));
    m_filters->addWidget(box);
    return box;
}

// The item's data carries the category code and its text the name. "全部" carries "%" as a marker:
// the listing methods compare with it and leave the category condition out, and do not pass it to
// a like.
QComboBox *AssetGridWindow::typeBox(QWidget *self)
{
    QComboBox *box = filterCombo(self, QStringLiteral("资产类别："), "ComboBox_Type");
    box->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    for (db::Rows r = DM().MainConnection.query(QStringLiteral("select BM,MC from FA_Type where QY_FLAG='T' order by BM")); r.next();)
        box->addItem(r.value(1).toString(), r.value(0).toString());
    return box;
}

QCheckBox *AssetGridWindow::filterCheck(QWidget *self, const QString &caption, const char *name)
{
    auto *box = new QCheckBox(caption, self);
    box->setObjectName(QLatin1String(name));
    m_filters->addWidget(box);
    return box;
}

void AssetGridWindow::filterBox(QWidget *self, const QString &label)
{
    m_filters->addWidget(new QLabel(label, self));
    Edit_Filter = new QLineEdit(self);
    Edit_Filter->setObjectName(QStringLiteral("Edit_Filter"));
    m_filters->addWidget(Edit_Filter);
}

// The closing step of a list window's constructor. It follows the window's own filters because it
// ends the filter row with a stretch, and it follows listTools() because the grid picks up the
// double-click action while it is built.
void AssetGridWindow::finishList(QWidget *self, QBoxLayout *root, const QString &filterLabel, const QString &table,
                                 const QStringList &keys, const std::vector<ui::DataGridColumn> &columns, std::function<void()> run)
{
    filterBox(self, filterLabel);
    m_filters->addStretch();
    buildGrid(self, root, table, keys, columns);
    QObject::connect(Edit_Filter, &QLineEdit::textChanged, self, [this, run = std::move(run)] {
        // Typing lists at once, even before the first 汇总. A change that leaves the box empty over
        // an empty grid runs nothing, so a window that has not listed yet does not load the whole
        // table.
        if (rows().rowCount() || !Edit_Filter->text().isEmpty())
            run();
    });
}

// The key of the month chosen in the two boxes, in the form FA_Depreciation.Period holds. Listing,
// deleting, auditing and voucher writing all take it from here, so they address the same rows.
QString AssetMonthWindow::period() const
{
    return periodOf(Edit_Year->value(), Edit_Month->value());
}

// Called after the window's buttons, since it closes the button row with a stretch. It only
// connects reload and does not run it; the constructors call LoadList() themselves once everything
// is set up.
void AssetMonthWindow::monthGrid(QWidget *self, QBoxLayout *root, bool workEditable, std::function<void()> reload)
{
    m_tools->addStretch();
    // The start month follows the server's date; the local clock stands in only when no valid
    // server date is held.
    const QDate today = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    Edit_Year = spin(self, m_filters, "Edit_Year", 1900, 9999, today.year(), QStringLiteral("年度："));
    Edit_Month = spin(self, m_filters, "Edit_Month", 1, 12, today.month(), QStringLiteral("月份："));
    filterBox(self, QStringLiteral("过滤(F1)："));
    // editingFinished comes on Enter or when the box loses focus, so typing 2024 does not query
    // for 2, 20 and 202 on the way. The filter box below uses textChanged instead and lists again
    // at each keystroke.
    QObject::connect(Edit_Year, &QSpinBox::editingFinished, self, reload);
    QObject::connect(Edit_Month, &QSpinBox::editingFinished, self, reload);
    QObject::connect(Edit_Filter, &QLineEdit::textChanged, self, reload);
    m_filters->addStretch();
    buildGrid(self, root, QStringLiteral("FA_Depreciation"), {QStringLiteral("Period"), QStringLiteral("FaCode")},
              depreciationColumns(workEditable));
}

// For 2024, 5 and "折旧" this gives "2024年5月固定资产折旧记录", the heading for export and print.
QString AssetMonthWindow::monthTitle(const QString &what) const
{
    return QStringLiteral("%1年%2月固定资产%3记录").arg(Edit_Year->value()).arg(Edit_Month->value()).arg(what);
}

// Returns true when the key was used up, so that the caller passes only the other keys to its base
// class.
bool AssetMonthWindow::filterKey(QKeyEvent *e)
{
    if (e->key() != Qt::Key_F1)
        return false;
    Edit_Filter->setFocus();
    return true;
}

void AssetGridWindow::exportRows(QWidget *self, const QString &title)
{
    // The headings are read from the grid at the moment of the export and keyed by field name, so
    // the sheet carries the titles the grid has then. The rows come from the dataset, that is,
    // from the last listing with its filters.
    QHash<QString, QString> labels;
    for (int i = 0; i < DBGridEh1->columnCountShown(); ++i)
        labels.insert(DBGridEh1->fieldName(i), DBGridEh1->gridColumn(i).column.title);
    core::ExportToExcel(self, core::DatasetSource(*m_rows, labels), title, QStringLiteral("黑体"), 18);
}

void AssetGridWindow::printRows(QWidget *self, const QString &title)
{
    QHash<QString, QString> labels;
    for (int i = 0; i < DBGridEh1->columnCountShown(); ++i)
        labels.insert(DBGridEh1->fieldName(i), DBGridEh1->gridColumn(i).column.title);
    core::PrintDataSet(self, title, QString(), QStringLiteral("制表日期：") + dateText(DM().Login.ServerDate), 0, 1, true, 9,
                       core::DatasetSource(*m_rows, labels));
}

// Expects the caller's select to end in its condition, without an order by, because the filter is
// appended to it. The values in params must match the question marks already in the select, in
// order. Blank filter text or an empty column list leaves the select as it is.
void AssetGridWindow::reload(const QString &select, QVariantList params, const QStringList &filterColumns, const QString &order)
{
    QString sql = select;
    const QString typed = Edit_Filter ? Edit_Filter->text().trimmed() : QString();
    if (!typed.isEmpty() && !filterColumns.isEmpty()) {
        const db::Dialect &d = DM().MainConnection.dialect();
        QStringList parts;
        for (const QString &c : filterColumns) {
            parts << d.likeClause(c);
            // One pattern is added per column, behind the caller's own values, which keeps the
            // positional order. For the select "... where Period=?" with "A1" typed and two filter
            // columns, the values are the period, then the pattern for A1 twice.
            params << db::Dialect::containsPattern(typed);
        }
        // The filter joins an existing where with "and", or starts one: the asset list without
        // conditions gets " where (", a month listing " and (". The parentheses are needed because
        // "and" binds tighter than "or"; without them a match in the second column would bring in
        // rows of other months.
        sql += (sql.contains(QLatin1String(" where "), Qt::CaseInsensitive) ? QStringLiteral(" and (") : QStringLiteral(" where ("))
               + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    m_rows->load(sql + QLatin1Char(' ') + order, params);
}

void openAssetCard(QWidget *owner, AssetCard::Mode mode, const QString &code)
{
    // The card in each mode is a menu command of its own, with its own right.
    const char *menu = mode == AssetCard::Mode::Add ? "FA_Add" : mode == AssetCard::Mode::Cut ? "FA_Cut" : "FA_Edit";
    if (core::lacksMenuRight(QLatin1String(menu), owner))
        return;
    // The card is owned here and destroyed when the modal run ends. An empty code, as 增加 passes or
    // as results when no row is current, opens the card without an asset. The list behind is not
    // run again here.
    std::unique_ptr<TFormFA_Change> w(TFormFA_Change::CreateByMode(owner, code, mode));
    ui::dialogs().runModal(*w);
}

void AssetGridWindow::listTools(QWidget *self, const QString &codeColumn, std::function<void()> run)
{
    // Gives the asset code of the current row, or an empty string when there is none. It is
    // evaluated at the click, not when the button is made, as the grid does not exist yet at that
    // point. The grid's row number is translated by datasetRow() before the dataset is read.
    auto current = [this, codeColumn] {
        const QModelIndex i = DBGridEh1 ? DBGridEh1->currentIndex() : QModelIndex();
        return i.isValid() ? rows().value(DBGridEh1->datasetRow(i.row()), codeColumn).toString() : QString();
    };
    // Kept in the member as well as given to 修改, so that buildGrid() can connect the same action
    // to the double click.
    m_openCurrent = [self, current] { openAssetCard(self, AssetCard::Mode::Edit, current()); };
    tool(self, QStringLiteral("汇总[&H]"), "tbHZ", std::move(run));
    tool(self, QStringLiteral("增加[&A]"), "tbAdd", [self] { openAssetCard(self, AssetCard::Mode::Add, QString()); });
    tool(self, QStringLiteral("减少[&C]"), "tbCut", [self, current] { openAssetCard(self, AssetCard::Mode::Cut, current()); });
    tool(self, QStringLiteral("修改[&M]"), "tbEdit", m_openCurrent);
    tool(self, QStringLiteral("表栏[&B]"), "tbBL", [this] { DM().ShowGridSetup(*DBGridEh1, layoutKey); });
    tool(self, QStringLiteral("导出[&O]"), "tbDC", [this, self] { exportRows(self, self->windowTitle()); });
    tool(self, QStringLiteral("打印[&P]"), "tbPrint", [this, self] { printRows(self, self->windowTitle()); });
    tool(self, QStringLiteral("退出[&E]"), "tbExit", [self] { self->close(); });
    m_tools->addStretch();
}

// ---- 固定资产清单 ----

TFormFA_List::TFormFA_List(QWidget *parent) : QWidget(parent)
{
    // The calls follow the order the base needs: begin(), buttons, filters, finishList(). No query
    // for assets runs here; the grid stays empty until 汇总 is pressed or something is typed in the
    // filter.
    QBoxLayout *root = begin(this, "TFormFA_List", QStringLiteral("固定资产清单"), QStringLiteral("FA_List"));
    listTools(this, QStringLiteral("Code"), [this] { tbHZClick(); });
    ComboBox_Type = typeBox(this);
    ComboBox_State = filterCombo(this, QStringLiteral("使用情况："), "ComboBox_State");
    // These texts are compared with FA_Info.UseState as they stand, so they must equal the stored
    // values exactly. "全部" is only a marker for no condition.
    ComboBox_State->addItems({QStringLiteral("全部"), QStringLiteral("使用中"), QStringLiteral("未使用"), QStringLiteral("不需用"),
                              QStringLiteral("经营性租出")});
    ComboBox_Dept = filterCombo(this, QStringLiteral("使用部门："), "ComboBox_Dept");
    ComboBox_Dept->addItem(QStringLiteral("全部"));
    for (db::Rows r = DM().MainConnection.query(QStringLiteral("select MC from BM_BM where QY_FLAG='T' and CC=0 order by BM")); r.next();)
        ComboBox_Dept->addItem(r.value(0).toString());
    CheckBox_In = filterCheck(this, QStringLiteral("在册"), "CheckBox_In");
    // With only 在册 ticked, the first listing leaves out the retired assets.
    CheckBox_In->setChecked(true);
    CheckBox_Out = filterCheck(this, QStringLiteral("退役"), "CheckBox_Out");
    std::vector<ui::DataGridColumn> cols{
        text("InState", "在册状态"), text("TypeName", "资产类别"), text("Code", "资产编号"), text("Name", "资产名称", 140),
        text("Specs", "型号规格"), text("Factory", "生产厂家"), text("ProductionDate", "出厂日期"), text("Uses", "经济用途"),
        text("Locat", "存放位置"), text("UseState", "使用情况"), text("UseDept", "使用部门"), text("Remark", "备注"),
        text("AddMode", "增加方式"), text("DepMode", "折旧方法"), money("OrgValue", "原值"), money("AccDepValue", "累计折旧"),
        money("RemainderValue", "净值"), text("NetRate", "净残值率(%)"), money("NetValue", "预计净残值"),
        text("LifeSpan", "预计使用期间数(工作量)"), text("WorkUnit", "工作量单位"), text("LastDepPerid", "入账前已提折旧期间数"),
        money("LastDepValue", "入账前已提折旧"), text("AccDepPerid", "累计折旧期间数"), text("PerRate", "折旧率(%)"),
        text("PerValue", "折旧额")};
    for (const ui::DataGridColumn &c : accountColumns())
        cols.push_back(c);
    finishList(this, root, QStringLiteral("过    滤："), QStringLiteral("FA_Info"), {QStringLiteral("Code")}, cols, [this] { tbHZClick(); });
}

// Conditions and values are collected in step, each "?" together with its value, so the positions
// agree when both go to reload().
void TFormFA_List::tbHZClick()
{
    QStringList where;
    QVariantList p;
    if (ComboBox_Type->currentData().toString() != QLatin1String("%")) {
        where << QStringLiteral("TypeCode=?");
        p << ComboBox_Type->currentData();
    }
    if (ComboBox_State->currentText() != QStringLiteral("全部")) {
        where << QStringLiteral("UseState=?");
        p << ComboBox_State->currentText();
    }
    if (ComboBox_Dept->currentText() != QStringLiteral("全部")) {
        where << QStringLiteral("UseDept=?");
        p << ComboBox_Dept->currentText();
    }
    // The state matters only when exactly one box is ticked. Both ticked and neither ticked mean
    // the same: no condition, so assets in either state are listed.
    if (CheckBox_In->isChecked() != CheckBox_Out->isChecked()) {
        where << QStringLiteral("InState=?");
        p << (CheckBox_In->isChecked() ? QStringLiteral("在册") : QStringLiteral("退役"));
    }
    QString sql = QStringLiteral("select * from FA_Info");
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    reload(sql, p, {QStringLiteral("Code"), QStringLiteral("Name")}, QStringLiteral("order by Code"));
}

// ---- 固定资产变动情况 ----

TFormFA_Changes::TFormFA_Changes(QWidget *parent) : QWidget(parent)
{
    QBoxLayout *root = begin(this, "TFormFA_Changes", QStringLiteral("固定资产变动情况"), QStringLiteral("FA_Changes"));
    listTools(this, QStringLiteral("FaCode"), [this] { tbHZClick(); });
    ComboBox_Period = new QComboBox(this);
    ComboBox_Period->setObjectName(QStringLiteral("ComboBox_Period"));
    core::FillPeriodCombo(ComboBox_Period);
    m_filters->addWidget(ComboBox_Period);
    // The period starts out as 1 January of the current year up to today: on 2024-05-20 that is
    // 2024-01-01 to 2024-05-20.
    const QDate today = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    DateTimePicker1 = new QDateEdit(QDate(today.year(), 1, 1), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new QDateEdit(today, this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    // textActivated is sent only when the operator picks an item, not when code changes the box,
    // so filling the periods leaves the default dates alone.
    connect(ComboBox_Period, &QComboBox::textActivated, this,
            [this](const QString &t) { DM().ApplyPeriod(t, DateTimePicker1, DateTimePicker2); });
    m_filters->addWidget(new QLabel(QStringLiteral("日期："), this));
    m_filters->addWidget(DateTimePicker1);
    m_filters->addWidget(new QLabel(QStringLiteral("至"), this));
    m_filters->addWidget(DateTimePicker2);
    ComboBox_Type = typeBox(this);
    CheckBox_NoVoucher = filterCheck(this, QStringLiteral("未记账"), "CheckBox_NoVoucher");
    std::vector<ui::DataGridColumn> cols{
        gridColumn("ChangeDate", "变动日期", false), text("ChangeType", "变动方式"), text("VoucherWord", "凭证字"),
        text("VoucherNumber", "凭证编号", 140), text("FaCode", "资产编号"), text("FaName", "资产名称", 140), text("Specs", "型号规格"),
        text("Factory", "生产厂家"), text("Remark", "备注"), money("OrgValueDedit", "原值|借方"), money("OrgValueCredit", "原值|贷方"),
        money("AccDepDedit", "累计折旧|借方"), money("AccDepCredit", "累计折旧|贷方"), text("LifeSpan", "预计使用期间数(工作量)"),
        money("NetValue", "预计净残值"), text("DepMode", "变动后|折旧方法"), text("UseState", "变动后|使用情况"),
        text("UseDept", "变动后|使用部门"), text("Locat", "变动后|存放位置")};
    // Taken by value because the title is changed. The prefix marks these accounts as the ones
    // valid after the change, like the four columns before them.
    for (ui::DataGridColumn c : accountColumns()) {
        c.column.title = QStringLiteral("变动后|") + c.column.title;
        cols.push_back(c);
    }
    // Relies on ChangeDate being the first column of the list; a column put before it would get
    // the date display instead.
    cols.front().date = true;
    // An asset can have many changes, so its code alone does not identify a row; the date and the
    // kind of change complete the key.
    finishList(this, root, QStringLiteral("过滤："), QStringLiteral("FA_Change"),
               {QStringLiteral("FaCode"), QStringLiteral("ChangeDate"), QStringLiteral("ChangeType")}, cols, [this] { tbHZClick(); });
}

void TFormFA_Changes::tbHZClick()
{
    db::Connection &c = DM().MainConnection;
    QString sql = QStringLiteral("select * from FA_Change where ChangeDate>=? and ChangeDate<?");
    // The end is the midnight after the last day, compared with "<", so changes with a time of day
    // on that last day still count. For 2024-01-01 to 2024-03-31 the bounds are 2024-01-01 00:00
    // and 2024-04-01 00:00, and a change at 15:20 on 31 March is listed. An empty QTime with a
    // valid date means midnight.
    QVariantList p{c.toDb(QDateTime(DateTimePicker1->date(), QTime())), c.toDb(QDateTime(DateTimePicker2->date().addDays(1), QTime()))};
    if (ComboBox_Type->currentData().toString() != QLatin1String("%")) {
        sql += QStringLiteral(" and TypeCode=?");
        p << ComboBox_Type->currentData();
    }
    // A change without a voucher may hold either an empty text or null, and an equality test alone
    // would miss the null rows.
    if (CheckBox_NoVoucher->isChecked())
        sql += QStringLiteral(" and (VoucherNumber='' or VoucherNumber is null)");
    reload(sql, p, {QStringLiteral("FaCode"), QStringLiteral("FaName"), QStringLiteral("ChangeType")},
           QStringLiteral("order by ChangeDate,FaCode"));
}

// ---- 固定资产折旧 ----

TFormFA_Depreciation::TFormFA_Depreciation(QWidget *parent) : QWidget(parent)
{
    QBoxLayout *root = begin(this, "TFormFA_Depreciation", QStringLiteral("固定资产折旧"), QStringLiteral("FA_Depreciation"));
    tool(this, QStringLiteral("生成折旧"), "btGenerate", [this] { btGenerateClick(); });
    tool(this, QStringLiteral("删除"), "btDeleteRow", [this] { btDeleteRowClick(); });
    tool(this, QStringLiteral("全部删除"), "btDeleteAll", [this] { btDeleteAllClick(); });
    tool(this, QStringLiteral("审核通过"), "btOK", [this] { btOKClick(); });
    tool(this, QStringLiteral("取消审核"), "btNotOK", [this] { btNotOKClick(); });
    tool(this, QStringLiteral("生成凭证"), "btVoucher", [this] { btVoucherClick(); });
    tool(this, QStringLiteral("表栏[&B]"), "tbBL", [this] { DM().ShowGridSetup(*DBGridEh1, layoutKey); });
    tool(this, QStringLiteral("导出[&D]"), "tbDC", [this] { exportRows(this, monthTitle(QStringLiteral("折旧"))); });
    tool(this, QStringLiteral("打印[&P]"), "tbPrint", [this] { printRows(this, monthTitle(QStringLiteral("折旧"))); });
    tool(this, QStringLiteral("退出[&E]"), "tbExit", [this] { close(); });
    monthGrid(this, root, false, [this] { LoadList(); });
    // Keeps period, audit mark, category and asset code in view while the wide grid is scrolled
    // sideways.
    DBGridEh1->setFrozenColumns(4);
    ui::ButtonCell voucher;
    voucher.shown = true;
    voucher.name = QStringLiteral("btVoucherNumber");
    (new ui::CellEditors(DBGridEh1))->setButton(QStringLiteral("VoucherNumber"), [this](int row) {
        // The row handed in is used directly on the dataset, without datasetRow(). Rows that have
        // no voucher yet have nothing to show, so the button does nothing there.
        const QString n = rows().value(row, QStringLiteral("VoucherNumber")).toString();
        if (n.isEmpty())
            return;
        std::unique_ptr<TFormZW_JzpzShow> d(TFormZW_JzpzShow::CreateByID(this, n));
        ui::dialogs().runModal(*d);
    }, voucher);
    LoadList();
}

// Lists the chosen month under the typed filter. Besides the month and filter boxes, each action
// of this window calls it, so that the grid shows what the database holds afterwards.
void TFormFA_Depreciation::LoadList()
{
    reload(QStringLiteral("select * from FA_Depreciation where Period=?"), {period()},
           {QStringLiteral("FaCode"), QStringLiteral("FaName")}, QStringLiteral("order by UseDept,FaCode"));
}

void TFormFA_Depreciation::keyPressEvent(QKeyEvent *e)
{
    if (!filterKey(e))
        QWidget::keyPressEvent(e);
}

namespace {

// Runs a whole-month action, showing its refusal or failure.
template <class F>
bool act(QWidget *w, const QString &failure, F &&f)
{
    // A PostingRefused carries a message meant for the operator and is shown alone; a database
    // error is shown as the reason under the caller's failure text. Other exceptions pass through.
    // The result is true only when the action ran to its end.
    try {
        f();
        return true;
    } catch (const core::PostingRefused &e) {
        BLL_2::ShowMsg(w, e.message(), kTip, ui::Icon::Warning);
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(w, failure, e.message());
    }
    return false;
}

bool ask(QWidget *w, const QString &q)
{
    // Only Yes counts as consent; any other answer stops the action.
    return BLL_2::ShowMsg(w, q, kTip, ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No) == ui::Button::Yes;
}

// A whole-month step of the window's month: its refusal shown, else asked,
// run and the month listed again.
void monthStep(TFormFA_Depreciation &w, QString (Depreciation::*refusalOf)(const QString &), const char *question,
               const char *failure, const std::function<void(Depreciation &, const QString &)> &run)
{
    // The period is read once, so the refusal check, the action and the month the operator was
    // asked about are the same. refusalOf is a pointer to a Depreciation method that returns the
    // reason against the step, or an empty string when it may go ahead.
    Depreciation d(DM().MainConnection);
    const QString period = w.period();
    if (const QString refusal = (d.*refusalOf)(period); !refusal.isEmpty()) {
        BLL_2::ShowMsg(&w, refusal, kTip, ui::Icon::Warning);
        return;
    }
    if (!ask(&w, QString::fromUtf8(question)))
        return;
    act(&w, QString::fromUtf8(failure), [&] { run(d, period); });
    // Runs after a failure too, so the grid shows the stored state and not the one expected from
    // the step.
    w.LoadList();
}

} // namespace

void TFormFA_Depreciation::btGenerateClick()
{
    Depreciation d(DM().MainConnection);
    act(this, QStringLiteral("生成折旧失败！"), [&] { d.generate(Edit_Year->value(), Edit_Month->value(), DM().Login.ServerDate); });
    LoadList();
}

void TFormFA_Depreciation::btDeleteRowClick()
{
    const QModelIndex i = DBGridEh1->currentIndex();
    if (!i.isValid())
        return;
    const int r = DBGridEh1->datasetRow(i.row());
    // This goes by the audit mark as last listed and spares the question for a row that is plainly
    // closed.
    if (rows().value(r, QStringLiteral("Audit")).toString() == QLatin1String("T")) {
        BLL_2::ShowMsg(this, QStringLiteral("当前行固定资产折旧记录已审核，不能删除！"), kTip, ui::Icon::Warning);
        return;
    }
    if (!ask(this, QStringLiteral("您确信要删除当前行固定资产折旧记录吗?")))
        return;
    Depreciation d(DM().MainConnection);
    const QString code = rows().value(r, QStringLiteral("FaCode")).toString();
    bool gone = false;
    act(this, QStringLiteral("删除失败！"), [&] { gone = d.deleteRow(period(), code); });
    if (!gone)
        BLL_2::ShowMsg(this, QStringLiteral("当前行固定资产折旧记录已审核，不能删除！"), kTip, ui::Icon::Warning);
    LoadList();
}

void TFormFA_Depreciation::btDeleteAllClick()
{
    monthStep(*this, &Depreciation::deleteAllRefusal, "您确信要删除本期固定资产折旧记录吗?", "删除失败！",
              [](Depreciation &d, const QString &period) { d.deleteAll(period); });
}

void TFormFA_Depreciation::btOKClick()
{
    // The operator's name goes along with the audit, while the withdrawal below needs only the
    // period.
    monthStep(*this, &Depreciation::auditRefusal, "您确信要审核通过本期的固定资产折旧记录吗?", "审核失败！",
              [](Depreciation &d, const QString &period) { d.audit(period, DM().Login.OperatorName); });
}

void TFormFA_Depreciation::btNotOKClick()
{
    monthStep(*this, &Depreciation::unauditRefusal, "您确信要取消审核本期的固定资产折旧记录吗?", "取消审核失败！",
              [](Depreciation &d, const QString &period) { d.unaudit(period); });
}

void TFormFA_Depreciation::btVoucherClick()
{
    Depreciation d(DM().MainConnection);
    // The order matters: first the reason against a voucher, then the writing, and settleVoucher()
    // last, because it needs the number the writing returned.
    if (const QString r = d.voucherRefusal(period()); !r.isEmpty()) {
        BLL_2::ShowMsg(this, r, kTip, ui::Icon::Warning);
        return;
    }
    const std::optional<QString> number = writeAndShowVoucher(this, [&] {
        TFormDM &dm = DM();
        return d.writeVoucher(period(), dm.Login.ServerDate, dm.Login.OperatorCode, dm.Login.OperatorName);
    });
    // No number means the writing failed and writeAndShowVoucher() has already shown why, so the
    // depreciation rows are not tied to a voucher.
    if (!number)
        return;
    act(this, QStringLiteral("生成记账凭证失败！"), [&] { d.settleVoucher(period(), *number); });
    LoadList();
}

// ---- 月工作量输入 ----

TFormFA_InputWork::TFormFA_InputWork(QWidget *owner) : QDialog(owner)
{
    QBoxLayout *root = begin(this, "TFormFA_InputWork", QStringLiteral("月工作量输入"), QStringLiteral("FA_InputWork"));
    // Export and print take the rows as saved.
    tool(this, QStringLiteral("保存[&S]"), "tbSave", [this] { tbSaveClick(); });
    tool(this, QStringLiteral("导出[&O]"), "tbDC", [this] {
        // The save is silent on success, and a failed save stops the export, so the sheet does not
        // show figures the database refused. Printing follows the same rule.
        if (tbSaveClick(true))
            exportRows(this, monthTitle(QStringLiteral("工作量")));
    });
    tool(this, QStringLiteral("打印[&P]"), "tbPrint", [this] {
        if (tbSaveClick(true))
            printRows(this, monthTitle(QStringLiteral("工作量")));
    });
    tool(this, QStringLiteral("退出[&E]"), "tbExit", [this] { reject(); });
    monthGrid(this, root, true, [this] { LoadList(); });
    // A row audited meanwhile is not written over.
    rows().setGuardColumns({QStringLiteral("Audit")});
    // Refuses typing in a row whose loaded audit mark is "T". The guard column above covers the
    // other case, a row audited by someone else after it was listed.
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &, const QVariant &) {
        return rows().value(row, QStringLiteral("Audit")).toString() != QLatin1String("T");
    };
    DBGridEh1->datasetModel()->onEdited = [this](int row, const QString &field) {
        // Only a new CurWork value calls for recalculation. The row goes to
        // Depreciation::workChanged() in the dataset itself, so its results are still unsaved
        // until tbSaveClick().
        if (field.compare(QLatin1String("CurWork"), Qt::CaseInsensitive) == 0)
            Depreciation(DM().MainConnection).workChanged(rows(), row);
    };
    resize(900, 480);
    LoadList();
}

void TFormFA_InputWork::LoadList()
{
    db::Connection &c = DM().MainConnection;
    // The month's rows come from the one generation of the depreciation window.
    if (!c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=?"), {period()}).isValid()) {
        Depreciation d(c);
        act(this, QStringLiteral("生成折旧失败！"), [&] { d.generate(Edit_Year->value(), Edit_Month->value(), DM().Login.ServerDate); });
    }
    // Also runs when the generation failed; the reason has been shown by then and the grid lists
    // what is there. Only assets depreciated by work done are offered, as the others need no
    // monthly figure.
    reload(QStringLiteral("select * from FA_Depreciation where Period=? and DepMode=?"), {period(), QStringLiteral("工作量法")},
           {QStringLiteral("FaCode"), QStringLiteral("FaName")}, QStringLiteral("order by UseDept,FaCode"));
}

bool TFormFA_InputWork::tbSaveClick(bool silent)
{
    return saveAssetRows(this, rows(), silent);
}

void TFormFA_InputWork::keyPressEvent(QKeyEvent *e)
{
    // Three stages: F1 goes to the filter, then dialogKey() has its turn, and only a key neither
    // of them took reaches QDialog.
    if (!filterKey(e) && !dialogKey(*this, e))
        QDialog::keyPressEvent(e);
}

// ---- registry ----

void registerAssetWindows()
{
    // The window code doubles as the name of the menu right. For the three card modes these are
    // the names openAssetCard() checks, so the menu and the buttons of the lists depend on the
    // same rights.
    auto modal = [](const char *code, const char *caption, std::function<QWidget *(QWidget *)> f) {
        core::WindowEntry e;
        e.code = QLatin1String(code);
        e.caption = QString::fromUtf8(caption);
        e.menuRight = e.code;
        e.mode = core::OpenMode::Modal;
        e.factory = std::move(f);
        core::registerWindow(std::move(e));
    };
    // From the menu the card is constructed directly, with a mode but no asset code; the lists go
    // through CreateByMode() to bring the current asset along.
    modal("FA_Add", "固定资产增加", [](QWidget *p) -> QWidget * { return new TFormFA_Change(p, AssetCard::Mode::Add); });
    modal("FA_Cut", "固定资产减少", [](QWidget *p) -> QWidget * { return new TFormFA_Change(p, AssetCard::Mode::Cut); });
    modal("FA_Edit", "固定资产修改", [](QWidget *p) -> QWidget * { return new TFormFA_Change(p, AssetCard::Mode::Edit); });
    modal("FA_InputWork", "月工作量输入", [](QWidget *p) -> QWidget * { return new TFormFA_InputWork(p); });
    // Differs from modal() only in leaving e.mode at the default of WindowEntry.
    auto child = [](const char *code, const char *caption, std::function<QWidget *(QWidget *)> f) {
        core::WindowEntry e;
        e.code = QLatin1String(code);
        e.caption = QString::fromUtf8(caption);
        e.menuRight = e.code;
        e.factory = std::move(f);
        core::registerWindow(std::move(e));
    };
    child("FA_Depreciation", "固定资产折旧", [](QWidget *p) -> QWidget * { return new TFormFA_Depreciation(p); });
    child("FA_List", "固定资产清单", [](QWidget *p) -> QWidget * { return new TFormFA_List(p); });
    child("FA_Changes", "固定资产变动情况", [](QWidget *p) -> QWidget * { return new TFormFA_Changes(p); });
}

} // namespace accounting
