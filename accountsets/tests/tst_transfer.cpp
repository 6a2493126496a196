/*
 * Checks that account-set tables survive a trip through .dat, .dbf and .xlsx files, and that the
 * windows for clearing and for import and export refuse what they must. The common path is to take
 * a text snapshot of the rows, export, import with the flag that replaces the table's rows, and
 * compare with a second snapshot. Values a format cannot hold must raise a TransferError and leave
 * no file behind. TransferTest shares one set-up with a few chosen rows, while the
 * DemonstrationTransfer tests make their own sets. Both suites are set up for SQLite and
 * PostgreSQL.
 */
#include "accountsets/SeedFile.h"
#include "accountsets/TableForms.h"
#include "accountsets/TableTransfer.h"
#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>

using db::Kind;
using zt::FileKind;

namespace {

// The parameter is the database kind, so a test of this fixture runs once per kind, against a new
// account set.
class TransferTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = rtest::TestAccountSet::create(GetParam(), false);
        c = &set->connection();
        folder = set->programFolder();
    }
    // The rows of the sample columns as text, one line each.
    QStringList snapshot()
    {
        QStringList out;
        // Ordered by ID so that two snapshots can be compared line by line. A NULL is written as
        // null and an empty text as nothing, which keeps the two apart.
        db::Rows r = c->query(QStringLiteral("select ID,RQ,DWMC,ZDZK,SKQX,BZ,PJLX from XSD_ZB order by ID"));
        while (r.next()) {
            const QDateTime rq = db::toDateTime(r.value(1));
            out << QStringList{r.text(QStringLiteral("ID")), rq.isValid() ? rq.toString(Qt::ISODate) : QStringLiteral("null"),
                               r.value(2).isNull() ? QStringLiteral("null") : r.value(2).toString(),
                               QString::number(r.value(3).toDouble(), 'f', 4), r.value(4).isNull() ? QStringLiteral("null") : r.value(4).toString(),
                               r.value(5).isNull() ? QStringLiteral("null") : r.value(5).toString(),
                               r.value(6).isNull() ? QStringLiteral("null") : r.value(6).toString()}
                       .join(QLatin1Char('|'));
        }
        return out;
    }
    // The rows hold what a format tends to lose: separators and quotes inside a text, leading
    // zeros, seconds, negative numbers, NULL and empty text. A QVariant made from a QMetaType is a
    // NULL of that type, while QString(QLatin1String("")) is empty but not null.
    void sample()
    {
        const QString sql = QStringLiteral("insert into XSD_ZB(ID,RQ,DWMC,ZDZK,SKQX,BZ,PJLX) values(?,?,?,?,?,?,?)");
        c->exec(sql, {QStringLiteral("T1"), QDateTime(QDate(2026, 12, 5), QTime(9, 7, 30)), QStringLiteral("客户甲"), 12.3456, 30,
                      QStringLiteral("带,逗号\"引号"), QStringLiteral("1")});
        c->exec(sql, {QStringLiteral("T2"), QVariant(QMetaType(QMetaType::QDateTime)), QVariant(QMetaType(QMetaType::QString)), -0.5,
                      QVariant(QMetaType(QMetaType::Int)), QStringLiteral("第二行"), QVariant(QMetaType(QMetaType::QString))});
        // 0003 and 001 must come back with their zeros, and 1e6 as a plain number. The 250
        // characters fill BZ to its width, which takes the memo file in a .dbf.
        c->exec(sql, {QStringLiteral("0003"), QDateTime(QDate(2027, 1, 1), QTime(0, 0)), QStringLiteral("001"), 1e6, 0,
                      QString(250, QChar(u'x')), QStringLiteral("2")});
        // Empty texts: the key takes no NULL, DWMC and BZ do.
        c->exec(sql, {QString(QLatin1String("")), QVariant(QMetaType(QMetaType::QDateTime)), QString(QLatin1String("")), 0,
                      QVariant(QMetaType(QMetaType::Int)), QString(QLatin1String("")), QVariant(QMetaType(QMetaType::QString))});
    }
    std::unique_ptr<rtest::TestAccountSet> set;
    db::Connection *c = nullptr;
    QString folder;
};

} // namespace

TEST_P(TransferTest, EachFileKindRoundTripsTheTypes)
{
    sample();
    const QStringList before = snapshot();
    ASSERT_EQ(before.size(), 4);
    // The empty key sorts first, so first() is the row of empty texts in each snapshot; the loop
    // below replaces just that line in what it expects.
    ASSERT_EQ(before.first(), QStringLiteral("|null||0.0000|null||null"));
    // The row of empty texts as each kind gives it back: a .dbf character
    // field holds no NULL, so there an empty text stays empty only where the
    // column takes no NULL (DWMC); a memo field keeps it (BZ, 250 wide).
    const struct {
        FileKind kind;
        const char *emptyRow;
    } cases[] = {{FileKind::Dat, "|null||0.0000|null||null"},
                 {FileKind::Xls, "|null||0.0000|null||null"},
                 {FileKind::Dbf, "|null|null|0.0000|null||null"}};
    rtest::ScopedUmask umask;
    for (const auto &k : cases) {
        const QString file = zt::tableFile(folder, QStringLiteral("XSD_ZB"), k.kind);
        zt::exportTable(*c, QStringLiteral("XSD_ZB"), k.kind, file);
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.part*")}).isEmpty());
        // The rows may carry password hashes: each file, and the memo file
        // of long texts beside a .dbf, is its owner's only.
        QStringList written{file};
        if (k.kind == FileKind::Dbf)
            written << QFileInfo(file).dir().filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".fpt"));
        for (const QString &f : written)
            EXPECT_EQ(rtest::fileMode(f), 0600) << f.toStdString();
        // Emptied and checked, so the rows compared below can have come from the file alone.
        zt::clearTables(*c, {QStringLiteral("XSD_ZB")});
        EXPECT_TRUE(snapshot().isEmpty());
        EXPECT_EQ(zt::importTable(*c, QStringLiteral("XSD_ZB"), k.kind, file, true), 4) << file.toStdString();
        QStringList expected = before;
        expected.first() = QString::fromLatin1(k.emptyRow);
        EXPECT_EQ(snapshot(), expected) << file.toStdString();
        // Puts back the empty texts a .dbf returns as NULL, so that the table again equals before.
        c->exec(QStringLiteral("update XSD_ZB set DWMC='',BZ='' where ID=''"));
    }
}

// What a file kind cannot hold is refused by table, row (with its key) and
// column, before and while writing, and leaves no file.
TEST_P(TransferTest, DbfAndSheetRefusalsNameWhatDoesNotFit)
{
    c->exec(QStringLiteral("insert into XSD_ZB(ID,BZ) values('L1',?)"), {QStringLiteral("表情😀")}); // no GBK for it
    c->exec(QStringLiteral("update GG_XTBL set MSG=?"), {QString(40000, QChar(u'告'))});
    const struct {
        const char *table;
        FileKind kind;
        const char *message;
    } cases[] = {{"XSD_ZB", FileKind::Dbf, "表[XSD_ZB]第1行(ID=L1)的列[BZ]的值含有GBK编码不能表示的字符，不能导出为DBF文件！"},
                 {"GG_XTBL", FileKind::Xls, "的列[MSG]的值有40000个字符，超过了Excel单元格的上限(32767个字符)，不能导出为XLS文件！"},
                 {"NO_SUCH", FileKind::Dbf, "[NO_SUCH]不是本账套的数据表！"}};
    for (const auto &k : cases) {
        const QString table = QString::fromLatin1(k.table);
        const QString file = zt::tableFile(folder, table, k.kind);
        // First the check alone, then the export without it: exportTable() has to refuse the same
        // value by itself and with the same message.
        for (bool checkFirst : {true, false}) {
            try {
                if (checkFirst)
                    zt::checkExport(*c, table, k.kind);
                else
                    zt::exportTable(*c, table, k.kind, file);
                ADD_FAILURE() << k.table;
            } catch (const zt::TransferError &e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.message))) << e.message().toStdString();
            }
        }
        EXPECT_FALSE(QFile::exists(file)) << k.table;
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.part*")}).isEmpty()) << k.table;
    }
    // The same texts go whole into a .dat file.
    for (const char *table : {"XSD_ZB", "GG_XTBL"})
        EXPECT_NO_THROW(zt::checkExport(*c, QString::fromLatin1(table), FileKind::Dat));
}

TEST_P(TransferTest, ImportDropsUnknownColumnsAndADuplicateKeyLeavesTheTableAsItWas)
{
    sample();
    const QString file = QDir(folder).filePath(QStringLiteral("XSD_ZB.dat"));
    // EXTRA is no column of XSD_ZB, and T1 is the key of a sample row, so the second line collides
    // when the rows are added to the table.
    zt::writeSeedFile(file, zt::SeedTable{{QStringLiteral("ID"), QStringLiteral("EXTRA"), QStringLiteral("DWMC")},
                                          {{QStringLiteral("N1"), QStringLiteral("x"), QStringLiteral("新")},
                                           {QStringLiteral("T1"), QStringLiteral("y"), QStringLiteral("重复")}}});
    const QStringList before = snapshot();
    // With false the rows are added to those present. N1 stands before T1 in the file, so an
    // unchanged snapshot shows that the whole import is undone when T1 fails.
    EXPECT_THROW(zt::importTable(*c, QStringLiteral("XSD_ZB"), FileKind::Dat, file, false), db::DbError);
    EXPECT_EQ(snapshot(), before);
    // With true the old rows are replaced, T1 is no duplicate any more, and both lines count.
    EXPECT_EQ(zt::importTable(*c, QStringLiteral("XSD_ZB"), FileKind::Dat, file, true), 2);
    EXPECT_EQ(c->scalar(QStringLiteral("select DWMC from XSD_ZB where ID='N1'")).toString(), QStringLiteral("新"));
}

TEST_P(TransferTest, UnusedGoodsAreThoseNoTableHolds)
{
    for (const char *bm : {"U1", "U2", "U3", "U4", "U5", "U6"})
        c->exec(QStringLiteral("insert into BM_SP(BM,MC,QY_FLAG) values(?,?,'F')"), {QString::fromLatin1(bm), QString::fromLatin1(bm)});
    c->exec(QStringLiteral("insert into BM_SP(BM,MC,QY_FLAG) values('E1','启用','T')"));
    c->exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM) values('S1',1,'U1')"));
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM) values('01','U2')"));
    // A price alone is not a use: U3 appears nowhere else and is the one that goes.
    c->exec(QStringLiteral("insert into SP_PRICE(SPBM) values('U3')"));
    // A split part and a bundle item of enabled goods are in use too.
    c->exec(QStringLiteral("insert into SP_SPLIT(SPBM,SPLIT_SPBM,SPLIT_NUM) values('E1','U4',2)"));
    c->exec(QStringLiteral("insert into SP_KB(SPBM,XH,KBBM,KBSL) values('E1',1,'U5',1)"));
    // The gift of a promotion scheme.
    c->exec(QStringLiteral("insert into BM_ZPCX(BM,MC,ZPBM,ZPSL) values('T01','送赠品','U6',1)"));
    // Of the seven goods added here one is deleted: U1, U2, U4, U5 and U6 are held by another
    // table and E1 is enabled.
    EXPECT_EQ(zt::deleteUnusedGoods(*c), 1);
    QStringList left;
    db::Rows r = c->query(QStringLiteral("select BM from BM_SP where BM in ('U1','U2','U3','U4','U5','U6','E1') order by BM"));
    while (r.next())
        left << r.value(0).toString();
    EXPECT_EQ(left, (QStringList{QStringLiteral("E1"), QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U4"),
                                 QStringLiteral("U5"), QStringLiteral("U6")}));
    // The price row goes with its goods, so none is left without them.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from SP_PRICE where SPBM='U3'")).toInt(), 0);
}

TEST_P(TransferTest, ClearingAnEnabledSetIsRefusedBeforeAnyRight)
{
    TFormDM dm(set->programFolder());
    dm.MainConnection.open(set->params());
    // The name is set without any right given to it here, yet the expected message is the one
    // about the enabled set. That check therefore comes before the one for rights.
    dm.Login.LoginName = QStringLiteral("zhang");
    c->exec(QStringLiteral("update GG_XTBL set QYBJ='T'"));
    ScopedScriptedDialogs dialogs;
    TFormZT_Clear w;
    EXPECT_GT(w.tables()->rowCount(), 0);
    dialogs->expectMessage(QStringLiteral("该账套已启用，不能再执行数据清理操作！"), ui::Button::Ok);
    EXPECT_FALSE(w.btStartClick());
}

namespace {

// Every table of an account set as text, row by row in key order, each
// value as its column holds it (numbers to their places, dates to the
// second, pictures by their bytes).
struct TableSnapshot {
    std::vector<zt::TableColumn> columns;
    QStringList rows;
};

// Goes by the column's type rather than the variant's, as the same value may be handed over in
// different variants. Both snapshots then read alike.
QString valueText(const QVariant &v, const zt::TableColumn &col)
{
    // NULL is \N without quotes, while texts are quoted below: an empty text gives '' and the two
    // cannot be mixed up.
    if (v.isNull())
        return QStringLiteral("\\N");
    // Fixed to the column's places: 12.5 with a scale of 4 reads 12.5000, whichever way the number
    // was stored.
    if (col.type == QLatin1String("numeric"))
        return QString::number(v.toDouble(), 'f', col.scale);
    if (col.type == QLatin1String("int") || col.type == QLatin1String("identity"))
        return QString::number(v.toLongLong());
    if (col.type == QLatin1String("datetime"))
        return db::toDateTime(v).toString(Qt::ISODate);
    // A picture is reduced to its hash and length, such as 40 hex digits and /40000, which keeps a
    // failed comparison readable.
    if (col.type == QLatin1String("image"))
        return QString::fromLatin1(QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Sha1).toHex())
               + QStringLiteral("/%1").arg(v.toByteArray().size());
    return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
}

std::map<QString, TableSnapshot> snapshotAll(db::Connection &c, const QStringList &tables)
{
    std::map<QString, TableSnapshot> out;
    for (const QString &t : tables) {
        TableSnapshot &s = out[t];
        s.columns = zt::tableColumns(c, t);
        QStringList names, keys;
        for (const zt::TableColumn &col : s.columns) {
            names << c.dialect().quoteIdent(col.name);
            if (!col.allowNull)
                keys << c.dialect().quoteIdent(col.name);
        }
        db::Rows r = c.query(QStringLiteral("select %1 from %2").arg(names.join(QLatin1Char(',')), t));
        while (r.next()) {
            QStringList cells;
            for (size_t i = 0; i < s.columns.size(); ++i)
                cells << valueText(r.value(int(i)), s.columns[i]);
            s.rows << cells.join(QLatin1Char('|'));
        }
        // The query has no order, so the row texts are sorted; equal lists then mean the same
        // rows, duplicates included.
        s.rows.sort();
    }
    return out;
}

// A dBASE character field holds no NULL: the empty text of a column that
// takes NULL comes back as NULL. Memo fields keep both.
QString asDbfKeepsIt(const QString &row, const std::vector<zt::TableColumn> &cols)
{
    QStringList cells = row.split(QLatin1Char('|'));
    // A text with a | in it gives too many cells; such a row is returned unchanged.
    if (cells.size() != int(cols.size()))
        return row;
    // The factor 2 allows for two GBK bytes per character, and 254 is the widest character field.
    // A column of 127 makes 254 bytes, so its empty text becomes \N; one of 128 makes 256 and goes
    // to the memo file, which keeps the empty text.
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].allowNull && cols[i].type == QLatin1String("varchar") && cols[i].width * 2 <= 254 && cells[int(i)] == QLatin1String("''"))
            cells[int(i)] = QStringLiteral("\\N");
    return cells.join(QLatin1Char('|'));
}

// An independent reader of the files written: python3's dbfread and openpyxl.
QString readBack(const QString &script)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    // A timeout, a failed start or a script error becomes the result text, so the caller's
    // comparison fails and shows the reason.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("python3 failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class DemonstrationTransfer : public ::testing::TestWithParam<Kind> {};

} // namespace

// Every table of a demonstration set, with a 40,000-byte photo and a
// 40,000-character message, out and back in through each file kind: .dat
// and .dbf give back every row and value (leading blanks kept); .xlsx
// refuses the long values by table, row and column before writing, and
// carries the other tables.
TEST_P(DemonstrationTransfer, EveryTableRoundTripsThroughEachFileKind)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), true);
    db::Connection &c = set->connection();
    QByteArray photo(40000, '\0');
    // 7919 is odd, so a block of 256 bytes passes through each value once, and i / 256 shifts each
    // block by one. For example i=0 gives 0, i=1 gives 239 and i=256 gives 1.
    for (int i = 0; i < photo.size(); ++i)
        photo[i] = char((i * 7919 + i / 256) & 0xFF); // every byte value, 0x1A and 0x1F among them
    c.exec(QStringLiteral("delete from SP_PIC where SPBM='PHOTO1'"));
    c.exec(QStringLiteral("insert into SP_PIC(SPBM,XH,PIC) values('PHOTO1',1,?)"), {photo});
    // Starts with two blanks and is cut to exactly 40,000 characters below, as the loop may run
    // past that.
    QString message = QStringLiteral("  公告：");
    while (message.size() < 40000)
        message += QStringLiteral("本店周末全场八折，会员再享积分加倍。Weekend sale! ");
    message.truncate(40000);
    c.exec(QStringLiteral("update GG_XTBL set MSG=?"), {message});
    QStringList tables;
    {
        db::Rows r = c.query(QStringLiteral("select TableName from GG_TB_ZB order by ID"));
        while (r.next())
            tables << r.value(0).toString();
    }
    tables.removeIf([&](const QString &t) { return !c.tableExists(t); });
    // Without this an empty list would let the loops below pass without checking anything.
    ASSERT_GT(tables.size(), 100);
    const std::map<QString, TableSnapshot> before = snapshotAll(c, tables);
    // Makes sure that the data has leading blanks at all; otherwise the check that they survive
    // would mean nothing.
    EXPECT_TRUE(before.at(QStringLiteral("GG_LRB")).rows.join(QString()).contains(QStringLiteral("'  ")))
        << "the statements' indented titles";
    const QString folder = QDir(set->programFolder()).filePath(QStringLiteral("inout"));
    QDir().mkpath(folder);

    // .dat has to come first: the end of each pass refills the tables from the .dat files that the
    // first pass wrote.
    for (FileKind kind : {FileKind::Dat, FileKind::Dbf}) {
        SCOPED_TRACE(kind == FileKind::Dat ? "dat" : "dbf");
        // All tables are written before the first is emptied, so no file is made from data already
        // imported in this pass.
        for (const QString &t : tables)
            ASSERT_NO_THROW(zt::exportTable(c, t, kind, zt::tableFile(folder, t, kind))) << t.toStdString();
        // Each table emptied and filled from its file (the dictionary
        // tables first among them, in their order).
        for (const QString &t : tables)
            ASSERT_NO_THROW(zt::importTable(c, t, kind, zt::tableFile(folder, t, kind), true)) << t.toStdString();
        const std::map<QString, TableSnapshot> after = snapshotAll(c, tables);
        int values = 0;
        for (const QString &t : tables) {
            const TableSnapshot &b = before.at(t);
            QStringList expected = b.rows;
            if (kind == FileKind::Dbf) {
                for (QString &row : expected)
                    row = asDbfKeepsIt(row, b.columns);
                // Turning '' into \N changes the order of the row texts, so they are sorted again
                // like the snapshot.
                expected.sort();
            }
            EXPECT_EQ(after.at(t).rows, expected) << t.toStdString();
            values += int(b.rows.size() * b.columns.size());
        }
        EXPECT_GT(values, 10000);
        EXPECT_EQ(c.scalar(QStringLiteral("select MSG from GG_XTBL")).toString(), message);
        EXPECT_EQ(c.scalar(QStringLiteral("select PIC from SP_PIC where SPBM='PHOTO1'")).toByteArray(), photo);
        // Restore the rows as they were for the next kind (dBASE's NULLs).
        for (const QString &t : tables)
            zt::importTable(c, t, FileKind::Dat, zt::tableFile(folder, t, FileKind::Dat), true);
    }
    // The .dbf files as another reader sees them: the photo and the message
    // whole from the memo file, the statements' titles with their blanks.
    const QString dbfs = QDir(folder).absolutePath();
    // The script prints one line: the length and hash of PIC, the length and first 5 characters of
    // MSG, and whether an XM starts with two blanks. The 5 characters are the two blanks and 公告：.
    EXPECT_EQ(readBack(QStringLiteral("import dbfread,hashlib\n"
                                      "p=[r for r in dbfread.DBF('%1/SP_PIC.dbf') if r['SPBM']=='PHOTO1'][0]['PIC']\n"
                                      "m=list(dbfread.DBF('%1/GG_XTBL.dbf'))[0]['MSG']\n"
                                      "t=[r for r in dbfread.DBF('%1/GG_LRB.dbf') if (r['XM'] or '').startswith('  ')]\n"
                                      "print(len(p), hashlib.sha1(p).hexdigest(), len(m), m[:5], len(t) > 0)")
                           .arg(dbfs)),
              QStringLiteral("40000 %1 40000 %2 True")
                  .arg(QString::fromLatin1(QCryptographicHash::hash(photo, QCryptographicHash::Sha1).toHex()), message.left(5)));

    // .xlsx: the long values are refused by name; the other tables go through.
    QStringList refused;
    for (const QString &t : tables) {
        try {
            zt::checkExport(c, t, FileKind::Xls);
        } catch (const zt::TransferError &e) {
            refused << t;
            EXPECT_TRUE(e.message().contains(QStringLiteral("超过了Excel单元格的上限(32767个字符)"))) << e.message().toStdString();
            // The count fits Base64 text: 40,000 bytes are 13,334 groups of three, the last one
            // padded, of 4 characters each, which makes 53,336.
            if (t == QLatin1String("SP_PIC")) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("(SPBM=PHOTO1,XH=1)的列[PIC]的值有53336个字符")))
                    << e.message().toStdString();
            }
            if (t == QLatin1String("GG_XTBL")) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("表[GG_XTBL]第1行"))) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("的列[MSG]的值有40000个字符"))) << e.message().toStdString();
            }
            // The export is tried as well, since it has to refuse without relying on the check and
            // leave no file.
            EXPECT_THROW(zt::exportTable(c, t, FileKind::Xls, zt::tableFile(folder, t, FileKind::Xls)), zt::TransferError);
            EXPECT_FALSE(QFile::exists(zt::tableFile(folder, t, FileKind::Xls))) << t.toStdString();
        }
    }
    EXPECT_TRUE(refused.contains(QStringLiteral("SP_PIC")));
    EXPECT_TRUE(refused.contains(QStringLiteral("GG_XTBL")));
    QStringList carried;
    // The rest is exported in full before the import loop empties the first table.
    for (const QString &t : tables)
        if (!refused.contains(t)) {
            carried << t;
            ASSERT_NO_THROW(zt::exportTable(c, t, FileKind::Xls, zt::tableFile(folder, t, FileKind::Xls))) << t.toStdString();
        }
    for (const QString &t : carried)
        ASSERT_NO_THROW(zt::importTable(c, t, FileKind::Xls, zt::tableFile(folder, t, FileKind::Xls), true)) << t.toStdString();
    // No allowance is made here as for .dbf: a sheet has to keep NULL and empty text apart.
    const std::map<QString, TableSnapshot> afterXls = snapshotAll(c, carried);
    for (const QString &t : carried)
        EXPECT_EQ(afterXls.at(t).rows, before.at(t).rows) << t.toStdString();
    // Row 1 holds the column names, from which the script finds XM; the values are read from row 2
    // on.
    EXPECT_EQ(readBack(QStringLiteral("import openpyxl\n"
                                      "ws=openpyxl.load_workbook('%1/GG_LRB.xlsx').active\n"
                                      "h=[c.value for c in ws[1]]\n"
                                      "i=h.index('XM')\n"
                                      "print(any(str(r[i].value or '').startswith('  ') for r in ws.iter_rows(min_row=2)))")
                           .arg(dbfs)),
              QStringLiteral("True"));
}

// The import and export window refuses an Excel export of a value too long
// for a cell before any file is written, and says no success.
TEST_P(DemonstrationTransfer, WindowRefusesTheLongValuesBeforeAnyFileAndReportsNoSuccess)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), true);
    TFormDM dm(set->programFolder());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    dm.MainConnection.exec(QStringLiteral("update GG_XTBL set MSG=?"), {QString(40000, QChar(u'告'))});
    const QString folder = QDir(set->programFolder()).filePath(QStringLiteral("xls"));
    QDir().mkpath(folder);
    ScopedScriptedDialogs dialogs;
    TFormZT_InOut w;
    for (int group : {1, 2, 3, 4, 5, 6, 7, 8, 9})
        w.tables()->tickGroup(group, true);
    w.setFolder(folder);
    w.setFileKind(FileKind::Xls);
    w.setOperation(2);
    // The messages come in this order: the question, then the refusal with its place. No further
    // one is scripted, and verifyAllConsumed() shows that both appeared.
    dialogs->expectMessage(QStringLiteral("您确信要导出吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("导出失败！原因：表[GG_XTBL]第1行"), ui::Button::Ok);
    EXPECT_FALSE(w.btStartClick());
    dialogs->verifyAllConsumed();
    // Not even the tables that would fit have been written, so the values are checked before the
    // first file.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << QDir(folder).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    for (const ui::Message &m : dialogs->shown())
        EXPECT_FALSE(m.text.contains(QStringLiteral("成功"))) << m.text.toStdString();
    // The same tables go whole into .dat files.
    w.setFileKind(FileKind::Dat);
    // Same window, ticks and folder, other file kind: the refusal hangs on the format alone.
    dialogs->expectMessage(QStringLiteral("您确信要导出吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("导出成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.btStartClick());
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("GG_XTBL.dat"))));
}

// The folder browse starts at the folder shown, or the program's backup
// folder while none is; a cancel keeps the field.
TEST_P(DemonstrationTransfer, FolderIsChosenInAFolderDialog)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    TFormDM dm(set->programFolder());
    dm.MainConnection.open(set->params());
    const QString backup = dm.programPath(QStringLiteral("backup"));
    const QString chosen = QDir(set->programFolder()).filePath(QStringLiteral("交换"));
    ScopedScriptedDialogs dialogs;
    TFormZT_InOut w;
    w.setFolder(QString());
    auto *path = w.findChild<QLineEdit *>(QStringLiteral("Edit_Path"));
    // The first argument is the answer, empty for a cancel, and the second the folder the dialog
    // must start in: a cancel, a choice, then a cancel that starts at the chosen folder.
    dialogs->expectFolder({}, backup).expectFolder(chosen, backup).expectFolder({}, chosen);
    // The field after each of the three: still empty, chosen, and chosen again since the cancel
    // keeps it.
    for (const QString &shown : {QString(), chosen, chosen}) {
        w.btPathClick();
        EXPECT_EQ(path->text(), shown);
    }
    w.reject();
    // The chosen folder is in the ini file once the window has closed.
    EXPECT_EQ(dm.DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("InOutPath")), chosen);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DemonstrationTransfer, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

INSTANTIATE_TEST_SUITE_P(Kinds, TransferTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
