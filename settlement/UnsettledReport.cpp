/*
 * Lists the documents of one balance kind that are still open within the date range ending at the
 * cut-off day, together with a total of their open amounts. The kind selects a fixed list of
 * sources, the opening rows and several document tables, and each source used is read by one
 * query. Conditions and their parameters grow side by side, so their order must agree. Table rows
 * are appended as they are read and never moved; a separate list of row indexes is sorted and
 * given to the table at the end as its order.
 */
#include "UnsettledReport.h"

#include "OpenItems.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <algorithm>

namespace settlement {

namespace {

// One place the report reads from. The amount column is reported as YJS, though the opening query
// names its own column and ignores this one. advance limits the source to documents with BJ='T',
// and onlyWithoutOverdue leaves the source out of an overdue list, as it has no deadline to test.
struct Source {
    int sort;
    const char *caption;
    const char *table;    // null: the opening rows of the kind
    const char *amount;
    bool advance;
    const char *deadline; // null: none
    bool onlyWithoutOverdue;
};

// The lists are built once and returned by reference. In both advance lists the order and the
// payment document share sort 1, so with the same date and time they are ordered by number and not
// by type.
const std::vector<Source> &sourcesOf(BalanceKind k)
{
    static const std::vector<Source> receivable{{0, nullptr, nullptr, "YJS", false, "JSQZ", false},
                                                {1, "销售出库单", "XSD_ZB", "YJS", false, "SKQZ", false},
                                                {2, "采购退货单", "THD_ZB", "YJS", false, "SKQZ", false},
                                                {3, "收入单", "SRD_ZB", "ZJE", false, nullptr, true}};
    static const std::vector<Source> payable{{0, nullptr, nullptr, "YJS", false, "JSQZ", false},
                                             {1, "采购入库单", "RKD_ZB", "YJS", false, "FKQZ", false},
                                             {2, "销售退货单", "XTD_ZB", "YJS", false, "FKQZ", false},
                                             {3, "支出单", "ZCD_ZB", "ZJE", false, nullptr, true}};
    static const std::vector<Source> advanceReceived{{0, nullptr, nullptr, "YJS", false, nullptr, false},
                                                     {1, "销售订货单", "XDD_ZB", "YJS", false, nullptr, false},
                                                     {1, "收款单", "SKD_ZB", "ZJE", true, nullptr, false}};
    static const std::vector<Source> advancePaid{{0, nullptr, nullptr, "YJS", false, nullptr, false},
                                                 {1, "采购订货单", "DHD_ZB", "YJS", false, nullptr, false},
                                                 {1, "付款单", "FKD_ZB", "ZJE", true, nullptr, false}};
    switch (k) {
    case BalanceKind::Receivable:
        return receivable;
    case BalanceKind::Payable:
        return payable;
    case BalanceKind::AdvanceReceived:
        return advanceReceived;
    case BalanceKind::AdvancePaid:
        break;
    }
    return advancePaid;
}

// The opening-balance kind (KXLX) of a balance kind.
QString openingKind(BalanceKind k)
{
    // Indexed by the enum's number, so the order must follow that of BalanceKind. The texts are
    // compared with KXLX in the query and have to match the stored spelling exactly.
    static const QString kinds[] = {QStringLiteral("应收账款"), QStringLiteral("应付账款"), QStringLiteral("预收账款"),
                                    QStringLiteral("预付账款")};
    return kinds[int(k)];
}

} // namespace

// Not interchangeable with openingKind: the last three names are written with 帐 where the query
// values have 账, and would not match the same KXLX values.
const QStringList &balanceKindNames()
{
    static const QStringList names{QStringLiteral("应收账款"), QStringLiteral("应付帐款"), QStringLiteral("预收帐款"),
                                   QStringLiteral("预付帐款")};
    return names;
}

// The column names are the ones unsettledDocuments passes to setValue, so a rename has to be made
// in both places.
std::vector<business::ReportField> unsettledFields()
{
    using business::FieldKind;
    return {{QStringLiteral("SORT"), QString(), FieldKind::Integer, 4, false},
            {QStringLiteral("RQ"), QStringLiteral("单据日期"), FieldKind::Text, 10},
            {QStringLiteral("LX"), QStringLiteral("单据类型"), FieldKind::Text, 12},
            {QStringLiteral("ID"), QStringLiteral("单据编号"), FieldKind::Text, 16},
            {QStringLiteral("ZY"), QStringLiteral("摘要"), FieldKind::Text, 30},
            {QStringLiteral("YJS"), QStringLiteral("应结算"), FieldKind::Number, 10},
            {QStringLiteral("EJS"), QStringLiteral("已结算"), FieldKind::Number, 10},
            {QStringLiteral("WJS"), QStringLiteral("未结算"), FieldKind::Number, 10},
            {QStringLiteral("DWMC"), QStringLiteral("往来单位"), FieldKind::Text, 20},
            {QStringLiteral("JBRMC"), QStringLiteral("经办人"), FieldKind::Text, 8},
            {QStringLiteral("BZ"), QStringLiteral("备注"), FieldKind::Text, 30}};
}

void unsettledDocuments(db::Connection &c, business::ReportTable &t, const UnsettledRequest &r)
{
    t.clear();
    const QDate start = openItemStart(c, r.cutOff.year());
    // The overdue wish counts for receivables and payables only; the sources of the two advance
    // kinds have no deadline column, and their lists come out complete.
    const bool overdue = r.overdueOnly && (r.kind == BalanceKind::Receivable || r.kind == BalanceKind::Payable);
    // Midnight at the start of today is the limit, compared with less than. If today is the 10th,
    // a deadline on the 9th is overdue and one on the 10th is not; a null deadline does not
    // satisfy the comparison and is left out.
    const QDateTime today(r.today, QTime(0, 0));
    struct Row {
        QDateTime rq;
        int sort;
        QString id;
        int index;
    };
    // Keeps the full date and time for sorting, as the table's RQ text is cut to the day.
    std::vector<Row> rows;
    double open = 0;
    for (const Source &s : sourcesOf(r.kind)) {
        if (overdue && s.onlyWithoutOverdue)
            continue;
        const bool opening = !s.table;
        // The opening query joins two tables, so the shared conditions need the alias of the
        // detail rows; the other sources read a single table and need none.
        const QString p = opening ? QStringLiteral("M.") : QString();
        QString sql;
        business::SqlCondition cond;
        if (opening) {
            // Both queries return their first nine columns in the same order, which lets one loop
            // read them by position; DJLX, at position 9, exists only here.
            sql = QStringLiteral("select M.DJID,M.DJRQ,M.ZY,M.BZ,M.YJS,M.EJS,M.WJS,M.DWMC,M.JBRMC,M.DJLX "
                                 "from QCWLD_ZB Z,QCWLD_MX M where Z.ID=M.ID and Z.SH='T' and M.WJS<>0 and M.KXLX=?");
            // This parameter goes in first because its placeholder stands in the fixed text, ahead
            // of all that cond adds.
            cond.params << openingKind(r.kind);
            // The range tests the date of the opening document, while the report shows the DJRQ of
            // the detail row. A date shown may therefore lie before the start of the range.
            cond += business::dateRange(QStringLiteral("Z.RQ"), start, r.cutOff);
        } else {
            // Column and table names cannot be bound as parameters, so they are put into the text;
            // they come from the constant lists above, and values from the request are bound.
            sql = QStringLiteral("select ID,RQ,ZY,BZ,%1,EJS,WJS,DWMC,JBRMC from %2 where SH='T' and WJS<>0")
                      .arg(QLatin1String(s.amount), QLatin1String(s.table));
            if (s.advance)
                sql += QStringLiteral(" and BJ='T'");
            cond += business::dateRange(QStringLiteral("RQ"), start, r.cutOff);
        }
        // An empty partner sets no condition and lists all partners.
        if (!r.partner.isEmpty())
            cond += business::SqlCondition{QStringLiteral(" and %1DWBM=?").arg(p), {r.partner}};
        cond += business::deptCondition(c, p + QStringLiteral("BMBM"), r.dept, r.loginName, r.deptRights);
        if (overdue && s.deadline)
            cond += business::SqlCondition{QStringLiteral(" and %1%2<?").arg(p, QLatin1String(s.deadline)), {today}};
        db::Rows q = c.query(sql + cond.text, cond.params);
        while (q.next()) {
            const int i = t.appendRow();
            t.setValue(i, QStringLiteral("SORT"), s.sort);
            const QDateTime rq = db::toDateTime(q.value(1));
            t.setValue(i, QStringLiteral("RQ"), rq.date().toString(QStringLiteral("yyyy-MM-dd")));
            t.setValue(i, QStringLiteral("ID"), q.value(0));
            const QString zy = q.value(2).toString();
            if (opening) {
                t.setValue(i, QStringLiteral("LX"), q.value(9));
                // Opening rows are marked in the summary: a blank one becomes 期初往来余额, and 货款
                // becomes 期初往来余额-货款.
                t.setValue(i, QStringLiteral("ZY"), zy.trimmed().isEmpty() ? QStringLiteral("期初往来余额")
                                                                           : QStringLiteral("期初往来余额-") + zy);
            } else {
                t.setValue(i, QStringLiteral("LX"), QString::fromUtf8(s.caption));
                t.setValue(i, QStringLiteral("ZY"), zy);
            }
            t.setValue(i, QStringLiteral("BZ"), q.value(3));
            t.setValue(i, QStringLiteral("YJS"), q.value(4).toDouble());
            t.setValue(i, QStringLiteral("EJS"), q.value(5).toDouble());
            t.setValue(i, QStringLiteral("WJS"), q.value(6).toDouble());
            t.setValue(i, QStringLiteral("DWMC"), q.value(7));
            t.setValue(i, QStringLiteral("JBRMC"), q.value(8));
            open += q.value(6).toDouble();
            rows.push_back({rq, s.sort, q.value(0).toString(), i});
        }
    }
    // Date and time decide first, then the source's sort, then the number compared as text, where
    // 10 comes before 9. Rows equal in all three stay in the order they were read.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.rq != b.rq)
            return a.rq < b.rq;
        if (a.sort != b.sort)
            return a.sort < b.sort;
        return a.id < b.id;
    });
    // The total row has no date, so it stands first.
    const int total = t.appendRow();
    t.setValue(total, QStringLiteral("LX"), QStringLiteral("合  计"));
    t.setValue(total, QStringLiteral("WJS"), open);
    // The total was appended last, so the indexes saved in rows stay right, yet it leads the
    // order. With three documents at 0 to 2 the total has index 3, and the order is 3 followed by
    // the sorted documents. With no documents the total stands alone with 0.
    std::vector<int> order{total};
    for (const Row &row : rows)
        order.push_back(row.index);
    t.setOrder(std::move(order));
}

} // namespace settlement
