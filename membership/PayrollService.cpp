/*
 * Takes a payroll month through its steps: lines are edited in memory, saved with their totals,
 * audited, then booked by an accrual voucher and a payment voucher. The way back runs in reverse:
 * payment voucher, accrual voucher, audit. open has to come first, because the other member steps
 * find the month by the year and month it puts in m_row. m_row serves display and early refusals;
 * what decides is the stored flags SH, JT and ZF, tested in the where clause of the update that
 * moves the month.
 */
#include "PayrollService.h"

#include "business/MachineVoucher.h"
#include "core/Lookups.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

namespace membership {

namespace {

// Starts with a blank so it can directly follow a table name or a set list. Year and month bind
// after the values of a set list and before those of conditions added behind it.
const QString kMonthWhere = QStringLiteral(" where ND=? and YF=?");

// Blanks around the value are ignored; null, empty and anything but "T" read as false.
bool flag(const QVariant &v)
{
    return v.toString().trimmed() == QLatin1String("T");
}

QStringList pathCodes(const QString &path)
{
    return path.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Fills km1 to km3 from the first three codes of the path; value() gives an empty string for a
// level the path lacks. "101,10102" gives km1 "101", km2 "10102" and an empty km3. kmbm carries
// the account's own code.
business::MachineVoucherLine line(const QString &summary, const PostingAccount &a, const QString &shownName,
                                  double debit, double credit)
{
    business::MachineVoucherLine l;
    l.summary = summary;
    const QStringList p = pathCodes(a.path);
    l.km1 = p.value(0);
    l.km2 = p.value(1);
    l.km3 = p.value(2);
    l.kmbm = a.code;
    l.kmqc = shownName;
    l.debit = debit;
    l.credit = credit;
    return l;
}

} // namespace

// The result runs parallel to roles, one account per role in the same order, so callers may pick
// accounts by position.
std::vector<PostingAccount> roleAccounts(db::Connection &c, const QStringList &roles)
{
    std::vector<PostingAccount> out;
    QStringList missing;
    for (const QString &role : roles) {
        const QString code = core::AccountCodeByName(c, role);
        PostingAccount a;
        if (!code.isEmpty()) {
            db::Rows r = c.query(QStringLiteral("select ID,BM,QC from BM_KM where BM=? and QY_FLAG='T'"), {code});
            if (r.next()) {
                a.path = r.value(0).toString();
                a.code = r.value(1).toString();
                a.fullName = r.value(2).toString().trimmed();
            }
        }
        // The code is set only from the row found, so this one test covers both a role without a
        // code and an account that is not enabled.
        if (a.code.isEmpty())
            missing << role;
        out.push_back(a);
    }
    // Checked after the loop so that the message names all the missing roles at once. Past this
    // point no entry of the result is empty.
    if (!missing.isEmpty())
        throw Refused(QStringLiteral("科目设置中[%1]没有对应的启用科目，不能生成凭证！").arg(missing.join(QStringLiteral("、"))));
    return out;
}

// Cash accounts come before bank accounts, each group in path order. A role without a code is
// passed over, so the list may be empty; nothing is refused here.
std::vector<AccountChoice> paymentAccountChoices(db::Connection &c)
{
    std::vector<AccountChoice> out;
    for (const QString &role : {QStringLiteral("现金"), QStringLiteral("银行存款")}) {
        const QString code = core::AccountCodeByName(c, role);
        if (code.isEmpty())
            continue;
        // The code is matched as a prefix of the path key, which brings in the role's own account
        // and those below it. The escape clause goes with escapeLike, which keeps wildcard
        // characters in the code literal.
        db::Rows r = c.query(QStringLiteral("select ID,BM,MC,QC,CC from BM_KM where ID like ? escape '\\' and "
                                            "QY_FLAG='T' order by ID"),
                             {db::Dialect::escapeLike(code) + QLatin1Char('%')});
        while (r.next()) {
            AccountChoice a;
            a.path = r.value(0).toString();
            a.code = r.value(1).toString();
            // CC gives the depth: 2 puts four blanks before the name. A null reads as 0 and a
            // negative value is raised to 0, so the length is never negative.
            a.name = QString(std::max(0, r.value(4).toInt()) * 2, QLatin1Char(' ')) + r.value(2).toString();
            a.fullName = r.value(3).toString().trimmed();
            out.push_back(a);
        }
    }
    return out;
}

PayrollMonth::PayrollMonth(db::Connection &c, PayItems items) : m_c(c), m_items(std::move(items))
{
    // XH is the key by which the dataset tells stored lines apart, so open has to select it along
    // with the line fields.
    m_lines = std::make_unique<db::Dataset>(c, QStringLiteral("GZ_MX"), QStringList{QStringLiteral("XH")});
}

// Defined here because the header only declares db::Dataset, and unique_ptr needs the complete
// type to delete it.
PayrollMonth::~PayrollMonth() = default;

// The last day is found by stepping one month on from the first and one day back, which handles
// month lengths and leap years. For 2024 and 2, a business date of 20 February stays, while 5
// March gives 29 February. An invalid business date also gives the last day.
QDate PayrollMonth::accrualDate(const QString &year, const QString &month, const QDate &businessDate)
{
    const QDate first(year.toInt(), month.toInt(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    return businessDate.isValid() && businessDate < last ? businessDate : last;
}

void PayrollMonth::open(const QString &year, const QString &month, const QString &operatorName)
{
    // Reset first, so no flag, total or voucher number of the month opened before survives when
    // the new month has no stored row.
    m_row = MonthRow{};
    m_row.year = year;
    m_row.month = month;
    // Stands only for a month not yet stored; readRow replaces it with the stored maker.
    m_row.maker = operatorName;
    readRow();
    m_lines->load(QStringLiteral("select XH,") + m_items.lineFields().join(QLatin1Char(','))
                      + QStringLiteral(" from GZ_MX where ND=? and YF=? order by BM,XH"),
                  {year, month});
}

// Needs year and month set in m_row. Without a stored row it leaves the defaults, and stored stays
// false, which tells save to insert the row.
void PayrollMonth::readRow()
{
    db::Rows r = m_c.query(QStringLiteral("select ZBR,SHR,ZJE,GLFY,YYFY,SDS,SH,JT,ZF,PZH_JT,PZH_ZF from GZ_ZB")
                               + kMonthWhere,
                           {m_row.year, m_row.month});
    if (!r.next())
        return;
    m_row.stored = true;
    m_row.maker = r.value(0).toString();
    m_row.auditor = r.value(1).toString();
    m_row.zje = r.value(2).toDouble();
    m_row.glfy = r.value(3).toDouble();
    m_row.yyfy = r.value(4).toDouble();
    m_row.sds = r.value(5).toDouble();
    m_row.audited = flag(r.value(6));
    m_row.accrued = flag(r.value(7));
    m_row.paid = flag(r.value(8));
    m_row.accrualVoucher = r.value(9).toString().trimmed();
    m_row.paymentVoucher = r.value(10).toString().trimmed();
}

// The flags add up: accrual requires the audit and payment requires the accrual, so the furthest
// step has to be tested first. A paid month still has audited and accrued set.
MonthState PayrollMonth::state() const
{
    if (m_row.paid)
        return MonthState::Paid;
    if (m_row.accrued)
        return MonthState::Accrued;
    return m_row.audited ? MonthState::Audited : MonthState::Open;
}

bool PayrollMonth::hasChanges() const
{
    return m_lines->hasChanges();
}

// Testing audited alone also covers accrued and paid months. It sees only the row as read; save
// tests the stored flag again.
void PayrollMonth::refuseWhenAudited(const QString &action) const
{
    if (m_row.audited)
        throw Refused(payrollTexts::auditedNoChange(action));
}

// Amounts start at 0 and the expense type at management expense. Code and name stay unset, and
// save refuses the line until both are filled in.
int PayrollMonth::appendLine()
{
    refuseWhenAudited(QStringLiteral("修改"));
    const int row = m_lines->appendRow();
    QStringList amounts = m_items.payColumns();
    amounts << QStringLiteral("YFXMHJ") << m_items.deductionColumns() << QStringLiteral("SDS")
            << QStringLiteral("KCXMHJ") << QStringLiteral("SFGZ");
    for (const QString &col : amounts)
        m_lines->setValue(row, col, 0.0);
    m_lines->setValue(row, QStringLiteral("ND"), m_row.year);
    m_lines->setValue(row, QStringLiteral("YF"), m_row.month);
    m_lines->setValue(row, QStringLiteral("FYLX"), managementExpense());
    return row;
}

void PayrollMonth::removeLine(int row)
{
    refuseWhenAudited(QStringLiteral("修改"));
    m_lines->removeRow(row);
}

int PayrollMonth::appendStaff()
{
    refuseWhenAudited(QStringLiteral("修改"));
    // Staff without a login name are not "sa" either.
    db::Rows r = m_c.query(QStringLiteral("select BM,MC from BM_YG where (DLMC is null or DLMC<>?) and QY_FLAG=? "
                                          "order by BM"),
                           {QStringLiteral("sa"), QStringLiteral("T")});
    int n = 0;
    while (r.next()) {
        const int row = appendLine();
        m_lines->setValue(row, QStringLiteral("BM"), r.value(0));
        m_lines->setValue(row, QStringLiteral("MC"), r.value(1));
        ++n;
    }
    return n;
}

int PayrollMonth::pasteFrom(const QString &year, const QString &month)
{
    refuseWhenAudited(QStringLiteral("粘贴"));
    // ND and YF are left out because appendLine has already set them to the open month; copying
    // them would put the lines back into the source month. FYLX is copied and replaces the
    // default.
    QStringList fields = m_items.lineFields();
    fields.removeAll(QStringLiteral("ND"));
    fields.removeAll(QStringLiteral("YF"));
    db::Rows r = m_c.query(QStringLiteral("select ") + fields.join(QLatin1Char(','))
                               + QStringLiteral(" from GZ_MX where ND=? and YF=? order by BM,XH"),
                           {year, month});
    int n = 0;
    while (r.next()) {
        const int row = appendLine();
        // The select list was built from fields, so position i means the same column on both
        // sides.
        for (int i = 0; i < fields.size(); ++i)
            m_lines->setValue(row, fields.at(i), r.value(i));
        ++n;
    }
    return n;
}

void PayrollMonth::clearAmounts()
{
    refuseWhenAudited(QStringLiteral("清除"));
    QStringList amounts = m_items.payColumns();
    amounts << QStringLiteral("YFXMHJ") << m_items.deductionColumns() << QStringLiteral("SDS")
            << QStringLiteral("KCXMHJ") << QStringLiteral("SFGZ");
    for (int row = 0; row < m_lines->rowCount(); ++row)
        for (const QString &col : amounts)
            if (!db::sameValue(m_lines->value(row, col), 0.0))
                m_lines->setValue(row, col, 0.0);
}

void PayrollMonth::clearLines()
{
    refuseWhenAudited(QStringLiteral("清除"));
    // Runs from the last row down, since removing a row shifts the numbers of those behind it.
    for (int row = m_lines->rowCount() - 1; row >= 0; --row)
        m_lines->removeRow(row);
}

void PayrollMonth::calculate(bool withTax, const std::vector<TaxBracket> &brackets)
{
    refuseWhenAudited(QStringLiteral("计算"));
    calculateLines(*m_lines, m_items, withTax, brackets);
}

// Setting SH to itself changes no data but takes the row lock, held until the unit ends. It
// belongs inside a transaction; the condition is joined into the SQL text, so pass only fixed
// text.
void PayrollMonth::guard(const QString &condition)
{
    db::execOne(m_c, QStringLiteral("update GZ_ZB set SH=SH") + kMonthWhere + QStringLiteral(" and ") + condition,
                {m_row.year, m_row.month});
}

void PayrollMonth::save()
{
    refuseWhenAudited(QStringLiteral("保存"));
    int bad = -1;
    const QString error = lineError(*m_lines, bad);
    if (!error.isEmpty())
        throw Refused(error);
    db::runInTransaction(m_c, [&] {
        // Another window may have inserted the month since it was read. The conflict clause lets
        // that pass, and the guard below then decides by the state of whichever row is there.
        if (!m_row.stored)
            m_c.exec(QStringLiteral("insert into GZ_ZB(ND,YF,ZBR,SH,JT,ZF) values(?,?,?,'F','F','F') "
                                    "on conflict do nothing"),
                     {m_row.year, m_row.month, m_row.maker});
        try {
            guard(QStringLiteral("SH='F'"));
        } catch (const db::ConflictError &) {
            throw Refused(payrollTexts::changedMeanwhile());
        }
        // The month row is locked: a line this window changes or removes
        // must still be the one it read, or its totals would be written
        // over items another window stored.
        if (m_lines->firstStaleChange() >= 0)
            throw Refused(payrollTexts::changedMeanwhile());
        // Must follow the guard and the stale check, and come before the sums, which are read back
        // from the table.
        m_lines->write();
        // The totals of what is stored, lines of another window included.
        db::Rows r = m_c.query(QStringLiteral("select FYLX,sum(SFGZ),sum(SDS) from GZ_MX") + kMonthWhere
                                   + QStringLiteral(" group by FYLX"),
                               {m_row.year, m_row.month});
        MonthTotals t;
        while (r.next()) {
            // Any type other than management expense, an empty one included, counts as sales
            // expense, so no line drops out of the total.
            if (r.value(0).toString() == managementExpense())
                t.glfy += r.value(1).toDouble();
            else
                t.yyfy += r.value(1).toDouble();
            t.sds += r.value(2).toDouble();
        }
        t.glfy = cents(t.glfy);
        t.yyfy = cents(t.yyfy);
        t.sds = cents(t.sds);
        // Added from the two rounded parts, not summed separately, so the accrual's salary debits
        // match its payable credit to the cent.
        t.zje = cents(t.glfy + t.yyfy);
        m_c.exec(QStringLiteral("update GZ_ZB set ZJE=?,GLFY=?,YYFY=?,SDS=?") + kMonthWhere,
                 {t.zje, t.glfy, t.yyfy, t.sds, m_row.year, m_row.month});
        // Deferred to the commit so that a rollback leaves m_row showing what is really stored.
        m_c.afterCommit([this, t] {
            m_row.stored = true;
            m_row.zje = t.zje;
            m_row.glfy = t.glfy;
            m_row.yyfy = t.yyfy;
            m_row.sds = t.sds;
        });
    });
}

void PayrollMonth::audit(const QString &operatorName)
{
    // Runs as its own unit before the audit. If the audit is then refused, for instance for zero
    // net pay, the saved lines and totals remain.
    save();
    db::runInTransaction(m_c, [&] {
        // Reads and locks the row in one step, so the total tested for zero is the one that gets
        // audited. No value means the month is gone or no longer unaudited.
        const QVariant zje = m_c.scalar(QStringLiteral("select ZJE from GZ_ZB") + kMonthWhere
                                            + QStringLiteral(" and SH='F'") + m_c.dialect().forUpdate(),
                                        {m_row.year, m_row.month});
        if (!zje.isValid())
            throw Refused(payrollTexts::changedMeanwhile());
        if (cents(zje.toDouble()) == 0)
            throw Refused(payrollTexts::zeroNetPay());
        try {
            db::execOne(m_c, QStringLiteral("update GZ_ZB set SH='T',SHR=?") + kMonthWhere + QStringLiteral(" and SH='F'"),
                        {operatorName, m_row.year, m_row.month});
        } catch (const db::ConflictError &) {
            throw Refused(payrollTexts::changedMeanwhile());
        }
    });
    // Reached only when the unit did not throw; the other steps set m_row after their transaction
    // for the same reason.
    m_row.audited = true;
    m_row.auditor = operatorName;
}

void PayrollMonth::unaudit(const QString &operatorName)
{
    // An early answer from the row as read. The JT='F' in the update below catches an accrual made
    // elsewhere since then.
    if (!m_row.accrualVoucher.isEmpty() || m_row.accrued)
        throw Refused(payrollTexts::unauditAfterAccrual());
    db::runInTransaction(m_c, [&] {
        try {
            // SHR takes the name of the operator who withdraws the audit, replacing the auditor's.
            db::execOne(m_c,
                        QStringLiteral("update GZ_ZB set SH='F',SHR=?") + kMonthWhere
                            + QStringLiteral(" and SH='T' and JT='F'"),
                        {operatorName, m_row.year, m_row.month});
        } catch (const db::ConflictError &) {
            throw Refused(payrollTexts::changedMeanwhile());
        }
    });
    m_row.audited = false;
    m_row.auditor = operatorName;
}

QString PayrollMonth::makeAccrual(const QString &operatorName, const QString &operatorCode, const QDate &businessDate)
{
    const QDate date = accrualDate(m_row.year, m_row.month, businessDate);
    QString number;
    db::runInTransaction(m_c, [&] {
        try {
            // Claims the month before anything is written: a second accrual finds JT already 'T',
            // changes no row and is refused. If a later step throws, the flag rolls back with it.
            db::execOne(m_c, QStringLiteral("update GZ_ZB set JT='T'") + kMonthWhere + QStringLiteral(" and SH='T' and JT='F'"),
                        {m_row.year, m_row.month});
        } catch (const db::ConflictError &) {
            throw Refused(payrollTexts::changedMeanwhile());
        }
        db::Rows r = m_c.query(QStringLiteral("select GLFY,YYFY,SDS,ZJE from GZ_ZB") + kMonthWhere,
                               {m_row.year, m_row.month});
        r.next();
        const double glfy = cents(r.value(0).toDouble()), yyfy = cents(r.value(1).toDouble());
        const double sds = cents(r.value(2).toDouble()), zje = cents(r.value(3).toDouble());
        // Roles are added under the same conditions and in the same order as the voucher lines
        // below, which take accounts by the counter i. Change both together. A zero amount adds no
        // role, so its account need not exist.
        QStringList roles;
        if (glfy != 0)
            roles << QStringLiteral("管理人员工资");
        if (yyfy != 0)
            roles << QStringLiteral("销售人员工资");
        roles << QStringLiteral("应付工资");
        if (sds != 0)
            roles << QStringLiteral("主营业务税金及附加") << QStringLiteral("个人所得税");
        const std::vector<PostingAccount> accounts = roleAccounts(m_c, roles);
        const QString summary = QStringLiteral("计提%1年%2月工资").arg(m_row.year, m_row.month);
        business::MachineVoucher v;
        v.date = date;
        v.word = QStringLiteral("记帐");
        v.maker = v.auditor = operatorName;
        v.audited = true;
        v.kind = QStringLiteral("JTGZ");
        v.sourceName = QStringLiteral("计提工资");
        std::size_t i = 0;
        if (glfy != 0)
            v.lines.push_back(line(summary, accounts[i++], QStringLiteral("管理费用 - 管理人员工资"), glfy, 0));
        if (yyfy != 0)
            v.lines.push_back(line(summary, accounts[i++], QStringLiteral("营业费用 - 销售人员工资"), yyfy, 0));
        // With 12000 management, 8000 sales and 300 tax, the debits are 12000 + 8000 + 300 and the
        // credits 20000 + 300, both 20300.
        v.lines.push_back(line(summary, accounts[i++], QStringLiteral("应付工资"), 0, zje));
        if (sds != 0) {
            v.lines.push_back(line(summary, accounts[i++], QStringLiteral("主营业务税金及附加"), sds, 0));
            v.lines.push_back(line(summary, accounts[i++], QStringLiteral("应交税金 - 个人所得税"), 0, sds));
        }
        business::MachineVoucherWriter writer(m_c, date, operatorCode, business::voucherType::Payroll);
        number = writer.write(v);
        // The number exists only once the voucher is written; deleteAccrual later finds the
        // voucher by it.
        m_c.exec(QStringLiteral("update GZ_ZB set PZH_JT=?") + kMonthWhere, {number, m_row.year, m_row.month});
    });
    m_row.accrued = true;
    m_row.accrualVoucher = number;
    return number;
}

QString PayrollMonth::makePayment(const QString &operatorName, const QString &operatorCode, const QDate &businessDate,
                                  const QString &accountPath)
{
    if (accountPath.isEmpty())
        throw Refused(QStringLiteral("还没有选择[支付帐户]呢！"));
    QString number;
    db::runInTransaction(m_c, [&] {
        try {
            // Requires the accrual, since the payment clears the payable it credited. As there,
            // the flag is claimed first, so a second payment is refused.
            db::execOne(m_c, QStringLiteral("update GZ_ZB set ZF='T'") + kMonthWhere + QStringLiteral(" and JT='T' and ZF='F'"),
                        {m_row.year, m_row.month});
        } catch (const db::ConflictError &) {
            throw Refused(payrollTexts::changedMeanwhile());
        }
        const double zje = cents(m_c.scalar(QStringLiteral("select ZJE from GZ_ZB") + kMonthWhere,
                                            {m_row.year, m_row.month})
                                     .toDouble());
        const PostingAccount payable = roleAccounts(m_c, {QStringLiteral("应付工资")}).front();
        PostingAccount paying;
        // Read again by its path inside the unit, because the account may have been disabled or
        // removed since it was chosen.
        db::Rows r = m_c.query(QStringLiteral("select ID,BM,QC from BM_KM where ID=? and QY_FLAG='T'"), {accountPath});
        if (r.next()) {
            paying.path = r.value(0).toString();
            paying.code = r.value(1).toString();
            paying.fullName = r.value(2).toString().trimmed();
        } else {
            throw Refused(QStringLiteral("[支付帐户]不存在或已停用，请重新选择！"));
        }
        const QString summary = QStringLiteral("支付%1年%2月工资").arg(m_row.year, m_row.month);
        business::MachineVoucher v;
        v.date = businessDate;
        v.word = QStringLiteral("记帐");
        v.maker = v.auditor = operatorName;
        v.audited = true;
        v.kind = QStringLiteral("ZFGZ");
        v.sourceName = QStringLiteral("支付工资");
        v.lines.push_back(line(summary, payable, QStringLiteral("应付工资"), zje, 0));
        v.lines.push_back(line(summary, paying, paying.fullName, 0, zje));
        business::MachineVoucherWriter writer(m_c, businessDate, operatorCode, business::voucherType::Payroll);
        number = writer.write(v);
        m_c.exec(QStringLiteral("update GZ_ZB set PZH_ZF=?") + kMonthWhere, {number, m_row.year, m_row.month});
    });
    m_row.paid = true;
    m_row.paymentVoucher = number;
    return number;
}

void PayrollMonth::deleteAccrual()
{
    // The payment voucher settles this accrual, so it has to be deleted first.
    if (m_row.paid || !m_row.paymentVoucher.isEmpty())
        throw Refused(QStringLiteral("本月工资数据已生成支付工资凭证，删除前，请先删除支付工资凭证！"));
    const QString number = m_row.accrualVoucher;
    if (number.isEmpty() || !m_c.scalar(QStringLiteral("select ID from JZPZ_ZB where ID=?"), {number}).isValid())
        throw Refused(QStringLiteral("该凭证不存在，删除失败！"));
    db::runInTransaction(m_c, [&] {
        try {
            // Matching the voucher number as well ensures that only the voucher shown is deleted,
            // not one made after it was replaced elsewhere.
            db::execOne(m_c,
                        QStringLiteral("update GZ_ZB set JT='F',PZH_JT=?") + kMonthWhere
                            + QStringLiteral(" and JT='T' and ZF='F' and PZH_JT=?"),
                        {QString(), m_row.year, m_row.month, number});
        } catch (const db::ConflictError &) {
            throw Refused(payrollTexts::changedMeanwhile());
        }
        m_c.exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {number});
        m_c.exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {number});
    });
    m_row.accrued = false;
    m_row.accrualVoucher.clear();
}

// Mirrors deleteAccrual for the payment. JT stays 'T', so the month returns to accrued and the
// accrual can then be deleted.
void PayrollMonth::deletePayment()
{
    const QString number = m_row.paymentVoucher;
    if (number.isEmpty() || !m_c.scalar(QStringLiteral("select ID from JZPZ_ZB where ID=?"), {number}).isValid())
        throw Refused(QStringLiteral("该凭证不存在，删除失败！"));
    db::runInTransaction(m_c, [&] {
        try {
            db::execOne(m_c,
                        QStringLiteral("update GZ_ZB set ZF='F',PZH_ZF=?") + kMonthWhere
                            + QStringLiteral(" and ZF='T' and PZH_ZF=?"),
                        {QString(), m_row.year, m_row.month, number});
        } catch (const db::ConflictError &) {
            throw Refused(payrollTexts::changedMeanwhile());
        }
        m_c.exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {number});
        m_c.exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {number});
    });
    m_row.paid = false;
    m_row.paymentVoucher.clear();
}

QString PayrollMonth::paymentAccount() const
{
    if (m_row.paymentVoucher.isEmpty())
        return {};
    return m_c.scalar(QStringLiteral("select KMBM from JZPZ_MX where ID=? and XH=2"), {m_row.paymentVoucher}).toString();
}

void PayrollMonth::clearAllUnaudited(db::Connection &c)
{
    db::runInTransaction(c, [&] {
        // Lines go first, because they are found through their month row; with the rows already
        // gone, the lines would stay behind. Lines without a month row are not touched.
        c.exec(QStringLiteral("delete from GZ_MX where exists (select 1 from GZ_ZB where GZ_ZB.ND=GZ_MX.ND and "
                              "GZ_ZB.YF=GZ_MX.YF and GZ_ZB.SH='F')"));
        c.exec(QStringLiteral("delete from GZ_ZB where SH='F'"));
    });
}

} // namespace membership
