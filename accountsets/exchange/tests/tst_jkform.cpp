/*
 * Runs the exchange form from both ends: a store and its head office are two separate account
 * sets, filled by the fixture with one sale that should travel and one that should not. The first
 * test carries the store's day to the head office in a keyed file, the second uploads it over a
 * direct connection, and the third brings the head office's base data back to the store. In each,
 * a data module is logged in for one side before the form is created, dialogs are scripted before
 * the button is clicked, and results are read from the form's memo and the receiving database.
 * Repeated runs check that nothing is counted twice.
 */
#include "accountsets/Windows.h"
#include "accountsets/exchange/ExchangeFile.h"
#include "accountsets/exchange/HeadOffice.h"
#include "accountsets/exchange/StoreRole.h"
#include "accountsets/exchange/ZT_JKForm.h"
#include "core/DMForm.h"
#include "core/UserManagerForm.h"
#include "platform/crypto/Secrets.h"
#include "platform/ini/IniFile.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using db::Kind;
using namespace zt;

namespace {

const QString JK = QStringLiteral("JK");
// Chinese characters in the key make sure it survives being stored and read back at both ends as
// text beyond ASCII.
const QString StoreKey = QStringLiteral("二店的数据密钥2026");

// A store (department 02) and its head office, each an account set of the kind.
class JkFormTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        crypto::setSecretKeyFile(dir.filePath(QStringLiteral("mine.key")));
        store = rtest::TestAccountSet::create(GetParam(), false);
        hq = rtest::TestAccountSet::create(GetParam(), false);
        // The head office has to know department 02, because its grid of stores is searched for
        // that code and the file is received under it.
        hq->connection().exec(QStringLiteral("insert into BM_BM(BM,MC,CC) values('02','二店',0)"));
        hq->connection().exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values('C1','会员甲',3)"));
        db::Connection &s = store->connection();
        s.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,DJRQ) values('C1','会员甲',3,?)"), {day(9)});
        // X1 and X2 fall within the same day, but X2 has SH 'F'. The tests expect a single
        // document to travel, so a count of 2 would mean X2 had slipped through.
        s.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values('X1',?,'02','C1',30,30,'T'),('X2',?,'02','C1',5,5,'F')"),
               {day(10), day(11)});
        // Two pieces of G1 for 30 in all; this quantity of 2 is what the stock and detail checks
        // look for at the head office.
        s.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values('X1',1,'G1',2,30,12)"));
        file = dir.filePath(businessFileName(QStringLiteral("02")));
    }
    void TearDown() override { crypto::setSecretKeyFile(QString()); }
    // Goes through the store's connection to get the date in the form its database expects, so the
    // store must be created first. The day equals the login's ServerDate and the dates set in the
    // pickers.
    QVariant day(int hour) { return store->connection().toDb(QDateTime(QDate(2026, 12, 1), QTime(hour, 0))); }
    // The data module of one side, logged in.
    std::unique_ptr<TFormDM> logIn(rtest::TestAccountSet &set, int ztType, const QString &dept)
    {
        // Each side works in its own program folder, with its own connection to the account set.
        // The form is created without arguments, so the returned module must exist before it and
        // outlive it.
        auto dm = std::make_unique<TFormDM>(set.programFolder());
        dm->MainConnection.open(set.params());
        // The type decides which tabs the form offers: 1 is used for the store and 0 for the head
        // office.
        dm->Login.ZTType = ztType;
        dm->Login.OperatorDept = dept;
        dm->Login.ServerDate = QDate(2026, 12, 1);
        return dm;
    }
    static QString memo(TFormZT_JK &w, int tab) { return w.memo(tab)->toPlainText(); }
    static int storeRow(TFormZT_JK &w, const QString &code)
    {
        // In this grid column 0 holds the tick, 1 the store's code and 3 its data file. A code
        // that is not found gives -1, which callers must check before using the row.
        for (int row = 0; row < w.storeGrid()->rowCount(); ++row)
            if (w.storeGrid()->item(row, 1)->text() == code)
                return row;
        return -1;
    }
    // A NULL reads as 0 here, so a check against 0 does not tell an empty value from a true zero.
    double hqValue(const QString &sql) { return hq->connection().scalar(sql).toDouble(); }

    // Declared before the account sets so that it is destroyed after them; the key file and the
    // exchanged files lie in it.
    QTemporaryDir dir;
    std::unique_ptr<rtest::TestAccountSet> store, hq;
    QString file;
};

} // namespace

TEST_P(JkFormTest, AStoreExportsItsDayAndTheHeadOfficeReceivesItOnceAndOnlyCleanRunsSaySo)
{
    {
        // The store's module and form live in this block only and are gone before the head office
        // logs in below, so the two sides never share the process at the same time.
        auto dm = logIn(*store, 1, QStringLiteral("02"));
        // The store gives no department code with its own key. The head office later files the
        // same text under 02, and the two texts must match for the file to open.
        setStoreKeyText(*dm->DefaultIni, QString(), StoreKey);
        ScopedScriptedDialogs dialogs;
        TFormZT_JK w;
        // A store sees its own tabs only, whatever tab was left open.
        EXPECT_EQ(w.pages()->currentIndex(), 2);
        EXPECT_FALSE(w.pages()->isTabVisible(0));
        EXPECT_FALSE(w.pages()->isTabVisible(1));
        w.CheckBox1Click(true);
        w.findChild<QLineEdit *>(QStringLiteral("LabeledEdit3"))->setText(file);
        // Both ends of the range are the same day. X1 was sold at 10:00, so the last day must
        // count as a whole and not end at its midnight.
        w.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_rq21"))->setDate(QDate(2026, 12, 1));
        w.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_rq22"))->setDate(QDate(2026, 12, 1));
        dialogs->expectMessage(QStringLiteral("导出成功！"), QStringLiteral("提示："), ui::Button::Ok);
        // The click returns true only for a run without trouble, in step with the success message
        // scripted just before it.
        EXPECT_TRUE(w.BitBtn31Click());
        EXPECT_TRUE(memo(w, 2).contains(QStringLiteral("销售出库单: 1 条"))) << memo(w, 2).toStdString();
        EXPECT_TRUE(memo(w, 2).contains(QStringLiteral("往来单位: 1 条")));
        // The ticks are kept in the account set.
        EXPECT_EQ(store->connection().scalar(QStringLiteral("select IsExecute from GG_TB_ZB where TableName='XSD_ZB'")).toString(),
                  QStringLiteral("T"));
    }
    auto dm = logIn(*hq, 0, QStringLiteral("01"));
    ScopedScriptedDialogs dialogs;
    TFormZT_JK w;
    EXPECT_EQ(w.pages()->currentIndex(), 0);
    EXPECT_FALSE(w.pages()->isTabVisible(2));
    w.CheckBox1Click(true);
    const int row = storeRow(w, QStringLiteral("02"));
    ASSERT_GE(row, 0);
    w.storeGrid()->item(row, 3)->setText(file); // a file ticks its store
    EXPECT_EQ(w.storeGrid()->item(row, 0)->checkState(), Qt::Checked);

    // Without the store's key at the head office nothing is taken.
    dialogs->expectMessage(QStringLiteral("接收结束，有未能接收的门店或单据"), ui::Button::Ok);
    EXPECT_FALSE(w.BitBtn11Click());
    EXPECT_TRUE(memo(w, 0).contains(QStringLiteral("<02-二店> 数据密钥还没有设置！")));
    // Another key: the file is refused.
    setStoreKeyText(*dm->DefaultIni, QStringLiteral("02"), QStringLiteral("another key text"));
    dialogs->expectMessage(QStringLiteral("接收结束，有未能接收的门店或单据"), ui::Button::Ok);
    EXPECT_FALSE(w.BitBtn11Click());
    EXPECT_TRUE(memo(w, 0).contains(QStringLiteral("<02-二店> 打开上传数据文件失败！")));
    // The refused file must not leave part of its documents behind.
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB")), 0);

    setStoreKeyText(*dm->DefaultIni, QStringLiteral("02"), StoreKey);
    // The same file is received twice. Both runs end in success, but only the first reports a
    // sale. The second check also needs the memo to start afresh, or the line from the first run
    // would still be there.
    for (int run = 0; run < 2; ++run) {
        dialogs->expectMessage(QStringLiteral("接收成功！"), QStringLiteral("提示："), ui::Button::Ok);
        EXPECT_TRUE(w.BitBtn11Click());
        EXPECT_EQ(memo(w, 0).contains(QStringLiteral("销售出库单: 1 条")), run == 0) << memo(w, 0).toStdString();
        EXPECT_TRUE(memo(w, 0).contains(QStringLiteral("接收<<02-二店>>数据开始==========")));
    }
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB where ID='X1'")), 1);
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from JK_JSRZ where MDBM='02'")), 1);
    // The sale of 2 pieces takes the stock from nothing to -2. Had the second run posted it again,
    // this would be -4.
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='02' and SPBM='G1'")), -2);

    // A ticked store whose file is gone spoils the run's success.
    const int other = storeRow(w, QStringLiteral("0101"));
    ASSERT_GE(other, 0);
    w.storeGrid()->item(other, 3)->setText(dir.filePath(QStringLiteral("missing.db")));
    dialogs->expectMessage(QStringLiteral("接收结束，有未能接收的门店或单据"), ui::Button::Ok);
    // Store 02 is still ticked, and its file was accepted again just before, so the missing file
    // alone turns the result to false.
    EXPECT_FALSE(w.BitBtn11Click());
    EXPECT_TRUE(memo(w, 0).contains(QStringLiteral("> 上传数据文件不存在！")));
    // Closing keeps the stores' files.
    w.close();
    EXPECT_EQ(hq->connection().scalar(QStringLiteral("select DataFile from BM_BM where BM='02'")).toString(), file);
}

TEST_P(JkFormTest, TheUploadOfTheSameDaysSendsNothingTwiceAndReportsADocumentChangedSince)
{
    // The upload talks to the head office's server directly, so the SQLite round of this test is
    // left out after the fixture is set up.
    if (GetParam() != Kind::PostgreSQL)
        GTEST_SKIP() << "the head office's server is PostgreSQL";
    auto dm = logIn(*store, 1, QStringLiteral("02"));
    const db::ConnectionParams p = hq->params();
    // The store's own login at the head office.
    zt::registerWindows();
    const QString login = QStringLiteral("shop02_%1").arg(QCoreApplication::applicationPid());
    hq->connection().exec(QStringLiteral("drop role if exists ") + login);
    // The store logs in with Store rights and not as the owner, so the upload has to manage with
    // what that role may do.
    core::createServerLogin(hq->connection(), login, QStringLiteral("shop02-pw"), core::LoginRights::Store);
    rtest::DroppedRoles drop(hq->connection(), {login, zt::storeGroupRole(hq->connection())});
    dm->DefaultIni->writeString(JK, QStringLiteral("Server"), p.host + QStringLiteral(",%1").arg(p.port));
    dm->DefaultIni->writeString(JK, QStringLiteral("User"), login);
    dm->DefaultIni->writeString(JK, QStringLiteral("Password"), crypto::sealSecret(QStringLiteral("shop02-pw")));
    dm->DefaultIni->writeString(JK, QStringLiteral("Dbname"), p.database);
    ScopedScriptedDialogs dialogs;
    TFormZT_JK w;
    w.CheckBox1Click(true);
    for (const char *picker : {"DateTimePicker_rq21", "DateTimePicker_rq22"})
        w.findChild<QDateEdit *>(QLatin1String(picker))->setDate(QDate(2026, 12, 1));
    // The first upload sends X1; the second finds it already there, sends nothing and still counts
    // as a success.
    for (int run = 0; run < 2; ++run) {
        dialogs->expectMessage(QStringLiteral("自动上传成功！"), QStringLiteral("提示："), ui::Button::Ok);
        EXPECT_TRUE(w.BitBtn32Click());
        EXPECT_EQ(memo(w, 2).contains(QStringLiteral("销售出库单: 1 条")), run == 0) << memo(w, 2).toStdString();
    }
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB")), 1);
    // X1 has YJS and XJS both at 30, and the balance checked here stays 0. LJXF must show 30 for
    // the one sale; posting it twice would give 60.
    EXPECT_EQ(hqValue(QStringLiteral("select YINSYE from BM_WLDW where BM='C1'")), 0);
    EXPECT_EQ(hqValue(QStringLiteral("select LJXF from BM_WLDW where BM='C1'")), 30);
    // The form closes its connection once an upload ends, so it does not hold on to the head
    // office's server between clicks.
    EXPECT_FALSE(w.headOffice().isOpen());

    // Only the detail line changes, from 2 to 3, while the header of X1 stays as it was. The
    // comparison with the head office must therefore cover the detail lines too.
    store->connection().exec(QStringLiteral("update XSD_MX set SL=3 where ID='X1'"));
    dialogs->expectMessage(QStringLiteral("上传结束，有上传后被修改的单据"), ui::Button::Ok);
    EXPECT_FALSE(w.BitBtn32Click());
    EXPECT_TRUE(memo(w, 2).contains(QStringLiteral("销售出库单[X1]上传后已被修改，总店保留已接收的单据！")));
    // Still 2: a sum of 3 would mean the document had been replaced, and 5 that the changed line
    // had been added to the old one.
    EXPECT_EQ(hqValue(QStringLiteral("select sum(SL) from XSD_MX")), 2);
}

TEST_P(JkFormTest, TheHeadOfficesBaseDataReachesTheStoreKeepingItsNewMember)
{
    const QString base = dir.filePath(baseFileName());
    // G1 exists in the head office's product table only, so finding it at the store later proves
    // that the table was received.
    hq->connection().exec(QStringLiteral("insert into BM_SP(BM,MC) values('G1','总店商品')"));
    {
        auto dm = logIn(*hq, 0, QStringLiteral("01"));
        ScopedScriptedDialogs dialogs;
        TFormZT_JK w;
        w.pages()->setCurrentIndex(1);
        w.CheckBox1Click(true);
        w.findChild<QLineEdit *>(QStringLiteral("LabeledEdit2"))->setText(base);
        // The base-data key is asked for once, then kept.
        dialogs->expectInput(QStringLiteral("总店基础数据的数据密钥："), QStringLiteral("chain-base-2026"));
        dialogs->expectMessage(QStringLiteral("导出成功！"), QStringLiteral("提示："), ui::Button::Ok);
        EXPECT_TRUE(w.BitBtn21Click());
        EXPECT_TRUE(memo(w, 1).contains(QStringLiteral("往来单位: 1 条"))) << memo(w, 1).toStdString();
    }
    // C9 is known only to the store. Replacing the whole table with the file's rows would lose
    // this member.
    store->connection().exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values('C9','门店新会员',3)"));
    auto dm = logIn(*store, 1, QStringLiteral("02"));
    ScopedScriptedDialogs dialogs;
    TFormZT_JK w;
    w.pages()->setCurrentIndex(3);
    w.CheckBox1Click(true);
    auto *file4 = w.findChild<QLineEdit *>(QStringLiteral("LabeledEdit4"));
    file4->setText(dir.filePath(QStringLiteral("none.db")));
    dialogs->expectMessage(QStringLiteral("[接收数据文件]不存在。请重新设置！"), ui::Button::Ok);
    // The missing file is reported before any key is asked for: no input is scripted for this
    // click.
    EXPECT_FALSE(w.BitBtn41Click());
    file4->setText(base);
    // Another key: the file is refused and nothing changes.
    dialogs->expectInput(QStringLiteral("总店基础数据的数据密钥："), QStringLiteral("not-the-chains"));
    dialogs->expectMessage(QStringLiteral("校验不符"), ui::Button::Ok);
    EXPECT_FALSE(w.BitBtn41Click());
    // The wrong key must be noticed before the first table is touched.
    EXPECT_EQ(store->connection().scalar(QStringLiteral("select count(*) from BM_SP where BM='G1'")).toInt(), 0);
    // A key that did not fit is not kept: asked again.
    dialogs->expectInput(QStringLiteral("总店基础数据的数据密钥："), QStringLiteral("chain-base-2026"));
    // One question before anything is replaced: No leaves everything.
    dialogs->expectMessage(QStringLiteral("商品资料(BM_SP)：本店 0 条，文件中 1 条"), ui::Button::No);
    // Answering No returns false like a failure, although the key was right this time.
    EXPECT_FALSE(w.BitBtn41Click());
    EXPECT_EQ(store->connection().scalar(QStringLiteral("select count(*) from BM_SP where BM='G1'")).toInt(), 0);
    // The key is asked for once more, since the run answered with No did not keep it either. Only
    // a completed receipt stores it.
    dialogs->expectInput(QStringLiteral("总店基础数据的数据密钥："), QStringLiteral("chain-base-2026"));
    dialogs->expectMessage(QStringLiteral("接收将用数据文件中的数据替换本店的以下数据表："), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("接收成功！"), QStringLiteral("提示："), ui::Button::Ok);
    EXPECT_TRUE(w.BitBtn41Click());
    // The store files the base-data key under the name 总店, apart from its own key.
    EXPECT_EQ(storeKeyText(*dm->DefaultIni, QStringLiteral("总店")), QStringLiteral("chain-base-2026"));
    EXPECT_EQ(store->connection().scalar(QStringLiteral("select MC from BM_SP where BM='G1'")).toString(), QStringLiteral("总店商品"));
    // C1 comes from the file and C9 was kept from the store, which makes 2. A result of 1 would
    // mean that the new member was lost.
    EXPECT_EQ(store->connection().scalar(QStringLiteral("select count(*) from BM_WLDW where BM in ('C1','C9')")).toInt(), 2);
}

// Without this line the TEST_P cases above would not run at all. Each one is run once for SQLite
// and once for PostgreSQL, with kindName supplying the suffix in the test's name.
INSTANTIATE_TEST_SUITE_P(Kinds, JkFormTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
