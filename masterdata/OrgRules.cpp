/*
 * Checks edits of the code tables for departments, accounts and staff, and posts the opening
 * documents into stock and partner balances. The row checks return the message to show, empty when
 * the row passes, while the delete checks query the database and return true to refuse. A posting
 * first flips the audit flag of its header and then moves the totals, with audit and its reversal
 * sharing one path under opposite signs. The opening account sheet is worked out in a dataset: a
 * changed amount is rolled up to its parents, and trialBalance reads the balances this leaves on
 * the top accounts.
 */
#include "OrgRules.h"

#include "core/BLL_1.h"
#include "core/NumberEntry.h"
#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"
#include "platform/ui/Dialogs.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <map>

namespace masterdata {

namespace {

// With the parent code "0102" the text asks for the first 4 characters to be 0102.
QString prefixError(const QString &parentCode)
{
    return QStringLiteral("当前行[编码]的前%1位必须是[%2]！").arg(parentCode.length()).arg(parentCode);
}

// Halves go away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13.
double round2(double v)
{
    return text::roundHalfAway(v, 2);
}

// Judged at two decimals, so a floating-point remainder such as 0.000001 counts as zero.
bool isZero(double v)
{
    return text::Decimal::of(v, 2).isZero();
}

} // namespace

// Takes two notations, told apart by the dashes: "1998-05-20", "98-05-20" or "05-20" as a solar
// date, and "19980520", "980520" or "0520" as a lunar one. Other texts, the empty one included,
// are not valid.
bool birthdayTextValid(const QString &text)
{
    static const QRegularExpression solar(QStringLiteral("^(?:(\\d{4}|\\d{2})-)?(\\d{2})-(\\d{2})$"));
    static const QRegularExpression lunar(QStringLiteral("^(?:\\d{4}|\\d{2})?(\\d{2})(\\d{2})$"));
    if (const QRegularExpressionMatch m = solar.match(text); m.hasMatch()) {
        const int month = m.captured(2).toInt(), day = m.captured(3).toInt();
        // A full date must exist; without its year a day of a leap year is enough.
        if (m.captured(1).length() == 4)
            return QDate(m.captured(1).toInt(), month, day).isValid();
        // 2000 is a leap year, so "02-29" passes, and so does "99-02-29" because a two-digit year
        // is not looked at. With four digits "1999-02-29" is refused above.
        return QDate(2000, month, day).isValid();
    }
    if (const QRegularExpressionMatch m = lunar.match(text); m.hasMatch()) {
        const int month = m.captured(1).toInt(), day = m.captured(2).toInt();
        // Lunar months have at most 30 days and do not follow the solar calendar, so "0230" passes
        // and "0531" does not.
        return month >= 1 && month <= 12 && day >= 1 && day <= 30;
    }
    return false;
}

// The checks run from weakest to strongest and the last one that applies gives the message. A
// blank code under parent "01" also fails the prefix test, but the operator is told that the code
// is missing. At the root there is no prefix to keep.
QString codeTreeRowError(const QString &code, const QString &parentCode, bool atRoot)
{
    QString error;
    if (!atRoot && !code.startsWith(parentCode))
        error = prefixError(parentCode);
    if (code.trimmed().isEmpty())
        error = QStringLiteral("当前行[编码]还没有填呢！");
    if (code == QLatin1String("*"))
        error = QStringLiteral("当前行[编码]不能为[*]！");
    return error;
}

// Each kind of parent allows certain types below it, and "*" stands for the root. A later type
// message replaces an earlier one, so the text for a blank type remains only under a parent of
// none of the listed types. An error in the code takes precedence over one in the type.
QString departmentRowError(const QString &parentType, const QString &parentCode, const QString &type,
                           const QString &code)
{
    const QString t = type.trimmed();
    QString error;
    if (t.isEmpty())
        error = QStringLiteral("当前行[部门类型]还没有填呢！");
    if (parentType == QLatin1String("*") && !QStringList{"总部", "自营", "加盟"}.contains(t))
        error = QStringLiteral("当前行[部门类型]应该是[总部、自营或加盟]");
    if (parentType == QStringLiteral("总部") && !QStringList{"自营", "加盟", "科室"}.contains(t))
        error = QStringLiteral("当前行[部门类型]应该是[自营、加盟或科室]");
    if ((parentType == QStringLiteral("自营") || parentType == QStringLiteral("加盟")) && t != QStringLiteral("科室"))
        error = QStringLiteral("当前行[部门类型]应该是[科室]");
    const QString tree = codeTreeRowError(code, parentCode, parentType == QLatin1String("*"));
    return tree.isEmpty() ? error : tree;
}

// The proposed type passes departmentRowError: 科室 is the one type allowed under 自营 and 加盟, and 自营
// is allowed both at the root and under 总部. A change of the rules there has to be followed here.
QString newDepartmentType(const QString &parentType)
{
    return parentType == QStringLiteral("自营") || parentType == QStringLiteral("加盟") ? QStringLiteral("科室")
                                                                                  : QStringLiteral("自营");
}

// As in codeTreeRowError the last message wins, so a missing code is reported before a wrong
// prefix and that before a missing balance direction.
QString accountRowError(const QString &direction, const QString &code, const QString &parentCode)
{
    QString error;
    if (direction.trimmed().isEmpty())
        error = QStringLiteral("当前行[余额方向]还没有填呢！");
    if (!code.isEmpty() && QStringLiteral("12345").contains(code))
        error = QStringLiteral("当前行[编码]不能为[%1]！").arg(code);
    if (!code.startsWith(parentCode))
        error = prefixError(parentCode);
    if (code.trimmed().isEmpty())
        error = QStringLiteral("当前行[编码]还没有填呢！");
    return error;
}

// Child departments carry the parent's code in FL. They are asked for first, since one indexed
// answer settles the matter before the wider search for uses.
bool departmentDeleteRefused(db::Connection &c, const QString &code, QWidget *window)
{
    if (c.scalar(c.dialect().limit(QStringLiteral("select 1 from BM_BM where FL=?"), 1), {code}).isValid()) {
        ui::showWarning(window, QStringLiteral("请先删除该部门的下级部门！"));
        return true;
    }
    // Documents, staff and stock rows (BMBM), transfers, partners in charge
    // and fixed assets.
    for (const char *column : {"BMBM", "DCBMBM", "DRBMBM", "LLBM", "UseDept"})
        if (BLL_1::CheckInUse(c, QString::fromLatin1(column), code, QStringLiteral("部门"), window))
            return true;
    return false;
}

// Needs both keys of the account: the opening sheet and the child accounts refer to it by id, the
// other places by code.
bool accountDeleteRefused(db::Connection &c, const QString &id, const QString &code, QWidget *window)
{
    if (c.scalar(c.dialect().limit(QStringLiteral("select 1 from QCKMD_MX where KMID=?"), 1), {id}).isValid()) {
        ui::showWarning(window, QStringLiteral("当前科目在[期初科目余额单]中已使用，不能删除！"));
        return true;
    }
    if (c.scalar(c.dialect().limit(QStringLiteral("select 1 from BM_KM where FL=?"), 1), {id}).isValid()) {
        ui::showWarning(window, QStringLiteral("请先删除当前科目所属的子科目(明细科目)！"));
        return true;
    }
    // Vouchers, templates, statement layouts, settlement methods and the
    // account roles name accounts by code at one of their levels; fixed
    // assets by their three account codes.
    for (const char *column : {"KMBM", "KM1BM", "KM2BM", "KM3BM", "FaSubCode", "AccDepSubCode", "DepExpSubCode"})
        if (BLL_1::CheckInUse(c, QString::fromLatin1(column), code, QStringLiteral("会计科目"), window))
            return true;
    return false;
}

// Login names are compared without case or outer blanks, and must differ from every other member's
// code as well as login. On a clash row is the offending grid row, and it is -1 when the result is
// empty. Rows without a login are skipped.
QString staffLoginClash(db::Connection &c, const db::Dataset &staff, int &row)
{
    std::map<QString, int> seen;
    for (int i = 0; i < staff.rowCount(); ++i) {
        const QString bm = staff.value(i, "BM").toString().trimmed();
        const QString login = staff.value(i, "DLMC").toString().trimmed();
        if (login.isEmpty())
            continue;
        const QString key = login.toLower();
        // Set before the checks, so that each early return already points at the row to show.
        row = i;
        const QString clash = QStringLiteral("当前行的[登录名称][%1]已被其他员工使用，请换一个！").arg(login);
        if (seen.count(key))
            return clash;
        // Of two grid rows with the same login the lower one is reported, because the upper one is
        // already in the map.
        seen[key] = i;
        // Another member's login or code (rows of this grid are judged by their cached values).
        db::Rows r = c.query(QStringLiteral("select BM,DLMC from BM_YG where BM<>?"), {bm});
        while (r.next()) {
            const QString other = r.value(0).toString().trimmed();
            bool inGrid = false;
            QString gridLogin;
            // A member shown in the grid may have an edited login that is not stored yet. If A
            // gives up "tom" and B takes it in the same edit, the stored "tom" of A must not count
            // against B.
            for (int j = 0; j < staff.rowCount(); ++j)
                if (staff.value(j, "BM").toString().trimmed() == other) {
                    inGrid = true;
                    gridLogin = staff.value(j, "DLMC").toString().trimmed();
                }
            const QString otherLogin = inGrid ? gridLogin : r.value(1).toString().trimmed();
            if (otherLogin.toLower() == key || other.toLower() == key)
                return clash;
        }
        // Rows added to the grid are not in the table yet, so their codes are compared here.
        for (int j = 0; j < staff.rowCount(); ++j)
            if (j != i && staff.value(j, "BM").toString().trimmed().toLower() == key)
                return clash;
    }
    row = -1;
    return {};
}

// Copies the terms of each member level to the partners of that level, in one transaction so that
// no level is left behind. The rows run from last to first, so if a level code stood twice the
// upper row would decide.
void pushMemberLevels(db::Connection &c, const db::Dataset &levels)
{
    db::runInTransaction(c, [&] {
        for (int i = levels.rowCount() - 1; i >= 0; --i)
            c.exec(QStringLiteral("update BM_WLDW set SYZK=?,SYJG=?,SB_FLAG=?,SJ_FLAG=? where HYJB=?"),
                   {levels.value(i, "ZK").toDouble(), levels.value(i, "JG").toString(),
                    levels.value(i, "SB_FLAG").toString(), levels.value(i, "SJ_FLAG").toString(),
                    levels.value(i, "BM").toString()});
    });
}

namespace {

// Stamps the header, refusing a document another session audited or
// unaudited meanwhile.
void stampHeader(db::Connection &c, const QString &table, const QString &id, bool audit, const QString &operatorName)
{
    // The condition on the old flag is the lock against posting twice: when the header is no
    // longer in the expected state no row matches. That is why the postings call this before they
    // touch any total.
    db::execOne(c, QStringLiteral("update %1 set SH=?,SHR=? where ID=? and SH=?").arg(table),
                {audit ? "T" : "F", operatorName, id, audit ? "F" : "T"});
}

} // namespace

// Audit adds the lines to the department's stock and its reversal takes them out again. Quantity
// KCSL and amount KCJE move together, and the average cost CBJJ is derived from their new values.
void postOpeningStock(db::Connection &c, const QString &id, bool audit, const PostingContext &ctx)
{
    const QString action = audit ? QStringLiteral("审核通过") : QStringLiteral("取消审核");
    db::runInTransaction(c, [&] {
        stampHeader(c, QStringLiteral("QCKCD_ZB"), id, audit, ctx.operatorName);
        const QString dept = c.scalar(QStringLiteral("select BMBM from QCKCD_ZB where ID=?"), {id}).toString();
        struct Line {
            QString goods;
            double sl, je;
        };
        std::vector<Line> lines;
        {
            // Goods in code order, so two audits on one department cannot deadlock.
            db::Rows r = c.query(QStringLiteral("select SPBM,SL,JE from QCKCD_MX where ID=? order by SPBM,XH"), {id});
            while (r.next())
                lines.push_back({r.value(0).toString(), r.value(1).toDouble(), r.value(2).toDouble()});
        }
        const double sign = audit ? 1.0 : -1.0;
        for (const Line &l : lines) {
            // The upsert comes first because the update of KCJE and the read below need a stock
            // row for this department and item.
            const double before = db::upsertIncrement(c, QStringLiteral("KC_KCDTB"), {"BMBM", "SPBM"}, {dept, l.goods},
                                                       QStringLiteral("KCSL"), sign * l.sl) -
                                  sign * l.sl;
            c.exec(QStringLiteral("update KC_KCDTB set KCJE=coalesce(KCJE,0)+? where BMBM=? and SPBM=?"),
                   {sign * l.je, dept, l.goods});
            db::Rows r = c.query(QStringLiteral("select KCSL,KCJE from KC_KCDTB where BMBM=? and SPBM=?"), {dept, l.goods});
            r.next();
            const double kcsl = r.value(0).toDouble(), kcje = r.value(1).toDouble();
            // The average is taken from the totals after the change: 10 pieces worth 50 plus 20
            // worth 160 give 210 / 30 = 7. With a quantity of zero or less there is nothing to
            // divide by, and CBJJ keeps its last value.
            if (kcsl > 0) {
                const double cbjj = core::roundDigits(ctx.priceDecimals, QStringLiteral("成本均价"), kcje / kcsl, false, true);
                c.exec(QStringLiteral("update KC_KCDTB set CBJJ=? where BMBM=? and SPBM=?"), {cbjj, dept, l.goods});
            }
            // The small tolerance lets a rounding remainder of fractional quantities pass as zero.
            // Taking back an opening stock of 10 when only 6 are left gives -4 and is refused,
            // which abandons the whole posting.
            if (!ctx.allowNegativeStock && kcsl < -1e-9)
                throw Refused(action + QStringLiteral("后，当前行商品的库存数量(%1)将为负数！").arg(before));
        }
    });
}

// Returns the message for the first partner and kind that occur more than once in the document, or
// an empty text.
QString openingBalanceDuplicate(db::Connection &c, const QString &id)
{
    // By partner code: two partners may share a name.
    db::Rows r = c.query(QStringLiteral("select DWBM,KXLX,count(*) as SL from QCWLD_MX where ID=? and DJLX=? "
                                        "group by DWBM,KXLX having count(*)>1 order by DWBM,KXLX"),
                         {id, QStringLiteral("期初往来余额单")});
    if (!r.next())
        return {};
    const QString code = r.value(0).toString(), kind = r.value(1).toString();
    const int n = r.value(2).toInt();
    const QString name =
        c.scalar(c.dialect().limit(QStringLiteral("select DWMC from QCWLD_MX where ID=? and DWBM=?"), 1), {id, code})
            .toString();
    // The single number fills both places marked %3.
    return QStringLiteral("[%1]的[%2]在本单中有[%3]条记录!\r\r为了方便会计核算，请将它们分开，用[%3]个[期初往来余额单]分别填写。")
        .arg(name, kind)
        .arg(n);
}

// The stamp and the lines share one transaction, so a refusal among the lines does not leave the
// header marked.
void postOpeningBalances(db::Connection &c, const QString &id, bool audit, const PostingContext &ctx)
{
    db::runInTransaction(c, [&] {
        stampHeader(c, QStringLiteral("QCWLD_ZB"), id, audit, ctx.operatorName);
        postOpeningBalanceLines(c, id, audit);
    });
}

// Posts the lines without reading or stamping the header, so a caller other than
// postOpeningBalances has to make sure itself that the document is not posted twice.
void postOpeningBalanceLines(db::Connection &c, const QString &id, bool audit)
{
    db::runInTransaction(c, [&] {
        // Audit refuses duplicate lines, the reversal refuses lines already settled (EJS not 0).
        // 会员充值 and 会员积分 are not in that list because their EJS is an opening figure of the line
        // itself, posted below to CARD_XF and DXJF.
        if (audit) {
            const QString dup = openingBalanceDuplicate(c, id);
            if (!dup.isEmpty())
                throw Refused(dup);
        } else if (c.scalar(c.dialect().limit(QStringLiteral("select 1 from QCWLD_MX where ID=? and EJS<>0 and "
                                                             "KXLX in ('应收账款','应付账款','预收账款','预付账款')"),
                                              1),
                            {id})
                       .isValid()) {
            throw Refused(QStringLiteral("本单已有明细被结算，不能取消审核！"));
        }
        struct Line {
            QString partner, name, kind;
            double yjs, ejs, wjs;
        };
        std::vector<Line> lines;
        {
            // Partner code order makes postings change the partner rows in the same sequence.
            db::Rows r = c.query(
                QStringLiteral("select DWBM,DWMC,KXLX,YJS,EJS,WJS from QCWLD_MX where ID=? order by DWBM,XH"), {id});
            while (r.next())
                lines.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                                 r.value(3).toDouble(), r.value(4).toDouble(), r.value(5).toDouble()});
        }
        for (const Line &l : lines) {
            // An update for a missing partner would change no row and go unnoticed, so the amount
            // would be lost; the document is refused instead.
            if (!c.scalar(QStringLiteral("select 1 from BM_WLDW where BM=?"), {l.partner}).isValid())
                throw Refused(QStringLiteral("往来单位[%1 %2]不存在！").arg(l.partner, l.name));
            const double s = audit ? 1.0 : -1.0;
            // Adds a signed amount to one column of the partner, with an empty column counting as
            // 0. The column name goes into the SQL text, so it must stay a literal of this
            // function.
            auto add = [&](const char *column, double v) {
                if (!isZero(v))
                    c.exec(QStringLiteral("update BM_WLDW set %1=%2 where BM=?")
                               .arg(QLatin1String(column),
                                    core::storedBalance(QStringLiteral("coalesce(%1,0)+?").arg(QLatin1String(column)))),
                           {core::balanceAmount(s * v), l.partner});
            };
            // AdjustPartnerBalance is given the direction through audit and takes WJS unsigned,
            // while add applies the sign itself. A kind that is not listed posts nothing.
            if (l.kind == QStringLiteral("应收账款"))
                core::AdjustPartnerBalance(c, l.partner, QStringLiteral("YINSYE"), audit, l.wjs);
            else if (l.kind == QStringLiteral("应付账款"))
                core::AdjustPartnerBalance(c, l.partner, QStringLiteral("YINFYE"), audit, l.wjs);
            else if (l.kind == QStringLiteral("预收账款"))
                core::AdjustPartnerBalance(c, l.partner, QStringLiteral("YUSYE"), audit, l.wjs);
            else if (l.kind == QStringLiteral("预付账款"))
                core::AdjustPartnerBalance(c, l.partner, QStringLiteral("YUFYE"), audit, l.wjs);
            else if (l.kind == QStringLiteral("累计消费"))
                add("LJXF", l.wjs);
            else if (l.kind == QStringLiteral("会员充值")) {
                // A card charged with 500 of which 200 is spent posts 500, 200 and 300 to the
                // three card columns. The 300 left also goes to YUSYE, the column that 预收账款 lines
                // use.
                add("CARD_CZ", l.yjs);
                add("CARD_XF", l.ejs);
                add("CARD_YE", l.wjs);
                core::AdjustPartnerBalance(c, l.partner, QStringLiteral("YUSYE"), audit, l.wjs);
            } else if (l.kind == QStringLiteral("会员积分")) {
                add("LJJF", l.yjs);
                add("DXJF", l.ejs);
                add("SYJF", l.wjs);
            }
        }
    });
}

namespace {

double num(const db::Dataset &d, int row, const char *column)
{
    return d.value(row, QString::fromLatin1(column)).toDouble();
}

// Amounts of 0 are stored empty; one too long for its field is reported
// under its caption and becomes 0.
void setAmount(db::Dataset &d, int row, const QString &column, double v, const QString &caption)
{
    v = core::roundDigits(2, caption, v, true, db::Connection::openTransactions() > 0);
    d.setValue(row, column, isZero(v) ? QVariant() : QVariant(v));
}

// KMID is the account's path and FL holds the path of its parent, so this finds the parent row; -1
// when the sheet has none.
int rowOfPath(const db::Dataset &d, const QString &path)
{
    for (int i = 0; i < d.rowCount(); ++i)
        if (d.value(i, "KMID").toString() == path)
            return i;
    return -1;
}

} // namespace

// Opening balance = start of year plus movements so far, taken on the side named by FX. For a 借
// account with NC_JF 100, LJ_JF 50 and LJ_DF 30 the result is 120 in YE_JF. Any other FX is
// treated as a credit account.
void recomputeOpeningBalance(db::Dataset &lines, int row)
{
    const double debit = num(lines, row, "NC_JF") + num(lines, row, "LJ_JF");
    const double credit = num(lines, row, "NC_DF") + num(lines, row, "LJ_DF");
    const bool debitSide = lines.value(row, "FX").toString().trimmed() == QStringLiteral("借");
    const double d = debitSide ? debit - credit : credit - debit;
    double jf = 0, df = 0;
    // The conditional picks the variable to assign. A balance against the account's direction goes
    // to the opposite side as a positive amount: -20 on a 借 account becomes 20 in YE_DF.
    if (debitSide)
        (d > 0 ? jf : df) = std::fabs(d);
    else
        (d > 0 ? df : jf) = std::fabs(d);
    const QString name = lines.value(row, "KMMC").toString();
    // Both sides are written each time, so a balance that has changed sides leaves no old amount
    // behind.
    setAmount(lines, row, QStringLiteral("YE_JF"), jf, name + QStringLiteral("-期初余额(借方)"));
    setAmount(lines, row, QStringLiteral("YE_DF"), df, name + QStringLiteral("-期初余额(贷方)"));
}

// The column name may come in any case; for a column outside these four the caption is empty.
QString openingAmountCaption(const QString &column)
{
    static const QHash<QString, QString> captions{{QStringLiteral("NC_JF"), QStringLiteral("本年年初(借方)")},
                                                  {QStringLiteral("NC_DF"), QStringLiteral("本年年初(贷方)")},
                                                  {QStringLiteral("LJ_JF"), QStringLiteral("本年累计(借方)")},
                                                  {QStringLiteral("LJ_DF"), QStringLiteral("本年累计(贷方)")}};
    return captions.value(column.toUpper());
}

// Call it after the new amount is in the row. Each pass recomputes the balance of one account,
// then sums the changed column over all its siblings into the parent and goes on from there.
// Children with 100 and 50 give the parent 150. Summing afresh instead of adding a difference
// means a repeated call does no harm.
void rollUpAccount(db::Dataset &lines, int row, const QString &column)
{
    // The limit ends the climb if the FL values ever form a loop; a parent missing from the sheet
    // ends it through row -1.
    for (int guard = 0; row >= 0 && guard < 16; ++guard) {
        recomputeOpeningBalance(lines, row);
        const QString parent = lines.value(row, "FL").toString();
        if (parent == QLatin1String("*") || parent.isEmpty())
            return;
        text::DecimalSum sum(2);
        for (int i = 0; i < lines.rowCount(); ++i)
            if (lines.value(i, "FL").toString() == parent)
                sum.add(lines.value(i, column).toDouble());
        row = rowOfPath(lines, parent);
        if (row >= 0)
            setAmount(lines, row, column, sum.toDouble(),
                      lines.value(row, "KMMC").toString() + QLatin1Char('-') + openingAmountCaption(column));
    }
}

// Rounding first keeps the tail of a floating-point subtraction from showing as an imbalance.
bool TrialBalance::balanced() const
{
    return isZero(round2(difference));
}

// Reads only the top accounts 1, 2 and 3, so rollUpAccount must have brought the lower amounts up
// before. Assets count as debit less credit, the other two as credit less debit: 100 against 60
// and 40 leaves a difference of 0.
TrialBalance trialBalance(const db::Dataset &lines)
{
    TrialBalance t;
    for (int i = 0; i < lines.rowCount(); ++i) {
        const QString path = lines.value(i, "KMID").toString();
        const double jf = num(lines, i, "YE_JF"), df = num(lines, i, "YE_DF");
        if (path == QLatin1String("1"))
            t.assets = jf - df;
        else if (path == QLatin1String("2"))
            t.liabilities = df - jf;
        else if (path == QLatin1String("3"))
            t.equity = df - jf;
    }
    t.difference = t.assets - t.liabilities - t.equity;
    return t;
}

// Only the header changes; unlike the stock and partner documents, no totals are posted here.
void stampOpeningAccounts(db::Connection &c, const QString &id, bool audit, const QString &operatorName)
{
    db::runInTransaction(c, [&] { stampHeader(c, QStringLiteral("QCKMD_ZB"), id, audit, operatorName); });
}

} // namespace masterdata
