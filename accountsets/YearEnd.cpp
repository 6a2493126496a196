/*
 * Turns one year's closing figures into audited opening documents dated 1 January of the next
 * year, and in a separate step deletes the old rows. carryForward opens one transaction, asks
 * yearEndRefusal whether the year may go, lets a CarryForward object write the documents, and
 * moves the period last. Inside that object each document follows one path: header() takes a
 * number, the line rows copy that ID, and write() inserts both and records the document.
 * cleanUpYear must come after a successful carry-forward, because it deletes the very documents
 * the carry-forward reads.
 */
#include "YearEnd.h"

#include "Dictionary.h"
#include "RowMaps.h"
#include "core/Lookups.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

#include <QDateTime>
#include <QHash>
#include <map>

namespace zt {

YearEndRefused::YearEndRefused(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

namespace {

const QString T = QStringLiteral("T");

// Midnight at the start of the day, in the connection's own form. Ranges here run from one such
// value up to but not including another, so a document stamped 23:59 on 31 December still falls in
// the old year.
QVariant dayStart(db::Connection &c, const QDate &d)
{
    return c.toDb(QDateTime(d, QTime(0, 0)));
}

// Every column of the table, empty, so the rows of one insert share their names.
QVariantMap blankRow(db::Connection &c, const QString &table)
{
    // QVariantMap keys are case-sensitive: with the names in upper case, a later assignment to ID
    // replaces the blank entry instead of adding a second one.
    QVariantMap row;
    for (const QString &col : c.columnNames(table))
        row.insert(col.toUpper(), QVariant());
    return row;
}

// djlx and kxlx are the texts written to DJLX and KXLX; deadline names the header column copied to
// JSQZ, null where the kind has none.
struct OpenKind {
    const char *table, *djlx, *kxlx, *deadline;
};
// The open documents carried into the receivables and payables, in this order.
const OpenKind kOpenKinds[] = {
    {"DHD", "采购订单", "预付账款", nullptr},       {"RKD", "采购入库单", "应付账款", "FKQZ"},
    {"THD", "采购退货单", "应收账款", "SKQZ"},     {"XDD", "销售订货单", "预收账款", nullptr},
    {"XSD", "销售出库单", "应收账款", "SKQZ"},     {"XTD", "销售退货单", "应付账款", "FKQZ"},
    {"SKD", "收款单", "预收账款", nullptr},        {"FKD", "付款单", "预付账款", nullptr},
    {"SRD", "收入单", "应收账款", nullptr},        {"ZCD", "支出单", "应付账款", nullptr},
};

// One line of the opening account balances.
struct AccountLine {
    // fzhs names the voucher column that splits the account into items (DWBM, BMBM or YGBM) and is
    // empty when there is none. On an item line the matching one of dwbm, bmbm and ygbm holds the
    // item's code.
    QString kmid, kmbm, kmmc, fl, fx, fzhs;
    double jf = 0, df = 0;
    QString dwbm, bmbm, ygbm;
    bool debit() const { return fx == QStringLiteral("借"); }
};

class CarryForward {
public:
    // ctx is held by reference and must outlive this object, but its numbering is copied and
    // pointed at this connection and at m_operatorID. A copy of the object would still point at
    // the first one's string. For year 2024, m_d is 2025-01-01 and the range runs from 2024-01-01
    // up to, not including, 2025-01-01.
    CarryForward(db::Connection &c, const YearEndContext &ctx)
        : m_c(c), m_ctx(ctx), m_nb(ctx.numbering), m_d(ctx.year + 1, 1, 1)
    {
        m_nb.connection = &c;
        m_operatorID = ctx.numbering.operatorID ? *ctx.numbering.operatorID : QString();
        m_nb.operatorID = &m_operatorID;
        m_from = dayStart(c, QDate(ctx.year, 1, 1));
        m_to = dayStart(c, m_d);
    }

    YearEndResult run()
    {
        // The order here is the order of the result list. The three kinds named below must stay
        // the same as those openItems leaves out, or the next year end would carry the old member
        // totals as open items besides the fresh ones.
        stock();
        accounts();
        openItems();
        memberTotals("累计消费", "年初结转-累计消费", "LJXF", nullptr, nullptr, "LJXF");
        memberTotals("会员充值", "年初结转-会员充值", "CARD_YE", "CARD_CZ", "CARD_XF", "CARD_YE");
        memberTotals("会员积分", "年初结转-会员积分", "SYJF", "LJJF", "DXJF", "SYJF");
        return m_result;
    }

private:
    // A number of the kind, its serial taken inside this unit.
    QString number(const QString &kind)
    {
        // The number to use is what saveBillSerial returns, not the proposal passed to it.
        const QString proposed = core::newBillNo(m_nb, kind);
        return core::saveBillSerial(m_nb, kind, proposed);
    }

    // Takes a number at once, so call it only when the document will be written. The date and the
    // summary set here are what yearEndRefusal looks for on a second attempt.
    QVariantMap header(const QString &kind, const QString &summary)
    {
        QVariantMap h = blankRow(m_c, kind + QStringLiteral("_ZB"));
        h[QStringLiteral("ID")] = number(kind);
        h[QStringLiteral("RQ")] = QDateTime(m_d, QTime(0, 0));
        h[QStringLiteral("ZDR")] = m_ctx.operatorCode;
        h[QStringLiteral("SHR")] = m_ctx.operatorName;
        h[QStringLiteral("SH")] = T;
        h[QStringLiteral("ZY")] = summary;
        return h;
    }

    void write(const QString &kind, const QVariantMap &h, const std::vector<QVariantMap> &lines)
    {
        insertRowsByName(m_c, kind + QStringLiteral("_ZB"), {h});
        insertRowsByName(m_c, kind + QStringLiteral("_MX"), lines);
        m_result.documents << kind + QLatin1Char(':') + h.value(QStringLiteral("ID")).toString();
    }

    // One opening-stock document per department that keeps stock and holds some.
    void stock()
    {
        db::Dataset depts(m_c, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        core::OpenDeptList(depts, true, m_ctx.deptCondition, QString());
        for (int d = 0; d < depts.rowCount(); ++d) {
            const QString bm = depts.value(d, QStringLiteral("BM")).toString();
            // Either figure alone is enough: a product with quantity 0 but an amount of 12.50 left
            // is carried, so its value is not lost.
            const auto held = readRows(m_c,
                                       QStringLiteral("select K.SPBM,K.KCSL,K.KCJE,K.CBJJ,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW "
                                                      "from KC_KCDTB K,BM_SP S where K.SPBM=S.BM and (K.KCJE<>0 or K.KCSL<>0) "
                                                      "and K.BMBM=? order by K.SPBM"),
                                       {bm});
            std::vector<QVariantMap> lines;
            double zsl = 0, zje = 0;
            const QVariantMap blank = blankRow(m_c, QStringLiteral("QCKCD_MX"));
            for (const QVariantMap &r : held) {
                QVariantMap l = blank;
                l[QStringLiteral("XH")] = int(lines.size()) + 1;
                l[QStringLiteral("SPBM")] = r.value(QStringLiteral("SPBM"));
                l[QStringLiteral("SPMC")] = r.value(QStringLiteral("MC"));
                for (const char *sx : {"SX01", "SX02", "SX03", "SX04", "JLDW"})
                    l[QLatin1String(sx)] = r.value(QLatin1String(sx));
                l[QStringLiteral("SL")] = num(r, "KCSL");
                l[QStringLiteral("DJ")] = num(r, "CBJJ");
                l[QStringLiteral("JE")] = num(r, "KCJE");
                zsl += num(r, "KCSL");
                zje += num(r, "KCJE");
                lines.push_back(std::move(l));
            }
            // Skipped before header() so that an empty department uses up no number.
            if (lines.empty())
                continue;
            QVariantMap h = header(QStringLiteral("QCKCD"), yearEndSummary());
            for (QVariantMap &l : lines)
                l[QStringLiteral("ID")] = h.value(QStringLiteral("ID"));
            h[QStringLiteral("BMBM")] = bm;
            h[QStringLiteral("BMMC")] = depts.value(d, QStringLiteral("MZ"));
            // The sums run in double and are rounded once at the end, so rounding does not add up
            // line by line.
            h[QStringLiteral("ZSL")] = m_c.roundToColumn(QStringLiteral("QCKCD_ZB"), QStringLiteral("ZSL"), zsl);
            h[QStringLiteral("ZJE")] = m_c.roundToColumn(QStringLiteral("QCKCD_ZB"), QStringLiteral("ZJE"), zje);
            write(QStringLiteral("QCKCD"), h, lines);
        }
    }

    // The opening account balances: the chart with the year's opening
    // balances, the year's audited vouchers added on each level.
    void accounts()
    {
        const std::vector<QVariantMap> totals = readRows(
            m_c,
            QStringLiteral("select M.KM1BM,M.KM2BM,M.KM3BM,M.KMQC,M.DWBM,M.BMBM,M.YGBM,sum(M.JFJE) as JFJE,sum(M.DFJE) as DFJE "
                           "from JZPZ_ZB Z,JZPZ_MX M,BM_KM B where Z.ID=M.ID and M.KM1BM=B.BM and Z.RQ>=? and Z.RQ<? and Z.SH=? "
                           "group by M.KM1BM,M.KM2BM,M.KM3BM,M.KMQC,M.DWBM,M.BMBM,M.YGBM "
                           "order by M.KM1BM,M.KM2BM,M.KM3BM,M.DWBM,M.BMBM,M.YGBM"),
            {m_from, m_to, T});
        // No audited voucher in the year means no account document and no number taken.
        if (totals.empty())
            return;

        db::Dataset tree(m_c, QStringLiteral("BM_KM"), {QStringLiteral("ID")});
        tree.load(QStringLiteral("select * from BM_KM order by ID"));
        // The working columns hold what another window computed last.
        for (int r = 0; r < tree.rowCount(); ++r)
            for (const char *col : {"NC_JF", "NC_DF", "LJ_JF", "LJ_DF", "NC", "YE"})
                tree.setValue(r, QLatin1String(col), QVariant());
        core::OpenAccountTree(m_c, tree, QString(), QString::number(m_ctx.year));

        std::vector<AccountLine> lines;
        // Both indexes hold positions in lines, not pointers, since push_back may move the
        // elements. Where a code occurs twice in the chart, byCode keeps the first row.
        QHash<QString, int> byId, byCode;
        auto flagged = [&](int r, const char *col) { return tree.value(r, QLatin1String(col)).toString() == T; };
        for (int r = 0; r < tree.rowCount(); ++r) {
            AccountLine l;
            l.kmid = tree.value(r, QStringLiteral("ID")).toString();
            l.kmbm = tree.value(r, QStringLiteral("BM")).toString();
            l.kmmc = tree.value(r, QStringLiteral("MC")).toString();
            l.fl = tree.value(r, QStringLiteral("FL")).toString();
            l.fx = tree.value(r, QStringLiteral("FX")).toString();
            // The tests are not exclusive: with several flags set the last one wins, so an account
            // with FZ_DW and FZ_YG is split by YGBM.
            if (flagged(r, "FZ_DW"))
                l.fzhs = QStringLiteral("DWBM");
            if (flagged(r, "FZ_BM"))
                l.fzhs = QStringLiteral("BMBM");
            if (flagged(r, "FZ_YG"))
                l.fzhs = QStringLiteral("YGBM");
            const double ye = tree.value(r, QStringLiteral("YE")).toDouble();
            (l.debit() ? l.jf : l.df) = ye;
            byId.insert(l.kmid, int(lines.size()));
            if (!byCode.contains(l.kmbm))
                byCode.insert(l.kmbm, int(lines.size()));
            lines.push_back(std::move(l));
        }

        for (const QVariantMap &t : totals) {
            const QString km1 = str(t, "KM1BM");
            const QString codes[] = {km1.left(1), km1, str(t, "KM2BM"), str(t, "KM3BM")};
            // Position of the line found one level up; -1 at the top and after a code that was not
            // found.
            int upper = -1;
            for (int level = 0; level < 4; ++level) {
                const QString &code = codes[level];
                if (code.isEmpty())
                    break;
                int at = -1;
                // up is a copy because the push_back below may reallocate lines and leave a
                // reference dangling. The item's key joins the parent's kmid and the code: parent
                // 25 with item 0007 gives "25,0007".
                if (upper >= 0 && !lines[size_t(upper)].fzhs.isEmpty()) {
                    // The level under a line with sub-accounts is the item itself.
                    const AccountLine up = lines[size_t(upper)];
                    const QString kmid = up.kmid + QLatin1Char(',') + code;
                    at = byId.value(kmid, byCode.value(code, -1));
                    if (at < 0) {
                        AccountLine l;
                        l.kmid = kmid;
                        l.kmbm = code;
                        // The name is indented by depth: two spaces at level 2, otherwise four.
                        // The new line starts with no opening balance and takes its parent's
                        // direction, so both net on the same side.
                        l.kmmc = QString(level == 2 ? 2 : 4, QLatin1Char(' ')) + str(t, "KMQC");
                        l.fx = up.fx;
                        l.fl = up.kmid;
                        at = int(lines.size());
                        byId.insert(kmid, at);
                        byCode.insert(code, at);
                        lines.push_back(std::move(l));
                    }
                    // The parent's fzhs is itself the name of the voucher column that holds the
                    // item. The reference l is taken only after the push_back, which could have
                    // moved the element.
                    const QString item = str(t, up.fzhs.toLatin1().constData());
                    AccountLine &l = lines[size_t(at)];
                    (up.fzhs == QLatin1String("DWBM") ? l.dwbm : up.fzhs == QLatin1String("BMBM") ? l.bmbm : l.ygbm) = item;
                } else {
                    at = byCode.value(code, -1);
                }
                // A code without a line gets no amount, but the levels below are still tried, by
                // code alone.
                if (at < 0) {
                    upper = -1;
                    continue;
                }
                lines[size_t(at)].jf += num(t, "JFJE");
                lines[size_t(at)].df += num(t, "DFJE");
                upper = at;
            }
        }

        QVariantMap h = header(QStringLiteral("QCKMD"), yearEndSummary());
        std::vector<QVariantMap> rows;
        const QVariantMap blank = blankRow(m_c, QStringLiteral("QCKMD_MX"));
        auto money = [&](const char *col, double v) {
            return m_c.roundToColumn(QStringLiteral("QCKMD_MX"), QLatin1String(col), v);
        };
        for (const AccountLine &l : lines) {
            QVariantMap m = blank;
            m[QStringLiteral("ID")] = h.value(QStringLiteral("ID"));
            m[QStringLiteral("KMID")] = l.kmid;
            m[QStringLiteral("KMBM")] = l.kmbm;
            m[QStringLiteral("KMMC")] = l.kmmc;
            m[QStringLiteral("FL")] = l.fl;
            m[QStringLiteral("FX")] = l.fx;
            m[QStringLiteral("FZHS")] = l.fzhs.isEmpty() ? QVariant() : QVariant(l.fzhs);
            for (auto [col, v] : {std::pair{"DWBM", &l.dwbm}, std::pair{"BMBM", &l.bmbm}, std::pair{"YGBM", &l.ygbm}})
                m[QLatin1String(col)] = v->isEmpty() ? QVariant() : QVariant(*v);
            // A credit account opening at 1000 with vouchers of 300 debit and 500 credit has jf
            // 300 and df 1500, so net is -1200 and NC_DF becomes 1200. A balance that has turned
            // stays on the account's own side as a negative amount: a debit account with 200
            // against 500 gets NC_JF -300. The other side's columns stay null.
            const double net = l.jf - l.df;
            if (l.debit()) {
                m[QStringLiteral("NC_JF")] = money("NC_JF", net);
                m[QStringLiteral("YE_JF")] = money("YE_JF", net);
            } else {
                m[QStringLiteral("NC_DF")] = money("NC_DF", -net);
                m[QStringLiteral("YE_DF")] = money("YE_DF", -net);
            }
            rows.push_back(std::move(m));
        }
        write(QStringLiteral("QCKMD"), h, rows);
    }

    // The open documents of the year and the still-open items of its openings.
    void openItems()
    {
        QVariantMap h = header(QStringLiteral("QCWLD"), QStringLiteral("年初结转-应收应付"));
        const QVariant id = h.value(QStringLiteral("ID"));
        const QVariantMap blank = blankRow(m_c, QStringLiteral("QCWLD_MX"));
        std::vector<QVariantMap> lines;
        for (const OpenKind &k : kOpenKinds) {
            const QString table = QLatin1String(k.table) + QStringLiteral("_ZB");
            QString sql = QStringLiteral("select * from ") + table + QStringLiteral(" where RQ>=? and RQ<? and WJS<>0");
            QVariantList params{m_from, m_to};
            // These two kinds must also have BJ set to T. The values are appended in the order of
            // their placeholders: from, to, BJ where asked, then SH.
            if (qstrcmp(k.table, "SKD") == 0 || qstrcmp(k.table, "FKD") == 0) {
                sql += QStringLiteral(" and BJ=?");
                params << T;
            }
            sql += QStringLiteral(" and SH=? order by ID");
            params << T;
            for (const QVariantMap &d : readRows(m_c, sql, params)) {
                QVariantMap l = blank;
                l[QStringLiteral("ID")] = id;
                l[QStringLiteral("XH")] = int(lines.size()) + 1;
                l[QStringLiteral("DJLX")] = QString::fromUtf8(k.djlx);
                l[QStringLiteral("KXLX")] = QString::fromUtf8(k.kxlx);
                l[QStringLiteral("DJID")] = d.value(QStringLiteral("ID"));
                l[QStringLiteral("DJRQ")] = d.value(QStringLiteral("RQ"));
                if (k.deadline)
                    l[QStringLiteral("JSQZ")] = d.value(QLatin1String(k.deadline));
                // Only the remainder moves on, as if nothing had been settled: of 1000 with 400
                // settled, WJS is 600, so the new line has YJS 600, EJS 0 and WJS 600.
                l[QStringLiteral("YJS")] = d.value(QStringLiteral("WJS"));
                l[QStringLiteral("EJS")] = 0;
                l[QStringLiteral("WJS")] = d.value(QStringLiteral("WJS"));
                for (const char *col : {"DWBM", "DWMC", "BMBM", "BMMC", "JBRMC", "ZDR", "SHR", "ZY", "BZ"})
                    l[QLatin1String(col)] = d.value(QLatin1String(col));
                lines.push_back(std::move(l));
            }
        }
        // Opening items of the year still open (the member totals are carried afresh below).
        const auto opening = readRows(
            m_c,
            QStringLiteral("select * from QCWLD_MX where WJS<>0 and KXLX<>? and KXLX<>? and KXLX<>? and ID in "
                           "(select ID from QCWLD_ZB where RQ>=? and RQ<? and SH=?) order by ID,XH"),
            {QStringLiteral("累计消费"), QStringLiteral("会员充值"), QStringLiteral("会员积分"), m_from, m_to, T});
        // Columns are copied only where the blank row has them, so that all rows keep the same
        // names for the shared insert. ID, XH, YJS and EJS are set after the copy because it would
        // overwrite them; WJS, DJID and the rest come through unchanged.
        for (QVariantMap l : opening) {
            QVariantMap row = blank;
            for (auto it = l.cbegin(); it != l.cend(); ++it)
                if (row.contains(it.key()))
                    row[it.key()] = it.value();
            row[QStringLiteral("ID")] = id;
            row[QStringLiteral("XH")] = int(lines.size()) + 1;
            row[QStringLiteral("YJS")] = l.value(QStringLiteral("WJS"));
            row[QStringLiteral("EJS")] = 0;
            lines.push_back(std::move(row));
        }
        write(QStringLiteral("QCWLD"), h, lines);
    }

    // condition, yjs, ejs and wjs are column names of BM_WLDW spliced into the statement, so pass
    // literals as run() does. A null yjs or ejs writes 0; wjs must not be null. Only rows with
    // QY_FLAG set to T and a condition column above zero are carried.
    void memberTotals(const char *kind, const char *summary, const char *condition, const char *yjs, const char *ejs,
                      const char *wjs)
    {
        QVariantMap h = header(QStringLiteral("QCWLD"), QString::fromUtf8(summary));
        QStringList cols{QStringLiteral("BM"), QStringLiteral("MC")};
        for (const char *c : {yjs, ejs, wjs})
            if (c && !cols.contains(QLatin1String(c)))
                cols << QLatin1String(c);
        const auto members = readRows(m_c,
                                      QStringLiteral("select ") + cols.join(QLatin1Char(',')) + QStringLiteral(" from BM_WLDW where ")
                                          + QLatin1String(condition) + QStringLiteral(">0 and QY_FLAG=? order by BM"),
                                      {T});
        const QVariantMap blank = blankRow(m_c, QStringLiteral("QCWLD_MX"));
        std::vector<QVariantMap> lines;
        for (const QVariantMap &m : members) {
            QVariantMap l = blank;
            l[QStringLiteral("ID")] = h.value(QStringLiteral("ID"));
            l[QStringLiteral("XH")] = int(lines.size()) + 1;
            l[QStringLiteral("DWBM")] = m.value(QStringLiteral("BM"));
            l[QStringLiteral("DWMC")] = m.value(QStringLiteral("MC"));
            l[QStringLiteral("KXLX")] = QString::fromUtf8(kind);
            l[QStringLiteral("YJS")] = yjs ? m.value(QLatin1String(yjs)) : QVariant(0);
            l[QStringLiteral("EJS")] = ejs ? m.value(QLatin1String(ejs)) : QVariant(0);
            l[QStringLiteral("WJS")] = m.value(QLatin1String(wjs));
            lines.push_back(std::move(l));
        }
        write(QStringLiteral("QCWLD"), h, lines);
    }

    db::Connection &m_c;
    const YearEndContext &m_ctx;
    core::BillNoContext m_nb;
    QString m_operatorID;
    QDate m_d;
    QVariant m_from, m_to;
    YearEndResult m_result;
};

// The header tables of documents: an ID, a date and an audit mark.
std::vector<const TableDef *> documentHeaders()
{
    std::vector<const TableDef *> out;
    for (const TableDef &t : Dictionary::accountSet().tables())
        if (t.tableName.endsWith(QLatin1String("_ZB")) && t.column(QStringLiteral("ID")) && t.column(QStringLiteral("RQ"))
            && t.column(QStringLiteral("SH")))
            out.push_back(&t);
    return out;
}

} // namespace

// Returns the first reason found. For 2024, D is 2025-01-01: an earlier carry shows as an opening
// document dated on that day whose summary begins with 年初结转, which also matches the suffixed
// summaries. This is asked first because those documents are themselves audited and dated D, and
// could otherwise turn up in the general check below.
QString yearEndRefusal(db::Connection &c, int year)
{
    const QDate d(year + 1, 1, 1);
    const QVariant from = dayStart(c, d), next = dayStart(c, d.addDays(1));
    for (const char *t : {"QCKCD_ZB", "QCKMD_ZB", "QCWLD_ZB"})
        if (c.scalar(QStringLiteral("select count(*) from ") + QLatin1String(t) + QStringLiteral(" where RQ>=? and RQ<? and ZY like ?"),
                     {from, next, yearEndSummary() + QLatin1Char('%')})
                .toInt()
            > 0)
            return QStringLiteral("[%1]年的年初结转单据已经存在，不能重复结转！").arg(year + 1);
    for (const TableDef *t : documentHeaders()) {
        // The dictionary can list a table this account set does not have, and counting its rows
        // would fail.
        if (!c.tableExists(t->tableName))
            continue;
        const int n = c.scalar(QStringLiteral("select count(*) from ") + t->tableName + QStringLiteral(" where SH=? and RQ>=?"), {T, from})
                          .toInt();
        if (n > 0)
            return QStringLiteral("[%1]已有%2张%3及以后日期的已审核单据，不能结转[%4]年！")
                .arg(t->billName.isEmpty() ? t->displayName : t->billName)
                .arg(n)
                .arg(d.toString(QStringLiteral("yyyy-MM-dd")))
                .arg(year);
    }
    return {};
}

YearEndResult carryForward(db::Connection &c, const YearEndContext &ctx)
{
    if (ctx.year <= 0)
        throw YearEndRefused(QStringLiteral("请先填写[结转数据所属年度]!"));
    // The unit may run more than once, so the result is built wholly inside it and nothing outside
    // is changed. PostgreSQL accepts a new isolation level only before the first query of a
    // transaction, which is why it is set ahead of yearEndRefusal and only at depth 1.
    return db::runInTransaction(c, [&] {
        // One state of the books for every read of the unit; a session that
        // changes what was read makes it fail and run again.
        if (c.kind() == db::Kind::PostgreSQL && c.transactionDepth() == 1)
            c.exec(QStringLiteral("set transaction isolation level repeatable read"));
        const QString refusal = yearEndRefusal(c, ctx.year);
        if (!refusal.isEmpty())
            throw YearEndRefused(refusal);
        const auto period = readRows(c, QStringLiteral("select QYND,DQYF from GG_XTBL"));
        if (period.empty())
            throw YearEndRefused(QStringLiteral("帐套选项不存在！"));
        // The period read here returns in the where clause of the update below: if it no longer
        // holds these values by then, no row matches. A null in the table is compared as 0. After
        // carrying 2024 the row reads QYND 2025, QYYF 1 and DQYF 1.
        const int qynd = int(num(period.front(), "QYND")), dqyf = int(num(period.front(), "DQYF"));
        CarryForward run(c, ctx);
        YearEndResult result = run.run();
        // The period moves only from the year this unit read.
        db::execOne(c, QStringLiteral("update GG_XTBL set QYND=?,QYYF=?,DQYF=? where coalesce(QYND,0)=? and coalesce(DQYF,0)=?"),
                    {ctx.year + 1, 1, 1, qynd, dqyf});
        return result;
    });
}

void cleanUpYear(db::Connection &c, int year)
{
    if (year <= 0)
        throw YearEndRefused(QStringLiteral("请先填写[结转数据所属年度]!"));
    // The first day that is kept. Dated rows go when they are earlier than d, so years before the
    // given one are cleared too: for 2024, a row of 2023 or of 31 December 2024 goes, one at
    // 2025-01-01 00:00 stays.
    const QVariant d = dayStart(c, QDate(year + 1, 1, 1));
    db::runInTransaction(c, [&] {
        const Dictionary &dict = Dictionary::accountSet();
        // Filled from the names marked IsEnd; one that the dictionary does not know or the
        // database does not have is passed over silently.
        std::vector<const TableDef *> tables;
        // Only names the program's own dictionary knows reach the statements.
        for (const QVariantMap &r : readRows(c, QStringLiteral("select TableName from GG_TB_ZB where IsEnd=? order by ID"), {T}))
            if (const TableDef *t = dict.table(str(r, "TABLENAME").trimmed()); t && c.tableExists(t->tableName))
                tables.push_back(t);
        // Prepaid expenses with an amount left to amortise stay whole.
        auto kept = [](const QString &prefix) {
            // The text starts with "and", so it must follow an existing condition. It looks at
            // whole documents: one line with WTX above 0 keeps the header and all its lines, so
            // the test gives the same answer for the headers after the line pass.
            return prefix == QLatin1String("FSD_") ? QStringLiteral(" and ID not in (select ID from FSD_MX where WTX>0)") : QString();
        };
        // Null when the table is itself the header, or when the header is unknown, has no RQ or
        // does not exist. Such a table is left to the second loop, which judges it by its own
        // columns.
        auto headerOf = [&](const TableDef *t) -> const TableDef * {
            const QString h = kindPrefix(t->tableName) + QStringLiteral("ZB");
            const TableDef *def = h == t->tableName ? nullptr : dict.table(h);
            return def && def->column(QStringLiteral("RQ")) && c.tableExists(h) ? def : nullptr;
        };
        // Lines first, while their headers still tell their date.
        for (const TableDef *t : tables)
            if (!t->column(QStringLiteral("RQ")))
                if (const TableDef *h = headerOf(t))
                    c.exec(QStringLiteral("delete from ") + t->tableName + QStringLiteral(" where ID in (select ID from ") + h->tableName
                               + QStringLiteral(" where RQ<?") + kept(kindPrefix(h->tableName)) + QStringLiteral(")"),
                           {d});
        // Headers can go now that their lines are gone, along with other tables that have their
        // own RQ.
        for (const TableDef *t : tables) {
            if (t->column(QStringLiteral("RQ"))) {
                c.exec(QStringLiteral("delete from ") + t->tableName + QStringLiteral(" where RQ<?") + kept(kindPrefix(t->tableName)), {d});
                continue;
            }
            if (headerOf(t))
                continue;
            QString dated;
            // The first datetime column in dictionary order serves as the date.
            for (const ColumnDef &col : t->columns)
                if (dated.isEmpty() && col.lx == QLatin1String("datetime"))
                    dated = col.mc;
            // Without a date nothing tells old rows from new, so the whole table is emptied.
            if (dated.isEmpty())
                c.exec(QStringLiteral("delete from ") + t->tableName);
            else
                c.exec(QStringLiteral("delete from ") + t->tableName + QStringLiteral(" where ") + dated + QStringLiteral("<?"), {d});
        }
        // The openings of the year go; those of D (the carry-forward's) stay.
        for (const char *kind : {"QCKCD", "QCKMD", "QCWLD"}) {
            // Lines go before headers here too, since the subquery needs the header's date. These
            // three kinds are cleared whether or not GG_TB_ZB lists them.
            const QString k = QLatin1String(kind);
            c.exec(QStringLiteral("delete from ") + k + QStringLiteral("_MX where ID in (select ID from ") + k + QStringLiteral("_ZB where RQ<?)"),
                   {d});
            c.exec(QStringLiteral("delete from ") + k + QStringLiteral("_ZB where RQ<?"), {d});
        }
    });
}

} // namespace zt
