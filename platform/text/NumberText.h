// The rule every typed number meets before it is stored: a plain decimal
// text that fits its field, judged as typed and never turned into another
// number (no dropped characters, no cut digits, no exponent read as digits).
#pragma once

#include <QString>

namespace text {

// A plain decimal text (optional sign, ASCII digits, at most one point,
// blanks around it); exponents, "inf", "nan" and full-width digits are not
// numbers here.
bool parsePlainDecimal(const QString &text, double *value = nullptr);

// Against a decimal field of `scale` places and 12 digits in all: the
// characters before the point (a sign counts) at most 12 - scale, and their
// digits no more than a column of `digits` holds; those after the point at
// most scale; the decimal part is judged first.
enum class NumberCheck { Good, NotNumber, IntegerPart, DecimalPart };
NumberCheck checkNumberText(const QString &text, int scale, int digits = 12);
// "[caption]的值[text]不是合法的数字！" and the two range texts; a typed text
// longer than a field can hold is shown by its beginning.
QString numberCheckText(NumberCheck check, const QString &caption, const QString &text);

// An integer field: digits with an optional sign, at most 10 characters.
enum class IntegerCheck { Good, NotInteger, OutOfRange };
IntegerCheck checkIntegerText(const QString &text, qlonglong *value = nullptr);
// "[caption]的值[text]不是合法的整数！", "[caption]的值[text]超出允许范围！"
QString integerCheckText(IntegerCheck check, const QString &caption, const QString &text);

// A typed text as a message shows it: at most 24 characters, then "…".
QString shownTyped(const QString &text);

} // namespace text
