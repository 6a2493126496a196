/*
 * Checks the dictionary parser, the dictionaries the program carries and the seed files that go
 * with them. Small texts written in the tests pin down the syntax, its error messages and the seed
 * format. The remaining tests compare the carried parts with one another: seed columns with table
 * definitions, and table names found in the C++ sources with both dictionaries. They catch a
 * mistyped name before an account set is created from it or a statement runs against it.
 */
#include "accountsets/Dictionary.h"
#include "accountsets/SeedFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using zt::Dictionary;

TEST(Dictionary, ParsesTablesColumnsKeysAndIndexes)
{
    Dictionary d;
    // Each line tries a different part of the syntax. The word key makes a column refuse null,
    // text after the bar is its description, and @index belongs to the table above it.
    d.parse(QStringLiteral("# note\n"
                           "table XSD_ZB id=03101 group=2 use=T exec=T end=T updown=11 bill=销售出库单 name=销售出库单\n"
                           "  ID    varchar(30)   key         | 单号\n"
                           "  RQ    datetime      @@datetime\n"
                           "  SH    varchar(1)    default 'F' | 审核\n"
                           "  YJS   numeric(16,2) default 0\n"
                           "  @index IX_XSD_ZB_RQ(RQ)\n"),
            QStringLiteral("t"));
    ASSERT_EQ(d.tables().size(), 1u);
    const zt::TableDef &t = d.tables().front();
    EXPECT_EQ(t.billName, QStringLiteral("销售出库单"));
    EXPECT_EQ(t.upDownFlag, QStringLiteral("11"));
    ASSERT_EQ(t.columns.size(), 4u);
    EXPECT_FALSE(t.columns[0].allowNull);
    EXPECT_EQ(t.columns[0].detail, QStringLiteral("单号"));
    EXPECT_EQ(t.columns[1].mr, QStringLiteral("@@datetime"));
    // The default is kept as the whole clause, including the word default, ready to be placed in
    // the create statement.
    EXPECT_EQ(t.columns[2].mr, QStringLiteral("default 'F'"));
    // numeric(16,2) splits into width 16 and 2 decimals. The position xh counts from 1, so the
    // fourth column has 4 although its index is 3.
    EXPECT_EQ(t.columns[3].kd, 16);
    EXPECT_EQ(t.columns[3].xsw, 2);
    EXPECT_EQ(t.columns[3].xh, 4);
    ASSERT_EQ(t.indexes.size(), 1u);
    EXPECT_EQ(t.indexes[0].columns, QStringList{QStringLiteral("RQ")});
}

TEST(Dictionary, RejectsMistakesWithTheirLine)
{
    // expect is only a part of the message, so its wording around that part may change. Each text
    // holds a single mistake; otherwise an earlier one could hide the rule being tried.
    const struct { const char *text; const char *expect; } cases[] = {
        {"table A id=1 group=1 use=T exec=F end=F name=x\n  ID varchar key\n", "varchar needs a width"},
        {"table A id=1 group=1 use=T exec=F end=F name=x\n  ID money(3)\n", "bad type"},
        {"table A id=1 group=1 use=T exec=F end=F name=x\n  ID int key\n  ID int\n", "twice"},
        {"table A id=1 group=1 use=X exec=F end=F name=x\n", "T or F"},
        {"table A id=123456 group=1 use=T exec=F end=F name=x\n", "1 to 5"},
        {"table A id=1 group=1 use=T exec=F end=F name=x\ntable A id=2 group=1 use=T exec=F end=F name=y\n", "defined twice"},
        {"table A id=1 group=1 use=T exec=F end=F name=x\n  ID int key\n  @index IX(NOPE)\n", "unknown column"},
        {"  ID int\n", "outside a table"},
    };
    for (const auto &c : cases) {
        Dictionary d;
        try {
            d.parse(QString::fromUtf8(c.text), QStringLiteral("f"));
            // Reached only when parse did not throw, that is, when a mistake was accepted.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const zt::DictionaryError &e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
    }
}

TEST(Dictionary, CarriedDictionaryIsSound)
{
    const Dictionary &d = Dictionary::accountSet();
    ASSERT_GT(d.tables().size(), 2u);
    for (const zt::TableDef &t : d.tables()) {
        bool hasKey = false;
        // A key column is one that does not allow null. A table without any would make CreateTable
        // stop and ask, so it is caught here.
        for (const zt::ColumnDef &c : t.columns)
            hasKey = hasKey || !c.allowNull;
        EXPECT_TRUE(hasKey) << t.tableName.toStdString() << " has no key column";
        EXPECT_FALSE(t.displayName.isEmpty()) << t.tableName.toStdString();
    }
    for (const char *name : {"GG_TB_ZB", "GG_TB_MX"})
        EXPECT_NE(d.table(QString::fromLatin1(name)), nullptr) << name;
    const Dictionary &sys = Dictionary::systemDatabase();
    for (const char *name : {"GG_ZT", "GG_DL", "TB_ZB", "TB_MX"})
        EXPECT_NE(sys.table(QString::fromLatin1(name)), nullptr) << name;
}

TEST(Dictionary, SeedFilesMatchTheirTables)
{
    const Dictionary &d = Dictionary::accountSet();
    QDirIterator it(QStringLiteral(":/ravelo/ShareDATA"), {QStringLiteral("*.dat")});
    while (it.hasNext()) {
        const QString file = it.next();
        // A seed file is tied to its table by name alone: BM_SP.dat belongs to BM_SP.
        const QString table = QFileInfo(file).completeBaseName();
        const zt::TableDef *t = d.table(table);
        ASSERT_NE(t, nullptr) << "seed file for unknown table " << table.toStdString();
        const zt::SeedTable seed = zt::readSeedFile(file);
        // Checked in one direction only. A seed may leave out columns, which then keep their
        // defaults, but an unknown column is silently dropped on loading, so a typing mistake
        // would lose data without a message.
        for (const QString &c : seed.columns)
            EXPECT_NE(t->column(c), nullptr) << table.toStdString() << " has no column " << c.toStdString();
    }
}

TEST(SeedFile, RoundTripKeepsNullEmptyAndEscapes)
{
    zt::SeedTable t;
    t.columns = {QStringLiteral("BM"), QStringLiteral("MC")};
    // QString() is null, while the QLatin1String form on the next line is empty but not null. The
    // format must keep the two apart, because they stand for different values in a database.
    t.rows.push_back({QStringLiteral("01"), QString()});
    // Tab and newline separate cells and rows in the file and the backslash starts an escape, so
    // all three must be escaped on writing and restored on reading.
    t.rows.push_back({QString(QLatin1String("")), QStringLiteral("a\tb\nc\\d 中文")});
    const zt::SeedTable back = zt::parseSeedText(zt::formatSeedText(t), QStringLiteral("x"));
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_TRUE(back.rows[0][1].isNull());
    EXPECT_FALSE(back.rows[1][0].isNull());
    EXPECT_TRUE(back.rows[1][0].isEmpty());
    EXPECT_EQ(back.rows[1][1], t.rows[1][1]);
    // Two columns but one cell: a short row is an error and is not filled up with nulls.
    EXPECT_THROW(zt::parseSeedText(QStringLiteral("A\tB\n1\n"), QStringLiteral("x")), std::runtime_error);
}

// Every table that the code names in SQL text exists in the dictionary.
TEST(Dictionary, TablesNamedInCodeExist)
{
    const QString root = qEnvironmentVariable("RAVELO_SOURCE_DIR");
    if (root.isEmpty())
        GTEST_SKIP() << "RAVELO_SOURCE_DIR not set";
    const Dictionary &d = Dictionary::accountSet();
    const Dictionary &sys = Dictionary::systemDatabase();
    // The SQL keyword may be in either case, but the name must be in capitals with an underscore.
    // So "from BM_SP" yields BM_SP, while "from sqlite_master" and ordinary prose are passed over.
    static const QRegularExpression re(
        QStringLiteral("\\b(?i:from|join|into|update|table)\\s+([A-Z][A-Z0-9]*_[A-Z0-9_]+)\\b"));
    QStringList missing;
    for (const char *folder : {"core", "masterdata", "sales", "purchasing", "settlement", "accounting", "membership",
                               "reports", "accountsets", "pos", "apps"}) {
        QDirIterator it(QDir(root).filePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Tests are left out, since they may create tables of their own that belong to no
            // dictionary.
            if (path.contains(QLatin1String("/tests/")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            auto m = re.globalMatch(text);
            while (m.hasNext()) {
                const QString name = m.next().captured(1);
                // Code may address either database, so a name is missing only when neither
                // dictionary has it.
                if (!d.table(name) && !sys.table(name))
                    missing << QFileInfo(path).fileName() + QStringLiteral(": ") + name;
            }
        }
    }
    // A file that names the same unknown table several times is reported once.
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}
