// Fixed assets on both kinds: the card's value rules, save and its stale
// totals, the asset voucher's sides, deletion, and a month's depreciation
// through generation, workload, audit, unaudit and its voucher.
#include "AccountingFixture.h"
#include "accounting/FixedAssets.h"
#include "accounting/VoucherRules.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace accounting;

namespace {

// Holds what the asset tests share: direct inserts for cards whose stored values a test picks
// itself, a path through AssetCard for cards that must go through the value rules and the save,
// and readers that turn stored rows into plain numbers and text. Results are read back from the
// database rather than from the object under test, so a value that never left memory does not
// pass. The tests also change rows by SQL behind an open card, to play the part of another user.
class Assets : public AccountingFixture<Assets> {
protected:
    // Tests count whole tables and compare the number of cards generated, so a card or row left
    // from another test would change their results.
    void prepare() override
    {
        // A table name cannot be bound as a parameter, so it is formatted into the statement.
        for (const char *t : {"FA_Info", "FA_Change", "FA_Attachment", "FA_Depreciation"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    }
    // A straight-line card in register, stored as given.
    void card(const QString &code, const QDate &in, double org, double accDep, double per, double life = 60,
              double lastPerid = 0, double accPerid = 0, const QString &mode = QStringLiteral("平均年限法"))
    {
        // The accumulated value goes in twice, as LastDepValue and as AccDepValue, and
        // RemainderValue is the original value less it. PerValue is stored as passed, with no rule
        // run, so the caller must give a figure that fits. NetValue is not set, and no FA_Change
        // row is written.
        c->exec(QStringLiteral("insert into FA_Info(Code,Name,TypeCode,InDate,InState,DepMode,OrgValue,LifeSpan,LastDepPerid,"
                               "LastDepValue,AccDepPerid,AccDepValue,RemainderValue,PerValue,UseDept,AccDepSubCode,AccDepSubName,"
                               "DepExpSubCode,DepExpSubName,FaSubCode,FaSubName) "
                               "values(?,?,'01',?,'在册',?,?,?,?,?,?,?,?,?,'总部','1602','累计折旧','5601','销售费用','1601','固定资产')"),
                {code, QStringLiteral("资产") + code, day(in), mode, org, life, lastPerid, accDep, accPerid, accDep, org - accDep, per});
    }
    // The fields the card window fills, as it would save them.
    void complete(const QString &code)
    {
        // A card made by card() lacks these columns. The tests call this for cards that they will
        // open and save through AssetCard.
        c->exec(QStringLiteral("update FA_Info set AddMode='购入',UseState='使用中',TypeName='房屋',UseDate=InDate where Code=?"), {code});
    }
    // A null column reads as 0 here. Where a test must tell null from zero it asks for the scalar
    // itself and checks isNull().
    double cardValue(const QString &code, const char *col)
    {
        return c->scalar(QStringLiteral("select %1 from FA_Info where Code=?").arg(QLatin1String(col)), {code}).toDouble();
    }
    QString period() { return periodOf(2024, 3); }
    // Looks only at March 2024, the month period() gives. A test that runs another month needs its
    // own query.
    double rowValue(const QString &code, const char *col)
    {
        return c->scalar(QStringLiteral("select %1 from FA_Depreciation where Period=? and FaCode=?").arg(QLatin1String(col)),
                         {period(), code})
            .toDouble();
    }
    int count(const QString &sql, const QVariantList &p = {}) { return c->scalar(sql, p).toInt(); }
    // Writes each line as side, account, amount and summary, in XH order, so a whole voucher can
    // be compared as a list. The side is credit when DFJE is not zero and debit otherwise. The
    // amount is the sum of both columns, which works because one of them is zero.
    QStringList voucherLines(const QString &id)
    {
        QStringList out;
        for (db::Rows r = c->query(QStringLiteral("select JFJE,DFJE,KMBM,ZY,KM1BM from JZPZ_MX where ID=? order by XH"), {id}); r.next();)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.value(1).toDouble() != 0 ? QStringLiteral("贷") : QStringLiteral("借"), r.value(2).toString(),
                            QString::number(r.value(0).toDouble() + r.value(1).toDouble(), 'f', 2), r.value(3).toString());
        return out;
    }
    // The entry date fills the first two members. The third, 20 March 2024, is the date a
    // reduction's voucher takes. A test that saves a card entered on another day passes that day,
    // so that the save does not bring in a different one.
    AssetCard::Dates dates(const QDate &in = QDate(2024, 3, 1))
    {
        return {in, in, QDate(2024, 3, 20), QStringLiteral("房屋"), QStringLiteral("从入账日期起预计使用期间数")};
    }
    // A new card as the window fills it, saved.
    void addCard(AssetCard &a, const QString &code, double org, double lastDep)
    {
        // A failed ASSERT in a helper leaves only the helper. The calling test goes on with an
        // unsaved card, so later failures may stem from here.
        ASSERT_EQ(a.open(code, QStringLiteral("01"), session.login.ServerDate), AssetCard::Opened::New);
        a.setValue(QStringLiteral("Name"), QStringLiteral("货车"));
        a.setValue(QStringLiteral("UseDept"), QStringLiteral("总部"));
        // Only the first pair is spelled out, because the list takes its element type from it. The
        // names are Chinese text in UTF-8, so they go through fromUtf8 and not through
        // QLatin1String as the column names do.
        for (const auto &[col, v] : {std::pair{"FaSubCode", "1601"}, {"FaSubName", "固定资产"}, {"AccDepSubCode", "1602"},
                                     {"AccDepSubName", "累计折旧"}, {"DepExpSubCode", "5601"}, {"DepExpSubName", "销售费用"}})
            a.setValue(QLatin1String(col), QString::fromUtf8(v));
        // Each value is followed by its rule, because the derived columns are the rules' work.
        // With 10000, 1500 and 60 periods the remainder becomes 8500 and the amount a period 8500
        // / 60 = 141.67.
        a.setValue(QStringLiteral("OrgValue"), org);
        cardRules::orgValueChanged(a.card());
        a.setValue(QStringLiteral("LastDepValue"), lastDep);
        cardRules::lastDepValueChanged(a.card());
        a.setValue(QStringLiteral("LifeSpan"), 60.0);
        cardRules::lifeOrNetChanged(a.card());
        // save() answers with a refusal the user can mend, so an empty answer means the card is
        // stored. A card that went stale is reported by an exception instead.
        ASSERT_FALSE(a.save(dates()));
    }
};

// The value rules work on the card's dataset in memory, so the first half needs no save. The
// second half mends one refused field at a time, which shows the order of the checks.
TEST_P(Assets, CardValueRules)
{
    AssetCard a(*c, AssetCard::Mode::Add);
    ASSERT_EQ(a.open(QStringLiteral("A1"), QStringLiteral("01"), session.login.ServerDate), AssetCard::Opened::New);
    auto set = [&](const char *col, double v, void (*rule)(db::Dataset &)) {
        a.setValue(QLatin1String(col), v);
        rule(a.card());
    };
    // Returns the variant and not a double, so that a cleared column can be told from a zero.
    auto v = [&](const char *col) { return a.value(QLatin1String(col)); };
    set("OrgValue", 10000, cardRules::orgValueChanged);
    set("NetValue", 400, cardRules::lifeOrNetChanged);
    set("LifeSpan", 60, cardRules::lifeOrNetChanged);
    // The amount a period is (10000 - 400) / 60 = 160.00. The rate is a percentage, 100 / 60
    // rounded to 1.67, and the residual rate is 400 of 10000, or 4 %.
    EXPECT_DOUBLE_EQ(v("PerValue").toDouble(), 160.00);
    EXPECT_DOUBLE_EQ(v("PerRate").toDouble(), 1.67);
    EXPECT_DOUBLE_EQ(v("NetRate").toDouble(), 4.00);
    set("LastDepValue", 1500, cardRules::lastDepValueChanged);
    EXPECT_DOUBLE_EQ(v("AccDepValue").toDouble(), 1500);
    EXPECT_DOUBLE_EQ(v("RemainderValue").toDouble(), 8500);
    set("LastDepPerid", 12, cardRules::lastDepPeridChanged);
    EXPECT_DOUBLE_EQ(v("AccDepPerid").toDouble(), 12);
    // A residual value up to the net value clears the rate and amount.
    set("NetValue", 8500, cardRules::lifeOrNetChanged);
    // 10000 - 1500 - 8500 leaves nothing to depreciate, and the rule then stores null rather than
    // 0.
    EXPECT_TRUE(v("PerValue").isNull());
    EXPECT_TRUE(v("PerRate").isNull());
    EXPECT_TRUE(captionsFor(QStringLiteral("工作量法"))->workUnitShown);
    EXPECT_FALSE(captionsFor(QStringLiteral("不计提折旧")));

    // The save's checks in their order; 不计提折旧 needs no depreciation accounts.
    auto refusal = a.save(dates());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text, QStringLiteral("还没有填写[使用部门]呢！"));
    a.setValue(QStringLiteral("UseDept"), QStringLiteral("总部"));
    EXPECT_EQ(a.save(dates())->text, QStringLiteral("还没有填写[固定资产科目]呢！"));
    a.setValue(QStringLiteral("FaSubCode"), QStringLiteral("1601"));
    EXPECT_EQ(a.save(dates())->text, QStringLiteral("还没有填写[固累计折旧科目]呢！"));
    // Neither the accumulated depreciation account nor the expense account has been filled in, yet
    // the save now passes: this mode lifts both checks.
    a.setValue(QStringLiteral("DepMode"), QStringLiteral("不计提折旧"));
    EXPECT_FALSE(a.save(dates()));
    // The first save also writes the card's change row. Its type joins the kind of change to the
    // way of adding, which this test never sets, so a new card opens with 购入 already in it.
    EXPECT_EQ(c->scalar(QStringLiteral("select ChangeType from FA_Change where FaCode='A1'")).toString(), QStringLiteral("增加:购入"));
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select OrgValueDedit from FA_Change where FaCode='A1'")).toDouble(), 10000);
}

// Follows one card from its purchase voucher to its reduction voucher. The steps build on each
// other: the reduction takes the amounts the second save stored, and the final count of two
// vouchers covers both.
TEST_P(Assets, AssetVouchersAndTheirSides)
{
    AssetCard a(*c, AssetCard::Mode::Add);
    addCard(a, QStringLiteral("A1"), 10000, 1500);
    const QString n = a.writeVoucher(session.login.ServerDate, session.login.OperatorCode, session.login.OperatorName);
    EXPECT_EQ(n, QStringLiteral("24031500124") + QStringLiteral("00001"));
    // Accumulated depreciation opposite the asset line.
    EXPECT_EQ(voucherLines(n), (QStringList{QStringLiteral("借 1601 10000.00 固定资产增加:购入"),
                                            QStringLiteral("贷 1602 1500.00 固定资产增加:购入")}));
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {n}).toString(), QStringLiteral("F"));
    // The change row carries the voucher's number. It ties the card to its voucher, and it must
    // stay empty when a voucher is refused, as the end of this test checks for A2.
    EXPECT_EQ(c->scalar(QStringLiteral("select VoucherNumber from FA_Change where FaCode='A1'")).toString(), n);
    // A second press on the unaudited voucher updates the same lines.
    c->exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KMBM,KMQC,DFJE) values(?,3,'x','1002','银行存款',8500)"), {n});
    a.setValue(QStringLiteral("OrgValue"), 12000);
    cardRules::orgValueChanged(a.card());
    ASSERT_FALSE(a.save(dates()));
    EXPECT_EQ(a.writeVoucher(session.login.ServerDate, session.login.OperatorCode, session.login.OperatorName), n);
    // The bank line added by hand is still there beside the card's own two, so the second call
    // changed its lines in place and did not rebuild the voucher.
    EXPECT_EQ(voucherLines(n).size(), 3);
    EXPECT_EQ(voucherLines(n).front(), QStringLiteral("借 1601 12000.00 固定资产增加:购入"));
    // The path has a fixed length of three, with empty strings for the levels that the account
    // does not have.
    EXPECT_EQ(accountPathOf(*c, QStringLiteral("1601")), (QStringList{QStringLiteral("1601"), QString(), QString()}));

    // Deleting is refused while the voucher exists.
    EXPECT_EQ(a.deleteRefusal(), QStringLiteral("该固定资产已生成记账凭证，不能删除！"));

    // A reduction: dated CutDate, credit on the asset, debit on the depreciation.
    AssetCard cut(*c, AssetCard::Mode::Cut);
    // An existing card needs no type code, so an empty one is passed. Only a new card is opened
    // with one.
    ASSERT_EQ(cut.open(QStringLiteral("A1"), QString(), session.login.ServerDate), AssetCard::Opened::Existing);
    EXPECT_EQ(cut.save(dates())->text, QStringLiteral("还没有填写[减少方式]呢！"));
    cut.setValue(QStringLiteral("CutMode"), QStringLiteral("出售"));
    ASSERT_FALSE(cut.save(dates()));
    const QString m = cut.writeVoucher(session.login.ServerDate, session.login.OperatorCode, session.login.OperatorName);
    // The voucher is dated 20 March, but its number keeps the first voucher's prefix and counts on
    // from 00001.
    EXPECT_EQ(m, QStringLiteral("24031500124") + QStringLiteral("00002"));
    // The sides are those of the purchase turned round. The asset goes out at 12000, the value
    // saved last, and not at the 10000 first entered.
    EXPECT_EQ(voucherLines(m), (QStringList{QStringLiteral("贷 1601 12000.00 固定资产减少:出售"),
                                            QStringLiteral("借 1602 1500.00 固定资产减少:出售")}));
    EXPECT_TRUE(c->scalar(QStringLiteral("select RQ from JZPZ_ZB where ID=?"), {m}).toString().startsWith(QStringLiteral("2024-03-20")));
    EXPECT_EQ(c->scalar(QStringLiteral("select InState from FA_Info where Code='A1'")).toString(), QStringLiteral("退役"));
    AssetCard again(*c, AssetCard::Mode::Cut);
    EXPECT_EQ(again.open(QStringLiteral("A1"), QString(), session.login.ServerDate), AssetCard::Opened::Retired);

    // An account that names no enabled account refuses the voucher before any write.
    AssetCard b(*c, AssetCard::Mode::Add);
    addCard(b, QStringLiteral("A2"), 500, 0);
    // The save accepts an account code that does not exist. It is writeVoucher() that looks the
    // account up and refuses.
    b.setValue(QStringLiteral("FaSubCode"), QStringLiteral("9999"));
    ASSERT_FALSE(b.save(dates()));
    // The message matters as well as the throw, so the call sits in a try block. ADD_FAILURE is
    // reached only when nothing was thrown.
    try {
        b.writeVoucher(session.login.ServerDate, session.login.OperatorCode, session.login.OperatorName);
        ADD_FAILURE() << "refused";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), QStringLiteral("[9999]没有对应的会计科目！"));
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB")), 2);
    EXPECT_TRUE(c->scalar(QStringLiteral("select VoucherNumber from FA_Change where FaCode='A2'")).toString().isEmpty());
}

// Three windows share card A1 here: one creates it, and two edit it while SQL moves its totals.
// Deletion is then tried against each of the things that block it.
TEST_P(Assets, DeletionAndStaleTotals)
{
    AssetCard a(*c, AssetCard::Mode::Add);
    addCard(a, QStringLiteral("A1"), 1000, 0);
    a.appendAttachment();
    a.attachments().setValue(0, QStringLiteral("Name"), QStringLiteral("备胎"));
    ASSERT_FALSE(a.save(dates()));
    AssetCard e(*c, AssetCard::Mode::Edit);
    ASSERT_EQ(e.open(QStringLiteral("A1"), QString(), session.login.ServerDate), AssetCard::Opened::Existing);
    // The month is depreciated meanwhile: a change of the totals as opened is refused.
    c->exec(QStringLiteral("update FA_Info set AccDepValue=AccDepValue+10 where Code='A1'"));
    // This window still holds a total of 0 while the table holds 10. Its rule works out 5, and
    // writing that would wipe out the 10 depreciated meanwhile.
    e.setValue(QStringLiteral("LastDepValue"), 5.0);
    cardRules::lastDepValueChanged(e.card());
    try {
        e.save(dates());
        ADD_FAILURE() << "refused";
    } catch (const core::PostingRefused &x) {
        EXPECT_EQ(x.message(), QStringLiteral("该固定资产已计提折旧，请重新打开！"));
    }
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("A1"), "AccDepValue"), 10);
    // Only changed columns are written: the name alone leaves the totals as
    // stored; a card opened before they moved is refused whatever it changes.
    AssetCard f(*c, AssetCard::Mode::Edit);
    f.open(QStringLiteral("A1"), QString(), session.login.ServerDate);
    // The card now has 10 accumulated against 0 entered with it, which is how depreciation since
    // entry shows.
    EXPECT_TRUE(f.depreciatedSinceEntry());
    c->exec(QStringLiteral("update FA_Info set AccDepValue=20 where Code='A1'"));
    f.setValue(QStringLiteral("Name"), QStringLiteral("新名"));
    EXPECT_THROW(f.save(dates()), core::PostingRefused);
    // Opening the same object again takes a fresh copy with the total of 20, after which the same
    // change of name is accepted.
    f.open(QStringLiteral("A1"), QString(), session.login.ServerDate);
    f.setValue(QStringLiteral("Name"), QStringLiteral("新名"));
    ASSERT_FALSE(f.save(dates()));
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("A1"), "AccDepValue"), 20);
    EXPECT_EQ(f.deleteRefusal(), QStringLiteral("该固定资产已计提折旧，不能删除！"));
    // The card is not opened again between these steps, yet the answer follows each statement, so
    // deleteRefusal() reads the database when asked. A depreciation row blocks deletion even when
    // the total is 0 and the row is unaudited.
    c->exec(QStringLiteral("update FA_Info set AccDepValue=0 where Code='A1'"));
    c->exec(QStringLiteral("insert into FA_Depreciation(Period,FaCode,Audit) values('202402','A1','F')"));
    EXPECT_EQ(f.deleteRefusal(), QStringLiteral("该固定资产已计提折旧，不能删除！")) << "depreciation rows";
    c->exec(QStringLiteral("delete from FA_Depreciation"));
    EXPECT_EQ(f.deleteRefusal(), QString());
    f.remove();
    // Each entry holds the table and the column that names the card, so adding ='A1' completes the
    // condition. Change rows and attachments must go with the card.
    for (const char *t : {"FA_Info where Code", "FA_Change where FaCode", "FA_Attachment where FaCode"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1='A1'").arg(QLatin1String(t))), 0) << t;
}

// Takes six cards through one month in the order the module demands: generate, enter workloads,
// audit, write the voucher. At each stage it also tries a step that the stage forbids.
TEST_P(Assets, MonthOfDepreciation)
{
    card(QStringLiteral("S1"), QDate(2023, 1, 1), 10000, 1600, 160);
    // 3395 left over 9700 units of work: 0.35 a unit; 33 over 100: 0.33.
    card(QStringLiteral("W1"), QDate(2023, 1, 1), 3495, 100, 0.35, 10000, 0, 300, QStringLiteral("工作量法"));
    card(QStringLiteral("W2"), QDate(2023, 1, 1), 33, 0, 0.33, 100, 0, 0, QStringLiteral("工作量法"));
    card(QStringLiteral("N1"), QDate(2024, 3, 15), 900, 0, 10);                          // entered in the month
    // The life is counted from entry: 59 periods less the 12 before it make 47 of 48, so one
    // period is left for the last 10.
    card(QStringLiteral("L1"), QDate(2023, 1, 1), 480, 470, 10, 48, 12, 59);             // 47 of 48 since entry
    // 60 less 12 makes 48 of 48, so the card gets no row although 420 of its value is left.
    card(QStringLiteral("L2"), QDate(2023, 1, 1), 900, 480, 10, 48, 12, 60);             // life used up
    Depreciation d(*c);
    EXPECT_EQ(d.generate(2024, 3, session.login.ServerDate), 4);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FA_Depreciation where FaCode in ('N1','L2')")), 0);
    EXPECT_DOUBLE_EQ(rowValue(QStringLiteral("S1"), "AccDepValue"), 1760);
    EXPECT_DOUBLE_EQ(rowValue(QStringLiteral("S1"), "RemainderValue"), 8240);
    // For a units-of-work card the AccDepPerid column counts work and not months, so its 300
    // becomes the row's previous work.
    EXPECT_DOUBLE_EQ(rowValue(QStringLiteral("W1"), "LastWork"), 300);
    // The amount stays null until a workload is entered. Voucher writing passes over such a row.
    EXPECT_TRUE(c->scalar(QStringLiteral("select CurDepValue from FA_Depreciation where FaCode='W1'")).isNull());
    try {
        d.generate(2024, 3, session.login.ServerDate);
        ADD_FAILURE() << "refused";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), texts::monthGenerated());
    }
    // The workload of the units-of-work rows.
    db::Dataset rows(*c, QStringLiteral("FA_Depreciation"), {QStringLiteral("Period"), QStringLiteral("FaCode")});
    // The order by code puts W1 in row 0 and W2 in row 1, which the indexes below rely on.
    rows.load(QStringLiteral("select * from FA_Depreciation where Period=? and DepMode='工作量法' order by FaCode"), {period()});
    ASSERT_EQ(rows.rowCount(), 2);
    rows.setValue(0, QStringLiteral("CurWork"), 1500);
    d.workChanged(rows, 0);
    rows.setValue(1, QStringLiteral("CurWork"), 7);
    d.workChanged(rows, 1);
    // W1 takes 3395 × 1500 / 9700 = 525.00 and W2 takes 33 × 7 / 100 = 2.31. The work adds up too:
    // 300 + 1500 = 1800.
    EXPECT_DOUBLE_EQ(rows.value(0, QStringLiteral("CurDepValue")).toDouble(), 525.00);
    EXPECT_DOUBLE_EQ(rows.value(1, QStringLiteral("CurDepValue")).toDouble(), 2.31);
    EXPECT_DOUBLE_EQ(rows.value(0, QStringLiteral("AccDepPerid")).toDouble(), 1800);
    // The workloads exist only in the dataset until this call. The audit works on the stored rows,
    // so it must come after.
    rows.applyChanges();

    EXPECT_EQ(d.voucherRefusal(period()), QStringLiteral("本期固定资产折旧记录还没有审核，不能生成凭证！"));
    EXPECT_EQ(d.audit(period(), QStringLiteral("张三")), 4);
    // audit() returns the number of rows it took over and skips those already audited. Without
    // that, a repeated call would add the month to the cards twice.
    EXPECT_EQ(d.audit(period(), QStringLiteral("张三")), 0) << "a second audit raises no card";
    EXPECT_EQ(d.auditRefusal(period()), QStringLiteral("本期固定资产折旧记录已审核，不能重复审核！"));
    // The audit, not the generation, moves the cards: S1 goes from 1600 to 1760 and W1 from 100 to
    // 625.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("S1"), "AccDepValue"), 1760);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("S1"), "RemainderValue"), 8240);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("S1"), "AccDepPerid"), 1);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("W1"), "AccDepValue"), 625);
    EXPECT_EQ(d.deleteAllRefusal(period()), QStringLiteral("本期固定资产折旧记录已审核，不能删除！"));
    EXPECT_FALSE(d.deleteRow(period(), QStringLiteral("S1")));
    EXPECT_EQ(d.unaudit(period()), 4);
    // Unaudit takes off exactly what the audit added, work included: W1 returns from 1800 units to
    // 300.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("S1"), "AccDepValue"), 1600);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("S1"), "RemainderValue"), 8400);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("W1"), "AccDepPerid"), 300);

    // The voucher: debits, then credits, per row; an unaudited one goes with its stamps.
    d.audit(period(), QStringLiteral("张三"));
    const QString n = d.writeVoucher(period(), session.login.ServerDate, session.login.OperatorCode, session.login.OperatorName);
    EXPECT_EQ(n, QStringLiteral("24031500125") + QStringLiteral("00001"));
    const QStringList lines = voucherLines(n);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("借 5601 10.00 计提固定资产折旧"));
    EXPECT_EQ(lines[3], QStringLiteral("借 5601 2.31 计提固定资产折旧"));
    EXPECT_EQ(lines[5], QStringLiteral("贷 1602 160.00 计提固定资产折旧"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from FA_Depreciation where VoucherNumber=?"), {n}), 4);
    EXPECT_EQ(d.voucherRefusal(period()), QStringLiteral("本期固定资产折旧记录已生成凭证，不能重复生成凭证！"));
    EXPECT_EQ(d.unauditRefusal(period()), QStringLiteral("本期固定资产折旧记录已经生成凭证，不能取消审核！"));
    // False means the voucher no longer stands in the way: it was unaudited and has been removed.
    // With the stamps cleared, the month can get a voucher again, as the next steps show.
    EXPECT_FALSE(d.settleVoucher(period(), n));
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FA_Depreciation where VoucherNumber is not null")), 0);
    const QString again = d.writeVoucher(period(), session.login.ServerDate, session.login.OperatorCode, session.login.OperatorName);
    c->exec(QStringLiteral("update JZPZ_ZB set SH='T' where ID=?"), {again});
    // Once SH is 'T' the voucher is kept, and so are the four stamps that point to it.
    EXPECT_TRUE(d.settleVoucher(period(), again));
    EXPECT_EQ(count(QStringLiteral("select count(*) from FA_Depreciation where VoucherNumber=?"), {again}), 4);
}

// The months of each asset recomputed in decimal: straight line takes the
// card's amount a period and the period that ends the life what is left;
// units of work take what is left × the work / the work the life still
// holds, rounded half up once; nothing goes below the salvage value, and
// every asset ends exactly at it. Prints each month or asset that differs.
const char *const kDepreciationChecker = R"PY(
import sys
from decimal import Decimal as D, ROUND_HALF_UP
cards, months = {}, {}
for line in open(sys.argv[1], encoding='utf-8'):
    f = line.rstrip('\n').split('\t')
    if f[0] == 'card':
        cards[f[1]] = dict(mode=f[2], org=D(f[3]), net=D(f[4]), life=D(f[5]), before=D(f[6]), dep=D(f[7]), per=D(f[8]))
    else:
        months.setdefault(f[1], []).append((f[2], D(f[3]), D(f[4]), D(f[5])))
bad = 0
def fail(*a):
    global bad
    bad += 1
    if bad <= 20: print(*a)
for code, k in cards.items():
    acc, used = k['dep'], D(0)
    for period, work, cur, rem in months.get(code, []):
        left = max(k['org'] - acc - k['net'], D(0))
        if k['mode'] == 'SL':
            want = left if used + 1 >= k['life'] or k['per'] > left else k['per']
            used += 1
        else:
            remaining = k['life'] - used
            want = D(0) if work <= 0 or left <= 0 else left if work >= remaining else (left * work / remaining).quantize(D('0.01'), ROUND_HALF_UP)
            used += work
        acc += want
        if cur != want or rem != k['org'] - acc: fail('month differs', code, period, cur, want, rem)
        if rem < k['net']: fail('below salvage', code, period, rem)
    if used < k['life']: fail('life not over', code, used)
    if k['org'] - acc != k['net']: fail('ends off the salvage', code, k['org'] - acc, k['net'])
print('cards', len(cards), 'months', sum(len(m) for m in months.values()))
)PY";

// Runs sixty random cards month by month until none has life left, and writes inputs and results
// to a table that a Python script recomputes in decimal. Rounding errors that build up over a life
// would show as a wrong last month or a wrong remainder.
TEST_P(Assets, WholeLivesEndExactlyAtTheSalvageValue)
{
    // The fixed seed gives the same cards and workloads in each run, so a failure can be repeated
    // and both database kinds get the same figures.
    QRandomGenerator random(46);
    struct Card {
        QString code;
        bool straight;
        double org, net, life, before, dep;
    };
    std::vector<Card> cards;
    for (int i = 0; i < 60; ++i) {
        Card k;
        k.code = QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
        k.straight = i % 2 == 0;
        // Original values run from 100.00 to 99999.99. Lives run from 1 to 30 periods for straight
        // line and from 1.00 to 5000.99 units for work, so one-period lives can occur.
        k.org = (10000 + random.bounded(9990000)) / 100.0;
        k.net = i % 5 == 0 ? 0 : text::roundHalfAway(k.org * random.bounded(11) / 100.0, 2); // salvage rate 0–10 %
        k.life = k.straight ? 1 + random.bounded(30) : (100 + random.bounded(500000)) / 100.0;
        // Every third card comes with depreciation from before its entry, up to 29 % of what can
        // be depreciated. The periods or units before entry do not shorten the life: the checker
        // starts counting at 0.
        k.before = i % 3 == 0 ? (k.straight ? random.bounded(12) : random.bounded(1000)) : 0;
        k.dep = i % 3 == 0 ? text::roundHalfAway((k.org - k.net) * random.bounded(30) / 100.0, 2) : 0;
        AssetCard a(*c, AssetCard::Mode::Add);
        ASSERT_EQ(a.open(k.code, QStringLiteral("01"), session.login.ServerDate), AssetCard::Opened::New);
        a.setValue(QStringLiteral("Name"), QStringLiteral("资产") + k.code);
        a.setValue(QStringLiteral("UseDept"), QStringLiteral("总部"));
        a.setValue(QStringLiteral("DepMode"), k.straight ? QStringLiteral("平均年限法") : QStringLiteral("工作量法"));
        for (const auto &[col, v] : {std::pair{"FaSubCode", "1601"}, {"AccDepSubCode", "1602"}, {"DepExpSubCode", "5601"}})
            a.setValue(QLatin1String(col), QString::fromUtf8(v));
        a.setValue(QStringLiteral("OrgValue"), k.org);
        cardRules::orgValueChanged(a.card());
        a.setValue(QStringLiteral("LastDepPerid"), k.before);
        cardRules::lastDepPeridChanged(a.card());
        a.setValue(QStringLiteral("LastDepValue"), k.dep);
        cardRules::lastDepValueChanged(a.card());
        a.setValue(QStringLiteral("NetValue"), k.net);
        a.setValue(QStringLiteral("LifeSpan"), k.life);
        // One call serves both fields. It comes last because the amount a period depends on the
        // original value, the earlier depreciation, the residual value and the life together.
        cardRules::lifeOrNetChanged(a.card());
        // All entry dates fall in 2022, before the first month run, so no card is held back as
        // entered in the month. Days stop at 28 so that the date is valid in February.
        const QDate in(2022, 1 + random.bounded(12), 1 + random.bounded(28)); // start months over a year
        ASSERT_FALSE(a.save(dates(in))) << k.code.toStdString();
        cards.push_back(k);
    }

    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("months.tsv"));
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&file);
    // The checker reads these texts as exact decimals, so each number is written in its short form
    // and not with the digits of its binary value.
    auto dec = [](double v) {
        char buf[40];
        return QString::fromLatin1(text::shortestText(v, buf, sizeof buf));
    };
    // The field order must match the indexes in the checker. The card's figures come from the
    // random inputs, and only the amount a period is taken from the stored card.
    for (const Card &k : cards)
        out << "card\t" << k.code << '\t' << (k.straight ? "SL" : "WU") << '\t' << dec(k.org) << '\t' << dec(k.net) << '\t'
            << dec(k.life) << '\t' << dec(k.before) << '\t' << dec(k.dep) << '\t'
            << dec(cardValue(k.code, "PerValue")) << '\n';

    Depreciation d(*c);
    int monthsRun = 0;
    // A month that generates no rows means every life is over, and ends the loop. The limit of 120
    // only stops a run that would never end, and the check after the loop fails if it was reached.
    for (QDate m(2023, 1, 1); monthsRun < 120; m = m.addMonths(1), ++monthsRun) {
        if (d.generate(m.year(), m.month(), session.login.ServerDate) == 0)
            break;
        const QString period = periodOf(m.year(), m.month());
        db::Dataset rows(*c, QStringLiteral("FA_Depreciation"), {QStringLiteral("Period"), QStringLiteral("FaCode")});
        rows.load(QStringLiteral("select * from FA_Depreciation where Period=? and DepMode='工作量法' order by FaCode"), {period});
        for (int r = 0; r < rows.rowCount(); ++r) {
            // A month's work: some months none, most a share of the life.
            const double life = rows.value(r, QStringLiteral("LifeSpan")).toDouble();
            // Every seventh row, from the fourth on, stands idle for the month. The others do up
            // to 39 % of their life, and the added 0.01 keeps the work above zero when the random
            // share is 0. The work may exceed what the life still holds, which tests the final
            // month.
            const double work = r % 7 == 3 ? 0 : text::roundHalfAway(life * random.bounded(40) / 100.0 + 0.01, 2);
            rows.setValue(r, QStringLiteral("CurWork"), work);
            d.workChanged(rows, r);
        }
        rows.applyChanges();
        // The audit carries the month onto the cards, and the next generation starts from them.
        // Without it the lives would not run down.
        d.audit(period, QStringLiteral("张三"));
        for (db::Rows r = c->query(QStringLiteral("select FaCode,CurWork,CurDepValue,RemainderValue from FA_Depreciation "
                                                  "where Period=? order by FaCode"),
                                   {period});
             r.next();)
            out << "month\t" << r.value(0).toString() << '\t' << period << '\t' << dec(r.value(1).toDouble()) << '\t'
                << dec(r.value(2).toDouble()) << '\t' << dec(r.value(3).toDouble()) << '\n';
    }
    // Closing also flushes the text stream, so the last months are in the file before the script
    // reads it.
    file.close();
    EXPECT_LT(monthsRun, 120) << "every life ends";
    for (const Card &k : cards)
        EXPECT_DOUBLE_EQ(cardValue(k.code, "RemainderValue"), k.net) << k.code.toStdString();

    const QString script = dir.filePath(QStringLiteral("check.py"));
    QFile py(script);
    ASSERT_TRUE(py.open(QIODevice::WriteOnly));
    py.write(kDepreciationChecker);
    py.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {script, table});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The checker prints differences before its summary line, and a crash leaves no summary at
    // all. Checking the start of the output therefore catches both, and the error stream is added
    // so that the failure message shows the cause.
    const QString answer = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    EXPECT_TRUE(answer.startsWith(QStringLiteral("cards 60 months "))) << answer.toStdString();
}

// A units-of-work asset without its workload books no line; a month of
// nothing but such rows has no voucher to write.
TEST_P(Assets, RowsWithoutAnAmountBookNoVoucherLine)
{
    // S1 has an amount as soon as it is generated, while W1 waits for a workload that this test
    // never enters.
    card(QStringLiteral("S1"), QDate(2023, 1, 1), 10000, 1600, 160);
    card(QStringLiteral("W1"), QDate(2023, 1, 1), 3495, 100, 0.35, 10000, 0, 300, QStringLiteral("工作量法"));
    Depreciation d(*c);
    ASSERT_EQ(d.generate(2024, 3, session.login.ServerDate), 2);
    d.audit(period(), QStringLiteral("张三"));
    const QString n = d.writeVoucher(period(), session.login.ServerDate, session.login.OperatorCode, session.login.OperatorName);
    EXPECT_EQ(voucherLines(n), (QStringList{QStringLiteral("借 5601 160.00 计提固定资产折旧"),
                                            QStringLiteral("贷 1602 160.00 计提固定资产折旧")}));
    // W1 has no line in the voucher but is stamped with its number all the same, so the whole
    // month counts as vouchered.
    EXPECT_EQ(count(QStringLiteral("select count(*) from FA_Depreciation where VoucherNumber=?"), {n}), 2);

    // Without S1, April holds only the W1 row, which has no amount.
    c->exec(QStringLiteral("delete from FA_Info where Code='S1'"));
    ASSERT_EQ(d.generate(2024, 4, session.login.ServerDate), 1);
    const QString april = periodOf(2024, 4);
    d.audit(april, QStringLiteral("张三"));
    try {
        d.writeVoucher(april, session.login.ServerDate, session.login.OperatorCode, session.login.OperatorName);
        ADD_FAILURE() << "refused";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), texts::noVoucherLines());
    }
    // The refusal must leave no empty voucher header behind. The March voucher is excluded from
    // the count.
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB where ID<>?"), {n}), 0);
}

// Two back offices on two connections open one card; what the later save
// worked out from its stale copy is refused, so every stored card keeps
// PerValue = (OrgValue - AccDepValue - NetValue) / LifeSpan.
TEST_P(Assets, AStaleCardIsRefused)
{
    // A second connection to the same database, so the other window shares nothing with the first
    // but the stored rows.
    db::Connection other;
    other.open(set->params());
    // Null columns count as 0 here. The quotient is rounded to two places, as the stored amount
    // is, and then compared exactly.
    auto ruleHolds = [&](const QString &code) {
        db::Rows r = c->query(QStringLiteral("select OrgValue,AccDepValue,NetValue,LifeSpan,PerValue from FA_Info where Code=?"), {code});
        EXPECT_TRUE(r.next());
        const double d = r.value(0).toDouble() - r.value(1).toDouble() - r.value(2).toDouble();
        return text::roundHalfAway(d / r.value(3).toDouble(), 2) == r.value(4).toDouble();
    };
    auto refused = [&](AssetCard &card, const QString &text) {
        try {
            card.save(dates());
            ADD_FAILURE() << "a stale card was saved";
        } catch (const core::PostingRefused &e) {
            EXPECT_EQ(e.message(), text);
        }
    };
    card(QStringLiteral("FA1"), QDate(2024, 1, 1), 24000, 0, 400, 60);
    complete(QStringLiteral("FA1"));
    AssetCard a(*c, AssetCard::Mode::Edit), b(other, AssetCard::Mode::Edit);
    ASSERT_EQ(a.open(QStringLiteral("FA1"), QString(), session.login.ServerDate), AssetCard::Opened::Existing);
    ASSERT_EQ(b.open(QStringLiteral("FA1"), QString(), session.login.ServerDate), AssetCard::Opened::Existing);
    a.setValue(QStringLiteral("OrgValue"), 36000.0);
    cardRules::orgValueChanged(a.card());
    ASSERT_FALSE(a.save(dates(QDate(2024, 1, 1))));
    b.setValue(QStringLiteral("LifeSpan"), 120.0);
    cardRules::lifeOrNetChanged(b.card());
    EXPECT_DOUBLE_EQ(b.value(QStringLiteral("PerValue")).toDouble(), 200) << "worked out from 24000";
    // Had only the changed columns been written, the card would hold 36000 over 120 periods with
    // an amount of 200, where the rule gives 300.
    refused(b, texts::assetChangedReopen());
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("FA1"), "LifeSpan"), 60);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("FA1"), "PerValue"), 600);
    EXPECT_TRUE(ruleHolds(QStringLiteral("FA1")));
    // Opened again, the other window's 120 periods go with 36000.
    ASSERT_EQ(b.open(QStringLiteral("FA1"), QString(), session.login.ServerDate), AssetCard::Opened::Existing);
    b.setValue(QStringLiteral("LifeSpan"), 120.0);
    cardRules::lifeOrNetChanged(b.card());
    ASSERT_FALSE(b.save(dates(QDate(2024, 1, 1))));
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("FA1"), "PerValue"), 300);
    EXPECT_TRUE(ruleHolds(QStringLiteral("FA1")));
    // The window that saved keeps saving over what it wrote itself.
    b.setValue(QStringLiteral("Remark"), QStringLiteral("二次保存"));
    ASSERT_FALSE(b.save(dates(QDate(2024, 1, 1))));

    // A card without a change row, saved first from two windows: the later
    // one finds the change row the other made, not the server's key error.
    card(QStringLiteral("FA2"), QDate(2024, 1, 1), 24000, 0, 400, 60);
    complete(QStringLiteral("FA2"));
    AssetCard p(*c, AssetCard::Mode::Edit), q(other, AssetCard::Mode::Edit);
    p.open(QStringLiteral("FA2"), QString(), session.login.ServerDate);
    q.open(QStringLiteral("FA2"), QString(), session.login.ServerDate);
    // Nothing was changed in this window, yet its save adds the missing change row. That row alone
    // is enough to make the other window's copy stale.
    ASSERT_FALSE(p.save(dates(QDate(2024, 1, 1))));
    refused(q, texts::assetChangedReopen());
    EXPECT_EQ(count(QStringLiteral("select count(*) from FA_Change where FaCode='FA2'")), 1);
    // A new card typed in two windows: the later first save is stale too.
    AssetCard n(*c, AssetCard::Mode::Add), m(other, AssetCard::Mode::Add);
    // Opened before the other window saves FA3, so the card is still new to it. The clash can only
    // be found at the save.
    ASSERT_EQ(m.open(QStringLiteral("FA3"), QStringLiteral("01"), session.login.ServerDate), AssetCard::Opened::New);
    addCard(n, QStringLiteral("FA3"), 24000, 0);
    for (const auto &[col, v] : {std::pair{"Name", "货车"}, {"UseDept", "总部"}, {"FaSubCode", "1601"}, {"AccDepSubCode", "1602"},
                                 {"DepExpSubCode", "5601"}})
        m.setValue(QLatin1String(col), QString::fromUtf8(v));
    m.setValue(QStringLiteral("OrgValue"), 12000.0);
    cardRules::orgValueChanged(m.card());
    m.setValue(QStringLiteral("LifeSpan"), 60.0);
    cardRules::lifeOrNetChanged(m.card());
    refused(m, texts::assetChangedReopen());
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("FA3"), "OrgValue"), 24000);
    EXPECT_TRUE(ruleHolds(QStringLiteral("FA3")));
}

// A card changed after its month was generated: the audit would move it by
// a row that no longer describes it, so the month is refused, naming it.
TEST_P(Assets, AuditRefusesACardChangedSinceGeneration)
{
    db::Connection other;
    // The card is edited over its own connection, as from another workstation, while the first one
    // holds the generated month.
    other.open(set->params());
    card(QStringLiteral("FA1"), QDate(2023, 1, 1), 36000, 0, 600, 60);
    card(QStringLiteral("FA2"), QDate(2023, 1, 1), 1200, 0, 20, 60);
    complete(QStringLiteral("FA1"));
    Depreciation d(*c);
    ASSERT_EQ(d.generate(2024, 3, session.login.ServerDate), 2);
    AssetCard b(other, AssetCard::Mode::Edit);
    ASSERT_EQ(b.open(QStringLiteral("FA1"), QString(), session.login.ServerDate), AssetCard::Opened::Existing);
    b.setValue(QStringLiteral("OrgValue"), 48000.0);
    cardRules::orgValueChanged(b.card());
    ASSERT_FALSE(b.save(dates(QDate(2023, 1, 1))));
    try {
        // FA1 now depreciates by 48000 / 60 = 800 a period, while its row still says 600.
        d.audit(period(), QStringLiteral("张三"));
        ADD_FAILURE() << "audited a row of another card";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), texts::cardChangedSinceGeneration(QStringLiteral("FA1")));
    }
    // The audit covers the month as a whole: FA2's row still fits its card, but it is not taken
    // over either.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("FA1"), "AccDepValue"), 0);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("FA2"), "AccDepValue"), 0) << "nothing of the month moved";
    EXPECT_EQ(count(QStringLiteral("select count(*) from FA_Depreciation where Audit='T'")), 0);
    // Generated again, the month describes the card and audits.
    d.deleteAll(period());
    // The old rows had to be deleted first, because a month that already has rows cannot be
    // generated again.
    ASSERT_EQ(d.generate(2024, 3, session.login.ServerDate), 2);
    EXPECT_DOUBLE_EQ(rowValue(QStringLiteral("FA1"), "OrgValue"), 48000);
    EXPECT_EQ(d.audit(period(), QStringLiteral("张三")), 2);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("FA1"), "AccDepValue"), 800);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("FA1"), "RemainderValue"), 47200);
    // Depreciation audited from elsewhere since generation counts too.
    d.unaudit(period());
    c->exec(QStringLiteral("update FA_Info set AccDepValue=AccDepValue+20,AccDepPerid=AccDepPerid+1 where Code='FA2'"));
    // FA2 kept its original value and its amount a period. The moved totals alone make its row
    // outdated, so the audit compares them as well.
    EXPECT_THROW(d.audit(period(), QStringLiteral("张三")), core::PostingRefused);
}

// Runs each test once per database kind, so the SQL written in these tests must be valid in both
// dialects.
INSTANTIATE_TEST_SUITE_P(Kinds, Assets, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
