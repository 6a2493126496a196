// The open-item base: the allocation walk, the kinds a line may name, the
// line check, the listing per source kind and the settling statement.
#include "SettleFixture.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"
#include "settlement/OpenItems.h"
#include "settlement/ReceiptService.h"

#include <gtest/gtest.h>

namespace {

using settlement::allocate;

// The target is spent down the list. A line takes its whole open amount while the target covers
// it, the line where the target runs out takes the remainder, and the lines after it keep their
// current value. A target of 0 means no limit.
TEST(Allocation, WalksTheOpenAmountsInListOrder)
{
    // Traced: 100 over 60/30/50 gives 60 and leaves 40, gives 30 and leaves 10, so the third line
    // gets 10 of its 50. With 60/-20/50 the 40 left after the first line grows to 60 by the -20,
    // and the 50 then fits whole.
    struct Case {
        const char *name;
        // Parallel lists, one entry per line. The current amounts show up in the result only
        // behind the stop: with {5, 6, 7} and a target of 50 the first line uses everything up, so
        // 6 and 7 stay, while its own 5 is replaced by 50.
        std::vector<double> open, current;
        double target;
        std::vector<double> expected;
    } cases[] = {
        {"100 over 60/30/50", {60, 30, 50}, {0, 0, 0}, 100, {60, 30, 10}},
        {"0 takes every open amount", {60, 30, 50}, {0, 0, 0}, 0, {60, 30, 50}},
        {"a negative amount is taken whole and raises the rest", {60, -20, 50}, {0, 0, 0}, 100, {60, -20, 50}},
        {"the lines after the stop keep theirs", {60, 30, 50}, {5, 6, 7}, 50, {50, 6, 7}},
        {"more than all is open", {60, 30, 50}, {0, 0, 0}, 200, {60, 30, 50}},
        {"cents", {0.1, 0.2, 0.3}, {0, 0, 0}, 0.3, {0.1, 0.2, 0}},
    };
    for (const Case &c : cases) {
        const std::vector<double> got = allocate(c.open, c.current, c.target);
        // Fatal on purpose, because the loop below uses the indices of the result on the expected
        // list.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        // The tolerance is needed for the row of cents: 0.3 less 0.1 less 0.2 is not exactly zero
        // in binary doubles.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.name << " line " << i + 1;
    }
}

// The lookup takes the settling document's kind together with the line's kind, so the same line
// kind can be known to one document and unknown to another: RKD is found for FKD and gives nothing
// for SKD.
TEST(OpenItemKinds, ALineNamesATableOnlyThroughItsKindsMap)
{
    struct Case {
        // A null table means the lookup must find nothing. The line kind has to match as a whole:
        // a text that merely begins like a known table, such as the one ending in a semicolon, is
        // as unknown as a made-up kind.
        const char *kind, *djlx, *table;
    } cases[] = {
        {"SKD", "XSD", "XSD_ZB"}, {"SKD", "FKD", "FKD_ZB"}, {"SKD", "RKD", nullptr},  {"FKD", "RKD", "RKD_ZB"},
        {"FKD", "XSD", nullptr},  {"FKD", "SKD", "SKD_ZB"}, {"HXD", "XDD", "XDD_ZB"}, {"HXD", "ZCD", "ZCD_ZB"},
        {"HXD", "QCWLD", nullptr}, {"SKD", "XSD_ZB;", nullptr}, {"ZZD", "XSD", nullptr}, {"HXD", "CZD", nullptr},
    };
    for (const Case &c : cases) {
        const settlement::OpenSource *s = settlement::businessSource(QString::fromLatin1(c.kind), QString::fromLatin1(c.djlx));
        if (!c.table)
            EXPECT_EQ(s, nullptr) << c.kind << " " << c.djlx;
        else {
            // Has to stop the test here, since the next line dereferences the result.
            ASSERT_NE(s, nullptr) << c.kind << " " << c.djlx;
            EXPECT_EQ(s->table, QString::fromLatin1(c.table));
        }
    }
    EXPECT_EQ(settlement::sourcesOf(QStringLiteral("HXD")).size(), 10u);
    // A receipt listed on a payment is an advance being paid back, so its source carries the
    // advance flag. The pointer can be used unchecked: the loop above ends the test if this pair
    // is not found.
    EXPECT_TRUE(settlement::businessSource(QStringLiteral("FKD"), QStringLiteral("SKD"))->advance);
}

// An amount fits when it is zero, or when it has the sign of the open amount and is no larger in
// size. So -20 of -50 fits, while -60 of -50 is too much and 20 of -50 has the wrong sign.
TEST(OpenItemKinds, TheLineCheckWantsTheSignAndNoMoreThanIsOpen)
{
    struct Case {
        double settled, open;
        bool fits;
    } cases[] = {{0, 50, true},    {30, 50, true},   {50, 50, true},   {50.01, 50, false}, {-20, -50, true},
                 {-50, -50, true}, {-60, -50, false}, {20, -50, false}, {-20, 50, false},   {0, -20, true}};
    for (const Case &c : cases)
        EXPECT_EQ(settlement::fitsOpenAmount(c.settled, c.open), c.fits) << c.settled << " of " << c.open;
}

// Runs the listing and the settling statement against a real account set, with sources and opening
// documents stored through the shared fixture. The listing tests collect rows in a dataset and
// compare them as text, while the settling tests read the stored amounts back after each step.
class OpenItemsDb : public SettleFixture<OpenItemsDb> {
protected:
    // Gives an SKD_MX dataset that has its columns but no rows yet, for appendOpenItems to fill.
    // Nothing is saved from it, so the tests see the listing alone.
    std::unique_ptr<db::Dataset> skdLines()
    {
        auto l = std::make_unique<db::Dataset>(*c, QStringLiteral("SKD_MX"), QStringList{QStringLiteral("ID"), QStringLiteral("XH")});
        l->load(QStringLiteral("select * from SKD_MX where ID=?"), {QString()});
        return l;
    }
};

// Kinds come in the order of receiptSources, and within a kind the rows go by date, whatever the
// order of insertion. The sources below are chosen so that several of them fail exactly one
// condition of the listing.
TEST_P(OpenItemsDb, TheReceiptListsEachKindInOrderFromTheStartOfTheOpeningYear)
{
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X2"), QStringLiteral("C1"), 30, QDate(2026, 3, 2));
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X1"), QStringLiteral("C1"), 20, QDate(2026, 2, 1));
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X0"), QStringLiteral("C1"), 10, QDate(2025, 12, 30));
    // The letter O, not the digit: X0 above differs by its date of 2025, XO here by its department
    // 0101. The first listing must show X0 without XO, the second XO without X0.
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("XO"), QStringLiteral("C1"), 10, QDate(2026, 2, 1), QStringLiteral("0101"));
    addSource(QStringLiteral("DHD_ZB"), QStringLiteral("D1"), QStringLiteral("C1"), 40);
    addSource(QStringLiteral("FKD_ZB"), QStringLiteral("F1"), QStringLiteral("C1"), 15, QDate(2026, 4, 1), QStringLiteral("01"), true);
    addSource(QStringLiteral("FKD_ZB"), QStringLiteral("F2"), QStringLiteral("C1"), 15); // not an advance
    addSource(QStringLiteral("SRD_ZB"), QStringLiteral("R1"), QStringLiteral("C1"), 25);
    // Belongs to another partner, so neither listing may show it.
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("XS"), QStringLiteral("S1"), 99);
    // Takes the audit mark from X1. It would otherwise be listed both times, as its partner,
    // department and date all fit.
    c->exec(QStringLiteral("update XSD_ZB set SH='F' where ID='X1'"));

    auto lines = skdLines();
    settlement::ListRequest req;
    req.partner = QStringLiteral("C1");
    req.dept = QStringLiteral("01");
    req.start = settlement::openItemStart(*c, 2026);
    EXPECT_EQ(req.start, QDate(1899, 1, 1)) << "no opening document: every date";
    // Every call appends behind the rows of the call before, so the order of this loop is the
    // order the user sees.
    for (const auto &s : settlement::receiptSources())
        settlement::appendOpenItems(*c, s, req, *lines, QStringLiteral("N1"));
    QStringList got;
    for (int r = 0; r < lines->rowCount(); ++r)
        got << lines->value(r, "DJLX").toString() + QLatin1Char(':') + lines->value(r, "DJID").toString();
    EXPECT_EQ(got.join(QLatin1Char(' ')), QStringLiteral("DHD:D1 XSD:X0 XSD:X2 FKD:F1 SRD:R1"));
    // The line number runs on across the kinds: the first XSD row gets 2 because the DHD row
    // already has 1.
    EXPECT_EQ(lines->value(1, "XH").toInt(), 2);
    EXPECT_DOUBLE_EQ(lines->value(3, "YJS").toDouble(), 15) << "an advance lists its ZJE";

    // An opening document of 2026: the list starts on 1 January, and its rows follow.
    addOpening(QStringLiteral("Q1"), QDate(2026, 1, 1),
               {{QStringLiteral("C1"), QStringLiteral("应收账款"), 50, QStringLiteral("01")},
                {QStringLiteral("C1"), QStringLiteral("预付账款"), 8, QStringLiteral("01")},
                {QStringLiteral("C1"), QStringLiteral("应收账款"), 5, QStringLiteral("0101")}});
    // A new dataset is needed, since appending to the old one would leave the first listing's rows
    // in front.
    lines = skdLines();
    req.start = settlement::openItemStart(*c, 2026);
    // The later start drops X0 of 30 December 2025, which the first listing still had.
    EXPECT_EQ(req.start, QDate(2026, 1, 1));
    // An empty department lifts the filter, which brings in XO and the third opening row, both of
    // department 0101.
    req.dept.clear(); // 本款是代收款: every department
    for (const auto &s : settlement::receiptSources())
        settlement::appendOpenItems(*c, s, req, *lines, QStringLiteral("N1"));
    got.clear();
    for (int r = 0; r < lines->rowCount(); ++r)
        got << lines->value(r, "DJLX").toString() + QLatin1Char(':') + lines->value(r, "DJID").toString();
    // XO stands before X2 although it was added last and sorts behind it by number, because its
    // date is earlier. The opening rows are grouped by account, so row 3 comes before row 2. Their
    // numbers are put together from QC, the opening document and the row: QCQ1-3 is row 3 of Q1.
    EXPECT_EQ(got.join(QLatin1Char(' ')),
              QStringLiteral("DHD:D1 XSD:XO XSD:X2 FKD:F1 SRD:R1 QCWLD-YS:QCQ1-1 QCWLD-YS:QCQ1-3 QCWLD-YF:QCQ1-2"));
    // The three opening rows end the list, so this is the index of QCQ1-1.
    const int first = lines->rowCount() - 3;
    // QCID and QCXH keep the way back to the exact opening row, which settling uses when a number
    // is not unique.
    EXPECT_EQ(lines->value(first, "QCID").toString(), QStringLiteral("Q1"));
    EXPECT_EQ(lines->value(first, "QCXH").toInt(), 1);
    EXPECT_EQ(lines->value(first, "ZY").toString(), QStringLiteral("期初往来余额-应收账款"));
}

// Auditing moves the line's amount from WJS to EJS and unauditing moves it back, so the two keep
// adding up to 100. The attempts in between break one condition at a time, so each refusal has a
// single cause.
TEST_P(OpenItemsDb, SettlingTestsTheStoredSourceInOneStatement)
{
    addSource(QStringLiteral("RKD_ZB"), QStringLiteral("K1"), QStringLiteral("S1"), 100);
    const settlement::SettleScope scope{QStringLiteral("FKD"), QStringLiteral("S1"), QStringLiteral("01")};
    settlement::SettleLine line;
    // Not 1, so that the refusal texts below prove they quote the line's own number.
    line.lineNo = 2;
    line.djlx = QStringLiteral("RKD");
    line.djid = QStringLiteral("K1");
    line.amount = 30;
    settlement::settleLine(*c, scope, line, true);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "EJS"), 30);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "WJS"), 70);

    // Gives the refusal's message, or an empty string when the settling went through. Other
    // exceptions are not caught and fail the test.
    const auto refused = [&](const settlement::SettleScope &s, const settlement::SettleLine &l, bool audit) {
        try {
            settlement::settleLine(*c, s, l, audit);
        } catch (const core::PostingRefused &e) {
            return e.message();
        }
        return QString();
    };
    // Only 70 is open after the first 30.
    line.amount = 80;
    EXPECT_EQ(refused(scope, line, true), settlement::notOpenEnoughText(2, QStringLiteral("K1")));
    line.amount = -10;
    EXPECT_FALSE(refused(scope, line, true).isEmpty()) << "the other sign";
    // Back to an amount that fits the 70 still open, so the partner C1 is what gets this refused.
    line.amount = 30;
    EXPECT_FALSE(refused({QStringLiteral("FKD"), QStringLiteral("C1"), {}}, line, true).isEmpty()) << "another partner's";
    // The kind is looked up as a whole string, so SQL text behind a table name is just one more
    // unknown kind, quoted back in the message.
    line.djlx = QStringLiteral("RKD_ZB set WJS=0 --");
    EXPECT_EQ(refused(scope, line, true), settlement::unknownKindText(2, line.djlx));
    line.djlx = QStringLiteral("XSD");
    EXPECT_EQ(refused(scope, line, true), settlement::unknownKindText(2, line.djlx)) << "not in the payment's map";
    line.djlx = QStringLiteral("RKD");
    // Unauditing can give back no more than was settled: EJS is 30, so 40 is refused.
    line.amount = 40;
    EXPECT_EQ(refused(scope, line, false), settlement::notSettledEnoughText(2, QStringLiteral("K1")));
    line.amount = 30;
    settlement::settleLine(*c, scope, line, false);
    // Reaching exactly 0 and 100 also shows that none of the refused attempts had changed the row.
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "EJS"), 0);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "WJS"), 100);
    // 30 of 100 would fit again, so the missing audit mark alone causes the refusal.
    c->exec(QStringLiteral("update RKD_ZB set SH='F' where ID='K1'"));
    EXPECT_FALSE(refused(scope, line, true).isEmpty()) << "an unaudited source";
}

// An opening line with its QCID and QCXH settles that very row. Without them the number decides,
// and when several rows share it, the one of the latest opening document is taken.
TEST_P(OpenItemsDb, AnOpeningLineChangesExactlyItsRowOrTheLatestOfItsNumber)
{
    addOpening(QStringLiteral("Q1"), QDate(2026, 1, 1), {{QStringLiteral("C1"), QStringLiteral("应收账款"), 50, QStringLiteral("01")}});
    addOpening(QStringLiteral("Q2"), QDate(2026, 1, 1), {{QStringLiteral("C1"), QStringLiteral("应收账款"), 60, QStringLiteral("01")}});
    // Both rows carry the same number.
    c->exec(QStringLiteral("update QCWLD_MX set DJID='QC-SAME'"));
    const settlement::SettleScope scope{QStringLiteral("SKD"), QStringLiteral("C1"), QStringLiteral("01")};
    settlement::SettleLine line;
    line.lineNo = 1;
    line.djlx = QStringLiteral("QCWLD-YS");
    line.djid = QStringLiteral("QC-SAME");
    line.amount = 20;
    line.qcid = QStringLiteral("Q1");
    line.qcxh = 1;
    settlement::settleLine(*c, scope, line, true);
    // The document alone is enough to find the row, because Q1 and Q2 have one line each.
    const auto wjs = [&](const char *id) {
        return c->scalar(QStringLiteral("select WJS from QCWLD_MX where ID=?"), {QString::fromLatin1(id)}).toDouble();
    };
    // 50 less 20. Q2 has the same number and must stay at 60.
    EXPECT_DOUBLE_EQ(wjs("Q1"), 30);
    EXPECT_DOUBLE_EQ(wjs("Q2"), 60);
    // Without the kept key: the latest opening document of the number.
    line.qcid.clear();
    // Cleared together with the document above, since the two form the key of one row.
    line.qcxh = QVariant();
    settlement::settleLine(*c, scope, line, true);
    // 60 less 20. Both documents have the same date, so the choice of Q2 cannot rest on the date
    // alone.
    EXPECT_DOUBLE_EQ(wjs("Q2"), 40);
    // The receipt's advance-paid kind does not find a receivable row.
    line.djlx = QStringLiteral("QCWLD-YF");
    // Number, partner and department would still match Q2 with 40 open, so the account behind the
    // kind is what keeps the row from being found.
    EXPECT_THROW(settlement::settleLine(*c, scope, line, true), core::PostingRefused);
    // A row of another department is found only without the department.
    c->exec(QStringLiteral("update QCWLD_MX set BMBM='0101' where ID='Q1'"));
    line.djlx = QStringLiteral("QCWLD-YS");
    line.qcid = QStringLiteral("Q1");
    line.qcxh = 1;
    settlement::settleLine(*c, scope, line, true);
    // The scope still says department 01 while the row is now in 0101. The 30 left from the first
    // settling falls by 20.
    EXPECT_DOUBLE_EQ(wjs("Q1"), 10) << "the kept key finds it in any department";
}

// GoogleTest runs a parameterised suite only once it is instantiated, which is left to this macro.
SETTLE_KINDS(OpenItemsDb);

} // namespace
