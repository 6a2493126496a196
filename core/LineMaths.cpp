/*
 * Recomputes the dependent values of a document line and supplies several small conversions. The
 * dataset form of RecalcLine copies a row into a DocLine, lets the plain form work out the new
 * values and writes the changed ones back, with the caller's guard shutting out re-entry. Line
 * values are rounded to their number of places as they are derived, so later steps work with the
 * rounded price. The ISBN functions share their check-digit helpers.
 */
#include "LineMaths.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "NumberEntry.h"
#include "platform/text/Decimal.h"

#include <cmath>

namespace core {

namespace {

// The captions name the value in an overflow message.
double money(const char *caption, double v)
{
    return roundDigits(2, QString::fromUtf8(caption), v, true, false);
}

double digits(int n, const char *caption, double v)
{
    return roundDigits(n, QString::fromUtf8(caption), v, true, false);
}

// Purchase amounts have two places whatever d.amount says, and ZP counts on the sales side alone,
// where a gift line has amount 0 but keeps its list total.
void commonTail(DocLine &l, bool purchaseSide, const LineDecimals &d)
{
    if (purchaseSide)
        l.JE = money("实洋", productAt(l.DJ, l.SL, 2));
    else
        l.JE = l.ZP ? 0.0 : digits(d.amount, "实洋", productAt(l.SL, l.DJ, d.amount));
    l.HJ = money("码洋", productAt(l.PRICE, l.SL, 2));
}

// A new unit price: derive the discount, or the list price when there is none.
void fromUnitPrice(DocLine &l, double z, const LineDecimals &d)
{
    // z is the discount from before the change. DJ 8 against PRICE 10 gives ZK 80; with PRICE 0
    // and z 80 it gives PRICE 10. With neither, both stay as they are.
    if (l.PRICE != 0)
        l.ZK = digits(d.discount, "折扣", ratioAt(l.DJ, 100, l.PRICE, d.discount));
    else if (z > 0)
        l.PRICE = money("定价", ratioAt(l.DJ, 100, z, 2));
}

} // namespace

// line.ZK is not written here. A discount of 0 leaves the unit price alone and just the totals are
// recomputed.
void CalcLineFromDiscount(DocLine &line, bool purchaseSide, double discount, const LineDecimals &d)
{
    if (discount != 0)
        line.DJ = digits(d.price, "单价", ratioAt(discount, line.PRICE, 100, d.price));
    commonTail(line, purchaseSide, d);
}

void CalcDiscountFromPrice(DocLine &line, bool purchaseSide, const LineDecimals &d)
{
    if (line.PRICE != 0)
        line.ZK = digits(d.discount, "折扣", ratioAt(line.DJ, 100, line.PRICE, d.discount));
    commonTail(line, purchaseSide, d);
}

void RecalcLine(const QString &changedField, DocLine &l, bool purchaseSide, const LineDecimals &d)
{
    const QString f = changedField.toUpper();
    const double z = l.ZK;
    if (f == QLatin1String("PRICE") || f == QLatin1String("ZK")) {
        l.DJ = digits(d.price, "单价", ratioAt(z, l.PRICE, 100, d.price));
    } else if (f == QLatin1String("DJ")) {
        fromUnitPrice(l, z, d);
    } else if (f == QLatin1String("JE")) {
        // The typed amount stands; the list total is left as it was.
        if (l.SL != 0) {
            l.DJ = digits(d.price, "单价", ratioAt(l.JE, 1, l.SL, d.price));
            fromUnitPrice(l, z, d);
        }
        // Leaving before commonTail keeps the typed amount: 100 for 3 pieces gives DJ 33.33, and
        // multiplying back would turn the 100 into 99.99.
        return;
    } else if (f == QLatin1String("SL_DH")) {
        l.WDSL = (text::Decimal::of(l.SL, kColumnScale) - text::Decimal::of(l.YDSL, kColumnScale)).toDouble();
    }
    // SL has no branch of its own: the prices stay and the totals follow the new quantity.
    commonTail(l, purchaseSide, d);
}

namespace {

// A missing column counts as 0, so line datasets with fewer columns can use the same maths.
double number(const db::Dataset &ds, int row, const char *column)
{
    const int col = ds.columnIndex(QLatin1String(column));
    return col < 0 ? 0.0 : ds.value(row, col).toDouble();
}

void put(db::Dataset &ds, int row, const char *column, double v)
{
    const int col = ds.columnIndex(QLatin1String(column));
    if (col < 0)
        return;
    // Untouched values stay as they are (a null stays null).
    const QVariant old = ds.value(row, col);
    if (old.toDouble() != v)
        ds.setValue(row, col, v);
}

} // namespace

DocLine readLine(const db::Dataset &ds, int row)
{
    DocLine l;
    l.PRICE = number(ds, row, "PRICE");
    l.ZK = number(ds, row, "ZK");
    l.DJ = number(ds, row, "DJ");
    l.SL = number(ds, row, "SL");
    l.JE = number(ds, row, "JE");
    l.HJ = number(ds, row, "HJ");
    l.SL_DH = number(ds, row, "SL_DH");
    l.YDSL = number(ds, row, "YDSL");
    l.WDSL = number(ds, row, "WDSL");
    const int zp = ds.columnIndex(QStringLiteral("ZP"));
    l.ZP = zp >= 0 && ds.value(row, zp).toString().trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
    return l;
}

// SL, SL_DH, YDSL and ZP are inputs of the maths and are not written back.
void writeLine(db::Dataset &ds, int row, const DocLine &l)
{
    put(ds, row, "PRICE", l.PRICE);
    put(ds, row, "ZK", l.ZK);
    put(ds, row, "DJ", l.DJ);
    put(ds, row, "JE", l.JE);
    put(ds, row, "HJ", l.HJ);
    put(ds, row, "WDSL", l.WDSL);
}

void RecalcLine(const QString &changedField, db::Dataset &lines, int row, bool &guard, bool purchaseSide,
                const LineDecimals &d)
{
    if (!guard)
        return;
    guard = false;
    // The destructor reopens the guard even when an exception leaves the function; otherwise the
    // window would stop recalculating.
    struct Restore {
        bool &g;
        ~Restore() { g = true; }
    } restore{guard};
    DocLine l = readLine(lines, row);
    RecalcLine(changedField, l, purchaseSide, d);
    writeLine(lines, row, l);
}

QString PromotionDiscountSelect(const db::Dialect &d)
{
    return QStringLiteral("select ZK from GG_CXSD where\n%1\nbetween QSSJ and JZSJ and QY_FLAG='T' order by XH").arg(d.now());
}

double PromotionDiscountOf(const QVariant &zk)
{
    // A null or invalid variant converts to 0 as well; 100 percent means the full price.
    const double v = zk.toDouble();
    return v == 0 ? 100.0 : v;
}

double CurrentPromotionDiscount(db::Connection &c)
{
    return PromotionDiscountOf(c.scalar(PromotionDiscountSelect(c.dialect())));
}

namespace {

bool allDigits(const QString &s)
{
    // Compares with the ASCII digits because digitAt subtracts '0'; QChar::isDigit would also
    // accept digits of other scripts.
    for (const QChar ch : s)
        if (ch.unicode() < '0' || ch.unicode() > '9')
            return false;
    return !s.isEmpty();
}

int digitAt(const QString &s, qsizetype i)
{
    return s.at(i).unicode() - '0';
}

// The EAN-13 check digit of twelve digits.
int eanCheck(const QString &twelve)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digitAt(twelve, i) * (i % 2 == 0 ? 1 : 3);
    // 978030640615 sums to 93, which gives 10 - 3 = 7; the outer remainder turns a 10 into 0.
    return (10 - sum % 10) % 10;
}

// The ISBN-10 check character of nine digits.
QChar isbn10Check(const QString &nine)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += digitAt(nine, i) * (10 - i);
    // 030640615 sums to 130, remainder 9, so the check is 2. The outer remainder turns an 11 into
    // 0.
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QLatin1Char('X') : QChar(u'0' + check);
}

bool isIsbn13(const QString &t)
{
    return t.size() == 13 && allDigits(t) && (t.startsWith(QLatin1String("978")) || t.startsWith(QLatin1String("979")))
        && eanCheck(t.left(12)) == digitAt(t, 12);
}

} // namespace

QString Isbn13To10(const QString &isbn13)
{
    // 979 numbers have no ISBN-10; other 13-digit codes are goods barcodes.
    const QString t = isbn13.trimmed();
    if (!isIsbn13(t) || !t.startsWith(QLatin1String("978")))
        return {};
    // 9780306406157 gives the body 030640615 and, with its new check character, 0306406152.
    const QString body = t.mid(3, 9);
    return body + isbn10Check(body);
}

QString Isbn10To13(const QString &isbn10)
{
    QString t = isbn10.trimmed();
    t.remove(QLatin1Char('-'));
    if (t.size() == 13)
        return isIsbn13(t) ? t : QString();
    if (t.size() != 10)
        return {};
    const QString body = t.left(9);
    if (!allDigits(body) || t.at(9).toUpper() != isbn10Check(body))
        return {};
    // Checked as an ISBN-10 first: groups such as 978 (Nigeria) begin with the
    // EAN prefix themselves.
    const QString twelve = QStringLiteral("978") + body;
    return twelve + QChar(u'0' + eanCheck(twelve));
}

QString AmountInWords(double amount)
{
    static const QString digitWords = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString unitWords = QStringLiteral("万仟佰拾亿仟佰拾万仟佰拾元");

    // Read the amount as printed beside it: rounded to cents, in plain digits.
    if (!std::isfinite(amount))
        return {};
    // Despite its name this holds the amount rounded to two places, not a number of cents. -0.004
    // becomes zero and so gets no minus word.
    double cents = text::roundHalfAway(amount, 2);
    if (cents == 0)
        return QStringLiteral("零元整");
    const bool negative = cents < 0;
    const QString fixed = QString::number(std::fabs(cents), 'f', 2);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString integerPart = fixed.left(dot);
    const int cts = fixed.mid(dot + 1).toInt();
    // Below one there is no 元 part: 0.50 reads 伍角.
    if (integerPart == QLatin1String("0"))
        integerPart.clear();
    // Thirteen places can be named; a longer integer part gives an empty text.
    if (integerPart.size() > unitWords.size())
        return {};

    const QChar ling = digitWords.at(0);
    const auto isBigUnit = [](QChar u) {
        return u == QChar(u'元') || u == QChar(u'万') || u == QChar(u'亿');
    };
    QString out;
    QString prevWord;
    // Units are matched from the right: four digits start at offset 9 with 仟 and end on 元.
    const qsizetype offset = unitWords.size() - integerPart.size();
    for (qsizetype i = 0; i < integerPart.size(); ++i) {
        const int digit = digitAt(integerPart, i);
        const QChar u = unitWords.at(offset + i);
        const QChar c = out.isEmpty() ? QChar() : out.back();
        QString w(digitWords.at(digit));
        QString unit(u);
        if (digit == 0) {
            // A run of zeros yields a single 零, and a zero in a group's last place yields none:
            // 1010 becomes 壹仟零壹拾元.
            if (c == ling || prevWord == QString(ling) || isBigUnit(u))
                w.clear();
            if (!isBigUnit(u))
                unit.clear();
        }
        // A 零 directly before a group's unit is taken back: 1000 has reached 壹仟零 when 元 comes, and
        // ends as 壹仟元.
        if (isBigUnit(u) && digit == 0 && c == ling) {
            if (u == QChar(u'万') && out.size() >= 2 && out.at(out.size() - 2) == QChar(u'亿')) {
                // A whole zero 万 group after 亿 says nothing but keeps its 零
                // before the thousands ("壹亿零壹仟元整").
                unit.clear();
            } else {
                out.chop(1);
            }
        }
        out += w + unit;
        prevWord = w;
    }

    // With no tenths a 零 bridges the gap: 3.05 reads 叁元零伍分.
    if (cts < 10) {
        if (cts == 0)
            out += QStringLiteral("整");
        else
            out += ling + QString(digitWords.at(cts)) + QStringLiteral("分");
    } else {
        out += QString(digitWords.at(cts / 10)) + QStringLiteral("角");
        if (cts % 10 != 0)
            out += QString(digitWords.at(cts % 10)) + QStringLiteral("分");
    }
    return negative ? QStringLiteral("负") + out : out;
}

PackSplit SplitPackQty(double quantity, double perPack)
{
    const text::Decimal q = text::Decimal::of(quantity, kColumnScale), per = text::Decimal::of(perPack, kColumnScale);
    // 25 units at 10 a pack give 2 packs and 5 loose; a pack size of 0 or less leaves the whole
    // quantity loose. Decimal arithmetic keeps binary rounding remainders out of the loose part.
    if (per.sign() > 0) {
        const long long packs = text::Decimal::wholeTimes(q, per);
        return {double(packs), (q - per * text::Decimal::units(packs, 0)).toDouble()};
    }
    return {0, quantity};
}

PackSplit SplitPackQty(db::Connection &c, const QString &goodsCode, double quantity)
{
    const QVariant mjsl = c.scalar(QStringLiteral("select MJSL from BM_SP where BM=?"), {goodsCode});
    return SplitPackQty(quantity, mjsl.toDouble());
}

int TimeSerial(int number, const QTime &at)
{
    // 1234567 contributes 34567. The largest result, 235999999, fits an int. Before ten o'clock
    // the leading zero is lost: 09:05 with 42 gives 90500042.
    const QString digitsText = QString::number(std::abs(number)).right(5).rightJustified(5, QLatin1Char('0'));
    return (at.toString(QStringLiteral("hhmm")) + digitsText).toInt();
}

} // namespace core
