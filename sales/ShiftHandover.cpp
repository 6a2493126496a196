/*
 * Turns a cashier's audited bills that are not yet handed over into a stored handover.
 * ReadShiftFigures lists the bills of three kinds and adds up their cash and settlement methods;
 * the caller passes the result back in HandoverInput, and ConfirmHandover books from it without
 * summing again. Bills and float may change between the two calls, so the confirmation repeats the
 * reading conditions in its updates and refuses on a mismatch. HandoverVariable formats a stored
 * header and its lines for printing. DeleteHeldBills stands apart and works on unaudited tickets.
 */
#include "ShiftHandover.h"

#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

#include <QDateTime>
#include <functional>
#include <map>
#include <set>

namespace sales {

namespace shiftTexts {
QString noReceiver() { return QStringLiteral("请先填写[接班人]！"); }
QString wrongPassword() { return QStringLiteral("[密码]错,请重新填写!"); }
QString confirm() { return QStringLiteral("您确信要交班吗？"); }
QString done() { return QStringLiteral("交(接)班成功！"); }
QString failed() { return QStringLiteral("交(接)班失败！"); }
// Thrown by ConfirmHandover for the first bill whose stamping does not change exactly one row.
QString billTaken(const QString &id)
{
    return QStringLiteral("单据[") + id + QStringLiteral("]已不是本班未交班的已审核单据，请重新打开交班单！");
}
QString floatChanged() { return QStringLiteral("本班初始现金已被修改，请重新打开交班单！"); }
QString confirmDeleteHeld() { return QStringLiteral("您确信要删除所有被挂起的单据？"); }
} // namespace shiftTexts

namespace {

// Sums of doubles drift: 0.1 + 0.2 is not exactly 0.3. Rounding after summing lets the later tests
// for 0 work on clean cent values.
double cents(double v)
{
    return text::roundHalfAway(v, 2);
}

// The condition of the counted bills, the same for the three kinds.
QString counted()
{
    // The text expects the header table under the alias Z and two parameters in this order:
    // department, then auditor's name. An ID_JBD that is null or empty means open, and the
    // stamping in ConfirmHandover tests it the same way.
    return QStringLiteral("Z.BMBM=? and Z.SHR=? and Z.SH='T' and (Z.ID_JBD is null or Z.ID_JBD='')");
}

struct KindTables {
    const char *kind;
    const char *caption;
};
// The order is fixed: index 0 is tickets, 1 returns, 2 recharges. YYJE, the refund test in
// ReadShiftFigures and the numbered columns of JBD_ZB (SL1, SL2, SL3) rely on these positions.
const KindTables kKinds[3] = {{"XSD", "销售出库单"}, {"XTD", "销售退货单"}, {"CZD", "会员充值单"}};

// Zero amounts are stored as null, and HandoverVariable turns a null back into 0.00 when printing.
// The exact comparison works because ReadShiftFigures has already rounded the amounts to cents.
QVariant orNull(double v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

QVariant orNullInt(int v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

} // namespace

// Negative when more was refunded than received by this method: SK 50 and TK 80 give -30.
double ShiftMethod::YE() const
{
    return cents(SK - TK);
}

// Ticket cash 500, return cash 80 and recharge cash 200 give 620. A shift with more cash refunded
// than taken gives a negative amount.
double ShiftFigures::YYJE() const
{
    return cents(kinds[0].cash - kinds[1].cash + kinds[2].cash);
}

ShiftFigures ReadShiftFigures(db::Connection &c, const ShiftCashier &cashier)
{
    ShiftFigures f;
    const QVariantList who{cashier.dept, cashier.name};
    // Maps a method code to its position in f.methods. Positions stay valid when push_back moves
    // the vector's elements, while stored pointers would not. The list is shared by the three
    // kinds, so tickets, returns and recharges paid by one method meet in one entry, which keeps
    // the name of the first row seen.
    std::map<QString, size_t> methodIndex;
    auto method = [&](const QString &bm, const QString &mc) -> ShiftMethod & {
        auto it = methodIndex.find(bm);
        if (it == methodIndex.end()) {
            f.methods.push_back({bm, mc});
            it = methodIndex.emplace(bm, f.methods.size() - 1).first;
        }
        return f.methods[it->second];
    };
    // Each kind's bills and sums come from one statement, and only the
    // settlement rows of those bills count (an audited bill's rows do not
    // change), so every figure is over exactly the bills listed even while
    // the counters go on posting.
    {
        for (int i = 0; i < 3; ++i) {
            ShiftKind &k = f.kinds[size_t(i)];
            k = ShiftKind{};
            k.kind = QString::fromLatin1(kKinds[i].kind);
            k.caption = QString::fromUtf8(kKinds[i].caption);
            // Only tickets and returns have the five sum columns selected; for recharges the
            // statement fetches the ID alone and the sums stay 0.
            const bool sums = i < 2;
            // Needed because the settlement query below runs later than the bill query. A bill
            // audited in between would appear in the second result only, and its money would be
            // counted without the bill being listed or stamped.
            std::set<QString> ids;
            {
                db::Rows r = c.query(QStringLiteral("select Z.ID%1 from %2_ZB Z where %3 order by Z.ID")
                                         .arg(sums ? QStringLiteral(",Z.YJS,Z.EJS,Z.WJS,Z.TJE,Z.ZZK") : QString(), k.kind,
                                              counted()),
                                     who);
                while (r.next()) {
                    k.ids << r.text(QStringLiteral("ID"));
                    ids.insert(k.ids.back());
                    if (sums) {
                        k.YJS += r.value(QStringLiteral("YJS")).toDouble();
                        k.EJS += r.value(QStringLiteral("EJS")).toDouble();
                        k.WJS += r.value(QStringLiteral("WJS")).toDouble();
                        k.TJE += r.value(QStringLiteral("TJE")).toDouble();
                        k.ZZK += r.value(QStringLiteral("ZZK")).toDouble();
                    }
                }
            }
            k.YJS = cents(k.YJS), k.EJS = cents(k.EJS), k.WJS = cents(k.WJS), k.TJE = cents(k.TJE), k.ZZK = cents(k.ZZK);
            db::Rows j = c.query(QStringLiteral("select J.ID,J.BM,J.MC,J.JSJE,J.LX from %1_ZB Z,%1_JS J where Z.ID=J.ID and %2 "
                                                "order by J.BM,J.ID,J.XH")
                                     .arg(k.kind, counted()),
                                 who);
            while (j.next()) {
                if (!ids.count(j.text(QStringLiteral("ID"))))
                    continue;
                const double amount = j.value(QStringLiteral("JSJE")).toDouble();
                // Cash rows count twice on purpose: in the kind's cash total, which feeds YYJE,
                // and in the settlement method's own entry.
                if (j.value(QStringLiteral("LX")).toInt() == 0)
                    k.cash += amount;
                ShiftMethod &m = method(j.text(QStringLiteral("BM")), j.text(QStringLiteral("MC")));
                (i == 1 ? m.TK : m.SK) += amount;
            }
            k.cash = cents(k.cash);
        }
        // A null CSJE reads as 0 here, which matches the coalesce in the float check of
        // ConfirmHandover.
        f.storedFloat = c.scalar(QStringLiteral("select CSJE from BM_YG where BM=?"), {cashier.code}).toDouble();
    }
    for (ShiftMethod &m : f.methods)
        m.SK = cents(m.SK), m.TK = cents(m.TK);
    return f;
}

// Counts up only the last four digits and leaves the text before them alone: a taken number ending
// in 0009 is followed by 0010, and 9999 by 0000 without a carry. The limit of 10000 steps ends the
// search after one full round of the four digits.
QString ProbeHandoverNumber(db::Connection &c, const QString &proposed)
{
    QString number = proposed;
    for (int i = 0; i < 10000 && c.scalar(QStringLiteral("select 1 from JBD_ZB where ID=?"), {number}).isValid(); ++i) {
        const int serial = number.right(4).toInt() + 1;
        number = number.left(number.size() - 4) + QStringLiteral("%1").arg(serial % 10000, 4, 10, QLatin1Char('0'));
    }
    return number;
}

// The cashier is left out by staff code, not by name, so a colleague of the same name stays in the
// list. The result is empty when nobody else in the department is enabled.
std::vector<ShiftReceiver> ReceiverCandidates(db::Connection &c, const ShiftCashier &cashier)
{
    std::vector<ShiftReceiver> out;
    db::Rows r = c.query(QStringLiteral("select * from BM_YG where BMBM=? and BM<>? and QY_FLAG='T' order by BM"),
                         {cashier.dept, cashier.code});
    while (r.next()) {
        ShiftReceiver s;
        s.code = r.text(QStringLiteral("BM"));
        s.id = r.text(QStringLiteral("ID"));
        s.name = r.text(QStringLiteral("MC"));
        s.dept = r.text(QStringLiteral("BMBM"));
        s.loginName = r.text(QStringLiteral("DLMC"));
        s.storedPassword = r.text(QStringLiteral("MM"));
        s.menuRights = r.text(QStringLiteral("QX_CD"));
        s.billRights = r.text(QStringLiteral("QX_DJ"));
        s.deptRights = r.text(QStringLiteral("QX_BM"));
        s.otherRights = r.text(QStringLiteral("QX_QT"));
        out.push_back(s);
    }
    return out;
}

QString ConfirmHandover(db::Connection &c, const HandoverInput &in)
{
    return db::runInTransaction(c, [&] {
        // The cashier's row first: a second handover of the same cashier waits here.
        c.query(QStringLiteral("select CSJE from BM_YG where BM=?") + c.dialect().forUpdate(), {in.cashier.code});
        // The proposed number may have been used since it was shown, so the number written,
        // stamped on the bills and returned can differ from in.number.
        const QString number = ProbeHandoverNumber(c, in.number);
        // The where clause checks and stamps in one statement. A bill that lost its audit or was
        // handed over meanwhile changes no row, and the exception leaves the whole unit
        // unfinished. A shift without bills skips this loop and still gets its header.
        for (const ShiftKind &k : in.figures.kinds)
            for (const QString &id : k.ids)
                if (c.exec(QStringLiteral("update %1_ZB set ID_JBD=? where ID=? and SH='T' and (ID_JBD is null or ID_JBD='')")
                               .arg(k.kind),
                           {number, id})
                    != 1)
                    throw core::PostingRefused(shiftTexts::billTaken(id));
        // The float is cleared only if it still equals the value read with the figures; otherwise
        // the cash total shown to the cashier would rest on an outdated amount.
        if (c.exec(QStringLiteral("update BM_YG set CSJE=0 where BM=? and coalesce(CSJE,0)=?"),
                   {in.cashier.code, in.figures.storedFloat})
            != 1)
            throw core::PostingRefused(shiftTexts::floatChanged());
        // An amount typed as 0 differs from nothing typed: 0 is written to the header as 0, while
        // an empty BBYE leaves the receiver's float untouched and is stored as null.
        if (in.BBYE)
            db::execOne(c, QStringLiteral("update BM_YG set CSJE=coalesce(CSJE,0)+? where BM=?"), {*in.BBYE, in.receiver.code});
        const ShiftKind &sale = in.figures.kinds[0], &ret = in.figures.kinds[1], &charge = in.figures.kinds[2];
        const double yyje = in.figures.YYJE();
        // The values follow the column order, with SH set to 'T' in the text. QXJE is the opening
        // cash plus the shift's cash: 100 + 620 = 720. People are stored by name here, while the
        // float updates go by staff code.
        c.exec(QStringLiteral("insert into JBD_ZB(ID,RQ,SH,JBR,GBR,BMBM,BMMC,SL1,SL2,SL3,YJS1,EJS1,WJS1,TJE1,ZZK1,"
                              "YJS2,EJS2,WJS2,TJE2,ZZK2,XJ1,XJ2,XJ3,YYJE,CSJE,QXJE,BBYE,BZ) "
                              "values(?,?,'T',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {number, c.toDb(QDateTime(in.date, QTime(0, 0))), in.cashier.name, in.receiver.name, in.cashier.dept,
                in.deptName, orNullInt(sale.count()), orNullInt(ret.count()), orNullInt(charge.count()), orNull(sale.YJS),
                orNull(sale.EJS), orNull(sale.WJS), orNull(sale.TJE), orNull(sale.ZZK), orNull(ret.YJS), orNull(ret.EJS),
                orNull(ret.WJS), orNull(ret.TJE), orNull(ret.ZZK), orNull(sale.cash), orNull(ret.cash),
                orNull(charge.cash), yyje, in.CSJE, cents(in.CSJE + yyje),
                in.BBYE ? QVariant(*in.BBYE) : QVariant(), in.BZ});
        // Lines are numbered from 1 in the order of figures.methods.
        int xh = 0;
        for (const ShiftMethod &m : in.figures.methods)
            c.exec(QStringLiteral("insert into JBD_MX(ID,XH,BM,MC,SK,TK,YE) values(?,?,?,?,?,?,?)"),
                   {number, ++xh, m.BM, m.MC, orNull(m.SK), orNull(m.TK), orNull(m.YE())});
        return number;
    });
}

int DeleteHeldBills(db::Connection &c, const QString &operatorName)
{
    return db::runInTransaction(c, [&] {
        QStringList ids;
        {
            db::Rows r = c.query(QStringLiteral("select ID from XSD_ZB where ZDR=? and SH='F' order by ID"), {operatorName});
            while (r.next())
                ids << r.text(QStringLiteral("ID"));
        }
        // A bill another counter posted meanwhile keeps its header, so its
        // lines and rows stay too.
        QStringList gone;
        // Exactly one deleted header proves that the bill was still held. With five bills listed
        // and one posted meanwhile, four IDs reach the list and the function returns 4.
        for (const QString &id : ids)
            if (c.exec(QStringLiteral("delete from XSD_ZB where ID=? and ZDR=? and SH='F'"), {id, operatorName}) == 1)
                gone << id;
        for (const QString &id : gone) {
            c.exec(QStringLiteral("delete from XSD_MX where ID=?"), {id});
            c.exec(QStringLiteral("delete from XSD_JS where ID=?"), {id});
        }
        return int(gone.size());
    });
}

std::optional<QString> HandoverVariable(const QString &name, const db::Dataset &header, const db::Dataset &lines,
                                        int lineRow)
{
    // Upper-casing the name makes the search independent of case, since the rule texts are all in
    // capitals.
    const QString n = name.toUpper();
    // Without a header row this yields an empty QVariant, so texts print as empty, counts as 0 and
    // money as 0.00. The line lookup below treats a row outside the dataset the same way.
    auto h = [&](const char *column) { return header.rowCount() > 0 ? header.value(0, QLatin1String(column)) : QVariant(); };
    auto money = [](double v) { return QString::number(cents(v), 'f', 2); };
    auto m = [&](const char *column) { return money(h(column).toDouble()); };
    auto line = [&](const char *column) {
        return lineRow >= 0 && lineRow < lines.rowCount() ? lines.value(lineRow, QLatin1String(column)) : QVariant();
    };
    struct Rule {
        const char *text;
        std::function<QString()> value;
    };
    // The first match wins, so a new text that contains another one, or is contained in it, must
    // be placed with care. SJJE is not a stored column but the cash total less the cash left
    // behind: 720 - 150 prints as 570.00.
    const Rule rules[] = {
        {"JBR", [&] { return h("JBR").toString(); }},
        {"GBR", [&] { return h("GBR").toString(); }},
        {"KDSL", [&] { return QString::number(h("SL1").toInt()); }},
        {"TDSL", [&] { return QString::number(h("SL2").toInt()); }},
        {"CZSL", [&] { return QString::number(h("SL3").toInt()); }},
        {"BBSK", [&] { return m("XJ1"); }},
        {"BBTK", [&] { return m("XJ2"); }},
        {"BBCZ", [&] { return m("XJ3"); }},
        {"CSJE", [&] { return m("CSJE"); }},
        {"QXJE", [&] { return m("QXJE"); }},
        {"YYJE", [&] { return m("YYJE"); }},
        {"BBYE", [&] { return m("BBYE"); }},
        {"SJJE", [&] { return money(h("QXJE").toDouble() - h("BBYE").toDouble()); }},
        {"YJS_JB", [&] { return m("YJS1"); }},
        {"EJS_JB", [&] { return m("EJS1"); }},
        {"WJS_JB", [&] { return m("WJS1"); }},
        {"TJE_JB", [&] { return m("TJE1"); }},
        {"ZZK_JB", [&] { return m("ZZK1"); }},
        {"JSFS_JB", [&] { return line("MC").toString(); }},
        {"JSJE_JB", [&] { return money(line("YE").toDouble()); }},
    };
    for (const Rule &r : rules)
        if (n.contains(QLatin1String(r.text)))
            return r.value();
    return std::nullopt;
}

} // namespace sales
