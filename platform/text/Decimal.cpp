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

double roundHalfAway(double value, int scale)
{
    if (!std::isfinite(value) || value == 0.0)
        return value;
    // A value within a millionth of a unit of the last place from a whole
    // number of such units rounds to that number: the digits beyond it are
    // zeros or nines, never a half. Sums of money land here; only the
    // others need their digits.
    static const double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (scale >= 0 && scale <= 8) {
        const double y = value * kPowers[scale];
        if (std::fabs(y) < 1e12) {
            const double r = std::round(y);
            if (std::fabs(y - r) <= 1e-6)
                return r / kPowers[scale];
        }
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
    const bool up = digits[std::size_t(keep)] >= '5';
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

} // namespace text
