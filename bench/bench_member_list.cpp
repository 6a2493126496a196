// A search keystroke in the member list over 100,000 members: the list's
// condition (enabled members of the category, the search over all fields,
// the birthday filter on or off) and its keyset page of 100 rows with the
// record count, page 1 and page 200, against the raw keyset statements a
// hand-written pager runs for the same condition and page (the count, the
// key ending the page before, the page itself) read through plain queries.
// One iteration of each side runs all four cases.
#include "RatioReporter.h"
#include "accountsets/Dictionary.h"
#include "accountsets/SystemDatabase.h"
#include "core/BLL_1.h"
#include "membership/MemberRules.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

// The row count, the far page and the expected record counts all derive from this, so both sizes
// run the same checks.
const int kMembers = benchSize(100000, 1000);
constexpr int kPageSize = 100;
// Birthdays on five days: the filter keeps a fifth, 200 pages.
const QDate kToday(2026, 3, 15);

// The connection is declared after the directory and so is closed before the directory is deleted.
struct Fixture {
    QTemporaryDir dir;
    db::Connection c;

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("members.db"));
        c.open(p);
        const zt::TableDef *t = zt::Dictionary::accountSet().table(QStringLiteral("BM_WLDW"));
        const zt::CreateStatements s = zt::createStatements(c.dialect(), t->tableName, t->columns);
        c.exec(s.createTable);
        for (const QString &after : s.after)
            c.exec(after);
        // One transaction for all the inserts; with a commit for each row SQLite would take far
        // longer to fill the table.
        db::runInTransaction(c, [&] {
            QSqlQuery q = c.prepare(QStringLiteral("insert into BM_WLDW(BM,MC,JP,DZ,DH,SJ,SR,LB,DWLX,LJJF,SYJF,QY_FLAG) "
                                                   "values(?,?,?,?,?,?,?,?,3,?,?,'T')"));
            // Member 7 gets BM 00000007, the name 会员7 and, as 7 % 5 = 2, the birthday 1980-03-17.
            // Only rows whose i divides by five have the month and day of kToday. The zero-padded
            // BM makes text order equal number order, which the keyset paging by BM walks along.
            for (int i = 0; i < kMembers; ++i)
                c.execPrepared(q, {QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("会员%1").arg(i),
                                   QStringLiteral("HY%1").arg(i), QStringLiteral("上海市某路%1号").arg(i % 500),
                                   QStringLiteral("021-%1").arg(i, 8, 10, QLatin1Char('0')),
                                   QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
                                   QStringLiteral("1980-%1").arg(kToday.addDays(i % 5).toString(QStringLiteral("MM-dd"))),
                                   QStringLiteral("0101"), i % 300, i % 300});
        });
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// One keystroke to measure: the birthday filter on or off, and the page to open.
struct Case {
    bool birthdays;
    int page;
};
// The last page of the birthdays (200 at the full size).
const int kFarPage = kMembers / 5 / kPageSize;
// At 100,000 members kFarPage is 100000 / 5 / 100 = 200. That is the last full page with the
// birthday filter on, while without it 1,000 pages exist, so the same page number is valid in both
// cases. At the small size it is page 2.
const Case kCases[] = {{false, 1}, {false, kFarPage}, {true, 1}, {true, kFarPage}};

// The search text occurs in the name of every member, so the search has to be evaluated but
// removes no row; only the birthday filter changes the record count.
membership::MemberListQuery keystroke(bool birthdays)
{
    membership::MemberListQuery q;
    q.category = QStringLiteral("01");
    q.birthdays = birthdays;
    q.searchField = QStringLiteral("全部");
    q.searchText = QStringLiteral("会员");
    return q;
}

// Builds the condition anew for each case inside the timing, as a keystroke would, then lets
// OpenPage fill the dataset and set the record count. The dataset is shared by all cases, so each
// page replaces the one before.
void BM_MemberList(benchmark::State &state)
{
    Fixture &f = fixture();
    db::Dataset ds(f.c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    bool right = true;
    for (auto _ : state)
        for (const Case &k : kCases) {
            const BLL_1::Condition cond = membership::memberListCondition(f.c.dialect(), keystroke(k.birthdays), kToday);
            int records = 0, pages = 0;
            BLL_1::OpenPage(f.c, ds, QStringLiteral("BM_WLDW"), QStringLiteral("BM"), records, pages, k.page, kPageSize, cond);
            // Each case must give a full page of 100 rows and the exact record count, 100,000
            // without the filter and 20,000 with it. The flag gathers the outcome over all cases,
            // and a wrong one fails the run after the loop.
            right = right && ds.rowCount() == kPageSize && records == (k.birthdays ? kMembers / 5 : kMembers);
        }
    if (!right)
        state.SkipWithError("wrong page");
}

// The same condition, built once.
void BM_RawKeyset(benchmark::State &state)
{
    Fixture &f = fixture();
    const QSqlDatabase db = f.c.database();
    const BLL_1::Condition off = membership::memberListCondition(f.c.dialect(), keystroke(false), kToday);
    const BLL_1::Condition on = membership::memberListCondition(f.c.dialect(), keystroke(true), kToday);
    bool right = true;
    for (auto _ : state)
        for (const Case &k : kCases) {
            const QString where = (k.birthdays ? on : off).sql;
            const QVariantList params = (k.birthdays ? on : off).params;
            // Runs one statement with its values bound in order. Forward-only has to be set before
            // the statement is prepared; it spares the driver from keeping rows already read.
            const auto run = [&](const QString &sql, const QVariantList &values) {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                q.prepare(sql);
                for (const QVariant &v : values)
                    q.addBindValue(v);
                q.exec();
                return q;
            };
            QSqlQuery count = run(QStringLiteral("select count(*) from BM_WLDW where ") + where, params);
            count.next();
            const int records = count.value(0).toInt();
            QVariantList pageParams = params;
            QString pageSql = QStringLiteral("select * from BM_WLDW where ") + where;
            // Page 1 has no page before it, and the offset would come out as -1. For page 200 the
            // offset is 199 * 100 - 1 = 19899, which picks the 19,900th key; the page then starts
            // at the 19,901st row.
            if (k.page > 1) {
                QSqlQuery last = run(QStringLiteral("select BM from BM_WLDW where %1 order by BM limit 1 offset %2")
                                         .arg(where)
                                         .arg((k.page - 1) * kPageSize - 1),
                                     params);
                last.next();
                // The key's placeholder follows those of the condition, so its value has to be
                // appended after theirs.
                pageSql += QStringLiteral(" and BM>?");
                pageParams << last.value(0);
            }
            QSqlQuery rows = run(pageSql + QStringLiteral(" order by BM limit %1").arg(kPageSize), pageParams);
            int n = 0;
            while (rows.next()) {
                // Reads every field of every row, so the cost of fetching the values is part of
                // the raw side too; DoNotOptimize keeps the compiler from dropping reads whose
                // result is not used.
                const QSqlRecord r = rows.record();
                for (int c = 0; c < r.count(); ++c)
                    benchmark::DoNotOptimize(r.value(c));
                ++n;
            }
            right = right && n == kPageSize && records == (k.birthdays ? kMembers / 5 : kMembers);
        }
    if (!right)
        state.SkipWithError("wrong page");
}

} // namespace

// The fixture is filled here, before the first benchmark starts, and needs the application object
// for its database driver. The two benchmarks are registered by name at run time, which must
// happen before runAndPrint; the reporter finds them by the same names.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    fixture();
    benchmark::RegisterBenchmark("BM_MemberList", BM_MemberList)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RawKeyset", BM_RawKeyset)->Unit(benchmark::kMillisecond);
    RatioReporter reporter("BM_MemberList", "BM_RawKeyset");
    return reporter.runAndPrint(argc, argv, "member list / raw keyset", true);
}
