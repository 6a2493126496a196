// The money rules of a sale against exact decimal arithmetic, on both kinds:
// points for every cent amount 0.01–100.00 on the ticket and in the
// counter's split, promotion times by amount and by quantity, amount tiers
// over random line sets that total round figures, whole packs and the
// coupon steps of the split. Python's decimal module checks every result
// from the figures the rules produced. The ticket and the counter give the
// same figures for the same bill.
#include "business/SettlementSplit.h"
#include "core/LineMaths.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"
#include "sales/XS_XSDService.h"
#include "TicketFixture.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using sales::GoodsMode;
using sales::SalesBillService;

namespace {

// The ticket's own checks, run without a save.
struct TicketRules : SalesBillService {
    using SalesBillService::SalesBillService;
    using SalesBillService::checkLines;
};

QString dec(double v)
{
    char buf[40];
    return QString::fromLatin1(text::shortestText(v, buf, sizeof buf));
}

// Recomputes every row in decimal; prints each row that differs.
const char *const kChecker = R"PY(
import sys
from decimal import Decimal as D, ROUND_DOWN, ROUND_FLOOR, ROUND_HALF_UP
def trunc(x): return x.to_integral_value(rounding=ROUND_DOWN)
def floor(x): return x.to_integral_value(rounding=ROUND_FLOOR)
bad = rows = 0
for line in open(sys.argv[1], encoding='utf-8'):
    f = line.rstrip('\n').split('\t')
    kind, v = f[0], [D(x) for x in f[1:]]
    rows += 1
    if kind in ('points', 'splitpoints'):
        a, dx, got = v[0], v[1], v[2:]
        want = [trunc(a * dx)] + ([a] if kind == 'splitpoints' else [])
    elif kind == 'timesamount':
        a, t, off, got = v[0], v[1], v[2], v[3:]
        want = [-(off * trunc(a / t)) if a >= t else D(0)]
    elif kind == 'timesqty':
        q, t, gift, got = v[0], v[1], v[2], v[3:]
        want = [gift * trunc(q / t) if q >= t else D(0)]
    elif kind == 'tiers':
        got, amounts = v[-1:], v[:-1]
        base = sum(amounts, D(0))
        want = [D(40) if base >= 300 else D(25) if base >= 200 else D(10) if base >= 100 else D(0)]
    elif kind == 'packs':
        q, per, got = v[0], v[1], v[2:]
        n = trunc(q / per)
        want = [n, q - per * n]
    elif kind == 'coupon':
        base, step, value, got = v[0], v[1], v[2], v[3:]
        want = [(trunc(base / step) * value).quantize(D('0.01'), ROUND_HALF_UP) if base >= step else D(0)]
    else:
        want = None
    if want is None or [D(x) for x in want] != list(got):
        bad += 1
        if bad <= 20: print('differs:', line.rstrip())
print('rows', rows)
)PY";

class DecimalRules : public TicketFixture<DecimalRules> {
protected:
    void SetUp() override
    {
        TicketFixture<DecimalRules>::SetUp();
        if (IsSkipped())
            return;
        c->exec(QStringLiteral("delete from BM_ZPCX"));
        c->exec(QStringLiteral("update BM_SP set ZPCX=NULL"));
        c->exec(QStringLiteral("update KC_KCDTB set KCSL=100000,KCJE=500000"));
        session.options.PointsPerCashUnit = 100;
    }
    void scheme(const char *bm, const char *lx, double mzsl, double mzje, double zssl, double zsje)
    {
        c->exec(QStringLiteral("insert into BM_ZPCX(BM,MC,LX,QSSJ,JZSJ,MZSL,MZJE,ZSSL,ZSJE,ZPSL,JE1,ZS1,JE2,ZS2,JE3,ZS3,QY_FLAG) "
                               "values(?,'方案',?,?,?,?,?,?,?,0,100,10,200,25,300,40,'T')"),
                {QLatin1String(bm), QLatin1String(lx), c->toDb(QDateTime(QDate::currentDate().addDays(-1), QTime())),
                 c->toDb(QDateTime(QDate::currentDate(), QTime())), mzsl, mzje, zssl, zsje});
    }
    std::unique_ptr<TicketRules> bill(const char *customer, bool counter = false)
    {
        auto s = std::make_unique<TicketRules>(session, false, counter);
        const QString number = s->newNumber();
        s->openHeader(number);
        s->openRest();
        s->startNew(number);
        s->takeCustomer(s->findCustomers(QLatin1String(customer), false).front());
        return s;
    }
    // A line of the goods at the amount (quantity 1), or at the quantity.
    static int line(SalesBillService &s, const char *goods, const char *field, double v, int row = -1)
    {
        db::Dataset &l = *s.lines();
        if (row < 0) {
            const bool firstEmpty = l.rowCount() == 1 && l.value(0, "SPBM").toString().isEmpty();
            row = s.addGoods(s.findGoods(QLatin1String(goods), GoodsMode::Code).front(), GoodsMode::Code, firstEmpty ? 0 : -1);
        }
        l.setValue(row, QLatin1String(field), v);
        s.lineChanged(row, QLatin1String(field));
        return row;
    }
    // The gift line's value in the column, 0 when there is none.
    static double gift(SalesBillService &s, const char *column)
    {
        db::Dataset &l = *s.lines();
        for (int r = 0; r < l.rowCount(); ++r)
            if (l.value(r, "ZP").toString() == QLatin1String("T"))
                return l.value(r, QLatin1String(column)).toDouble();
        return 0;
    }
    static int pointsRow(SalesBillService &s)
    {
        db::Dataset &js = *s.settlement();
        const int r = js.appendRow();
        js.setValue(r, "ID", s.number());
        js.setValue(r, "XH", r + 1);
        js.setValue(r, "BM", QStringLiteral("08"));
        js.setValue(r, "MC", QStringLiteral("积分兑现金"));
        js.setValue(r, "LX", int(business::KindPoints));
        return r;
    }
};

TEST_P(DecimalRules, EveryFigureIsTheExactDecimal)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("figures.tsv"));
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&file);
    auto row = [&](const char *kind, std::initializer_list<double> values) {
        out << kind;
        for (double v : values)
            out << '\t' << dec(v);
        out << '\n';
    };

    // Points for cash on the ticket (its check of the settlement) and in the
    // counter's split, at 100 and 2.5 points a yuan.
    for (const double dx : {100.0, 2.5}) {
        session.options.PointsPerCashUnit = dx;
        auto s = bill("M1");
        line(*s, "S1", "SL", 1);
        const int p = pointsRow(*s);
        db::Dataset &js = *s->settlement();
        for (int cents = 1; cents <= 10000; ++cents) {
            const double a = cents / 100.0;
            js.setValue(p, "JSJE", a);
            js.setValue(p, "DXJF", 0.0);
            ASSERT_FALSE(s->checkLines()) << a;
            row("points", {a, dx, js.value(p, "DXJF").toDouble()});
            business::SplitRow split;
            split.method.LX = business::KindPoints;
            const business::PointsUse use = business::ExchangePoints({split}, a, 1e7, dx);
            row("splitpoints", {a, dx, use.DXJF, use.SK});
        }
    }

    // Times a threshold is reached: 1 off for every 9.90 of S1, one S2 free
    // for every 0.3 of S2.
    scheme("01", "0", 0, 9.90, 0, 1);
    scheme("02", "0", 0.3, 0, 1, 0);
    c->exec(QStringLiteral("update BM_SP set ZPCX='01' where BM='S1'"));
    c->exec(QStringLiteral("update BM_SP set ZPCX='02' where BM='S2'"));
    session.options.QtyDecimals = 2;
    {
        auto s = bill("K1");
        const int r = line(*s, "S1", "SL", 1);
        for (int cents = 1; cents <= 10000; ++cents) {
            line(*s, "S1", "JE", cents / 100.0, r);
            row("timesamount", {cents / 100.0, 9.90, 1, gift(*s, "JE")});
        }
    }
    {
        auto s = bill("K1");
        const int r = line(*s, "S2", "SL", 0.01);
        for (int centi = 1; centi <= 10000; ++centi) {
            line(*s, "S2", "SL", centi / 100.0, r);
            row("timesqty", {centi / 100.0, 0.3, 1, gift(*s, "SL")});
        }
    }

    // Tiers 100/10, 200/25, 300/40 over three lines of the scheme that total
    // 100.00, 200.00 or 300.00 (or a cent less).
    scheme("03", "1", 0, 0, 0, 0);
    c->exec(QStringLiteral("update BM_SP set ZPCX='03' where BM in ('S1','S2','S3')"));
    QRandomGenerator random(46);
    {
        auto s = bill("K1");
        const int r1 = line(*s, "S1", "SL", 1), r2 = line(*s, "S2", "SL", 1), r3 = line(*s, "S3", "SL", 1);
        for (int i = 0; i < 3000; ++i) {
            const int total = 10000 * (1 + i % 3) - (i % 7 == 0 ? 1 : 0);
            const int a = 1 + int(random.bounded(total - 2)), b = 1 + int(random.bounded(total - a - 1));
            const double amounts[] = {a / 100.0, b / 100.0, (total - a - b) / 100.0};
            line(*s, "S1", "JE", amounts[0], r1);
            line(*s, "S2", "JE", amounts[1], r2);
            line(*s, "S3", "JE", amounts[2], r3);
            row("tiers", {amounts[0], amounts[1], amounts[2], s->headerValue(QStringLiteral("TJE")).toDouble()});
        }
    }

    // Whole packs and loose units; the coupon steps of the split.
    for (const double per : {0.1, 0.3, 2.5, 12.0})
        for (int centi = 1; centi <= 10000; ++centi) {
            const core::PackSplit p = core::SplitPackQty(centi / 100.0, per);
            row("packs", {centi / 100.0, per, p.packs, p.loose});
        }
    for (int cents = 1; cents <= 10000; ++cents) {
        business::CouponOptions o;
        o.enabled = true;
        o.ignoreNumbers = true;
        o.stepAmount = 9.9;
        o.stepValue = 0.7;
        row("coupon", {cents / 100.0, 9.9, 0.7, business::EvaluatePromotion(o, cents / 100.0, false).allowed});
    }
    file.close();

    const QString script = dir.filePath(QStringLiteral("check.py"));
    QFile py(script);
    ASSERT_TRUE(py.open(QIODevice::WriteOnly));
    py.write(kChecker);
    py.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {script, table});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString answer = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_EQ(answer.trimmed(), QStringLiteral("rows %1").arg(2 * 2 * 10000 + 2 * 10000 + 3000 + 4 * 10000 + 10000))
        << answer.toStdString();
}

// One bill on the back-office ticket and at the counter: lines of 46.66,
// 24.32 and 29.02 reach the tier of 100, a gift by amount, 0.29 paid in
// points; every figure of the header and the settlement the same.
TEST_P(DecimalRules, TicketAndCounterGiveTheSameFigures)
{
    scheme("03", "1", 0, 0, 0, 0);
    c->exec(QStringLiteral("update BM_SP set ZPCX='03' where BM in ('S1','S2','S3')"));
    const char *const columns[] = {"ZSL", "ZJE", "ZHJ", "TJE", "YJS", "DXJF", "BCJF", "CZJE"};
    std::vector<std::vector<double>> figures;
    for (const bool counter : {false, true}) {
        SCOPED_TRACE(counter ? "counter" : "ticket");
        auto s = bill("M1", counter);
        line(*s, "S1", "JE", 46.66, line(*s, "S1", "SL", 1));
        line(*s, "S2", "JE", 24.32, line(*s, "S2", "SL", 1));
        line(*s, "S3", "JE", 29.02, line(*s, "S3", "SL", 1));
        const int p = pointsRow(*s);
        s->settlement()->setValue(p, "JSJE", 0.29);
        ASSERT_FALSE(s->checkLines());
        std::vector<double> f;
        for (const char *col : columns)
            f.push_back(s->headerValue(QLatin1String(col)).toDouble());
        f.push_back(s->settlement()->value(p, "DXJF").toDouble());
        figures.push_back(f);
        EXPECT_DOUBLE_EQ(s->headerValue(QStringLiteral("ZJE")).toDouble(), 100);
        EXPECT_DOUBLE_EQ(s->headerValue(QStringLiteral("TJE")).toDouble(), 10) << "the tier of 100 is reached";
        EXPECT_DOUBLE_EQ(s->settlement()->value(p, "DXJF").toDouble(), 29);
    }
    EXPECT_EQ(figures[0], figures[1]);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecimalRules, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
