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

ui::DataGridColumn money(const char *f, const char *t) { return gridColumn(f, t, false, 2, ui::FooterKind::Sum); }
ui::DataGridColumn text(const char *f, const char *t, int width = 0)
{
    return gridColumn(f, t, false, -1, ui::FooterKind::None, width);
}
std::vector<ui::DataGridColumn> accountColumns()
{
    return {text("FaSubCode", "固定资产科目编码"), text("FaSubName", "固定资产科目"), text("AccDepSubCode", "累计折旧科目编码"),
            text("AccDepSubName", "累计折旧科目"), text("DepExpSubCode", "折旧费用科目编码"), text("DepExpSubName", "折旧费用科目")};
}

void fillTypes(QComboBox *box)
{
    box->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    for (db::Rows r = DM().MainConnection.query(QStringLiteral("select BM,MC from FA_Type where QY_FLAG='T' order by BM")); r.next();)
        box->addItem(r.value(1).toString(), r.value(0).toString());
}

QSpinBox *spin(QWidget *owner, QBoxLayout *into, const char *name, int lo, int hi, int v, const QString &label)
{
    into->addWidget(new QLabel(label, owner));
    auto *s = new QSpinBox(owner);
    s->setObjectName(QLatin1String(name));
    s->setRange(lo, hi);
    s->setWrapping(false);
    s->setValue(v);
    into->addWidget(s);
    return s;
}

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

void AssetGridWindow::buildGrid(QWidget *self, QBoxLayout *root, const QString &table, const QStringList &keys,
                                const std::vector<ui::DataGridColumn> &columns)
{
    m_rows = std::make_unique<db::Dataset>(DM().MainConnection, table, keys);
    m_rows->load(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"));
    DBGridEh1 = new ui::DataGrid(self);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataset(*m_rows, columns);
    DBGridEh1->setFooterVisible(true);
    root->addWidget(DBGridEh1, 1);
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
    QObject::connect(b, &QPushButton::clicked, self, std::move(f));
    return b;
}

void AssetGridWindow::filterBox(QWidget *self, QBoxLayout *row, const QString &label)
{
    row->addWidget(new QLabel(label, self));
    Edit_Filter = new QLineEdit(self);
    Edit_Filter->setObjectName(QStringLiteral("Edit_Filter"));
    row->addWidget(Edit_Filter);
}

void AssetGridWindow::rerunOnFilter(QWidget *self, std::function<void()> run)
{
    QObject::connect(Edit_Filter, &QLineEdit::textChanged, self, [this, run = std::move(run)] {
        if (rows().rowCount() || !Edit_Filter->text().isEmpty())
            run();
    });
}

void AssetGridWindow::monthFilters(QWidget *self, QBoxLayout *row, QSpinBox *&year, QSpinBox *&month,
                                   std::function<void()> reload)
{
    const QDate today = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    year = spin(self, row, "Edit_Year", 1900, 9999, today.year(), QStringLiteral("年度："));
    month = spin(self, row, "Edit_Month", 1, 12, today.month(), QStringLiteral("月份："));
    filterBox(self, row, QStringLiteral("过滤(F1)："));
    QObject::connect(year, &QSpinBox::editingFinished, self, reload);
    QObject::connect(month, &QSpinBox::editingFinished, self, reload);
    QObject::connect(Edit_Filter, &QLineEdit::textChanged, self, reload);
}

void AssetGridWindow::exportRows(QWidget *self, const QString &title)
{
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

void AssetGridWindow::reload(const QString &select, QVariantList params, const QStringList &filterColumns, const QString &order)
{
    QString sql = select;
    const QString typed = Edit_Filter ? Edit_Filter->text().trimmed() : QString();
    if (!typed.isEmpty() && !filterColumns.isEmpty()) {
        const db::Dialect &d = DM().MainConnection.dialect();
        QStringList parts;
        for (const QString &c : filterColumns) {
            parts << d.likeClause(c);
            params << db::Dialect::containsPattern(typed);
        }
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
    std::unique_ptr<TFormFA_Change> w(TFormFA_Change::CreateByMode(owner, code, mode));
    ui::dialogs().runModal(*w);
}

void AssetGridWindow::listTools(QWidget *self, const QString &codeColumn, std::function<void()> run)
{
    auto current = [this, codeColumn] {
        const QModelIndex i = DBGridEh1 ? DBGridEh1->currentIndex() : QModelIndex();
        return i.isValid() ? rows().value(DBGridEh1->datasetRow(i.row()), codeColumn).toString() : QString();
    };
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
    setObjectName(QStringLiteral("TFormFA_List"));
    setWindowTitle(QStringLiteral("固定资产清单"));
    layoutKey = QStringLiteral("FA_List");
    auto *root = new QVBoxLayout(this);
    m_tools = new QHBoxLayout;
    root->addLayout(m_tools);
    listTools(this, QStringLiteral("Code"), [this] { tbHZClick(); });
    auto *filters = new QHBoxLayout;
    root->addLayout(filters);
    filters->addWidget(new QLabel(QStringLiteral("资产类别："), this));
    ComboBox_Type = new QComboBox(this);
    ComboBox_Type->setObjectName(QStringLiteral("ComboBox_Type"));
    fillTypes(ComboBox_Type);
    filters->addWidget(ComboBox_Type);
    filters->addWidget(new QLabel(QStringLiteral("使用情况："), this));
    ComboBox_State = new QComboBox(this);
    ComboBox_State->setObjectName(QStringLiteral("ComboBox_State"));
    ComboBox_State->addItems({QStringLiteral("全部"), QStringLiteral("使用中"), QStringLiteral("未使用"), QStringLiteral("不需用"),
                              QStringLiteral("经营性租出")});
    filters->addWidget(ComboBox_State);
    filters->addWidget(new QLabel(QStringLiteral("使用部门："), this));
    ComboBox_Dept = new QComboBox(this);
    ComboBox_Dept->setObjectName(QStringLiteral("ComboBox_Dept"));
    ComboBox_Dept->addItem(QStringLiteral("全部"));
    for (db::Rows r = DM().MainConnection.query(QStringLiteral("select MC from BM_BM where QY_FLAG='T' and CC=0 order by BM")); r.next();)
        ComboBox_Dept->addItem(r.value(0).toString());
    filters->addWidget(ComboBox_Dept);
    CheckBox_In = new QCheckBox(QStringLiteral("在册"), this);
    CheckBox_In->setObjectName(QStringLiteral("CheckBox_In"));
    CheckBox_In->setChecked(true);
    CheckBox_Out = new QCheckBox(QStringLiteral("退役"), this);
    CheckBox_Out->setObjectName(QStringLiteral("CheckBox_Out"));
    filters->addWidget(CheckBox_In);
    filters->addWidget(CheckBox_Out);
    filterBox(this, filters, QStringLiteral("过    滤："));
    filters->addStretch();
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
    buildGrid(this, root, QStringLiteral("FA_Info"), {QStringLiteral("Code")}, cols);
    rerunOnFilter(this, [this] { tbHZClick(); });
}

TFormFA_List::~TFormFA_List() = default;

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
    setObjectName(QStringLiteral("TFormFA_Changes"));
    setWindowTitle(QStringLiteral("固定资产变动情况"));
    layoutKey = QStringLiteral("FA_Changes");
    auto *root = new QVBoxLayout(this);
    m_tools = new QHBoxLayout;
    root->addLayout(m_tools);
    listTools(this, QStringLiteral("FaCode"), [this] { tbHZClick(); });
    auto *filters = new QHBoxLayout;
    root->addLayout(filters);
    ComboBox_Period = new QComboBox(this);
    ComboBox_Period->setObjectName(QStringLiteral("ComboBox_Period"));
    core::FillPeriodCombo(ComboBox_Period);
    filters->addWidget(ComboBox_Period);
    const QDate today = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    DateTimePicker1 = new QDateEdit(QDate(today.year(), 1, 1), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new QDateEdit(today, this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    connect(ComboBox_Period, &QComboBox::textActivated, this,
            [this](const QString &t) { DM().ApplyPeriod(t, DateTimePicker1, DateTimePicker2); });
    filters->addWidget(new QLabel(QStringLiteral("日期："), this));
    filters->addWidget(DateTimePicker1);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    filters->addWidget(DateTimePicker2);
    filters->addWidget(new QLabel(QStringLiteral("资产类别："), this));
    ComboBox_Type = new QComboBox(this);
    ComboBox_Type->setObjectName(QStringLiteral("ComboBox_Type"));
    fillTypes(ComboBox_Type);
    filters->addWidget(ComboBox_Type);
    CheckBox_NoVoucher = new QCheckBox(QStringLiteral("未记账"), this);
    CheckBox_NoVoucher->setObjectName(QStringLiteral("CheckBox_NoVoucher"));
    filters->addWidget(CheckBox_NoVoucher);
    filterBox(this, filters, QStringLiteral("过滤："));
    filters->addStretch();
    std::vector<ui::DataGridColumn> cols{
        gridColumn("ChangeDate", "变动日期", false), text("ChangeType", "变动方式"), text("VoucherWord", "凭证字"),
        text("VoucherNumber", "凭证编号", 140), text("FaCode", "资产编号"), text("FaName", "资产名称", 140), text("Specs", "型号规格"),
        text("Factory", "生产厂家"), text("Remark", "备注"), money("OrgValueDedit", "原值|借方"), money("OrgValueCredit", "原值|贷方"),
        money("AccDepDedit", "累计折旧|借方"), money("AccDepCredit", "累计折旧|贷方"), text("LifeSpan", "预计使用期间数(工作量)"),
        money("NetValue", "预计净残值"), text("DepMode", "变动后|折旧方法"), text("UseState", "变动后|使用情况"),
        text("UseDept", "变动后|使用部门"), text("Locat", "变动后|存放位置")};
    for (ui::DataGridColumn c : accountColumns()) {
        c.column.title = QStringLiteral("变动后|") + c.column.title;
        cols.push_back(c);
    }
    cols.front().date = true;
    buildGrid(this, root, QStringLiteral("FA_Change"),
              {QStringLiteral("FaCode"), QStringLiteral("ChangeDate"), QStringLiteral("ChangeType")}, cols);
    rerunOnFilter(this, [this] { tbHZClick(); });
}

TFormFA_Changes::~TFormFA_Changes() = default;

void TFormFA_Changes::tbHZClick()
{
    db::Connection &c = DM().MainConnection;
    QString sql = QStringLiteral("select * from FA_Change where ChangeDate>=? and ChangeDate<?");
    QVariantList p{c.toDb(QDateTime(DateTimePicker1->date(), QTime())), c.toDb(QDateTime(DateTimePicker2->date().addDays(1), QTime()))};
    if (ComboBox_Type->currentData().toString() != QLatin1String("%")) {
        sql += QStringLiteral(" and TypeCode=?");
        p << ComboBox_Type->currentData();
    }
    if (CheckBox_NoVoucher->isChecked())
        sql += QStringLiteral(" and (VoucherNumber='' or VoucherNumber is null)");
    reload(sql, p, {QStringLiteral("FaCode"), QStringLiteral("FaName"), QStringLiteral("ChangeType")},
           QStringLiteral("order by ChangeDate,FaCode"));
}

// ---- 固定资产折旧 ----

TFormFA_Depreciation::TFormFA_Depreciation(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFormFA_Depreciation"));
    setWindowTitle(QStringLiteral("固定资产折旧"));
    layoutKey = QStringLiteral("FA_Depreciation");
    auto *root = new QVBoxLayout(this);
    m_tools = new QHBoxLayout;
    root->addLayout(m_tools);
    tool(this, QStringLiteral("生成折旧"), "btGenerate", [this] { btGenerateClick(); });
    tool(this, QStringLiteral("删除"), "btDeleteRow", [this] { btDeleteRowClick(); });
    tool(this, QStringLiteral("全部删除"), "btDeleteAll", [this] { btDeleteAllClick(); });
    tool(this, QStringLiteral("审核通过"), "btOK", [this] { btOKClick(); });
    tool(this, QStringLiteral("取消审核"), "btNotOK", [this] { btNotOKClick(); });
    tool(this, QStringLiteral("生成凭证"), "btVoucher", [this] { btVoucherClick(); });
    tool(this, QStringLiteral("表栏[&B]"), "tbBL", [this] { DM().ShowGridSetup(*DBGridEh1, layoutKey); });
    tool(this, QStringLiteral("导出[&D]"), "tbDC", [this] {
        exportRows(this, QStringLiteral("%1年%2月固定资产折旧记录").arg(Edit_Year->value()).arg(Edit_Month->value()));
    });
    tool(this, QStringLiteral("打印[&P]"), "tbPrint", [this] {
        printRows(this, QStringLiteral("%1年%2月固定资产折旧记录").arg(Edit_Year->value()).arg(Edit_Month->value()));
    });
    tool(this, QStringLiteral("退出[&E]"), "tbExit", [this] { close(); });
    m_tools->addStretch();
    auto *filters = new QHBoxLayout;
    root->addLayout(filters);
    monthFilters(this, filters, Edit_Year, Edit_Month, [this] { LoadList(); });
    filters->addStretch();
    buildGrid(this, root, QStringLiteral("FA_Depreciation"), {QStringLiteral("Period"), QStringLiteral("FaCode")},
              depreciationColumns(false));
    DBGridEh1->setFrozenColumns(4);
    ui::ButtonCell voucher;
    voucher.shown = true;
    voucher.name = QStringLiteral("btVoucherNumber");
    (new ui::CellEditors(DBGridEh1))->setButton(QStringLiteral("VoucherNumber"), [this](int row) {
        const QString n = rows().value(row, QStringLiteral("VoucherNumber")).toString();
        if (n.isEmpty())
            return;
        std::unique_ptr<TFormZW_JzpzShow> d(TFormZW_JzpzShow::CreateByID(this, n));
        ui::dialogs().runModal(*d);
    }, voucher);
    LoadList();
}

TFormFA_Depreciation::~TFormFA_Depreciation() = default;

QString TFormFA_Depreciation::period() const { return periodOf(Edit_Year->value(), Edit_Month->value()); }

void TFormFA_Depreciation::LoadList()
{
    reload(QStringLiteral("select * from FA_Depreciation where Period=?"), {period()},
           {QStringLiteral("FaCode"), QStringLiteral("FaName")}, QStringLiteral("order by UseDept,FaCode"));
}

void TFormFA_Depreciation::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        Edit_Filter->setFocus();
        return;
    }
    QWidget::keyPressEvent(e);
}

namespace {

// Runs a whole-month action, showing its refusal or failure.
template <class F>
bool act(QWidget *w, const QString &failure, F &&f)
{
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
    return BLL_2::ShowMsg(w, q, kTip, ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No) == ui::Button::Yes;
}

// A whole-month step: its refusal shown, else asked and run; true when it ran.
template <class F>
bool monthStep(QWidget *w, const QString &refusal, const QString &question, const QString &failure, F &&f)
{
    if (!refusal.isEmpty()) {
        BLL_2::ShowMsg(w, refusal, kTip, ui::Icon::Warning);
        return false;
    }
    if (!ask(w, question))
        return false;
    act(w, failure, f);
    return true;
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
    Depreciation d(DM().MainConnection);
    if (monthStep(this, d.deleteAllRefusal(period()), QStringLiteral("您确信要删除本期固定资产折旧记录吗?"),
                  QStringLiteral("删除失败！"), [&] { d.deleteAll(period()); }))
        LoadList();
}

void TFormFA_Depreciation::btOKClick()
{
    Depreciation d(DM().MainConnection);
    if (monthStep(this, d.auditRefusal(period()), QStringLiteral("您确信要审核通过本期的固定资产折旧记录吗?"),
                  QStringLiteral("审核失败！"), [&] { d.audit(period(), DM().Login.OperatorName); }))
        LoadList();
}

void TFormFA_Depreciation::btNotOKClick()
{
    Depreciation d(DM().MainConnection);
    if (monthStep(this, d.unauditRefusal(period()), QStringLiteral("您确信要取消审核本期的固定资产折旧记录吗?"),
                  QStringLiteral("取消审核失败！"), [&] { d.unaudit(period()); }))
        LoadList();
}

void TFormFA_Depreciation::btVoucherClick()
{
    Depreciation d(DM().MainConnection);
    if (const QString r = d.voucherRefusal(period()); !r.isEmpty()) {
        BLL_2::ShowMsg(this, r, kTip, ui::Icon::Warning);
        return;
    }
    const std::optional<QString> number = writeAndShowVoucher(this, [&] {
        TFormDM &dm = DM();
        return d.writeVoucher(period(), dm.Login.ServerDate, dm.Login.OperatorCode, dm.Login.OperatorName);
    });
    if (!number)
        return;
    act(this, QStringLiteral("生成记账凭证失败！"), [&] { d.settleVoucher(period(), *number); });
    LoadList();
}

// ---- 月工作量输入 ----

TFormFA_InputWork::TFormFA_InputWork(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFormFA_InputWork"));
    setWindowTitle(QStringLiteral("月工作量输入"));
    layoutKey = QStringLiteral("FA_InputWork");
    auto *root = new QVBoxLayout(this);
    m_tools = new QHBoxLayout;
    root->addLayout(m_tools);
    const auto title = [this] { return QStringLiteral("%1年%2月固定资产工作量记录").arg(Edit_Year->value()).arg(Edit_Month->value()); };
    tool(this, QStringLiteral("保存[&S]"), "tbSave", [this] { tbSaveClick(); });
    tool(this, QStringLiteral("导出[&O]"), "tbDC", [this, title] {
        if (tbSaveClick(true))
            exportRows(this, title());
    });
    tool(this, QStringLiteral("打印[&P]"), "tbPrint", [this, title] {
        if (tbSaveClick(true))
            printRows(this, title());
    });
    tool(this, QStringLiteral("退出[&E]"), "tbExit", [this] { reject(); });
    m_tools->addStretch();
    auto *filters = new QHBoxLayout;
    root->addLayout(filters);
    monthFilters(this, filters, Edit_Year, Edit_Month, [this] { LoadList(); });
    filters->addStretch();
    buildGrid(this, root, QStringLiteral("FA_Depreciation"), {QStringLiteral("Period"), QStringLiteral("FaCode")},
              depreciationColumns(true));
    // A row audited meanwhile is not written over.
    rows().setGuardColumns({QStringLiteral("Audit")});
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &, const QVariant &) {
        return rows().value(row, QStringLiteral("Audit")).toString() != QLatin1String("T");
    };
    DBGridEh1->datasetModel()->onEdited = [this](int row, const QString &field) {
        if (field.compare(QLatin1String("CurWork"), Qt::CaseInsensitive) == 0)
            Depreciation(DM().MainConnection).workChanged(rows(), row);
    };
    resize(900, 480);
    LoadList();
}

TFormFA_InputWork::~TFormFA_InputWork() = default;

QString TFormFA_InputWork::period() const { return periodOf(Edit_Year->value(), Edit_Month->value()); }

void TFormFA_InputWork::LoadList()
{
    db::Connection &c = DM().MainConnection;
    // The month's rows come from the one generation of the depreciation window.
    if (!c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=?"), {period()}).isValid()) {
        Depreciation d(c);
        act(this, QStringLiteral("生成折旧失败！"), [&] { d.generate(Edit_Year->value(), Edit_Month->value(), DM().Login.ServerDate); });
    }
    reload(QStringLiteral("select * from FA_Depreciation where Period=? and DepMode=?"), {period(), QStringLiteral("工作量法")},
           {QStringLiteral("FaCode"), QStringLiteral("FaName")}, QStringLiteral("order by UseDept,FaCode"));
}

bool TFormFA_InputWork::tbSaveClick(bool silent)
{
    return saveAssetRows(this, rows(), silent);
}

void TFormFA_InputWork::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        Edit_Filter->setFocus();
        return;
    }
    if (!dialogKey(*this, e))
        QDialog::keyPressEvent(e);
}

// ---- registry ----

void registerAssetWindows()
{
    auto modal = [](const char *code, const char *caption, std::function<QWidget *(QWidget *)> f) {
        core::WindowEntry e;
        e.code = QLatin1String(code);
        e.caption = QString::fromUtf8(caption);
        e.menuRight = e.code;
        e.mode = core::OpenMode::Modal;
        e.factory = std::move(f);
        core::registerWindow(std::move(e));
    };
    modal("FA_Add", "固定资产增加", [](QWidget *p) -> QWidget * { return new TFormFA_Change(p, AssetCard::Mode::Add); });
    modal("FA_Cut", "固定资产减少", [](QWidget *p) -> QWidget * { return new TFormFA_Change(p, AssetCard::Mode::Cut); });
    modal("FA_Edit", "固定资产修改", [](QWidget *p) -> QWidget * { return new TFormFA_Change(p, AssetCard::Mode::Edit); });
    modal("FA_InputWork", "月工作量输入", [](QWidget *p) -> QWidget * { return new TFormFA_InputWork(p); });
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
