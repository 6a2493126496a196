// The voucher run and its reversal over documents of every booked kind, on
// both kinds of database: the kind rules as a table of cases, selection,
// numbering, refusals, and the reversal giving back the tables as they were.
#include "RunFixture.h"
#include "accounting/Closing.h"
#include "platform/db/Connection.h"

#include <gtest/gtest.h>

using namespace accounting;

namespace {

// Each TEST_P below gets its database kind from the parameter list at the end of the file, so
// every expectation has to hold on both. SQL, date text and row order in these tests must not lean
// on one of them.
class Run : public RunFixture<Run> {
protected:
    // The run day the tests share. Documents are placed before, on or after it with at(), whose
    // day argument means a day of March 2024, so at(15, 18, 30) falls on the run day itself and
    // at(16) just after it.
    const QDate genDay{2024, 3, 15};
    QDateTime at(int d, int h = 0, int m = 0) { return QDateTime(QDate(2024, 3, d), QTime(h, m)); }
    // Makes a new VoucherRun for each call, so nothing kept in that object passes from one run to
    // the next and only the database links them. An omitted date is an invalid QDate and stands
    // for genDay.
    std::vector<KindOutcome> runKinds(const QStringList &kinds, const QDate &d = {})
    {
        VoucherRun run(*c);
        return run.run(request(d.isValid() ? d : genDay), ticked(kinds));
    }
    // The first eleven characters of a voucher number on genDay. They begin with the day as
    // yymmdd, and a five-digit serial follows, so the first number of the run is 2403150012900001.
    // The run on 16 March expects the same text with 240316 in front.
    QString prefix() { return QStringLiteral("24031500129"); }
    int count(const QString &sql, const QVariantList &p = {}) { return c->scalar(sql, p).toInt(); }
};

// Builds a column-to-value map for a document header. Keys are read as Latin-1, so column names
// must be plain ASCII, and a key given twice keeps its last value.
QVariantMap m(std::initializer_list<std::pair<const char *, QVariant>> l)
{
    QVariantMap out;
    for (const auto &[k, v] : l)
        out.insert(QString::fromLatin1(k), v);
    return out;
}

TEST_P(Run, KindRulesAsCases)
{
    // One document and what the run must make of it. The outer list of vouchers has one entry per
    // voucher header and the inner one its lines in order, so {{}} means one header without lines,
    // which is different from no voucher at all.
    struct Case {
        const char *kind, *id;
        QVariantMap header;
        std::vector<std::pair<const char *, double>> js; // settlement rows
        std::vector<std::pair<const char *, double>> mx; // line rows (amount column by kind)
        std::vector<std::vector<const char *>> vouchers; // lines of "-1"/"" then "-2"
        const char *word;
    };
    // An expected line reads side, account with partner code, amount, text, partner, department.
    // Without a partner its place stays empty, which is why two blanks stand before the department
    // in those lines.
    const QVariant D = QStringLiteral("01"), DN = QStringLiteral("门店"), W = QStringLiteral("S01"), WN = QStringLiteral("华丰");
    // Each voucher balances, and the amounts can be followed by hand. RK1: 1000 debit against 980
    // - 300 = 680 payable, 300 cash and 20 discount. FK1: 400 paid covers 300 from YFE and 100
    // from YSE. PD1: -50 becomes 50 with the sides turned, while TZ1 keeps -5 on its normal sides.
    // XS2 and SR1 have a settlement row but XJS 0, so the amount goes to the partner's account
    // instead.
    const std::vector<Case> cases = {
        // Receipt of 1,000 less 20 with 300 paid in cash.
        {"RKD", "RK1", m({{"BMBM", D}, {"BMMC", DN}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 1000}, {"TJE", 20}, {"YJS", 980}, {"XJS", 300}}),
         {{"1001", 300}}, {},
         {{"借 140501 1000.00 库存商品 - 门店(01)  01", "贷 2202S01 680.00 应付账款 - 华丰(S01) S01 01",
           "贷 1001 300.00 科目1001  01", "贷 560303 20.00 财务费用 - 现金折扣  01"}},
         "记帐"},
        // Paid in full at once: no payable line.
        {"RKD", "RK2", m({{"BMBM", D}, {"BMMC", DN}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 500}, {"YJS", 500}, {"XJS", 500}}),
         {{"1002", 500}, {"1001", 0}}, {},
         {{"借 140501 500.00 库存商品 - 门店(01)  01", "贷 1002 500.00 科目1002  01"}}, "记帐"},
        // A walk-in ticket paid by two methods, with its cost voucher.
        {"XSD", "XS1", m({{"BMBM", D}, {"BMMC", DN}, {"ZJE", 100}, {"YJS", 100}, {"XJS", 100}, {"ZCB", 70}}),
         {{"1001", 60}, {"1002", 40}}, {},
         {{"借 1001 60.00 科目1001  01", "借 1002 40.00 科目1002  01", "贷 500101 100.00 主营业务收入 - 商品销售收入  01"},
          {"借 5401 70.00 主营业务成本  01", "贷 140501 70.00 库存商品 - 门店(01)  01"}},
         "记帐"},
        // No cost: the revenue voucher alone; all zero: its header alone.
        {"XSD", "XS2", m({{"BMBM", D}, {"BMMC", DN}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 50}, {"YJS", 50}, {"XJS", 0}, {"ZCB", 0}}),
         {{"1001", 50}}, {},
         {{"借 1122S01 50.00 应收账款 - 华丰(S01) S01 01", "贷 500101 50.00 主营业务收入 - 商品销售收入  01"}}, "记帐"},
        {"XSD", "XS3", m({{"BMBM", D}, {"ZJE", 0}, {"YJS", 0}, {"XJS", 0}, {"ZCB", 0}}), {}, {}, {{}}, "记帐"},
        // A return puts the cost back.
        {"XTD", "XT1", m({{"BMBM", D}, {"BMMC", DN}, {"ZJE", 30}, {"YJS", 30}, {"XJS", 30}, {"ZCB", 20}}), {{"1001", 30}}, {},
         {{"借 500101 30.00 主营业务收入 - 商品销售收入  01", "贷 1001 30.00 科目1001  01"},
          {"借 140501 20.00 库存商品 - 门店(01)  01", "贷 5401 20.00 主营业务成本  01"}},
         "记帐"},
        // Orders: the partner line also at zero.
        {"DHD", "DH1", m({{"BMBM", D}, {"DWBM", W}, {"DWMC", WN}, {"YJS", 0}}), {}, {}, {{"借 1123S01 0.00 预付账款 - 华丰(S01) S01 01"}}, "收"},
        {"XDD", "XD1", m({{"BMBM", D}, {"DWBM", W}, {"DWMC", WN}, {"YJS", 80}}), {{"1002", 80}}, {},
         {{"借 1002 80.00 科目1002  01", "贷 2203S01 80.00 预收账款 - 华丰(S01) S01 01"}}, "收"},
        {"THD", "TH1", m({{"BMBM", D}, {"BMMC", DN}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 200}, {"YJS", 200}, {"XJS", 0}}), {}, {},
         {{"借 1122S01 200.00 应收账款 - 华丰(S01) S01 01", "贷 140501 200.00 库存商品 - 门店(01)  01"}}, "记帐"},
        // Transfer costing 800 at 1,000 from 01 to 02.
        {"DBD", "DB1",
         m({{"DCBMBM", D}, {"DCBMMC", DN}, {"DRBMBM", QStringLiteral("02")}, {"DRBMMC", QStringLiteral("分店")}, {"ZJE", 1000},
            {"ZCB", 800}, {"ZCE", 200}, {"QR", QStringLiteral("T")}}),
         {}, {},
         {{"借 140502 1000.00 库存商品 - 分店(02)  02", "贷 140501 800.00 库存商品 - 门店(01)  01",
           "贷 500102 200.00 主营业务收入 - 商品调拨收入  01"}},
         "记帐"},
        // Stocktake loss of 50.
        {"PDD", "PD1", m({{"BMBM", D}, {"BMMC", DN}, {"ZJE", -50}}), {}, {},
         {{"贷 140501 50.00 库存商品 - 门店(01)  01", "借 190101 50.00 待处理财产损溢 - 待处理流动资产损溢  01"}}, "记帐"},
        {"BSD", "BS1", m({{"BMBM", D}, {"BMMC", DN}, {"ZJE", 12}}), {}, {},
         {{"借 190101 12.00 待处理财产损溢 - 待处理流动资产损溢  01", "贷 140501 12.00 库存商品 - 门店(01)  01"}}, "记帐"},
        {"BYD", "BY1", m({{"BMBM", D}, {"BMMC", DN}, {"ZJE", 7}}), {}, {},
         {{"借 140501 7.00 库存商品 - 门店(01)  01", "贷 190101 7.00 待处理财产损溢 - 待处理流动资产损溢  01"}}, "记帐"},
        // A negative cost adjustment keeps its sides.
        {"TZD", "TZ1", m({{"BMBM", D}, {"BMMC", DN}, {"ZJE", -5}}), {}, {},
         {{"借 5401 -5.00 主营业务成本  01", "贷 140501 -5.00 库存商品 - 门店(01)  01"}}, "记帐"},
        // Receipt of 980 in cash with 20 discount for a ticket of 1,000.
        {"SKD", "SK1", m({{"BMBM", D}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 980}, {"TJE", 20}, {"YSE", 1000}, {"YFE", 0}, {"BJ", QStringLiteral("F")}}),
         {{"1001", 980}}, {},
         {{"借 1001 980.00 科目1001  01", "借 560303 20.00 财务费用 - 现金折扣  01", "贷 1122S01 1000.00 应收账款 - 华丰(S01) S01 01"}},
         "收"},
        // An advance receipt ignores YSE and YFE.
        {"SKD", "SK2", m({{"BMBM", D}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 300}, {"YSE", 100}, {"BJ", QStringLiteral("T")}}),
         {{"1002", 300}}, {},
         {{"借 1002 300.00 科目1002  01", "贷 2203S01 300.00 预收账款 - 华丰(S01) S01 01"}}, "收"},
        {"FKD", "FK1", m({{"BMBM", D}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 400}, {"YFE", 300}, {"YSE", 100}, {"BJ", QStringLiteral("F")}}),
         {{"1002", 400}}, {},
         {{"借 2202S01 300.00 应付账款 - 华丰(S01) S01 01", "借 2203S01 100.00 预收账款 - 华丰(S01) S01 01", "贷 1002 400.00 科目1002  01"}},
         "付"},
        {"HXD", "HX1", m({{"BMBM", D}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 60}, {"LX", QStringLiteral("1")}}), {}, {},
         {{"贷 1123S01 60.00 预付账款 - 华丰(S01) S01 01", "借 2202S01 60.00 应付账款 - 华丰(S01) S01 01"}}, "转"},
        // Recharge of 100 with a bonus of 20 in cash.
        {"CZD", "CZ1", m({{"BMBM", D}, {"DWBM", W}, {"DWMC", WN}, {"JE", 100}, {"ZS", 20}, {"HJ", 120}}), {{"1001", 100}}, {},
         {{"借 1001 100.00 科目1001  01", "借 560303 20.00 财务费用 - 现金折扣  01", "贷 2203S01 120.00 预收账款 - 华丰(S01) S01 01"}},
         "收"},
        // Income received later: its settlement rows are not used.
        {"SRD", "SR1", m({{"BMBM", D}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 90}, {"XJS", 0}}), {{"1001", 90}}, {{"5051", 90}},
         {{"借 1122S01 90.00 应收账款 - 华丰(S01) S01 01", "贷 5051 90.00 科目5051  01"}}, "收"},
        {"ZCD", "ZC1", m({{"BMBM", D}, {"DWBM", W}, {"DWMC", WN}, {"ZJE", 40}, {"XJS", 40}}), {{"1001", 40}}, {{"5602", 40}},
         {{"借 5602 40.00 科目5602  01", "贷 1001 40.00 科目1001  01"}}, "付"},
        {"ZZD", "ZZ1",
         m({{"BMBM", D}, {"JE", 500}, {"ZR_KM1BM", QStringLiteral("1002")}, {"ZR_KMBM", QStringLiteral("1002")}, {"ZR_KMQC", QStringLiteral("银行存款")},
            {"ZC_KM1BM", QStringLiteral("1001")}, {"ZC_KMBM", QStringLiteral("1001")}, {"ZC_KMQC", QStringLiteral("库存现金")}}),
         {}, {}, {{"借 1002 500.00 银行存款  01", "贷 1001 500.00 库存现金  01"}}, "转"},
        {"FSD", "FS1", m({{"BMBM", D}, {"ZJE", 120}}), {{"1002", 120}}, {{"1801", 120}},
         {{"借 1801 120.00 科目1801  01", "贷 1002 120.00 科目1002  01"}}, "付"},
        // Amortisation over three line rows: four lines.
        {"TXD", "TX1",
         m({{"BMBM", D}, {"ZJE", 300}, {"KM1BM", QStringLiteral("5602")}, {"KMBM", QStringLiteral("5602")}, {"KMQC", QStringLiteral("管理费用")}}),
         {}, {{"1801", 100}, {"1801", 150}, {"1801", 50}},
         {{"借 5602 300.00 管理费用  01", "贷 1801 100.00 科目1801  01", "贷 1801 150.00 科目1801  01", "贷 1801 50.00 科目1801  01"}},
         "记帐"},
    };
    // Line rows keep their amount in a different column for each kind. A kind missing here would
    // give an empty column name, so a new case with line rows needs an entry for its kind.
    const QHash<QString, QString> amountColumn{{QStringLiteral("SRD"), QStringLiteral("JE")}, {QStringLiteral("ZCD"), QStringLiteral("JE")},
                                               {QStringLiteral("FSD"), QStringLiteral("DTX")}, {QStringLiteral("TXD"), QStringLiteral("XTX")}};
    QStringList kinds;
    int n = 0;
    // Writes all documents first, so that a single run books them together. Times rise by one
    // minute per case, which makes the age order within a kind the order of the table. This works
    // for up to 59 cases, as a minute of 60 is no valid QTime.
    for (const Case &k : cases) {
        const QString kind = QString::fromLatin1(k.kind), id = QString::fromLatin1(k.id);
        doc(kind, id, at(1, 0, ++n), k.header);
        int xh = 0;
        for (const auto &[code, a] : k.js)
            js(kind, id, ++xh, QString::fromLatin1(code), a);
        // Settlement rows and line rows are numbered separately, each from 1.
        xh = 0;
        for (const auto &[code, a] : k.mx)
            mx(kind, id, ++xh, QString::fromLatin1(code), amountColumn.value(kind), a);
        // A kind with several cases is added several times, XSD three times for example. The total
        // at the end of the test shows that this does not book a document twice.
        kinds << kind;
    }
    // All kinds are checked without stopping, so one run of the test lists each kind that failed
    // and its reason.
    for (const KindOutcome &o : runKinds(kinds))
        EXPECT_TRUE(o.failure.isEmpty()) << o.failure.toStdString();
    for (const Case &k : cases) {
        const QString kind = QString::fromLatin1(k.kind), id = QString::fromLatin1(k.id);
        const QString number = pzh(kind, id);
        // An unbooked document has no number and fails here. The test stops at that point, because
        // the look-ups below would have no voucher to find.
        ASSERT_TRUE(number.startsWith(prefix())) << k.id;
        // XSD and XTD can have a second voucher for the cost, so their voucher IDs carry a suffix
        // even when there is only one: XS2 has just the number with -1. For the other kinds the ID
        // is the number itself. PZH holds the bare number in both cases, so counting by it finds
        // all vouchers of a document.
        const bool two = kind == QLatin1String("XSD") || kind == QLatin1String("XTD");
        EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB where PZH=?"), {number}), int(k.vouchers.size())) << k.id;
        for (size_t v = 0; v < k.vouchers.size(); ++v) {
            const QString vid = number + (two ? QStringLiteral("-%1").arg(v + 1) : QString());
            QStringList want;
            for (const char *l : k.vouchers[v])
                want << QString::fromUtf8(l);
            // Compares the lines in order, not only as a set. For XS3 both lists must be empty.
            EXPECT_EQ(linesOf(vid), want) << k.id << " voucher " << v + 1;
            db::Rows h = c->query(QStringLiteral("select PZZ,SH,DJLX,DJID,ZDR,SHR,RQ,FJS from JZPZ_ZB where ID=?"), {vid});
            ASSERT_TRUE(h.next()) << k.id;
            EXPECT_EQ(h.value(0).toString(), QString::fromUtf8(k.word)) << k.id;
            EXPECT_EQ(h.value(1).toString(), QStringLiteral("T"));
            EXPECT_EQ(h.value(2).toString(), kind);
            EXPECT_EQ(h.value(3).toString(), id);
            EXPECT_EQ(h.value(4).toString(), QStringLiteral("张三"));
            EXPECT_EQ(h.value(5).toString(), QStringLiteral("张三"));
            // The documents are dated 1 March, so this shows that a voucher takes the day of the
            // run and not that of its document. Only the start of the text is compared, so a time
            // part after the day does not matter.
            EXPECT_TRUE(h.value(6).toString().startsWith(QStringLiteral("2024-03-15"))) << h.value(6).toString().toStdString();
        }
    }
    // One serial through all kinds of the run, in the list's order (GG_PZ.ID), oldest first within a kind.
    EXPECT_EQ(pzh(QStringLiteral("DHD"), QStringLiteral("DH1")), prefix() + QStringLiteral("00001"));
    // DHD takes serial 1 although it comes later in the table of cases, so the order of the cases
    // plays no part between kinds. RK1 is a minute older than RK2 and therefore gets 2 before 3.
    EXPECT_EQ(pzh(QStringLiteral("RKD"), QStringLiteral("RK1")), prefix() + QStringLiteral("00002"));
    EXPECT_EQ(pzh(QStringLiteral("RKD"), QStringLiteral("RK2")), prefix() + QStringLiteral("00003"));
    // One header per case, and one more each for XS1 and XT1, the two cases with a cost voucher.
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB")), int(cases.size()) + 2);
}

TEST_P(Run, SelectionDatesStatesAndEmptyStamps)
{
    // With ZCB 0 a ticket makes one voucher only, so below the number of headers equals the number
    // of booked tickets.
    const QVariantMap ticket = m({{"BMBM", QStringLiteral("01")}, {"ZJE", 10}, {"YJS", 10}, {"XJS", 0}, {"ZCB", 0}});
    // The upper limit of the selection has to cover the whole run day. A comparison with its
    // midnight would lose this ticket.
    doc(QStringLiteral("XSD"), QStringLiteral("X1"), at(15, 18, 30), ticket);  // late on the day: in
    doc(QStringLiteral("XSD"), QStringLiteral("X2"), at(16), ticket);           // next day: out
    doc(QStringLiteral("XSD"), QStringLiteral("X3"), at(10), ticket, false);    // unaudited: out
    // Already carries a number, so the run must neither book it again nor overwrite OLD.
    doc(QStringLiteral("XSD"), QStringLiteral("X4"), at(10), m({{"ZJE", 0}, {"PZH", QStringLiteral("OLD")}}));
    QVariantMap empty = ticket;
    empty.insert(QStringLiteral("PZH"), QString(QLatin1String("")));
    doc(QStringLiteral("XSD"), QStringLiteral("X5"), at(11), empty); // the empty text counts as unbooked
    // QR decides whether a transfer is picked: with T, as in DB1 above, it is booked, and with F
    // it is passed over without a failure.
    doc(QStringLiteral("DBD"), QStringLiteral("D1"), at(10), m({{"QR", QStringLiteral("F")}, {"ZJE", 1}}));
    // LX 3 and 4 are left out of the selection, while 0 and 1 are booked in other tests of this
    // file. H4 has no check of its own; the total of two vouchers below covers it.
    doc(QStringLiteral("HXD"), QStringLiteral("H3"), at(10), m({{"LX", QStringLiteral("3")}, {"ZJE", 1}}));
    doc(QStringLiteral("HXD"), QStringLiteral("H4"), at(10), m({{"LX", QStringLiteral("4")}, {"ZJE", 1}}));
    // BHD is in the list as well when the catalogue says so, but has no rule.
    c->exec(QStringLiteral("update GG_PZ set IsVoucher='T' where ShortName='BHD'"));
    const auto out = runKinds({QStringLiteral("XSD"), QStringLiteral("DBD"), QStringLiteral("HXD"), QStringLiteral("BHD")});
    // Four kinds are asked for and three outcomes come back, so a caller cannot match outcomes to
    // its list by position. DBD and HXD do have an outcome, though nothing of theirs was selected.
    // The check is fatal because out is indexed next.
    ASSERT_EQ(out.size(), 3u) << "a kind without a rule books nothing";
    EXPECT_EQ(out[0].booked, 2);
    // X5 is from the 11th and X1 from the 15th, so X5 comes first although it was inserted later.
    EXPECT_EQ(pzh(QStringLiteral("XSD"), QStringLiteral("X5")), prefix() + QStringLiteral("00001")) << "older first";
    EXPECT_EQ(pzh(QStringLiteral("XSD"), QStringLiteral("X1")), prefix() + QStringLiteral("00002"));
    for (const char *id : {"X2", "X3"})
        EXPECT_TRUE(pzh(QStringLiteral("XSD"), QString::fromLatin1(id)).isEmpty()) << id;
    EXPECT_EQ(pzh(QStringLiteral("XSD"), QStringLiteral("X4")), QStringLiteral("OLD"));
    EXPECT_TRUE(pzh(QStringLiteral("DBD"), QStringLiteral("D1")).isEmpty());
    EXPECT_TRUE(pzh(QStringLiteral("HXD"), QStringLiteral("H3")).isEmpty());
    // The vouchers of X5 and X1 and no others, which also shows that BHD, D1, H3 and H4 left
    // nothing behind.
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB")), 2);

    // A second run the next day goes on with the day's own prefix and books X2.
    runKinds({QStringLiteral("XSD")}, QDate(2024, 3, 16));
    // The serial starts again at 1 because the prefix has changed. X1 and X5 still match by date
    // but already have numbers; had they been picked again, being older, X2 would not be first.
    EXPECT_EQ(pzh(QStringLiteral("XSD"), QStringLiteral("X2")), QStringLiteral("24031600129") + QStringLiteral("00001"));
    EXPECT_EQ(VoucherRun::lastGenerationDay(*c), QDate(2024, 3, 16));
}

TEST_P(Run, RefusalsWriteNothingOfTheKind)
{
    // Debit 1000 against a payable of 900 with no discount to explain the gap, so the voucher
    // cannot balance.
    doc(QStringLiteral("RKD"), QStringLiteral("R1"),
        at(2), m({{"BMBM", QStringLiteral("01")}, {"DWBM", QStringLiteral("S1")}, {"ZJE", 1000}, {"YJS", 900}, {"XJS", 0}}));
    // A correct receipt, one day older than R1, so it is handled first. It shows that a later
    // failure also takes back what the same kind had already booked.
    doc(QStringLiteral("RKD"), QStringLiteral("R0"), at(1), m({{"BMBM", QStringLiteral("01")}, {"ZJE", 5}, {"YJS", 5}, {"XJS", 5}}));
    js(QStringLiteral("RKD"), QStringLiteral("R0"), 1, QStringLiteral("1001"), 5);
    doc(QStringLiteral("SKD"), QStringLiteral("S1"), at(2), m({{"DWBM", QStringLiteral("C1")}, {"ZJE", 5}, {"YSE", 5}}));
    js(QStringLiteral("SKD"), QStringLiteral("S1"), 1, QStringLiteral("1001"), 5);
    doc(QStringLiteral("BSD"), QStringLiteral("B1"), at(2), m({{"BMBM", QStringLiteral("01")}, {"ZJE", 3}}));
    // The run finds this account by its name in GG_KM, so renaming the row leaves the name without
    // an account. Of the three kinds here only SKD needs it, for its YSE of 5.
    c->exec(QStringLiteral("update GG_KM set KMMC='旧应收' where KMMC='应收账款'"));

    // Declared before the run because the connected lambda holds a reference to it, so the list
    // must outlive the object that sends the signal.
    QStringList shown;
    VoucherRun run(*c);
    QObject::connect(&run, &VoucherRun::failed, [&](const QString &s) { shown << s; });
    const auto out = run.run(request(genDay), ticked({QStringLiteral("RKD"), QStringLiteral("SKD"), QStringLiteral("BSD")}));
    ASSERT_EQ(out.size(), 3u);
    // The unbalanced receipt fails its whole kind, naming it; R0 stays unbooked too.
    EXPECT_EQ(out[0].failure, texts::runFailed(QStringLiteral("采购入库单"), texts::unbalancedDocument(QStringLiteral("R1"))));
    EXPECT_TRUE(out[1].failure.isEmpty()); // BSD: the list runs in its own order
    EXPECT_EQ(out[2].failure, QStringLiteral("根据[收款单]编制记帐凭证失败！原因：[应收账款]没有对应的会计科目！"));
    // The signal comes once per failed kind, with the same text as the outcome and in the same
    // order. BSD sends none.
    EXPECT_EQ(shown, (QStringList{out[0].failure, out[2].failure}));
    for (const char *id : {"R0", "R1"})
        EXPECT_TRUE(pzh(QStringLiteral("RKD"), QString::fromLatin1(id)).isEmpty());
    EXPECT_TRUE(pzh(QStringLiteral("SKD"), QStringLiteral("S1")).isEmpty());
    // The only voucher is that of BSD. A failed kind before it and one after it do not undo it, so
    // each kind stands or falls by itself.
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='BSD'")), 1);
    // Numbers of the failed kind are not used again in the run.
    EXPECT_EQ(pzh(QStringLiteral("BSD"), QStringLiteral("B1")), prefix() + QStringLiteral("00003"));

    // An account that is disabled counts as none.
    c->exec(QStringLiteral("update GG_KM set KMMC='应收账款' where KMMC='旧应收'"));
    c->exec(QStringLiteral("update BM_KM set QY_FLAG='F' where BM='1122'"));
    EXPECT_FALSE(runKinds({QStringLiteral("SKD")})[0].failure.isEmpty());
    // With name and flag both restored, S1 could be booked, so the next refusal can come only from
    // the period.
    c->exec(QStringLiteral("update BM_KM set QY_FLAG='T' where BM='1122'"));

    // Outside the stored period: refused under the lock, nothing written.
    setPeriod(2024, 1, 4);
    const auto late = runKinds({QStringLiteral("SKD")});
    EXPECT_EQ(late[0].failure, texts::runFailed(QStringLiteral("收款单"), texts::periodChanged()));
    EXPECT_TRUE(pzh(QStringLiteral("SKD"), QStringLiteral("S1")).isEmpty());
}

// The tables as text, row by row in key order.
QStringList snapshot(db::Connection &c)
{
    // Covers both voucher tables and the header table of each kind, as a run writes to the
    // vouchers and puts the number in the document header. Settlement and line rows of the
    // documents are not compared.
    QStringList tables{QStringLiteral("JZPZ_ZB"), QStringLiteral("JZPZ_MX")};
    for (const KindRule &k : kindRules())
        tables << k.headerTable();
    QStringList out;
    for (const QString &t : tables) {
        // Without a fixed order the comparison could fail on equal contents, since PostgreSQL may
        // return updated rows in another place. The first two columns have to tell the rows of a
        // table apart.
        for (db::Rows r = c.query(QStringLiteral("select * from ") + t + QStringLiteral(" order by 1,2")); r.next();) {
            QStringList cells{t};
            // NULL gets a text of its own, so a PZH that was NULL before the run and comes back as
            // an empty text counts as a difference.
            for (int i = 0; i < r.columnCount(); ++i)
                cells << (r.value(i).isNull() ? QStringLiteral("<null>") : r.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

TEST_P(Run, RunAndReversalLeaveTheTablesAsTheyWere)
{
    // One document of every kind, an earlier generated voucher of another
    // day, a manual voucher of the same day.
    int n = 0;
    // Taken from kindRules() and not from a fixed list, so a new kind joins the round trip by
    // itself. If it needs more columns to be selected, they must be added here, as for DBD and
    // HXD.
    for (const KindRule &k : kindRules()) {
        QVariantMap cols = m({{"BMBM", QStringLiteral("01")}, {"ZY", QStringLiteral("摘要")}});
        // A transfer names its departments in other columns than BMBM, and it is selected only
        // when QR is T.
        if (k.kind == QLatin1String("DBD")) {
            cols.remove(QStringLiteral("BMBM"));
            cols.insert(QStringLiteral("DCBMBM"), QStringLiteral("01"));
            cols.insert(QStringLiteral("QR"), QStringLiteral("T"));
        }
        // Needs an LX that the selection accepts; with 3 or 4 the document would stay unbooked and
        // the count below would be one short.
        if (k.kind == QLatin1String("HXD"))
            cols.insert(QStringLiteral("LX"), QStringLiteral("0"));
        doc(k.kind, k.kind + QStringLiteral("1"), at(1, 1, ++n), cols);
    }
    // Booked before this run. The run must pass over it, and the reversal must leave both its
    // number P0 and voucher P0-1 in place.
    doc(QStringLiteral("XSD"), QStringLiteral("XSD0"), at(1), m({{"PZH", QStringLiteral("P0")}}));
    voucher(QStringLiteral("P0-1"), QDate(2024, 3, 14), {{"1001", "", "", "1001", 1, 0}, {"5001", "", "", "5001", 0, 1}}, true,
            QStringLiteral("XSD"));
    voucher(QStringLiteral("M1"), genDay, {{"1001", "", "", "1001", 1, 0}, {"5001", "", "", "5001", 0, 1}});
    // Taken after the whole setup and before the run, so any difference at the end comes from the
    // run or its reversal.
    const QStringList before = snapshot(*c);
    QStringList all;
    for (const KindRule &k : kindRules())
        all << k.kind;
    for (const KindOutcome &o : runKinds(all))
        EXPECT_TRUE(o.failure.isEmpty()) << o.failure.toStdString();
    // Makes sure the run really booked something, as otherwise the tables would be equal for no
    // reason. One voucher per kind is expected, because the XSD and XTD documents here have no
    // cost. P0-1 falls out by its date and the manual M1 by DJLX.
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB where RQ>=? and DJLX<>'SG'"), {day(genDay)}), 20);
    EXPECT_EQ(VoucherRun::lastGenerationDay(*c), genDay);
    VoucherRun run(*c);
    for (const KindOutcome &o : run.reverse(genDay, true, ticked(all)))
        EXPECT_TRUE(o.failure.isEmpty()) << o.failure.toStdString();
    // The text must match row for row: generated vouchers gone, document numbers as before, and M1
    // kept although it has the same day as the vouchers removed.
    EXPECT_EQ(snapshot(*c), before);
    EXPECT_EQ(VoucherRun::lastGenerationDay(*c), QDate(2024, 3, 14)) << "the reversal steps back one day";
}

// Runs each of the four tests once per database kind, eight in all, with the kind in the test
// name.
INSTANTIATE_TEST_SUITE_P(Kinds, Run, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
