/*
 * Converts dates between the solar calendar and the Chinese lunar one by counting days from
 * 1901-01-01. Two tables indexed by lunar year give the month sizes and the leap month;
 * LunarMonthDays reads both, and year lengths are summed from it. Going to lunar, whole years and
 * then months are subtracted from the day count; going to solar, they are added up again. The 49
 * days before the first tabulated new year are worked out by fixed arithmetic and convert towards
 * the lunar side only.
 */
#include "CalendarExchange.h"

#include <QtGlobal>
#include <vector>

namespace CalendarExchange {

namespace {

// Month sizes per lunar year from 1901: month m has 30 days when bit 16-m is
// set (months after the leap month use bit 15-m, the leap month bit 15-L).
const quint16 kMonthSizes[150] = {
    0x4AE0, 0xA570, 0x5268, 0xD260, 0xD950, 0x6AA8, 0x56A0, 0x9AD0, 0x4AE8, 0x4AE0, // 1901
    0xA4D8, 0xA4D0, 0xD250, 0xD528, 0xB540, 0xD6A0, 0x96D0, 0x95B0, 0x49B8, 0x4970, // 1911
    0xA4B0, 0xB258, 0x6A50, 0x6D40, 0xADA8, 0x2B60, 0x9570, 0x4978, 0x4970, 0x64B0, // 1921
    0xD4A0, 0xEA50, 0x6D48, 0x5AD0, 0x2B60, 0x9370, 0x92E0, 0xC968, 0xC950, 0xD4A0, // 1931
    0xDA50, 0xB550, 0x56A0, 0xAAD8, 0x25D0, 0x92D0, 0xC958, 0xA950, 0xB4A8, 0x6CA0, // 1941
    0xB550, 0x55A8, 0x4DA0, 0xA5B0, 0x52B8, 0x52B0, 0xA950, 0xE950, 0x6AA0, 0xAD50, // 1951
    0xAB50, 0x4B60, 0xA570, 0xA570, 0x5260, 0xE930, 0xD950, 0x5AA8, 0x56A0, 0x96D0, // 1961
    0x4AE8, 0x4AD0, 0xA4D0, 0xD268, 0xD250, 0xD528, 0xB540, 0xB6A0, 0x96D0, 0x95B0, // 1971
    0x49B0, 0xA4B8, 0xA4B0, 0xB258, 0x6A50, 0x6D40, 0xADA0, 0xAB60, 0x9570, 0x4978, // 1981
    0x4970, 0x64B0, 0x6A50, 0xEA50, 0x6B28, 0x5AC0, 0xAB60, 0x9368, 0x92E0, 0xC960, // 1991
    0xD4A8, 0xD4A0, 0xDA50, 0x5AA8, 0x56A0, 0xAAD8, 0x25D0, 0x92D0, 0xC958, 0xA950, // 2001
    0xB4A0, 0xB550, 0xAD50, 0x55A8, 0x4BA0, 0xA5B0, 0x52B8, 0x52B0, 0xA930, 0x74A8, // 2011
    0x6AA0, 0xAD50, 0x4DA8, 0x4B60, 0xA570, 0xA4E0, 0xD260, 0xE930, 0xD530, 0x5AA0, // 2021
    0x6B50, 0x96D0, 0x4AE8, 0x4AD0, 0xA4D0, 0xD258, 0xD250, 0xD520, 0xDAA0, 0xB5A0, // 2031
    0x56D0, 0x4AD8, 0x49B0, 0xA4B8, 0xA4B0, 0xAA50, 0xB528, 0x6D20, 0xADA0, 0x55B0, // 2041
};

// Two lunar years share a byte, the earlier one in the high half and the later one in the low
// half. 1904 has offset 3, so it is the low half of entry 1. The value 0 means a year without a
// leap month.
const quint8 kLeapMonths[75] = {
    0x00, 0x50, 0x04, 0x00, 0x20, 0x60, 0x05, 0x00, 0x20, 0x70, 0x05, 0x00, 0x40, 0x02, 0x06,
    0x00, 0x50, 0x03, 0x07, 0x00, 0x60, 0x04, 0x00, 0x20, 0x70, 0x05, 0x00, 0x30, 0x80, 0x06,
    0x00, 0x40, 0x03, 0x07, 0x00, 0x50, 0x04, 0x08, 0x00, 0x60, 0x04, 0x0A, 0x00, 0x60, 0x05,
    0x00, 0x30, 0x80, 0x05, 0x00, 0x40, 0x02, 0x07, 0x00, 0x50, 0x04, 0x09, 0x00, 0x60, 0x04,
    0x00, 0x20, 0x60, 0x05, 0x00, 0x30, 0xB0, 0x06, 0x00, 0x50, 0x02, 0x07, 0x00, 0x50, 0x03,
};

const QDate kBase(1901, 1, 1);
// Days from 1901-01-01 to lunar 1901-01-01 (1901-02-19).
constexpr int kFirstNewYear = 49;

bool inTables(int year)
{
    return year >= kFirstYear && year <= kLastYear;
}

} // namespace

int LeapMonth(int lunarYear)
{
    if (!inTables(lunarYear))
        return 0;
    const int offset = lunarYear - kFirstYear;
    const quint8 b = kLeapMonths[offset / 2];
    return offset % 2 == 0 ? b >> 4 : b & 0x0F;
}

// Bits run downwards from 15 in calendar order, so a leap month moves the later months down by
// one. With leap month 5, month 5 reads bit 11, the leap month bit 10 and month 6 bit 9. The month
// is not checked here and must be 1 to 12.
std::pair<int, int> LunarMonthDays(int lunarYear, int month)
{
    if (lunarYear <= 1900 || !inTables(lunarYear))
        return {30, 0};
    const quint16 w = kMonthSizes[lunarYear - kFirstYear];
    const int leap = LeapMonth(lunarYear);
    const int bit = (leap == 0 || month <= leap) ? 16 - month : 15 - month;
    const int days = (w >> bit) & 1 ? 30 : 29;
    const int leapDays = (leap != 0 && month == leap) ? ((w >> (15 - leap)) & 1 ? 30 : 29) : 0;
    return {days, leapDays};
}

int LunarYearDays(int lunarYear)
{
    int sum = 0;
    for (int m = 1; m <= 12; ++m) {
        const auto [days, leapDays] = LunarMonthDays(lunarYear, m);
        sum += days + leapDays;
    }
    return sum;
}

int DaysBetween(const QDate &from, const QDate &to)
{
    return int(from.daysTo(to));
}

// The count starts at 0 for 1901-01-01 and must not be negative; SolarToLunar checks that before
// calling. A count past the last tabulated year gives a LunarDate of zeros.
LunarDate DaysToLunar(int n)
{
    LunarDate r;
    // These days still belong to lunar 1900, which has no table entry. Day 0 is 11-11, day 18 is
    // 11-29, day 19 is 12-01 and day 48 is 12-30.
    if (n <= 48) {
        r.year = 1900;
        if (n > 18) {
            r.month = 12;
            r.day = n - 18;
        } else {
            r.month = 11;
            r.day = n + 11;
        }
        return r;
    }
    int left = n - kFirstNewYear;
    int year = kFirstYear;
    while (year <= kLastYear && left >= LunarYearDays(year)) {
        left -= LunarYearDays(year);
        ++year;
    }
    if (year > kLastYear)
        return {};
    const int leap = LeapMonth(year);
    for (int m = 1; m <= 12; ++m) {
        const auto [days, leapDays] = LunarMonthDays(year, m);
        if (left < days)
            return {year, m, left + 1, false};
        left -= days;
        // The leap month comes directly after the ordinary month of the same number, so its days
        // are tried before moving on.
        if (m == leap) {
            if (left < leapDays)
                return {year, m, left + 1, true};
            left -= leapDays;
        }
    }
    return {};
}

QDate LastSolarDate()
{
    int days = kFirstNewYear;
    for (int y = kFirstYear; y <= kLastYear; ++y)
        days += LunarYearDays(y);
    // The sum reaches the first day after the tables, hence the step back by one.
    return kBase.addDays(days - 1);
}

QString SolarToLunar(const QDate &date)
{
    // Outside the tables there is no lunar date to give; callers compare the
    // text with stored birthdays, and the empty text matches none.
    if (!date.isValid() || date < kBase || date > LastSolarDate())
        return {};
    // The leap flag is dropped in the text, so a day of a leap month reads the same as that day of
    // the ordinary month. 1901-01-01 gives "19001111".
    const LunarDate l = DaysToLunar(DaysBetween(kBase, date));
    return QStringLiteral("%1%2%3")
        .arg(l.year, 4, 10, QLatin1Char('0'))
        .arg(l.month, 2, 10, QLatin1Char('0'))
        .arg(l.day, 2, 10, QLatin1Char('0'));
}

QDate LunarToSolar(int lunarYear, int month, int day, bool leap)
{
    if (!inTables(lunarYear) || month < 1 || month > 12 || day < 1)
        return {};
    // LeapMonth is 0 in a year without one, which no month from 1 to 12 equals, so such a request
    // is refused too.
    if (leap && LeapMonth(lunarYear) != month)
        return {};
    // Days from 1901-01-01 to each lunar new year.
    static const std::vector<int> newYears = [] {
        std::vector<int> v{kFirstNewYear};
        for (int y = kFirstYear; y < kLastYear; ++y)
            v.push_back(v.back() + LunarYearDays(y));
        return v;
    }();
    int days = newYears[std::size_t(lunarYear - kFirstYear)];
    for (int m = 1; m < month; ++m) {
        const auto [d, l] = LunarMonthDays(lunarYear, m);
        days += d + l;
    }
    const auto [d, l] = LunarMonthDays(lunarYear, month);
    if (leap) {
        // The leap month starts once the ordinary month has passed.
        days += d;
        if (day > l)
            return {};
    } else if (day > d) {
        return {};
    }
    // Day 1 is the month's start itself: lunar 1901-01-01 gives 49 + 1 - 1 = 49 days, which is
    // 1901-02-19.
    return kBase.addDays(days + day - 1);
}

} // namespace CalendarExchange
