/*
 * Checks the BLL_2 helpers for prices, cost departments, running programs, unpacking archives and
 * fingerprints. The database tests run once per kind on an account set that outlives the single
 * test, so their rows carry codes starting with T, which SetUp clears before the next test adds
 * its own. The other tests need no database: they compare literals or work in a temporary folder,
 * with a shell script standing in for the fingerprint program and passing data through one
 * exchange file.
 */
#include "SharedAccountSet.h"
#include "core/BusinessLookups.h"
#include "platform/ini/IniFile.h"
#include "testing/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

using db::Kind;

namespace {

TEST(PriceKinds, NamesColumnsAndPaymentKinds)
{
    EXPECT_EQ(BLL_2::PriceFieldOf(QStringLiteral("会员价")), QStringLiteral("HYJ"));
    EXPECT_EQ(BLL_2::PriceFieldOf(QStringLiteral("成本价")), QStringLiteral("CBJJ"));
    // The second argument is the answer for an unknown name; without it the fallback is LSJ.
    EXPECT_EQ(BLL_2::PriceFieldOf(QStringLiteral("协议价"), QStringLiteral("PFJ")), QStringLiteral("PFJ"));
    EXPECT_EQ(BLL_2::PriceFieldOf(QStringLiteral("协议价")), QStringLiteral("LSJ"));
    EXPECT_EQ(BLL_2::PriceKindNames(true), QStringLiteral("成本价,定价,批发价,零售价,会员价"));
    // A leading blank is ignored, so " 9" is found as 9, while a code without a name, such as 3 or
    // the empty text, gives an empty name.
    const std::pair<const char *, const char *> kinds[] = {
        {"0", "现金"}, {"2", "储值卡"}, {" 9", "多帐户"}, {"8", "积分兑现金"}, {"3", ""}, {"x", ""}, {"", ""}};
    for (const auto &[code, name] : kinds)
        EXPECT_EQ(BLL_2::PaymentKindName(QString::fromLatin1(code)).toStdString(), name) << code;
}

class BusinessLookups : public SharedAccountSet<BusinessLookups> {
protected:
    // openSet fills c, so it must precede the deletes. A test that writes T rows to another table
    // has to add that table to the list.
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        for (const char *sql : {"delete from BM_SP where BM like 'T%'", "delete from BM_BM where BM like 'T%'",
                                "delete from TJD_ZB where ID like 'T%'", "delete from TJD_MX where ID like 'T%'",
                                "delete from RKD_ZB where ID like 'T%'", "delete from RKD_MX where ID like 'T%'"})
            c->exec(QString::fromLatin1(sql));
    }
    // "yyyy-mm-dd" at midnight, or "yyyy-mm-ddThh:mm:ss".
    static QDateTime moment(const char *text)
    {
        const QString t = QString::fromLatin1(text);
        return t.contains(QLatin1Char('T')) ? QDateTime::fromString(t, Qt::ISODate)
                                            : QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
    }
    // Stores one price adjustment bill: a header with its own date rq, the validity from and to
    // and the audit flag sh, plus a single line setting LSJ of goods T01. A null dept is stored as
    // NULL, not as an empty string.
    void adjustment(const char *id, const char *dept, const char *rq, const char *from, const char *to, const char *sh,
                    double lsj)
    {
        c->exec(QStringLiteral("insert into TJD_ZB(ID,RQ,BMBM,SSSJ1,SSSJ2,SH) values(?,?,?,?,?,?)"),
                {QString::fromLatin1(id), c->toDb(QDateTime::fromString(QString::fromLatin1(rq), Qt::ISODate)),
                 dept ? QVariant(QString::fromLatin1(dept)) : QVariant(), c->toDb(moment(from)), c->toDb(moment(to)), QString::fromLatin1(sh)});
        c->exec(QStringLiteral("insert into TJD_MX(ID,XH,SPBM,LSJ) values(?,1,'T01',?)"), {QString::fromLatin1(id), lsj});
    }
};

TEST_P(BusinessLookups, GoodsPricesFallBackToTheListPrice)
{
    // HYJ is 0 here, so GoodsPrice answers with PRICE, 12.5, while LSJ has its own 11. GoodsValue
    // reads the same HYJ without that fallback and gives 0.
    c->exec(QStringLiteral("insert into BM_SP(BM,MC,PRICE,HYJ,LSJ) values('T01','甲',12.5,0,11)"));
    EXPECT_DOUBLE_EQ(BLL_2::GoodsPrice(*c, QStringLiteral("HYJ"), QStringLiteral("T01")), 12.5);
    EXPECT_DOUBLE_EQ(BLL_2::GoodsPrice(*c, QStringLiteral("LSJ"), QStringLiteral("T01")), 11);
    EXPECT_DOUBLE_EQ(BLL_2::GoodsValue(*c, QStringLiteral("HYJ"), QStringLiteral("T01")), 0);
    EXPECT_DOUBLE_EQ(BLL_2::GoodsValue(*c, QStringLiteral("PRICE"), QStringLiteral("none")), 0);
    EXPECT_THROW(BLL_2::GoodsValue(*c, QStringLiteral("PRICE from BM_SP;--"), QStringLiteral("T01")), std::invalid_argument);
}

TEST_P(BusinessLookups, SectionsKeepTheirStockInTheParent)
{
    c->exec(QStringLiteral("insert into BM_BM(BM,MC,LX,FL) values('T1','门店','自营','*')"));
    c->exec(QStringLiteral("insert into BM_BM(BM,MC,LX,FL) values('T101','财务科','科室','T1')"));
    // T101 is a section whose FL names T1, so it becomes T1; T9 has no row and comes back empty.
    // CostDept rewrites its argument, hence the fresh copy each round.
    for (const auto &[in, out] : {std::pair{"T101", "T1"}, {"T1", "T1"}, {"T9", ""}}) {
        QString code = QString::fromLatin1(in);
        BLL_2::CostDept(*c, code);
        EXPECT_EQ(code.toStdString(), out) << in;
    }
}

TEST_P(BusinessLookups, LatestAdjustmentInForceForTheDepartmentItsSectionsOrAll)
{
    adjustment("T1", "T1", "2026-05-01T10:00:00", "2026-05-01", "2026-05-31", "T", 9.5);
    adjustment("T2", "%", "2026-04-01T10:00:00", "2026-04-01", "2026-06-30", "T", 8.5);
    adjustment("T3", "T1", "2026-05-20T10:00:00", "2026-05-01", "2026-05-31", "F", 1); // not audited
    adjustment("T4", "T101", "2026-05-02T10:00:00", "2026-05-01", "2026-05-31", "T", 7.5); // a section of T1
    // T5 and T6 are dated after the other bills, so if a blank department meant all departments,
    // the cases for 28 May would not give 8.5.
    adjustment("T5", "", "2026-05-25T10:00:00", "2026-05-01", "2026-05-31", "T", 5.5);     // no department
    adjustment("T6", nullptr, "2026-05-26T10:00:00", "2026-05-01", "2026-05-31", "T", 5.0);
    // Two bills of one date: the later number wins, not the order rows come in.
    adjustment("T8", "T2", "2026-05-03T10:00:00", "2026-05-01", "2026-05-31", "T", 6.0);
    adjustment("T7", "T2", "2026-05-03T10:00:00", "2026-05-01", "2026-05-31", "T", 6.5);
    // Read as a pattern, T_ would also match T2, and bill T8 of 3 May would win with 6.0 instead
    // of 4.5.
    adjustment("T9", "T_", "2026-05-02T09:00:00", "2026-05-01", "2026-05-31", "T", 4.5); // "_" is no wildcard
    struct Case {
        const char *dept;
        QDate day;
        double price;
    };
    // The validity dates decide whether a bill counts, and its own date only ranks those that do:
    // T4 is dated 2 May, yet sets the price for T1 on 1 May. Bills reach from section to parent
    // but not down again, so T102 gets 8.5 from the bill for all, not 9.5 from T1. With no bill in
    // force, as on 1 July, the price is 0.
    for (const Case &k : {Case{"T1", QDate(2026, 5, 1), 7.5},   // its section's bill is the latest
                          Case{"T101", QDate(2026, 5, 10), 7.5}, Case{"T102", QDate(2026, 5, 10), 8.5},
                          Case{"T1", QDate(2026, 6, 10), 8.5},   Case{"T2", QDate(2026, 5, 10), 6.0},
                          Case{"T9", QDate(2026, 5, 28), 8.5},   Case{"", QDate(2026, 5, 28), 8.5},
                          Case{"T_", QDate(2026, 5, 10), 4.5},
                          Case{"T1", QDate(2026, 7, 1), 0}})
        EXPECT_DOUBLE_EQ(BLL_2::AdjustedPrice(*c, QString::fromLatin1(k.dept), QStringLiteral("T01"), QStringLiteral("LSJ"), k.day),
                         k.price)
            << k.dept << " " << k.day.toString(Qt::ISODate).toStdString();
}

TEST_P(BusinessLookups, AdjustmentHoldsOnWholeDaysWhateverTimeItsDatesCarry)
{
    // Validity stored with times of day: in force from the first day's
    // morning to the last day's end all the same.
    adjustment("T1", "%", "2026-08-01T09:00:00", "2026-08-01T15:30:00", "2026-08-03T08:00:00", "T", 6.5);
    // Compared as plain timestamps, midnight of 1 August would fall before the 15:30 start and
    // lose that day. The days on either side check that the period is not stretched.
    const std::pair<QDate, double> days[] = {{QDate(2026, 7, 31), 0}, {QDate(2026, 8, 1), 6.5},
                                             {QDate(2026, 8, 3), 6.5}, {QDate(2026, 8, 4), 0}};
    for (const auto &[day, price] : days)
        EXPECT_DOUBLE_EQ(BLL_2::AdjustedPrice(*c, QStringLiteral("T1"), QStringLiteral("T01"), QStringLiteral("LSJ"), day),
                         price)
            << day.toString(Qt::ISODate).toStdString();
}

TEST_P(BusinessLookups, LastPurchasePriceIsTheLatestAuditedReceipt)
{
    const auto receipt = [&](const char *id, const char *rq, const char *sh, double dj) {
        c->exec(QStringLiteral("insert into RKD_ZB(ID,RQ,DWBM,SH) values(?,?,'TG',?)"),
                {QString::fromLatin1(id), c->toDb(QDateTime::fromString(QString::fromLatin1(rq), Qt::ISODate)), QString::fromLatin1(sh)});
        c->exec(QStringLiteral("insert into RKD_MX(ID,XH,SPBM,DJ) values(?,1,'T01',?)"), {QString::fromLatin1(id), dj});
    };
    receipt("T1", "2026-05-01T09:00:00", "T", 5);
    receipt("T2", "2026-05-03T09:00:00", "T", 6);
    // The newest receipt so far, but its SH is F, so the price stays at the 6 of T2.
    receipt("T3", "2026-05-04T09:00:00", "F", 7);
    EXPECT_DOUBLE_EQ(BLL_2::LastPurchasePrice(*c, QStringLiteral("TG"), QStringLiteral("T01")), 6);
    EXPECT_DOUBLE_EQ(BLL_2::LastPurchasePrice(*c, QStringLiteral("TX"), QStringLiteral("T01")), 0);
    // Bills are dated by the day: of one day's receipts the later number counts.
    receipt("T4", "2026-05-06T00:00:00", "T", 8);
    receipt("T5", "2026-05-06T00:00:00", "T", 9);
    EXPECT_DOUBLE_EQ(BLL_2::LastPurchasePrice(*c, QStringLiteral("TG"), QStringLiteral("T01")), 9);
    EXPECT_DOUBLE_EQ(BLL_2::LastSalePrice(*c, QStringLiteral("TG"), QStringLiteral("T01")), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BusinessLookups, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

TEST(RunAndWait, ArgumentsReachTheProgramUnchanged)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    bool ran = false;
    // With sh -c the text after the script becomes $0, so "a; touch x" is $1 and the output path
    // $2. Joined into one command line, the arguments would split at the blank and the semicolon.
    // The script's exit code is the return value.
    EXPECT_EQ(BLL_2::RunAndWait(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" > \"$2\"; exit 3"), QStringLiteral("sh"),
                                 QStringLiteral("a; touch x"), out},
                                &ran),
              3);
    EXPECT_TRUE(ran);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a; touch x"));
    // A program that cannot be started also returns 0, the usual code for success, so ran is what
    // tells the two apart.
    EXPECT_EQ(BLL_2::RunAndWait(dir.filePath(QStringLiteral("missing")), {}, &ran), 0);
    EXPECT_FALSE(ran);
}

// A name ending in a slash becomes a folder entry; names must not be empty because of back().
// ZIP_TRUNCATE lets a test reuse one path for several archives.
void writeZip(const QString &file, const std::vector<std::pair<std::string, std::string>> &entries)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto &[name, data] : entries) {
        if (name.back() == '/') {
            zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // libzip keeps a pointer to the data and reads it in zip_close, so entries must stay alive
        // until then; the 0 keeps it from freeing the buffer.
        zip_source_t *s = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // The Unix file mode sits in the upper 16 bits: 0100755 is a regular file with rwxr-xr-x,
        // whose execute bit the test looks for after unpacking.
        zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (0100755u) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(UnzipFile, ExtractsIntoTheFolderOnly)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("pages.zip"));
    writeZip(zip, {{"index.htm", "<p>新</p>"}, {"img/", ""}, {"img/a.sh", "echo"}});
    const QString target = dir.filePath(QStringLiteral("Navigator"));
    QDir().mkpath(target);
    // The old page has 23 bytes and the new one 10, so overwriting without truncation would leave
    // a tail behind.
    QFile old(target + QStringLiteral("/index.htm"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old text that is longer");
    old.close();
    ASSERT_TRUE(BLL_2::UnzipFile(zip, target));
    EXPECT_EQ(contents(target + QStringLiteral("/index.htm")), QByteArray("<p>新</p>"));
    EXPECT_EQ(contents(target + QStringLiteral("/img/a.sh")), QByteArray("echo"));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/img/a.sh")).isExecutable());

    // Three ways out of the target: a leading "..", an absolute path, and a climb from inside, as
    // img/../../up.txt comes down to ../up.txt.
    for (const char *evil : {"../outside.txt", "/tmp/abs.txt", "img/../../up.txt"}) {
        // The good entry comes first, so checking names only while extracting would already have
        // written first.txt when the bad one turned up.
        writeZip(zip, {{"first.txt", "x"}, {evil, "y"}});
        EXPECT_FALSE(BLL_2::UnzipFile(zip, target)) << evil;
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/first.txt"))) << "nothing is written";
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("outside.txt"))));
    EXPECT_FALSE(BLL_2::UnzipFile(dir.filePath(QStringLiteral("none.zip")), target));
    EXPECT_FALSE(BLL_2::ExtractResource(QStringLiteral("MyRes"), QStringLiteral("none"), dir.filePath(QStringLiteral("x"))));
}

class Fingerprint : public ::testing::Test {
protected:
    // 设备(2) leads to the external program; the capture test later switches to 设备(1), which goes
    // through the window hook instead.
    void SetUp() override
    {
        ini.writeString(QStringLiteral("Public"), QStringLiteral("Fingerprint"), QStringLiteral("设备(2)"));
        files = BLL_2::fingerprintFiles(ini, home.path());
    }
    // The stand-in program: "1" writes the template, "2" answers from a file.
    void program(const QString &script)
    {
        QDir().mkpath(QFileInfo(files.program).path());
        QFile f(files.program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Changing to the script's own folder makes bare names such as Fingerprint.dat work
        // whatever directory the caller runs it from.
        f.write(("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + script + "\n").toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void answer(const QByteArray &text)
    {
        QFile f(files.exchange);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir home;
    ini::IniFile ini{home.filePath(QStringLiteral("Default.ini"))};
    BLL_2::FingerprintFiles files;
    ScopedScriptedDialogs dialogs;
};

TEST_F(Fingerprint, CaptureTakesTheProgramsTemplate)
{
    dialogs->expectMessage(QStringLiteral("[Fingerprint.exe]文件不存在！"), QStringLiteral("提示："), ui::Button::Ok);
    EXPECT_EQ(BLL_2::CaptureFingerprint(ini, home.path(), nullptr), QString());

    // The template is the first line alone; the text after the line break is dropped.
    program(QStringLiteral("[ \"$1\" = 1 ] && printf 'TEMPLATE-0123456789\\nrest' > Fingerprint.dat"));
    EXPECT_EQ(BLL_2::CaptureFingerprint(ini, home.path(), nullptr), QStringLiteral("TEMPLATE-0123456789"));
    program(QStringLiteral("printf 'SHORT12345' > Fingerprint.dat"));
    EXPECT_EQ(BLL_2::CaptureFingerprint(ini, home.path(), nullptr), QString()) << "10 characters are no template";
    // A program that writes nothing and fails leaves no earlier answer behind.
    answer("TEMPLATE-FROM-BEFORE");
    program(QStringLiteral("exit 1"));
    EXPECT_EQ(BLL_2::CaptureFingerprint(ini, home.path(), nullptr), QString());
    EXPECT_FALSE(QFileInfo::exists(files.exchange));

    ini.writeString(QStringLiteral("Public"), QStringLiteral("Fingerprint"), QStringLiteral("设备(1)"));
    // The hook is reached through a free function and outlives the fixture, so the test has to
    // empty it again at the end.
    BLL_2::fingerprintCaptureWindow().install([](QWidget *, const QString &mode) {
        return QStringLiteral("WINDOW-TEMPLATE-") + mode;
    });
    EXPECT_EQ(BLL_2::CaptureFingerprint(ini, home.path(), nullptr), QStringLiteral("WINDOW-TEMPLATE-1"));
    BLL_2::fingerprintCaptureWindow().install({});
}

TEST_F(Fingerprint, VerifyReadsTheFourthCharacterOfTheAnswer)
{
    dialogs->expectMessage(QStringLiteral("请先在[基础资料-员工资料]中注册指纹信息！"), ui::Button::Ok);
    EXPECT_FALSE(BLL_2::VerifyFingerprint(QStringLiteral("123456789"), ini, home.path(), nullptr));
    // The program sees the template, then writes its answer.
    program(QStringLiteral("[ \"$1\" = 2 ] && [ \"$(cat Fingerprint.dat)\" = 'TEMPLATE-XYZ' ] && printf \"$(cat answer)\" > Fingerprint.dat"));
    struct Case {
        const char *answer;
        bool match;
    };
    // Index 3 decides: "OK:1" has a 1 there, "OK:" is too short to have a fourth character, and
    // "0001" matches although its start differs.
    for (const Case &k : {Case{"OK:1", true}, Case{"OK:0", false}, Case{"OK:", false}, Case{"0001", true}}) {
        QFile a(QFileInfo(files.program).dir().filePath(QStringLiteral("answer")));
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        a.write(k.answer);
        a.close();
        // The previous round left its answer in the exchange file, so the script's comparison with
        // TEMPLATE-XYZ holds only if the template is written anew for each call.
        EXPECT_EQ(BLL_2::VerifyFingerprint(QStringLiteral("TEMPLATE-XYZ"), ini, home.path(), nullptr), k.match) << k.answer;
    }
}

} // namespace
