/*
 * Defines which documents and opening rows can be settled, lists those still open for a partner,
 * spreads an amount over them and moves amounts between open (WJS) and settled (EJS). The source
 * tables serve both ends: appendOpenItems turns an OpenSource into a query, and settleLine looks
 * up a line's DJLX in them to find what to update. The offset posting sorts its lines with
 * sortForLocking before it calls settleLine on them, so that rows are locked in a steady order.
 */
#include "OpenItems.h"

#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"

#include <QDateTime>
#include <algorithm>
#include <tuple>

namespace settlement {

namespace {

const QString kReceivable = QStringLiteral("应收账款");
const QString kPayable = QStringLiteral("应付账款");
const QString kAdvanceReceived = QStringLiteral("预收账款");
const QString kAdvancePaid = QStringLiteral("预付账款");

OpenSource business(const char *djlx, const char *amount, bool advance, const char *part)
{
    OpenSource s;
    s.djlx = QString::fromLatin1(djlx);
    s.table = s.djlx + QStringLiteral("_ZB");
    s.amount = QString::fromLatin1(amount);
    s.advance = advance;
    s.part = QString::fromLatin1(part);
    return s;
}

// No table is set, since opening rows are read from QCWLD_MX joined to QCWLD_ZB; kxlx picks the
// rows.
OpenSource opening(const char *djlx, const QString &kxlx, const char *part)
{
    OpenSource s;
    s.djlx = QString::fromLatin1(djlx);
    s.amount = QStringLiteral("YJS");
    s.kxlx = kxlx;
    s.part = QString::fromLatin1(part);
    return s;
}

double round4(double v)
{
    return text::roundHalfAway(v, 4);
}

bool isOpeningKind(const QString &djlx)
{
    return djlx.contains(QLatin1String("QCWLD"));
}

} // namespace

const std::vector<OpenSource> &receiptSources()
{
    static const std::vector<OpenSource> v{
        business("DHD", "YJS", false, "YFE"), business("XSD", "YJS", false, "YSE"),
        business("THD", "YJS", false, "YSE"), business("FKD", "ZJE", true, "YFE"),
        business("SRD", "ZJE", false, "YSE"), opening("QCWLD-YS", kReceivable, "YSE"),
        opening("QCWLD-YF", kAdvancePaid, "YFE")};
    return v;
}

// An opening DJLX stands for another KXLX than in receiptSources: QCWLD-YF is 预付账款 there and 应付账款
// here, QCWLD-YS is 应收账款 there and 预收账款 here. A lookup therefore needs the document kind as well
// as the DJLX.
const std::vector<OpenSource> &paymentSources()
{
    static const std::vector<OpenSource> v{
        business("XDD", "YJS", false, "YSE"), business("RKD", "YJS", false, "YFE"),
        business("XTD", "YJS", false, "YFE"), business("SKD", "ZJE", true, "YSE"),
        business("ZCD", "ZJE", false, "YFE"), opening("QCWLD-YF", kPayable, "YFE"),
        opening("QCWLD-YS", kAdvanceReceived, "YSE")};
    return v;
}

const std::vector<OpenSource> &groupSources(Group g)
{
    static const std::vector<OpenSource> advanceReceived{business("XDD", "YJS", false, ""),
                                                         business("SKD", "ZJE", true, ""),
                                                         opening("QCWLD", kAdvanceReceived, "")};
    static const std::vector<OpenSource> advancePaid{business("DHD", "YJS", false, ""), business("FKD", "ZJE", true, ""),
                                                     opening("QCWLD", kAdvancePaid, "")};
    static const std::vector<OpenSource> receivable{business("XSD", "YJS", false, ""), business("THD", "YJS", false, ""),
                                                    business("SRD", "ZJE", false, ""), opening("QCWLD", kReceivable, "")};
    static const std::vector<OpenSource> payable{business("RKD", "YJS", false, ""), business("XTD", "YJS", false, ""),
                                                 business("ZCD", "ZJE", false, ""), opening("QCWLD", kPayable, "")};
    switch (g) {
    case Group::AdvanceReceived:
        return advanceReceived;
    case Group::AdvancePaid:
        return advancePaid;
    case Group::Receivable:
        return receivable;
    case Group::Payable:
        break;
    }
    return payable;
}

// A kind other than SKD and FKD gets the offset list, so businessSource and openingSource test the
// kind before they call. The vectors are static, which keeps the pointers those two return valid.
const std::vector<OpenSource> &sourcesOf(const QString &kind)
{
    static const std::vector<OpenSource> offset = [] {
        std::vector<OpenSource> all;
        for (Group g : {Group::AdvanceReceived, Group::AdvancePaid, Group::Receivable, Group::Payable})
            for (const OpenSource &s : groupSources(g))
                if (!s.opening())
                    all.push_back(s);
        return all;
    }();
    if (kind == QLatin1String("SKD"))
        return receiptSources();
    if (kind == QLatin1String("FKD"))
        return paymentSources();
    return offset;
}

// Type 2, for example, sets 应收 on side 1 against 应付 on side 2. Types 3 and 4 give both sides the
// same group, and negativeOnly then narrows side 2. Clamping keeps the index inside the arrays.
Group offsetGroup(int type, int side)
{
    static const Group side1[] = {Group::AdvanceReceived, Group::AdvancePaid, Group::Receivable, Group::Receivable,
                                  Group::Payable};
    static const Group side2[] = {Group::Receivable, Group::Payable, Group::Payable, Group::Receivable, Group::Payable};
    const int t = std::clamp(type, 0, 4);
    return side == 1 ? side1[t] : side2[t];
}

bool negativeOnly(int type, int side)
{
    return side == 2 && (type == 3 || type == 4);
}

QString groupKind(Group g)
{
    switch (g) {
    case Group::AdvanceReceived:
        return kAdvanceReceived;
    case Group::AdvancePaid:
        return kAdvancePaid;
    case Group::Receivable:
        return kReceivable;
    case Group::Payable:
        break;
    }
    return kPayable;
}

const OpenSource *businessSource(const QString &kind, const QString &djlx)
{
    if (kind != QLatin1String("SKD") && kind != QLatin1String("FKD") && kind != QLatin1String("HXD"))
        return nullptr;
    for (const OpenSource &s : sourcesOf(kind))
        if (!s.opening() && s.djlx == djlx)
            return &s;
    return nullptr;
}

// HXD gets null here: its opening lines share the DJLX QCWLD, which cannot tell the four KXLX
// apart.
const OpenSource *openingSource(const QString &kind, const QString &djlx)
{
    if (kind != QLatin1String("SKD") && kind != QLatin1String("FKD"))
        return nullptr;
    for (const OpenSource &s : sourcesOf(kind))
        if (s.opening() && s.djlx == djlx)
            return &s;
    return nullptr;
}

// With an audited opening document in the year, items before 1 January are left out; without one
// the start is 1899, which lets earlier years in. The upper bound is exclusive, so a time late on
// 31 December still counts.
QDate openItemStart(db::Connection &c, int year)
{
    const QDateTime from(QDate(year, 1, 1), QTime(0, 0)), to(QDate(year + 1, 1, 1), QTime(0, 0));
    const bool opened = c.scalar(QStringLiteral("select count(*) from QCWLD_ZB where SH='T' and RQ>=? and RQ<?"), {from, to})
                            .toInt()
                        > 0;
    return opened ? from.date() : QDate(1899, 1, 1);
}

// For 预收账款 with a summary of its own "A" the result is 期初往来余额-预收账款-A; a blank one adds no trailing
// dash.
QString openingSummary(const QString &kind, const QString &ownSummary)
{
    QString zy = QStringLiteral("期初往来余额-") + kind;
    if (!ownSummary.trimmed().isEmpty())
        zy += QLatin1Char('-') + ownSummary;
    return zy;
}

// Appends after the rows already there and numbers on from them, so several sources can fill one
// list. XJS is not set here.
void appendOpenItems(db::Connection &c, const OpenSource &source, const ListRequest &request, db::Dataset &lines,
                     const QString &number)
{
    const QString openTest = request.negativeOnly ? QStringLiteral("<0") : QStringLiteral("<>0");
    QVariantList params;
    QString sql;
    if (source.opening()) {
        // Rows are tested by their opening document's Z.RQ and not by their own DJRQ. Values must
        // be added in the order of the question marks, which differs from the document query
        // below.
        sql = QStringLiteral("select M.ID,M.XH,M.DJID,M.DJRQ,M.ZY,M.YJS,M.EJS,M.WJS,M.JBRMC,M.ZDR,M.SHR,M.BZ "
                             "from QCWLD_ZB Z,QCWLD_MX M where Z.ID=M.ID and Z.RQ>=? and M.WJS%1 and M.KXLX=? "
                             "and M.DWBM=?")
                  .arg(openTest);
        params << QDateTime(request.start, QTime(0, 0)) << source.kxlx << request.partner;
        if (!request.dept.isEmpty()) {
            sql += QStringLiteral(" and M.BMBM=?");
            params << request.dept;
        }
        sql += QStringLiteral(" and Z.SH='T' order by Z.RQ,M.ID,M.XH");
    } else {
        sql = QStringLiteral("select ID,RQ,ZY,%1,EJS,WJS,JBRMC,ZDR,SHR,BZ from %2 where DWBM=?").arg(source.amount, source.table);
        params << request.partner;
        if (!request.dept.isEmpty()) {
            sql += QStringLiteral(" and BMBM=?");
            params << request.dept;
        }
        sql += QStringLiteral(" and RQ>=? and SH='T' and WJS%1").arg(openTest);
        params << QDateTime(request.start, QTime(0, 0));
        // settleLine repeats this BJ test, so a document that loses the mark after it was listed
        // is not settled.
        if (source.advance)
            sql += QStringLiteral(" and BJ='T'");
        sql += QStringLiteral(" order by RQ,ID");
    }
    // QCID and QCXH may be absent from a line set; their index is then -1 and they are skipped.
    // POS is written only when the request names a side.
    const int posCol = request.pos > 0 ? lines.columnIndex(QStringLiteral("POS")) : -1;
    const int qcidCol = lines.columnIndex(QStringLiteral("QCID")), qcxhCol = lines.columnIndex(QStringLiteral("QCXH"));
    const int cID = lines.columnIndex(QStringLiteral("ID")), cXH = lines.columnIndex(QStringLiteral("XH")),
              cDJLX = lines.columnIndex(QStringLiteral("DJLX")), cDJID = lines.columnIndex(QStringLiteral("DJID")),
              cDJRQ = lines.columnIndex(QStringLiteral("DJRQ")), cZY = lines.columnIndex(QStringLiteral("ZY")),
              cYJS = lines.columnIndex(QStringLiteral("YJS")), cEJS = lines.columnIndex(QStringLiteral("EJS")),
              cWJS = lines.columnIndex(QStringLiteral("WJS")), cJBR = lines.columnIndex(QStringLiteral("JBRMC")),
              cZDR = lines.columnIndex(QStringLiteral("ZDR")), cSHR = lines.columnIndex(QStringLiteral("SHR")),
              cBZ = lines.columnIndex(QStringLiteral("BZ"));
    db::Rows rows = c.query(sql, params);
    // The opening query starts with two key columns, so the shared ones sit two further on: YJS is
    // column 5 there and column 3 in the document query.
    const int off = source.opening() ? 2 : 0;
    while (rows.next()) {
        const int r = lines.appendRow();
        lines.setValue(r, cID, number);
        lines.setValue(r, cXH, r + 1);
        lines.setValue(r, cDJLX, source.djlx);
        if (posCol >= 0)
            lines.setValue(r, posCol, request.pos);
        if (source.opening()) {
            if (qcidCol >= 0)
                lines.setValue(r, qcidCol, rows.value(0));
            if (qcxhCol >= 0)
                lines.setValue(r, qcxhCol, rows.value(1));
            lines.setValue(r, cZY, openingSummary(source.kxlx, rows.value(off + 2).toString()));
        } else {
            lines.setValue(r, cZY, rows.value(2));
        }
        lines.setValue(r, cDJID, rows.value(off + 0));
        lines.setValue(r, cDJRQ, rows.value(off + 1));
        lines.setValue(r, cYJS, rows.value(off + 3));
        lines.setValue(r, cEJS, rows.value(off + 4));
        lines.setValue(r, cWJS, rows.value(off + 5));
        lines.setValue(r, cJBR, rows.value(off + 6));
        lines.setValue(r, cZDR, rows.value(off + 7));
        lines.setValue(r, cSHR, rows.value(off + 8));
        lines.setValue(r, cBZ, rows.value(off + 9));
    }
}

// A target of 0 means no limit, and each open amount is taken in full. Otherwise lines are served
// in order, and a negative one is taken whole and adds to the rest. Open 100, -20 and 50 with
// target 110: 100 leaves 10, -20 raises it to 30, and the last line gets 30.
std::vector<double> allocate(const std::vector<double> &open, std::vector<double> current, double target)
{
    current.resize(open.size(), 0);
    if (target == 0)
        return open;
    double rest = target;
    for (std::size_t i = 0; i < open.size(); ++i) {
        const double w = open[i];
        if (w < 0 || w <= rest) {
            current[i] = w;
            // Rounding removes binary residue. For a target of 0.3, taking 0.1 leaves slightly
            // less than 0.2 in a double, and an open 0.2 would no longer fit.
            rest = round4(rest - w);
            continue;
        }
        current[i] = rest;
        break;
    }
    return current;
}

// An empty XJS whose share is 0 stays empty, and unchanged amounts are not written again. The
// returned sum lets allocateSide match the other side to it.
double allocateLines(db::Dataset &lines, double target)
{
    std::vector<double> open, current;
    for (int r = 0; r < lines.rowCount(); ++r) {
        open.push_back(lines.value(r, QStringLiteral("WJS")).toDouble());
        current.push_back(lines.value(r, QStringLiteral("XJS")).toDouble());
    }
    const std::vector<double> now = allocate(open, current, target);
    double sum = 0;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QVariant was = lines.value(r, QStringLiteral("XJS"));
        if (was.isNull() ? now[std::size_t(r)] != 0 : was.toDouble() != now[std::size_t(r)])
            lines.setValue(r, QStringLiteral("XJS"), now[std::size_t(r)]);
        sum += now[std::size_t(r)];
    }
    return sum;
}

// The settled amount must have the sign of the open one and not go beyond it: -30 fits an open
// -50, but neither -60 nor 30 does. Zero fits whatever is open.
bool fitsOpenAmount(double settled, double open)
{
    const double x = round4(settled), w = round4(open);
    if (x == 0)
        return true;
    return x > 0 ? w >= x : w <= x;
}

QString unknownKindText(int lineNo, const QString &djlx)
{
    return QStringLiteral("第%1行的单据类型[%2]无效！").arg(lineNo).arg(djlx);
}

// One statement tests both the amount and SH, so its failure cannot tell the causes apart and the
// text names both.
QString notOpenEnoughText(int lineNo, const QString &djid)
{
    return QStringLiteral("第%1行的单据[%2]未结算金额不足，或已不是审核通过的单据！").arg(lineNo).arg(djid);
}

QString notSettledEnoughText(int lineNo, const QString &djid)
{
    return QStringLiteral("第%1行的单据[%2]已结算金额不足，或已不是审核通过的单据！").arg(lineNo).arg(djid);
}

namespace {

// " set EJS=…,WJS=…" moving the amount to settled (audit) or back.
QString moveSet(bool audit)
{
    // Auditing 30 on EJS 20 and WJS 80 gives 50 and 50; taking it back restores 20 and 80.
    // COALESCE lets an empty column count as 0.
    return QStringLiteral(" set EJS=ROUND(COALESCE(EJS,0)%1?,4),WJS=ROUND(COALESCE(WJS,0)%2?,4)")
        .arg(audit ? QStringLiteral("+") : QStringLiteral("-"), audit ? QStringLiteral("-") : QStringLiteral("+"));
}

// The side the amount leaves still holds it, with its sign.
QString holdsTest(bool audit, double x)
{
    // For a negative amount the comparison turns: -30 needs a balance of -30 or lower. Zero does
    // not get here, as settleLine returns first.
    return QStringLiteral("ROUND(COALESCE(%1,0),4)%2?")
        .arg(audit ? QStringLiteral("WJS") : QStringLiteral("EJS"), x > 0 ? QStringLiteral(">=") : QStringLiteral("<="));
}

void run(db::Connection &c, const QString &sql, const QVariantList &params, const QString &refusal)
{
    try {
        db::execOne(c, sql, params);
    } catch (const db::ConflictError &) {
        throw core::PostingRefused(refusal);
    }
}

} // namespace

// Test and change are one statement: the where clause asks for SH='T', the partner and enough left
// to move, so no other posting can slip in between. A failed update becomes PostingRefused with
// the line number, and the caller has to undo the lines already settled. An amount that rounds to
// 0 does nothing.
void settleLine(db::Connection &c, const SettleScope &scope, const SettleLine &line, bool audit)
{
    const double x = round4(line.amount);
    if (x == 0)
        return;
    const QString refusal = audit ? notOpenEnoughText(line.lineNo, line.djid) : notSettledEnoughText(line.lineNo, line.djid);
    if (!isOpeningKind(line.djlx)) {
        const OpenSource *src = businessSource(scope.kind, line.djlx);
        if (!src)
            throw core::PostingRefused(unknownKindText(line.lineNo, line.djlx));
        QString sql = QStringLiteral("update %1%2 where ID=? and SH='T' and DWBM=?").arg(src->table, moveSet(audit));
        if (src->advance)
            sql += QStringLiteral(" and BJ='T'");
        sql += QStringLiteral(" and ") + holdsTest(audit, x);
        run(c, sql, {x, x, line.djid, scope.partner, x}, refusal);
        return;
    }
    // Offset lines bring their KXLX along. For SKD and FKD it can be found from the DJLX, and a
    // line that gives neither is refused.
    QString kxlx = line.kxlx;
    if (kxlx.isEmpty())
        if (const OpenSource *src = openingSource(scope.kind, line.djlx))
            kxlx = src->kxlx;
    if (kxlx.isEmpty())
        throw core::PostingRefused(unknownKindText(line.lineNo, line.djlx));
    QString id = line.qcid;
    QVariant xh = line.qcxh;
    if (id.isEmpty() || xh.isNull() || !xh.isValid()) {
        // A line written before the row's key was kept: the latest opening row of the number.
        QString find = QStringLiteral("select ID,XH from QCWLD_MX where DJID=? and DWBM=? and KXLX=?");
        QVariantList p{line.djid, scope.partner, kxlx};
        if (!scope.dept.isEmpty()) {
            find += QStringLiteral(" and BMBM=?");
            p << scope.dept;
        }
        db::Rows r = c.query(find + QStringLiteral(" order by ID desc,XH desc"), p);
        if (!r.next())
            throw core::PostingRefused(refusal);
        id = r.value(0).toString();
        xh = r.value(1);
    }
    // The opening document stays audited while the row is settled.
    run(c, QStringLiteral("update QCWLD_ZB set SH='T' where ID=? and SH='T'"), {id}, refusal);
    // The amount is passed three times: twice for the set clause and once for the test at the end.
    // DWBM and KXLX are tested again, so a key kept from another partner's row does not match.
    run(c,
        QStringLiteral("update QCWLD_MX%1 where ID=? and XH=? and DWBM=? and KXLX=? and %2").arg(moveSet(audit), holdsTest(audit, x)),
        {x, x, id, xh.toInt(), scope.partner, kxlx, x}, refusal);
}

// Two postings that touch the same rows update them in the same order, which keeps them from
// waiting on each other in a circle. The opening kinds count as one QCWLD because their rows share
// a table; otherwise QCWLD and QCWLD-YS lines would be ordered by name before their key. Without a
// QCID the document number takes its place.
void sortForLocking(std::vector<SettleLine> &lines)
{
    const auto key = [](const SettleLine &l) {
        return std::make_tuple(isOpeningKind(l.djlx) ? QStringLiteral("QCWLD") : l.djlx, l.qcid.isEmpty() ? l.djid : l.qcid,
                               l.qcxh.toInt(), l.lineNo);
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const SettleLine &a, const SettleLine &b) { return key(a) < key(b); });
}

} // namespace settlement
