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

const QString kAll = QStringLiteral("%");

QStringList attrCaptions()
{
    QStringList out;
    for (int i = 0; i < 3; ++i)
        out << DM().Options.GoodsAttrCaption[std::size_t(i)];
    return out;
}

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString rangeHeader(const TFormReport &w, const char *word)
{
    return QString::fromUtf8(word) + dayText(w.fromDate()) + QStringLiteral("至") + dayText(w.toDate());
}

int currentRowOf(const ui::DataGrid *grid)
{
    return grid->currentIndex().isValid() ? grid->datasetRow(grid->currentIndex().row()) : -1;
}

// The goods picture of the current row's SPBM.
void showPictureOf(TFormReport &w)
{
    const int row = currentRowOf(w.grid());
    if (row < 0 || row >= w.shown().rowCount())
        return;
    const QString code = w.shown().value(row, QStringLiteral("SPBM")).toString();
    if (!code.isEmpty())
        core::entryPoints().showGoodsPicture(code, QString());
}

ReportDef summaryDef(bool orders)
{
    ReportDef s;
    s.code = orders ? QStringLiteral("CG001") : QStringLiteral("CG101");
    s.caption = orders ? QStringLiteral("采购订单汇总表") : QStringLiteral("采购开单汇总表");
    s.buttons = business::BtnStandard | business::BtnChart | business::BtnCondition | business::BtnFormat;
    s.deptLabel = QStringLiteral("部门：");
    s.conditionCode = orders ? QStringLiteral("CG_001") : QStringLiteral("CG_101");
    s.printFormat = true;
    s.chartTitle = orders ? QStringLiteral("采购订货情况") : QStringLiteral("采购开单情况");
    s.chartLabel = QStringLiteral("MC");
    s.chartValue = orders ? QStringLiteral("DHJE") : QStringLiteral("SRJE");
    return s;
}

ReportDef detailDef(bool orders)
{
    ReportDef s;
    s.code = orders ? QStringLiteral("CG002") : QStringLiteral("CG102");
    s.caption = orders ? QStringLiteral("采购订单明细表") : QStringLiteral("采购开单明细表");
    s.buttons = business::BtnStandard | business::BtnCondition | business::BtnFormat;
    s.deptLabel = QStringLiteral("部门：");
    s.category = true;
    s.conditionCode = orders ? QStringLiteral("CG_002") : QStringLiteral("CG_102");
    s.printFormat = true;
    return s;
}

// The stock analyses start on the first of the business month, and their
// department list leaves out sections, which hold no stock.
void stockAnalysisDefaults(TFormReport &w)
{
    const QDate today = w.DateTimePicker2->date();
    w.DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    QComboBox *depts = w.DBLookupComboboxEh_BM;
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

} // namespace

// ---- Summaries ----

TFormPurchaseSummary::TFormPurchaseSummary(ReportDef def, bool orders, QWidget *parent)
    : TFormReport(std::move(def), parent), m_orders(orders)
{
    addGrouping(orders ? orderGroupings() : receiptGroupings());
    ComboBox1->setCurrentText(orders ? QStringLiteral("年月") : QStringLiteral("日期"));
    setFields(orders ? orderSummaryFields() : receiptSummaryFields(), QStringLiteral("BM"));
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormPurchaseSummary::ComboBox1Change);
    ComboBox1Change();
}

void TFormPurchaseSummary::ComboBox1Change()
{
    m_grouping = purchaseGrouping(connection(), ComboBox1->currentText());
    const QString choice = m_grouping.choice;
    if (m_grouping.dateLike) {
        relabel(QStringLiteral("BM"), choice, true);
        relabel(QStringLiteral("MC"), choice, false);
    } else {
        relabel(QStringLiteral("BM"), choice + QStringLiteral("编码"), true);
        relabel(QStringLiteral("MC"), choice + QStringLiteral("名称"), true);
    }
    // The month grouping presets the first ten days of this month.
    if (choice == QStringLiteral("年月") && ComboBox_sd) {
        ComboBox_sd->setCurrentText(QStringLiteral("上旬"));
        ComboBox_sdChange();
    }
    clearResult();
}

bool TFormPurchaseSummary::runReport()
{
    if (ComboBox1->currentText().isEmpty() || m_grouping.key.isEmpty())
        return refuseRun(QStringLiteral("请选择汇总方式！"));
    if (m_orders)
        orderSummary(connection(), table(), scope(), m_grouping);
    else
        receiptSummary(connection(), table(), scope(), m_grouping);
    return true;
}

QString TFormPurchaseSummary::outputTitle() const
{
    return m_orders ? def().caption : def().caption + QStringLiteral("-") + ComboBox1->currentText();
}

QString TFormPurchaseSummary::pageHeader() const
{
    return rangeHeader(*this, m_orders ? "日期范围:" : "开单日期:");
}

QString TFormPurchaseSummary::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("名称"))
        return ComboBox1->currentText();
    if (name == QStringLiteral("起始日期"))
        return dayText(fromDate());
    if (name == QStringLiteral("截止日期"))
        return dayText(toDate());
    return TFormReport::frReport1GetValue(name);
}

bool TFormPurchaseSummary::chartRow(int row) const
{
    return table().value(row, QStringLiteral("BM")).toString() != QStringLiteral("合计") &&
           table().value(row, QStringLiteral("MC")).toString() != QStringLiteral("合计");
}

TFormCG001::TFormCG001(QWidget *parent) : TFormPurchaseSummary(summaryDef(true), true, parent) {}
TFormCG101::TFormCG101(QWidget *parent) : TFormPurchaseSummary(summaryDef(false), false, parent) {}

// ---- Details ----

TFormPurchaseDetail::TFormPurchaseDetail(ReportDef def, bool orders, QWidget *parent)
    : TFormReport(std::move(def), parent), m_orders(orders)
{
    setFields(orders ? orderDetailFields(attrCaptions()) : receiptDetailFields(attrCaptions()), QStringLiteral("SPBM"));
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片)"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormPurchaseDetail::DBGridEh1DblClick);
}

void TFormPurchaseDetail::DBGridEh1DblClick()
{
    showPictureOf(*this);
}

bool TFormPurchaseDetail::runReport()
{
    if (m_orders)
        orderDetail(connection(), table(), scope());
    else
        receiptDetail(connection(), table(), scope());
    return true;
}

QString TFormPurchaseDetail::pageHeader() const
{
    return rangeHeader(*this, m_orders ? "日期范围:" : "开单日期:");
}

QString TFormPurchaseDetail::extraCostColumns() const
{
    return m_orders ? QStringLiteral("[DHJE][DHSE][DHHJ]") : QStringLiteral("[RKJE][THJE][SRJE]");
}

TFormCG002::TFormCG002(QWidget *parent) : TFormPurchaseDetail(detailDef(true), true, parent) {}
TFormCG102::TFormCG102(QWidget *parent) : TFormPurchaseDetail(detailDef(false), false, parent) {}

// ---- CG103 ----

TFormCG103::TFormCG103(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("CG103");
              s.caption = QStringLiteral("商品进价分析表");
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
    Edit_FilterContent->installEventFilter(this);
    secondRow()->insertWidget(0, new QLabel(QStringLiteral("过滤："), this));
    secondRow()->insertWidget(1, ComboBox_FilterItems);
    secondRow()->insertWidget(2, Edit_FilterContent);

    auto *split = new QSplitter(this);
    DBGridEh_Goods = new ui::DataGrid(split);
    DBGridEh_Goods->setObjectName(QStringLiteral("DBGridEh_Goods"));
    DBGridEh_Goods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_Goods->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh_Goods->setToolTip(QStringLiteral("双击查询"));
    bodyRow()->removeWidget(DBGridEh1);
    split->addWidget(DBGridEh_Goods);
    split->addWidget(DBGridEh1);
    split->setStretchFactor(1, 2);
    bodyRow()->addWidget(split, 1);

    m_goods = std::make_unique<db::Dataset>(connection(), QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
    BLL_1::OpenGoods(connection(), *m_goods, attrCaptions(), ComboBox_FilterItems->currentText(), QString());
    const QStringList caps = attrCaptions();
    auto col = [](const QString &field, const QString &title) {
        ui::DataGridColumn c;
        c.column.field = field;
        c.column.title = title;
        c.column.readOnly = true;
        return c;
    };
    DBGridEh_Goods->setDataset(*m_goods, {col(QStringLiteral("BM"), QStringLiteral("ISBN")), col(QStringLiteral("MC"), QStringLiteral("商品名称")),
                                          col(QStringLiteral("SX01"), caps.value(0)), col(QStringLiteral("SX02"), caps.value(1)),
                                          col(QStringLiteral("SX03"), caps.value(2)), col(QStringLiteral("JLDW"), QStringLiteral("单位")),
                                          col(QStringLiteral("HWBH"), QStringLiteral("货位编号"))});
    DM().ApplyFieldFormats(*DBGridEh_Goods);
    setFields(priceAnalysisFields(), QStringLiteral("ID"));
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, [this] {
        if (!DM().Options.ForcePaging)
            Edit_FilterContentChange();
    });
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] {
        Edit_FilterContent->clear();
        Edit_FilterContentChange();
    });
    connect(DBGridEh_Goods, &QAbstractItemView::doubleClicked, this, &TFormReport::tbHZClick);
    DBGridEh1->horizontalHeader()->setSectionsClickable(true);
    connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) { DBGridEh1->sortByColumn(section); });
    // Export and print only once receipt lines were listed.
    for (QToolButton *b : {tbDC, tbPrint})
        disconnect(b, &QToolButton::clicked, this, nullptr);
    connect(tbDC, &QToolButton::clicked, this, [this] {
        if (m_listed)
            tbDCClick();
    });
    connect(tbPrint, &QToolButton::clicked, this, [this] {
        if (m_listed)
            tbPrintClick();
    });
}

TFormCG103::~TFormCG103() = default;

bool TFormCG103::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit_FilterContent && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && DM().Options.ForcePaging) {
            Edit_FilterContentChange();
            return true;
        }
    }
    return TFormReport::eventFilter(watched, event);
}

void TFormCG103::Edit_FilterContentChange()
{
    BLL_1::OpenGoods(connection(), *m_goods, attrCaptions(), ComboBox_FilterItems->currentText(), Edit_FilterContent->text());
}

int TFormCG103::currentGoods() const
{
    const int row = currentRowOf(DBGridEh_Goods);
    return row >= 0 && row < m_goods->rowCount() ? row : -1;
}

bool TFormCG103::runReport()
{
    const int row = currentGoods();
    m_listedRow = row;
    if (row < 0)
        return true;
    priceAnalysis(connection(), table(), scope(), m_goods->value(row, QStringLiteral("BM")).toString());
    m_listed = true;
    return true;
}

QString TFormCG103::outputTitle() const
{
    const QString name = m_listedRow >= 0 && m_listedRow < m_goods->rowCount()
                             ? m_goods->value(m_listedRow, QStringLiteral("MC")).toString()
                             : QString();
    return def().caption + QStringLiteral("-") + name;
}

QString TFormCG103::pageHeader() const
{
    if (m_listedRow < 0 || m_listedRow >= m_goods->rowCount())
        return {};
    const QStringList caps = attrCaptions();
    auto v = [this](const char *f) { return m_goods->value(m_listedRow, QString::fromLatin1(f)).toString(); };
    return caps.value(0) + QStringLiteral(":") + v("SX01") + QStringLiteral("  ") + caps.value(1) + QStringLiteral(":") + v("SX02") +
           QStringLiteral("  货位编号:") + v("HWBH");
}

// ---- Kc109 ----

TFormKc109::TFormKc109(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("KC109");
              s.caption = QStringLiteral("调拨商品明细表");
              s.buttons = business::BtnStandard | business::BtnFormat;
              s.department = false;
              s.category = true;
              s.printFormat = true;
              return s;
          }(),
          parent)
{
    setObjectName(QStringLiteral("TFormKc109"));
    // Every enabled department, the operator's rights applied by the run.
    db::Dataset list(connection(), QStringLiteral("BM_BM"), {QStringLiteral("BM")});
    DM().OpenDeptList(list, false, false, QString());
    int at = 0;
    for (auto [box, label, name] : {std::tuple{&DBLookupComboboxEh_DC, "调出部门：", "DBLookupComboboxEh_DC"},
                                    std::tuple{&DBLookupComboboxEh_DR, "调入部门：", "DBLookupComboboxEh_DR"}}) {
        *box = new QComboBox(this);
        (*box)->setObjectName(QString::fromLatin1(name));
        (*box)->addItem(QStringLiteral("全部"), kAll);
        for (int r = 0; r < list.rowCount(); ++r)
            (*box)->addItem(list.value(r, QStringLiteral("MC")).toString(), list.value(r, QStringLiteral("BM")));
        secondRow()->insertWidget(at++, new QLabel(QString::fromUtf8(label), this));
        secondRow()->insertWidget(at++, *box);
    }
    setFields(transferFields(attrCaptions()), QStringLiteral("SPBM"));
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片)"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormKc109::DBGridEh1DblClick);
}

void TFormKc109::DBGridEh1DblClick()
{
    showPictureOf(*this);
}

bool TFormKc109::runReport()
{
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
    if (name == QStringLiteral("起始日期"))
        return dayText(fromDate());
    if (name == QStringLiteral("截止日期"))
        return dayText(toDate());
    if (name == QStringLiteral("调出部门"))
        return DBLookupComboboxEh_DC->currentText().trimmed();
    if (name == QStringLiteral("调入部门"))
        return DBLookupComboboxEh_DR->currentText().trimmed();
    return TFormReport::frReport1GetValue(name);
}

// ---- Kc005 ----

TFormKc005::TFormKc005(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("KC005");
              s.caption = QStringLiteral("商品库存分析表");
              s.buttons = business::BtnStandard | business::BtnFormat;
              s.deptLabel = QStringLiteral("部门：");
              s.category = true;
              s.printFormat = true;
              s.landscape = true;
              return s;
          }(),
          parent)
{
    setObjectName(QStringLiteral("TFormKc005"));
    stockAnalysisDefaults(*this);
    tbTZ = addTool(QStringLiteral("tbTZ"), QStringLiteral("台帐[&T]"));
    // After 汇总: the ledger button follows the run button.
    connect(tbTZ, &QToolButton::clicked, this, &TFormKc005::tbTZClick);
    auto *group = new QGroupBox(QStringLiteral("显示类型"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto *lay = new QHBoxLayout(group);
    auto *buttons = new QButtonGroup(group);
    int id = 0;
    for (const char *caption : {"全部显示", "不显示库存数量为零的商品", "仅显示库存数量有差异的商品"}) {
        auto *rb = new QRadioButton(QString::fromUtf8(caption), group);
        rb->setObjectName(QStringLiteral("RadioGroup1_%1").arg(id));
        buttons->addButton(rb, id++);
        lay->addWidget(rb);
        m_filters.push_back(rb);
    }
    m_filters[1]->setChecked(true);
    connect(buttons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            showTable();
    });
    secondRow()->insertWidget(0, group);
    ProgressBar1 = progressBar(*this, secondRow());
    setFields(stockAnalysisFields(attrCaptions()), QStringLiteral("SPBM"));
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片)"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormKc005::DBGridEh1DblClick);
}

void TFormKc005::showEvent(QShowEvent *e)
{
    // The ledger window lives in another library: offered once it is there.
    tbTZ->setEnabled(core::findWindow(QStringLiteral("CX_TZ")) != nullptr);
    TFormReport::showEvent(e);
}

int TFormKc005::displayFilter() const
{
    for (std::size_t i = 0; i < m_filters.size(); ++i)
        if (m_filters[i]->isChecked())
            return int(i);
    return 0;
}

void TFormKc005::setDisplayFilter(int i)
{
    if (i >= 0 && i < int(m_filters.size()))
        m_filters[std::size_t(i)]->setChecked(true);
}

bool TFormKc005::rowShown(int row) const
{
    return analysisRowShown(table(), row, displayFilter());
}

bool TFormKc005::runReport()
{
    ProgressBar1->setRange(0, 3); // gathering, goods, stock rows
    ProgressBar1->setValue(0);
    QString refusal;
    const bool ok = stockAnalysis(connection(), table(), scope(), refusal,
                                  [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); });
    if (!ok)
        return refuseRun(refusal);
    ProgressBar1->setValue(ProgressBar1->maximum());
    return true;
}

QString TFormKc005::pageHeader() const
{
    return QStringLiteral("日期范围:") + fromText() + QStringLiteral("至") + toText();
}

void TFormKc005::DBGridEh1DblClick()
{
    showPictureOf(*this);
}

void TFormKc005::tbTZClick()
{
    if (!ledgerAllowed())
        return;
    const int row = currentRowOf(DBGridEh1);
    if (row < 0 || row >= shown().rowCount())
        return;
    showGoodsLedger(shown().value(row, QStringLiteral("SPBM")).toString(), chosenDept(), DateTimePicker1->date(),
                    DateTimePicker2->date());
}

// ---- Kc007 ----

TFormKc007::TFormKc007(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("KC007");
              s.caption = QStringLiteral("商品增减变动情况表");
              s.buttons = business::BtnStandard | business::BtnFormat;
              s.deptLabel = QStringLiteral("部门：");
              s.category = true;
              s.printFormat = true;
              s.landscape = true;
              return s;
          }(),
          parent)
{
    setObjectName(QStringLiteral("TFormKc007"));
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
    setFields(movementFields(attrCaptions()), QStringLiteral("SPBM"));
    // The amount mode needs the cost right before anything is read.
    disconnect(tbHZ, &QToolButton::clicked, this, nullptr);
    connect(tbHZ, &QToolButton::clicked, this, &TFormKc007::run);
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片)"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormKc007::DBGridEh1DblClick);
}

int TFormKc007::mode() const
{
    return RB_JE->isChecked() ? 2 : 1;
}

void TFormKc007::run()
{
    if (mode() == 2 && DM().Rights.HideCost) {
        ui::showWarning(this, QStringLiteral("不好意思，您没有[成本查看权],不能查看[按金额汇总]的数据！"));
        return;
    }
    const bool qty = mode() == 1;
    relabel(QStringLiteral("QC"), qty ? QStringLiteral("期初数量") : QStringLiteral("期初金额"), true);
    relabel(QStringLiteral("QM"), qty ? QStringLiteral("期末数量") : QStringLiteral("期末余额"), true);
    tbHZClick();
    const int decimals = qty ? DM().Options.QtyDecimals : DM().Options.PriceDecimals;
    for (const business::ReportField &f : table().fields()) {
        if (f.kind != business::FieldKind::Number)
            continue;
        const int c = DBGridEh1->columnOfField(f.name);
        if (c >= 0)
            DBGridEh1->editColumn(c).decimals = decimals;
    }
    DBGridEh1->applyColumns();
}

bool TFormKc007::runReport()
{
    ProgressBar1->setRange(0, 3); // gathering, goods, closing
    ProgressBar1->setValue(0);
    QString refusal;
    const bool ok = movementAnalysis(connection(), table(), scope(), mode(), refusal,
                                     [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); });
    if (!ok)
        return refuseRun(refusal);
    ProgressBar1->setValue(ProgressBar1->maximum());
    return true;
}

QString TFormKc007::outputTitle() const
{
    return def().caption + QStringLiteral("-") + (mode() == 1 ? RB_SL->text() : RB_JE->text());
}

QString TFormKc007::pageHeader() const
{
    return QStringLiteral("日期范围:") + fromText() + QStringLiteral("至") + toText();
}

QString TFormKc007::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("汇总方式"))
        return mode() == 1 ? RB_SL->text() : RB_JE->text();
    return TFormReport::frReport1GetValue(name);
}

void TFormKc007::DBGridEh1DblClick()
{
    showPictureOf(*this);
}

// ---- Registration ----

void registerReportWindows()
{
    business::registerReportWindow<TFormCG001>("CG001", "采购订单汇总表", "CG_DD_HZB");
    business::registerReportWindow<TFormCG002>("CG002", "采购订单明细表", "CG_DD_MXB");
    business::registerReportWindow<TFormCG101>("CG101", "采购开单汇总表", "CG_KD_HZB");
    business::registerReportWindow<TFormCG102>("CG102", "采购开单明细表", "CG_KD_MXB");
    business::registerReportWindow<TFormCG103>("CG103", "商品进价分析表", "CG_JJFX");
    business::registerReportWindow<TFormKc109>("Kc109", "调拨商品明细表", "KC_DBMXB");
    business::registerReportWindow<TFormKc005>("Kc005", "商品库存分析表", "KC_KCFX");
    business::registerReportWindow<TFormKc007>("Kc007", "商品增减变动情况表", "KC_ZJBDB");
}

} // namespace stock
