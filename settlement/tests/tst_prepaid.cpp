// The prepaid expense and its amortisation without a screen.
#include "SettleFixture.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"
#include "settlement/PrepaidService.h"

#include <gtest/gtest.h>

namespace {

// Follows prepaid amounts from one document to the other. Auditing a prepaid document stores each
// line's DTX as still open in WTX, auditing an amortisation moves its XTX from there to ETX, and
// unauditing moves it back. The helpers create audited prepaid documents and read the stored ETX
// and WTX by document and account, so the tests compare what the database holds and not what a
// service has in memory. The order of undoing matters: the amortisation has to go before the
// prepaid document it draws from.
class PrepaidTest : public SettleFixture<PrepaidTest> {
protected:
    // Clears whatever lies below 1801 first, so that exactly the two accounts inserted here are
    // its children. The account count and the level codes in the tests depend on that.
    void prepare() override
    {
        c->exec(QStringLiteral("delete from BM_KM where ID like '1801,%'"));
        c->exec(QStringLiteral("insert into BM_KM(ID,BM,MC,QC,FL,CC,QY_FLAG) values"
                               "('1801,180101','180101','房租','长期待摊费用 - 房租','1801',1,'T'),"
                               "('1801,180102','180102','装修','长期待摊费用 - 装修','1801',1,'T')"));
    }
    template <class S>
    std::unique_ptr<S> fresh()
    {
        return started(std::make_unique<S>(session));
    }
    // Gives the refusal's message, or an empty string when the document was unaudited, so a test
    // can compare success and failure in the same way.
    template <class S>
    static QString unauditOf(S &s)
    {
        try {
            s.unaudit();
        } catch (const core::PostingRefused &e) {
            return e.message();
        }
        return {};
    }
    // An audited prepaid document with lines (account, DTX).
    QString prepaid(const std::vector<std::pair<QString, double>> &lines)
    {
        auto s = fresh<settlement::PrepaidService>();
        db::Dataset &l = *s->lines();
        for (const auto &[account, dtx] : lines) {
            const int r = l.appendRow();
            l.setValue(r, "ID", s->number());
            l.setValue(r, "XH", r + 1);
            s->setLineAccount(r, account);
            s->setLineAmount(r, dtx);
        }
        // Not fatal: a refused audit is reported here, but the number is still returned and the
        // calling test goes on.
        EXPECT_EQ(auditOf(*s), QString());
        return s->number();
    }
    // Document and account identify a single line, because the audit refuses a document that names
    // an account twice.
    double wtx(const QString &id, const QString &account)
    {
        return c->scalar(QStringLiteral("select WTX from FSD_MX where ID=? and KMBM=?"), {id, account}).toDouble();
    }
    double etx(const QString &id, const QString &account)
    {
        return c->scalar(QStringLiteral("select ETX from FSD_MX where ID=? and KMBM=?"), {id, account}).toDouble();
    }
    // Needs the document and the account together, since a parent account and its child can be
    // listed from one document. Gives -1 when the line is not listed.
    static int lineOf(db::Dataset &l, const QString &djid, const QString &account)
    {
        for (int r = 0; r < l.rowCount(); ++r)
            if (l.value(r, "DJID").toString() == djid && l.value(r, "KMBM").toString() == account)
                return r;
        return -1;
    }
};

TEST_P(PrepaidTest, APrepaidDocumentChecksItsLinesAndOnlyMarksItself)
{
    auto s = fresh<settlement::PrepaidService>();
    // 1801 itself and the two children inserted by prepare().
    EXPECT_EQ(s->accounts().size(), 3u) << "the role's account and the two below it";
    EXPECT_EQ(s->headerValue("JSFSMC").toString(), QStringLiteral("现金"));
    // Fatal because the checks after it read row 0.
    ASSERT_EQ(s->settlement()->rowCount(), 1) << "the default method's row at once";
    EXPECT_DOUBLE_EQ(s->settlement()->value(0, "JSJE").toDouble(), 0);
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("还没有填写费用明细呢！"));
    db::Dataset &l = *s->lines();
    // Both lines get the same account on purpose. The saves and the sums do not mind, and the
    // duplicate is left for the audit to find.
    for (int i = 0; i < 2; ++i) {
        const int r = l.appendRow();
        l.setValue(r, "ID", s->number());
        l.setValue(r, "XH", r + 1);
        s->setLineAccount(r, QStringLiteral("180101"));
    }
    // Choosing an account also fills the codes of its levels and its full name: 180101 gives 1801
    // for the first level and 180101 for the second.
    EXPECT_EQ(l.value(0, "KM1BM").toString(), QStringLiteral("1801"));
    EXPECT_EQ(l.value(0, "KM2BM").toString(), QStringLiteral("180101"));
    EXPECT_EQ(l.value(0, "KMQC").toString(), QStringLiteral("长期待摊费用 - 房租"));
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("当前行的[待摊销金额]还没有填写呢！"));
    s->setLineAmount(0, 100);
    s->setLineAmount(1, 50);
    // 100 and 50 from the lines. The settlement row follows the total without being edited.
    EXPECT_DOUBLE_EQ(s->headerValue("ZJE").toDouble(), 150);
    EXPECT_DOUBLE_EQ(s->settlement()->value(0, "JSJE").toDouble(), 150);
    EXPECT_EQ(auditOf(*s), QStringLiteral("该单中有重复的[费用(科目)编码]！"));
    // The refused audit leaves the document open, so the line can be corrected and the same
    // service audited again.
    EXPECT_FALSE(s->isAudited());
    s->setLineAccount(1, QStringLiteral("180102"));
    EXPECT_EQ(auditOf(*s), QString());
    // Auditing opens the full amount for amortisation: WTX equals DTX and nothing is drawn yet.
    EXPECT_DOUBLE_EQ(wtx(s->number(), QStringLiteral("180101")), 100);
    EXPECT_DOUBLE_EQ(etx(s->number(), QStringLiteral("180101")), 0);
    EXPECT_EQ(unauditOf(*s), QString());
}

TEST_P(PrepaidTest, AmortisationDrawsExactlyTheLineOfItsLevelCodes)
{
    // The parent account and a child on one document: each line draws its own row.
    const QString fsd = prepaid({{QStringLiteral("1801"), 300}, {QStringLiteral("180101"), 100}});
    const QString other = prepaid({{QStringLiteral("180102"), 80}});
    // Moves the second document to department 0101 before the amortisation starts, so its line
    // must be missing from the list.
    c->exec(QStringLiteral("update FSD_ZB set BMBM='0101' where ID=?"), {other});
    auto t = fresh<settlement::AmortisationService>();
    db::Dataset &l = *t->lines();
    ASSERT_EQ(l.rowCount(), 2) << "the department's open lines only";
    struct Case {
        const char *name, *account;
        double xtx;
        const char *refusal;
    } cases[] = {
        {"none", nullptr, 0, "还没有填写[本次摊销金额]呢！"},
        {"negative", "1801", -5, "当前行的[本次摊销金额]不能小于零！"},
        {"more than is left", "180101", 100.01, "当前行的[本次摊销金额]大于[未摊销金额]！"},
    };
    // Set before the cases so that the amounts are the only thing left to refuse.
    t->setAccount(t->accounts().front().bm);
    for (const Case &k : cases) {
        // Builds the list anew, because the -5 of the second case would otherwise still be there
        // and hide the refusal expected from the third.
        t->listLines();
        // Without an account no line gets an amount, which is the first case.
        if (k.account)
            l.setValue(lineOf(l, fsd, QString::fromLatin1(k.account)), "XTX", k.xtx);
        EXPECT_EQ(auditOf(*t), QString::fromUtf8(k.refusal)) << k.name;
    }
    t->listLines();
    l.setValue(lineOf(l, fsd, QStringLiteral("1801")), "XTX", 120);
    EXPECT_EQ(auditOf(*t), QString());
    EXPECT_EQ(l.rowCount(), 1) << "the line without an amount went";
    EXPECT_DOUBLE_EQ(etx(fsd, QStringLiteral("1801")), 120);
    EXPECT_DOUBLE_EQ(wtx(fsd, QStringLiteral("1801")), 180);
    // Both lines share 1801 as their first level. If the draw matched on that level, the 120 would
    // also hit the child, so its untouched 100 proves the exact match.
    EXPECT_DOUBLE_EQ(wtx(fsd, QStringLiteral("180101")), 100) << "the child is not the parent";

    // The prepaid document cannot be unaudited while drawn from.
    auto p = std::make_unique<settlement::PrepaidService>(session);
    p->openHeader(fsd);
    p->openRest();
    // 120 is drawn at this point, so the refusal must come and the audit mark must stay.
    EXPECT_EQ(unauditOf(*p), settlement::amortisedText());
    EXPECT_TRUE(c->scalar(QStringLiteral("select SH from FSD_ZB where ID=?"), {fsd}).toString() == QLatin1String("T"));

    // Gives the 120 back, which frees the prepaid document for its own unaudit.
    EXPECT_EQ(unauditOf(*t), QString());
    EXPECT_DOUBLE_EQ(etx(fsd, QStringLiteral("1801")), 0);
    EXPECT_DOUBLE_EQ(wtx(fsd, QStringLiteral("1801")), 300);
    // Read again, because this service was loaded while the 120 was still drawn.
    p->openHeader(fsd);
    p->openRest();
    EXPECT_EQ(unauditOf(*p), QString());

    // Its lines are gone from the listing, and a stale amortisation of them cannot draw.
    EXPECT_FALSE(t->isAudited());
    EXPECT_EQ(auditOf(*t), settlement::prepaidNotOpenText(1, fsd));
}

SETTLE_KINDS(PrepaidTest);

} // namespace
