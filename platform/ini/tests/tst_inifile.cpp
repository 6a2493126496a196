/*
 * Checks IniFile against real files: a test puts raw bytes into a temporary folder or starts with
 * none, drives one or two IniFile objects, and compares the values read or the exact bytes left on
 * disk. The byte comparisons matter because the class promises to leave untouched lines as they
 * were. The same executable also serves as a separate writer process: a static initializer looks
 * for an environment variable and, when it is set, writes keys and exits before main. The last
 * test starts two such processes on one file to prove that the lock keeps both sets of keys.
 */
#include "ini/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <stdexcept>

using ini::IniFile;

namespace {

// This executable doubles as the second program of the writers' test:
// RAVELO_INI_WRITER="<file>|<key prefix>|<count>" writes the keys and ends
// before any test runs.
const bool runAsWriter = [] {
    const QByteArray def = qgetenv("RAVELO_INI_WRITER");
    if (def.isEmpty())
        return false;
    // "/tmp/x.ini|A|60" splits into path, prefix and count, so a path containing '|' would shift
    // the parts. value() gives an empty array for a part that is absent, which makes the count 0
    // and writes nothing.
    const QList<QByteArray> parts = def.split('|');
    IniFile f(QString::fromLocal8Bit(parts.value(0)));
    const int count = parts.value(2).toInt();
    for (int i = 0; i < count; ++i)
        f.writeInteger(QStringLiteral("Keys"), QString::fromLatin1(parts.value(1)) + QString::number(i), i);
    // The parent test checks for this exit code. A write that throws never gets here: no test
    // framework is running yet to catch it, so the process ends through std::terminate.
    std::exit(0);
}();

// The framework builds a new fixture for each test, so each gets its own folder and can reuse the
// name Default.ini. The folder goes away with the fixture.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name = QStringLiteral("Default.ini")) const { return m_dir.filePath(name); }

    // Rewrites the file in place, unlike a save that swaps in a new file. It returns void because
    // the ASSERT macros need that; a failure here leaves this helper but not the calling test. The
    // file is closed on return, so the bytes are on disk before the test reads them.
    void put(const QByteArray &bytes, const QString &name = QStringLiteral("Default.ini")) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // A missing file and an empty one both come back as empty bytes, so tests that care about the
    // difference ask QFile::exists.
    QByteArray get(const QString &name = QStringLiteral("Default.ini")) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, MissingFileYieldsDefaultsAndIsNotCreatedByReadsOrDeletes)
{
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Public", "LoginName", "admin"), "admin");
    EXPECT_EQ(ini.readInteger("Public", "LineNo", 1), 1);
    EXPECT_TRUE(ini.readBool("Public", "ShowOperationGuide", true));
    EXPECT_DOUBLE_EQ(ini.readFloat("Public", "Rate", 2.5), 2.5);
    EXPECT_FALSE(ini.sectionExists("Public"));
    EXPECT_FALSE(ini.valueExists("Public", "LoginName"));
    EXPECT_TRUE(ini.readSections().isEmpty());
    EXPECT_TRUE(ini.readSection("Public").isEmpty());
    // Removing something that is not there must not take the path that creates a file, as a write
    // would.
    ini.eraseSection("Public");
    ini.deleteKey("Public", "LoginName");
    EXPECT_FALSE(QFile::exists(path()));
}

struct ReadCase {
    const char *name;
    QByteArray file;
    const char *section;
    const char *key;
    const char *expected; // nullptr: the default
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

// Runs once for each ReadCase of the list below, on a fresh file and a fresh IniFile.
TEST_P(IniReadTest, ReadsValue)
{
    const ReadCase &c = GetParam();
    put(c.file);
    IniFile ini(path());
    // No case expects this text, so a result equal to it proves the value was missing. That keeps
    // "Name=" (found, empty) apart from an absent key.
    const QString def = QStringLiteral("<default>");
    const QString got = ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), def);
    EXPECT_EQ(got, c.expected ? QString::fromUtf8(c.expected) : def);
}

// The first string of a case becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores. IdeographicSpaceKept pins down what counts as a blank:
// QString::trimmed() would also strip U+3000 and fail it. FirstDuplicateSectionWins reads k from
// the first [A], giving 1 and not the 3 under [a].
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"SectionAndKeyIgnoreCase", "[Public]\nLoginName=wang\n", "PUBLIC", "loginname", "wang"},
        ReadCase{"BlanksAroundKeyAndValue", "[Public]\n  LoginName \t=  wang li  \n", "Public", "LoginName", "wang li"},
        ReadCase{"ValueAfterFirstEquals", "[Public]\nURL=http://h/x?a=1&b=2\n", "Public", "URL", "http://h/x?a=1&b=2"},
        ReadCase{"CommasKept", "[XSD]\nCols=BM,MC, SL ,JE\n", "XSD", "Cols", "BM,MC, SL ,JE"},
        ReadCase{"QuotesKept", "[Public]\nName=\"a b\"\n", "Public", "Name", "\"a b\""},
        ReadCase{"EmptyValueIsNotMissing", "[Public]\nName=\n", "Public", "Name", ""},
        ReadCase{"MissingKey", "[Public]\nName=x\n", "Public", "Other", nullptr},
        ReadCase{"MissingSection", "[Public]\nName=x\n", "POS", "Name", nullptr},
        ReadCase{"CommentIsNoKey", "[Public]\n;Name=x\n", "Public", ";Name", nullptr},
        ReadCase{"CommentSkipped", "[Public]\n; Name=x\nName=y\n", "Public", "Name", "y"},
        ReadCase{"LineWithoutEqualsIgnored", "[Public]\nName\nName=y\n", "Public", "Name", "y"},
        ReadCase{"FirstDuplicateKeyWins", "[Public]\nName=a\nNAME=b\n", "Public", "Name", "a"},
        ReadCase{"FirstDuplicateSectionWins", "[A]\nk=1\n[B]\nk=2\n[a]\nk=3\nj=4\n", "A", "k", "1"},
        ReadCase{"KeyBeforeAnySectionUnreachable", "k=1\n[A]\nj=2\n", "", "k", nullptr},
        ReadCase{"BlanksInsideSectionHeader", "[ Public ]  ; machine\nName=x\n", "Public", "Name", "x"},
        ReadCase{"NextSectionEndsSection", "[A]\nx=1\n[B]\ny=2\n", "A", "y", nullptr},
        ReadCase{"CrLfLines", "[Public]\r\nName=wang\r\nLineNo=2\r\n", "Public", "Name", "wang"},
        ReadCase{"LastLineWithoutNewline", "[Public]\nName=wang", "Public", "Name", "wang"},
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF[Public]\nName=x\n", "Public", "Name", "x"},
        ReadCase{"ChineseSectionKeyValue", "[收银]\n小票标题=欢迎光临，谢谢\n", "收银", "小票标题", "欢迎光临，谢谢"},
        ReadCase{"IdeographicSpaceKept", "[A]\nT=\xE3\x80\x80标题\xE3\x80\x80\n", "A", "T", "\xE3\x80\x80标题\xE3\x80\x80"}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

// Text that is no integer gives back the default, so the two boolean columns differ exactly in
// those rows. "abc" reads as true with default true and false with default false, while "-3" is
// true in both.
struct NumberCase {
    const char *text;
    int asInt;          // with default 7
    bool asBoolDefTrue;
    bool asBoolDefFalse;
};

// "99999999999" does not fit an int and must give the default, not a truncated number; "0x10"
// shows that no base prefix is accepted.
TEST_F(IniFileTest, IntegersAndBooleansAreDecimalWithTheDefaultForOtherText)
{
    const NumberCase cases[] = {
        {"0", 0, false, false},
        {"1", 1, true, true},
        {"-3", -3, true, true},
        {"+12", 12, true, true},
        {" 42 ", 42, true, true},
        {"", 7, true, false},
        {"abc", 7, true, false},
        {"12abc", 7, true, false},
        {"1.5", 7, true, false},
        {"1,000", 7, true, false},
        {"0x10", 7, true, false},
        {"true", 7, true, false},
        {"99999999999", 7, true, false},
    };
    QByteArray file = "[N]\n";
    // One file holds all the cases as k0, k1 and so on, and the loop below rebuilds the same key
    // from the index.
    for (int i = 0; i < int(std::size(cases)); ++i)
        file += "k" + QByteArray::number(i) + "=" + cases[i].text + "\n";
    put(file);
    IniFile ini(path());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(ini.readInteger("N", key, 7), cases[i].asInt);
        EXPECT_EQ(ini.readBool("N", key, true), cases[i].asBoolDefTrue);
        EXPECT_EQ(ini.readBool("N", key, false), cases[i].asBoolDefFalse);
    }
}

TEST_F(IniFileTest, FloatsUseDotAndRoundTripExactly)
{
    put("[F]\na=2.675\nb=1e3\nc=1,5\nd=abc\ne=nan\nf=-0.125\n");
    IniFile ini(path());
    EXPECT_DOUBLE_EQ(ini.readFloat("F", "a", -1), 2.675);
    EXPECT_DOUBLE_EQ(ini.readFloat("F", "b", -1), 1000.0);
    EXPECT_DOUBLE_EQ(ini.readFloat("F", "c", -1), -1);
    EXPECT_DOUBLE_EQ(ini.readFloat("F", "d", -1), -1);
    // Qt's number parsing accepts "nan", so it has to be turned down separately. -1 is the default
    // in these reads and marks a refused text.
    EXPECT_DOUBLE_EQ(ini.readFloat("F", "e", -1), -1);
    EXPECT_DOUBLE_EQ(ini.readFloat("F", "f", -1), -0.125);

    for (double v : {0.1, 2.675, 1.0 / 3.0, 123456789.0, -1e-9}) {
        ini.writeFloat("F", "w", v);
        // EXPECT_EQ is deliberate here: EXPECT_DOUBLE_EQ tolerates a few units in the last place
        // and would hide a written text with too few digits.
        EXPECT_EQ(ini.readFloat("F", "w", -1), v);
    }
    // Round-tripping alone would also allow 0.10000000000000001; this asks for the shortest text.
    ini.writeFloat("F", "w", 0.1);
    EXPECT_EQ(ini.readString("F", "w"), "0.1");
}

TEST_F(IniFileTest, WritesCreateFileSectionAndKeyInUtf8WithoutBom)
{
    IniFile ini(path());
    ini.writeString("Public", "LoginName", "王小明");
    ini.writeBool("Public", "ShowOperationGuide", false);
    ini.writeInteger("Public", "LineNo", -2);
    ini.writeBool("POS", "DH", true);
    // A new section is set off by a blank line, and a new file has no blank line before its first
    // section.
    EXPECT_EQ(get(), QByteArray("[Public]\nLoginName=王小明\nShowOperationGuide=0\nLineNo=-2\n\n[POS]\nDH=1\n"));
    EXPECT_EQ(ini.readString("public", "loginname"), "王小明");
    EXPECT_FALSE(ini.readBool("Public", "ShowOperationGuide", true));
    EXPECT_EQ(ini.readInteger("Public", "LineNo", 1), -2);
}

TEST_F(IniFileTest, WritesKeepOtherLinesAndTheFirstSpelling)
{
    put("; settings of this computer\n"
        "[Public]\n"
        "LoginName = admin\n"
        "  ; keep me\n"
        "Cols=BM, MC\n"
        "\n"
        "; the counter\n"
        "[POS]\n"
        "DH=1\n");
    IniFile ini(path());
    ini.writeString("PUBLIC", "loginname", "li");   // existing key, other spelling
    ini.writeString("public", "LineNo", "3");       // new key in an existing section
    ini.writeString("Backup", "Path", "/tmp/a,b");  // new section
    // The rewritten line keeps the file's spelling of the key, LoginName, but loses the blanks
    // around '='. LineNo lands right after the last key of [Public], ahead of the blank line and
    // the comment that introduce [POS], although those lines still belong to [Public] by position.
    EXPECT_EQ(get(), QByteArray("; settings of this computer\n"
                                "[Public]\n"
                                "LoginName=li\n"
                                "  ; keep me\n"
                                "Cols=BM, MC\n"
                                "LineNo=3\n"
                                "\n"
                                "; the counter\n"
                                "[POS]\n"
                                "DH=1\n"
                                "\n"
                                "[Backup]\n"
                                "Path=/tmp/a,b\n"));
}

TEST_F(IniFileTest, WritesKeepCrLfAndDropTheBom)
{
    put("\xEF\xBB\xBF[Public]\r\nName=a\r\n");
    IniFile ini(path());
    ini.writeString("Public", "Name", "b");
    // The line ending comes from the file, not from the platform, so the rewritten line ends in CR
    // LF as well.
    EXPECT_EQ(get(), QByteArray("[Public]\r\nName=b\r\n"));
}

TEST_F(IniFileTest, WriteIntoMissingFolderThrowsAndCreatesNothing)
{
    IniFile ini(m_dir.filePath("no/such/Default.ini"));
    EXPECT_THROW(ini.writeString("Public", "Name", "x"), std::runtime_error);
    EXPECT_FALSE(QDir(m_dir.filePath("no")).exists());
    // The refused value must not linger in memory either: a later read has to give the default and
    // not "x".
    EXPECT_EQ(ini.readString("Public", "Name", "d"), "d");
}

TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused)
{
    put("[A]\nk=1\n");
    IniFile ini(path());
    // Each row would read back as something else if it were written. Key "k=2" with value "v"
    // gives the line "k=2=v", which is key k with value "2=v"; ";k" would become a comment, and a
    // line break in a value would start a new line. An empty section name cannot be looked up at
    // all.
    const QString bad[][3] = {
        {"A", "k=2", "v"}, {"A", "", "v"},     {"A", "k", "two\nlines"},
        {"", "k", "v"},    {"A\nB", "k", "v"}, {"A", "[k", "v"},
        {"A", ";k", "v"},  {"A", "k", "a\rb"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(qPrintable(b[0] + u'|' + b[1] + u'|' + b[2]));
        EXPECT_THROW(ini.writeString(b[0], b[1], b[2]), std::runtime_error);
    }
    EXPECT_EQ(get(), QByteArray("[A]\nk=1\n"));
}

TEST_F(IniFileTest, SectionsAndKeysListedInFileOrderOnce)
{
    put("x=0\n[Public]\nB=1\na=2\nb=3\n[POS]\n[XSD]\nk=1\n[public]\nC=4\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readSections(), QStringList({"Public", "POS", "XSD"}));
    // b=3 repeats B and is left out, and the later [public] adds nothing, so C can be neither
    // listed nor found. The x=0 ahead of the first header shows up nowhere.
    EXPECT_EQ(ini.readSection("PUBLIC"), QStringList({"B", "a"}));
    EXPECT_TRUE(ini.valueExists("public", "A"));
    EXPECT_FALSE(ini.valueExists("Public", "C"));
    EXPECT_TRUE(ini.sectionExists("xsd"));
    // As the old settings object: a section without keys does not exist.
    EXPECT_FALSE(ini.sectionExists("POS"));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKeySaveAtOnce)
{
    put("[A]\nk=1\n; about A\nj=2\n\n[B]\nk=3\n\n[a]\nm=4\n");
    IniFile ini(path());
    ini.deleteKey("a", "K");
    EXPECT_EQ(get(), QByteArray("[A]\n; about A\nj=2\n\n[B]\nk=3\n\n[a]\nm=4\n"));
    // Both [A] and the later [a] must go, with their comments and blank lines. If only the first
    // went, the second would become the visible section and m=4 would suddenly appear.
    ini.eraseSection("A");
    EXPECT_EQ(get(), QByteArray("[B]\nk=3\n\n"));
    EXPECT_EQ(IniFile(path()).readSections(), QStringList({"B"}));
    EXPECT_FALSE(ini.valueExists("A", "m"));
}

TEST_F(IniFileTest, ReadsSeeWhatAnotherWriterSaved)
{
    IniFile a(path());
    IniFile b(path());
    // This read makes b remember that there is no file, so the next read of b proves it notices
    // one that has since appeared.
    EXPECT_EQ(b.readString("Public", "Name", "none"), "none");

    a.writeString("Public", "Name", "one");
    EXPECT_EQ(b.readString("Public", "Name"), "one");
    EXPECT_EQ(a.readString("Public", "Name"), "one");

    // Same size, written at once: the replaced file still tells the change.
    b.writeString("Public", "Name", "two");
    EXPECT_EQ(a.readString("Public", "Name"), "two");

    // Written in place by some other program.
    put("[Public]\nName=three\n");
    // put() keeps the same file on disk, so its identity does not change, but "three" is two bytes
    // longer than "two" and the size gives the change away.
    EXPECT_EQ(a.readString("Public", "Name"), "three");

    // What was loaded earlier must not outlive the file.
    QFile::remove(path());
    EXPECT_EQ(a.readString("Public", "Name", "gone"), "gone");
}

TEST_F(IniFileTest, WriteStartsFromTheLatestFile)
{
    IniFile a(path());
    IniFile b(path());
    // Both objects load the missing file first, so each holds an outdated, empty picture when its
    // write begins.
    EXPECT_EQ(a.readString("S", "x", "-"), "-");
    EXPECT_EQ(b.readString("S", "y", "-"), "-");
    a.writeString("S", "x", "1");
    b.writeString("S", "y", "2");  // b's copy is stale; a's key must survive
    a.eraseSection("T");
    EXPECT_EQ(get(), QByteArray("[S]\nx=1\ny=2\n"));
}

TEST_F(IniFileTest, ReadsGbkFileOfTheOldProgram)
{
    // Which codecs exist depends on how Qt was built, so without GBK the test is skipped instead
    // of failing.
    QStringEncoder toGbk("GBK");
    if (!toGbk.isValid())
        GTEST_SKIP() << "no GBK codec in this Qt build";
    const QByteArray gbk = toGbk.encode(QStringLiteral("[Public]\nLoginName=王小明\n"));
    // Makes sure the input really differs from UTF-8; otherwise the test could pass without any
    // GBK decoding.
    ASSERT_NE(gbk, QStringLiteral("[Public]\nLoginName=王小明\n").toUtf8());
    put(gbk);
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Public", "LoginName"), "王小明");
    ini.writeInteger("Public", "LineNo", 1);
    // The first write turns the whole file into UTF-8, including the line it did not touch.
    EXPECT_EQ(get(), QByteArray("[Public]\nLoginName=王小明\nLineNo=1\n"));
}

TEST_F(IniFileTest, UnreadableFileIsNeverOverwritten)
{
    put("[Public]\nName=x\n");
    QFile::setPermissions(path(), QFileDevice::Permissions());
    {
        // An account such as root can open the file despite the cleared permissions, and then the
        // failure cannot be staged. The permissions are put back before skipping.
        QFile probe(path());
        if (probe.open(QIODevice::ReadOnly)) {
            QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            GTEST_SKIP() << "running with rights that read any file";
        }
    }
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Public", "Name", "d"), "d");
    // A read may fall back to the default, but a write may not: it would start from an empty
    // picture and save a file without Name.
    EXPECT_THROW(ini.writeString("Public", "Other", "y"), std::runtime_error);
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(get(), QByteArray("[Public]\nName=x\n"));
    // The same object must try the file again once it is readable, and not hold on to the earlier
    // failure.
    EXPECT_EQ(ini.readString("Public", "Name", "d"), "x");
}

} // namespace

TEST_F(IniFileTest, TwoProgramsWritingAtOnceLoseNoKey)
{
    constexpr int count = 60;
    // Finds the path of the running test program through /proc, which ties this test to Linux.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString &prefix : {QStringLiteral("A"), QStringLiteral("B")}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RAVELO_INI_WRITER"), path() + QLatin1Char('|') + prefix + QLatin1Char('|') + QString::number(count));
        p->setProcessEnvironment(env);
        // start() returns without waiting, so both writers run at the same time. The argument is a
        // fallback: if a child did reach main, it would list the tests and not run this one again,
        // which would start more children.
        p->start(self, {QStringLiteral("--gtest_list_tests")});
        writers.push_back(std::move(p));
    }
    for (auto &p : writers) {
        // The wait allows two minutes, since the writers hold each other up and each of their 60
        // writes saves the whole file.
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const IniFile f(path());
    // A0 to A59 and B0 to B59 make 120 names. A writer that saved over an outdated picture would
    // drop some of the other's keys and lower this count.
    EXPECT_EQ(f.readSection(QStringLiteral("Keys")).size(), 2 * count);
    EXPECT_EQ(f.readInteger(QStringLiteral("Keys"), QStringLiteral("B59")), 59);
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".lock")));
}
