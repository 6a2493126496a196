/*
 * Judges typed numbers by their characters before any conversion, and words the message for a
 * refused one. checkNumberText relies on parsePlainDecimal for the form and then counts characters
 * around the point; checkIntegerText does its own scan. Their results go to the matching text
 * function, which returns an empty string for Good.
 */
#include "NumberText.h"

#include <QLocale>

namespace text {

bool parsePlainDecimal(const QString &text, double *value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char16_t ch = t.at(i).unicode();
        if (ch >= '0' && ch <= '9')
            ++digits;
        else if (ch == '.' && !point)
            point = true;
        else
            return false;
    }
    // A sign or point alone is refused, while "5." and ".5" pass. On failure *value is left
    // untouched.
    if (digits == 0)
        return false;
    if (value)
        *value = QLocale::c().toDouble(t);
    return true;
}

NumberCheck checkNumberText(const QString &text, int scale, int digits)
{
    const QString t = text.trimmed();
    if (!parsePlainDecimal(t))
        return NumberCheck::NotNumber;
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const qsizetype before = point < 0 ? t.size() : point;
    const qsizetype after = point < 0 ? 0 : t.size() - point - 1;
    if (after > scale)
        return NumberCheck::DecimalPart;
    const bool sign = t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'));
    // At scale 2 at most 10 characters may precede the point, sign included, so "-1234567890"
    // fails with 11. With digits 8 the second test allows 6 digits. Leading zeros count in both.
    if (before > 12 - scale || before - (sign ? 1 : 0) > digits - scale)
        return NumberCheck::IntegerPart;
    return NumberCheck::Good;
}

QString shownTyped(const QString &text)
{
    constexpr int kShown = 24;
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("…");
}

QString numberCheckText(NumberCheck check, const QString &caption, const QString &text)
{
    const QString shown = shownTyped(text);
    switch (check) {
    case NumberCheck::Good: break;
    case NumberCheck::NotNumber: return QStringLiteral("[%1]的值[%2]不是合法的数字！").arg(caption, shown);
    case NumberCheck::IntegerPart: return QStringLiteral("对于[%1]的值[%2],其整数部分超出允许范围！").arg(caption, shown);
    case NumberCheck::DecimalPart: return QStringLiteral("对于[%1]的值[%2],其小数部分超出允许范围！").arg(caption, shown);
    }
    return {};
}

IntegerCheck checkIntegerText(const QString &text, qlonglong *value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        ++i;
    if (i == t.size())
        return IntegerCheck::NotInteger;
    for (; i < t.size(); ++i)
        if (t.at(i).unicode() < '0' || t.at(i).unicode() > '9')
            return IntegerCheck::NotInteger;
    // Length is the only range test, and it counts the sign: "9999999999" passes and needs the
    // 64-bit value, "+1234567890" does not pass.
    if (t.size() > 10)
        return IntegerCheck::OutOfRange;
    if (value)
        *value = t.toLongLong();
    return IntegerCheck::Good;
}

QString integerCheckText(IntegerCheck check, const QString &caption, const QString &text)
{
    const QString shown = shownTyped(text);
    switch (check) {
    case IntegerCheck::Good: break;
    case IntegerCheck::NotInteger: return QStringLiteral("[%1]的值[%2]不是合法的整数！").arg(caption, shown);
    case IntegerCheck::OutOfRange: return QStringLiteral("[%1]的值[%2]超出允许范围！").arg(caption, shown);
    }
    return {};
}

} // namespace text
