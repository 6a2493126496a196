// The Chinese lunisolar calendar for 1901-01-01 to the end of lunar year
// 2050: the published month sizes and leap months of each lunar year.
#pragma once

#include <QDate>
#include <QString>
#include <utility>

namespace CalendarExchange {

constexpr int kFirstYear = 1901;
constexpr int kLastYear = 2050;

struct LunarDate {
    int year = 0, month = 0, day = 0;
    bool leap = false; // a day of the leap month (reported with its month number)
};

// 0 or the month (1..12) after which the year's leap month follows.
int LeapMonth(int lunarYear);
// Days of the month and, when the leap month follows it, of the leap month.
std::pair<int, int> LunarMonthDays(int lunarYear, int month);
int LunarYearDays(int lunarYear);
int DaysBetween(const QDate &from, const QDate &to);
LunarDate DaysToLunar(int days);
// "yyyymmdd"; the empty text for a date outside the tables.
QString SolarToLunar(const QDate &date);
// The solar date of a lunar date (leap picks the leap month); invalid when
// there is no such day in the tables.
QDate LunarToSolar(int lunarYear, int month, int day, bool leap = false);
// The last solar day the tables cover.
QDate LastSolarDate();

} // namespace CalendarExchange
