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

// Joins prefix, start date text and end date text with 至 for the page headers of XS104, XS105 and
// XS109. The prefix is read as UTF-8, so a Chinese literal can be passed directly.
QString datesOf(const TFormReport &w, const char *prefix)
{
    return QString::fromUtf8(prefix) + w.fromText() + QStringLiteral("至") + w.toText();
}

// Makes a read-only column for the supplier list. The field name goes through Latin-1 and must
// stay plain ASCII; the title goes through UTF-8 and may be Chinese.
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
    : TFormReport({.code = QStringLiteral("XS104"),
                  .caption = QStringLiteral("供货商销售分析表"),
                  .buttons = business::BtnStandard | business::BtnFormat,
                  .yearStart = true,
                  .printFormat = true,
                  .ranking = {{QStringLiteral("销售数量排行榜"), QStringLiteral("XSSL")},
                              {QStringLiteral("销售金额排行榜"), QStringLiteral("XSJE")},
                              {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                              {QStringLiteral("不使用排行榜功能"), QStringLiteral("SPBM")}},
                  .landscape = true,
                  .titleAlign = 1}, parent)
{
    DBLookupComboBox_JSFS = new QComboBox(this);
    DBLookupComboBox_JSFS->setObjectName(QStringLiteral("DBLookupComboBox_JSFS"));
    // The entry for all methods carries % as its data instead of a code, and runReport hands that
    // value on unchanged. The entries added below carry their BM.
    DBLookupComboBox_JSFS->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    db::Rows r = connection().query(QStringLiteral("select BM,MC from BM_JSFS where QY_FLAG=? order by BM"), {QStringLiteral("T")});
    while (r.next())
        DBLookupComboBox_JSFS->addItem(r.text(QStringLiteral("MC")), r.text(QStringLiteral("BM")));
    ComboBox_FilterItems = new QComboBox(this);
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    // The search fields must be filled before OpenPartners reads currentText() below. The combo's
    // signal is connected only further down, so filling it does not call Edit_FilterContentChange
    // while m_suppliers is still null.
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

    DBGridEh_Left = addSideList("DBGridEh_Left", 3);
    DBGridEh_Left->setToolTip(QStringLiteral("双击汇总"));
    // Created before the grid is bound to it and before any filter signal is connected, since both
    // use the object. Later filtering reloads this same dataset, so the grid need not be bound
    // again.
    m_suppliers = std::make_unique<db::Dataset>(connection(), QStringLiteral("BM_WLDW"), QStringList{QStringLiteral("BM")});
    BLL_1::OpenPartners(connection(), *m_suppliers, ComboBox_FilterItems->currentText(), QString(), 1);
    DBGridEh_Left->setDataset(*m_suppliers, {column("BM", "编码"), column("MC", "名称")});
    setFields(supplierFields(business::goodsAttrCaptions()), QStringLiteral("SPBM"));
    DBGridEh1->setFrozenColumns(2);
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, &TFormXS104::Edit_FilterContentChange);
    // clear() emits textChanged only if there was text to remove. The explicit call therefore
    // reloads the suppliers for the new search field when the box was already empty; with text in
    // it the list is loaded twice, with the same outcome.
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] {
        Edit_FilterContent->clear();
        Edit_FilterContentChange();
    });
    // A double click on a supplier starts the summary through the base class's slot, as the
    // tooltip says.
    connect(DBGridEh_Left, &QAbstractItemView::doubleClicked, this, &TFormReport::tbHZClick);
    connect(CheckBox1, &QCheckBox::toggled, this, &TFormXS104::CheckBox1Click);
    picturesOnDoubleClick(QStringLiteral("SPBM"), false);
}

// Defined here because db::Dataset is a complete type in this file, which deleting the object held
// by m_suppliers requires.
TFormXS104::~TFormXS104() = default;

// Runs on every change of the filter text and reloads the supplier list for the chosen search
// field. An empty text is passed on like any other, as at the first load in the constructor.
void TFormXS104::Edit_FilterContentChange()
{
    BLL_1::OpenPartners(connection(), *m_suppliers, ComboBox_FilterItems->currentText(), Edit_FilterContent->text(), 1);
}

// Only the display is renewed. The checkbox is not an argument of supplierAnalysis; it acts
// through rowShown on rows already in table().
void TFormXS104::CheckBox1Click()
{
    showTable();
}

// Decides per row of table() whether it is displayed. Without a checkbox, or with it unticked,
// every row passes; ticked, only an XSSL above zero does, so a row with 3 stays and one with 0
// goes.
bool TFormXS104::rowShown(int row) const
{
    return !CheckBox1 || !CheckBox1->isChecked() || table().number(row, QStringLiteral("XSSL")) > 0;
}

// Needs a current row in the supplier list; with none, or with an empty BM, it warns and returns
// false before table() is touched.
bool TFormXS104::runReport()
{
    const int row = business::currentRow(DBGridEh_Left);
    const QString code = row >= 0 ? m_suppliers->value(row, QStringLiteral("BM")).toString() : QString();
    if (code.isEmpty()) {
        ui::showWarning(this, QStringLiteral("请选择供货商！"));
        return false;
    }
    // Kept for the print variable 供货商, so a printout names the supplier of the last run even if
    // another row has been selected since.
    m_supplierName = m_suppliers->value(row, QStringLiteral("MC")).toString();
    supplierAnalysis(connection(), table(), runOf(*this), code, DBLookupComboBox_JSFS->currentData().toString());
    return true;
}

QString TFormXS104::pageHeader() const
{
    return datesOf(*this, "销售日期:");
}

// Answers the one print variable this report adds and leaves all other names to the base class.
QString TFormXS104::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("供货商"))
        return m_supplierName;
    return TFormReport::frReport1GetValue(name);
}

// ---- XS105 ----


TFormXS105::TFormXS105(QWidget *parent)
    : TFormReport({.code = QStringLiteral("XS105"), .caption = QStringLiteral("滞销商品明细表"),
                  .category = true, .landscape = true, .titleAlign = 1}, parent)
{
    rb1 = new QRadioButton(QStringLiteral("="), this);
    rb2 = new QRadioButton(QStringLiteral("<"), this);
    rb3 = new QRadioButton(QStringLiteral("<="), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2->setObjectName(QStringLiteral("rb2"));
    rb3->setObjectName(QStringLiteral("rb3"));
    // The three buttons share a parent, so Qt keeps them exclusive. Starting with <= and the
    // quantity 0 gives the first run a complete condition without any input.
    rb3->setChecked(true);
    Edit_XL = new QLineEdit(QStringLiteral("0"), this);
    Edit_XL->setObjectName(QStringLiteral("Edit_XL"));
    secondRow()->insertWidget(0, new QLabel(QStringLiteral("销售数量："), this));
    secondRow()->insertWidget(1, rb1);
    secondRow()->insertWidget(2, rb2);
    secondRow()->insertWidget(3, rb3);
    secondRow()->insertWidget(4, Edit_XL);
    setFields(slowMoverFields(business::goodsAttrCaptions()), QStringLiteral("BM"));
    picturesOnDoubleClick(QStringLiteral("BM"), false);
}

bool TFormXS105::runReport()
{
    // Codes the comparison for slowMovers: 0 is =, 1 is < and 2 is <=. The last is also the
    // fallback if neither rb1 nor rb2 is on.
    const int op = rb1->isChecked() ? 0 : (rb2->isChecked() ? 1 : 2);
    // slowMovers takes the typed quantity as text and returns a text that replaces it, so the box
    // afterwards shows what the call handed back, not necessarily what was typed.
    Edit_XL->setText(slowMovers(connection(), table(), runOf(*this), op, Edit_XL->text()));
    return true;
}

QString TFormXS105::pageHeader() const
{
    return datesOf(*this, "日期范围:");
}

// ---- XS106 ----


namespace {

// XS106's window holds no control of its own: the goods list is the frame's.
class GoodsFlowReport : public TFormReport {
public:
    explicit GoodsFlowReport(QWidget *parent)
        : TFormReport({.code = QStringLiteral("XS106"), .caption = QStringLiteral("商品销售流向表"),
                      .yearStart = true, .department = false, .landscape = true, .titleAlign = 1}, parent)
    {
        setFields(goodsFlowFields(), QStringLiteral("ID"));
        // Passes m_goods to the frame, which sets up the goods list through it; runReport later
        // reads the selection from the same object.
        addGoodsList(m_goods, "DBGridEh1_Goods",
                     {QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("SX01"), QStringLiteral("SX02"),
                      QStringLiteral("SX03"), QStringLiteral("单位"), QStringLiteral("货位编号")},
                     3);
    }

protected:
    bool runReport() override
    {
        // The row indexes m_goods.rows. With no goods selected the query is skipped and the method
        // still returns true, so unlike XS104 no warning appears.
        const int row = m_goods.currentRow();
        if (row >= 0)
            goodsFlow(connection(), table(), runOf(*this), m_goods.rows->value(row, QStringLiteral("BM")).toString());
        return true;
    }

private:
    business::GoodsList m_goods;
};

} // namespace

// The report class sits in an unnamed namespace, so other files cannot name it; this function is
// their way to make the window available.
void registerGoodsFlowWindow()
{
    business::registerReportWindow<GoodsFlowReport>("XS106", "商品销售流向表", "XS_LXB");
}

// ---- XS107 ----


TFormXS107::TFormXS107(QWidget *parent)
    : TFormReport({.code = QStringLiteral("XS107"), .caption = QStringLiteral("员工提成明细表"),
                  .deptLabel = QStringLiteral("部门："), .enterAsTab = false, .footerColon = QStringLiteral(":")}, parent)
{
    TFormDM &dm = DM();
    // Without an ini object, or with TC missing or 0, this is false; any other number makes it
    // true. It is read once here and passed to each commission run, so a changed setting counts
    // from the next opened window.
    m_goodsRates = dm.DefaultIni && dm.DefaultIni->readInteger(QStringLiteral("Public"), QStringLiteral("TC"), 0) != 0;
    // LacksRight answers the opposite question, hence the negation: m_seeAll is true when the user
    // holds SEE_ALL_TC.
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
    // Remembers the department condition of this run, text and parameters together. The analysis
    // window receives it later, so choosing another department without a new run does not alter
    // what is analysed.
    m_lastDept = department(QStringLiteral("Z.BMBM"));
    commission(connection(), table(), run, m_goodsRates, m_seeAll);
    return true;
}

// Opens the analysis for the current row, from the button as well as from a double click. The
// grid's row number is looked up in shown(), the displayed rows; with no row or an empty BM
// nothing happens.
void TFormXS107::BitBtn_FXClick()
{
    const int row = business::currentRow(DBGridEh1);
    const QString code = row >= 0 ? shown().value(row, QStringLiteral("BM")).toString() : QString();
    if (code.isEmpty())
        return;
    // The times widen the dates to whole days: with 2024-03-05 in both pickers the range runs from
    // 00:00:00 to 23:59:59 of that day.
    const QString from = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const QString to = DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    // Only NotAvailable leads to a message; any other outcome is ignored here.
    if (core::entryPoints().showCommissionAnalysis(this, code, from, to, m_lastDept.text, m_lastDept.params) ==
        core::Outcome::NotAvailable)
        ui::showWarning(this, QStringLiteral("提成分析窗口不可用！"));
}

// ---- XS108 ----


TFormXS108::TFormXS108(QWidget *parent)
    : TFormReport({.code = QStringLiteral("XS108"),
                  .caption = QStringLiteral("销售开单日报表"),
                  .buttons = business::BtnStandard | business::BtnChart | business::BtnFormat,
                  .dates = false,
                  .category = true,
                  .printFormat = true,
                  .ranking = {{QStringLiteral("销售数量排行榜"), QStringLiteral("SXSL")},
                              {QStringLiteral("销售金额排行榜"), QStringLiteral("SXJE")},
                              {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                              {QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")},
                              {QStringLiteral("不使用排行榜功能"), QStringLiteral("SDBM")}},
                  .rankingColumns = 3,
                  .chartTitle = QStringLiteral("销售开单情况"),
                  .chartLabel = QStringLiteral("YYSD"),
                  .chartValue = QStringLiteral("SXJE")}, parent)
{
    // SDBM is the key field and also the field of the ranking entry 不使用排行榜功能.
    setFields(hourlyFields(), QStringLiteral("SDBM"));
}

bool TFormXS108::runReport()
{
    hourly(connection(), table(), runOf(*this));
    return true;
}

// Names a single date, since the window is built with .dates = false; the other headers go through
// datesOf and show a range.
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
    : TFormReport({.code = QStringLiteral("XS109"), .caption = QStringLiteral("销售收款明细表")}, parent)
{
    RB1 = new QRadioButton(QStringLiteral("按经办人汇总"), this);
    RB2 = new QRadioButton(QStringLiteral("按制单人汇总"), this);
    RB3 = new QRadioButton(QStringLiteral("按审核人汇总"), this);
    RB4 = new QRadioButton(QStringLiteral("按部门汇总"), this);
    int at = 0;
    for (QRadioButton *rb : {RB1, RB2, RB3, RB4}) {
        // at is still the layout position here and is raised on the next line, so the button at
        // position 0 is named RB1.
        rb->setObjectName(QStringLiteral("RB%1").arg(at + 1));
        secondRow()->insertWidget(at++, rb);
        // Switching from one button to another emits toggled twice, once for off and once for on.
        // Reacting only to on makes the change take effect once.
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RB1Click();
        });
    }
    // Loaded once and used both for the columns in setFields and for the figures in runReport, so
    // the two always speak of the same settlement methods.
    m_methods = receiptMethods(connection());
    TFormDM &dm = DM();
    // SumType is a yes/no value: true or a missing entry selects RB1, false selects RB2. The
    // setChecked below already fires RB1Click, which m_creating holds back because the fields do
    // not exist yet.
    const bool byHandler = !dm.DefaultIni || dm.DefaultIni->readBool(QStringLiteral("XS109"), QStringLiteral("SumType"), true);
    (byHandler ? RB1 : RB2)->setChecked(true);
    setFields(receiptFields(m_methods, receiptGroupLabel(group())), QStringLiteral("MC"));
    // From here on the buttons act. The direct call then applies the heading once for the restored
    // choice.
    m_creating = false;
    RB1Click();
}

// The number goes to receipts and to receiptGroupLabel, so the grouping and the heading of MC
// agree. 3 is the fallback when none of the first three buttons is on.
int TFormXS109::group() const
{
    return RB1->isChecked() ? 0 : RB2->isChecked() ? 1 : RB3->isChecked() ? 2 : 3;
}

// Renames the MC column for the new grouping and clears the result, because rows summed by the
// former grouping would stand under a wrong heading. The user has to run the report again.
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
    // Asks instance() and tests it for null, so closing also works without a data module; the
    // setting is then just not saved. False is stored for every button other than RB1.
    if (TFormDM *dm = TFormDM::instance(); dm && dm->DefaultIni)
        dm->DefaultIni->writeBool(QStringLiteral("XS109"), QStringLiteral("SumType"), RB1->isChecked());
    TFormReport::closeEvent(e);
}

} // namespace sales
