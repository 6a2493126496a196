/*
 * Checks values against the limits of a database column before they are written, and converts them
 * to the form to be stored. A column's declared type is first turned into a ColumnSpec, by one
 * function per database; fitValue then holds each value against it and returns a Misfit, which
 * misfitText words for the user. isNumberPrefix applies the same spec to a number that is still
 * being typed, and is looser because the text may be unfinished. Nothing is kept between calls
 * apart from compiled patterns.
 */
#include "ColumnFit.h"

#include "Connection.h"
#include "platform/text/Decimal.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace db {

namespace {

// Any width other than 16 or 64 counts as 32 bits. The 16-bit range is -32768 to 32767.
ColumnSpec integerSpec(int bits)
{
    ColumnSpec s;
    s.type = ColumnSpec::Type::Integer;
    s.scale = 0;
    s.minimum = bits == 16 ? std::numeric_limits<qint16>::min()
                : bits == 64 ? std::numeric_limits<qint64>::min()
                             : std::numeric_limits<qint32>::min();
    s.maximum = bits == 16 ? std::numeric_limits<qint16>::max()
                : bits == 64 ? std::numeric_limits<qint64>::max()
                             : std::numeric_limits<qint32>::max();
    return s;
}

// "yyyy-MM-dd HH:mm:ss" naming a real day and time: the text a date-time is
// bound as anyway. Checked by hand, as making a local date-time asks the
// time zone every time, which a save of thousands of lines feels.
bool isWallClockText(const QString &t)
{
    // A 0 stands for a digit and the other characters for themselves. The array's size includes
    // the closing zero byte, so the text must have 19 characters.
    static constexpr char shape[] = "0000-00-00 00:00:00";
    if (t.size() != int(sizeof shape) - 1)
        return false;
    int fields[6] = {}, f = 0;
    for (int i = 0; i < t.size(); ++i) {
        const char16_t ch = t.at(i).unicode();
        if (shape[i] != '0') {
            if (ch != char16_t(shape[i]))
                return false;
            // Each of the five separators moves on to the next number, so f ends at 5, the
            // seconds.
            ++f;
        } else if (ch < u'0' || ch > u'9') {
            return false;
        } else {
            fields[f] = fields[f] * 10 + (ch - u'0');
        }
    }
    // The shape alone would let 2024-02-30 10:00:00 through; the calendar check refuses it. As no
    // time zone is asked, an hour skipped by a clock change is accepted.
    return QDate::isValid(fields[0], fields[1], fields[2]) && QTime::isValid(fields[3], fields[4], fields[5]);
}

bool isNumberType(int id)
{
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// The number a value stands for; false when it is none.
bool numberOf(const QVariant &v, double &out)
{
    if (isNumberType(v.typeId())) {
        out = v.toDouble();
        return true;
    }
    if (v.typeId() == QMetaType::Bool)
        return false;
    const QString t = v.toString().trimmed();
    bool ok = false;
    out = QLocale::c().toDouble(t, &ok);
    if (!ok) {
        // A number too large for a double is still a number: out of range.
        static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)[eE][+-]?\d+$)"));
        if (number.match(t).hasMatch()) {
            // Reading fails for an exponent too small as well as too large. 1e-999 becomes 0,
            // while 1e999 and -1e999 become infinities, which fitValue reports as out of range and
            // not as no number.
            const bool tiny = t.contains(QLatin1String("e-"), Qt::CaseInsensitive);
            out = tiny ? 0.0 : t.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
    }
    return ok;
}

QString shown(const QVariant &v)
{
    // The shortest digits that read back as the same double, so 0.1 is shown as 0.1.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    QString t = v.toString();
    // Keeps a long text from flooding the message.
    if (t.size() > 40)
        t = t.left(40) + QStringLiteral("…");
    return t;
}

} // namespace

// SQLite doesn't enforce a declared width, so the spec read here is what limits the value.
// NUMERIC(12, 2) gives precision 12 and scale 2. The branches run from exact words to looser ones,
// and a type none of them knows returns a default ColumnSpec.
ColumnSpec specOfSqliteType(const QString &declared)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*([A-Za-z ]+?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
    const auto m = re.match(declared);
    // A declaration the pattern doesn't match, such as varchar2(20) with its digit in the name, is
    // searched as a whole. It is still recognised as text, but its captures are empty, so its
    // width is not set.
    const QString word = m.hasMatch() ? m.captured(1).toLower() : declared.trimmed().toLower();
    ColumnSpec s;
    if (word == QLatin1String("numeric") || word == QLatin1String("decimal")) {
        s.type = ColumnSpec::Type::Decimal;
        if (!m.captured(2).isEmpty()) {
            s.precision = m.captured(2).toInt();
            // decimal(10) means no places, while decimal without brackets leaves precision and
            // scale at the spec's defaults.
            s.scale = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        }
    } else if (word.contains(QLatin1String("int"))) {
        // A plain int or integer gets the 32-bit range, though SQLite itself could hold 64 bits.
        s = integerSpec(word.contains(QLatin1String("big")) ? 64 : word.contains(QLatin1String("small")) ? 16 : 32);
    } else if (word.contains(QLatin1String("char")) || word == QLatin1String("text") || word == QLatin1String("clob")) {
        s.type = ColumnSpec::Type::Text;
        if (!m.captured(2).isEmpty())
            s.width = m.captured(2).toInt();
    } else if (word.contains(QLatin1String("date")) || word.contains(QLatin1String("time"))) {
        s.type = ColumnSpec::Type::DateTime;
    } else if (word == QLatin1String("blob")) {
        s.type = ColumnSpec::Type::Binary;
    } else if (word == QLatin1String("real") || word.startsWith(QLatin1String("double")) || word == QLatin1String("float")) {
        s.type = ColumnSpec::Type::Decimal;
    }
    return s;
}

ColumnSpec specOfPostgresType(const QString &dataType, int maxLength, int precision, int scale)
{
    const QString t = dataType.toLower();
    ColumnSpec s;
    if (t == QLatin1String("numeric")) {
        s.type = ColumnSpec::Type::Decimal;
        // Without a precision the scale means nothing, so both become -1, which fitValue takes as
        // no limit and no rounding. A scale of 0 is a real one and can't serve as the sign for
        // that.
        s.precision = precision > 0 ? precision : -1;
        s.scale = precision > 0 ? scale : -1;
    } else if (t == QLatin1String("smallint")) {
        s = integerSpec(16);
    } else if (t == QLatin1String("integer")) {
        s = integerSpec(32);
    } else if (t == QLatin1String("bigint")) {
        s = integerSpec(64);
    } else if (t.contains(QLatin1String("char")) || t == QLatin1String("text")) {
        s.type = ColumnSpec::Type::Text;
        s.width = maxLength > 0 ? maxLength : -1;
    } else if (t.startsWith(QLatin1String("timestamp")) || t == QLatin1String("date")) {
        s.type = ColumnSpec::Type::DateTime;
    } else if (t == QLatin1String("bytea")) {
        s.type = ColumnSpec::Type::Binary;
    } else if (t == QLatin1String("real") || t == QLatin1String("double precision")) {
        s.type = ColumnSpec::Type::Decimal;
    }
    return s;
}

// Counts code points, as PostgreSQL does for varchar(n), where QString counts UTF-16 units. A
// letter followed by one emoji has size 3 but counts 2; half of a surrogate pair on its own counts
// as 1.
int characterCount(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

Misfit fitValue(const ColumnSpec &spec, const QVariant &v, QVariant &stored)
{
    // The value goes through unchanged unless a branch below converts it, and each misfit returns
    // before that, so stored then still holds the original. Nulls always fit; whether the column
    // allows them is not checked here.
    stored = v;
    if (!v.isValid() || v.isNull())
        return Misfit::None;
    switch (spec.type) {
    case ColumnSpec::Type::Decimal:
    case ColumnSpec::Type::Integer: {
        // Blank text in a number column is stored as null. The date branch does the same.
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()) {
            stored = QVariant();
            return Misfit::None;
        }
        double d = 0;
        if (!numberOf(v, d) || std::isnan(d))
            return spec.type == ColumnSpec::Type::Integer ? Misfit::NotInteger : Misfit::NotNumber;
        if (std::isinf(d))
            return Misfit::OutOfRange;
        if (spec.type == ColumnSpec::Type::Integer) {
            // A whole number keeps all its digits; a fraction rounds as
            // every number written to a column of no places.
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt
                || v.typeId() == QMetaType::Short || v.typeId() == QMetaType::UShort) {
                // Compared as integers, because a double has 53 bits of precision and would turn
                // 9007199254740993 into 9007199254740992.
                const qint64 n = v.toLongLong();
                if (n < spec.minimum || n > spec.maximum)
                    return Misfit::OutOfRange;
                return Misfit::None;
            }
            // Rounded before the range is checked: for a 16-bit column 32767.4 fits, while 32767.6
            // becomes 32768 and is refused.
            const double r = text::roundHalfAway(d, 0);
            if (r < double(spec.minimum) || r > double(spec.maximum))
                return Misfit::OutOfRange;
            stored = qint64(r);
            return Misfit::None;
        }
        const double r = spec.scale >= 0 ? text::roundHalfAway(d, spec.scale) : d;
        // Precision 5 and scale 2 leave three digits before the point, so the limit is 1000.
        // 999.994 is rounded to 999.99 and fits; 999.996 becomes 1000 and doesn't.
        if (spec.precision > 0 && std::fabs(r) >= std::pow(10.0, spec.precision - qMax(0, spec.scale)))
            return Misfit::OutOfRange;
        // Integers have nothing to round and keep their type; text and floating-point values are
        // replaced by the rounded number.
        if (!isNumberType(v.typeId()) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            stored = r;
        return Misfit::None;
    }
    case ColumnSpec::Type::Text: {
        if (spec.width < 0)
            return Misfit::None;
        // As the value is bound: date-times as their wall-clock text.
        const QString t = v.typeId() == QMetaType::QDateTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                          : v.typeId() == QMetaType::QDate   ? QStringLiteral("yyyy-MM-dd")
                                                             : v.toString();
        // The size is never less than the character count, so the slower count runs only for texts
        // that might be too long. Text is never cut to fit.
        if (t.size() > spec.width && characterCount(t) > spec.width)
            return Misfit::TooLong;
        return Misfit::None;
    }
    case ColumnSpec::Type::DateTime: {
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return v.toDateTime().isValid() || v.toDate().isValid() ? Misfit::None : Misfit::NotDate;
        if (v.typeId() != QMetaType::QString)
            return Misfit::NotDate;
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) {
            stored = QVariant();
            return Misfit::None;
        }
        // The common form is kept as text, without building a QDateTime; other texts go through
        // toDateTime and are stored as its result.
        if (isWallClockText(t)) {
            stored = t;
            return Misfit::None;
        }
        const QDateTime dt = toDateTime(t);
        if (!dt.isValid())
            return Misfit::NotDate;
        stored = dt;
        return Misfit::None;
    }
    default:
        return Misfit::None;
    }
}

QString misfitText(Misfit m, const ColumnSpec &spec, int row, const QString &column, const QVariant &v)
{
    // Upper case: PostgreSQL hands result columns back in lower case.
    const QString where = (row >= 1 ? QStringLiteral("第%1行").arg(row) : QString()) + QLatin1Char('[') + column.toUpper() + QLatin1Char(']');
    switch (m) {
    case Misfit::None: break;
    // Both texts are put in by one arg call, so a %1 inside the user's value is not taken for a
    // placeholder.
    case Misfit::NotNumber: return QStringLiteral("%1的值[%2]不是合法的数字！").arg(where, shown(v));
    case Misfit::NotInteger: return QStringLiteral("%1的值[%2]不是合法的整数！").arg(where, shown(v));
    case Misfit::OutOfRange: return QStringLiteral("%1的值[%2]超出允许范围！").arg(where, shown(v));
    case Misfit::TooLong: return QStringLiteral("%1的值超过了%2个字符！").arg(where).arg(spec.width);
    case Misfit::NotDate: return QStringLiteral("%1的值[%2]不是合法的日期！").arg(where, shown(v));
    }
    return {};
}

// Tells whether typed text may stand so far, so an empty text, a lone sign and "12." all pass.
// Exponents are refused here, although fitValue reads them.
bool isNumberPrefix(const ColumnSpec &spec, const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    int before = 0, after = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // One point at most, and only where the column has places; a scale of -1, meaning no
        // limit, allows it too.
        if (ch == u'.' && !point && spec.type == ColumnSpec::Type::Decimal && spec.scale != 0) {
            point = true;
        } else if (ch >= u'0' && ch <= u'9') {
            (point ? after : before) += 1;
        } else {
            return false;
        }
    }
    if (spec.type == ColumnSpec::Type::Integer)
        return before <= 18;
    if (spec.scale >= 0 && after > spec.scale)
        return false;
    // With precision 5 and scale 2, 123.45 passes but 1234 fails, as only three digits may stand
    // before the point. Leading zeros count as digits.
    if (spec.precision > 0 && before > spec.precision - qMax(0, spec.scale))
        return false;
    return before <= 18;
}

} // namespace db
