// Supplier analysis, slow movers, goods flow, commission, sales by hour and
// receipts by settlement method.
#include "XS_Reports.h"

#include "core/BLL_1.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCloseEvent>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace sales {

using business::ReportDef;
using business::TFormReport;

namespace {

QStringList attrCaptions()
{
    QStringList out;
    for (int i = 0; i < 3; ++i)
        out << DM().Options.GoodsAttrCaption[std::size_t(i)];
    return out;
}

QString datesOf(const TFormReport &w, const char *prefix)
{
    return QString::fromUtf8(prefix) + w.fromText() + QStringLiteral("至") + w.toText();
}

// A list on the left of the result grid, with a movable splitter between.
ui::DataGrid *leftList(TFormReport &w, QHBoxLayout *body, ui::DataGrid *result, const char *name)
{
    auto *split = new QSplitter(&w);
    auto *list = new ui::DataGrid(split);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    body->removeWidget(result);
    split->addWidget(list);
    split->addWidget(result);
    split->setStretchFactor(1, 3);
    body->addWidget(split, 1);
    return list;
}

int currentRowOf(const ui::DataGrid *grid)
{
    return grid->currentIndex().isValid() ? grid->datasetRow(grid->currentIndex().row()) : -1;
}

ui::DataGridColumn column(const char *field, const char *title)
{
    ui::DataGridColumn c;
    c.column.field = QString::fromLatin1(field);
    c.column.title = QString::fromUtf8(title);
    c.column.readOnly = true;
    return c;
}

} // namespace

// ---- XS104 ----

TFormXS104::TFormXS104(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("XS104");
              s.caption = QStringLiteral("供货商销售分析表");
              s.buttons = business::BtnStandard | business::BtnFormat;
              s.yearStart = true;
              s.printFormat = true;
              s.ranking = {{QStringLiteral("销售数量排行榜"), QStringLiteral("XSSL")},
                           {QStringLiteral("销售金额排行榜"), QStringLiteral("XSJE")},
                           {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                           {QStringLiteral("不使用排行榜功能"), QStringLiteral("SPBM")}};
              s.landscape = true;
              s.titleAlign = 1;
              return s;
          }(),
          parent)
{
    DBLookupComboBox_JSFS = new QComboBox(this);
    DBLookupComboBox_JSFS->setObjectName(QStringLiteral("DBLookupComboBox_JSFS"));
    DBLookupComboBox_JSFS->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    db::Rows r = connection().query(QStringLiteral("select BM,MC from BM_JSFS where QY_FLAG=? order by BM"), {QStringLiteral("T")});
    while (r.next())
        DBLookupComboBox_JSFS->addItem(r.text(QStringLiteral("MC")), r.text(QStringLiteral("BM")));
    ComboBox_FilterItems = new QComboBox(this);
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    BLL_1::FillPartnerSearchFields(ComboBox_FilterItems, 0);
    Edit_FilterContent = new QLineEdit(this);
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    CheckBox1 = new QCheckBox(QStringLiteral("不显示销售数量零的商品"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    secondRow()->insertWidget(0, new QLabel(QStringLiteral("结算方式："), this));
    secondRow()->insertWidget(1, DBLookupComboBox_JSFS);
    secondRow()->insertWidget(2, new QLabel(QStringLiteral("过    滤："), this));
    secondRow()->insertWidget(3, ComboBox_FilterItems);
    secondRow()->insertWidget(4, Edit_FilterContent);
    secondRow()->insertWidget(5, CheckBox1);

    DBGridEh_Left = leftList(*this, bodyRow(), DBGridEh1, "DBGridEh_Left");
    DBGridEh_Left->setToolTip(QStringLiteral("双击汇总"));
    m_suppliers = std::make_unique<db::Dataset>(connection(), QStringLiteral("BM_WLDW"), QStringList{QStringLiteral("BM")});
    BLL_1::OpenPartners(connection(), *m_suppliers, ComboBox_FilterItems->currentText(), QString(), 1);
    DBGridEh_Left->setDataset(*m_suppliers, {column("BM", "编码"), column("MC", "名称")});
    setFields(supplierFields(attrCaptions()), QStringLiteral("SPBM"));
    DBGridEh1->setFrozenColumns(2);
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, &TFormXS104::Edit_FilterContentChange);
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] {
        Edit_FilterContent->clear();
        Edit_FilterContentChange();
    });
    connect(DBGridEh_Left, &QAbstractItemView::doubleClicked, this, &TFormReport::tbHZClick);
    connect(CheckBox1, &QCheckBox::toggled, this, &TFormXS104::CheckBox1Click);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] {
        const int row = currentRowOf(DBGridEh1);
        if (row >= 0 && !shown().value(row, QStringLiteral("SPBM")).toString().isEmpty())
            core::entryPoints().showGoodsPicture(shown().value(row, QStringLiteral("SPBM")).toString(), QString());
    });
}

TFormXS104::~TFormXS104() = default;

void TFormXS104::Edit_FilterContentChange()
{
    BLL_1::OpenPartners(connection(), *m_suppliers, ComboBox_FilterItems->currentText(), Edit_FilterContent->text(), 1);
}

void TFormXS104::CheckBox1Click()
{
    showTable();
}

bool TFormXS104::rowShown(int row) const
{
    return !CheckBox1 || !CheckBox1->isChecked() || table().number(row, QStringLiteral("XSSL")) > 0;
}

bool TFormXS104::runReport()
{
    const int row = currentRowOf(DBGridEh_Left);
    const QString code = row >= 0 ? m_suppliers->value(row, QStringLiteral("BM")).toString() : QString();
    if (code.isEmpty()) {
        ui::showWarning(this, QStringLiteral("请选择供货商！"));
        return false;
    }
    m_supplierName = m_suppliers->value(row, QStringLiteral("MC")).toString();
    supplierAnalysis(connection(), table(), runOf(*this), code, DBLookupComboBox_JSFS->currentData().toString());
    return true;
}

QString TFormXS104::pageHeader() const
{
    return datesOf(*this, "销售日期:");
}

QString TFormXS104::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("供货商"))
        return m_supplierName;
    return TFormReport::frReport1GetValue(name);
}

// ---- XS105 ----

TFormXS105::TFormXS105(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("XS105");
              s.caption = QStringLiteral("滞销商品明细表");
              s.category = true;
              s.landscape = true;
              s.titleAlign = 1;
              return s;
          }(),
          parent)
{
    rb1 = new QRadioButton(QStringLiteral("="), this);
    rb2 = new QRadioButton(QStringLiteral("<"), this);
    rb3 = new QRadioButton(QStringLiteral("<="), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2->setObjectName(QStringLiteral("rb2"));
    rb3->setObjectName(QStringLiteral("rb3"));
    rb3->setChecked(true);
    Edit_XL = new QLineEdit(QStringLiteral("0"), this);
    Edit_XL->setObjectName(QStringLiteral("Edit_XL"));
    secondRow()->insertWidget(0, new QLabel(QStringLiteral("销售数量："), this));
    secondRow()->insertWidget(1, rb1);
    secondRow()->insertWidget(2, rb2);
    secondRow()->insertWidget(3, rb3);
    secondRow()->insertWidget(4, Edit_XL);
    setFields(slowMoverFields(attrCaptions()), QStringLiteral("BM"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] {
        const int row = currentRowOf(DBGridEh1);
        if (row >= 0)
            core::entryPoints().showGoodsPicture(shown().value(row, QStringLiteral("BM")).toString(), QString());
    });
}

bool TFormXS105::runReport()
{
    const int op = rb1->isChecked() ? 0 : (rb2->isChecked() ? 1 : 2);
    Edit_XL->setText(slowMovers(connection(), table(), runOf(*this), op, Edit_XL->text()));
    return true;
}

QString TFormXS105::pageHeader() const
{
    return datesOf(*this, "日期范围:");
}

// ---- XS106 ----

TFormXS106::TFormXS106(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("XS106");
              s.caption = QStringLiteral("商品销售流向表");
              s.yearStart = true;
              s.department = false;
              s.landscape = true;
              s.titleAlign = 1;
              return s;
          }(),
          parent)
{
    ComboBox_FilterItems = new QComboBox(this);
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    BLL_1::FillGoodsSearchFields(ComboBox_FilterItems, attrCaptions());
    Edit_FilterContent = new QLineEdit(this);
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    secondRow()->insertWidget(0, new QLabel(QStringLiteral("过滤："), this));
    secondRow()->insertWidget(1, ComboBox_FilterItems);
    secondRow()->insertWidget(2, Edit_FilterContent);
    DBGridEh_Goods = leftList(*this, bodyRow(), DBGridEh1, "DBGridEh1_Goods");
    DBGridEh_Goods->setToolTip(QStringLiteral("双击查询"));
    m_goods = std::make_unique<db::Dataset>(connection(), QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
    BLL_1::OpenGoods(connection(), *m_goods, attrCaptions(), ComboBox_FilterItems->currentText(), QString());
    DBGridEh_Goods->setDataset(*m_goods, {column("BM", "商品编码"), column("MC", "商品名称"), column("SX01", "SX01"), column("SX02", "SX02"),
                                          column("SX03", "SX03"), column("JLDW", "单位"), column("HWBH", "货位编号")});
    DM().ApplyFieldFormats(*DBGridEh_Goods);
    setFields(goodsFlowFields(), QStringLiteral("ID"));
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, &TFormXS106::Edit_FilterContentChange);
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] {
        Edit_FilterContent->clear();
        Edit_FilterContentChange();
    });
    connect(DBGridEh_Goods, &QAbstractItemView::doubleClicked, this, &TFormReport::tbHZClick);
    DBGridEh1->horizontalHeader()->setSectionsClickable(true);
    connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { DBGridEh1->sortByColumn(section); });
}

TFormXS106::~TFormXS106() = default;

void TFormXS106::Edit_FilterContentChange()
{
    BLL_1::OpenGoods(connection(), *m_goods, attrCaptions(), ComboBox_FilterItems->currentText(), Edit_FilterContent->text());
}

bool TFormXS106::runReport()
{
    const int row = currentRowOf(DBGridEh_Goods);
    if (row < 0)
        return true;
    goodsFlow(connection(), table(), runOf(*this), m_goods->value(row, QStringLiteral("BM")).toString());
    return true;
}

// ---- XS107 ----

TFormXS107::TFormXS107(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("XS107");
              s.caption = QStringLiteral("员工提成明细表");
              s.deptLabel = QStringLiteral("部门：");
              s.enterAsTab = false;
              s.footerColon = QStringLiteral(":");
              return s;
          }(),
          parent)
{
    TFormDM &dm = DM();
    m_goodsRates = dm.DefaultIni && dm.DefaultIni->readInteger(QStringLiteral("Public"), QStringLiteral("TC"), 0) != 0;
    m_seeAll = !dm.LacksRight(nullptr, QStringLiteral("SEE_ALL_TC"));
    BitBtn_FX = new QPushButton(QStringLiteral("提成分析[&F]"), this);
    BitBtn_FX->setObjectName(QStringLiteral("BitBtn_FX"));
    secondRow()->insertWidget(0, BitBtn_FX);
    setFields(commissionFields(dm.Rights.HideCost), QStringLiteral("BM"));
    connect(BitBtn_FX, &QPushButton::clicked, this, &TFormXS107::BitBtn_FXClick);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormXS107::BitBtn_FXClick);
}

bool TFormXS107::runReport()
{
    const ReportRun run = runOf(*this);
    m_lastDept = department(QStringLiteral("Z.BMBM"));
    commission(connection(), table(), run, m_goodsRates, m_seeAll);
    return true;
}

void TFormXS107::BitBtn_FXClick()
{
    const int row = currentRowOf(DBGridEh1);
    const QString code = row >= 0 ? shown().value(row, QStringLiteral("BM")).toString() : QString();
    if (code.isEmpty())
        return;
    const QString from = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const QString to = DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    if (core::entryPoints().showCommissionAnalysis(this, code, from, to, m_lastDept.text, m_lastDept.params) ==
        core::Outcome::NotAvailable)
        ui::showWarning(this, QStringLiteral("提成分析窗口不可用！"));
}

// ---- XS108 ----

TFormXS108::TFormXS108(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("XS108");
              s.caption = QStringLiteral("销售开单日报表");
              s.buttons = business::BtnStandard | business::BtnChart | business::BtnFormat;
              s.dates = false;
              s.category = true;
              s.printFormat = true;
              s.ranking = {{QStringLiteral("销售数量排行榜"), QStringLiteral("SXSL")},
                           {QStringLiteral("销售金额排行榜"), QStringLiteral("SXJE")},
                           {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                           {QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")},
                           {QStringLiteral("不使用排行榜功能"), QStringLiteral("SDBM")}};
              s.rankingColumns = 3;
              s.chartTitle = QStringLiteral("销售开单情况");
              s.chartLabel = QStringLiteral("YYSD");
              s.chartValue = QStringLiteral("SXJE");
              return s;
          }(),
          parent)
{
    setFields(hourlyFields(), QStringLiteral("SDBM"));
}

bool TFormXS108::runReport()
{
    hourly(connection(), table(), runOf(*this));
    return true;
}

QString TFormXS108::pageHeader() const
{
    return QStringLiteral("开单日期:") + fromText();
}

QString TFormXS108::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("开单日期"))
        return fromText();
    return TFormReport::frReport1GetValue(name);
}

// ---- XS109 ----

TFormXS109::TFormXS109(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("XS109");
              s.caption = QStringLiteral("销售收款明细表");
              return s;
          }(),
          parent)
{
    RB1 = new QRadioButton(QStringLiteral("按经办人汇总"), this);
    RB2 = new QRadioButton(QStringLiteral("按制单人汇总"), this);
    RB3 = new QRadioButton(QStringLiteral("按审核人汇总"), this);
    RB4 = new QRadioButton(QStringLiteral("按部门汇总"), this);
    int at = 0;
    for (QRadioButton *rb : {RB1, RB2, RB3, RB4}) {
        rb->setObjectName(QStringLiteral("RB%1").arg(at + 1));
        secondRow()->insertWidget(at++, rb);
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RB1Click();
        });
    }
    m_methods = receiptMethods(connection());
    TFormDM &dm = DM();
    const bool byHandler = !dm.DefaultIni || dm.DefaultIni->readBool(QStringLiteral("XS109"), QStringLiteral("SumType"), true);
    (byHandler ? RB1 : RB2)->setChecked(true);
    setFields(receiptFields(m_methods, receiptGroupLabel(group())), QStringLiteral("MC"));
    m_creating = false;
    RB1Click();
}

int TFormXS109::group() const
{
    return RB1->isChecked() ? 0 : RB2->isChecked() ? 1 : RB3->isChecked() ? 2 : 3;
}

void TFormXS109::RB1Click()
{
    if (m_creating)
        return;
    relabel(QStringLiteral("MC"), receiptGroupLabel(group()), true);
    clearResult();
}

bool TFormXS109::runReport()
{
    receipts(connection(), table(), runOf(*this), group(), m_methods);
    return true;
}

QString TFormXS109::pageHeader() const
{
    return datesOf(*this, "开单日期:");
}

void TFormXS109::closeEvent(QCloseEvent *e)
{
    if (TFormDM *dm = TFormDM::instance(); dm && dm->DefaultIni)
        dm->DefaultIni->writeBool(QStringLiteral("XS109"), QStringLiteral("SumType"), RB1->isChecked());
    TFormReport::closeEvent(e);
}

} // namespace sales
