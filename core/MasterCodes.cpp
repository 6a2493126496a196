// Codes of new master rows, pinyin initials, the in-use check before a
// delete, the barcode library and the default member level.
#include "BLL_1.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QWidget>

namespace BLL_1 {

namespace {

// Table and column names that come from data (the dictionary) or from a
// caller enter SQL text only when they are plain identifiers.
bool isIdentifier(const QString &name)
{
    // Allows ASCII letters, digits and underscores, with no digit in front. "GG_HZ" passes; an
    // empty name, "2024" or a name with a dot, space or quote does not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Used for names passed in by callers, where a bad one stops the work before SQL is built from it.
// heldBy() instead treats a bad table name from the dictionary as a table that holds nothing.
void requireIdentifier(const QString &name)
{
    if (!isIdentifier(name))
        throw std::invalid_argument("not a table or column name: " + name.toStdString());
}

// True (after the warning) when the table exists and holds the code in the column.
bool heldBy(db::Connection &c, const QString &table, const QString &column, const QString &code, const QString &caption,
            QWidget *window)
{
    // Tables the dictionary lists but this account set never created hold nothing.
    if (!isIdentifier(table) || !c.tableExists(table))
        return false;
    // The constant 1 is selected, so a valid result means a row was found, whatever the row
    // contains. The column is not checked here: it must come from CheckInUse(), which checks it,
    // or from the fixed list in GoodsPartReferences().
    if (!c.scalar(c.dialect().limit(QStringLiteral("select 1 from %1 where %2=?").arg(table, column), 1), {code}).isValid())
        return false;
    const QString display = c.scalar(QStringLiteral("select DisplayName from GG_TB_ZB where TableName=?"), {table}).toString();
    // Both texts go in through one arg() call, so a "%2" inside the caption is not taken for a
    // placeholder. A table without a display name still gives the warning, with empty brackets.
    ui::showWarning(window, QStringLiteral("该[%1]在[%2]中已使用，不能删除！").arg(caption, display));
    return true;
}

bool allDigits(const QString &s)
{
    // An empty text counts as no number, so a code equal to its prefix has no serial.
    if (s.isEmpty())
        return false;
    for (const QChar ch : s)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    return true;
}

// The digits increased by one, keeping their width (a carry adds a digit).
QString increased(const QString &digits)
{
    QString out = digits;
    // Works from the right: each 9 turns to 0 and carries on, and the first other digit takes the
    // carry. "0199" gives "0200".
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] != QLatin1Char('9')) {
            out[i] = QChar(out[i].unicode() + 1);
            return out;
        }
        out[i] = QLatin1Char('0');
    }
    // Reached when all digits were 9: "999" has become "000" and now gives "1000".
    return QLatin1Char('1') + out;
}

// Codes compare by length first, so 0110000 follows 019999.
bool codeAfter(const QString &a, const QString &b)
{
    // This is the same order as the "length(BM) desc,BM desc" sort in NextCode(), so both agree on
    // which code is the largest. Within one length, comparing as text is right for digits.
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

// The serial of a code, or empty when it has none: the tail after the
// prefix, or the whole code when it does not start with the prefix.
QString nextOf(const QString &base, const QString &prefix)
{
    if (!prefix.isEmpty() && base.startsWith(prefix)) {
        const QString tail = base.mid(prefix.size());
        // The prefix is put back unchanged and only the tail counts on: with prefix "01", "010009"
        // gives "010010", and "01A" has no serial.
        return allDigits(tail) ? prefix + increased(tail) : QString();
    }
    return allDigits(base) ? increased(base) : QString();
}

} // namespace

// The code argument goes both ways: it brings in the last code the caller has, perhaps not saved
// yet, and takes the new one. The return value is the same text. An empty result means that no
// next code could be formed, or that it is already taken.
QString NextCode(db::Connection &c, QString &code, const QString &prefix, const QString &firstSuffix,
                 const QString &kind, const QString &table)
{
    requireIdentifier(table);
    // The kind is turned into a column name only through this list, so its text never reaches the
    // SQL. An unknown kind throws; an empty one searches the whole table.
    static const QHash<QString, QString> groups{
        {QStringLiteral("lx"), QStringLiteral("LX")},     {QStringLiteral("fl"), QStringLiteral("FL")},
        {QStringLiteral("ck"), QStringLiteral("CK")},     {QStringLiteral("dq"), QStringLiteral("DQ")},
        {QStringLiteral("smz"), QStringLiteral("SMZ")},   {QStringLiteral("cmz"), QStringLiteral("CMZ")},
        {QStringLiteral("dwlx"), QStringLiteral("DWLX")}, {QStringLiteral("ssks"), QStringLiteral("SSKS")},
        {QStringLiteral("ssbm"), QStringLiteral("SSBM")}, {QStringLiteral("lb"), QStringLiteral("LB")},
        {QStringLiteral("bmbm"), QStringLiteral("BMBM")}};
    QString sql = QStringLiteral("select BM from ") + table;
    QVariantList params;
    const QString k = kind.trimmed().toLower();
    if (!k.isEmpty()) {
        const QString column = groups.value(k);
        if (column.isEmpty())
            throw std::invalid_argument("unknown code kind: " + kind.toStdString());
        // Exactly the group: codes of sub-categories never count as serials of it.
        sql += QStringLiteral(" where %1=?").arg(column);
        // For these two kinds the prefix is compared as a number, so "01" looks for 1. The others
        // compare it as text.
        params << ((k == QLatin1String("lx") || k == QLatin1String("dwlx")) ? QVariant(prefix.toInt()) : QVariant(prefix));
    }
    // Longest first, then highest, so the first row that passes the loop below is the largest
    // usable code.
    sql += QStringLiteral(" order by length(BM) desc,BM desc");

    // The largest code of the group that has a numeric serial.
    QString m;
    db::Rows r = c.query(sql, params);
    while (r.next()) {
        const QString bm = r.value(0).toString();
        // The prefix "*" means no prefix: the whole code must then be digits. Codes without a
        // serial are passed over, so one named by hand does not stop the numbering.
        if (!nextOf(bm, prefix == QLatin1String("*") ? QString() : prefix).isEmpty()) {
            m = bm;
            break;
        }
    }

    // The caller's code wins only when it lies after the table's largest. With "010012" passed in
    // and "010009" stored, counting goes on to "010013".
    const QString base = codeAfter(code, m) ? code : m;
    if (base.isEmpty()) {
        // First code of a group: prefix "01" and first suffix "0001" give "010001"; with "*" the
        // suffix stands alone.
        code = prefix == QLatin1String("*") ? firstSuffix : prefix + firstSuffix;
        return code;
    }
    QString result = nextOf(base, prefix == QLatin1String("*") ? QString() : prefix);
    if (result == base)
        result.clear();
    // The check covers the whole table, not just the group, because the same code may stand under
    // another group. A taken code empties the result; no further number is tried.
    if (!result.isEmpty()
        && c.scalar(c.dialect().limit(QStringLiteral("select 1 from %1 where BM=?").arg(table), 1), {result}).isValid())
        result.clear();
    code = result;
    return result;
}

// The database serves as the dictionary: each character passed to the callback costs one query on
// GG_HZ. A character missing there yields an empty text.
QString PinyinInitials(db::Connection &c, const QString &text)
{
    return text::pinyinInitials(text, [&c](const QString &ch) {
        return c.scalar(QStringLiteral("select SZM from GG_HZ where HZ=?"), {ch}).toString().trimmed();
    });
}

void RebuildPinyin(db::Connection &c, const QString &sourceColumn, const QString &targetColumn,
                   db::Dataset &dataset, QWidget *window)
{
    if (!ui::askYesNo(window, QStringLiteral("您确信要重新生成简拼吗？"), false))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (window)
        window->setEnabled(false);
    // Holds the database error until the window and cursor are restored, so the message appears
    // over a usable window. Empty means success.
    QString failure;
    try {
        for (int row = dataset.rowCount() - 1; row >= 0; --row) {
            const QString jp = PinyinInitials(c, dataset.value(row, sourceColumn).toString());
            // Writes only where the initials differ, so rows already right are not touched.
            if (dataset.value(row, targetColumn).toString() != jp)
                dataset.setValue(row, targetColumn, jp);
        }
        // Saves in one transaction, so a failure part way does not leave only some rows stored.
        db::runInTransaction(c, [&] { dataset.applyChanges(); });
    } catch (const db::DbError &e) {
        failure = e.message();
    }
    if (window)
        window->setEnabled(true);
    // Takes back the cursor set above; Qt keeps override cursors on a stack, so each set needs its
    // own restore.
    QApplication::restoreOverrideCursor();
    if (failure.isEmpty())
        ui::showInfo(window, QStringLiteral("生成简拼成功！"));
    else
        ui::showFailure(window, QStringLiteral("生成简拼"), failure);
}

// Searches every table the dictionary lists with a column of this name and stops at the first that
// holds the code, so the user sees one warning. True means the delete must not go on.
bool CheckInUse(db::Connection &c, const QString &column, const QString &code, const QString &caption,
                QWidget *window)
{
    requireIdentifier(column);
    QStringList tables;
    {
        db::Rows r = c.query(QStringLiteral("select distinct TableName from GG_TB_MX where MC=? order by TableName"),
                             {column});
        while (r.next())
            tables << r.value(0).toString().trimmed();
    }
    for (const QString &table : tables)
        if (heldBy(c, table, column, code, caption, window))
            return true;
    return false;
}

// Columns that hold a goods code under a name other than SPBM. The dictionary search goes by
// column name and would miss them, so a new column of this sort must be added here.
const std::vector<GoodsReference> &GoodsPartReferences()
{
    static const std::vector<GoodsReference> references{{QStringLiteral("SP_SPLIT"), QStringLiteral("SPLIT_SPBM")},
                                                        {QStringLiteral("SP_KB"), QStringLiteral("KBBM")},
                                                        {QStringLiteral("BM_ZPCX"), QStringLiteral("ZPBM")}};
    return references;
}

bool CheckGoodsInUse(db::Connection &c, const QString &code, QWidget *window)
{
    const QString caption = QStringLiteral("商品");
    if (CheckInUse(c, QStringLiteral("SPBM"), code, caption, window))
        return true;
    for (const GoodsReference &r : GoodsPartReferences())
        if (heldBy(c, r.table, r.column, code, caption, window))
            return true;
    return false;
}

QString BarcodeLibraryFile(const ini::IniFile &defaultIni, const QString &programFolder)
{
    QString name = defaultIni.readString(QStringLiteral("Public"), QStringLiteral("CodeBarStorage"),
                                         QStringLiteral("DB_Codebar.db"))
                       .trimmed();
    // An empty name means no library; LookupBarcode() then skips that step.
    if (name.isEmpty())
        return {};
    // A bare name is looked for in the DATA folder: "Lib" with program folder "/app" gives
    // "/app/DATA/Lib.db". A name with a slash of either sort keeps its own path.
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')))
        name = QDir(programFolder).filePath(QStringLiteral("DATA/") + name);
    // Must come before the test for an extension, which needs the last path part: in "a.b\lib" the
    // dot belongs to the folder, so ".db" is still added.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo(name).fileName().contains(QLatin1Char('.')))
        name += QStringLiteral(".db");
    return name;
}

// True has two meanings: the user refused a barcode that other goods already use, or the row was
// filled from the library. False means that nothing was found to fill in.
bool LookupBarcode(db::Connection &c, db::Dataset &goods, int row, const QString &table, const QString &barcode,
                   const ini::IniFile &defaultIni, const QString &programFolder, QWidget *window)
{
    requireIdentifier(table);
    const QString ownCode = goods.value(row, QStringLiteral("BM")).toString();
    // The search for other goods leaves out the row's own code, so it runs only once the row has
    // one.
    if (!ownCode.isEmpty()) {
        db::Rows r = c.query(c.dialect().limit(QStringLiteral("select BM,MC from %1 where TM=? and BM<>?").arg(table), 1),
                             {barcode, ownCode});
        if (r.next()
            && !ui::askYesNo(window, QStringLiteral("该条码已被[%1(%2)]使用，您确信输入正确吗?")
                                         .arg(r.text(QStringLiteral("MC")), r.text(QStringLiteral("BM"))),
                             false))
            return true;
    }
    // Only barcodes of 13 characters are looked up in the library; the length alone is tested.
    if (barcode.size() != 13)
        return false;
    const QString file = BarcodeLibraryFile(defaultIni, programFolder);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;

    // The library is read-only here and silently skipped when unreadable.
    try {
        db::Connection library;
        db::ConnectionParams p;
        p.kind = db::Kind::SQLite;
        p.file = file;
        library.open(p);
        db::Rows r = library.query(QStringLiteral("select * from CodeBar where TM=?"), {barcode});
        if (!r.next())
            return false;
        for (int i = 0; i < r.columnCount(); ++i) {
            // Fields are matched by name, so the library may have columns the goods lack; a
            // negative index skips them. A shared column overwrites what the row held.
            const int col = goods.columnIndex(r.columnName(i));
            if (col >= 0)
                goods.setValue(row, col, r.value(i));
        }
        return true;
    } catch (const db::DbError &) {
        return false;
    }
}

void TopMemberLevel(db::Connection &c, MemberLevelDefaults &out)
{
    // Takes the level with the highest ZK, and among equals the one with the lowest BM.
    db::Rows r = c.query(c.dialect().limit(QStringLiteral("select BM,JG,ZK,SB_FLAG,SJ_FLAG from BM_HYJB order by ZK desc,BM"), 1));
    // Without any level only the price kind and discount get defaults; the other fields of out
    // keep what the caller put there.
    if (!r.next()) {
        out.priceKind = QStringLiteral("零售价");
        out.discount = QStringLiteral("100");
        return;
    }
    out.levelCode = r.text(QStringLiteral("BM"));
    out.priceKind = r.text(QStringLiteral("JG"));
    // Going through a number drops trailing zeros, so 95.00 becomes "95" and 98.50 becomes "98.5".
    out.discount = QString::number(r.value(QStringLiteral("ZK")).toDouble());
    out.doublePoints = r.text(QStringLiteral("SB_FLAG"));
    out.autoUpgrade = r.text(QStringLiteral("SJ_FLAG"));
}

} // namespace BLL_1
