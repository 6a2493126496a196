/*
 * Gathers one customer's documents into a single dated history and shows it in a dialog with
 * running totals. consumptionHistory does the database work: it settles the start date, reads four
 * document tables, sorts and sums the rows and adds the opening figures. The constructor keeps the
 * result in m_data, copies its rows into m_rows for the upper grid and prints the summary texts.
 * Moving the current row there runs ClientDataSet1AfterScroll, which loads that document's goods
 * lines into m_lines for the lower grid.
 */
#include "CX_XFJLForm.h"

#include <cmath>

#include "business/ReportRules.h"
#include "core/DMForm.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace queries {

namespace {

// Null stays empty rather than becoming 0, so a figure that a document lacks shows as a blank
// cell. With sign -1 a stored 50 comes back as -50.
std::optional<double> num(const QVariant &v, double sign = 1)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return sign * v.toDouble();
}

double z(const std::optional<double> &v)
{
    return v.value_or(0);
}

// Pads to ten characters with two decimals, so 1234.5 becomes three spaces and 1234.50; a longer
// number is not cut and pushes the rest of its line to the right.
QString f10(double v)
{
    return QString::asprintf("%10.2f", v);
}

} // namespace

// The total is added up here, so callers pass only its two parts: opening 100 and year 25.5 print
// 125.50, 100.00 and 25.50.
QString summaryLine(const QString &caption, double opening, double year)
{
    return caption + f10(opening + year) + QStringLiteral("  (上年结转") + f10(opening) + QStringLiteral(" + 本年发生") + f10(year)
           + QLatin1Char(')');
}

QString Consumption::spendingLine() const
{
    return summaryLine(QStringLiteral("累计消费："), openingSpending, sumYJS);
}

// The third line takes its opening from the stored remainder, not from the first two openings.
// With openings 500, 200 and 300, and 80 earned and 30 redeemed since, the totals are 580, 230 and
// 350.
QStringList Consumption::pointsLines() const
{
    return {summaryLine(QStringLiteral("累计积分："), openingPoints[0], sumBCJF),
            summaryLine(QStringLiteral("兑现积分："), openingPoints[1], sumDXJF),
            summaryLine(QStringLiteral("剩余积分："), openingPoints[2], sumBCJF - sumDXJF)};
}

// Built like the points lines: the balance adds recharges less card spending to the stored opening
// balance, so 600 with 200 recharged and 150 spent gives 650. Returns have already lowered
// sumCZXF.
QStringList Consumption::cardLines() const
{
    return {summaryLine(QStringLiteral("累计充值："), openingCard[0], sumCZJE),
            summaryLine(QStringLiteral("累计消费："), openingCard[1], sumCZXF),
            summaryLine(QStringLiteral("当前余额："), openingCard[2], sumCZJE - sumCZXF)};
}

Consumption consumptionHistory(db::Connection &c, const QString &partner, const QDate &today)
{
    Consumption out;
    const business::SqlCondition year =
        business::dateRange(QStringLiteral("RQ"), QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
    // An opening document with SH='T' in the current year carries the earlier years in its
    // figures, so reading starts on 1 January. Without one the whole history is read: on 10 May
    // 2024 the start is either 2024-01-01 or 1899-01-01.
    const bool opened = c.query(c.dialect().limit(QStringLiteral("select 1 from QCWLD_ZB where SH='T'") + year.text, 1), year.params).next();
    out.start = opened ? QDate(today.year(), 1, 1) : QDate(1899, 1, 1);
    const QVariantList p{partner, QDateTime(out.start, QTime(0, 0))};
    // sale picks the figures read only from sales and returns; sign applies to those and to DXJF.
    // The table name is pasted into the SQL text, so pass only fixed names; partner and date are
    // bound in the order of the question marks.
    auto add = [&](int sort, const char *lx, const char *table, bool sale, double sign) {
        db::Rows r = c.query(QStringLiteral("select * from %1 where DWBM=? and RQ>=? and SH='T'").arg(QLatin1String(table)), p);
        while (r.next()) {
            ConsumptionRow row;
            row.SORT = sort;
            row.LX = QString::fromUtf8(lx);
            row.ID = r.text(QStringLiteral("ID"));
            row.RQ = db::toDateTime(r.value(QStringLiteral("RQ")));
            if (sort == 1)
                row.CZJE = num(r.value(QStringLiteral("HJ")));
            if (sale) {
                row.ZSL = num(r.value(QStringLiteral("ZSL")), sign);
                row.YJS = num(r.value(QStringLiteral("YJS")), sign);
                row.EJS = num(r.value(QStringLiteral("EJS")), sign);
                row.WJS = num(r.value(QStringLiteral("WJS")), sign);
                // The CZJE of a sale or return is card money spent, so it goes to CZXF and not to
                // the row's own CZJE, which would count it as a recharge.
                row.CZXF = num(r.value(QStringLiteral("CZJE")), sign);
                row.BCJF = num(r.value(QStringLiteral("BCJF")), sign);
            }
            // Points can be redeemed within a sale as well as by a redemption document, so both
            // feed DXJF.
            if (sale || sort == 4)
                row.DXJF = num(r.value(QStringLiteral("DXJF")), sign);
            row.BMMC = r.text(QStringLiteral("BMMC"));
            row.JBRMC = r.text(QStringLiteral("JBRMC"));
            row.BZ = r.text(QStringLiteral("BZ"));
            out.rows.push_back(std::move(row));
        }
    };
    add(1, "会员充值单", "CZD_ZB", false, 1);
    add(2, "销售出库单", "XSD_ZB", true, 1);
    // A return gives back what its sale brought: negative in every sum.
    add(3, "销售退货单", "XTD_ZB", true, -1);
    add(4, "兑现积分单", "DFD_ZB", false, 1);
    // Equal times are ordered by kind and then by number as text, so a recharge comes before a
    // sale of the same moment.
    std::stable_sort(out.rows.begin(), out.rows.end(), [](const ConsumptionRow &a, const ConsumptionRow &b) {
        if (a.RQ != b.RQ)
            return a.RQ < b.RQ;
        if (a.SORT != b.SORT)
            return a.SORT < b.SORT;
        return a.ID < b.ID;
    });
    ConsumptionRow total;
    total.LX = QStringLiteral("合  计");
    double YJS = 0, EJS = 0, WJS = 0;
    // Runs before the totals row is inserted; afterwards the totals would be added to themselves.
    for (const ConsumptionRow &r : out.rows) {
        YJS += z(r.YJS), EJS += z(r.EJS), WJS += z(r.WJS);
        out.sumBCJF += z(r.BCJF), out.sumDXJF += z(r.DXJF), out.sumCZJE += z(r.CZJE), out.sumCZXF += z(r.CZXF);
    }
    out.sumYJS = YJS;
    total.YJS = YJS, total.EJS = EJS, total.WJS = WJS;
    total.BCJF = out.sumBCJF, total.DXJF = out.sumDXJF, total.CZJE = out.sumCZJE, total.CZXF = out.sumCZXF;
    out.rows.insert(out.rows.begin(), total);

    // The opening line is chosen by KXLX, so kind must match the stored text. If nothing is found,
    // the opening figures keep the zeros from the struct.
    auto opening = [&](const char *kind, const char *columns) {
        return c.query(c.dialect().limit(QStringLiteral("select %1 from QCWLD_ZB Z,QCWLD_MX M where Z.ID=M.ID and M.DWBM=? and Z.SH='T' "
                                                        "and Z.RQ>=? and M.KXLX=?")
                                             .arg(QLatin1String(columns)),
                                         1),
                       {partner, QDateTime(out.start, QTime(0, 0)), QString::fromUtf8(kind)});
    };
    if (db::Rows r = opening("累计消费", "M.WJS"); r.next())
        out.openingSpending = r.value(0).toDouble();
    if (db::Rows r = opening("会员积分", "M.YJS,M.EJS,M.WJS"); r.next())
        for (int i = 0; i < 3; ++i)
            out.openingPoints[i] = r.value(i).toDouble();
    if (db::Rows r = opening("会员充值", "M.YJS,M.EJS,M.WJS"); r.next())
        for (int i = 0; i < 3; ++i)
            out.openingCard[i] = r.value(i).toDouble();
    return out;
}

TFormCX_XFJL::TFormCX_XFJL(QWidget *owner, const QString &partner)
    : QDialog(owner), m_rows(std::make_unique<db::Dataset>(DM().MainConnection, QString(), QStringList{})),
      m_lines(std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("XSD_MX"), QStringList{QStringLiteral("ID"), QStringLiteral("XH")}))
{
    TFormDM &dm = DM();
    setObjectName(QStringLiteral("TFormCX_XFJL"));
    setWindowTitle(QStringLiteral("客户消费记录"));
    resize(980, 620);
    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    m_data = consumptionHistory(dm.MainConnection, partner, today);

    const QStringList fields{QStringLiteral("SORT"), QStringLiteral("RQ"),   QStringLiteral("LX"),   QStringLiteral("ID"),
                             QStringLiteral("ZSL"),  QStringLiteral("YJS"),  QStringLiteral("EJS"),  QStringLiteral("WJS"),
                             QStringLiteral("BCJF"), QStringLiteral("DXJF"), QStringLiteral("CZJE"), QStringLiteral("CZXF"),
                             QStringLiteral("BMMC"), QStringLiteral("JBRMC"), QStringLiteral("BZ")};
    m_rows->setColumns(fields);
    auto opt = [](const std::optional<double> &v) { return v ? QVariant(*v) : QVariant(); };
    // Values must follow the order of fields above. SORT 0 is stored as null, which is how
    // rowColor recognises the totals row.
    for (const ConsumptionRow &r : m_data.rows)
        m_rows->appendRow({r.SORT ? QVariant(r.SORT) : QVariant(), r.RQ.isValid() ? QVariant(r.RQ.date()) : QVariant(), r.LX, r.ID,
                           opt(r.ZSL), opt(r.YJS), opt(r.EJS), opt(r.WJS), opt(r.BCJF), opt(r.DXJF), opt(r.CZJE), opt(r.CZXF),
                           r.BMMC, r.JBRMC, r.BZ});

    auto *outer = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Vertical, this);
    DBGridEh1 = new ui::DataGrid(split);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh2 = new ui::DataGrid(split);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    for (ui::DataGrid *g : {DBGridEh1, DBGridEh2}) {
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    split->addWidget(DBGridEh1);
    split->addWidget(DBGridEh2);
    outer->addWidget(split, 1);
    auto *summary = new QHBoxLayout;
    lbLJXF = new QLabel(m_data.spendingLine(), this);
    lbLJXF->setObjectName(QStringLiteral("lbLJXF"));
    Memo1 = new QPlainTextEdit(m_data.pointsLines().join(QLatin1Char('\n')), this);
    Memo2 = new QPlainTextEdit(m_data.cardLines().join(QLatin1Char('\n')), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo2->setObjectName(QStringLiteral("Memo2"));
    // Three lines each, padded figures under one another.
    for (QPlainTextEdit *m : {Memo1, Memo2}) {
        m->setReadOnly(true);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setFont(QFont(QStringLiteral("Noto Sans Mono CJK SC")));
        m->setFixedHeight(m->fontMetrics().lineSpacing() * 3 + 16);
    }
    lbLJXF->setFont(QFont(QStringLiteral("Noto Sans Mono CJK SC")));
    outer->addWidget(lbLJXF);
    summary->addWidget(Memo1);
    summary->addWidget(Memo2);
    outer->addLayout(summary);

    auto col = [](const char *field, const char *title, int decimals = -1, bool visible = true) {
        ui::DataGridColumn c;
        c.column.field = QLatin1String(field);
        c.column.title = QString::fromUtf8(title);
        c.column.readOnly = true;
        c.decimals = decimals;
        c.visible = visible;
        c.date = qstrcmp(field, "RQ") == 0;
        return c;
    };
    DBGridEh1->setDataset(*m_rows, {col("SORT", "SORT", -1, false), col("RQ", "单据日期"), col("LX", "单据类型"), col("ID", "单据编号"),
                                    col("ZSL", "消费情况|总数量", 2), col("YJS", "消费情况|应结算", 2), col("EJS", "消费情况|已结算", 2),
                                    col("WJS", "消费情况|未结算", 2), col("BCJF", "积分情况|本次积分", 2), col("DXJF", "积分情况|兑现积分", 2),
                                    col("CZJE", "充值情况|充值金额", 2), col("CZXF", "充值情况|消费金额", 2), col("BMMC", "部门"),
                                    col("JBRMC", "经办人"), col("BZ", "备注")});
    m_lines->setColumns({QStringLiteral("XH"), QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("SX01"), QStringLiteral("SX02"),
                         QStringLiteral("SX03"), QStringLiteral("JLDW"), QStringLiteral("SL"), QStringLiteral("PRICE"), QStringLiteral("ZK"),
                         QStringLiteral("DJ"), QStringLiteral("JE")});
    std::vector<ui::DataGridColumn> lineColumns{col("XH", "序号"), col("SPBM", "商品编码"), col("SPMC", "商品名称")};
    // The three goods attributes take their titles from the options, and an empty caption falls
    // back to the field name, such as SX02 for i = 1.
    for (int i = 0; i < 3; ++i) {
        lineColumns.push_back(col("SX01", ""));
        lineColumns.back().column.field = QStringLiteral("SX0%1").arg(i + 1);
        const QString caption = dm.Options.GoodsAttrCaption[std::size_t(i)];
        lineColumns.back().column.title = caption.isEmpty() ? lineColumns.back().column.field : caption;
    }
    for (auto c : {col("JLDW", "单位"), col("SL", "数量", 2), col("PRICE", "定价", 2), col("ZK", "折扣(%)", 2), col("DJ", "单价", 2),
                   col("JE", "金额", 2)})
        lineColumns.push_back(c);
    DBGridEh2->setDataset(*m_lines, std::move(lineColumns));
    // A document still open for payment stands out; the totals row never does.
    DBGridEh1->rowColor = [this](int row) {
        // Returns hold a negated WJS, hence the absolute value: -30 turns the row red as 30 does.
        // The small threshold keeps rounding leftovers from counting as open, and a recharge's
        // null WJS reads as 0.
        const bool open = !m_rows->value(row, QStringLiteral("SORT")).isNull()
                          && std::abs(m_rows->value(row, QStringLiteral("WJS")).toDouble()) > 0.00001;
        return open ? QColor(Qt::red) : QColor();
    };
    dm.ApplyGridLayout(*DBGridEh1, objectName());
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFormCX_XFJL::ClientDataSet1AfterScroll);
    // Done after the connect so that the slot runs for the first row as well. Column 1 is used
    // because column 0, SORT, is hidden.
    if (m_rows->rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, 1));
}

// Defined here because the header only forward-declares Dataset, and unique_ptr needs the full
// type to delete it.
TFormCX_XFJL::~TFormCX_XFJL() = default;

void TFormCX_XFJL::ClientDataSet1AfterScroll()
{
    const QModelIndex i = DBGridEh1->currentIndex();
    const int r = i.isValid() ? DBGridEh1->datasetRow(i.row()) : -1;
    const QString kind = r >= 0 ? m_rows->value(r, QStringLiteral("LX")).toString() : QString();
    // These texts must equal those given to add in consumptionHistory; a caption changed there
    // alone would leave the lower grid empty.
    const QString table = kind == QStringLiteral("销售出库单")   ? QStringLiteral("XSD_MX")
                          : kind == QStringLiteral("销售退货单") ? QStringLiteral("XTD_MX")
                                                               : QString();
    if (table.isEmpty()) {
        m_lines->setColumns(m_lines->columns());
        return;
    }
    m_lines->load(QStringLiteral("select * from ") + table + QStringLiteral(" where ID=? order by XH"),
                  {m_rows->value(r, QStringLiteral("ID"))});
}

} // namespace queries
