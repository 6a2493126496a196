// Decimal rounding of amounts held as double, and the one exact rule for
// cutting, comparing and summing them. Every rounding, truncation, floor,
// threshold and sum of money or quantities goes through here, so both
// database kinds, the back office and the counter agree to the last digit.
#pragma once

#include <compare>
#include <string>

namespace text {

// Rounds half away from zero on the value's shortest decimal text, so a typed
// 2.675 becomes 2.68 and -0.125 becomes -0.13 (binary rounding would send
// both down). scale may be negative (-2 rounds to hundreds). Not-a-number and
// infinities come back unchanged.
double roundHalfAway(double value, int scale);
// The same, but a tie goes to the even last digit (10.125 -> 10.12, 10.135
// -> 10.14): the rule of the payroll's income tax.
double roundHalfEven(double value, int scale);

// The shortest decimal text that reads back as the same double ("0.30000000000000004").
// Used for tests and for values that must not lose digits on the way to text.
const char *shortestText(double value, char *buffer, int size);

// An exact decimal number: a whole number of units of 10^-scale. An amount
// or quantity held as a double enters at its column's scale (its shortest
// decimal text rounded half away from zero), so 0.29 is 29 cents and
// 46.66 + 24.32 + 29.02 is 100.00, not the binary neighbours of either.
// Sums and products are exact; a quotient is cut or rounded once.
class Decimal {
public:
    Decimal() = default;
    // The value at `scale` places (0 to 18). Throws std::range_error for a
    // value that is not finite or too large to hold.
    static Decimal of(double value, int scale);
    // Every digit of the value's shortest decimal text: a rate or factor
    // typed as an option ("100", "0.5") at the scale it was typed with.
    static Decimal exact(double value);
    static Decimal units(long long units, int scale);

    int scale() const { return m_scale; }
    int sign() const { return m_units > 0 ? 1 : m_units < 0 ? -1 : 0; }
    bool isZero() const { return m_units == 0; }
    // The double nearest to the decimal (the one its text reads back as).
    double toDouble() const;
    std::string text() const; // "-12.50" at scale 2

    // At another scale: more places add zeros; fewer round half away from
    // zero (roundedTo), cut toward zero (truncatedTo) or toward minus
    // infinity (flooredTo).
    Decimal roundedTo(int scale) const;
    Decimal truncatedTo(int scale) const;
    Decimal flooredTo(int scale) const;
    // Trunc: the whole part toward zero; Floor: toward minus infinity.
    long long truncated() const;
    long long floored() const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    // Exact: the scale of the product is the sum of the scales.
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &b) { return *this = *this + b; }
    Decimal &operator-=(const Decimal &b) { return *this = *this - b; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b);
    friend bool operator==(const Decimal &a, const Decimal &b) { return (a <=> b) == 0; }

    // a / b rounded half away from zero to `scale` places, in one step.
    // Throws std::domain_error when b is zero.
    static Decimal divide(const Decimal &a, const Decimal &b, int scale);
    // a × b / c rounded half away from zero to `scale` places, in one step.
    static Decimal mulDiv(const Decimal &a, const Decimal &b, const Decimal &c, int scale);
    // Trunc(a / b): how many whole times b goes into a, toward zero.
    static long long wholeTimes(const Decimal &a, const Decimal &b);

private:
    __extension__ typedef __int128 Units;
    Decimal(Units units, int scale) : m_units(units), m_scale(scale) {}
    static Units power(int n);
    static Units checked(Units u);
    Units unitsAt(int scale) const; // scale at least m_scale
    Units m_units = 0;
    int m_scale = 0;
};

// Sums amounts at one scale exactly: each added value enters at the scale.
class DecimalSum {
public:
    explicit DecimalSum(int scale) : m_sum(Decimal::units(0, scale)), m_scale(scale) {}
    DecimalSum &add(double value)
    {
        m_sum += Decimal::of(value, m_scale);
        return *this;
    }
    const Decimal &value() const { return m_sum; }
    double toDouble() const { return m_sum.toDouble(); }

private:
    Decimal m_sum;
    int m_scale;
};

// Trunc(a × b) of an amount at `scaleA` and a factor at `scaleB`: points for
// an amount, whole packs, anything cut after a multiplication.
long long truncProduct(double a, int scaleA, double b, int scaleB);
// Trunc(a / b) of two values at `scale` (b not zero): times a threshold is reached.
long long wholeTimes(double a, double b, int scale);
// a >= b compared at `scale`: thresholds on values that may carry binary noise.
bool atLeast(double a, double b, int scale);

} // namespace text
