/*
 * Checks how a dataset loads rows, logs edits to them and writes those edits back, with the same
 * tests run against SQLite and PostgreSQL. The fixture puts a small table P with three rows in a
 * scratch database. A typical test loads the dataset, edits it directly or through a grid model,
 * writes it, and then reads the table with separate SQL, so the stored state is judged apart from
 * what the dataset believes. Further tests cover keys and defaults read back after an insert,
 * rounding and refusal of values, display formats and paged fetching. Row numbers in the checks
 * rely on the load order, with appended rows following the loaded ones.
 */
#include "platform/db/Dataset.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/KeysetPager.h"
#include "platform/db/NumberFormats.h"
#include "platform/db/Transaction.h"
#include "testing/TestDb.h"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <gtest/gtest.h>

using db::Kind;

// Supplies the connection c through its base and the table P that most tests here start from.
// Tests needing other column types or keys create their own table beside it.
class DatasetTest : public rtest::KindTest {
protected:
    void SetUp() override
    {
        KindTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, not from this
        // one. Without this check the statements below would still run on a connection that may
        // not be open.
        if (IsSkipped() || HasFailure())
            return;
        // P has one column of each sort the tests need: a key, a nullable column without a
        // default, and two columns with defaults. That lets a test tell "stored null" from "filled
        // by the table".
        c.exec(QStringLiteral("create table P(BM varchar(10) not null, MC varchar(30), YE numeric(16,2) default 0, "
                              "QY_FLAG varchar(1) default 'T', constraint P_INDEX PRIMARY KEY(BM))"));
        // QY_FLAG is left out of the insert, so the three rows hold 'T' from the default. YE is 0
        // in each, which the posting and rounding tests count from.
        for (const char *bm : {"01", "02", "03"})
            c.exec(QStringLiteral("insert into P(BM,MC,YE) values(?,?,0)"), {QString::fromLatin1(bm), QStringLiteral("名称")});
    }
    // The order by is what makes row numbers usable: 01, 02 and 03 are rows 0, 1 and 2, and the
    // first appended row is 3 if nothing was removed.
    void load(db::Dataset &ds) { ds.load(QStringLiteral("select * from P order by BM")); }
};

TEST_P(DatasetTest, WritesOnlyChangedColumnsSoConcurrentPostingSurvives)
{
    db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
    load(ds);
    // Only MC is touched, so the later update of row 02 should name MC alone. The dataset still
    // holds YE as 0 from the load.
    ds.setValue(1, QStringLiteral("MC"), QStringLiteral("新名称"));
    // Meanwhile an audit on another connection moves the balance.
    db::Connection other;
    // A second connection to the same scratch database, so the change below reaches the table
    // without the dataset hearing of it.
    other.open(scratch->params());
    other.exec(QStringLiteral("update P set YE = YE + 100 where BM='02'"));

    ds.applyChanges();
    EXPECT_FALSE(ds.hasChanges());
    EXPECT_EQ(c.scalar(QStringLiteral("select MC from P where BM='02'")).toString(), QStringLiteral("新名称"));
    // An update that wrote the whole row would put the loaded 0 back over the 100. Finding 100
    // shows that the untouched column stayed out of the statement.
    EXPECT_DOUBLE_EQ(c.scalar(QStringLiteral("select YE from P where BM='02'")).toDouble(), 100.0);
}

TEST_P(DatasetTest, FailingRowIsNamedAndNothingIsWritten)
{
    db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
    load(ds);
    // The log mixes an update, a deletion, a valid insert and a failing insert, so that there is
    // work of each kind to undo when the last row is refused.
    ds.setValue(0, QStringLiteral("MC"), QStringLiteral("改"));
    ds.removeRow(2);
    const int fresh = ds.appendRow();
    ds.setValue(fresh, QStringLiteral("BM"), QStringLiteral("04"));
    const int dup = ds.appendRow();
    ds.setValue(dup, QStringLiteral("BM"), QStringLiteral("01")); // duplicate key
    try {
        ds.applyChanges();
        FAIL() << "applied";
    } catch (const db::ApplyError &e) {
        // The error carries the dataset's row number, which lets a caller lead the user to the
        // line to mend.
        EXPECT_EQ(e.row(), dup);
    }
    // The log must outlive a failed apply, since the second attempt below relies on the edits
    // still being pending.
    EXPECT_TRUE(ds.hasChanges());
    // The count alone would not prove the undo: deleting 03 and inserting 04 also leaves 3 rows.
    // The check of 01's old name below settles it.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from P")).toInt(), 3);
    EXPECT_EQ(c.scalar(QStringLiteral("select MC from P where BM='01'")).toString(), QStringLiteral("名称"));

    // Mended, the same log applies whole: a deletion, an update and an insert.
    ds.setValue(dup, QStringLiteral("BM"), QStringLiteral("05"));
    ds.applyChanges();
    // Three rows, less 03, plus 04 and 05, make 4.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from P")).toInt(), 4);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from P where BM='03'")).toInt(), 0);
    // Columns left empty on a new row take the table's defaults.
    EXPECT_EQ(c.scalar(QStringLiteral("select QY_FLAG from P where BM='04'")).toString(), QStringLiteral("T"));
}

TEST_P(DatasetTest, CancelRestoresLoadedRows)
{
    db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
    load(ds);
    // One edit, one removal and one new row, so cancelling has to put a value back, bring a row
    // back and drop a row.
    ds.setValue(0, QStringLiteral("MC"), QStringLiteral("x"));
    ds.removeRow(1);
    ds.appendRow();
    ds.cancelChanges();
    EXPECT_FALSE(ds.hasChanges());
    EXPECT_EQ(ds.rowCount(), 3);
    // The lower-case name also shows that field lookup ignores case.
    EXPECT_EQ(ds.value(0, QStringLiteral("mc")).toString(), QStringLiteral("名称"));
}

TEST_P(DatasetTest, ModelTickColumnsWriteTheirValues)
{
    db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
    load(ds);
    db::DatasetModel m(ds);
    // Two tick columns share the one field QY_FLAG, with opposite meanings: the first is ticked
    // for 'T', the second for 'F'.
    db::GridColumn on{QStringLiteral("QY_FLAG"), QStringLiteral("状态|启用")};
    on.tick = true;
    // Copied after tick is set, so the second column is a tick column too and only its title and
    // values need changing.
    db::GridColumn off = on;
    off.title = QStringLiteral("状态|停用");
    off.tickedValue = QStringLiteral("F");
    off.clearedValue = QStringLiteral("T");
    m.setColumns({db::GridColumn{QStringLiteral("BM"), QStringLiteral("编码"), true}, on, off});
    // A bar in a title becomes a line break in the header, giving a two-line heading.
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("状态\n启用"));
    EXPECT_FALSE(m.setData(m.index(0, 0), QStringLiteral("99"), Qt::EditRole)); // read-only
    // Ticking the second column writes its ticked value 'F' to the shared field. The first column
    // reads that same field, so it must show as cleared without being touched itself.
    EXPECT_TRUE(m.setData(m.index(0, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(ds.value(0, QStringLiteral("QY_FLAG")).toString(), QStringLiteral("F"));
    EXPECT_EQ(m.data(m.index(0, 1), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ds.applyChanges();
    EXPECT_EQ(c.scalar(QStringLiteral("select QY_FLAG from P where BM='01'")).toString(), QStringLiteral("F"));
}


TEST_P(DatasetTest, ModelHandlersHearTheFieldAsTheGridColumnNamesIt)
{
    // The server may spell result names otherwise ("ye"); handlers compare
    // with the names the window gave its columns.
    db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
    load(ds);
    db::DatasetModel m(ds);
    m.setColumns({db::GridColumn{QStringLiteral("MC"), QStringLiteral("名称")},
                  db::GridColumn{QStringLiteral("YE"), QStringLiteral("余额")}});
    QStringList asked, edited;
    // Asked before a value is stored; returning false refuses it. Here negative amounts are
    // refused, while a text that is no number converts to 0 and passes.
    m.onSetText = [&](int, const QString &field, const QVariant &v) {
        asked << field;
        return v.toDouble() >= 0;
    };
    // Told only of edits that were accepted, so it hears one call fewer than the handler above.
    m.onEdited = [&](int, const QString &field) { edited << field; };
    EXPECT_TRUE(m.setData(m.index(0, 1), 12.5, Qt::EditRole));
    EXPECT_FALSE(m.setData(m.index(1, 1), -1, Qt::EditRole));
    EXPECT_TRUE(m.setData(m.index(0, 0), QStringLiteral("改"), Qt::EditRole));
    // Three attempts are asked about, the refused -1 among them, while the list of edited fields
    // below holds just the two that went through.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("YE"), QStringLiteral("YE"), QStringLiteral("MC")}));
    EXPECT_EQ(edited, (QStringList{QStringLiteral("YE"), QStringLiteral("MC")}));
    EXPECT_DOUBLE_EQ(ds.value(0, QStringLiteral("YE")).toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(ds.value(1, QStringLiteral("YE")).toDouble(), 0) << "refused";
}
TEST_P(DatasetTest, GeneratedKeyComesBackSoTheRowCanBeEditedAndDeleted)
{
    // The identity column's type is spelled differently by each kind of database, so the dialect
    // supplies it.
    c.exec(QStringLiteral("create table G(ID %1 not null, MC varchar(10), JE numeric(16,2) default 7, "
                          "constraint G_INDEX PRIMARY KEY(ID))")
               .arg(c.dialect().columnType(QStringLiteral("identity"), 0, 0)));
    // A row loaded with its own number; the counter is moved past it.
    c.exec(QStringLiteral("insert into G(ID,MC) values(50,'seed')"));
    const QString resync = c.dialect().resyncIdentity(QStringLiteral("G"), QStringLiteral("ID"));
    // An empty text means that this kind needs no statement to move its counter past a number
    // inserted by hand.
    if (!resync.isEmpty())
        c.exec(resync);
    db::Dataset ds(c, QStringLiteral("G"), {QStringLiteral("ID")});
    // Leaving out the seed row makes the dataset start empty, so the two new rows are rows 0 and
    // 1.
    ds.load(QStringLiteral("select * from G where ID<>50"));
    // ID is never set here. The database has to number the rows, and the dataset has to learn the
    // numbers from the insert.
    for (const char *mc : {"a", "b"})
        ds.setValue(ds.appendRow(), QStringLiteral("MC"), QString::fromLatin1(mc));
    ds.applyChanges();
    const QVariant first = ds.value(0, QStringLiteral("ID"));
    ASSERT_FALSE(first.isNull());
    // The counter continues after the seeded 50, so the rows get 51 and 52 in the order they were
    // appended.
    EXPECT_EQ(first.toInt(), 51);
    EXPECT_EQ(ds.value(1, QStringLiteral("ID")).toInt(), 52);
    EXPECT_DOUBLE_EQ(ds.value(0, QStringLiteral("JE")).toDouble(), 7); // defaults come back too

    // The update, and the deletion after it, find their row by its key. With the generated ID not
    // read back, neither could match the stored row.
    ds.setValue(0, QStringLiteral("MC"), QStringLiteral("改"));
    ds.applyChanges();
    EXPECT_EQ(c.scalar(QStringLiteral("select MC from G where ID=?"), {first}).toString(), QStringLiteral("改"));
    ds.removeRow(0);
    ds.applyChanges();
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from G where ID=?"), {first}).toInt(), 0);
    // Rows 50, 51 and 52 were stored and 51 is deleted, which leaves 2. A deletion that reached
    // too far would show here.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from G")).toInt(), 2);
}

TEST_P(DatasetTest, NewRowsOfOneWriteEachGetTheDefaultsOfWhatTheyLeftEmpty)
{
    struct Case {
        const char *bm;
        QVariant mc, ye, qy;        // set, or null for the table's default
        QVariant storedYe, storedQy; // what the row holds after the write
    };
    // The rows differ in which columns they fill: A and D share one shape, B and C have their own.
    // Rows written together must not borrow each other's column list. For C, 1.255 as a double
    // lies just below the half, yet must be stored as 1.26.
    const Case cases[] = {
        {"A", QStringLiteral("x"), {}, {}, 0, QStringLiteral("T")},
        {"B", {}, 5, QStringLiteral("F"), 5, QStringLiteral("F")},
        {"C", QStringLiteral("y"), 1.255, {}, 1.26, QStringLiteral("T")},
        {"D", QStringLiteral("z"), {}, {}, 0, QStringLiteral("T")},
    };
    db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
    load(ds);
    for (const Case &k : cases) {
        const int r = ds.appendRow();
        ds.setValue(r, QStringLiteral("BM"), QString::fromLatin1(k.bm));
        // Setting a null counts as leaving the column empty, so the table's default applies. MC
        // has no default, which is why B ends up with a null there.
        ds.setValue(r, QStringLiteral("MC"), k.mc);
        ds.setValue(r, QStringLiteral("YE"), k.ye);
        ds.setValue(r, QStringLiteral("QY_FLAG"), k.qy);
    }
    ds.applyChanges();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &k = cases[i];
        // The three loaded rows come first, so case 0 is row 3.
        const int r = 3 + i;
        EXPECT_EQ(ds.value(r, QStringLiteral("MC")), k.mc) << k.bm;
        EXPECT_DOUBLE_EQ(ds.value(r, QStringLiteral("YE")).toDouble(), k.storedYe.toDouble()) << k.bm;
        EXPECT_EQ(ds.value(r, QStringLiteral("QY_FLAG")).toString(), k.storedQy.toString()) << k.bm;
        db::Rows stored = c.query(QStringLiteral("select MC,YE,QY_FLAG from P where BM=?"), {QString::fromLatin1(k.bm)});
        ASSERT_TRUE(stored.next()) << k.bm;
        // Comparing nullness as well keeps a stored empty text from passing for B's null.
        EXPECT_EQ(stored.value(0).isNull(), k.mc.isNull()) << k.bm;
        EXPECT_DOUBLE_EQ(stored.value(1).toDouble(), k.storedYe.toDouble()) << k.bm;
        EXPECT_EQ(stored.value(2).toString(), k.storedQy.toString()) << k.bm;
    }
    // Loaded again with other columns, the same dataset inserts by the new layout.
    ds.load(QStringLiteral("select BM,QY_FLAG from P where 1=0"));
    // A column list remembered from the first load would still name MC and YE, which this layout
    // lacks. Both are then filled by the table: YE with 0, MC with null.
    ds.setValue(ds.appendRow(), QStringLiteral("BM"), QStringLiteral("E"));
    ds.applyChanges();
    EXPECT_EQ(ds.value(0, QStringLiteral("QY_FLAG")).toString(), QStringLiteral("T"));
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from P where BM='E' and YE=0 and MC is null")).toInt(), 1);
}

TEST_P(DatasetTest, ANewRowIsInsertedOnlyWhileItsKeyIsFree)
{
    struct Case {
        const char *bm;
        bool allColumns; // else YE is left to its default, read back
        bool inserted;
    };
    // Two stored keys and two free ones, each tried with a default to read back and with all
    // columns given, since the insert must answer correctly in both situations.
    const Case cases[] = {{"02", false, false}, {"03", true, false}, {"04", false, true}, {"05", true, true}};
    for (const Case &k : cases) {
        db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
        // Loading no rows gives the dataset its columns but no knowledge of the stored keys, so
        // only the database can tell that 02 and 03 are taken.
        ds.load(QStringLiteral("select * from P where 1=0"));
        const int r = ds.appendRow();
        ds.setValue(r, QStringLiteral("BM"), QString::fromLatin1(k.bm));
        ds.setValue(r, QStringLiteral("MC"), QStringLiteral("新"));
        if (k.allColumns) {
            ds.setValue(r, QStringLiteral("YE"), 3);
            ds.setValue(r, QStringLiteral("QY_FLAG"), QStringLiteral("F"));
        }
        // A taken key is an ordinary result here, returned as false through the transaction, and
        // not an exception.
        EXPECT_EQ(db::runInTransaction(c, [&] { return ds.insertUnlessKeyStored(); }), k.inserted) << k.bm;
        // For a taken key the old name must still be there: the row is neither overwritten nor
        // merged.
        EXPECT_EQ(c.scalar(QStringLiteral("select MC from P where BM=?"), {QString::fromLatin1(k.bm)}).toString(),
                  k.inserted ? QStringLiteral("新") : QStringLiteral("名称"))
            << k.bm;
        // What was inserted is the stored state, its default read back.
        EXPECT_EQ(ds.rowState(0) == db::Dataset::RowState::Unchanged, k.inserted) << k.bm;
        if (k.inserted) {
            EXPECT_DOUBLE_EQ(ds.value(0, QStringLiteral("YE")).toDouble(), k.allColumns ? 3 : 0) << k.bm;
        }
    }
}

TEST_P(DatasetTest, LinesOfANewParentAreInsertedWithoutReplacingStoredOnes)
{
    c.exec(QStringLiteral("create table L(ID varchar(10) not null, XH integer not null, SPBM varchar(10), "
                          "constraint L_INDEX PRIMARY KEY(ID,XH))"));
    c.exec(QStringLiteral("insert into L(ID,XH,SPBM) values('A',1,'old')"));
    for (const bool newParent : {true, false}) {
        db::Dataset ds(c, QStringLiteral("L"), {QStringLiteral("ID"), QStringLiteral("XH")});
        // The parent is ID, only the first part of the key. A replacing write treats the lines
        // sharing that ID as one set.
        ds.setReplaceByParent({QStringLiteral("ID")});
        ds.load(QStringLiteral("select * from L where 1=0"));
        for (int xh : {2, 3}) {
            const int r = ds.appendRow();
            ds.setValue(r, QStringLiteral("ID"), QStringLiteral("A"));
            ds.setValue(r, QStringLiteral("XH"), xh);
        }
        db::runInTransaction(c, [&] { newParent ? ds.writeNewParent() : ds.write(); });
        // A replacing write deletes what the parent held before.
        EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from L where ID='A' and XH=1")).toInt(), newParent ? 1 : 0);
        EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from L where ID='A' and XH>1")).toInt(), 2);
        c.exec(QStringLiteral("delete from L where XH>1"));
    }
}

TEST_P(DatasetTest, RowsOfOneShapeAreStoredAsTypedWithTheDefaultsOfWhatTheyLeftOut)
{
    // Texts a bound text must carry whole, amounts rounded to the column;
    // QY_FLAG left to its default in every row.
    const QStringList texts{QStringLiteral("引号\"与'撇号"), QStringLiteral("反斜杠\\n"), QStringLiteral("换行\n制表\t"),
                            QStringLiteral("{\"json\": [1]}"), QStringLiteral("零宽\u200b与\u0001")};
    db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
    load(ds);
    for (int i = 0; i < texts.size(); ++i) {
        const int r = ds.appendRow();
        ds.setValue(r, QStringLiteral("BM"), QStringLiteral("N%1").arg(i));
        ds.setValue(r, QStringLiteral("MC"), texts[i]);
        // 1.005 as a double is slightly under the half, so rounding its binary value would give
        // 1.00. The expected 1.01 follows the decimal digits as typed.
        ds.setValue(r, QStringLiteral("YE"), 1.005 + i);
    }
    ds.applyChanges();
    for (int i = 0; i < texts.size(); ++i) {
        db::Rows r = c.query(QStringLiteral("select MC,YE,QY_FLAG from P where BM=?"), {QStringLiteral("N%1").arg(i)});
        ASSERT_TRUE(r.next()) << i;
        EXPECT_EQ(r.value(0).toString(), texts[i]) << i;
        EXPECT_DOUBLE_EQ(r.value(1).toDouble(), 1.01 + i) << i;
        EXPECT_EQ(r.value(2).toString(), QStringLiteral("T")) << i;
    }
}

TEST_P(DatasetTest, ANullTextIsStoredNullAsTheDriverBindsIt)
{
    // A wide row alone and the lines of a parent (one statement each on the
    // server kind) as one of few columns: an empty text stays empty.
    c.exec(QStringLiteral("create table W(ID varchar(10) not null, XH integer not null, C1 varchar(5), C2 varchar(5), C3 varchar(5), "
                          "C4 varchar(5), C5 varchar(5), C6 varchar(5), C7 varchar(5), constraint W_INDEX PRIMARY KEY(ID,XH))"));
    // The first pass writes a single row through insertUnlessKeyStored, the second writes three
    // lines through writeNewParent, so both ways of inserting are held to the same rule on nulls.
    for (const bool lines : {false, true}) {
        db::Dataset ds(c, QStringLiteral("W"), {QStringLiteral("ID"), QStringLiteral("XH")});
        if (lines)
            ds.setReplaceByParent({QStringLiteral("ID")});
        ds.load(QStringLiteral("select * from W where 1=0"));
        for (int xh = 1; xh <= (lines ? 3 : 1); ++xh) {
            const int r = ds.appendRow();
            ds.setValue(r, QStringLiteral("ID"), lines ? QStringLiteral("L") : QStringLiteral("A"));
            ds.setValue(r, QStringLiteral("XH"), xh);
            for (int i = 1; i <= 7; ++i) {
                // C3 gets a null QString and C5 an empty one that is not null. Qt compares the two
                // as equal, so a careless test on the way to the database would merge them.
                const QString text = i == 3 ? QString() : i == 5 ? QStringLiteral("") : QStringLiteral("x");
                // The null sits inside the QString that the variant holds, not in an untyped empty
                // variant, so the writer has to look at the text itself.
                ds.setValue(r, QStringLiteral("C%1").arg(i), QVariant(text));
            }
        }
        if (lines)
            db::runInTransaction(c, [&] { ds.writeNewParent(); });
        else
            EXPECT_TRUE(db::runInTransaction(c, [&] { return ds.insertUnlessKeyStored(); }));
        const QString id = lines ? QStringLiteral("L") : QStringLiteral("A");
        // One condition checks all three outcomes, and the count equals the number of rows written
        // only if each row meets it.
        EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from W where ID=? and C3 is null and C5='' and C1='x'"), {id}).toInt(),
                  lines ? 3 : 1)
            << lines;
    }
}

TEST_P(DatasetTest, AmountsAreRoundedToTheirColumnAndStoredAlikeOnBothKinds)
{
    double sum = 0;
    // Repeated adding of 0.1 drifts slightly away from 100, as a running total in a program would.
    for (int i = 0; i < 1000; ++i)
        sum += 0.1;
    struct Case {
        const char *bm;
        double typed;
        double stored;
    };
    // H lies just under its half in binary but rounds up by its decimal digits. S carries the
    // usual 0.30000000000000004. N is an exact half and goes away from zero, to -0.13 and not
    // -0.12. T must lose its accumulated drift.
    const Case cases[] = {{"H", 2.675, 2.68}, {"S", 0.1 + 0.2, 0.3}, {"N", -0.125, -0.13}, {"T", sum, 100}};
    db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
    load(ds);
    for (const Case &k : cases) {
        const int r = ds.appendRow();
        ds.setValue(r, QStringLiteral("BM"), QString::fromLatin1(k.bm));
        ds.setValue(r, QStringLiteral("YE"), k.typed);
    }
    ds.setValue(0, QStringLiteral("YE"), 2.675); // an update is rounded too
    ds.applyChanges();
    EXPECT_DOUBLE_EQ(ds.value(0, QStringLiteral("YE")).toDouble(), 2.68);
    for (const Case &k : cases) {
        const QString bm = QString::fromLatin1(k.bm);
        // Compared exactly, without the tolerance of EXPECT_DOUBLE_EQ, since the point is that no
        // stray digits are left in the stored amount.
        EXPECT_EQ(c.scalar(QStringLiteral("select YE from P where BM=?"), {bm}).toDouble(), k.stored) << k.bm;
        // The cases are the last rows of the dataset: with 7 rows and 4 cases, H is at 7 - 4 + 0 =
        // 3.
        EXPECT_EQ(ds.value(ds.rowCount() - int(std::size(cases)) + int(&k - cases), QStringLiteral("YE")).toDouble(), k.stored)
            << "the dataset keeps what it wrote: " << k.bm;
    }
    EXPECT_EQ(c.scalar(QStringLiteral("select YE from P where BM='01'")).toDouble(), 2.68);
}

// A write refuses, before anything is written, a value its column cannot
// hold, naming the row and column; what fits is stored as the column takes
// it, alike on both kinds (widths as PostgreSQL counts characters).
TEST_P(DatasetTest, ValuesThatDoNotFitTheirColumnAreRefusedBeforeAnyWrite)
{
    const db::Dialect &d = c.dialect();
    // The limits used by the cases come from here: MC holds 5 characters, and JE has 6 digits with
    // 2 after the point, so 9999.99 is its largest amount.
    c.exec(QStringLiteral("create table F(BM varchar(10) not null, MC %1, JE %2, SL %3, RQ %4, BZ %5, PIC %6, "
                          "constraint F_INDEX PRIMARY KEY(BM))")
               .arg(d.columnType(QStringLiteral("varchar"), 5, 0), d.columnType(QStringLiteral("numeric"), 6, 2),
                    d.columnType(QStringLiteral("int"), 0, 0), d.columnType(QStringLiteral("datetime"), 0, 0),
                    d.columnType(QStringLiteral("text"), 0, 0), d.columnType(QStringLiteral("image"), 0, 0)));
    const QString fiveHan = QStringLiteral("中文五个字");
    const QString astral = QString::fromUcs4(U"𠀀𠀁𠀂𠀃𠀄"); // five characters, ten UTF-16 units
    struct Case {
        const char *column;
        QVariant typed;
        const char *refusal; // empty: stored as `stored`
        QVariant stored;
    };
    // Rounding comes before the range check: 9999.995 is below 10000 but rounds to 10000.00, which
    // JE cannot hold. SL likewise takes 2.5 as 3, and 3000000000 exceeds a 32-bit integer. An
    // empty text in a number column is stored as null. A bare number such as 46361 is refused as a
    // date, whether typed as text or given as an integer.
    const Case cases[] = {
        {"MC", fiveHan, "", fiveHan},
        {"MC", astral, "", astral},
        {"MC", QStringLiteral("六个字的名称"), "第2行[MC]的值超过了5个字符！", {}},
        {"MC", QStringLiteral("abcdef"), "第2行[MC]的值超过了5个字符！", {}},
        {"JE", QStringLiteral("abc"), "第2行[JE]的值[abc]不是合法的数字！", {}},
        {"JE", QStringLiteral("12.345"), "", 12.35},
        {"JE", QStringLiteral(" -9999.99 "), "", -9999.99},
        {"JE", 9999.995, "第2行[JE]的值[9999.995]超出允许范围！", {}},
        {"JE", QStringLiteral("10000"), "第2行[JE]的值[10000]超出允许范围！", {}},
        {"JE", QStringLiteral("1e400"), "第2行[JE]的值[1e400]超出允许范围！", {}},
        {"JE", QStringLiteral("nan"), "第2行[JE]的值[nan]不是合法的数字！", {}},
        {"JE", QString(QLatin1String("")), "", QVariant()},
        {"SL", QStringLiteral("12"), "", 12},
        {"SL", 2.5, "", 3},
        {"SL", QStringLiteral("x1"), "第2行[SL]的值[x1]不是合法的整数！", {}},
        {"SL", qlonglong(3000000000LL), "第2行[SL]的值[3000000000]超出允许范围！", {}},
        {"RQ", QStringLiteral("2026-03-04"), "", QDateTime(QDate(2026, 3, 4), QTime(0, 0))},
        {"RQ", QStringLiteral(" 2026-03-04 05:06:07 "), "", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))},
        {"RQ", QStringLiteral("2026-02-30 05:06:07"), "第2行[RQ]的值[2026-02-30 05:06:07]不是合法的日期！", {}},
        {"RQ", QStringLiteral("46361"), "第2行[RQ]的值[46361]不是合法的日期！", {}},
        {"RQ", 46361, "第2行[RQ]的值[46361]不是合法的日期！", {}},
        {"RQ", QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)), "", QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9))},
        {"BZ", QString(40000, QChar(u'长')), "", QString(40000, QChar(u'长'))},
        {"PIC", QByteArray(40000, '\xff'), "", QByteArray(40000, '\xff')},
    };
    for (const Case &k : cases) {
        const QString column = QString::fromLatin1(k.column);
        SCOPED_TRACE(k.column);
        c.exec(QStringLiteral("delete from F"));
        db::Dataset ds(c, QStringLiteral("F"), {QStringLiteral("BM")});
        ds.load(QStringLiteral("select * from F"));
        // A valid row goes first, so that a refusal of the second row can show that the first was
        // not written either.
        const int good = ds.appendRow();
        ds.setValue(good, QStringLiteral("BM"), QStringLiteral("A"));
        const int row = ds.appendRow();
        ds.setValue(row, QStringLiteral("BM"), QStringLiteral("B"));
        ds.setValue(row, column, k.typed);
        const QString refusal = QString::fromUtf8(k.refusal);
        if (!refusal.isEmpty()) {
            try {
                ds.write();
                ADD_FAILURE() << "written: " << k.typed.toString().left(20).toStdString();
            } catch (const db::ApplyError &e) {
                // The error's row number counts from 0 while its message counts from 1, so row 1
                // is named as the second row in the text.
                EXPECT_EQ(e.row(), row);
                EXPECT_EQ(e.message(), refusal);
            }
            EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from F")).toInt(), 0);
            // An update of a stored row is held to the same.
            ds.setValue(row, column, QVariant());
            ds.write();
            ds.setValue(row, column, k.typed);
            EXPECT_THROW(ds.write(), db::ApplyError);
            ds.cancelChanges();
            // The cleared value is still in the table, so the refused update changed nothing.
            EXPECT_TRUE(c.scalar(QStringLiteral("select %1 from F where BM='B'").arg(column)).isNull());
            continue;
        }
        ds.write();
        const QVariant back = c.scalar(QStringLiteral("select %1 from F where BM='B'").arg(column));
        // The expected value's type picks the comparison, because the kinds may return the same
        // column in different forms. Dates go through db::toDateTime for that reason.
        if (k.stored.typeId() == QMetaType::QDateTime)
            EXPECT_EQ(db::toDateTime(back), k.stored.toDateTime());
        else if (k.stored.typeId() == QMetaType::QByteArray)
            EXPECT_EQ(back.toByteArray(), k.stored.toByteArray());
        else if (k.stored.isNull())
            EXPECT_TRUE(back.isNull()) << back.toString().toStdString();
        else if (k.stored.typeId() == QMetaType::QString)
            EXPECT_EQ(back.toString(), k.stored.toString());
        else
            EXPECT_DOUBLE_EQ(back.toDouble(), k.stored.toDouble());
    }
}

TEST_P(DatasetTest, NumberFormatsFollowTheColumnNotTheValueType)
{
    c.exec(QStringLiteral("create table GG_TB_XS(XH integer not null, XM varchar(50), XSW integer, FW varchar(200), "
                          "constraint GG_TB_XS_INDEX PRIMARY KEY(XH))"));
    // SL is listed in both rules and DJ only in the second, which gives them 3 and 4 decimals. JE
    // is in neither and is shown with 2, although its column has a scale of 4.
    c.exec(QStringLiteral("insert into GG_TB_XS values(1,'数量',3,',SL,KCSL,')"));
    c.exec(QStringLiteral("insert into GG_TB_XS values(2,'其它',4,',SL,DJ,')"));
    c.exec(QStringLiteral("create table L(XH integer, SL numeric(16,4), DJ numeric(16,4), JE numeric(16,4), MC varchar(10))"));
    c.exec(QStringLiteral("insert into L values(1, 5, 2.5, 12, 'x')"));
    const db::NumberFormats f(c);
    struct Case {
        const char *column;
        int decimals;
        const char *format;
        const char *shown;
    };
    const Case cases[] = {
        {"SL", 3, "0.000", "5.000"}, // the first row that lists a field decides
        {"DJ", 4, "0.0000", "2.5000"},
        {"JE", 2, "0.00", "12.00"}, // a whole amount, an integer on SQLite
        {"XH", -1, "", "1"},
        {"MC", -1, "", "x"},
    };
    db::Rows r = c.query(QStringLiteral("select * from L"));
    ASSERT_TRUE(r.next());
    for (const Case &k : cases) {
        const QString col = QString::fromLatin1(k.column);
        EXPECT_EQ(f.decimals(QStringLiteral("L"), col), k.decimals) << k.column;
        // The table is named in lower case here and in upper case around it, so the lookup must
        // not depend on case.
        EXPECT_EQ(f.displayFormat(QStringLiteral("l"), col), QLatin1String(k.format)) << k.column;
        // Where decimals is -1 the format is empty and the value is shown as it stands, as with XH
        // and MC.
        EXPECT_EQ(f.text(QStringLiteral("L"), col, r.value(col)), QLatin1String(k.shown)) << k.column;
    }
}

namespace {
// Turns the model tester's complaints into test failures.
QStringList *g_modelComplaints = nullptr;
// Qt takes a plain function as message handler, which cannot capture anything, so the list to fill
// is reached through the pointer above.
void collectModelComplaints(QtMsgType, const QMessageLogContext &ctx, const QString &msg)
{
    // The category can be null and other messages may arrive meanwhile, so only the model tester's
    // own are collected.
    if (g_modelComplaints && ctx.category && QLatin1String(ctx.category) == QLatin1String("qt.modeltest"))
        *g_modelComplaints << msg;
}
} // namespace

TEST_P(DatasetTest, ModelPassesTheItemModelTesterThroughEveryChange)
{
    QStringList complaints;
    g_modelComplaints = &complaints;
    const QtMessageHandler previous = qInstallMessageHandler(collectModelComplaints);
    {
        // The inner block ends the tester, model and dataset, in that order, while the handler is
        // still installed, so complaints raised during their destruction are collected too.
        db::Dataset ds(c, QStringLiteral("P"), {QStringLiteral("BM")});
        load(ds);
        db::DatasetModel m(ds);
        // Warning mode sends each complaint through Qt's logging, where the handler picks it up.
        // The test can then go on and report them together at the end.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
        const int added = ds.appendRow();
        ds.setValue(added, QStringLiteral("BM"), QStringLiteral("09"));
        ds.setValue(added, QStringLiteral("YE"), 1.005);
        // The blank row is taken out again before the write. It has no BM, which P requires, so
        // leaving it in would make applyChanges fail.
        ds.insertRow(0);
        ds.removeRow(0);
        ds.removeRow(1);
        m.setData(m.index(0, 1), QStringLiteral("改"), Qt::EditRole);
        ds.applyChanges(); // the written, rounded value comes back into the rows
        // No grid columns are set yet, so the model shows the columns of the select and index 2 is
        // YE. The last row is the appended 09, whose 1.005 came back as 1.01.
        EXPECT_EQ(m.data(m.index(m.rowCount() - 1, 2), Qt::EditRole).toDouble(), 1.01);
        ds.appendRow();
        ds.cancelChanges();
        m.setColumns({db::GridColumn{QStringLiteral("MC"), QStringLiteral("名称")}});
        load(ds);
        // Three rows were loaded at first, 02 was removed and 09 added, so the table again holds
        // 3.
        EXPECT_EQ(m.rowCount(), 3);
        EXPECT_FALSE(m.headerData(m.columnCount(), Qt::Horizontal, Qt::DisplayRole).isValid());
    }
    qInstallMessageHandler(previous);
    // The list is local to this test, so the pointer must not outlive it.
    g_modelComplaints = nullptr;
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(QLatin1Char('\n')).toStdString();
}

// A long list fetched as its view scrolls: pages of 3 over documents that
// share their date across page ends lose and repeat nothing, and the
// footer's count and sums are of the whole result.
TEST_P(DatasetTest, PagesContinueAfterTheLastKeyAndTotalsCoverTheWholeResult)
{
    const QString type = c.dialect().columnType(QStringLiteral("datetime"), 0, 0);
    c.exec(QStringLiteral("create table D(ID varchar(16) not null, RQ %1 not null, JE numeric(16,2), constraint D_INDEX PRIMARY KEY(ID))")
               .arg(type));
    // Inserted out of order on purpose, so the order has to come from the pager. The amounts are
    // mostly distinct powers of two, so a row left out or counted twice changes the sum.
    const struct {
        const char *id, *rq;
        double je;
    } docs[] = {{"A3", "2026-05-01 08:00:00", 1},    {"A1", "2026-05-01 08:00:00", 2},  {"A2", "2026-05-01 08:00:00", 4},
                {"A4", "2026-05-01 08:00:00", 8},    {"B1", "2026-05-01 23:59:59", 16}, {"C2", "2026-05-02 00:00:00", 32},
                {"C1", "2026-05-02 00:00:00", 64},   {"D1", "2026-05-03 10:30:00", 128}, {"X1", "2026-05-04 00:00:00", 256},
                {"E1", "2026-05-03 10:30:00", 0.01}};
    for (const auto &d : docs)
        c.exec(QStringLiteral("insert into D(ID,RQ,JE) values(?,?,?)"),
               {QString::fromLatin1(d.id), QDateTime::fromString(QString::fromLatin1(d.rq), QStringLiteral("yyyy-MM-dd hh:mm:ss")), d.je});
    db::Dataset ds(c, QStringLiteral("D"), {QStringLiteral("ID")});
    db::DatasetModel model(ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    db::KeysetPager pager(ds, 3);
    const QString select = QStringLiteral("select ID,RQ,JE from D where RQ < ?");
    // RQ alone is shared by several documents and cannot mark where a page ended. ID after it
    // makes the order unique, so the next page can start right behind the last row fetched.
    pager.open(select, {QDateTime(QDate(2026, 5, 4), QTime(0, 0))}, {QStringLiteral("RQ"), QStringLiteral("ID")}, {QStringLiteral("JE")});
    EXPECT_EQ(ds.rowCount(), 3);
    // Only 3 rows are fetched at this point, so the count and sum cannot come from the dataset. X1
    // lies exactly on the bound and is excluded; the others add up to 255 + 0.01.
    EXPECT_EQ(pager.totalCount(), 9);
    EXPECT_NEAR(pager.total(QStringLiteral("je")), 255.01, 1e-9);
    EXPECT_TRUE(model.canFetchMore({}));
    // The pages split rows of equal date twice: A1 to A3, then A4, B1, C1, then C2, D1, E1. Going
    // on by date alone would lose or repeat A4 and C2.
    while (model.canFetchMore({}))
        model.fetchMore({});
    QStringList ids;
    for (int r = 0; r < ds.rowCount(); ++r)
        ids << ds.value(r, QStringLiteral("ID")).toString();
    EXPECT_EQ(ids, (QStringList{"A1", "A2", "A3", "A4", "B1", "C1", "C2", "D1", "E1"}));
    EXPECT_FALSE(ds.hasChanges()) << "fetched rows are stored rows";
    // An empty result fetches nothing further.
    pager.open(select, {QDateTime(QDate(2026, 4, 1), QTime(0, 0))}, {QStringLiteral("RQ"), QStringLiteral("ID")}, {QStringLiteral("JE")});
    EXPECT_EQ(ds.rowCount(), 0);
    EXPECT_EQ(pager.totalCount(), 0);
    EXPECT_FALSE(model.canFetchMore({}));
}

// Each test runs once for each kind listed here, so a further kind of database joins the whole
// suite by being added to the values.
INSTANTIATE_TEST_SUITE_P(Kinds, DatasetTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
