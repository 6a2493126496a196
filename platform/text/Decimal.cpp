#include "Decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace text {

const char *shortestText(double value, char *buffer, int size)
{
    const auto r = std::to_chars(buffer, buffer + size - 1, value);
    *r.ptr = '\0';
    return buffer;
}

namespace {

double roundDecimal(double value, int scale, bool tiesToEven)
{
    if (!std::isfinite(value) || value == 0.0)
        return value;
    // A value that lies next to a whole number of the scale's units rounds to
    // that number whichever way its digits run (no tie is that close), and
    // units / 10^scale is the double nearest to it: the same answer as the
    // text below, without writing the text. Most amounts are such values.
    if (scale >= 0 && scale <= 8) {
        static const double powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
        const double p = powers[scale];
        const double scaled = value * p;
        const double whole = std::round(scaled);
        if (std::fabs(scaled) < 1e12 && std::fabs(scaled - whole) < 1e-6)
            return whole == 0 ? std::copysign(0.0, value) : whole / p;
    }
    // Shortest text in scientific form: d.ddddde±x
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string s(buf, r.ptr);
    const bool negative = s[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t e = s.find('e');
    std::string digits;
    for (std::size_t i = start; i < e; ++i)
        if (s[i] != '.')
            digits += s[i];
    const int exponent = std::atoi(s.c_str() + e + 1);
    // digits[0] has weight 10^exponent; keep those with weight >= 10^-scale.
    const int keep = exponent + scale + 1;
    if (keep >= int(digits.size()))
        return value; // already within the scale
    if (keep < 0)
        return negative ? -0.0 : 0.0;
    std::string kept = digits.substr(0, std::size_t(keep));
    bool up = digits[std::size_t(keep)] >= '5';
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

} // namespace

double roundHalfAway(double value, int scale)
{
    return roundDecimal(value, scale, false);
}

double roundHalfEven(double value, int scale)
{
    return roundDecimal(value, scale, true);
}

} // namespace text
