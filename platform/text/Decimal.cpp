/*
 * Rounds, cuts, compares and sums decimal amounts that arrive as doubles, working from their
 * shortest decimal text instead of their binary value. A double takes one of two paths:
 * roundDecimal gives back a rounded double, while Decimal::of turns it into a 128-bit count of
 * units of 10^-scale. Both try the quick test in atScale first and fall back to the digits from
 * decompose. From there the arithmetic is on integers: unitsAt brings operands to a common scale,
 * and divideUnits makes the cut when places are dropped.
 */
#include "Decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace text {

const char *shortestText(double value, char *buffer, int size)
{
    // One byte is held back for the terminator, which to_chars does not write, so size must be at
    // least 1.
    const auto r = std::to_chars(buffer, buffer + size - 1, value);
    *r.ptr = '\0';
    return buffer;
}

namespace {

// The shortest decimal text of a finite, non-zero value: its digits, the
// weight 10^exponent of the first one, and the sign.
struct DecimalText {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Splits the scientific form: 2.675 prints as 2.675e+00 and gives digits 2675 with exponent 0.
// Callers filter out zero, infinities and not-a-number first; an infinity's text has no 'e' to
// split at.
DecimalText decompose(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string s(buf, r.ptr);
    DecimalText t;
    t.negative = s[0] == '-';
    const std::size_t e = s.find('e');
    for (std::size_t i = t.negative ? 1 : 0; i < e; ++i)
        if (s[i] != '.')
            t.digits += s[i];
    t.exponent = std::atoi(s.c_str() + e + 1);
    return t;
}

// Already a whole number of the scale's units: value is the double nearest
// to units / 10^scale, so its shortest text has no digit past the scale.
// Below 2^50 units a binary step is smaller than half a unit, which makes
// this exact (no tolerance).
bool atScale(double value, int scale, double *units)
{
    if (scale < 0 || scale > 15)
        return false;
    static const double powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double p = powers[scale];
    const double whole = std::round(value * p);
    // Written as a negated "less than" so that a product that overflowed to infinity is refused
    // too. For 0.29 at scale 2 the product may miss 29 slightly, but it rounds to 29 and 29 / 100
    // gives the same double back, so the units are 29.
    if (!(std::fabs(whole) < 1125899906842624.0) || whole / p != value)
        return false;
    *units = whole;
    return true;
}

// Decides on the decimal digits, then reads the result back as a double. 2.675 at scale 2 has
// digits 2675 and keep 3: the 5 rounds 267 up to 268, and 268e-2 is read as 2.68.
double roundDecimal(double value, int scale, bool tiesToEven)
{
    if (!std::isfinite(value) || value == 0.0)
        return value;
    if (double units = 0; atScale(value, scale, &units))
        return value;
    const DecimalText t = decompose(value);
    const std::string &digits = t.digits;
    const bool negative = t.negative;
    const int exponent = t.exponent;
    // digits[0] has weight 10^exponent; keep those with weight >= 10^-scale.
    const int keep = exponent + scale + 1;
    if (keep >= int(digits.size()))
        return value; // already within the scale
    // The value is below a tenth of a unit and cannot round up. With keep 0 the first digit itself
    // still decides, so 0.006 at scale 2 becomes 0.01.
    if (keep < 0)
        return negative ? -0.0 : 0.0;
    std::string kept = digits.substr(0, std::size_t(keep));
    bool up = digits[std::size_t(keep)] >= '5';
    // A tie is a 5 with nothing but zeros after it. An empty kept counts as an even zero, so 0.005
    // at scale 2 goes to 0.
    if (tiesToEven && digits[std::size_t(keep)] == '5'
        && digits.find_first_not_of('0', std::size_t(keep) + 1) == std::string::npos)
        up = !kept.empty() && (kept.back() - '0') % 2 == 1;
    int exp10 = exponent;
    if (up) {
        int i = int(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[std::size_t(i)] == '9') {
                kept[std::size_t(i)] = '0';
            } else {
                ++kept[std::size_t(i)];
                break;
            }
        }
        // The carry ran past the first digit, or kept was empty. 9.995 at scale 2 turns 999 into
        // 000, then 1000, and the first digit now weighs ten times more.
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            ++exp10;
        }
    }
    if (kept.empty())
        return negative ? -0.0 : 0.0;
    // kept's first digit has weight 10^exp10; write it as <kept>e<exp10 - len + 1>.
    const std::string out = (negative ? "-" : "") + kept + "e" + std::to_string(exp10 - int(kept.size()) + 1);
    double result = 0;
    std::from_chars(out.data(), out.data() + out.size(), result);
    return result;
}

constexpr int kMaxScale = 18;

void checkScale(int scale)
{
    if (scale < 0 || scale > kMaxScale)
        throw std::range_error("decimal scale out of range");
}

} // namespace

double roundHalfAway(double value, int scale)
{
    return roundDecimal(value, scale, false);
}

double roundHalfEven(double value, int scale)
{
    return roundDecimal(value, scale, true);
}

// ---- Decimal ----

Decimal::Units Decimal::power(int n)
{
    Units p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Keeps magnitudes within 10^36. That leaves room in 128 bits to add two such values, or to double
// a remainder in divideUnits, before the next check.
Decimal::Units Decimal::checked(Units u)
{
    static const Units limit = power(36);
    if (u > limit || u < -limit)
        throw std::range_error("decimal value out of range");
    return u;
}

Decimal Decimal::units(long long units, int scale)
{
    checkScale(scale);
    return Decimal(Units(units), scale);
}

// Rounds the magnitude half up and applies the sign last, which makes it half away from zero.
// 0.125 at scale 2 has n = 125 and shift -1: 125 / 10 leaves 12 and remainder 5, so the units are
// 13.
Decimal Decimal::of(double value, int scale)
{
    checkScale(scale);
    if (!std::isfinite(value))
        throw std::range_error("decimal value not finite");
    if (value == 0)
        return Decimal(0, scale);
    if (double u = 0; atScale(value, scale, &u))
        return Decimal(Units(static_cast<long long>(u)), scale);
    const DecimalText t = decompose(value);
    // The digits as a whole number n, the value n × 10^(shift - scale).
    const int shift = t.exponent - int(t.digits.size()) + 1 + scale;
    Units n = 0;
    for (char ch : t.digits)
        n = n * 10 + (ch - '0');
    Units u = 0;
    if (shift >= 0) {
        if (shift > 36)
            throw std::range_error("decimal value out of range");
        // Large values only gain zeros: 1e20 at scale 2 is the digit 1 with shift 22.
        u = checked(n * power(shift));
    } else if (-shift <= int(t.digits.size())) {
        const Units d = power(-shift);
        u = n / d;
        if (2 * (n % d) >= d)
            ++u;
    }
    return Decimal(t.negative ? -u : u, scale);
}

Decimal Decimal::exact(double value)
{
    if (!std::isfinite(value))
        throw std::range_error("decimal value not finite");
    if (value == 0)
        return Decimal(0, 0);
    const DecimalText t = decompose(value);
    // 0.5 needs one place; 100 has digit 1 and exponent 2, giving -2, which is raised to 0. Above
    // 18 places the scale is held at 18 and of() rounds.
    const int places = int(t.digits.size()) - 1 - t.exponent;
    return of(value, places < 0 ? 0 : places > kMaxScale ? kMaxScale : places);
}

double Decimal::toDouble() const
{
    static const double powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    // Both operands exact: the quotient is the double nearest to the decimal.
    if (m_units < (Units(1) << 53) && m_units > -(Units(1) << 53))
        return double(static_cast<long long>(m_units)) / powers[m_scale];
    // Dividing here could round twice, once when converting the units and once in the quotient;
    // reading the text rounds once.
    const std::string t = text();
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

std::string Decimal::text() const
{
    Units u = m_units < 0 ? -m_units : m_units;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(u % 10)));
        u /= 10;
    } while (u != 0);
    // Pads until a digit stands before the point: 5 units at scale 2 become 005, then 0.05.
    while (int(digits.size()) <= m_scale)
        digits.insert(digits.begin(), '0');
    if (m_scale > 0)
        digits.insert(digits.end() - m_scale, '.');
    return (m_units < 0 ? "-" : "") + digits;
}

// Widens only: power() returns 1 for a negative count, so a smaller scale would keep the units
// unchanged and alter the value.
Decimal::Units Decimal::unitsAt(int scale) const
{
    Units r = 0;
    // The product can pass 128 bits, where checked() would see only a wrapped number, so overflow
    // is caught first.
    if (__builtin_mul_overflow(m_units, power(scale - m_scale), &r))
        throw std::range_error("decimal value out of range");
    return checked(r);
}

namespace {

enum class Cut { HalfAway, TowardZero, Floor };

template <typename U>
U divideUnits(U n, U d, Cut cut)
{
    if (d == 0)
        throw std::domain_error("decimal division by zero");
    // With a positive divisor the remainder's sign is that of the true quotient, which the cuts
    // below depend on.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    U q = n / d;
    const U r = n % d; // has the sign of n
    switch (cut) {
    case Cut::HalfAway:
        // The direction comes from n because q may already be 0: -1 / 2 truncates to 0 and must
        // become -1.
        if (2 * (r < 0 ? -r : r) >= d)
            q += n < 0 ? -1 : 1;
        break;
    case Cut::TowardZero: break;
    case Cut::Floor:
        // Division truncates, so only a negative remainder needs a step down: -7 / 2 gives -3,
        // then -4.
        if (r < 0)
            --q;
        break;
    }
    return q;
}

} // namespace

Decimal Decimal::roundedTo(int scale) const
{
    checkScale(scale);
    if (scale >= m_scale)
        return Decimal(unitsAt(scale), scale);
    return Decimal(divideUnits(m_units, power(m_scale - scale), Cut::HalfAway), scale);
}

Decimal Decimal::truncatedTo(int scale) const
{
    checkScale(scale);
    if (scale >= m_scale)
        return Decimal(unitsAt(scale), scale);
    return Decimal(divideUnits(m_units, power(m_scale - scale), Cut::TowardZero), scale);
}

Decimal Decimal::flooredTo(int scale) const
{
    checkScale(scale);
    if (scale >= m_scale)
        return Decimal(unitsAt(scale), scale);
    return Decimal(divideUnits(m_units, power(m_scale - scale), Cut::Floor), scale);
}

// -2.5 gives -2 here and -3 from floored().
long long Decimal::truncated() const
{
    return static_cast<long long>(checked(truncatedTo(0).m_units));
}

long long Decimal::floored() const
{
    return static_cast<long long>(checked(flooredTo(0).m_units));
}

Decimal Decimal::operator-() const
{
    return Decimal(-m_units, m_scale);
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    const int s = std::max(a.m_scale, b.m_scale);
    return Decimal(Decimal::checked(a.unitsAt(s) + b.unitsAt(s)), s);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    return a + -b;
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    Decimal::Units u = 0;
    if (__builtin_mul_overflow(a.m_units, b.m_units, &u))
        throw std::range_error("decimal value out of range");
    Decimal p(Decimal::checked(u), a.m_scale + b.m_scale);
    // Past the places a value may carry the product is rounded once; the
    // scales the system uses (at most 4 + 4) never get there.
    if (p.m_scale > kMaxScale)
        p = Decimal(divideUnits(p.m_units, Decimal::power(p.m_scale - kMaxScale), Cut::HalfAway), kMaxScale);
    return p;
}

// Compares values, not representations, so 1.5 equals 1.50. Widening to the common scale can throw
// std::range_error.
std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    const int s = std::max(a.m_scale, b.m_scale);
    return a.unitsAt(s) <=> b.unitsAt(s);
}

Decimal Decimal::divide(const Decimal &a, const Decimal &b, int scale)
{
    checkScale(scale);
    // a / b × 10^scale = A × 10^(sb - sa + scale) / B
    const int e = b.m_scale - a.m_scale + scale;
    Units n = a.m_units, d = b.m_units;
    if (e >= 0)
        n = checked(n * power(e));
    else
        d = checked(d * power(-e));
    return Decimal(divideUnits(n, d, Cut::HalfAway), scale);
}

Decimal Decimal::mulDiv(const Decimal &a, const Decimal &b, const Decimal &c, int scale)
{
    Units u = 0;
    if (__builtin_mul_overflow(a.m_units, b.m_units, &u))
        throw std::range_error("decimal value out of range");
    // The product skips operator*, which would round it past 18 places and so round twice.
    return divide(Decimal(checked(u), a.m_scale + b.m_scale), c, scale);
}

long long Decimal::wholeTimes(const Decimal &a, const Decimal &b)
{
    const int e = b.m_scale - a.m_scale;
    Units n = a.m_units, d = b.m_units;
    if (e >= 0)
        n = checked(n * power(e));
    else
        d = checked(d * power(-e));
    return static_cast<long long>(checked(divideUnits(n, d, Cut::TowardZero)));
}

// 0.29 at scale 2 times 100 at scale 0 is 2900 units, exactly 29, where a binary product could
// fall just short and cut to 28.
long long truncProduct(double a, int scaleA, double b, int scaleB)
{
    return (Decimal::of(a, scaleA) * Decimal::of(b, scaleB)).truncated();
}

// Both values are rounded to the scale first, so a small b such as 0.004 at scale 2 becomes zero
// and throws std::domain_error.
long long wholeTimes(double a, double b, int scale)
{
    return Decimal::wholeTimes(Decimal::of(a, scale), Decimal::of(b, scale));
}

bool atLeast(double a, double b, int scale)
{
    return Decimal::of(a, scale) >= Decimal::of(b, scale);
}

} // namespace text
