/*
 * Exercises the row checks, delete guards, posting routines and roll-ups for departments, partners
 * and accounts. The row checks are plain functions tested without a database; everything else runs
 * on the OrgRules fixture, which clears the tables it writes and seeds a small department tree, an
 * account tree and two partners before each test. Posting tests write an unaudited header with its
 * lines by SQL, post it with the shared context, then read the stock or partner columns and the
 * header's SH flag. Refusals are checked together with what they must leave unchanged. The last
 * test reaches the same stock and balance columns through the document services.
 */
#include "OrgFixture.h"
#include "masterdata/OrgRules.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

using db::Kind;
using namespace masterdata;

namespace {

// One department row with its parent and the text departmentRowError must return for it. The
// strings are UTF-8 bytes, so the test converts each with fromUtf8 before the call.
struct RowCase {
    const char *parentType, *parentCode, *type, *code, *message;
};

// Derives straight from TestWithParam and not from OrgSuite, so these cases need no connection and
// run once, not once per database.
class DepartmentRows : public ::testing::TestWithParam<RowCase> {};

// The checks do not stop at the first failure: a later one overwrites the message. With type and
// code both left empty under 加盟, the row reports the missing code, not the wrong type.
TEST_P(DepartmentRows, LastFailingCheckGivesTheMessage)
{
    const RowCase &k = GetParam();
    EXPECT_EQ(departmentRowError(QString::fromUtf8(k.parentType), QString::fromUtf8(k.parentCode),
                                 QString::fromUtf8(k.type), QString::fromUtf8(k.code)),
              QString::fromUtf8(k.message));
}

// The types allowed depend on the parent: the top takes 总部, 自营 or 加盟, a 总部 takes 自营, 加盟 or 科室, and
// a 自营 takes 科室. The code must begin with the parent's code, so 0301 under 02 is refused while
// 0101 under 01 passes.
INSTANTIATE_TEST_SUITE_P(Cases, DepartmentRows,
                         ::testing::Values(RowCase{"*", "*", "自营", "01", ""}, RowCase{"*", "*", "科室", "01", "当前行[部门类型]应该是[总部、自营或加盟]"},
                                           RowCase{"总部", "01", "科室", "0101", ""},
                                           RowCase{"总部", "01", "总部", "0101", "当前行[部门类型]应该是[自营、加盟或科室]"},
                                           RowCase{"自营", "02", "加盟", "0201", "当前行[部门类型]应该是[科室]"},
                                           RowCase{"自营", "02", "科室", "0301", "当前行[编码]的前2位必须是[02]！"},
                                           RowCase{"加盟", "02", "", "", "当前行[编码]还没有填呢！"},
                                           RowCase{"*", "*", "", "01", "当前行[部门类型]应该是[总部、自营或加盟]"},
                                           RowCase{"*", "*", "自营", "*", "当前行[编码]不能为[*]！"}));

TEST(OrgRows, NewDepartmentTypeAndAccountAndCategoryChecks)
{
    // The type offered for a new row has to be one the row check accepts under that parent. 自营 is
    // in the allowed list both at the top and under 总部.
    EXPECT_EQ(newDepartmentType("*"), "自营");
    EXPECT_EQ(newDepartmentType("总部"), "自营");
    EXPECT_EQ(newDepartmentType("加盟"), "科室");
    // The arguments are balance direction, code and parent code. 2101 fails on the prefix 1; 12
    // has the right prefix and is still refused as a code; 100201 under 1002 passes.
    EXPECT_EQ(accountRowError("借", "2101", "1"), "当前行[编码]的前1位必须是[1]！");
    EXPECT_EQ(accountRowError("借", "12", "1"), "当前行[编码]不能为[12]！");
    EXPECT_EQ(accountRowError("", "1001", "1"), "当前行[余额方向]还没有填呢！");
    EXPECT_EQ(accountRowError("借", "", "1"), "当前行[编码]还没有填呢！");
    EXPECT_EQ(accountRowError("贷", "100201", "1002"), "");
    // The number of digits compared follows the parent code: 101 asks for three matching digits,
    // and 20101 begins with 201. The parent * sets no prefix, so the same code passes there.
    EXPECT_EQ(codeTreeRowError("20101", "101", false), "当前行[编码]的前3位必须是[101]！");
    EXPECT_EQ(codeTreeRowError("20101", "*", true), "");
}

// Runs each test on a freshly seeded set of rows. The codes T.., 9.. and 19.. belong to these
// tests, so other partners, departments and accounts in the database stay as they are.
class OrgRules : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        // A skip raised in the base SetUp ends that function but not this one. Without this return
        // the statements below would use the connection of a skipped test.
        if (IsSkipped())
            return;
        // Line tables (_MX) are emptied before their headers (_ZB). A table name cannot be a bound
        // parameter, so it is spliced in from this fixed list.
        for (const char *t : {"QCWLD_MX", "QCWLD_ZB", "QCKCD_MX", "QCKCD_ZB", "QCKMD_MX", "KC_KCDTB", "BM_YG", "BM_JSFS"})
            c().exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c().exec("delete from BM_WLDW where BM like 'T%'");
        c().exec("delete from BM_BM where BM like '9%'");
        c().exec("delete from BM_KM where BM like '19%'");
        // T01 is a supplier (kind 1) and T02 a member (kind 3); the balance tests rely on both
        // starting at zero.
        addPartner("T01", 1);
        addPartner("T02", 3);
        // FL holds the parent's code and CC the depth: head office 91 sits under * at 0, with
        // store 9101 and section 9102 below it at 1. Thus 91 cannot be deleted for its children,
        // while 9102 starts out unused.
        c().exec("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('91','总店','总部','*',0,'T')");
        c().exec("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('9101','门店','自营','91',1,'T')");
        c().exec("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('9102','财务科','科室','91',1,'T')");
        // An account's ID is the path of codes joined by commas, its BM the code alone. The child
        // of 1901 therefore has ID 1901,190101 and BM 190101, and the delete check is given both.
        // 1902 has no child.
        c().exec("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG) values('1901','1901','测试','测试','1',0,'借','T')");
        c().exec("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG) values('1901,190101','190101','甲','测试 - 甲','1901',1,'借','T')");
        c().exec("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG) values('1902','1902','乙','乙','1',0,'借','T')");
    }
    // Adds a partner with every balance, points and card column at 0, so that a value read after a
    // posting is exactly what the posting added. The name is 单位 plus the code, the same form
    // balanceDocument writes into its lines.
    void addPartner(const QString &bm, int kind)
    {
        c().exec("insert into BM_WLDW(BM,MC,DWLX,LB,YINSYE,YUSYE,YINFYE,YUFYE,WLYE,LJXF,LJJF,DXJF,SYJF,CARD_CZ,CARD_XF,CARD_YE,QY_FLAG) "
                 "values(?,?,?,'101',0,0,0,0,0,0,0,0,0,0,0,0,'T')",
                 {bm, QStringLiteral("单位") + bm, kind});
    }
    // Writes an opening balance document that is not yet audited (SH is F). Each line gives
    // partner, kind, YJS and EJS; WJS is stored as their difference, so 1000 and 300 give 700. The
    // partner is not looked up, which lets a test name one that does not exist.
    void balanceDocument(const QString &id, const std::vector<std::tuple<QString, QString, double, double>> &lines)
    {
        c().exec("insert into QCWLD_ZB(ID,RQ,ZDR,SH) values(?,?,'管理员','F')", {id, QDateTime(QDate(2026, 1, 1), QTime(0, 0))});
        int xh = 0;
        for (const auto &[dw, kind, yjs, ejs] : lines)
            c().exec("insert into QCWLD_MX(ID,XH,DJLX,DJID,DWBM,DWMC,KXLX,YJS,EJS,WJS,BMBM,JBRMC) "
                     "values(?,?,'期初往来余额单',?,?,?,?,?,?,?,'9101','张三')",
                     {id, ++xh, id, dw, QStringLiteral("单位") + dw, kind, yjs, ejs, yjs - ejs});
    }
    // Reads one column of one partner. The column name becomes part of the SQL text, so pass fixed
    // names; the code is bound.
    double partner(const QString &bm, const char *column)
    {
        return value(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)), {bm});
    }
    // GoogleTest builds a new fixture object for each test, so a test that switches
    // allowNegativeStock on does not affect the next one.
    PostingContext ctx{QStringLiteral("管理员"), false, 2};
};

TEST_P(OrgRules, InUseRecordsAreNotDeleted)
{
    ScopedScriptedDialogs d;
    // Nothing refers to them yet.
    EXPECT_FALSE(partnerDeleteRefused(c(), "T01", nullptr));
    // No message is scripted for these three calls. They prove that the refusals further down come
    // from the rows each case adds and not from the seed.
    EXPECT_FALSE(departmentDeleteRefused(c(), "9102", nullptr));
    EXPECT_FALSE(accountDeleteRefused(c(), "1902", "1902", nullptr));

    // One refusal: the SQL that brings the record into use, the message expected, and the delete
    // check to call. An empty setUp means the rows needed are already there.
    struct Case {
        QString setUp, expected;
        std::function<bool()> refused;
    };
    // The order matters because the rows add up from case to case. Department 9103 has no setup of
    // its own: it is in use through the XSD_ZB row inserted just before for partner T04. Accounts
    // 1903 to 1905 have no BM_KM row, so their refusal rests on the referring table alone.
    const std::vector<Case> cases{
        {"update BM_WLDW set YINFYE=5,WLYE=-5 where BM='T01'", "往来余额不为零", [&] { return partnerDeleteRefused(c(), "T01", nullptr); }},
        {"insert into QCWLD_MX(ID,XH,DWBM) values('X1',1,'T02')", "[往来单位]在[", [&] { return partnerDeleteRefused(c(), "T02", nullptr); }},
        {"", "请先删除该部门的下级部门！", [&] { return departmentDeleteRefused(c(), "91", nullptr); }},
        {"insert into BM_YG(BM,MC,DLMC,BMBM,QY_FLAG) values('910201','李四','ls','9102','T')", "[部门]在[",
         [&] { return departmentDeleteRefused(c(), "9102", nullptr); }},
        {"insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('9101','G1',0,0,0)", "[部门]在[",
         [&] { return departmentDeleteRefused(c(), "9101", nullptr); }},
        {"", "请先删除当前科目所属的子科目(明细科目)！", [&] { return accountDeleteRefused(c(), "1901", "1901", nullptr); }},
        {"insert into QCKMD_MX(ID,KMID,KMBM) values('X1','1901,190101','190101')", "当前科目在[期初科目余额单]中已使用，不能删除！",
         [&] { return accountDeleteRefused(c(), "1901,190101", "190101", nullptr); }},
        {"insert into BM_JSFS(BM,MC,LX,KMBM,KM1BM,QY_FLAG) values('7','测试',1,'1902','1902','T')", "[会计科目]在[",
         [&] { return accountDeleteRefused(c(), "1902", "1902", nullptr); }},
        // A card names its member by KHBM, a transfer its departments by their own columns.
        {"insert into HY_CARD(CARD,KHBM,STATE) values('TC9001','T03','在用')", "[往来单位]在[",
         [&] { return partnerDeleteRefused(c(), "T03", nullptr); }},
        {"insert into XSD_ZB(ID,DWBM,BMBM,SH) values('TX9001','T04','9103','F')", "[往来单位]在[",
         [&] { return partnerDeleteRefused(c(), "T04", nullptr); }},
        {"", "[部门]在[", [&] { return departmentDeleteRefused(c(), "9103", nullptr); }},
        {"insert into DBD_ZB(ID,DCBMBM,DRBMBM,SH) values('TD9001','9101','9104','F')", "[部门]在[",
         [&] { return departmentDeleteRefused(c(), "9104", nullptr); }},
        {"insert into JZPZ_MX(ID,XH,KMBM,KM1BM) values('TP9001',1,'1903','1903')", "[会计科目]在[",
         [&] { return accountDeleteRefused(c(), "1903", "1903", nullptr); }},
        {"update GG_KM set KMBM='1904' where ID=(select min(ID) from GG_KM)", "[会计科目]在[",
         [&] { return accountDeleteRefused(c(), "1904", "1904", nullptr); }},
        {"insert into FA_Info(Code,Name,FaSubCode) values('TF9001','设备','1905')", "[会计科目]在[",
         [&] { return accountDeleteRefused(c(), "1905", "1905", nullptr); }},
    };
    // One GG_KM row is overwritten by a case below. Its key and old KMBM are kept so that the end
    // of the test can put it back.
    const QVariant role = c().scalar("select min(ID) from GG_KM");
    const QVariant roleCode = c().scalar("select KMBM from GG_KM where ID=?", {role});
    for (const char *bm : {"T03", "T04"})
        addPartner(bm, 3);
    for (const char *bm : {"9103", "9104"})
        c().exec("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values(?,'分店','自营','91',1,'T')", {bm});
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expected.toStdString());
        if (!k.setUp.isEmpty())
            c().exec(k.setUp);
        // The answer is scripted before the check runs, because the refusal is shown as a message
        // box from inside the call.
        d->expectMessage(k.expected, ui::Button::Ok);
        EXPECT_TRUE(k.refused());
    }
    // SetUp above does not clear these tables, so the rows added by the cases are removed here and
    // GG_KM gets its old code back.
    c().exec("delete from HY_CARD where CARD='TC9001'");
    c().exec("delete from XSD_ZB where ID='TX9001'");
    c().exec("delete from DBD_ZB where ID='TD9001'");
    c().exec("delete from JZPZ_MX where ID='TP9001'");
    c().exec("delete from FA_Info where Code='TF9001'");
    c().exec("update GG_KM set KMBM=? where ID=?", {roleCode, role});
}

// Audits an opening stock document, then tries to take it back after part of the stock is gone. G1
// has no stock row before and must get one; G2 already has a row with -3.
TEST_P(OrgRules, OpeningStockPostsAndRefusesNegativeStock)
{
    c().exec("insert into QCKCD_ZB(ID,RQ,BMBM,BMMC,ZDR,SH) values('K1',?,'9101','门店','管理员','F')",
             {QDateTime(QDate(2026, 1, 1), QTime(0, 0))});
    c().exec("insert into QCKCD_MX(ID,XH,SPBM,SL,DJ,JE) values('K1',1,'G1',10,5,50)");
    c().exec("insert into QCKCD_MX(ID,XH,SPBM,SL,DJ,JE) values('K1',2,'G2',3,2,6)");
    c().exec("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('9101','G2',-3,-6,7)");
    // G1 receives 10 pieces for 50, giving a cost of 50 / 10 = 5. G2 goes from -3 to 0, where an
    // average cannot be divided out, so its old cost 7 must survive.
    postOpeningStock(c(), "K1", true, ctx);
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='9101' and SPBM='G1'"), 10);
    EXPECT_DOUBLE_EQ(value("select KCJE from KC_KCDTB where BMBM='9101' and SPBM='G1'"), 50);
    EXPECT_DOUBLE_EQ(value("select CBJJ from KC_KCDTB where BMBM='9101' and SPBM='G1'"), 5);
    // A quantity that reaches exactly 0 keeps the average cost.
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='9101' and SPBM='G2'"), 0);
    EXPECT_DOUBLE_EQ(value("select CBJJ from KC_KCDTB where BMBM='9101' and SPBM='G2'"), 7);
    EXPECT_EQ(c().scalar("select SH from QCKCD_ZB where ID='K1'").toString(), "T");
    // An audit twice is refused by the header's state.
    EXPECT_THROW(postOpeningStock(c(), "K1", true, ctx), db::DbError);

    // 4 sold: unauditing would leave -4, reported with the 6 before the change.
    c().exec("update KC_KCDTB set KCSL=6,KCJE=30 where BMBM='9101' and SPBM='G1'");
    try {
        postOpeningStock(c(), "K1", false, ctx);
        // ADD_FAILURE records the failure without throwing, so the handler below cannot swallow
        // it.
        ADD_FAILURE() << "unaudit passed";
    } catch (const Refused &e) {
        EXPECT_EQ(e.message(), "取消审核后，当前行商品的库存数量(6)将为负数！");
    }
    // A refusal must undo the whole document: G1 stays at 6, G2 stays at 0 although its own line
    // was 3, and the header remains audited.
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='9101' and SPBM='G1'"), 6);
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='9101' and SPBM='G2'"), 0);
    EXPECT_EQ(c().scalar("select SH from QCKCD_ZB where ID='K1'").toString(), "T");

    // With negative stock allowed the same call goes through: 6 - 10 = -4, and the header returns
    // to unaudited.
    ctx.allowNegativeStock = true;
    postOpeningStock(c(), "K1", false, ctx);
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='9101' and SPBM='G1'"), -4);
    EXPECT_EQ(c().scalar("select SH from QCKCD_ZB where ID='K1'").toString(), "F");
}

// Each line kind feeds its own set of partner columns. A line 会员充值 with 1000 and 300 gives CARD_CZ
// 1000, CARD_XF 300 and CARD_YE 700, and the 700 counts as an advance received in YUSYE as well.
// The points line never reaches the money columns.
TEST_P(OrgRules, OpeningBalancesPostByKindAndUnpostExactly)
{
    balanceDocument("W1", {{"T02", "会员充值", 1000, 300}, {"T02", "会员积分", 500, 200}, {"T02", "应收账款", 80, 0},
                           {"T01", "应付账款", 120, 0}, {"T01", "预付账款", 30, 0}, {"T02", "累计消费", 0, -40}});
    postOpeningBalances(c(), "W1", true, ctx);
    // WLYE is YINSYE - YUSYE - YINFYE + YUFYE. For T02 that is 80 - 700 = -620, for T01 it is 30 -
    // 120 = -90. The line 累计消费 with 0 and -40 leaves 40, which goes to LJXF.
    const std::vector<std::tuple<QString, const char *, double>> expected{
        {"T02", "CARD_CZ", 1000}, {"T02", "CARD_XF", 300}, {"T02", "CARD_YE", 700}, {"T02", "YUSYE", 700},
        {"T02", "LJJF", 500},     {"T02", "DXJF", 200},    {"T02", "SYJF", 300},    {"T02", "YINSYE", 80},
        {"T02", "WLYE", -620},    {"T02", "LJXF", 40},     {"T01", "YINFYE", 120},  {"T01", "YUFYE", 30},
        {"T01", "WLYE", -90}};
    for (const auto &[bm, column, v] : expected)
        EXPECT_DOUBLE_EQ(partner(bm, column), v) << bm.toStdString() << " " << column;
    postOpeningBalances(c(), "W1", false, ctx);
    // The partners began at zero, so unauditing has to bring every listed column back to exactly
    // 0.
    for (const auto &[bm, column, v] : expected)
        EXPECT_DOUBLE_EQ(partner(bm, column), 0) << bm.toStdString() << " " << column;
    EXPECT_EQ(c().scalar("select SH from QCWLD_ZB where ID='W1'").toString(), "F");
}

TEST_P(OrgRules, OpeningBalanceAuditAndUnauditRefusals)
{
    struct Case {
        const char *id;
        std::vector<std::tuple<QString, QString, double, double>> lines;
        const char *expected;
    };
    addPartner("T03", 4);
    c().exec("update BM_WLDW set MC='单位T02' where BM='T03'"); // same name, another partner
    // W2 names the same partner and the same kind twice; W3 names a partner without a record. Both
    // must fail before anything is posted.
    const std::vector<Case> cases{
        {"W2", {{"T02", "应收账款", 10, 0}, {"T02", "应收账款", 20, 0}}, "[单位T02]的[应收账款]在本单中有[2]条记录!"},
        {"W3", {{"T09", "应收账款", 10, 0}}, "往来单位[T09 单位T09]不存在！"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        balanceDocument(k.id, k.lines);
        try {
            postOpeningBalances(c(), k.id, true, ctx);
            ADD_FAILURE() << "audit passed";
        } catch (const Refused &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(k.expected))) << e.message().toStdString();
        }
        EXPECT_EQ(c().scalar("select SH from QCWLD_ZB where ID=?", {k.id}).toString(), "F");
    }
    // The lines of W2 would have added 10 and 20 to this column, so 0 shows that the refused audit
    // left no part behind.
    EXPECT_DOUBLE_EQ(partner("T02", "YINSYE"), 0);

    // Duplicates go by partner code: one name on two partners passes.
    balanceDocument("W4", {{"T02", "应收账款", 10, 0}, {"T03", "应收账款", 20, 0}, {"T02", "应付账款", 5, 0}});
    // T02 appears twice here as well, but with different kinds, so only a repeat of partner and
    // kind together counts as a duplicate.
    postOpeningBalances(c(), "W4", true, ctx);
    EXPECT_DOUBLE_EQ(partner("T03", "YINSYE"), 20);
    // A settled line keeps the document audited.
    c().exec("update QCWLD_MX set EJS=4,WJS=6 where ID='W4' and DWBM='T02' and KXLX='应收账款'");
    // The line now has 4 of its 10 settled. The refusal covers the whole document, so T03 keeps
    // its 20 even though its own line was not touched.
    EXPECT_THROW(postOpeningBalances(c(), "W4", false, ctx), Refused);
    EXPECT_EQ(c().scalar("select SH from QCWLD_ZB where ID='W4'").toString(), "T");
    EXPECT_DOUBLE_EQ(partner("T03", "YINSYE"), 20);
}

// Works on lines held in memory: amounts are entered at the leaf accounts and carried up through
// the parents, then the classes are compared in the trial balance.
TEST_P(OrgRules, OpeningAccountsRollUpAndBalance)
{
    // The query matches no row on purpose. It gives the dataset its columns, and nothing is saved
    // to the table afterwards.
    db::Dataset lines(c(), "QCKMD_MX", {"ID", "KMID"});
    lines.load("select * from QCKMD_MX where 1=0");
    auto add = [&](const char *id, const char *fl, const char *fx) {
        const int r = lines.appendRow();
        lines.setValue(r, "ID", "M1");
        lines.setValue(r, "KMID", id);
        lines.setValue(r, "FL", fl);
        lines.setValue(r, "FX", QString::fromUtf8(fx));
        return r;
    };
    add("1", "*", "借");
    add("1001", "1", "借");
    const int leaf = add("1001,100101", "1001", "借");
    const int sibling = add("1001,100102", "1001", "借");
    add("2", "*", "贷");
    const int payable = add("2202", "2", "贷");
    add("3", "*", "贷");
    // 4001 is attached to class 3 through FL although its code begins with 4. The equity of 2000
    // below therefore depends on following FL, not the first digit.
    const int equity = add("4001", "3", "贷");
    // The amount has to be in the row before rollUpAccount runs, since the call receives just the
    // row and column and reads the amount from the dataset.
    auto enter = [&](int row, const char *column, double v) {
        lines.setValue(row, column, v);
        rollUpAccount(lines, row, column);
    };
    // Finds a line by its account path. A missing line gives -1, which no expectation here uses,
    // so it cannot pass for an empty amount read as 0.
    auto at = [&](const char *id, const char *column) {
        for (int i = 0; i < lines.rowCount(); ++i)
            if (lines.value(i, "KMID").toString() == id)
                return lines.value(i, column).toDouble();
        return -1.0;
    };
    enter(leaf, "NC_JF", 1000);
    EXPECT_DOUBLE_EQ(at("1001,100101", "YE_JF"), 1000);
    EXPECT_DOUBLE_EQ(at("1001", "NC_JF"), 1000);
    EXPECT_DOUBLE_EQ(at("1", "YE_JF"), 1000);
    // A credit movement reduces the debit balance: 1000 - 300 = 700, at the leaf and in class 1
    // alike.
    enter(leaf, "LJ_DF", 300);
    EXPECT_DOUBLE_EQ(at("1001,100101", "YE_JF"), 700);
    EXPECT_DOUBLE_EQ(at("1", "YE_JF"), 700);
    // This brings class 1 to 700 + 4300 = 5000, the assets compared further down.
    enter(sibling, "NC_JF", 4300);
    // A credit account with a debit amount only shows it on the debit side.
    enter(payable, "NC_JF", 200);
    EXPECT_DOUBLE_EQ(at("2202", "YE_JF"), 200);
    EXPECT_TRUE(lines.value(payable, "YE_DF").isNull());
    // Row 1 + 3 is the line of class 2, the fifth one added. Its amount must become null and not 0
    // once no child holds a value.
    enter(payable, "NC_JF", 0);
    EXPECT_TRUE(lines.value(1 + 3, "NC_JF").isNull()); // class 2 emptied again
    enter(payable, "NC_DF", 3000);
    enter(equity, "NC_DF", 2000);
    // The two sides meet at 5000 = 3000 + 2000.
    TrialBalance t = trialBalance(lines);
    EXPECT_DOUBLE_EQ(t.assets, 5000);
    EXPECT_DOUBLE_EQ(t.liabilities, 3000);
    EXPECT_DOUBLE_EQ(t.equity, 2000);
    EXPECT_TRUE(t.balanced());
    // A difference of 0.004 still counts as balanced, while the difference of 1 entered next does
    // not.
    enter(equity, "NC_DF", 2000.004);
    EXPECT_TRUE(trialBalance(lines).balanced());
    enter(equity, "NC_DF", 1999);
    EXPECT_FALSE(trialBalance(lines).balanced());
}

// The member is disabled (QY_FLAG is F) and must still take the level's discount, 95 in place of
// 100. The level row exists in memory only, so the push has to read it from the dataset.
TEST_P(OrgRules, MemberLevelPushReachesEveryMemberOfTheLevel)
{
    c().exec("update BM_WLDW set HYJB='1',SYZK=100,QY_FLAG='F' where BM='T02'");
    db::Dataset levels(c(), "BM_HYJB", {"BM"});
    levels.load("select * from BM_HYJB where 1=0");
    const int r = levels.appendRow();
    for (const auto &[k, v] : std::initializer_list<std::pair<const char *, QVariant>>{
             {"BM", "1"}, {"ZK", 95}, {"JG", "会员价"}, {"SB_FLAG", "T"}, {"SJ_FLAG", "F"}})
        levels.setValue(r, k, v);
    pushMemberLevels(c(), levels);
    EXPECT_DOUBLE_EQ(partner("T02", "SYZK"), 95);
    EXPECT_EQ(c().scalar("select SJ_FLAG from BM_WLDW where BM='T02'").toString(), "F");
}

// Runs the suite once on each database. GoogleTest expands the parameters when the program starts,
// so the test defined further down on the same fixture is included.
INSTANTIATE_TEST_SUITE_P(Kinds, OrgRules, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace

#include "masterdata/QC_Documents.h"

namespace {

// Posts through the services used for whole documents: start, fill, save, audit, unaudit. The
// session is filled by hand in place of a login, and it must outlive both services.
TEST_P(OrgRules, OpeningDocumentsPostThroughTheDocumentFrame)
{
    business::DocumentSession s;
    s.connection = &c();
    s.login.LoginName = QStringLiteral("admin");
    s.login.OperatorName = QStringLiteral("管理员");
    s.login.OperatorCode = QStringLiteral("0001");
    s.login.OperatorID = QStringLiteral("01");
    s.options.PriceDecimals = 2;

    OpeningStockService stock(s);
    // A new document already has its first line, which is why the values go to row 0 without
    // appending one.
    stock.startNew(QStringLiteral("QK0001"));
    stock.header().setValue(0, "BMBM", "9101");
    db::Dataset &sl = *stock.lines();
    sl.setValue(0, "SPBM", "G9");
    sl.setValue(0, "SPMC", "测试商品");
    sl.setValue(0, "SL", 10);
    sl.setValue(0, "JE", 50);
    ASSERT_TRUE(stock.save().saved());
    // The summary ZY was not entered: saving composes it from the product name of the line.
    EXPECT_EQ(c().scalar("select ZY from QCKCD_ZB where ID='QK0001'").toString(), "期初库存[测试商品]");
    stock.audit();
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='9101' and SPBM='G9'"), 10);
    // No price was entered either. The average cost is amount by quantity, 50 / 10 = 5.
    EXPECT_DOUBLE_EQ(value("select CBJJ from KC_KCDTB where BMBM='9101' and SPBM='G9'"), 5);
    stock.unaudit();
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='9101' and SPBM='G9'"), 0);

    OpeningBalanceService balances(s);
    balances.startNew(QStringLiteral("QW0001"));
    db::Dataset &bl = *balances.lines();
    // The line leaves out the handler's name JBRMC, which the first save must refuse. WJS is
    // missing too and is filled in by the service as 1000 - 300 = 700.
    for (const auto &[k, v] : std::initializer_list<std::pair<const char *, QVariant>>{
             {"DWBM", "T02"}, {"DWMC", "单位T02"}, {"KXLX", "会员充值"}, {"YJS", 1000}, {"EJS", 300}, {"BMBM", "9101"}})
        bl.setValue(0, k, v);
    auto refused = balances.save();
    // This has to be an assert: after a successful save there would be no refusal to read the text
    // from.
    ASSERT_FALSE(refused.saved());
    EXPECT_EQ(refused.refusal->text, "当前行的[经办人]还没有填写呢！");
    bl.setValue(0, "JBRMC", "张三");
    ASSERT_TRUE(balances.save().saved());
    EXPECT_DOUBLE_EQ(value("select WJS from QCWLD_MX where ID='QW0001'"), 700);
    balances.audit();
    EXPECT_DOUBLE_EQ(partner("T02", "CARD_YE"), 700);
    // Money paid in by a member is owed to him, so the 700 lowers WLYE, as in the direct posting
    // test.
    EXPECT_DOUBLE_EQ(partner("T02", "WLYE"), -700);
    balances.unaudit();
    EXPECT_DOUBLE_EQ(partner("T02", "CARD_YE"), 0);
}

} // namespace
