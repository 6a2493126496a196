/*
 * Builds the small read-only windows that open from a document or report and show the records
 * behind it: voucher lines, settlements, amortisation, overdue items, commission, goods movements
 * and suppliers. TFormDrill supplies the tool row, the grid and the dataset m_rows; a derived
 * constructor fills or replaces m_rows, then hands its column list to setColumns, which ties
 * dataset and grid together. The heavier queries are free functions that take a connection and
 * return plain rows or SQL with its parameters, so they need no window. Totals are worked out here
 * after reading and added to the result as an extra row, or left to the grid's footer.
 */
#include "CX_DrillForms.h"

#include "QueryParts.h"
#include "business/ReportFrame.h"
#include "platform/report/DataSource.h"
#include "core/DMForm.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Decimal.h"
#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace queries {

namespace {

// For ASCII field and table names only. Chinese captions held as plain char strings must go
// through fromUtf8, since Latin-1 would turn each of their bytes into a character of its own.
QString L(const char *s)
{
    return QString::fromLatin1(s);
}

// An absent value becomes a null QVariant, so the cell holds nothing rather than 0.
QVariant opt(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// The value when it is not 0, else nothing (the windows leave zero cells empty).
std::optional<double> nonZero(double v)
{
    return v != 0 ? std::optional<double>(v) : std::nullopt;
}

// The server's date comes first, so that a wrong clock on the workstation does not shift the
// overdue check or the default date range. The local date serves only when the login left no valid
// one.
QDate today()
{
    const TFormDM &dm = DM();
    return dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
}


} // namespace

// The dataset starts with no table and no columns. setColumns tests for that state to decide
// whether it must create the fields itself.
TFormDrill::TFormDrill(QWidget *owner, const QString &objectName, const QString &caption)
    : QDialog(owner), m_rows(std::make_unique<db::Dataset>(DM().MainConnection, QString(), QStringList{}))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    resize(860, 480);
    // TFormCX_CQWFKJL casts layout() back to QVBoxLayout to add its buttons, so the outer layout
    // has to stay of this type.
    auto *outer = new QVBoxLayout(this);
    m_tools = new QHBoxLayout;
    outer->addLayout(m_tools);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    outer->addWidget(DBGridEh1, 1);
}

TFormDrill::~TFormDrill() = default;

QToolButton *TFormDrill::addTool(const char *name, const QString &caption)
{
    return addToolButton(this, m_tools, name, caption);
}

// Turns the short column descriptions into grid columns and binds the grid to m_rows. A form that
// replaces m_rows must do so before this call, because the grid is handed the object that m_rows
// points to at this moment.
void TFormDrill::setColumns(const std::vector<Column> &columns)
{
    std::vector<ui::DataGridColumn> out;
    QStringList fields;
    bool footer = false;
    for (const Column &c : columns) {
        ui::DataGridColumn g;
        g.column.field = L(c.field);
        g.column.title = QString::fromUtf8(c.title);
        // The goods attribute columns take their title from the options, whatever title was passed
        // in. The last digit picks the entry, counted from 1: SX02 reads GoodsAttrCaption[1]. If
        // that caption is empty the field name is the title.
        if (g.column.field.startsWith(QLatin1String("SX0"))) {
            const QString caption = DM().Options.GoodsAttrCaption[std::size_t(g.column.field.right(1).toInt() - 1)];
            g.column.title = caption.isEmpty() ? g.column.field : caption;
        }
        g.column.readOnly = true;
        g.decimals = c.decimals;
        g.date = c.date;
        g.visible = c.visible;
        // One summed column is enough to show the footer; without one it stays hidden.
        if (c.sum) {
            g.footer = ui::FooterKind::Sum;
            footer = true;
        }
        fields << g.column.field;
        out.push_back(g);
    }
    // A dataset that already has columns keeps them, as it may hold more fields than the grid
    // shows, or hold them in the order its rows were appended.
    if (m_rows->columnCount() == 0)
        m_rows->setColumns(fields);
    DBGridEh1->setDataset(*m_rows, std::move(out));
    DBGridEh1->setFooterVisible(footer);
}

// ---- 调阅记账凭证 ----

QStringList voucherIds(db::Connection &c, const QString &voucherNumber)
{
    QStringList out;
    // A blank number returns at once; the query would otherwise collect the vouchers whose PZH is
    // blank too.
    if (voucherNumber.trimmed().isEmpty())
        return out;
    // Several vouchers can carry the same number, hence a list of IDs rather than one.
    db::Rows r = c.query(QStringLiteral("select ID from JZPZ_ZB where PZH=? order by ID"), {voucherNumber});
    while (r.next())
        out << r.value(0).toString();
    return out;
}

// The number may stand for several vouchers, so the box lists their IDs and the grid shows the
// lines of the one selected.
TFormCX_JZPZ::TFormCX_JZPZ(QWidget *owner, const QString &voucherNumber)
    : TFormDrill(owner, QStringLiteral("TFormCX_JZPZ"), QStringLiteral("调阅记账凭证"))
{
    toolRow()->addWidget(new QLabel(QStringLiteral("凭证编号："), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(voucherIds(DM().MainConnection, voucherNumber));
    toolRow()->addWidget(ComboBox1);
    toolRow()->addStretch();
    // The base class's empty dataset gives way to one on JZPZ_MX with ID and XH as its key fields.
    // This comes before setColumns, or the grid would be bound to the discarded object.
    m_rows = std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("JZPZ_MX"), QStringList{L("ID"), L("XH")});
    setColumns({{"ZY", "摘要"}, {"KMBM", "科目编码"}, {"KMQC", "科目全称"}, {"JFJE", "借方金额", 2, false, true},
                {"DFJE", "贷方金额", 2, false, true}});
    // Connected after the box was filled, so the selection made by addItems triggers no load. The
    // direct call below does the first load, and also covers a box that stayed empty.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormCX_JZPZ::ComboBox1Change);
    ComboBox1Change();
}

// Loads the lines of the selected voucher in XH order. With an empty box no query runs and the
// dataset is given its own column list again.
void TFormCX_JZPZ::ComboBox1Change()
{
    if (ComboBox1->currentText().isEmpty())
        m_rows->setColumns(m_rows->columns());
    else
        m_rows->load(QStringLiteral("select * from JZPZ_MX where ID=? order by XH"), {ComboBox1->currentText()});
}

// ---- 结算历程 ----

std::vector<HistoryRow> settlementHistory(db::Connection &c, const QString &kind, const QString &id, const QDateTime &rq,
                                          double paidAtOnce)
{
    // Gathers what was settled against one document: the amount paid at once, then the audited
    // SKD, FKD and HXD lines that name it by kind and ID. The rows are put in date order and a
    // totals row goes on top.
    std::vector<HistoryRow> out;
    // These four kinds get no row for money paid at once. Any other kind gets one, even when the
    // amount is 0.
    if (!QStringList{L("DHD"), L("XDD"), L("SKD"), L("FKD")}.contains(kind))
        out.push_back({0, rq, QStringLiteral("现结算"), id, paidAtOnce, {}, {}});
    // The number is the SORT value, which decides the order when dates are equal: the payment at
    // once has 0 and so precedes the other three.
    const std::tuple<const char *, const char *, int> kinds[] = {{"SKD", "收款单", 1}, {"FKD", "付款单", 2}, {"HXD", "核销单", 3}};
    for (const auto &[table, caption, sort] : kinds) {
        // Only the table name is put into the text, and it comes from the fixed list above; kind
        // and ID are bound as parameters.
        db::Rows r = c.query(QStringLiteral("select Z.ID,Z.RQ,M.XJS,Z.JBRMC,Z.BZ from %1_ZB Z,%1_MX M where Z.ID=M.ID and Z.SH='T' "
                                            "and M.DJLX=? and M.DJID=?")
                                 .arg(L(table)),
                             {kind, id});
        while (r.next())
            out.push_back({sort, db::toDateTime(r.value(1)), QString::fromUtf8(caption), r.text(L("ID")), r.value(2).toDouble(),
                           r.text(L("JBRMC")), r.text(L("BZ"))});
    }
    // Date first, then SORT, then ID, so rows with the same time come out in the same order on
    // each call.
    std::stable_sort(out.begin(), out.end(), [](const HistoryRow &a, const HistoryRow &b) {
        if (a.RQ != b.RQ)
            return a.RQ < b.RQ;
        if (a.SORT != b.SORT)
            return a.SORT < b.SORT;
        return a.ID < b.ID;
    });
    // Summed before the totals row is inserted, so that row does not count itself. With 100 paid
    // at once and receipts of 250.50 and 49.50 the total is 400.
    double total = 0;
    for (const HistoryRow &h : out)
        total += h.JE;
    // No date: in date order the totals row stands first.
    out.insert(out.begin(), HistoryRow{0, {}, QStringLiteral("合  计"), {}, text::roundHalfAway(total, 2), {}, {}});
    return out;
}

TFormCX_JSLC::TFormCX_JSLC(QWidget *owner, const QString &kind, const QString &id, const QDateTime &rq, double paidAtOnce)
    : TFormDrill(owner, QStringLiteral("TFormCX_JSLC"), QStringLiteral("结算历程"))
{
    // The values in appendRow below follow this field order, so the two must change together. The
    // grid picks its columns by name and may order them differently.
    m_rows->setColumns({L("SORT"), L("RQ"), L("LX"), L("ID"), L("JE"), L("JBRMC"), L("BZ")});
    for (const HistoryRow &h : settlementHistory(DM().MainConnection, kind, id, rq, paidAtOnce))
        m_rows->appendRow({h.SORT, h.RQ.isValid() ? QVariant(h.RQ.date()) : QVariant(), h.LX, h.ID, h.JE, h.JBRMC, h.BZ});
    setColumns({{"SORT", "SORT", -1, false, false, false}, {"RQ", "单据日期", -1, true}, {"LX", "单据类型"}, {"ID", "单据编号"},
                {"JE", "金额", 2}, {"JBRMC", "经办人"}, {"BZ", "备注"}});
    DM().ApplyGridLayout(*DBGridEh1, objectName());
}

// ---- 摊销历程 ----

TFormCX_TXLC::TFormCX_TXLC(QWidget *owner, const QString &lineId, const QStringList &accountPath)
    : TFormDrill(owner, QStringLiteral("TFormCX_TXLC"), QStringLiteral("摊销历程"))
{
    // Each condition added below brings its own parameter, so the text and the list p must grow in
    // step.
    QString sql = QStringLiteral("select Z.ID,Z.RQ,M.XTX,Z.JBRMC,Z.BZ from TXD_ZB Z,TXD_MX M where Z.ID=M.ID and Z.SH='T' and M.DJID=?");
    QVariantList p{lineId};
    // The levels map to KM1BM, KM2BM and KM3BM. A path of A and B gives KM1BM=A and KM2BM=B and
    // leaves KM3BM open, since value(i) past the end of the list is an empty string. The first
    // level is compared even when it is empty.
    for (int i = 0; i < 3; ++i) {
        const QString code = accountPath.value(i).trimmed();
        // A level the line does not use does not narrow the match.
        if (i > 0 && code.isEmpty())
            continue;
        sql += QStringLiteral(" and M.KM%1BM=?").arg(i + 1);
        p << code;
    }
    m_rows->load(sql + QStringLiteral(" order by Z.RQ,Z.ID"), p);
    setColumns({{"RQ", "开单日期", -1, true}, {"ID", "单据编号"}, {"XTX", "本次摊销", 2, false, true}, {"JBRMC", "经办人"}, {"BZ", "备注"}});
    DM().ApplyGridLayout(*DBGridEh1, objectName());
}

// ---- 客户超期未付款记录 ----

std::vector<OverdueRow> overdueItems(db::Connection &c, const QString &customer, const QDate &day)
{
    // Reads two sources one after the other: opening balance lines with SORT 0, then sales
    // documents with SORT 1. Each group is ordered by date and ID, but the two are not merged by
    // date.
    std::vector<OverdueRow> out;
    // An audited opening balance dated in the year of the given day moves the start to 1 January
    // of that year, and older documents are left out. Without one the start is 1899, which in
    // effect means no lower limit.
    const business::SqlCondition year = business::dateRange(L("RQ"), QDate(day.year(), 1, 1), QDate(day.year(), 12, 31));
    const bool opened = c.query(c.dialect().limit(QStringLiteral("select 1 from QCWLD_ZB where SH='T'") + year.text, 1), year.params).next();
    const QDateTime start(opened ? QDate(day.year(), 1, 1) : QDate(1899, 1, 1), QTime(0, 0));
    // Overdue once the deadline lies before the end of today: today's counts.
    const QDateTime end(day.addDays(1), QTime(0, 0));
    {
        // Columns 1 and 3 to 6 are read by position below, so the order of this select list must
        // not change alone. The enclosing block ends this result's life before the second query
        // runs.
        db::Rows r = c.query(QStringLiteral("select Z.ID,Z.RQ,M.ZY,M.YJS,M.EJS,M.WJS,M.JSQZ,M.BMMC,M.JBRMC,M.BZ from QCWLD_ZB Z,QCWLD_MX M "
                                            "where Z.ID=M.ID and Z.RQ>=? and M.JSQZ<? and M.WJS>0 and M.KXLX=? and M.DWBM=? and Z.SH='T' "
                                            "order by Z.RQ,Z.ID"),
                             {start, end, QStringLiteral("应收账款"), customer});
        while (r.next())
            out.push_back({0, db::toDateTime(r.value(1)), db::toDateTime(r.value(6)), QStringLiteral("期初往来余额单"), r.text(L("ID")),
                           r.text(L("ZY")), r.text(L("BMMC")), r.text(L("JBRMC")), r.text(L("BZ")), r.value(3).toDouble(),
                           r.value(4).toDouble(), r.value(5).toDouble()});
    }
    // With select * the positions depend on the table, so the values here are read by name.
    db::Rows r = c.query(QStringLiteral("select * from XSD_ZB where DWBM=? and SH='T' and RQ>? and SKQZ<? and WJS>0 order by RQ,ID"),
                         {customer, start, end});
    while (r.next())
        out.push_back({1, db::toDateTime(r.value(L("RQ"))), db::toDateTime(r.value(L("SKQZ"))), QStringLiteral("销售出库单"),
                       r.text(L("ID")), r.text(L("ZY")), r.text(L("BMMC")), r.text(L("JBRMC")), r.text(L("BZ")),
                       r.value(L("YJS")).toDouble(), r.value(L("EJS")).toDouble(), r.value(L("WJS")).toDouble()});
    return out;
}

TFormCX_CQWFKJL::TFormCX_CQWFKJL(QWidget *owner, const QString &customerCode, const QString &customerName)
    : TFormDrill(owner, QStringLiteral("TFormCX_CQWFKJL"), QStringLiteral("客户超期未付款记录") + QLatin1Char('-') + customerName)
{
    TFormDM &dm = DM();
    const std::vector<OverdueRow> items = overdueItems(dm.MainConnection, customerCode, today());
    // Known as soon as the constructor returns, so a caller can test it without showing the
    // window.
    HasOverdueItems = !items.empty();
    m_rows->setColumns({L("SORT"), L("RQ"), L("LX"), L("ID"), L("ZY"), L("YJS"), L("EJS"), L("WJS"), L("JSQZ"), L("BMMC"), L("JBRMC"), L("BZ")});
    for (const OverdueRow &o : items)
        m_rows->appendRow({o.SORT, o.RQ.date(), o.LX, o.ID, o.ZY, o.YJS, o.EJS, o.WJS, o.JSQZ.isValid() ? QVariant(o.JSQZ.date()) : QVariant(),
                           o.BMMC, o.JBRMC, o.BZ});
    setColumns({{"SORT", "SORT", -1, false, false, false}, {"RQ", "单据日期", -1, true}, {"LX", "单据类型"}, {"ID", "单据编号"},
                {"ZY", "摘要"}, {"YJS", "应结算", 2, false, true}, {"EJS", "已结算", 2, false, true}, {"WJS", "未结算", 2, false, true},
                {"JSQZ", "结算期至", -1, true}, {"BMMC", "部门"}, {"JBRMC", "经办人"}, {"BZ", "备注"}});
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("继续销售(&O)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("停止销售(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    static_cast<QVBoxLayout *>(layout())->addLayout(buttons);
    // The result of exec() is 1 to go on selling and 2 to stop. Closing the window with Esc gives
    // 0, QDialog::Rejected, so a caller must not take "not 2" as consent.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    // Without the right the sale can only stop.
    BitBtn1->setVisible(!dm.LacksRight(nullptr, QStringLiteral("CQWFKKHXS")));
    dm.ApplyGridLayout(*DBGridEh1, objectName());
}

// ---- 提成分析 ----

std::vector<CommissionRow> commissionRows(db::Connection &c, const QString &staff, const QDate &from, const QDate &to,
                                          const business::SqlCondition &dept, bool goodsRates)
{
    // Lists one person's audited sales and return lines in a period, with the commission of each
    // line and a totals row on top. The rates come from the goods (BM_SP) or from the employee
    // (BM_YG); Y stands for either table, so the select list is the same for both.
    std::vector<CommissionRow> out;
    // Gift lines never earn commission; with the goods' rates only goods that carry one are listed.
    const QString rates = goodsRates ? QStringLiteral("BM_SP Y") : QStringLiteral("BM_YG Y");
    // The employee variant has no test on the rates, so its lines appear even when they earn
    // nothing.
    const QString join = goodsRates ? QStringLiteral(" and M.SPBM=Y.BM and (Y.TCL_SL>0 or Y.TCL_JE>0 or Y.TCL_LR>0) and M.ZP='F'")
                                    : QStringLiteral(" and Z.JBRBM=Y.BM and M.ZP='F'");
    const business::SqlCondition range = business::dateRange(L("Z.RQ"), from, to);
    // The last number is both the sort key and the mark of a return: 2 makes the sign negative
    // below.
    for (const auto &[kind, caption, sort] : {std::tuple{"XSD", "销售出库单", 1}, std::tuple{"XTD", "销售退货单", 2}}) {
        const double sign = sort == 2 ? -1 : 1;
        // arg() fills in the table names before the conditions are appended, so a percent sign in
        // those is not taken for a placeholder.
        const QString sql = QStringLiteral("select Z.ID,Z.RQ,M.SPBM,M.SPMC,M.SX01,M.SX02,M.SX03,M.JLDW,M.SL,M.DJ,M.JE,M.XSML,"
                                           "Y.TCL_SL,Y.TCL_JE,Y.TCL_LR from %1_ZB Z,%1_MX M,%2 where Z.ID=M.ID and Z.SH='T'")
                                .arg(L(kind), rates)
                            + range.text + dept.text + join + QStringLiteral(" and Z.JBRBM=?");
        // Parameters are bound by position: date range, department, then the person, whose mark
        // closes the text. The join has none of its own.
        db::Rows r = c.query(sql, range.params + dept.params + QVariantList{staff});
        while (r.next()) {
            CommissionRow row;
            row.SORT = sort;
            row.LX = QString::fromUtf8(caption);
            row.ID = r.text(L("ID"));
            row.RQ = db::toDateTime(r.value(1));
            row.SPBM = r.text(L("SPBM")), row.SPMC = r.text(L("SPMC")), row.SX01 = r.text(L("SX01")), row.SX02 = r.text(L("SX02")),
            row.SX03 = r.text(L("SX03")), row.JLDW = r.text(L("JLDW"));
            // Positions 8 to 14 follow the select list: quantity, price, amount and XSML, then the
            // three rates.
            const double SL = r.value(8).toDouble(), DJ = r.value(9).toDouble(), JE = r.value(10).toDouble(), LR = r.value(11).toDouble();
            const double rs = r.value(12).toDouble(), rj = r.value(13).toDouble(), rl = r.value(14).toDouble();
            // A return counts against quantity, amount and margin, while the unit price keeps its
            // sign.
            row.SL = nonZero(sign * SL), row.DJ = nonZero(DJ), row.JE = nonZero(sign * JE), row.LR = nonZero(sign * LR);
            row.TCL_SL = nonZero(rs), row.TCL_JE = nonZero(rj), row.TCL_LR = nonZero(rl);
            // The exact products, unrounded.
            row.TCE_SL = nonZero(sign * SL * rs), row.TCE_JE = nonZero(sign * JE * rj / 100), row.TCE_LR = nonZero(sign * LR * rl / 100);
            // The quantity rate is money per unit, the other two are percentages. SL 10, JE 1000
            // and LR 200 with rates 2, 1 and 5 give 20 + 10 + 10 = 40, and the same line as a
            // return gives -40. Unlike its parts, this sum is set even when it is 0.
            row.TCE_HJ = row.TCE_SL.value_or(0) + row.TCE_JE.value_or(0) + row.TCE_LR.value_or(0);
            out.push_back(std::move(row));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const CommissionRow &a, const CommissionRow &b) {
        if (a.RQ != b.RQ)
            return a.RQ < b.RQ;
        if (a.SORT != b.SORT)
            return a.SORT < b.SORT;
        return a.ID < b.ID;
    });
    // Added up before the totals row exists, so it cannot enter its own sum.
    double s = 0, j = 0, l = 0, h = 0;
    for (const CommissionRow &r : out)
        s += r.TCE_SL.value_or(0), j += r.TCE_JE.value_or(0), l += r.TCE_LR.value_or(0), h += r.TCE_HJ.value_or(0);
    // Only the commission columns are totalled; quantities and amounts of different goods stay
    // empty here.
    CommissionRow total;
    total.LX = QStringLiteral("合计");
    total.TCE_SL = nonZero(s), total.TCE_JE = nonZero(j), total.TCE_LR = nonZero(l), total.TCE_HJ = nonZero(h);
    out.insert(out.begin(), total);
    return out;
}

TFormCX_TCFX::TFormCX_TCFX(QWidget *owner, const QString &staff, const QDate &from, const QDate &to, const business::SqlCondition &dept)
    : TFormDrill(owner, QStringLiteral("TFormCX_TCFX"), QStringLiteral("提成分析"))
{
    TFormDM &dm = DM();
    // Without an ini file, or with TC at 0, the employee's rates apply; any other value selects
    // the goods' rates.
    const bool goodsRates = dm.DefaultIni && dm.DefaultIni->readInteger(QStringLiteral("Public"), QStringLiteral("TC"), 0) != 0;
    QToolButton *tbDC = addTool("tbDC", QStringLiteral("导出[&O]"));
    QToolButton *tbPrint = addTool("tbPrint", QStringLiteral("打印[&P]"));
    QToolButton *tbExit = addTool("tbExit", QStringLiteral("退出[&E]"));
    toolRow()->addStretch();
    // This order has to match the values in appendRow below, one for one.
    m_rows->setColumns({L("SORT"), L("RQ"), L("LX"), L("ID"), L("SPBM"), L("SPMC"), L("SX01"), L("SX02"), L("SX03"), L("JLDW"), L("SL"),
                        L("DJ"), L("JE"), L("LR"), L("TCL_SL"), L("TCL_JE"), L("TCL_LR"), L("TCE_SL"), L("TCE_JE"), L("TCE_LR"),
                        L("TCE_HJ")});
    // A SORT of 0 or an invalid date becomes an empty cell, which is what a totals row needs.
    for (const CommissionRow &r : commissionRows(dm.MainConnection, staff, from, to, dept, goodsRates))
        m_rows->appendRow({r.SORT ? QVariant(r.SORT) : QVariant(), r.RQ.isValid() ? QVariant(r.RQ.date()) : QVariant(), r.LX, r.ID, r.SPBM,
                           r.SPMC, r.SX01, r.SX02, r.SX03, r.JLDW, opt(r.SL), opt(r.DJ), opt(r.JE), opt(r.LR), opt(r.TCL_SL),
                           opt(r.TCL_JE), opt(r.TCL_LR), opt(r.TCE_SL), opt(r.TCE_JE), opt(r.TCE_LR), opt(r.TCE_HJ)});
    // Users barred from seeing costs do not get the margin or margin commission columns. Both
    // fields stay in the dataset and are named again in the ApplyGridLayout call.
    const bool costs = !dm.Rights.HideCost;
    setColumns({{"SORT", "SORT", -1, false, false, false}, {"RQ", "单据日期", -1, true}, {"LX", "单据类型"}, {"ID", "单据编号"},
                {"SPBM", "商品编码"}, {"SPMC", "商品名称"}, {"SX01", ""}, {"SX02", ""}, {"SX03", ""}, {"JLDW", "单位"},
                {"SL", "销售情况|数量", 4}, {"DJ", "销售情况|单价", 4}, {"JE", "销售情况|金额", 4}, {"LR", "销售情况|毛利", 4, false, false, costs},
                {"TCL_SL", "提成率|数量", 4}, {"TCL_JE", "提成率|金额(%)", 4}, {"TCL_LR", "提成率|毛利(%)", 4},
                {"TCE_SL", "数量提成", 4}, {"TCE_JE", "金额提成", 4}, {"TCE_LR", "毛利提成", 4, false, false, costs},
                {"TCE_HJ", "提成合计", 4}});
    dm.ApplyGridLayout(*DBGridEh1, objectName(), QStringLiteral("LR,TCE_LR"));
    connect(tbDC, &QToolButton::clicked, this,
            [this] { DM().ExportToExcel(this, *business::shownColumns(*m_rows, *DBGridEh1), windowTitle(), QStringLiteral("黑体"), 18); });
    connect(tbPrint, &QToolButton::clicked, this, [this] {
        TFormDM &d = DM();
        d.PrintDataSet(this, windowTitle(), QString(), QStringLiteral("制表日期：") + d.ServerDateText(), 0, 0, false, 9,
                       *business::shownColumns(*m_rows, *DBGridEh1));
    });
    connect(tbExit, &QToolButton::clicked, this, &QDialog::reject);
    setWindowState(windowState() | Qt::WindowMaximized);
}

// ---- 商品采购入库记录 / 商品销售出库记录 / 供货商 ----

business::SqlCondition goodsRecordsSql(db::Connection &c, bool sales, const QString &dept, const QString &goods, const QDate &from,
                                       const QDate &to, const QString &loginName, const QString &deptRights)
{
    // Text and parameters are extended together, so the marks meet their values in this order:
    // department, goods, date range. The newest document comes first.
    business::SqlCondition q;
    q.text = QStringLiteral("select Z.RQ,Z.ID,Z.DWMC,M.SL,M.DJ,M.JE,Z.JBRMC,Z.BZ from %1_ZB Z,%1_MX M where Z.ID=M.ID")
                 .arg(sales ? L("XSD") : L("RKD"));
    q += business::deptCondition(c, L("Z.BMBM"), dept, loginName, deptRights);
    q.text += QStringLiteral(" and Z.SH='T' and M.SPBM=?");
    q.params << goods;
    q += business::dateRange(L("Z.RQ"), from, to);
    q.text += QStringLiteral(" order by Z.RQ desc,Z.ID desc");
    return q;
}

// One window serves both directions: sales reads XSD, otherwise RKD. The object name differs too,
// and since it is passed to ApplyGridLayout, the two uses have separate layout names.
TFormCX_RKJL::TFormCX_RKJL(QWidget *owner, bool sales, const QString &deptCode, const QString &deptName, const QString &goodsCode,
                           const QString &goodsName)
    : TFormDrill(owner, sales ? QStringLiteral("TFormCX_XSJL") : QStringLiteral("TFormCX_RKJL"),
                 (sales ? QStringLiteral("商品销售出库记录") : QStringLiteral("商品采购入库记录")) + QStringLiteral("(部门:") + deptName
                     + QStringLiteral("  品名:") + goodsName + QLatin1Char(')')),
      m_sales(sales), m_dept(deptCode), m_goods(goodsCode)
{
    QToolButton *tbHZ = addTool("tbHZ", QStringLiteral("汇总[&H]"));
    QToolButton *tbDC = addTool("tbDC", QStringLiteral("导出[&O]"));
    QToolButton *tbPrint = addTool("tbPrint", QStringLiteral("打印[&P]"));
    QToolButton *tbExit = addTool("tbExit", QStringLiteral("退出[&E]"));
    const DateRow dates = addDateRow(this, toolRow(), QStringLiteral("日期范围："));
    DateTimePicker1 = dates.from;
    DateTimePicker2 = dates.to;
    // Only the start is moved, to 1 January of the current year; the end keeps the date addDateRow
    // gave it.
    DateTimePicker1->setDate(QDate(today().year(), 1, 1));
    toolRow()->addWidget(new QLabel(sales ? QStringLiteral("过滤[客户]：") : QStringLiteral("过滤[供货商]："), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    toolRow()->addWidget(Edit1);
    toolRow()->addStretch();
    // Set before any data is read, so that the grid can be bound now and filled by tbHZClick.
    m_rows->setColumns({L("RQ"), L("ID"), L("DWMC"), L("SL"), L("DJ"), L("JE"), L("JBRMC"), L("BZ")});
    setColumns({{"RQ", "单据日期", -1, true}, {"ID", "单据号码"}, {"DWMC", sales ? "客户" : "供货商"}, {"SL", "数量", 2}, {"DJ", "单价", 2},
                {"JE", "金额", 2}, {"JBRMC", "经办人"}, {"BZ", "备注"}});
    connect(tbHZ, &QToolButton::clicked, this, &TFormCX_RKJL::tbHZClick);
    const QString title = sales ? QStringLiteral("销售出库记录") : QStringLiteral("采购入库记录");
    connect(tbDC, &QToolButton::clicked, this,
            [this, title] { DM().ExportToExcel(this, *business::shownColumns(*m_rows, *DBGridEh1), title, QStringLiteral("黑体"), 18); });
    connect(tbPrint, &QToolButton::clicked, this, [this, title] {
        TFormDM &d = DM();
        d.PrintDataSet(this, title, QString(), QStringLiteral("制表日期：") + d.ServerDateText(), 0, 0, false, 9,
                       *business::shownColumns(*m_rows, *DBGridEh1));
    });
    connect(tbExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(Edit1, &QLineEdit::textChanged, this, &TFormCX_RKJL::Edit1Change);
    DBGridEh1->horizontalHeader()->setSectionsClickable(true);
    // Sorting makes the grid's row order differ from the dataset's, which is why Edit1Change
    // translates row numbers.
    connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) { DBGridEh1->sortByColumn(s); });
    DM().ApplyGridLayout(*DBGridEh1, objectName());
    // The first load comes last, because it reads both date boxes and the filter and works on the
    // bound grid.
    tbHZClick();
}

// Reads the records again for the dates now set, appends the totals and applies the filter again.
void TFormCX_RKJL::tbHZClick()
{
    TFormDM &dm = DM();
    const business::SqlCondition q = goodsRecordsSql(dm.MainConnection, m_sales, m_dept, m_goods, DateTimePicker1->date(),
                                                     DateTimePicker2->date(), dm.Login.LoginName, dm.Rights.DeptRights);
    m_rows->load(q.text, q.params);
    // Runs before the totals row is appended, so the loop sees records only. Quantity is rounded
    // to 4 decimals and amount to 2.
    double sl = 0, je = 0;
    for (int r = 0; r < m_rows->rowCount(); ++r)
        sl += m_rows->value(r, L("SL")).toDouble(), je += m_rows->value(r, L("JE")).toDouble();
    // The totals row is the result's own, never stored.
    m_rows->appendRow({QVariant(), QStringLiteral("合  计"), QVariant(), text::roundHalfAway(sl, 4), QVariant(), text::roundHalfAway(je, 2),
                       QVariant(), QVariant()});
    // The rows are new, so which of them are hidden has to be decided again from the text still in
    // the box.
    Edit1Change();
}

// Hides rows in the grid without touching the dataset, so clearing the text brings them all back
// without a query.
void TFormCX_RKJL::Edit1Change()
{
    const QString part = Edit1->text().trimmed();
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        // The totals row is known by its label together with its missing date. It is hidden while
        // a filter is set, because its sums cover all records and not just those shown.
        const bool total = m_rows->value(r, L("ID")).toString() == QStringLiteral("合  计") && m_rows->value(r, L("RQ")).isNull();
        const bool shown = part.isEmpty() || (!total && m_rows->value(r, L("DWMC")).toString().contains(part, Qt::CaseInsensitive));
        // The loop counts dataset rows while setRowHidden expects the grid's, so viewRow converts;
        // without it a sorted grid would hide the wrong lines.
        DBGridEh1->setRowHidden(DBGridEh1->viewRow(r), !shown);
    }
}

TFormCX_GHS::TFormCX_GHS(QWidget *owner, const QString &goodsCode, const QString &goodsName)
    : TFormDrill(owner, QStringLiteral("TFormCX_GHS"), QStringLiteral("供货商") + QStringLiteral(" - ") + goodsName)
{
    // Distinct applies to the pair of code and name: a supplier whose name was written in two ways
    // on its receipts appears twice under one code.
    m_rows->load(QStringLiteral("select distinct DWBM,DWMC from RKD_ZB Z,RKD_MX M where Z.ID=M.ID and M.SPBM=? order by DWBM,DWMC"),
                 {goodsCode});
    setColumns({{"DWBM", "供货商编码"}, {"DWMC", "供货商名称"}});
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
}

} // namespace queries
