/*
 * Exercises the choice of a print format file, the variables of a printed document, the table
 * preview and the workbook export, on SQLite and PostgreSQL account sets. SetUp gives each test a
 * new TFormDM on the account set its kind shares across the suite, and puts the operators and
 * catalogue rows the tests rely on into a known state. The format tests then change the catalogue,
 * the ini section or the login and ask for the file again, so their steps build on one another and
 * cannot be reordered freely. Data written to the shared set is either deleted before it is
 * inserted again or put back afterwards.
 */
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/PrintFormats.h"
#include "core/PrintVariables.h"
#include "platform/db/Dataset.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Template.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using db::Kind;
using core::FormatGroup;

namespace {

// The folder is created first because opening a file for writing does not create its parents. A
// failed ASSERT here leaves only this helper, not the test that called it, and it needs the void
// return type.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One demonstration account set per kind; each test has its own program
// folder and data module, logged in as the operator the test chooses.
class PrintFormatTest : public ::testing::TestWithParam<Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<PrintFormatTest>;
    // Runs once after the last test of the suite, so both kinds' account sets stay alive between
    // tests.
    static void TearDownTestSuite() { Sets::clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = &Sets::get(GetParam());
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        db::Connection &c = dm->MainConnection;
        // The account set is shared, so the operators of the previous test are removed before they
        // are inserted again. PF1 has mode 1, its own formats, and PF2 mode 2, the global formats,
        // for bills and reports alike.
        c.exec(QStringLiteral("delete from BM_YG where BM like 'PF%'"));
        c.exec(QStringLiteral("insert into BM_YG(BM,ID,MC,DLMC,PrintFormatDJ,PrintFormatBB) values('PF1','81','自选','pf1','1','1')"));
        c.exec(QStringLiteral("insert into BM_YG(BM,ID,MC,DLMC,PrintFormatDJ,PrintFormatBB) values('PF2','82','全局','pf2','2','2')"));
        // Tests rename the format and store bytes in FileData; both are reset here so that each
        // one starts with a named format and no stored file. FullName is not reset, so a test that
        // changes it must put it back.
        c.exec(QStringLiteral("update GG_PZ set FileName='销售出库单.rpt',FileData=null,Attribute='－后台' where ShortName='XSD'"));
        c.exec(QStringLiteral("update GG_BB set FileName='汇总.frf',FileData=null where ShortName='XS101'"));
        loginAs(QStringLiteral("pf1"), QStringLiteral("PF1"));
    }

    void loginAs(const QString &login, const QString &code)
    {
        dm->Login.LoginName = login;
        dm->Login.OperatorCode = code;
    }
    QString fullName(const QString &kind)
    {
        return dm->MainConnection.scalar(QStringLiteral("select FullName from GG_PZ where ShortName=?"), {kind}).toString();
    }
    // The folder depends on the kind's FullName, which is read again at each call, so the path
    // follows a change of that name in the catalogue.
    QString design(const QString &name)
    {
        return QDir(core::designFolder(home.path(), FormatGroup::Bills, fullName(QStringLiteral("XSD")))).filePath(name);
    }
    // A table name cannot be a bound parameter, so it goes into the statement text and must be a
    // fixed name from the test; the bytes and the kind are bound.
    void storeCatalogueFile(const QString &table, const QString &kind, const QByteArray &data)
    {
        dm->MainConnection.exec(QStringLiteral("update %1 set FileData=? where ShortName=?").arg(table), {data, kind});
    }

    // Declared before dm, so it is destroyed after it and the data module never outlives its
    // folder.
    rtest::TempHome home;
    rtest::TestAccountSet *set = nullptr;
    std::unique_ptr<TFormDM> dm;
};

// Own choices: without a section the catalogue's name is looked for in the
// design folder of the kind's full name, then directly under PrintFormatDJ;
// the shipped default is put in the design folder when the name is its own.
TEST_P(PrintFormatTest, OwnChoiceResolvesInDesignThenLegacyFolder)
{
    // At first the file exists only in the legacy folder, which proves the fallback. The same name
    // is later written to the design folder as well, and then that copy has to win.
    const QString legacy = QDir(core::legacyFolder(home.path(), FormatGroup::Bills, fullName(QStringLiteral("XSD"))))
                               .filePath(QStringLiteral("旧.rpt"));
    writeFile(legacy, "{}");
    dm->MainConnection.exec(QStringLiteral("update GG_PZ set FileName='旧.rpt' where ShortName='XSD'"));
    core::PrintFormatFile f = core::GetBillPrintFile(*dm, QStringLiteral("XSD"));
    EXPECT_EQ(f.path, legacy);
    // Without an ini section the defaults apply: preview on, 10 rows and 1 copy.
    EXPECT_TRUE(f.preview);
    EXPECT_EQ(f.allRows, 10);
    EXPECT_EQ(f.allCopies, 1);

    writeFile(design(QStringLiteral("旧.rpt")), "{}");
    EXPECT_EQ(core::GetBillPrintFile(*dm, QStringLiteral("XSD")).path, design(QStringLiteral("旧.rpt")));

    // The kind's own default name: the shipped format appears in the design folder.
    dm->MainConnection.exec(QStringLiteral("update GG_PZ set FileName='销售出库单.rpt' where ShortName='XSD'"));
    f = core::GetBillPrintFile(*dm, QStringLiteral("XSD"));
    ASSERT_EQ(f.path, design(QStringLiteral("销售出库单.rpt")));
    // A correct path would not show that the file put there is usable, so it is parsed as a
    // template too.
    EXPECT_NO_THROW(report::Template::load(f.path));

    // The section's values win; lines and copies only for the option kinds.
    ini::IniFile &ini = *dm->PrintFormatIni;
    // The catalogue holds a bare name, but the section may hold a full path. A file of this name
    // is now in both folders, so getting the legacy path shows that the section's path is taken as
    // it stands.
    ini.writeString(QStringLiteral("XSD"), QStringLiteral("FileName"), legacy);
    ini.writeBool(QStringLiteral("XSD"), QStringLiteral("Preview"), false);
    ini.writeInteger(QStringLiteral("XSD"), QStringLiteral("AllRows"), 25);
    ini.writeInteger(QStringLiteral("XSD"), QStringLiteral("AllCopies"), 3);
    f = core::GetBillPrintFile(*dm, QStringLiteral("XSD"));
    EXPECT_EQ(f.path, legacy);
    EXPECT_FALSE(f.preview);
    EXPECT_EQ(f.allRows, 25);
    EXPECT_EQ(f.allCopies, 3);
    // CLD is not one of the option kinds, so the 25 written to its section is ignored and the row
    // count stays 0.
    ini.writeInteger(QStringLiteral("CLD"), QStringLiteral("AllRows"), 25);
    EXPECT_EQ(core::GetBillPrintFile(*dm, QStringLiteral("CLD")).allRows, 0);

    // A name that is not there, an unknown kind and an unknown mode give nothing.
    ini.writeString(QStringLiteral("XSD"), QStringLiteral("FileName"), QStringLiteral("无此文件.rpt"));
    // A section that names a missing file does not fall back to the catalogue, although the
    // catalogue's own format is in the design folder by now.
    EXPECT_TRUE(core::GetBillPrintFile(*dm, QStringLiteral("XSD")).path.isEmpty());
    EXPECT_TRUE(core::GetBillPrintFile(*dm, QStringLiteral("NOKIND")).path.isEmpty());
    dm->MainConnection.exec(QStringLiteral("update BM_YG set PrintFormatDJ='3' where BM='PF1'"));
    // The section points to an existing file again, so that the unknown mode 3 is the one reason
    // left for an empty path.
    ini.writeString(QStringLiteral("XSD"), QStringLiteral("FileName"), legacy);
    EXPECT_TRUE(core::GetBillPrintFile(*dm, QStringLiteral("XSD")).path.isEmpty());
}

// Global formats: the stored file is copied to the computer's global folder
// under the full name, "打印格式" and the attribute; a local copy that holds
// other bytes is replaced, one that holds the stored bytes is kept.
TEST_P(PrintFormatTest, GlobalFormatCopiesTheStoredFileWhenItDiffers)
{
    // The login name admin works in global mode without an operator code or a BM_YG row of its
    // own.
    loginAs(QStringLiteral("admin"), QString());
    // The name is built from three parts: 销售出库单 as the full name, 打印格式, and －后台 as the attribute,
    // followed by the extension.
    const QString cached = QDir(core::globalFolder(home.path(), FormatGroup::Bills)).filePath(QStringLiteral("销售出库单打印格式－后台.rpt"));
    EXPECT_TRUE(core::GetBillPrintFile(*dm, QStringLiteral("XSD")).path.isEmpty()) << "no stored file";
    storeCatalogueFile(QStringLiteral("GG_PZ"), QStringLiteral("XSD"), "{\"v\":1}");
    core::PrintFormatFile f = core::GetBillPrintFile(*dm, QStringLiteral("XSD"));
    ASSERT_EQ(f.path, cached);
    EXPECT_EQ(readAll(cached), QByteArray("{\"v\":1}"));

    // The same bytes: the file is left alone (its time is not touched).
    QFile file(cached);
    // Qt sets a file time only on an open file, and the file is closed again before the next
    // lookup. Thirty days back is far enough that a rewrite would show in the time.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(core::GetBillPrintFile(*dm, QStringLiteral("XSD")).path, cached);
    // Compared in whole seconds, since a file system may keep a coarser time than QDateTime does.
    EXPECT_EQ(QFileInfo(cached).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    // The catalogue changed (even with a local file newer than it): replaced.
    storeCatalogueFile(QStringLiteral("GG_PZ"), QStringLiteral("XSD"), "{\"v\":2}");
    EXPECT_EQ(core::GetBillPrintFile(*dm, QStringLiteral("XSD")).path, cached);
    EXPECT_EQ(readAll(cached), QByteArray("{\"v\":2}"));

    // Reports: the other engines' extension maps to ours, and it loads.
    const report::Template t;
    // SetUp names this report's file 汇总.frf, yet the path expected below ends in .rpt.
    storeCatalogueFile(QStringLiteral("GG_BB"), QStringLiteral("XS101"), t.toText());
    report::Template loaded;
    // A new template already has the width of 210 that is expected below. Setting 1 first means
    // the 210 can only have come from the loaded file.
    loaded.page.width = 1;
    f = core::LoadReportPrintFile(*dm, QStringLiteral("XS101"), &loaded);
    const QString reportName = dm->MainConnection.scalar(QStringLiteral("select FullName from GG_BB where ShortName='XS101'")).toString();
    EXPECT_EQ(f.path, QDir(core::globalFolder(home.path(), FormatGroup::Reports)).filePath(reportName + QStringLiteral("打印格式.rpt")));
    EXPECT_EQ(loaded.page.width, 210);

    // Names from the database stay inside the folder.
    dm->MainConnection.exec(QStringLiteral("update GG_PZ set FullName='../../出库',Attribute='/x' where ShortName='XSD'"));
    // Joined unchanged, ../../出库 would climb two folders and /x would add one. The check is on the
    // parent folder alone, so it leaves open how the characters are replaced.
    f = core::GetBillPrintFile(*dm, QStringLiteral("XSD"));
    EXPECT_EQ(QFileInfo(f.path).path(), core::globalFolder(home.path(), FormatGroup::Bills));
    // SetUp does not restore FullName, and the tests that follow on this account set read it.
    dm->MainConnection.exec(QStringLiteral("update GG_PZ set FullName='销售出库单',Attribute='－后台' where ShortName='XSD'"));

    // An operator in global mode uses it as well.
    loginAs(QStringLiteral("pf2"), QStringLiteral("PF2"));
    EXPECT_EQ(core::GetBillPrintFile(*dm, QStringLiteral("XSD")).path, cached);
}

// A new account set prints in global mode before anyone stores a format:
// the rows naming their kind's default hold the shipped format.
TEST_P(PrintFormatTest, NewAccountSetPrintsWithTheShippedFormat)
{
    // The shared account set will not do here, because SetUp has cleared its stored formats. The
    // new set is declared before the data module that connects to it, so the connection goes first
    // when the test ends.
    const std::unique_ptr<rtest::TestAccountSet> fresh = rtest::TestAccountSet::create(GetParam(), false);
    TFormDM m(home.path());
    m.MainConnection.open(fresh->params());
    m.Login.LoginName = QStringLiteral("admin");
    for (const QString &kind : {QStringLiteral("XSD"), QStringLiteral("RKD")}) {
        const core::PrintFormatFile f = core::GetBillPrintFile(m, kind);
        ASSERT_FALSE(f.path.isEmpty()) << kind.toStdString();
        EXPECT_EQ(QFileInfo(f.path).path(), core::globalFolder(home.path(), FormatGroup::Bills));
        EXPECT_NO_THROW(report::Template::load(f.path));
    }
}

TEST_P(PrintFormatTest, EditingIsRefusedInGlobalMode)
{
    std::vector<QString> opened;
    // Takes the place of the editor window and notes what would have been opened. The lambda
    // refers to a local vector, so the editor is unset before the test ends.
    core::setPrintFormatEditor([&](QWidget *, FormatGroup g, const QString &code) {
        opened.push_back(core::formatGroupCode(g) + code);
    });
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("您在[基础资料->员工资料->业务报表打印格式]中设置的是使用[全局打印格式]。\n\n您无权进行[打印格式设置(即自定义格式)]操作！"),
                           QStringLiteral("提示"), ui::Button::Ok);
    // The one expected message belongs to this call; PF2 is in global mode and must be turned
    // away.
    loginAs(QStringLiteral("pf2"), QStringLiteral("PF2"));
    core::EditPrintFormats(*dm, nullptr, FormatGroup::Reports, QStringLiteral("XS101"));
    loginAs(QStringLiteral("pf1"), QStringLiteral("PF1"));
    core::EditPrintFormats(*dm, nullptr, FormatGroup::Bills, QStringLiteral("XSD"));
    // Printing as admin uses the global formats, but editing is still open to this login.
    loginAs(QStringLiteral("admin"), QString());
    core::EditPrintFormats(*dm, nullptr, FormatGroup::Reports, QStringLiteral("XS101"));
    core::setPrintFormatEditor(nullptr);
    // Group code and kind are joined, so DJ and XSD give DJXSD. PF2's refused call leaves no
    // entry.
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("DJXSD"), QStringLiteral("BBXS101")}));
}

TEST_P(PrintFormatTest, SummaryAndCompanyData)
{
    // The row exists only in memory: columns are set by hand and nothing is loaded, which is
    // enough for a summary written into ZY.
    db::Dataset header(dm->MainConnection, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")});
    header.setColumns({QStringLiteral("ID"), QStringLiteral("ZY")});
    header.appendRow();
    core::SetBillSummary(dm->MainConnection, QStringLiteral("XSD"), header, QStringLiteral("张三"));
    EXPECT_EQ(header.value(0, QStringLiteral("ZY")).toString(), QStringLiteral("销售出库[张三]"));
    // With an empty name the brackets are dropped as well, so the text is 拆零 and not 拆零[].
    core::SetBillSummary(dm->MainConnection, QStringLiteral("CLD"), header, QString());
    EXPECT_EQ(header.value(0, QStringLiteral("ZY")).toString(), QStringLiteral("拆零"));
    // An unknown kind leaves the summary of the previous call untouched.
    core::SetBillSummary(dm->MainConnection, QStringLiteral("NOKIND"), header, QStringLiteral("x"));
    EXPECT_EQ(header.value(0, QStringLiteral("ZY")).toString(), QStringLiteral("拆零"));

    struct Case { const char *full, *shortName, *address, *phone; bool lacks; };
    // A missing full name, address or phone counts as lacking; an empty short name alone does not,
    // as the first case shows.
    for (const Case &c : {Case{"演示公司", "", "北京路1号", "5551234", false}, Case{"演示公司", "演示", "", "5551234", true},
                          Case{"", "演示", "北京路1号", "5551234", true}, Case{"演示公司", "演示", "北京路1号", "", true}}) {
        dm->Options.CompanyFullName = QString::fromUtf8(c.full);
        dm->Options.CompanyShortName = QString::fromUtf8(c.shortName);
        dm->Options.CompanyAddress = QString::fromUtf8(c.address);
        dm->Options.CompanyPhone = QString::fromUtf8(c.phone);
        // Made anew for each case, so a message is expected just where data is lacking.
        ScopedScriptedDialogs dialogs;
        if (c.lacks)
            dialogs->expectMessage(QStringLiteral("请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！"),
                                   QStringLiteral("提示："), ui::Button::Ok);
        EXPECT_EQ(core::LacksCompanyData(*dm, nullptr), c.lacks) << c.full << c.address << c.phone;
    }
}

// The variables of a document: balances, cards, stock, customer codes and
// packs come from the account set; line fields stay with the engine; a
// field a template names is looked up among the table's columns only.
TEST_P(PrintFormatTest, PrintVariablesOfADocument)
{
    db::Connection &c = dm->MainConnection;
    // Other tests share this account set, so rows under these codes are removed before they are
    // inserted. PVSP2 gets a pack size of 0 and no stock row, which are the two edge cases checked
    // below.
    c.exec(QStringLiteral("delete from BM_WLDW where BM='PV01'"));
    c.exec(QStringLiteral("delete from BM_SP where BM in ('PVSP1','PVSP2')"));
    c.exec(QStringLiteral("delete from HY_CARD where KHBM='PV01'"));
    c.exec(QStringLiteral("delete from KC_KCDTB where SPBM in ('PVSP1','PVSP2')"));
    c.exec(QStringLiteral("delete from SP_KHSPBM where KHBM='PV01'"));
    c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DH,WLYE,CARD_YE) values('PV01','华联超市','5550001',500,88.5)"));
    c.exec(QStringLiteral("insert into BM_SP(BM,MC,HWBH,MJSL) values('PVSP1','苹果','A-01',12)"));
    c.exec(QStringLiteral("insert into BM_SP(BM,MC,HWBH,MJSL) values('PVSP2','梨','B-02',0)"));
    c.exec(QStringLiteral("insert into HY_CARD(CARD,KHBM) values('PVCARD9','PV01')"));
    c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01','PVSP1',37)"));
    c.exec(QStringLiteral("insert into SP_KHSPBM(KHBM,SPBM,KHSPBM) values('PV01','PVSP2','KH-2')"));
    dm->Options.CompanyShortName = QStringLiteral("演示");
    dm->Login.OperatorCode = QStringLiteral("PF1");

    // These amounts lead from the stored balances back to those before the document: 500 - 120 =
    // 380 for QZ_PRIOR and 88.5 - 8.5 = 80 for CZ_PRIOR. ZZK and TJE add up to 0.3, which in
    // binary floating point is not exact, so the text has to be rounded.
    const report::MemorySource header({QStringLiteral("ID"), QStringLiteral("DWBM"), QStringLiteral("BMBM"), QStringLiteral("WJS"),
                                       QStringLiteral("HJ"), QStringLiteral("ZZK"), QStringLiteral("TJE")},
                                      {{QStringLiteral("XSD01"), QStringLiteral("PV01"), QStringLiteral("01"), 120.0, 8.5, 0.1, 0.2}});
    // Packs come from SL and the goods' MJSL: 30 with packs of 12 is 2 packs and 6 loose. A pack
    // size of 0 must not be divided by, so the 5 of the second line all count as loose, and the
    // totals are 2 and 11.
    const report::MemorySource lines({QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("SX01"), QStringLiteral("SL"),
                                      QStringLiteral("JLDW")},
                                     {{QStringLiteral("PVSP1"), QStringLiteral("苹果"), QStringLiteral("红富士"), 30.0, QStringLiteral("个")},
                                      {QStringLiteral("PVSP2"), QStringLiteral("梨"), QString(), 5.0, QStringLiteral("斤")}});
    core::PrintVariables v(*dm, header, lines, 1010, QStringLiteral("销售出库单"));
    // Row -1 asks for a value of the whole document. An expected nullopt means the name is not
    // handled here and is left to the engine, while an empty text means it is handled but has no
    // value, as with a column the table lacks.
    struct Case { const char *name; int row; std::optional<const char *> expected; };
    const Case cases[] = {
        {"TITLE", -1, "演示销售出库单"},
        {"DXJE", -1, "合计：壹仟零壹拾元整 ￥1010.00"},
        {"dx", -1, "壹仟零壹拾元整"},
        {"CZYBM", -1, "PF1"},
        {"RECORDCOUNT", -1, "2"},
        {"QZ_ALL", -1, "500"},
        {"QZ_PRIOR", -1, "380"},
        {"CZ_ALL", -1, "88.5"},
        {"CZ_PRIOR", -1, "80"},
        {"ZK_ADD_TJ", -1, "0.3"},
        {"HYKH", -1, "PVCARD9"},
        {"PMGG", 0, "苹果红富士"},
        {"KCSL", 0, "37"},
        {"KCSL", 1, ""},
        {"KHSPBM", 1, "KH-2"},
        {"BZSL_JS", 0, "2"},
        {"BZSL_SS", 0, "6"},
        {"BZSL_DW", 0, "2件6个"},
        {"BZSL_DW", 1, "0件5斤"},
        {"BZSLHJ", -1, "整件数合计:2  散装数合计:11"},
        {"BM_WLDW.\"DH\"", -1, "5550001"},
        {"BM_SP.\"HWBH\"", 1, "B-02"},
        {"SQL_ZB.\"ID\"", -1, "XSD01"},
        {"BM_WLDW.\"NOSUCH\"", -1, ""},
        {"BM_WLDW.\"DH from BM_WLDW; delete from BM_SP --\"", -1, ""},
        {"SQL_MX.\"SPMC\"", 0, std::nullopt},
        {"UNKNOWN", 0, std::nullopt},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        const std::optional<QString> got = v.value(QString::fromUtf8(cs.name), cs.row);
        // Whether a value exists is checked first, as a fatal assertion, because reading the text
        // of an expected nullopt would be undefined.
        ASSERT_EQ(got.has_value(), cs.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, QString::fromUtf8(*cs.expected));
        }
    }
    // One of the names above carries a delete statement after the column name. Both goods still
    // being there shows that it was not run as SQL.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from BM_SP where BM in ('PVSP1','PVSP2')")).toInt(), 2);
}

// Lines that repeat a goods item or name one the goods table lacks: every
// line gets its own goods' lookups, the unknown one nothing.
TEST_P(PrintFormatTest, PrintVariablesOfRepeatedAndUnknownGoods)
{
    db::Connection &c = dm->MainConnection;
    // PVNONE, used in a line below, is not inserted, so its lookups find nothing.
    c.exec(QStringLiteral("delete from BM_SP where BM in ('PVSP3','PVSP4')"));
    c.exec(QStringLiteral("delete from KC_KCDTB where SPBM in ('PVSP3','PVSP4')"));
    c.exec(QStringLiteral("insert into BM_SP(BM,MC,TM,HWBH,MJSL) values('PVSP3','桃','690003','C-03',10)"));
    c.exec(QStringLiteral("insert into BM_SP(BM,MC,TM,HWBH,MJSL) values('PVSP4','李','690004','D-04',4)"));
    c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01','PVSP4',9)"));

    const report::MemorySource header({QStringLiteral("DWBM"), QStringLiteral("BMBM")}, {{QStringLiteral("PV02"), QStringLiteral("01")}});
    // The order differs from that of the goods codes and PVSP4 comes twice, so a lookup matched by
    // position instead of by code would give wrong values.
    const report::MemorySource lines({QStringLiteral("SPBM"), QStringLiteral("SL"), QStringLiteral("JLDW")},
                                     {{QStringLiteral("PVSP4"), 25.0, QStringLiteral("个")},
                                      {QStringLiteral("PVNONE"), 3.0, QStringLiteral("个")},
                                      {QStringLiteral("PVSP3"), 7.0, QStringLiteral("盒")},
                                      {QStringLiteral("PVSP4"), 8.0, QStringLiteral("个")}});
    // For the lines in order, 25 in packs of 4 is 6 and 1, the unknown item has no pack size and
    // stays 3 loose, 7 in packs of 10 is 0 and 7, and 8 in packs of 4 is 2 and 0. That makes 8
    // packs and 11 loose. The stock shows on both PVSP4 lines but not for row -1, which names no
    // line.
    core::PrintVariables v(*dm, header, lines, 0, QString());
    struct Case { const char *name; int row; const char *expected; };
    const Case cases[] = {
        {"BM_SP.\"TM\"", 3, "690004"}, {"BM_SP.\"TM\"", 1, ""},  {"BM_SP.\"TM\"", 2, "690003"},
        {"KCSL", 0, "9"},              {"KCSL", 1, ""},            {"KCSL", 2, ""},
        {"KCSL", 3, "9"},              {"KCSL", -1, ""},           {"BZSL_DW", 0, "6件1个"},
        {"BZSL_DW", 1, "0件3个"},      {"BZSL_DW", 2, "0件7盒"},   {"BZSL_DW", 3, "2件0个"},
        {"BM_SP.\"HWBH\"", 0, "D-04"}, {"BM_SP.\"MJSL\"", 2, "10"}, {"BZSLHJ", -1, "整件数合计:8  散装数合计:11"},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.name << " row " << cs.row);
        EXPECT_EQ(v.value(QString::fromUtf8(cs.name), cs.row).value_or(QStringLiteral("<none>")), QString::fromUtf8(cs.expected));
    }
}

// A dataset printed as a table: title, page header, column titles, every
// row once, and the footer followed by the page number, in the preview.
TEST_P(PrintFormatTest, DatasetPrintsAsATableInThePreview)
{
    db::Dataset ds(dm->MainConnection, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    ds.load(QStringLiteral("select BM,MC from BM_SP order by BM"));
    // With no rows the loop at the end would check nothing and still pass.
    ASSERT_GT(ds.rowCount(), 0);
    ScopedScriptedDialogs dialogs;
    QString allText;
    int pages = 0;
    // The text is copied out while the preview is open, because the document is reached through
    // the window and is only borrowed here.
    dialogs->expectModal(QStringLiteral("TFormReportPreview"), [&](QDialog &d) {
        const report::Document &doc = static_cast<report::PreviewWindow &>(d).document();
        pages = doc.pageCount();
        for (const report::RenderedPage &p : doc.pages)
            allText += p.text() + QLatin1Char('\n');
        return 0;
    });
    // The label is given for mc in lower case while the column is MC, so names are matched without
    // regard to case. BM has no label but is printed too, as the codes looked for below show.
    dm->PrintDataSet(nullptr, QStringLiteral("商品资料[全部]"), QStringLiteral("日期范围:2026-03-01至2026-03-08"),
                     QStringLiteral("制表日期：2026-03-08"), 0, 1, true, 9, core::DatasetSource(ds, {{QStringLiteral("mc"), QStringLiteral("商品名称")}}));
    ASSERT_GE(pages, 1);
    EXPECT_TRUE(allText.contains(QStringLiteral("商品资料[全部]")));
    EXPECT_TRUE(allText.contains(QStringLiteral("日期范围:2026-03-01至2026-03-08")));
    // The count equals the number of pages, so the column title has to be repeated once on each
    // page.
    EXPECT_EQ(allText.count(QStringLiteral("商品名称")), pages) << allText.left(300).toStdString();
    // The number filled in is the page count, so this finds the footer of the last page.
    EXPECT_TRUE(allText.contains(QStringLiteral("制表日期：2026-03-08    第%1页").arg(pages)));
    for (int r = 0; r < ds.rowCount(); ++r)
        EXPECT_TRUE(allText.contains(ds.value(r, 0).toString()));
}

// A table exported and read back cell by cell by another program: number
// columns keep the account set's places whatever their first value (an
// SQLite amount of 100 comes back whole), integers their own format, an
// empty text stays a text apart from NULL, and a date a workbook cannot hold
// (before 1900) is its text.
TEST_P(PrintFormatTest, ExportedWorkbookReadsBackCellByCell)
{
    // The workbook is read back through Python's openpyxl, so the test is skipped where that is
    // not installed.
    if (!rtest::workbookReaderPresent())
        GTEST_SKIP() << "python3-openpyxl not installed";
    db::Connection &c = dm->MainConnection;
    // A run that was broken off may have left the table behind.
    c.exec(QStringLiteral("drop table if exists TX_EXPORT"));
    c.exec(QStringLiteral("create table TX_EXPORT (BM varchar(10) not null primary key, JE numeric(16,4), SL numeric(16,4), "
                          "N integer, MC varchar(20), RQ timestamp)"));
    // Kept before the update, since the account set is shared and other tests may depend on its
    // number of places. With 3 places SL is expected as 0.000, while JE stays at 0.00.
    const QVariant places = c.scalar(QStringLiteral("select XSW from GG_TB_XS where XH=1"));
    c.exec(QStringLiteral("update GG_TB_XS set XSW=3 where XH=1"));
    // Puts the setting back and drops the table from its destructor, so it also happens when a
    // failed ASSERT leaves the test early. It is declared before the dataset and so runs after the
    // dataset is gone.
    struct Restore {
        db::Connection &c;
        QVariant places;
        ~Restore()
        {
            c.exec(QStringLiteral("update GG_TB_XS set XSW=? where XH=1"), {places});
            c.exec(QStringLiteral("drop table TX_EXPORT"));
        }
    } restore{c, places};
    const QString insert = QStringLiteral("insert into TX_EXPORT(BM,JE,SL,N,MC,RQ) values(?,?,?,?,?,?)");
    // A default QVariant is bound as SQL NULL, unlike the empty string given for MC in row B.
    const QVariant null;
    c.exec(insert, {QStringLiteral("A"), 100, 2, 7, QStringLiteral("苹果"), QStringLiteral("2026-12-27 09:30:00")});
    c.exec(insert, {QStringLiteral("B"), 99.5, 1.25, null, QStringLiteral(""), QStringLiteral("1899-12-31 00:00:00")});
    c.exec(insert, {QStringLiteral("C"), null, 0, 0, null, null});
    db::Dataset ds(c, QStringLiteral("TX_EXPORT"), {QStringLiteral("BM")});
    ds.load(QStringLiteral("select BM,JE,SL,N,MC,RQ from TX_EXPORT order by BM"));
    ASSERT_EQ(ds.rowCount(), 3);
    QTemporaryDir dir;
    // The export gets just a pointer to this object, so it must stay alive until Export has
    // returned.
    const core::DatasetSource source(ds, {{QStringLiteral("BM"), QStringLiteral("编码")}, {QStringLiteral("JE"), QStringLiteral("金额")},
                                          {QStringLiteral("SL"), QStringLiteral("数量")}, {QStringLiteral("N"), QStringLiteral("次数")},
                                          {QStringLiteral("MC"), QStringLiteral("名称")}, {QStringLiteral("RQ"), QStringLiteral("日期")}});
    core::TCovExcel x;
    x.FileName = dir.filePath(QStringLiteral("导出.xlsx"));
    x.DataSet = &source;
    x.Title = QStringLiteral("导出测试");
    x.Export();

    const rtest::WorkbookRead w = rtest::readWorkbook(x.FileName);
    ASSERT_TRUE(w.error.isEmpty()) << w.error.toStdString();
    // One title row, one row of labels and three data rows.
    ASSERT_EQ(w.rows.size(), 5u);
    // The title is merged over all six columns, A to F.
    EXPECT_EQ(w.merged, QStringList{QStringLiteral("A1:F1")});
    EXPECT_EQ(w.rows[0][0].value, QStringLiteral("导出测试"));
    QStringList labels;
    for (const rtest::WorkbookCell &cell : w.rows[1])
        labels << cell.value;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("编码"), QStringLiteral("金额"), QStringLiteral("数量"), QStringLiteral("次数"),
                                   QStringLiteral("名称"), QStringLiteral("日期")}));
    // The type is the Python type name of the cell value. "number" stands for int or float, since
    // a whole amount such as 100 may be read back as either. NoneType is an empty cell, which
    // still carries its column's format; the date of 1899 comes back as a string under the date
    // format.
    struct Expected {
        const char *type, *value, *format;
    };
    // Rows A, B, C; columns BM, JE, SL, N, MC, RQ.
    const Expected expected[3][6] = {
        {{"str", "A", "@"}, {"number", "100", "0.00"}, {"number", "2", "0.000"}, {"number", "7", "0_ "},
         {"str", "苹果", "@"}, {"datetime", "2026-12-27 09:30:00", "yyyy-mm-dd hh:mm:ss"}},
        {{"str", "B", "@"}, {"number", "99.5", "0.00"}, {"number", "1.25", "0.000"}, {"NoneType", "", "0_ "},
         {"str", "", "@"}, {"str", "1899-12-31 00:00:00", "yyyy-mm-dd hh:mm:ss"}},
        {{"str", "C", "@"}, {"NoneType", "", "0.00"}, {"number", "0", "0.000"}, {"number", "0", "0_ "},
         {"NoneType", "", "@"}, {"NoneType", "", "yyyy-mm-dd hh:mm:ss"}},
    };
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 6; ++col) {
            // Worksheet rows count from 1 and the first two hold title and labels, so r = 0 is
            // reported as row 3 but read at index 2.
            SCOPED_TRACE(testing::Message() << "row " << r + 3 << " column " << col + 1);
            // Fatal on purpose: a row that is too short would otherwise be read past its end.
            ASSERT_LT(size_t(col), w.rows[size_t(r + 2)].size());
            const rtest::WorkbookCell &cell = w.rows[size_t(r + 2)][size_t(col)];
            const Expected &e = expected[r][col];
            if (QLatin1String(e.type) == QLatin1String("number")) {
                EXPECT_TRUE(cell.type == QLatin1String("int") || cell.type == QLatin1String("float")) << cell.type.toStdString();
                // Compared as numbers, so 100 and 100.0 are equal whatever text the reader gives.
                EXPECT_DOUBLE_EQ(cell.value.toDouble(), QString::fromUtf8(e.value).toDouble());
            } else {
                EXPECT_EQ(cell.type, QString::fromUtf8(e.type));
                EXPECT_EQ(cell.value, QString::fromUtf8(e.value));
            }
            EXPECT_EQ(cell.format, QString::fromUtf8(e.format));
        }
}

// Each TEST_P above runs once per kind listed here, and kindName supplies the ending of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Kinds, PrintFormatTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
