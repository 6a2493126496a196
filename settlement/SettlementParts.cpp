/*
 * Fills the header, settlement row and account lines of a document from the code tables for
 * methods, accounts, departments, staff and partners. The functions keep no state: the SQL written
 * here only selects, and results go into the datasets or lists of the caller. Account lists come
 * from roles or from classes, both through appendAccounts; findAccount picks an entry and
 * setAccountColumns writes it to a row. For a partner, takePartner sets the department before the
 * handler, an order that must stay. tidyAccountLines works on the lines as a whole and may stop
 * halfway with a refusal.
 */
#include "SettlementParts.h"

#include "core/Lookups.h"
#include "core/RightsCheck.h"
#include "core/NumberEntry.h"
#include "core/PrintFormats.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"

namespace settlement {

namespace {

// Read from BM_JSFS and written to the settlement row under the same names. MC must stay second,
// because setSettlementMethod takes the method's name from position 1.
const char *const kMethodColumns[] = {"BM", "MC", "KM1BM", "KM2BM", "KM3BM", "KMBM", "KMQC"};

// The comma in the pattern keeps the match on whole levels: prefix 1002 finds 1002 and 1002,01 but
// not 10021. Ordering by ID puts an account ahead of those below it.
void appendAccounts(db::Connection &c, const QString &prefix, std::vector<AccountChoice> &out)
{
    // The account itself and the accounts below it in its path.
    db::Rows r = c.query(QStringLiteral("select ID,BM,MC,QC,CC from BM_KM where (ID=? or ID like ?) and QY_FLAG='T' "
                                        "order by ID"),
                         {prefix, prefix + QStringLiteral(",%")});
    while (r.next()) {
        AccountChoice a;
        a.id = r.value(0).toString();
        a.bm = r.value(1).toString();
        // CC gives the depth of the indent: 2 puts four blanks before the name, and a null or
        // negative value puts none.
        a.mc = QString(2 * std::max(r.value(4).toInt(), 0), QLatin1Char(' ')) + r.value(2).toString();
        a.qc = r.value(3).toString();
        out.push_back(std::move(a));
    }
}

} // namespace

// The method is read completely before anything is written, so an unknown code leaves header and
// settlement row as they were. Row 0 is reused if there is one, which means a change of method
// overwrites the earlier method's accounts instead of adding a second row.
bool setSettlementMethod(db::Connection &c, db::Dataset &header, db::Dataset &rows, const QString &number,
                         const QString &code, double jsje, bool withKind)
{
    if (code.trimmed().isEmpty() || header.rowCount() == 0)
        return false;
    QVariantList values;
    QVariant kind;
    {
        db::Rows m = c.query(QStringLiteral("select * from BM_JSFS where BM=?"), {code});
        if (!m.next())
            return false;
        for (const char *col : kMethodColumns)
            values << m.value(QString::fromLatin1(col));
        kind = m.value(QStringLiteral("LX"));
    }
    if (header.value(0, QStringLiteral("JSFSBM")).toString() != code)
        header.setValue(0, QStringLiteral("JSFSBM"), code);
    header.setValue(0, QStringLiteral("JSFSMC"), values.at(1));
    int r = 0;
    if (rows.rowCount() == 0) {
        r = rows.appendRow();
        rows.setValue(r, QStringLiteral("ID"), number);
        rows.setValue(r, QStringLiteral("XH"), 1);
    }
    int i = 0;
    for (const char *col : kMethodColumns)
        rows.setValue(r, QString::fromLatin1(col), values.at(i++));
    // The kind is copied only where the dataset has an LX column, since not every caller's
    // settlement rows need to carry one.
    if (withKind && rows.columnIndex(QStringLiteral("LX")) >= 0)
        rows.setValue(r, QStringLiteral("LX"), kind);
    rows.setValue(r, QStringLiteral("JSJE"), jsje);
    return true;
}

void setSettlementAmount(db::Dataset &rows, double jsje)
{
    // An equal amount is not written again, and without a settlement row the call does nothing; it
    // never creates one.
    if (rows.rowCount() > 0 && !db::sameValue(rows.value(0, QStringLiteral("JSJE")), jsje))
        rows.setValue(0, QStringLiteral("JSJE"), jsje);
}

std::vector<AccountChoice> accountsOfRoles(db::Connection &c, const QStringList &roles)
{
    std::vector<AccountChoice> out;
    for (const QString &role : roles) {
        const QString code = core::AccountCodeByName(c, role);
        if (!code.isEmpty())
            appendAccounts(c, code, out);
    }
    return out;
}

std::vector<AccountChoice> accountsOfClasses(db::Connection &c, const QStringList &classes)
{
    std::vector<AccountChoice> out;
    QStringList heads;
    for (const QString &cls : classes) {
        db::Rows r = c.query(QStringLiteral("select BM from BM_KM where LX=? and QY_FLAG='T' order by ID"), {cls});
        while (r.next())
            heads << r.value(0).toString();
    }
    // Sorting the collected codes makes the result independent of the order of the classes: heads
    // 2202 and 1002 are listed as 1002 with its sub-accounts, then 2202 with its own.
    heads.sort();
    for (const QString &h : heads)
        appendAccounts(c, h, out);
    return out;
}

// QStringList::value returns an empty string past the end, so short paths need no test: 1002,01
// gives 1002, 01 and an empty km3. Levels after the third are dropped.
LevelCodes levelCodes(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char(','));
    LevelCodes l;
    l.km1 = parts.value(0).trimmed();
    l.km2 = parts.value(1).trimmed();
    l.km3 = parts.value(2).trimmed();
    return l;
}

void setAccountColumns(db::Dataset &ds, int row, const QString &prefix, const AccountChoice *a)
{
    const LevelCodes l = levelCodes(a ? a->id : QString());
    ds.setValue(row, prefix + QStringLiteral("KMQC"), a ? a->qc.trimmed() : QString());
    ds.setValue(row, prefix + QStringLiteral("KM1BM"), l.km1);
    ds.setValue(row, prefix + QStringLiteral("KM2BM"), l.km2);
    ds.setValue(row, prefix + QStringLiteral("KM3BM"), l.km3);
}

// The result points into the caller's list and is valid only while that vector lives and is not
// changed.
const AccountChoice *findAccount(const std::vector<AccountChoice> &list, const QString &code)
{
    for (const AccountChoice &a : list)
        if (a.bm == code)
            return &a;
    return nullptr;
}

void loadMoneyMethods(db::Dataset &into)
{
    into.load(QStringLiteral("select * from BM_JSFS where QY_FLAG='T' and LX in (0,1) order by BM"));
}

QString defaultSettlementMethod(const business::DocumentSession &s)
{
    // Without an ini file the code is empty, which setSettlementMethod answers with false.
    return s.defaultIni ? s.defaultIni->readString(QStringLiteral("Public"), QStringLiteral("JSFS")) : QString();
}

void setDepartment(db::Connection &c, db::Dataset &header, const QString &code)
{
    if (header.rowCount() == 0)
        return;
    // The handler belongs to the old department and is emptied only when the code really changes.
    // Setting the same department again keeps the handler and just refreshes the name.
    if (header.value(0, QStringLiteral("BMBM")).toString() != code) {
        header.setValue(0, QStringLiteral("BMBM"), code);
        header.setValue(0, QStringLiteral("JBRBM"), QString());
        header.setValue(0, QStringLiteral("JBRMC"), QString());
    }
    header.setValue(0, QStringLiteral("BMMC"),
                    code.isEmpty() ? QString() : c.scalar(QStringLiteral("select MC from BM_BM where BM=?"), {code}).toString());
}

void setHandler(db::Connection &c, db::Dataset &header, const QString &code)
{
    if (header.rowCount() == 0)
        return;
    header.setValue(0, QStringLiteral("JBRBM"), code);
    header.setValue(0, QStringLiteral("JBRMC"),
                    code.isEmpty() ? QString() : c.scalar(QStringLiteral("select MC from BM_YG where BM=?"), {code}).toString());
}

void takePartner(db::Connection &c, db::Dataset &header, const business::DocumentSession &s, const db::Dataset *rows,
                 int row)
{
    const bool found = rows && row >= 0 && row < rows->rowCount();
    const auto value = [&](const char *col) {
        return found ? rows->value(row, QString::fromLatin1(col)).toString() : QString();
    };
    header.setValue(0, QStringLiteral("DWBM"), value("BM"));
    header.setValue(0, QStringLiteral("DWMC"), value("MC"));
    // The two fallbacks are independent: a partner with a contact department but no contact person
    // gets that department and the operator as handler. With no partner found, both come from the
    // operator.
    const QString dept = value("LLBM").trimmed().isEmpty() ? s.login.OperatorDept : value("LLBM");
    const QString handler = value("LLR").trimmed().isEmpty() ? s.login.OperatorCode : value("LLR");
    // The department has to come first, because setDepartment empties the handler when the
    // department changes and would wipe one set before it.
    setDepartment(c, header, dept);
    setHandler(c, header, handler);
}

void findPartners(const business::DocumentSession &s, const QString &text, bool exact, db::Dataset &into)
{
    db::Connection &c = *s.connection;
    const QString visible = core::partnerKindFilter(QStringLiteral("DWLX"), s.login.LoginName, s.rights.OtherRights);
    if (exact) {
        into.load(QStringLiteral("select * from BM_WLDW where BM=?") + visible, {text});
        return;
    }
    // The brackets round the two alternatives make the visibility condition apply to both. Without
    // them it would bind to the initials alone, and an equal code would show a partner of a hidden
    // kind.
    into.load(QStringLiteral("select * from BM_WLDW where (BM=? or ") + c.dialect().likeClause(QStringLiteral("JP"))
                  + QStringLiteral(")") + visible + QStringLiteral(" order by BM"),
              {text, db::Dialect::containsPattern(text)});
}

QString balanceText(double v)
{
    // Only an exact 0 is left blank: 12.5 shows as 12.50, and 0.004 still shows as 0.00.
    return v == 0 ? QString() : QString::number(v, 'f', 2);
}

double money(const QString &caption, double v)
{
    return core::roundDigits(2, caption, v, true, false);
}

std::optional<business::Refusal> require(const db::Dataset &header, const char *field, const char *caption)
{
    // A field holding nothing but blanks counts as not filled in.
    if (!header.value(0, QString::fromLatin1(field)).toString().trimmed().isEmpty())
        return std::nullopt;
    return business::Refusal{QStringLiteral("请先填写[%1]！").arg(QString::fromUtf8(caption)), QString::fromLatin1(field)};
}

// Works on the lines in place, so a refusal leaves the lines before it already dropped and
// renumbered; the row it names is counted after those removals. A document left with no lines
// passes, and its summary is not touched.
std::optional<business::Refusal> tidyAccountLines(business::DocumentService &doc, const QString &amountColumn,
                                                  const QString &amountCaption)
{
    db::Dataset &l = *doc.lines();
    int pos = 0;
    while (pos < l.rowCount()) {
        if (l.value(pos, QStringLiteral("KMBM")).toString().trimmed().isEmpty()) {
            // The position stays put after a removal, as the next line has moved into it. Of three
            // lines with the second lacking an account, the third is then checked at position 1
            // and gets XH 2.
            l.removeRow(pos);
            continue;
        }
        if (l.value(pos, amountColumn).toDouble() == 0)
            return business::Refusal{business::texts::missingQuantity(amountCaption), amountColumn, pos};
        if (l.value(pos, QStringLiteral("XH")).toInt() != pos + 1)
            l.setValue(pos, QStringLiteral("XH"), pos + 1);
        if (l.value(pos, QStringLiteral("ID")).toString() != doc.number())
            l.setValue(pos, QStringLiteral("ID"), doc.number());
        // Position 0 gets here only once leading lines without an account are gone, so the summary
        // is taken from the first line that is kept.
        if (pos == 0)
            core::SetBillSummary(doc.connection(), doc.def().kind, doc.header(), l.value(0, QStringLiteral("KMQC")).toString());
        ++pos;
    }
    return std::nullopt;
}

} // namespace settlement
