// Creating a full demonstration account set on SQLite through the creation
// code, against executing the same DDL and seed inserts as one raw script
// in one transaction. The ratio shows what the creation's own work costs.
#include "RatioReporter.h"
#include "accountsets/AccountSetCreator.h"
#include "accountsets/SeedFile.h"
#include "accountsets/SystemDatabase.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Turns one seed value into SQL text according to its column type. In a varchar column an empty,
// non-null value stays an empty string, whereas a blank in a number column becomes NULL.
QString literal(const QString &v, const QString &lx)
{
    if (v.isNull() || (lx != QLatin1String("varchar") && lx != QLatin1String("text") && v.trimmed().isEmpty()))
        return QStringLiteral("NULL");
    // Numbers go in without quotes, trimmed of the spaces the seed may carry.
    if (lx == QLatin1String("int") || lx == QLatin1String("numeric") || lx == QLatin1String("identity"))
        return v.trimmed();
    QString s = v;
    // A quote inside the text is doubled, so it's becomes 'it''s' and does not end the literal
    // early.
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The statements the creation runs, as plain text.
QStringList rawScript()
{
    const zt::Dictionary &d = zt::Dictionary::accountSet();
    const db::Dialect &sql = db::Dialect::forKind(db::Kind::SQLite);
    QStringList out;
    // Tables not marked as used are passed over. For the others, the statements in after follow
    // the table they belong to.
    for (const zt::TableDef &t : d.tables()) {
        if (t.isUse != QLatin1String("T"))
            continue;
        const zt::CreateStatements s = zt::createStatements(sql, t.tableName, t.columns);
        out << s.createTable << s.after;
    }
    // Indexes come after all the tables and before the seed rows, so the inserts also pay for
    // keeping the indexes up to date.
    for (const zt::TableDef &t : d.tables())
        for (const zt::IndexDef &ix : t.indexes)
            out << QStringLiteral("create index %1 on %2(%3)").arg(ix.name, t.tableName, ix.columns.join(QLatin1Char(',')));
    QDirIterator it(QStringLiteral(":/ravelo/ShareDATA"), {QStringLiteral("*.dat")});
    while (it.hasNext()) {
        const QString file = it.next();
        // The file's base name is the table name; a seed file without a table in the dictionary is
        // skipped.
        const zt::TableDef *t = d.table(QFileInfo(file).completeBaseName());
        if (!t)
            continue;
        const zt::SeedTable seed = zt::readSeedFile(file);
        QStringList cols;
        for (const QString &c : seed.columns)
            cols << sql.quoteIdent(c);
        for (const QStringList &row : seed.rows) {
            QStringList vals;
            for (int i = 0; i < row.size(); ++i) {
                // Values and column names are matched by position. A column the dictionary does
                // not know is treated as text and quoted.
                const zt::ColumnDef *c = t->column(seed.columns.at(i));
                vals << literal(row.at(i), c ? c->lx : QStringLiteral("varchar"));
            }
            out << QStringLiteral("insert into %1(%2) values(%3)").arg(t->tableName, cols.join(QLatin1Char(',')), vals.join(QLatin1Char(',')));
        }
    }
    return out;
}

void BM_CreateAccountSet(benchmark::State &state)
{
    QTemporaryDir home;
    // The system database is built and opened once before the loop, so its cost is not part of a
    // creation.
    zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
    db::Connection ztc, main;
    ztc.open(zt::systemDatabaseParams(home.path()));
    zt::AccountSetCreator creator(main, ztc, home.path());
    int n = 0;
    for (auto _ : state) {
        zt::RegistryRow row;
        // A new name each time (B0, B1 and so on), so every pass starts without an existing
        // account set.
        row.dbName1 = QStringLiteral("B%1").arg(n++);
        // The four steps depend on each other in this order, and the first one that fails stops
        // the rest.
        if (!creator.CreateAccessDB(row) || !creator.ConnectAccessDB(row, true) || !creator.CreateTable()
            || !creator.InputData(true))
            state.SkipWithError("creation failed");
        // The same connection object is used for the next account set, so it is closed after each
        // pass.
        main.close();
    }
}

void BM_RawScript(benchmark::State &state)
{
    QTemporaryDir home;
    // Reading the seed files and building the text happens once, outside the measured loop; only
    // the execution is timed.
    const QStringList script = rawScript();
    int n = 0;
    for (auto _ : state) {
        // The connection lives for one pass, so opening and closing a new file is timed here as it
        // is in the creation.
        db::Connection c;
        db::ConnectionParams p;
        p.file = home.filePath(QStringLiteral("R%1.db").arg(n++));
        c.open(p);
        db::runInTransaction(c, [&] {
            for (const QString &s : script)
                c.exec(s);
        });
    }
    state.counters["statements"] = double(script.size());
}

} // namespace

// Twenty creations a repetition and five repetitions each, taken in turns:
// one slow disk flush or a busy neighbour no longer decides the ratio.
BENCHMARK(BM_CreateAccountSet)->Unit(benchmark::kMillisecond)->Iterations(benchSize(20, 1))->Repetitions(benchSize(5, 1))->ReportAggregatesOnly(false);
// Iterations and repetitions must match the line above, or the two sides of the ratio would
// average over different amounts of work.
BENCHMARK(BM_RawScript)->Unit(benchmark::kMillisecond)->Iterations(benchSize(20, 1))->Repetitions(benchSize(5, 1))->ReportAggregatesOnly(false);

// Answers any box (there should be none) without a screen.
class NoDialogs : public ui::Dialogs {
    // Prints the text and answers No, so a box that does turn up leaves a trace instead of
    // blocking the run.
    ui::Button message(QWidget *, const ui::Message &m) override
    {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(m.text));
        return ui::Button::No;
    }
    bool inputText(QWidget *, const QString &, const QString &, bool, QString &) override { return false; }
    // Zero is the value of a rejected dialog in Qt.
    int execModal(QDialog &) override { return 0; }
    QString chooseFile(QWidget *, bool, const QString &, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }
};

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Installed before any benchmark runs, so the creation code finds these answers from its first
    // call.
    ui::setDialogs(std::make_unique<NoDialogs>());
    RatioReporter reporter("BM_CreateAccountSet", "BM_RawScript");
    return reporter.runAndPrint(argc, argv, "creation / raw script", true);
}
