// A store's login at a PostgreSQL head office, used as a store would and as
// someone holding the store machine's settings might in psql.
#include "accountsets/Upgrade.h"
#include "accountsets/Windows.h"
#include "accountsets/exchange/BaseData.h"
#include "accountsets/exchange/BusinessExport.h"
#include "accountsets/exchange/ExchangeList.h"
#include "accountsets/exchange/HeadOffice.h"
#include "accountsets/exchange/StoreRole.h"
#include "core/Passwords.h"
#include "core/UserManagerForm.h"
#include "platform/crypto/Secrets.h"
#include "platform/ini/IniFile.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zt;

namespace {

// The day on which the store's documents in the upload test are dated. It serves there as the
// server date and as both ends of the range, so the three have to stay the same.
const QDate kDay(2026, 12, 27);

// Works with two views of one head-office database. owner is the account set's own connection,
// used to prepare and to inspect; the store's connection is opened from the settings in ini, as
// connect does it. A test changes who logs in by calling useLogin before connect.
class StoreRoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
        zt::registerWindows(); // the store login's rights come with the account-set library
        // The key file is set before useLogin runs further down, because the login's password is
        // sealed into the settings there. It lies in the temporary home and is unset again in
        // TearDown.
        crypto::setSecretKeyFile(home.file(QStringLiteral("mine.key")));
        hqSet = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
        owner = &hqSet->connection();
        // PostgreSQL roles belong to the whole server and not to one database, so the process id
        // keeps test runs at the same time apart. The drop below removes a role left by an earlier
        // run with the same id.
        role = QStringLiteral("shop01_%1").arg(QCoreApplication::applicationPid());
        owner->exec(QStringLiteral("drop role if exists ") + role);
        core::createServerLogin(*owner, role, password, core::LoginRights::Store);
        // The list also names the group role that store logins share, so that it does not stay on
        // the server after the test.
        dropped = std::make_unique<rtest::DroppedRoles>(*owner, QStringList{role, storeGroupRole(*owner)});
        // Gives the head office things a store must not touch: K2's debt of 300, store 02's stock
        // and its sale O1 with a receipt-log row. Of the two cards only C001 has a password, which
        // the download test needs later.
        run(*owner, {
            "delete from BM_WLDW", "delete from KC_KCDTB", "delete from BM_YG", "delete from HY_CARD", "delete from BM_SP",
            "insert into BM_WLDW(BM,MC,DWLX,YINSYE,YUSYE,WLYE,CARD_YE,CARD_CZ,LJXF) values('M1','会员甲',3,0,0,0,50,0,0),"
            "('K2','客户乙',4,300,0,300,0,0,0)",
            "insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('02','G1',40,240,6)",
            "insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,EJS,WJS,SH) values('O1','2026-12-20 10:00:00','02','K2',300,0,0,300,'T')",
            "insert into BM_SP(BM,MC,LSJ) values('G1','商品一',12)",
            "insert into HY_CARD(CARD,KHBM,MM) values('C001','M1','$argon2id$hq-card'),('C002','M1',null)",
            "insert into JK_JSRZ(MDBM,TableName,YDJID,DJID,ZY) values('02','XSD_ZB','O1','O1','x')",
            "insert into DJQ_ZB(PH,MC,MZ) values('B1','十元券',10)",
            "insert into DJQ_MX(PH,HM,ZT) values('B1','Q001',0)",
        });
        // H01 has every right and a known password. The tests use it to show that neither can be
        // read through the store login or reaches the store.
        owner->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,MM,QX_CD) values('H01','总店会计','hq',?,'ALL')"),
                    {ProtectPassword(QStringLiteral("hq-secret"))});
        owner->exec(QStringLiteral("update GG_XTBL set AdminPassword=?"), {ProtectPassword(QStringLiteral("admin-secret"))});
        ini = std::make_unique<ini::IniFile>(home.file(QStringLiteral("Default.ini")));
        const db::ConnectionParams p = hqSet->params();
        // Host and port go into one setting, separated by a comma.
        ini->writeString(QStringLiteral("JK"), QStringLiteral("Server"), QStringLiteral("%1,%2").arg(p.host).arg(p.port));
        ini->writeString(QStringLiteral("JK"), QStringLiteral("Dbname"), p.database);
        useLogin(role, password);
    }
    void TearDown() override
    {
        // The role guard works through a reference to owner's connection, which hqSet owns, so it
        // has to finish while hqSet is still alive.
        dropped.reset(); // before the database goes
        crypto::setSecretKeyFile(QString());
    }
    static void run(db::Connection &c, std::initializer_list<const char *> sql)
    {
        for (const char *s : sql)
            c.exec(QString::fromUtf8(s));
    }
    // Replaces the login in the settings only. A connection that is already open keeps its old
    // user; the next connect uses the new one.
    void useLogin(const QString &user, const QString &pw)
    {
        ini->writeString(QStringLiteral("JK"), QStringLiteral("User"), user);
        ini->writeString(QStringLiteral("JK"), QStringLiteral("Password"), crypto::sealSecret(pw));
    }
    static HeadOfficeLink link()
    {
        HeadOfficeLink l;
        // Accepts any server name after trimming it and turning it to lower case, so connecting
        // depends on no outside lookup.
        l.resolve = [](QString &s) {
            s = s.trimmed().toLower();
            return true;
        };
        return l;
    }
    // The store's own connection, as its machine opens it.
    bool connect(db::Connection &c) { return ConnectHeadOffice(c, *ini, link()); }
    QString hqText(const QString &sql) { return owner->scalar(sql).toString(); }

    rtest::TempHome home;
    std::unique_ptr<rtest::TestAccountSet> hqSet;
    db::Connection *owner = nullptr;
    // Declared after hqSet, so it is also destroyed before it if a test ends without the reset in
    // TearDown.
    std::unique_ptr<rtest::DroppedRoles> dropped;
    std::unique_ptr<ini::IniFile> ini;
    QString role;
    // Contains a single quote, so creating the role and logging in both work only if the password
    // is quoted correctly.
    const QString password = QStringLiteral("Sh0p-01'pw");
};

} // namespace

// Tries statements one by one over a store connection, then looks through owner to see that the
// data is unchanged. At the end it checks that the head office can still do the same kind of work
// and that tables made later stay closed to the store.
TEST_F(StoreRoleTest, EveryStatementBeyondTheStoresUploadIsRefused)
{
    db::Connection store;
    {
        ScopedScriptedDialogs dialogs;
        // An assertion and not an expectation, because without an open connection the errors
        // expected below would prove nothing about rights.
        ASSERT_TRUE(connect(store));
    }
    // The server checks the password: another one does not open.
    {
        // Starts from the parameters of the working connection, so the password is the only
        // difference and the only possible cause of the refusal.
        db::ConnectionParams p = store.params();
        p.password = QStringLiteral("not-the-password");
        db::Connection other;
        EXPECT_THROW(other.open(p), db::DbError);
    }
    // The stored password text is kept for a comparison later, since the update in the list would
    // replace it.
    const QString before = hqText(QStringLiteral("select AdminPassword from GG_XTBL"));
    // The first text says what is attempted and is printed when a statement gets through. Names
    // are in lower case because PostgreSQL folds unquoted names, so gg_xtbl is the GG_XTBL used
    // elsewhere.
    const struct {
        const char *what, *sql;
    } refused[] = {
        {"read the administrator's password", "select adminpassword from gg_xtbl"},
        {"read the options", "select * from gg_xtbl"},
        {"read staff passwords", "select bm,mm from bm_yg"},
        {"read staff rights", "select bm,qx_cd from bm_yg"},
        {"read card passwords", "select card,mm from hy_card"},
        {"read group rights", "select qx_cd from bm_qxz"},
        {"set the administrator's password", "update gg_xtbl set adminpassword='$argon2id$v=19$m=65536,t=2,p=1$x$y'"},
        {"zero every balance", "update bm_wldw set yinsye=0,wlye=0"},
        {"rename a partner", "update bm_wldw set mc='x'"},
        {"rewrite every stock row", "update kc_kcdtb set kcsl=0"},
        {"invent stock", "insert into kc_kcdtb(bmbm,spbm,kcsl,kcje,cbjj) values('02','G9',99,99,1)"},
        {"rewrite the receipt log", "update jk_jsrz set zy='x'"},
        {"clear the receipt log", "delete from jk_jsrz"},
        {"change another store's document", "update xsd_zb set zje=0"},
        {"settle another store's document", "update xsd_zb set ejs=300,wjs=0 where id='O1'"},
        {"use a coupon by hand", "update djq_mx set zt=1"},
        {"change a staff password", "update bm_yg set mm='x'"},
        {"add staff", "insert into bm_yg(bm,mc) values('X1','x')"},
        {"change rights", "update bm_qxz set qx_cd='x'"},
        {"delete a document", "delete from xsd_zb"},
        {"drop a table", "drop table bm_wldw"},
        {"alter a table", "alter table bm_wldw add column x int"},
        {"create a table", "create table jk_x(a int)"},
        {"truncate", "truncate table bm_wldw"},
        {"read the guard's claims", "select * from ravelo_guard.claim"},
        {"forge a claim", "insert into ravelo_guard.claim values(pg_current_xact_id(),'P','K2','')"},
    };
    for (const auto &r : refused)
        EXPECT_THROW(store.exec(QString::fromLatin1(r.sql)), db::DbError) << r.what;
    // As the group itself it is no more.
    store.exec(QStringLiteral("set role ") + storeGroupRole(*owner));
    EXPECT_THROW(store.exec(QStringLiteral("update bm_wldw set yinsye=0,wlye=0")), db::DbError);
    store.exec(QStringLiteral("reset role"));

    // An error alone does not show that the data stayed the same, so each target is read again
    // through owner. The count of 1 in KC_KCDTB also shows that the invented G9 row is not there.
    EXPECT_EQ(hqText(QStringLiteral("select AdminPassword from GG_XTBL")), before);
    EXPECT_EQ(hqText(QStringLiteral("select YINSYE from BM_WLDW where BM='K2'")).toDouble(), 300);
    EXPECT_EQ(hqText(QStringLiteral("select KCSL from KC_KCDTB where BMBM='02' and SPBM='G1'")).toDouble(), 40);
    EXPECT_EQ(hqText(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 1);
    EXPECT_EQ(hqText(QStringLiteral("select WJS from XSD_ZB where ID='O1'")).toDouble(), 300);
    EXPECT_EQ(hqText(QStringLiteral("select ZY from JK_JSRZ where YDJID='O1'")), QStringLiteral("x"));
    // The head office's own work is not held back by the guard.
    owner->exec(QStringLiteral("update BM_WLDW set YINSYE=YINSYE+1 where BM='K2'"));
    owner->exec(QStringLiteral("update KC_KCDTB set KCSL=KCSL+1"));
    // A table an upgrade adds later gives the store nothing.
    owner->exec(QStringLiteral("create table JK_LATER(A int)"));
    // The table was created after the login got its rights, so only a default privilege could open
    // it. The query below looks for the cause: it unpacks the default privileges of the database
    // and expects none for the login or its group.
    EXPECT_THROW(store.exec(QStringLiteral("select * from JK_LATER")), db::DbError);
    EXPECT_THROW(store.exec(QStringLiteral("insert into JK_LATER values(1)")), db::DbError);
    EXPECT_EQ(owner->scalar(QStringLiteral("select count(*) from pg_default_acl d, aclexplode(d.defaclacl) a "
                                           "where a.grantee in (select oid from pg_roles where rolname in (?,?))"),
                            {role, storeGroupRole(*owner)})
                  .toInt(),
              0);
}

// Both logins have correct passwords and could open the database. The refusal must therefore come
// from ConnectHeadOffice looking at what the login is, and it must tell the user which of the two
// reasons applies.
TEST_F(StoreRoleTest, ASuperuserOrTheTablesOwnerInTheSettingsIsRefused)
{
    const db::ConnectionParams p = hqSet->params();
    const QString ownerRole = QStringLiteral("hqowner_%1").arg(QCoreApplication::applicationPid());
    owner->exec(QStringLiteral("create role ") + ownerRole + QStringLiteral(" login password 'own-pw'"));
    rtest::DroppedRoles dropOwner(*owner, {ownerRole});
    // Owning a single table is enough to be refused; the role gets no other rights here. An owner
    // in PostgreSQL can change or drop its table and grant itself rights on it, whatever was
    // revoked.
    owner->exec(QStringLiteral("alter table GG_LOG owner to ") + ownerRole);
    const struct {
        QString user, password;
        const char *what;
    } cases[] = {
        {p.user, p.password, "是数据库的超级用户"},
        {ownerRole, QStringLiteral("own-pw"), "是总店账套数据表的所有者"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        useLogin(c.user, c.password);
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(QStringLiteral("总店数据库登录用户[") + c.user + QStringLiteral("]") + QString::fromUtf8(c.what),
                               QStringLiteral("提示："), ui::Button::Ok);
        db::Connection con;
        EXPECT_FALSE(connect(con));
        // The login itself would have succeeded, so it is checked that no open connection is left
        // behind for the caller.
        EXPECT_FALSE(con.isOpen());
        // Exactly one message, and asserted, because the next line reads the first element.
        ASSERT_EQ(dialogs->shown().size(), 1u);
        EXPECT_TRUE(dialogs->shown().front().text.contains(QStringLiteral("[数据库登录用户维护]")));
    }
    // PostgreSQL does not drop a role that still owns a table, so GG_LOG goes back before
    // dropOwner runs at the end of the test.
    owner->exec(QStringLiteral("alter table GG_LOG owner to current_user"));
}

// Sends one store day from SQLite to PostgreSQL twice, compares both sides, then fetches base data
// in the other direction, first with the default ticks and then with every table. All access to
// the head office goes through the store login; owner only reads the results.
TEST_F(StoreRoleTest, AStoresDayGoesUpAndBaseDataComesDownWithNothingButItsLogin)
{
    auto storeSet = rtest::TestAccountSet::create(db::Kind::SQLite, false);
    db::Connection &shop = storeSet->connection();
    // The rows are inserted directly, so the shop's balances are written as they stand after the
    // day's documents. For M1: card 50 + 120 = 170, LJXF 36 - 12 = 24, and YINSYE 0, since the 10
    // left open by the sale is covered by the receipt. G1 has 20 - 3 + 1 = 18 pieces worth 120 -
    // 18 + 6 = 108. The head office must reach the same figures from the documents alone.
    run(shop, {
        "delete from BM_WLDW", "delete from KC_KCDTB", "delete from BM_SP", "delete from BM_YG",
        "insert into BM_WLDW(BM,MC,DWLX,YINSYE,YUSYE,WLYE,CARD_YE,CARD_CZ,LJXF) values('M1','会员甲',3,0,120,-120,170,120,24)",
        "insert into BM_SP(BM,MC,LSJ,ZPCX) values('G1','商品一',10,'P01')",
        "insert into BM_ZPCX(BM,MC) values('P01','门店促销')",
        "insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','G1',18,108,6)",
        // The store's day: opening stock, a member's sale paid partly by a
        // coupon and settled later, a return and a recharge.
        "insert into QCKCD_ZB(ID,RQ,BMBM,SH) values('QC1','2026-12-27 08:00:00','01','T')",
        "insert into QCKCD_MX(ID,XH,SPBM,SL,JE) values('QC1',1,'G1',20,120)",
        "insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,BCJF,SH) values('X1','2026-12-27 09:00:00','01','M1',36,26,0,'T')",
        "insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values('X1',1,'G1',3,36,18)",
        "insert into XSD_JS(ID,XH,BM,MC,LX,JSJE,PH) values('X1',1,'1','现金',1,16,null),('X1',2,'5','代金券',4,10,'Q001')",
        "insert into XTD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values('R1','2026-12-27 10:00:00','01','M1',12,12,'T')",
        "insert into XTD_MX(ID,XH,SPBM,SL,JE,XSCB) values('R1',1,'G1',1,12,6)",
        "insert into CZD_ZB(ID,RQ,BMBM,DWBM,JE,ZS,HJ,SH) values('C1','2026-12-27 11:00:00','01','M1',100,20,120,'T')",
        "insert into SKD_ZB(ID,RQ,BMBM,DWBM,ZJE,YSE,BJ,SH) values('K1','2026-12-27 12:00:00','01','M1',10,10,'F','T')",
        "insert into SKD_MX(ID,XH,DJLX,DJID,XJS) values('K1',1,'XSD','X1',10)",
        "insert into DJQ_ZB(PH,MC,MZ) values('B1','十元券',10)",
        "insert into DJQ_MX(PH,HM,ZT,ID) values('B1','Q001',1,'X1')",
    });
    shop.exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,MM,QX_CD,BMBM) values('S01','收银员','cashier',?,'POS','01')"),
              {ProtectPassword(QStringLiteral("cashier-pw"))});

    db::Connection hq;
    {
        ScopedScriptedDialogs dialogs;
        ASSERT_TRUE(connect(hq));
    }
    ReplayOptions o;
    o.store = QStringLiteral("01");
    o.serverDate = kDay;
    o.from = o.to = kDay;
    std::vector<ExchangedTable> tables;
    // Only the five kinds of document that the day contains, in the order of their hours: opening
    // stock, sale, return, recharge, receipt.
    for (const char *t : {"QCKCD_ZB", "XSD_ZB", "XTD_ZB", "CZD_ZB", "SKD_ZB"})
        tables.push_back(*findExchanged(o.exchanged, QLatin1String(t)));
    // The second pass sends the same day again. It must also end clean and leave each figure below
    // as it was.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const UploadRun up = uploadBusinessData(shop, hq, tables, o, true);
        EXPECT_TRUE(up.clean()) << up.lines.join(QLatin1Char('|')).toStdString();
        // The line about one sale appears in the first pass only, when X1 is really taken.
        EXPECT_EQ(up.lines.join(QLatin1Char('|')).contains(QStringLiteral("销售出库单: 1 条")), pass == 0);
        // The head office holds what the store's documents say.
        const struct {
            const char *column, *row;
        } same[] = {
            {"KCSL", "select %1 from KC_KCDTB where BMBM='01' and SPBM='G1'"},
            {"KCJE", "select %1 from KC_KCDTB where BMBM='01' and SPBM='G1'"},
            {"CBJJ", "select %1 from KC_KCDTB where BMBM='01' and SPBM='G1'"},
            {"CARD_YE", "select %1 from BM_WLDW where BM='M1'"},
            {"CARD_CZ", "select %1 from BM_WLDW where BM='M1'"},
            {"YUSYE", "select %1 from BM_WLDW where BM='M1'"},
            {"YINSYE", "select %1 from BM_WLDW where BM='M1'"},
            {"WLYE", "select %1 from BM_WLDW where BM='M1'"},
            {"LJXF", "select %1 from BM_WLDW where BM='M1'"},
            {"ZT", "select %1 from DJQ_MX where HM='Q001'"},
            {"ID", "select %1 from DJQ_MX where HM='Q001'"},
        };
        // The column name is filled into its query, and both sides are compared as text, so one
        // loop covers amounts and the coupon's document id alike.
        for (const auto &s : same) {
            const QString sql = QString::fromLatin1(s.row).arg(QLatin1String(s.column));
            EXPECT_EQ(owner->scalar(sql).toString(), shop.scalar(sql).toString()) << sql.toStdString();
        }
        // Fixed figures back up the comparison, which alone would also pass if both sides were
        // wrong in the same way. The sale leaves 36 - 26 = 10 open and K1 pays it, so WJS is 0.
        // The log holds five rows after each pass, one for each document.
        EXPECT_EQ(hqText(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")).toDouble(), 18);
        EXPECT_EQ(hqText(QStringLiteral("select WJS from XSD_ZB where ID='X1'")).toDouble(), 0);
        EXPECT_EQ(hqText(QStringLiteral("select count(*) from JK_JSRZ where MDBM='01'")).toInt(), 5);
    }
    // Another store's rows stay as they were.
    EXPECT_EQ(hqText(QStringLiteral("select KCSL from KC_KCDTB where BMBM='02' and SPBM='G1'")).toDouble(), 40);

    // Down again with the default ticks: new prices arrive, the store's
    // cashier, stock, promotion and used coupon stay.
    std::vector<BaseTable> ticked;
    // Collects the tables that are ticked before anyone changes the list. Those the store keeps
    // for itself must not be among them, because this is the choice the download below works with.
    QStringList names;
    for (const ExchangeListRow &r : loadExchangeList(shop, {}))
        if (r.ticked)
            names << r.table;
    for (const char *mine : {"BM_YG", "BM_QXZ", "BM_ZPCX", "DJQ_ZB", "DJQ_MX", "KC_KCDTB"})
        EXPECT_FALSE(names.contains(QLatin1String(mine))) << mine;
    BaseDataOptions bo;
    bo.serverDate = kDay;
    std::vector<BaseTableCount> asked;
    // Records what the download asks about and agrees to it. The check that asked is not empty
    // shows that the question was put at all.
    bo.confirm = [&](const std::vector<BaseTableCount> &c) {
        asked = c;
        return true;
    };
    // Source and target have changed places compared with the upload: the head office comes first
    // and the shop is written to.
    const BaseDataRun down = downloadBaseData(hq, shop, chooseBaseTables(names), bo);
    EXPECT_TRUE(down.clean()) << down.failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(asked.empty());
    // The price changes from the shop's 10 to the head office's 12, while ZPCX keeps P01 although
    // the head office's row for G1 was inserted without it. The goods row is therefore merged and
    // not replaced as a whole.
    EXPECT_EQ(shop.scalar(QStringLiteral("select LSJ from BM_SP where BM='G1'")).toDouble(), 12);
    EXPECT_EQ(shop.scalar(QStringLiteral("select ZPCX from BM_SP where BM='G1'")).toString(), QStringLiteral("P01"));
    EXPECT_EQ(shop.scalar(QStringLiteral("select count(*) from BM_ZPCX")).toInt(), 1);
    EXPECT_EQ(shop.scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")).toDouble(), 18);
    EXPECT_EQ(shop.scalar(QStringLiteral("select ZT from DJQ_MX where HM='Q001'")).toInt(), 1);
    EXPECT_TRUE(PasswordMatches(QStringLiteral("cashier-pw"), shop.scalar(QStringLiteral("select MM from BM_YG where BM='S01'")).toString()));
    // The head office's cards arrive without their passwords: locked where
    // one is set, open where none is.
    EXPECT_EQ(shop.scalar(QStringLiteral("select MM from HY_CARD where CARD='C001'")).toString(), crypto::lockedPassword());
    EXPECT_TRUE(shop.scalar(QStringLiteral("select MM from HY_CARD where CARD='C002'")).isNull());

    // Everything ticked: the head office's staff member arrives, locked and
    // without rights; the store's own stays with its password.
    BaseDataOptions all = bo;
    // Uses the same options, so the confirm callback agrees again. Staff, coupons and promotions
    // are now part of the download, and the shop's own rows still have to survive it.
    const BaseDataRun full = downloadBaseData(hq, shop, baseTables(), all);
    EXPECT_TRUE(full.clean()) << full.failures.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(PasswordMatches(QStringLiteral("cashier-pw"), shop.scalar(QStringLiteral("select MM from BM_YG where BM='S01'")).toString()));
    // H01 opens neither with an empty password nor with the real one, so the row is locked and not
    // merely lacking a password. Its QX_CD is null although it is ALL at the head office.
    EXPECT_FALSE(PasswordMatches(QString(), shop.scalar(QStringLiteral("select MM from BM_YG where BM='H01'")).toString()));
    EXPECT_FALSE(PasswordMatches(QStringLiteral("hq-secret"), shop.scalar(QStringLiteral("select MM from BM_YG where BM='H01'")).toString()));
    EXPECT_TRUE(shop.scalar(QStringLiteral("select QX_CD from BM_YG where BM='H01'")).isNull());
    EXPECT_EQ(shop.scalar(QStringLiteral("select ZT from DJQ_MX where HM='Q001'")).toInt(), 1);
    EXPECT_EQ(shop.scalar(QStringLiteral("select count(*) from BM_ZPCX where BM='P01'")).toInt(), 1);
}

// Builds a login by hand with wide rights on the whole schema, runs the upgrade, and then tests it
// like a login made the narrow way. It must lose the wide rights but still be able to connect and
// read goods.
TEST_F(StoreRoleTest, TheUpgradeNarrowsAStoreLoginMadeWithEveryRight)
{
    const QString old = QStringLiteral("oldshop_%1").arg(QCoreApplication::applicationPid());
    owner->exec(QStringLiteral("drop role if exists ") + old);
    const QString schema = owner->scalar(QStringLiteral("select current_schema()")).toString();
    owner->exec(QStringLiteral("create role %1 login password 'old-pw'").arg(old));
    rtest::DroppedRoles dropOld(*owner, {old});
    owner->exec(QStringLiteral("grant connect on database %1 to %2").arg(hqSet->params().database, old));
    owner->exec(QStringLiteral("grant usage on schema %1 to %2").arg(schema, old));
    owner->exec(QStringLiteral("grant select, insert, update on all tables in schema %1 to %2").arg(schema, old));
    // Default privileges apply to tables that the granting role creates later. The same owner
    // creates JK_LATER2 further down, so the store could read that table if the upgrade left this
    // grant in place.
    owner->exec(QStringLiteral("alter default privileges in schema %1 grant select, insert, update on tables to %2").arg(schema, old));
    // Before the upgrade both logins are recognised as store logins, also the one that never went
    // through createServerLogin. The comparison includes the order of the names.
    EXPECT_EQ(storeLogins(*owner), (QStringList{old, role}));

    const UpgradeOutcome out = upgradeDatabase(*owner, nullptr, upgradeScript(db::Kind::PostgreSQL), QString());
    // Stops here if the upgrade fails and prints the statement and its error, since the checks
    // below only mean something after a complete upgrade.
    ASSERT_TRUE(out.ok) << out.statement.toStdString() << " " << out.error.toStdString();
    // From here the settings hold the old login, and connect opens the head office with it.
    useLogin(old, QStringLiteral("old-pw"));
    db::Connection store;
    {
        ScopedScriptedDialogs dialogs;
        ASSERT_TRUE(connect(store));
    }
    EXPECT_THROW(store.exec(QStringLiteral("select adminpassword from gg_xtbl")), db::DbError);
    EXPECT_THROW(store.exec(QStringLiteral("update bm_wldw set yinsye=0,wlye=0")), db::DbError);
    // The fixture put G1 into BM_SP, so at least one row must be visible. This guards against an
    // upgrade that simply takes everything away.
    EXPECT_GE(store.scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), 1); // its download still reads
    owner->exec(QStringLiteral("create table JK_LATER2(A int)"));
    EXPECT_THROW(store.exec(QStringLiteral("select * from JK_LATER2")), db::DbError);
    // The session ends before dropOld removes its role at the end of the test.
    store.close();
}
