/*
 * Builds the purchasing and stock report windows on the common report frame and registers them
 * under their codes and menu rights. The order and receipt reports are pure data, a ReportDef and
 * a ReportSpec chosen by one flag, while the others are subclasses. In a subclass runReport hands
 * connection(), table(), scope() and the window's own choices to a rule function, and the title,
 * page header and print variables are put together from the same window. A window's field list
 * must be set in its constructor, before a run fills the table.
 */
#include "StockAnalysisForms.h"
#include "LedgerLink.h"

#include "core/BLL_1.h"
#include "core/DMForm.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <tuple>

namespace stock {

using business::ReportDef;
using business::TFormReport;

namespace {

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Item data of the 全部 entry in both department boxes of Kc109. It reaches transferReport in the
// place of a department code.
const QString kAll = QStringLiteral("%");

// Puts whole days behind the given word. rangeOfTimes below uses the frame's own texts for the two
// ends instead.
QString rangeHeader(const TFormReport &w, const char *word)
{
    return QString::fromUtf8(word) + dayText(w.fromDate()) + QStringLiteral("至") + dayText(w.toDate());
}

// Kc005 and Kc007 are declared alike; their print formats are named in capitals.
ReportDef stockAnalysisDef(const char *code, const char *printCode, const char *caption)
{
    return {.code = QLatin1String(code),
            .printCode = QLatin1String(printCode),
            .caption = QString::fromUtf8(caption),
            .buttons = business::BtnStandard | business::BtnFormat,
            .deptLabel = QStringLiteral("部门："),
            .category = true,
            .printFormat = true,
            .landscape = true};
}

// The stock analyses start on the first of the business month, and their
// department list leaves out sections, which hold no stock.
void stockAnalysisDefaults(TFormReport &w)
{
    // The month is taken from the end date already in the window, not from the system clock. An
    // end date on the 17th gives a start on the 1st of that month.
    const QDate today = w.DateTimePicker2->date();
    w.DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    QComboBox *depts = w.DBLookupComboboxEh_BM;
    // Runs backwards because removing an entry moves the later ones up. With four entries it
    // visits 3, 2 and 1, and entry 0 is kept without a lookup. Each visited department costs one
    // query.
    for (int i = depts->count() - 1; i > 0; --i)
        if (DM().MainConnection.scalar(QStringLiteral("select LX from BM_BM where BM=?"), {depts->itemData(i)}).toString() ==
            QStringLiteral("科室"))
            depts->removeItem(i);
}

QProgressBar *progressBar(TFormReport &w, QHBoxLayout *row)
{
    auto *bar = new QProgressBar(&w);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setTextVisible(false);
    bar->setMaximumWidth(200);
    row->addWidget(bar);
    return bar;
}

// An analysis in three steps on the bar; its refusal ends the run.
template <class Analysis>
bool runWithProgress(TFormReport &w, QProgressBar *bar, Analysis &&analysis)
{
    // The range fits analyses that report three stages. The callback moves the bar by one each
    // time it is called, so a stage must call it once.
    bar->setRange(0, 3);
    bar->setValue(0);
    QString refusal;
    // The analysis puts its reason into refusal and returns false. The bar then stays at the stage
    // reached, and refuseRun supplies the result of the run.
    if (!analysis(refusal, [bar] { bar->setValue(bar->value() + 1); }))
        return w.refuseRun(refusal);
    // Fills the bar after a success even if fewer than three stages were reported.
    bar->setValue(bar->maximum());
    return true;
}

QString rangeOfTimes(const TFormReport &w)
{
    return QStringLiteral("日期范围:") + w.fromText() + QStringLiteral("至") + w.toText();
}

// ---- Summaries and details ----

ReportDef summaryDef(bool orders)
{
    // One flag selects code, menu right, condition set and chart column together, so that orders
    // and receipts cannot be mixed. The chart takes its labels from MC and its values from DHJE
    // for orders or SRJE for receipts.
    return {.code = orders ? QStringLiteral("CG001") : QStringLiteral("CG101"),
            .caption = orders ? QStringLiteral("采购订单汇总表") : QStringLiteral("采购开单汇总表"),
            .menuRight = orders ? QStringLiteral("CG_DD_HZB") : QStringLiteral("CG_KD_HZB"),
            .buttons = business::BtnStandard | business::BtnChart | business::BtnCondition | business::BtnFormat,
            .deptLabel = QStringLiteral("部门："),
            .conditionCode = orders ? QStringLiteral("CG_001") : QStringLiteral("CG_101"),
            .printFormat = true,
            .chartTitle = orders ? QStringLiteral("采购订货情况") : QStringLiteral("采购开单情况"),
            .chartLabel = QStringLiteral("MC"),
            .chartValue = orders ? QStringLiteral("DHJE") : QStringLiteral("SRJE")};
}

business::ReportSpec summarySpec(bool orders)
{
    business::ReportSpec s;
    s.fields = orders ? orderSummaryFields() : receiptSummaryFields();
    s.key = QStringLiteral("BM");
    s.groupings = orders ? orderGroupings() : receiptGroupings();
    s.firstGrouping = orders ? QStringLiteral("年月") : QStringLiteral("日期");
    // purchaseGrouping turns the chosen grouping into its key, and the small test takes an empty
    // key as no grouping. The last argument is the rule that fills the table, which differs
    // between orders and receipts.
    business::groupBy<PurchaseGrouping>(s, &purchaseGrouping, [](const PurchaseGrouping &g) { return !g.key.isEmpty(); },
                                        orders ? &orderSummary : &receiptSummary);
    s.headerWord = orders ? QStringLiteral("日期范围:") : QStringLiteral("开单日期:");
    s.dayVariables = true;
    // The month grouping presets the first ten days of this month.
    s.monthPeriod = QStringLiteral("上旬");
    s.monthSetsDates = true;
    s.titleNamesGrouping = !orders;
    // Total rows carry 合计 in either BM or MC, so both are tested. In the chart a total would stand
    // beside the parts it is made of and dwarf them.
    s.chartRow = [](const business::ReportTable &t, int row) {
        return t.value(row, QStringLiteral("BM")).toString() != QStringLiteral("合计") &&
               t.value(row, QStringLiteral("MC")).toString() != QStringLiteral("合计");
    };
    return s;
}

ReportDef detailDef(bool orders)
{
    return {.code = orders ? QStringLiteral("CG002") : QStringLiteral("CG102"),
            .caption = orders ? QStringLiteral("采购订单明细表") : QStringLiteral("采购开单明细表"),
            .menuRight = orders ? QStringLiteral("CG_DD_MXB") : QStringLiteral("CG_KD_MXB"),
            .buttons = business::BtnStandard | business::BtnCondition | business::BtnFormat,
            .deptLabel = QStringLiteral("部门："),
            .category = true,
            .conditionCode = orders ? QStringLiteral("CG_002") : QStringLiteral("CG_102"),
            .printFormat = true};
}

business::ReportSpec detailSpec(bool orders)
{
    const QStringList captions = business::goodsAttrCaptions();
    // Orders and receipts share goodsDetail and differ in the field list and the rule. Both must
    // be switched by the same flag, as the rule fills the fields that the list declares.
    business::ReportSpec s = business::goodsDetail(orders ? orderDetailFields(captions) : receiptDetailFields(captions),
                                                   orders ? &orderDetail : &receiptDetail, orders);
    // The column names stand in one string, each in its own brackets, the form that the subclasses
    // return from extraCostColumns too.
    s.extraCostColumns = orders ? QStringLiteral("[DHJE][DHSE][DHHJ]") : QStringLiteral("[RKJE][THJE][SRJE]");
    return s;
}

// ---- CG103 ----

// The receipt lines of the goods item chosen in the frame's goods list.
class PriceAnalysisReport : public TFormReport {
public:
    explicit PriceAnalysisReport(QWidget *parent)
        : TFormReport({.code = QStringLiteral("CG103"), .caption = QStringLiteral("商品进价分析表"), .yearStart = true, .department = false,
                       .landscape = true, .titleAlign = 1},
                      parent)
    {
        setFields(priceAnalysisFields(), QStringLiteral("ID"));
        // The captions of the goods attributes are read with value(), which gives an empty text
        // and not a failure when fewer than three are defined.
        const QStringList caps = business::goodsAttrCaptions();
        m_goods.waitsForEnter = true;
        addGoodsList(m_goods, "DBGridEh_Goods",
                     {QStringLiteral("ISBN"), QStringLiteral("商品名称"), caps.value(0), caps.value(1), caps.value(2), QStringLiteral("单位"),
                      QStringLiteral("货位编号")},
                     2);
        // Export and print only once receipt lines were listed.
        for (QToolButton *b : {tbDC, tbPrint})
            disconnect(b, &QToolButton::clicked, this, nullptr);
        // The disconnect above dropped every link from these two buttons to this window. The
        // handlers here therefore replace the earlier ones, and a click before the first listing
        // does nothing.
        connect(tbDC, &QToolButton::clicked, this, [this] {
            if (m_listed)
                tbDCClick();
        });
        connect(tbPrint, &QToolButton::clicked, this, [this] {
            if (m_listed)
                tbPrintClick();
        });
    }

protected:
    bool runReport() override;
    QString outputTitle() const override;
    QString pageHeader() const override;

private:
    business::GoodsList m_goods;
    // Goods row of the last run, or -1 if none was selected. Title and page header use it and not
    // the current row, so they still name the goods listed after the cursor has moved on.
    int m_listedRow = -1;
    // Set by the first run that had a goods row, and tested by the export and print buttons.
    bool m_listed = false;
};

bool PriceAnalysisReport::runReport()
{
    const int row = m_goods.currentRow();
    // Stored before the test, so a run without a goods row leaves -1 here and the title gets no
    // name.
    m_listedRow = row;
    // No selected goods item is not an error. The run counts as done and the table is left as it
    // was.
    if (row < 0)
        return true;
    priceAnalysis(connection(), table(), scope(), m_goods.rows->value(row, QStringLiteral("BM")).toString());
    m_listed = true;
    return true;
}

QString PriceAnalysisReport::outputTitle() const
{
    // The row is checked against the goods list as it is now, since the list may have become
    // shorter after the run. The title then ends after the dash.
    const QString name = m_listedRow >= 0 && m_listedRow < m_goods.rows->rowCount()
                             ? m_goods.rows->value(m_listedRow, QStringLiteral("MC")).toString()
                             : QString();
    return def().caption + QStringLiteral("-") + name;
}

QString PriceAnalysisReport::pageHeader() const
{
    // Without a valid listed row there is nothing to describe, and the page header stays empty.
    if (m_listedRow < 0 || m_listedRow >= m_goods.rows->rowCount())
        return {};
    const QStringList caps = business::goodsAttrCaptions();
    auto v = [this](const char *f) { return m_goods.rows->value(m_listedRow, QString::fromLatin1(f)).toString(); };
    return caps.value(0) + QStringLiteral(":") + v("SX01") + QStringLiteral("  ") + caps.value(1) + QStringLiteral(":") + v("SX02") +
           QStringLiteral("  货位编号:") + v("HWBH");
}

} // namespace

// ---- Kc109 ----


TFormKc109::TFormKc109(QWidget *parent)
    : TFormReport({.code = QStringLiteral("Kc109"),
                  .printCode = QStringLiteral("KC109"),
                  .caption = QStringLiteral("调拨商品明细表"),
                  .buttons = business::BtnStandard | business::BtnFormat,
                  .department = false,
                  .category = true,
                  .printFormat = true}, parent)
{
    // Every enabled department, the operator's rights applied by the run.
    db::Dataset list(connection(), QStringLiteral("BM_BM"), {QStringLiteral("BM")});
    DM().OpenDeptList(list, false, false, QString());
    int at = 0;
    // Each tuple holds the address of a member pointer, so the loop can create the box and store
    // it in the class. The position runs on through both rounds and gives label, box, label, box
    // at the front of the row. Both boxes are filled from the one list read above.
    for (auto [box, label, name] : {std::tuple{&DBLookupComboboxEh_DC, "调出部门：", "DBLookupComboboxEh_DC"},
                                    std::tuple{&DBLookupComboboxEh_DR, "调入部门：", "DBLookupComboboxEh_DR"}}) {
        *box = new QComboBox(this);
        (*box)->setObjectName(QString::fromLatin1(name));
        (*box)->addItem(QStringLiteral("全部"), kAll);
        // The text shown is the name MC and the item data is the code BM. runReport reads the
        // data, so equal names do no harm.
        for (int r = 0; r < list.rowCount(); ++r)
            (*box)->addItem(list.value(r, QStringLiteral("MC")).toString(), list.value(r, QStringLiteral("BM")));
        secondRow()->insertWidget(at++, new QLabel(QString::fromUtf8(label), this));
        secondRow()->insertWidget(at++, *box);
    }
    setFields(transferFields(business::goodsAttrCaptions()), QStringLiteral("SPBM"));
    picturesOnDoubleClick(QStringLiteral("SPBM"), true);
}

bool TFormKc109::runReport()
{
    // The sending department comes before the receiving one. Both are plain strings, so the
    // compiler would not notice if they were swapped.
    transferReport(connection(), table(), scope(), DBLookupComboboxEh_DC->currentData().toString(),
                   DBLookupComboboxEh_DR->currentData().toString());
    return true;
}

QString TFormKc109::pageHeader() const
{
    return rangeHeader(*this, "日期范围:");
}

QString TFormKc109::frReport1GetValue(const QString &name) const
{
    // The day variables are tried first, then this window's two names, and the rest goes to the
    // base class.
    if (const std::optional<QString> day = dayVariable(name))
        return *day;
    if (name == QStringLiteral("调出部门"))
        return DBLookupComboboxEh_DC->currentText().trimmed();
    if (name == QStringLiteral("调入部门"))
        return DBLookupComboboxEh_DR->currentText().trimmed();
    return TFormReport::frReport1GetValue(name);
}

// ---- Kc005 ----


TFormKc005::TFormKc005(QWidget *parent)
    : TFormReport(stockAnalysisDef("Kc005", "KC005", "商品库存分析表"), parent)
{
    stockAnalysisDefaults(*this);
    tbTZ = addTool(QStringLiteral("tbTZ"), QStringLiteral("台帐[&T]"));
    // After 汇总: the ledger button follows the run button.
    connect(tbTZ, &QToolButton::clicked, this, &TFormKc005::tbTZClick);
    auto *group = new QGroupBox(QStringLiteral("显示类型"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto *lay = new QHBoxLayout(group);
    auto *buttons = new QButtonGroup(group);
    int id = 0;
    // The place of a caption is its filter number: 0 shows everything, 1 hides goods with zero
    // stock, 2 shows only differences. displayFilter returns this number and analysisRowShown
    // judges by it, so a new choice belongs at the end.
    for (const char *caption : {"全部显示", "不显示库存数量为零的商品", "仅显示库存数量有差异的商品"}) {
        auto *rb = new QRadioButton(QString::fromUtf8(caption), group);
        rb->setObjectName(QStringLiteral("RadioGroup1_%1").arg(id));
        buttons->addButton(rb, id++);
        lay->addWidget(rb);
        m_filters.push_back(rb);
    }
    // Checked before the handler is connected. Otherwise showTable would be called while the
    // fields are not yet set.
    m_filters[1]->setChecked(true);
    // A change of choice emits the signal twice, once for the button going off and once for the
    // one going on. Only the second redraws the table.
    connect(buttons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            showTable();
    });
    secondRow()->insertWidget(0, group);
    ProgressBar1 = progressBar(*this, secondRow());
    setFields(stockAnalysisFields(business::goodsAttrCaptions()), QStringLiteral("SPBM"));
    picturesOnDoubleClick(QStringLiteral("SPBM"), true);
}

void TFormKc005::showEvent(QShowEvent *e)
{
    // The ledger window lives in another library: offered once it is there.
    tbTZ->setEnabled(core::findWindow(QStringLiteral("CX_TZ")) != nullptr);
    TFormReport::showEvent(e);
}

// The result is the place of the checked button in m_filters, with 0, showing everything, as the
// fallback.
int TFormKc005::displayFilter() const
{
    for (std::size_t i = 0; i < m_filters.size(); ++i)
        if (m_filters[i]->isChecked())
            return int(i);
    return 0;
}

void TFormKc005::setDisplayFilter(int i)
{
    // A number outside the list is ignored and the present choice stays. Checking one button
    // clears the others, as they are in one exclusive group.
    if (i >= 0 && i < int(m_filters.size()))
        m_filters[std::size_t(i)]->setChecked(true);
}

bool TFormKc005::rowShown(int row) const
{
    // The row counts in the full table(), not in the rows on display.
    return analysisRowShown(table(), row, displayFilter());
}

bool TFormKc005::runReport()
{
    // gathering, goods, stock rows
    return runWithProgress(*this, ProgressBar1, [this](QString &refusal, const std::function<void()> &step) {
        // The display filter is not passed on. The analysis fills the table for the whole scope,
        // and rowShown decides afterwards which rows appear.
        return stockAnalysis(connection(), table(), scope(), refusal, step);
    });
}

QString TFormKc005::pageHeader() const
{
    return rangeOfTimes(*this);
}

void TFormKc005::tbTZClick()
{
    if (!ledgerAllowed())
        return;
    const int row = business::currentRow(DBGridEh1);
    // The grid position belongs to shown(), which leaves out filtered rows. If the filter hides
    // the first row of table(), grid row 0 is row 1 there, and looking it up in table() would open
    // the ledger of the wrong goods.
    if (row < 0 || row >= shown().rowCount())
        return;
    // The ledger opens with the department and the two dates that are in the window at the time of
    // the click.
    showGoodsLedger(shown().value(row, QStringLiteral("SPBM")).toString(), chosenDept(), DateTimePicker1->date(),
                    DateTimePicker2->date());
}

// ---- Kc007 ----


TFormKc007::TFormKc007(QWidget *parent)
    : TFormReport(stockAnalysisDef("Kc007", "KC007", "商品增减变动情况表"), parent)
{
    stockAnalysisDefaults(*this);
    auto *group = new QGroupBox(QStringLiteral("汇总方式"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto *lay = new QHBoxLayout(group);
    RB_SL = new QRadioButton(QStringLiteral("按数量汇总"), group);
    RB_SL->setObjectName(QStringLiteral("RadioGroup1_0"));
    RB_JE = new QRadioButton(QStringLiteral("按金额汇总"), group);
    RB_JE->setObjectName(QStringLiteral("RadioGroup1_1"));
    lay->addWidget(RB_SL);
    lay->addWidget(RB_JE);
    RB_SL->setChecked(true);
    secondRow()->insertWidget(0, group);
    ProgressBar1 = progressBar(*this, secondRow());
    setFields(movementFields(business::goodsAttrCaptions()), QStringLiteral("SPBM"));
    // The amount mode needs the cost right before anything is read.
    disconnect(tbHZ, &QToolButton::clicked, this, nullptr);
    // The run button now calls run, which checks the cost right and then calls tbHZClick itself.
    // With the earlier link still in place a click would do the work twice and get past the check.
    connect(tbHZ, &QToolButton::clicked, this, &TFormKc007::run);
    picturesOnDoubleClick(QStringLiteral("SPBM"), true);
}

int TFormKc007::mode() const
{
    // The number goes to movementAnalysis as it is: 1 sums quantities, 2 sums amounts. Since RB_SL
    // is checked at the start, a new window works in mode 1.
    return RB_JE->isChecked() ? 2 : 1;
}

void TFormKc007::run()
{
    // Amounts would reveal costs, so the run ends here before captions or table are touched.
    if (mode() == 2 && DM().Rights.HideCost) {
        ui::showWarning(this, QStringLiteral("不好意思，您没有[成本查看权],不能查看[按金额汇总]的数据！"));
        return;
    }
    const bool qty = mode() == 1;
    // The opening and closing columns QC and QM hold quantities or amounts depending on the mode,
    // so their captions have to follow it on each run.
    relabel(QStringLiteral("QC"), qty ? QStringLiteral("期初数量") : QStringLiteral("期初金额"), true);
    relabel(QStringLiteral("QM"), qty ? QStringLiteral("期末数量") : QStringLiteral("期末余额"), true);
    tbHZClick();
    // The same number columns show quantities in one mode and money in the other, so their
    // decimals are set anew after each run from the matching option.
    const int decimals = qty ? DM().Options.QtyDecimals : DM().Options.PriceDecimals;
    for (const business::ReportField &f : table().fields()) {
        if (f.kind != business::FieldKind::Number)
            continue;
        // A field can be without a column in the grid. The result is then negative and the field
        // is skipped.
        const int c = DBGridEh1->columnOfField(f.name);
        if (c >= 0)
            DBGridEh1->editColumn(c).decimals = decimals;
    }
    // Called once after the loop, so that all the changed columns are applied together.
    DBGridEh1->applyColumns();
}

bool TFormKc007::runReport()
{
    // gathering, goods, closing
    return runWithProgress(*this, ProgressBar1, [this](QString &refusal, const std::function<void()> &step) {
        return movementAnalysis(connection(), table(), scope(), mode(), refusal, step);
    });
}

QString TFormKc007::outputTitle() const
{
    // Gives for example 商品增减变动情况表-按数量汇总, taking the text from the checked button.
    return def().caption + QStringLiteral("-") + (mode() == 1 ? RB_SL->text() : RB_JE->text());
}

QString TFormKc007::pageHeader() const
{
    return rangeOfTimes(*this);
}

QString TFormKc007::frReport1GetValue(const QString &name) const
{
    // The print variable gets the caption of the chosen button, the same text that outputTitle
    // appends.
    if (name == QStringLiteral("汇总方式"))
        return mode() == 1 ? RB_SL->text() : RB_JE->text();
    return TFormReport::frReport1GetValue(name);
}

// ---- Registration ----

void registerReportWindows()
{
    // These windows need classes of their own. The code given here must match the one in the
    // class's ReportDef, and the last argument is the menu right.
    business::registerReportWindow<PriceAnalysisReport>("CG103", "商品进价分析表", "CG_JJFX");
    business::registerReportWindow<TFormKc109>("Kc109", "调拨商品明细表", "KC_DBMXB");
    business::registerReportWindow<TFormKc005>("Kc005", "商品库存分析表", "KC_KCFX");
    business::registerReportWindow<TFormKc007>("Kc007", "商品增减变动情况表", "KC_ZJBDB");
    // The first round registers CG001 and CG002, the second CG101 and CG102. The functions that
    // build the specs capture the flag by value, because a reference to the loop variable would
    // not outlive its round.
    for (bool orders : {true, false}) {
        business::registerReportWindow(summaryDef(orders), [orders] { return summarySpec(orders); });
        business::registerReportWindow(detailDef(orders), [orders] { return detailSpec(orders); });
    }
}

} // namespace stock
