#include "accountsets/SeedFile.h"
#include "accountsets/TableForms.h"
#include "accountsets/TableTransfer.h"
#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QDir>
#include <gtest/gtest.h>

using db::Kind;
using zt::FileKind;

namespace {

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
    void sample()
    {
        const QString sql = QStringLiteral("insert into XSD_ZB(ID,RQ,DWMC,ZDZK,SKQX,BZ,PJLX) values(?,?,?,?,?,?,?)");
        c->exec(sql, {QStringLiteral("T1"), QDateTime(QDate(2026, 12, 5), QTime(9, 7, 30)), QStringLiteral("客户甲"), 12.3456, 30,
                      QStringLiteral("带,逗号\"引号"), QStringLiteral("1")});
        c->exec(sql, {QStringLiteral("T2"), QVariant(QMetaType(QMetaType::QDateTime)), QVariant(QMetaType(QMetaType::QString)), -0.5,
                      QVariant(QMetaType(QMetaType::Int)), QStringLiteral("第二行"), QVariant(QMetaType(QMetaType::QString))});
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
    ASSERT_EQ(before.first(), QStringLiteral("|null||0.0000|null||null"));
    // The row of empty texts as each kind gives it back: a .dbf character
    // field holds no NULL, so there an empty text stays empty only where the
    // column takes no NULL.
    const struct {
        FileKind kind;
        const char *emptyRow;
    } cases[] = {{FileKind::Dat, "|null||0.0000|null||null"},
                 {FileKind::Xls, "|null||0.0000|null||null"},
                 {FileKind::Dbf, "|null|null|0.0000|null|null|null"}};
    for (const auto &k : cases) {
        const QString file = zt::tableFile(folder, QStringLiteral("XSD_ZB"), k.kind);
        zt::exportTable(*c, QStringLiteral("XSD_ZB"), k.kind, file);
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.part*")}).isEmpty());
        zt::clearTables(*c, {QStringLiteral("XSD_ZB")});
        EXPECT_TRUE(snapshot().isEmpty());
        EXPECT_EQ(zt::importTable(*c, QStringLiteral("XSD_ZB"), k.kind, file, true), 4) << file.toStdString();
        QStringList expected = before;
        expected.first() = QString::fromLatin1(k.emptyRow);
        EXPECT_EQ(snapshot(), expected) << file.toStdString();
        c->exec(QStringLiteral("update XSD_ZB set DWMC='',BZ='' where ID=''"));
    }
}

TEST_P(TransferTest, DbfAndSheetRefusalsNameWhatDoesNotFit)
{
    c->exec(QStringLiteral("insert into XSD_ZB(ID,BZ) values('L1',?)"), {QString(200, QChar(0x4E2D))}); // 400 GBK bytes
    const struct {
        const char *table;
        const char *message;
    } cases[] = {{"XSD_ZB", "表[XSD_ZB]的列[BZ]有超过254字节的值"}, {"BM_YG", "表[BM_YG]的列名[COMPUTER_NAME]超过10个字符"}, {"NO_SUCH", "[NO_SUCH]不是本账套的数据表！"}};
    for (const auto &k : cases) {
        const QString table = QString::fromLatin1(k.table);
        const QString file = zt::tableFile(folder, table, FileKind::Dbf);
        try {
            zt::exportTable(*c, table, FileKind::Dbf, file);
            ADD_FAILURE() << k.table;
        } catch (const zt::TransferError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.message))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(file)) << k.table;
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.part*")}).isEmpty()) << k.table;
    }
}

TEST_P(TransferTest, ImportDropsUnknownColumnsAndADuplicateKeyLeavesTheTableAsItWas)
{
    sample();
    const QString file = QDir(folder).filePath(QStringLiteral("XSD_ZB.dat"));
    zt::writeSeedFile(file, zt::SeedTable{{QStringLiteral("ID"), QStringLiteral("EXTRA"), QStringLiteral("DWMC")},
                                          {{QStringLiteral("N1"), QStringLiteral("x"), QStringLiteral("新")},
                                           {QStringLiteral("T1"), QStringLiteral("y"), QStringLiteral("重复")}}});
    const QStringList before = snapshot();
    EXPECT_THROW(zt::importTable(*c, QStringLiteral("XSD_ZB"), FileKind::Dat, file, false), db::DbError);
    EXPECT_EQ(snapshot(), before);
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
    c->exec(QStringLiteral("insert into SP_PRICE(SPBM) values('U3')"));
    // A split part and a bundle item of enabled goods are in use too.
    c->exec(QStringLiteral("insert into SP_SPLIT(SPBM,SPLIT_SPBM,SPLIT_NUM) values('E1','U4',2)"));
    c->exec(QStringLiteral("insert into SP_KB(SPBM,XH,KBBM,KBSL) values('E1',1,'U5',1)"));
    // The gift of a promotion scheme.
    c->exec(QStringLiteral("insert into BM_ZPCX(BM,MC,ZPBM,ZPSL) values('T01','送赠品','U6',1)"));
    EXPECT_EQ(zt::deleteUnusedGoods(*c), 1);
    QStringList left;
    db::Rows r = c->query(QStringLiteral("select BM from BM_SP where BM in ('U1','U2','U3','U4','U5','U6','E1') order by BM"));
    while (r.next())
        left << r.value(0).toString();
    EXPECT_EQ(left, (QStringList{QStringLiteral("E1"), QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U4"),
                                 QStringLiteral("U5"), QStringLiteral("U6")}));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from SP_PRICE where SPBM='U3'")).toInt(), 0);
}

TEST_P(TransferTest, ClearingAnEnabledSetIsRefusedBeforeAnyRight)
{
    TFormDM dm(set->programFolder());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("zhang");
    c->exec(QStringLiteral("update GG_XTBL set QYBJ='T'"));
    ScopedScriptedDialogs dialogs;
    TFormZT_Clear w;
    EXPECT_GT(w.tables()->rowCount(), 0);
    dialogs->expectMessage(QStringLiteral("该账套已启用，不能再执行数据清理操作！"), ui::Button::Ok);
    EXPECT_FALSE(w.btStartClick());
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransferTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
