/*
 * Runs the BLL_1 routines for code numbering, in-use checks, barcode lookup, pinyin initials and
 * member levels against an account set opened through the fixture, with the same tests for SQLite
 * and PostgreSQL. Tests put a few rows straight into the tables through connection c, queue the
 * message boxes they expect, then call the routine and compare its result or the stored rows.
 * SetUp removes goods left by other tests before each run. Tables it does not touch, such as
 * BM_ZPCX, BM_DWLB and GG_HZ, are cleaned by the tests that write to them.
 */
#include "SharedAccountSet.h"
#include "core/BLL_1.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "testing/ScriptedDialogs.h"

#include <QDir>
#include <gtest/gtest.h>

using db::Kind;

namespace {

class Codes : public SharedAccountSet<Codes> {
protected:
    // Runs before each test and leaves the account set's own rows in place, because the pinyin and
    // member level tests read them.
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        // Matching LB as well as BM catches goods such as W1 or K1, whose codes do not start with
        // T but which are filed under category T.
        c->exec(QStringLiteral("delete from BM_SP where BM like 'T%' or LB like 'T%' or BM like '01%' and LB='T'"));
        c->exec(QStringLiteral("delete from BM_SPLB where BM like 'T%' or FL like 'T%'"));
        c->exec(QStringLiteral("delete from SP_PIC"));
    }
    // The name is built as 商品 plus the code, which lets the barcode test predict the text
    // 商品T005(T005). An omitted barcode is stored as null, not as an empty string.
    void goods(const QString &bm, const QString &lb, const QString &tm = {})
    {
        c->exec(QStringLiteral("insert into BM_SP(BM,MC,LB,TM) values(?,?,?,?)"),
                {bm, QStringLiteral("商品") + bm, lb, tm.isEmpty() ? QVariant() : QVariant(tm)});
    }

    // Answers message boxes from a queue, so each expectMessage has to come before the call that
    // raises the box.
    ScopedScriptedDialogs dialogs;
};

TEST_P(Codes, NextCodeKeepsComingAcrossADigitGrowth)
{
    struct Case {
        QStringList existing; // goods codes of category T1
        const char *incoming;
        const char *prefix;
        const char *suffix;
        const char *expected;
    };
    // A serial is what follows the prefix, compared as a number. T10009 gives 0009 + 1, so T10010,
    // even though the table ends at T10007. T19999 gives 9999 + 1 = 10000, so T110000. As text
    // T110000 sorts before T19999, so a text maximum would stay at T19999 and hand out T110000 a
    // second time; rows three and four guard against that.
    const Case cases[] = {
        {{"T10007"}, "T10009", "T1", "0001", "T10010"},         // the caller's own last row is ahead of the table
        {{"T19999"}, "", "T1", "0001", "T110000"},              // the serial grows a digit
        {{"T19999", "T110000"}, "", "T1", "0001", "T110001"},   // and goes on after it
        {{"T19999", "T110000"}, "T19999", "T1", "0001", "T110001"},
        {{}, "", "T1", "0001", "T10001"},                       // an empty group starts at the first suffix
        {{"T1AB"}, "", "T1", "0001", "T10001"},                 // codes without a serial do not count
    };
    for (const Case &k : cases) {
        // Each case must see only its own list, since the next code follows from the highest
        // serial in the group.
        c->exec(QStringLiteral("delete from BM_SP where LB='T1'"));
        for (const QString &bm : k.existing)
            goods(bm, QStringLiteral("T1"));
        // A sub-category's goods share the prefix but are not the group.
        goods(QStringLiteral("T1010099"), QStringLiteral("T101"));
        // A fresh variable for each case: NextCode reads it as the caller's last code and
        // overwrites it with the result, as the check on code below shows.
        QString code = QString::fromLatin1(k.incoming);
        EXPECT_EQ(BLL_1::NextCode(*c, code, QStringLiteral("T1"), QString::fromLatin1(k.suffix), QStringLiteral("lb"),
                                  QStringLiteral("BM_SP")).toStdString(),
                  k.expected)
            << k.existing.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(code.toStdString(), k.expected);
        // T1010099 is filed under T101, which the delete at the top of the loop does not match.
        // Without this line the next case would insert the same code again.
        c->exec(QStringLiteral("delete from BM_SP where LB='T101'"));
    }
    // A code someone took meanwhile in another group gives none.
    c->exec(QStringLiteral("delete from BM_SP where LB='T1'"));
    // T1 ends at T10005, so the candidate is T10006, which group T2 already holds. The result is
    // then empty; NextCode does not move on to T10007.
    goods(QStringLiteral("T10005"), QStringLiteral("T1"));
    goods(QStringLiteral("T10006"), QStringLiteral("T2"));
    QString code;
    EXPECT_EQ(BLL_1::NextCode(*c, code, QStringLiteral("T1"), QStringLiteral("0001"), QStringLiteral("lb"),
                              QStringLiteral("BM_SP")),
              QString());
}

TEST_P(Codes, TopLevelCategoriesNumberFromTheFirstSuffix)
{
    // Categories of a table of their own, so the demonstration rows do not count.
    c->exec(QStringLiteral("delete from BM_DWLB where LX=8"));
    // The same variable goes into the later calls, so the second one receives the first result as
    // its last code as well as finding 801 in the table.
    QString code;
    // The group value 8 is also the prefix, so an empty group yields 8 followed by the first
    // suffix 01.
    EXPECT_EQ(BLL_1::NextCode(*c, code, QStringLiteral("8"), QStringLiteral("01"), QStringLiteral("lx"),
                              QStringLiteral("BM_DWLB")),
              QStringLiteral("801"));
    c->exec(QStringLiteral("insert into BM_DWLB(BM,MC,LX,FL) values('801','一',8,'*')"));
    EXPECT_EQ(BLL_1::NextCode(*c, code, QStringLiteral("8"), QStringLiteral("01"), QStringLiteral("lx"),
                              QStringLiteral("BM_DWLB")),
              QStringLiteral("802"));
    c->exec(QStringLiteral("delete from BM_DWLB where LX=8"));
    // Table names cannot be bound as query parameters, so a name such as BM_DWLB;x has to end in
    // an exception before a statement is run. The suffix is empty in this call too.
    EXPECT_THROW(BLL_1::NextCode(*c, code, QStringLiteral("8"), {}, QStringLiteral("lx"), QStringLiteral("BM_DWLB;x")),
                 std::invalid_argument);
}

TEST_P(Codes, CodesInUseAreFoundInAnyTableOfTheDictionary)
{
    goods(QStringLiteral("T001"), QStringLiteral("T"));
    goods(QStringLiteral("T002"), QStringLiteral("T"));
    c->exec(QStringLiteral("insert into SP_PIC(SPBM,XH,FileName) values('T001',1,'a.jpg')"));
    // One message is queued for three calls: only the code that is found names the place of use,
    // and the other two are expected to return false without a box.
    dialogs->expectMessage(QStringLiteral("该[商品]在[商品图片]中已使用，不能删除！"), QStringLiteral("提示："), ui::Button::Ok);
    EXPECT_TRUE(BLL_1::CheckInUse(*c, QStringLiteral("SPBM"), QStringLiteral("T001"), QStringLiteral("商品"), nullptr));
    EXPECT_FALSE(BLL_1::CheckInUse(*c, QStringLiteral("SPBM"), QStringLiteral("T002"), QStringLiteral("商品"), nullptr));
    // Quotes belong to the value. Spliced into the statement text, this code would make the
    // condition true for any row and be reported as used.
    EXPECT_FALSE(BLL_1::CheckInUse(*c, QStringLiteral("SPBM"), QStringLiteral("x' or 'a'='a"), QStringLiteral("商品"), nullptr));
}

TEST_P(Codes, GoodsUsedOnlyAsASplitPartABundleItemOrAGiftAreInUse)
{
    // P1, K1 and G1 will appear only in SPLIT_SPBM, KBBM and ZPBM, so a search of the SPBM columns
    // alone would miss them. F1 is referenced nowhere and is the control.
    for (const char *code : {"W1", "P1", "B1", "K1", "G1", "F1"})
        goods(QString::fromLatin1(code), QStringLiteral("T"));
    c->exec(QStringLiteral("insert into SP_SPLIT(SPBM,SPLIT_SPBM,SPLIT_NUM) values('W1','P1',2)"));
    c->exec(QStringLiteral("insert into SP_KB(SPBM,XH,KBBM,KBSL) values('B1',1,'K1',1)"));
    // SetUp does not clear this table, so a T01 row from an earlier run has to go first.
    c->exec(QStringLiteral("delete from BM_ZPCX where BM='T01'"));
    c->exec(QStringLiteral("insert into BM_ZPCX(BM,MC,ZPBM,ZPSL) values('T01','送赠品','G1',1)"));
    const struct {
        const char *code, *where; // where empty: free to delete
    } cases[] = {{"W1", "商品拆零定义"}, {"P1", "商品拆零定义"}, {"B1", "捆绑销售设置"}, {"K1", "捆绑销售设置"},
                 {"G1", "赠品促销方案"}, {"F1", ""}};
    for (const auto &k : cases) {
        const QString where = QString::fromUtf8(k.where);
        if (!where.isEmpty())
            dialogs->expectMessage(QStringLiteral("该[商品]在[%1]中已使用，不能删除！").arg(where), QStringLiteral("提示："),
                                   ui::Button::Ok);
        EXPECT_EQ(BLL_1::CheckGoodsInUse(*c, QString::fromLatin1(k.code), nullptr), !where.isEmpty()) << k.code;
        // Checked inside the loop so that a message that never came fails its own case and does
        // not stay queued for the next one.
        dialogs->verifyAllConsumed();
    }
}

TEST_P(Codes, BarcodeLibraryFillsTheNewGoodsRow)
{
    const QString folder = set->programFolder();
    QDir(folder).mkpath(QStringLiteral("DATA"));
    const QString file = QDir(folder).filePath(QStringLiteral("DATA/DB_Codebar.db"));
    // A file left by an earlier run would already contain CodeBar, and create table would fail on
    // it.
    QFile::remove(file);
    {
        // The inner block ends the library connection before LookupBarcode opens the same file.
        // The library is a file of its own whichever kind the account set uses.
        db::Connection lib;
        db::ConnectionParams p;
        p.file = file;
        lib.open(p);
        lib.exec(QStringLiteral("create table CodeBar(TM varchar(20), MC varchar(60), JLDW varchar(10), ZZ varchar(10))"));
        lib.exec(QStringLiteral("insert into CodeBar values('6901234567892','库中商品','盒','x')"));
    }
    ini::IniFile ini(QDir(folder).filePath(QStringLiteral("Default.ini")));
    goods(QStringLiteral("T005"), QStringLiteral("T"), QStringLiteral("6901234567892"));
    db::Dataset ds(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    ds.load(QStringLiteral("select BM,MC,JLDW,TM from BM_SP where BM='T005'"));
    // Only the loaded row changes. The table still holds T005 with this barcode, so the row now
    // counts as different goods and the question about the duplicate comes up.
    ds.setValue(0, QStringLiteral("BM"), QStringLiteral("T006")); // a new row's code

    // The barcode belongs to T005: answering No keeps it off this row.
    dialogs->expectMessage(QStringLiteral("该条码已被[商品T005(T005)]使用，您确信输入正确吗?"), ui::Button::No);
    // The result is true after No as well, so a caller cannot tell the two answers apart by it.
    EXPECT_TRUE(BLL_1::LookupBarcode(*c, ds, 0, QStringLiteral("BM_SP"), QStringLiteral("6901234567892"), ini, folder, nullptr));
    dialogs->expectMessage(QStringLiteral("该条码已被"), ui::Button::Yes);
    EXPECT_TRUE(BLL_1::LookupBarcode(*c, ds, 0, QStringLiteral("BM_SP"), QStringLiteral("6901234567892"), ini, folder, nullptr));
    // Name and unit now come from the library row, replacing the name 商品T005 that was loaded.
    EXPECT_EQ(ds.value(0, QStringLiteral("MC")).toString(), QStringLiteral("库中商品"));
    EXPECT_EQ(ds.value(0, QStringLiteral("JLDW")).toString(), QStringLiteral("盒"));
    EXPECT_FALSE(BLL_1::LookupBarcode(*c, ds, 0, QStringLiteral("BM_SP"), QStringLiteral("690123456789"), ini, folder, nullptr))
        << "a 12-digit barcode never reads the library";
    // The setting holds a bare name; the DATA folder and the .db ending are added to it.
    ini.writeString(QStringLiteral("Public"), QStringLiteral("CodeBarStorage"), QStringLiteral("missing"));
    EXPECT_EQ(BLL_1::BarcodeLibraryFile(ini, folder), QDir(folder).filePath(QStringLiteral("DATA/missing.db")));
    // A library file that does not exist gives false, not an error. No goods row here has this
    // barcode, so no question is queued either.
    EXPECT_FALSE(BLL_1::LookupBarcode(*c, ds, 0, QStringLiteral("BM_SP"), QStringLiteral("6901234567899"), ini, folder, nullptr));
}

TEST_P(Codes, DemonstrationInitialsFollowTheProgramsOwnRule)
{
    // 焗 lies outside GB2312: its letter comes from the account set's own table.
    c->exec(QStringLiteral("delete from GG_HZ where HZ in ('焗','丂')"));
    c->exec(QStringLiteral("insert into GG_HZ(HZ,SZM) values('焗','J')"));
    for (const char *table : {"BM_SP", "BM_WLDW"}) {
        // Codes starting with T are left out because goods() writes no JP, so there would be
        // nothing to compare with.
        db::Rows r = c->query(QStringLiteral("select BM,MC,JP from %1 where BM not like 'T%'").arg(QLatin1String(table)));
        int rows = 0;
        while (r.next()) {
            ++rows;
            EXPECT_EQ(BLL_1::PinyinInitials(*c, r.text(QStringLiteral("MC"))), r.text(QStringLiteral("JP")))
                << table << " " << r.text(QStringLiteral("BM")).toStdString();
        }
        // Without this check an empty table would pass, as the loop would compare nothing.
        EXPECT_GT(rows, 0) << table;
    }
    // The letter is stored in lower case on purpose: the expected kQ shows that a letter from
    // GG_HZ is returned as it stands, while 青 gives a capital Q.
    c->exec(QStringLiteral("insert into GG_HZ(HZ,SZM) values('丂','k')"));
    EXPECT_EQ(BLL_1::PinyinInitials(*c, QStringLiteral("丂青")), QStringLiteral("kQ"));
}

TEST_P(Codes, RebuildPinyinRewritesTheLoadedRows)
{
    goods(QStringLiteral("T010"), QStringLiteral("T"));
    c->exec(QStringLiteral("update BM_SP set MC='青霉素', JP='old' where BM='T010'"));
    db::Dataset ds(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    ds.load(QStringLiteral("select BM,MC,JP from BM_SP where BM='T010'"));
    dialogs->expectMessage(QStringLiteral("您确信要重新生成简拼吗？"), ui::Button::No);
    BLL_1::RebuildPinyin(*c, QStringLiteral("MC"), QStringLiteral("JP"), ds, nullptr);
    // Read from the table, not from ds, so that after Yes the same query proves the new initials
    // were saved and not just set in the loaded row.
    EXPECT_EQ(c->scalar(QStringLiteral("select JP from BM_SP where BM='T010'")).toString(), QStringLiteral("old"));
    dialogs->expectMessage(QStringLiteral("您确信要重新生成简拼吗？"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("生成简拼成功！"), ui::Button::Ok);
    BLL_1::RebuildPinyin(*c, QStringLiteral("MC"), QStringLiteral("JP"), ds, nullptr);
    EXPECT_EQ(c->scalar(QStringLiteral("select JP from BM_SP where BM='T010'")).toString(), QStringLiteral("QMS"));
}

TEST_P(Codes, TopMemberLevelHasTheLargestDiscountValue)
{
    // The test inserts no levels; the values compared are those of the account set's own rows.
    BLL_1::MemberLevelDefaults d;
    BLL_1::TopMemberLevel(*c, d);
    EXPECT_EQ(d.levelCode, QStringLiteral("1")); // 98 beats 95 and 90
    EXPECT_EQ(d.discount, QStringLiteral("98"));
    EXPECT_EQ(d.priceKind, QStringLiteral("会员价"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Codes, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
