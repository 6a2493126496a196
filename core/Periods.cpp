/*
 * Turns a named period into a pair of dates and puts it into two date pickers, and also holds
 * small helpers for file times and copying. The combo is filled from periodNames, and periodRange
 * finds a chosen text by its place in that same list.
 */
#include "Periods.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>

namespace core {

QString DateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

const QStringList &periodNames()
{
    // The order is fixed by periodRange, whose case numbers are the positions in this list. A name
    // inserted in the middle would shift the ranges of those after it.
    static const QStringList names{QStringLiteral("时段选择"), QStringLiteral("今天"),   QStringLiteral("昨天"),
                                   QStringLiteral("前天"),     QStringLiteral("本周"),   QStringLiteral("上周"),
                                   QStringLiteral("本月"),     QStringLiteral("上月"),   QStringLiteral("上旬"),
                                   QStringLiteral("中旬"),     QStringLiteral("下旬"),   QStringLiteral("近七天"),
                                   QStringLiteral("近一个月"), QStringLiteral("今年"),   QStringLiteral("去年")};
    return names;
}

std::optional<std::pair<QDate, QDate>> periodRange(const QString &name, const QDate &d)
{
    // dayOfWeek runs from 1 (Monday) to 7, so a Wednesday goes back 1 - 3 = -2 days and a Sunday
    // goes back 6.
    const QDate monday = d.addDays(1 - d.dayOfWeek());
    const QDate first(d.year(), d.month(), 1);
    // Going one month on and one day back finds the month's end for 28 to 31 days alike.
    const QDate last = first.addMonths(1).addDays(-1);
    const int i = int(periodNames().indexOf(name));
    // An unknown name has index -1 and the selector's heading has 0; both reach the default.
    switch (i) {
    case 1: return std::pair{d, d};
    case 2: return std::pair{d.addDays(-1), d.addDays(-1)};
    case 3: return std::pair{d.addDays(-2), d.addDays(-2)};
    case 4: return std::pair{monday, d};
    case 5: return std::pair{monday.addDays(-7), monday.addDays(-1)};
    case 6: return std::pair{first, d};
    case 7: return std::pair{first.addMonths(-1), first.addDays(-1)};
    // The three ten-day periods are fixed parts of d's month, so their end may lie after d, unlike
    // the current week, month and year, which stop at d.
    case 8: return std::pair{first, QDate(d.year(), d.month(), 10)};
    case 9: return std::pair{QDate(d.year(), d.month(), 11), QDate(d.year(), d.month(), 20)};
    case 10: return std::pair{QDate(d.year(), d.month(), 21), last};
    case 11: return std::pair{d.addDays(-7), d};
    case 12: return std::pair{d.addDays(-30), d};
    case 13: return std::pair{QDate(d.year(), 1, 1), d};
    case 14: return std::pair{QDate(d.year() - 1, 1, 1), QDate(d.year() - 1, 12, 31)};
    default: return std::nullopt;
    }
}

void FillPeriodCombo(QComboBox *combo)
{
    combo->clear();
    combo->addItems(periodNames());
    combo->setCurrentIndex(0);
    combo->setMaxVisibleItems(20);
}

void ApplyPeriod(const QString &name, QDateEdit *from, QDateEdit *to, const QDate &d)
{
    const auto r = periodRange(name, d);
    if (!r)
        return;
    from->setDate(r->first);
    to->setDate(r->second);
}

QDateTime GetFileTime(const QString &path, int kind)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return {};
    QDateTime t;
    switch (kind) {
    // Where no creation time is available, the time of the last metadata change stands in.
    case 0: t = fi.birthTime().isValid() ? fi.birthTime() : fi.metadataChangeTime(); break;
    case 1: t = fi.lastModified(); break;
    default: t = fi.lastRead(); break;
    }
    // File dates keep two-second steps.
    const QTime tm = t.time();
    // An odd second goes down to the even one, 37 to 36, and milliseconds are dropped.
    return QDateTime(t.date(), QTime(tm.hour(), tm.minute(), tm.second() - tm.second() % 2));
}

bool CopyFileIfMissing(const QString &source, const QString &target)
{
    if (QFileInfo::exists(target))
        return false;
    // A failed copy also gives false, so false alone does not tell that the target was there.
    return QFile::copy(source, target);
}

} // namespace core
