// Rounding of money and quantities, checks of typed numbers against a
// field's size, and the small text helpers of barcode boxes and receipts.
#pragma once

#include "platform/db/DbError.h"
#include "platform/text/NumberText.h"

#include <QString>

class QWidget;
class QObject;
class QAbstractItemView;

namespace db {
class Dataset;
}

namespace core {

// The scales the decimal rule (platform/text Decimal) works at: money to the
// cent, and the numeric(16,4) columns that hold line amounts, quantities,
// prices, rates, thresholds and settled amounts.
constexpr int kMoneyScale = 2;
constexpr int kColumnScale = 4;

// A value too long for its field inside a unit of work: an error, so the
// whole save or audit rolls back rather than writing 0.
class RangeError : public db::DbError {
public:
    using db::DbError::DbError;
};

struct Rounded {
    double value = 0;
    QString text;          // shortest decimal text of the rounded value
    bool overflow = false; // more than 10 characters without a point, 12 with one
};
Rounded roundChecked(double value, int decimals);
// "[caption]的值[text]超出允许范围！"
QString rangeText(const QString &caption, const QString &text);

// Rounds to n decimals. On overflow the result is 0 after the message
// (when report is set); inside a transaction the overflow throws RangeError
// instead, since no box may wait while a unit of work is open.
double roundDigits(int decimals, const QString &caption, double value, bool report, bool inTransaction);

// a × b and a × b / c in decimal, each operand at kColumnScale and the result
// rounded half away from zero once to n places, so 1.005 × 3 is 3.015 and
// rounds to 3.02 as the operator reckons it. A value beyond a decimal's
// reach keeps its binary result, which the overflow checks then report.
double productAt(double a, double b, int n);
double ratioAt(double a, double b, double c, int n);

// A decimal field of a dataset row that typed text goes into.
struct NumberField {
    db::Dataset *dataset = nullptr;
    int row = 0;
    QString column;
    int scale = 2;     // decimal places; 12 digits in all
    QString label;     // shown when the caller gives no caption
};

// The typed-number rule of every cell and box (platform/text).
using text::checkNumberText;
using text::NumberCheck;
using text::numberCheckText;
using text::parsePlainDecimal;

// True (after the message) when the text does not fit the field.
bool IsBadNumber(const NumberField &f, const QString &text, const QString &caption = {});
// True when bad; false with the value when it fits (empty gives 0).
bool ParseNumber(const NumberField &f, const QString &text, const QString &caption, double &value);
// Stores a fitting text (empty stores null); a bad one leaves the field.
void SetNumberField(const NumberField &f, const QString &text, const QString &caption = {});
void SetIntegerField(const NumberField &f, const QString &text, const QString &caption = {});

int StrToIntOr0(const QString &text);
bool IsNumber(const QString &text);
bool IsDecimalText(const QString &text);
bool IsPlusNumber(const QString &text);
// A short code (at most 2 characters) typed into a barcode box: moves the
// grid to the row whose BM equals it, ignoring case.
bool LocateShortCode(const QString &text, QAbstractItemView *grid);
QString FormatNumber(int width, int decimals, bool force, double value);
// Exactly width GBK bytes ("L": text then blanks, else blanks then text).
QString PadText(const QString &text, int width, const QString &alignment);
QByteArray PadBytes(const QString &text, int width, const QString &alignment);
// Enter moves to the next control except in grids and controls tagged 8
// (the "tag" property); a key already taken as a hot key is swallowed.
// Returns true when the key was consumed.
bool EnterAsTab(QWidget *window, QWidget *active, int &key, int hotKeyAction);

} // namespace core
