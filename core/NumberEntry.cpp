/*
 * Rounds amounts, checks typed numbers and prepares text for boxes and fixed-width output. Typed
 * text goes from SetNumberField through ParseNumber to IsBadNumber, which shows the message, and a
 * bad text stops there before the dataset is touched. Calculated values take another path:
 * productAt and ratioAt reckon in decimal, and roundDigits has roundChecked measure the result
 * before it returns, reports or throws. The remaining helpers serve grids, barcode boxes and the
 * Enter key, and nothing is kept between calls.
 */
#include "NumberEntry.h"

#include "BLL_2.h"
#include "platform/db/Dataset.h"
#include "platform/db/DatasetModel.h"
#include "platform/ui/DataGrid.h"
#include "platform/text/Decimal.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QWidget>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace core {

namespace {

const QString kCaption = QStringLiteral("提示");

void notify(const QString &text)
{
    BLL_2::ShowMsg(nullptr, text, kCaption, ui::Icon::Warning, ui::Buttons::Ok);
}

QString fixedText(double v)
{
    // The plain form of a double, the largest or the smallest, stays below 330 characters, so the
    // buffer cannot run out.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString labelOf(const NumberField &f, const QString &caption)
{
    if (!caption.isEmpty())
        return caption;
    return f.label.isEmpty() ? f.column : f.label;
}

bool toNumber(const QString &text, double *value = nullptr)
{
    return parsePlainDecimal(text, value);
}

} // namespace

Rounded roundChecked(double value, int decimals)
{
    Rounded r;
    r.value = text::roundHalfAway(value, decimals);
    if (r.value == 0)
        r.value = 0; // no "-0"
    // Infinity and NaN have no plain decimal form, so they get Qt's short names and are flagged as
    // overflow below.
    r.text = std::isfinite(r.value) ? fixedText(r.value) : QString::number(r.value);
    const bool point = r.text.contains(QLatin1Char('.'));
    // The point and a minus sign count as characters: 123456789.25 has 12 and fits, 1234567890.25
    // has 13 and does not, nor does the whole number 12345678901 with 11.
    r.overflow = !std::isfinite(r.value) || (!point && r.text.size() > 10) || (point && r.text.size() > 12);
    return r;
}

namespace {

text::Decimal atColumnScale(double v)
{
    return text::Decimal::of(v, kColumnScale);
}

} // namespace

double productAt(double a, double b, int n)
{
    try {
        return (atColumnScale(a) * atColumnScale(b)).roundedTo(n).toDouble();
    } catch (const std::exception &) {
        return a * b;
    }
}

double ratioAt(double a, double b, double c, int n)
{
    // A standard exception from the decimal step leads to the binary quotient instead. If that is
    // infinite or NaN, roundChecked marks it as overflow.
    try {
        return text::Decimal::mulDiv(atColumnScale(a), atColumnScale(b), atColumnScale(c), n).toDouble();
    } catch (const std::exception &) {
        return a * b / c;
    }
}

QString rangeText(const QString &caption, const QString &text)
{
    // A value hundreds of digits long is named by its shortest form (1e+300).
    QString shown = text;
    if (bool ok = false; shown.size() > 24) {
        const double v = text.toDouble(&ok);
        if (ok) {
            char buf[40];
            shown = QString::fromLatin1(text::shortestText(v, buf, sizeof buf));
        }
    }
    // Both values go in through one arg call, so a "%2" inside the caption is not taken for a
    // place marker.
    return QStringLiteral("[%1]的值[%2]超出允许范围！").arg(caption, text::shownTyped(shown));
}

double roundDigits(int decimals, const QString &caption, double value, bool report, bool inTransaction)
{
    const Rounded r = roundChecked(value, decimals);
    if (!r.overflow)
        return r.value;
    // The transaction case comes first and throws whatever report says. With both flags off an
    // overflow returns 0 silently, which the caller cannot tell from a true zero.
    if (inTransaction)
        throw RangeError(rangeText(caption, r.text));
    if (report)
        notify(rangeText(caption, r.text));
    return 0;
}

bool IsBadNumber(const NumberField &f, const QString &text, const QString &caption)
{
    // Empty text passes as good; ParseNumber then gives 0 for it and SetNumberField stores null.
    if (text.isEmpty())
        return false;
    const NumberCheck c = checkNumberText(text, f.scale);
    if (c == NumberCheck::Good)
        return false;
    notify(numberCheckText(c, labelOf(f, caption), text));
    return true;
}

bool ParseNumber(const NumberField &f, const QString &text, const QString &caption, double &value)
{
    // Set before the check, so the caller holds 0 rather than an old value when the text is bad.
    value = 0;
    if (IsBadNumber(f, text, caption))
        return true;
    if (!text.isEmpty())
        toNumber(text, &value);
    return false;
}

void SetNumberField(const NumberField &f, const QString &text, const QString &caption)
{
    double v = 0;
    if (ParseNumber(f, text, caption, v))
        return;
    // Without a dataset the text is still checked and reported, only not stored.
    if (f.dataset)
        f.dataset->setValue(f.row, f.column, text.isEmpty() ? QVariant() : QVariant(v));
}

void SetIntegerField(const NumberField &f, const QString &text, const QString &caption)
{
    QVariant v;
    if (!text.isEmpty()) {
        // Kept as a 64-bit integer rather than a double, so long whole numbers stay exact. The
        // field's scale plays no part here.
        qlonglong n = 0;
        const text::IntegerCheck c = text::checkIntegerText(text, &n);
        if (c != text::IntegerCheck::Good) {
            notify(text::integerCheckText(c, labelOf(f, caption), text));
            return;
        }
        v = n;
    }
    if (f.dataset)
        f.dataset->setValue(f.row, f.column, v);
}

int StrToIntOr0(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Text such as "12a" and numbers beyond the range of int also give 0, so the result does not
    // tell bad input from a typed zero.
    return ok ? v : 0;
}

bool IsNumber(const QString &text)
{
    return toNumber(text);
}

bool IsDecimalText(const QString &text)
{
    // The point is required and counts towards the 12 characters: "12" is refused here though
    // IsNumber may accept it.
    return text.contains(QLatin1Char('.')) && text.size() <= 12 && IsNumber(text);
}

bool IsPlusNumber(const QString &text)
{
    if (!text.startsWith(QLatin1Char('+')))
        return false;
    // The sign is cut off before measuring, so the whole text may be 13 characters long.
    const QString rest = text.mid(1);
    return rest.size() <= 12 && IsNumber(rest);
}

bool LocateShortCode(const QString &text, QAbstractItemView *grid)
{
    if (text.isEmpty() || text.size() > 2 || !grid || !grid->model())
        return false;
    auto *dataGrid = qobject_cast<ui::DataGrid *>(grid);
    // A DataGrid is asked for its dataset model directly; another view must have a DatasetModel as
    // its own model, or nothing is searched.
    auto *m = dataGrid ? dataGrid->datasetModel() : qobject_cast<db::DatasetModel *>(grid->model());
    if (!m)
        return false;
    db::Dataset &ds = m->dataset();
    const int bm = ds.columnIndex(QStringLiteral("BM"));
    if (bm < 0)
        return false;
    for (int r = 0; r < ds.rowCount(); ++r) {
        if (ds.value(r, bm).toString().compare(text, Qt::CaseInsensitive) == 0) {
            const QModelIndex current = grid->currentIndex();
            // The match is a dataset row, which a DataGrid may show at another position, so it is
            // translated first. The current column is kept, or the first one taken when no cell is
            // current.
            const int row = dataGrid ? dataGrid->viewRow(r) : r;
            grid->setCurrentIndex(grid->model()->index(row, current.isValid() ? current.column() : 0));
            return true;
        }
    }
    return false;
}

QString FormatNumber(int width, int decimals, bool force, double value)
{
    // The test is on the value before rounding: 0 gives empty text, but 0.001 at two decimals
    // prints "0.00".
    if (value == 0 && !force)
        return {};
    double r = text::roundHalfAway(value, decimals);
    if (r == 0)
        r = 0; // a tiny negative rounds to -0, which would print as "-0.00"
    return QStringLiteral("%1").arg(r, width, 'f', decimals).trimmed();
}

QByteArray PadBytes(const QString &text, int width, const QString &alignment)
{
    QStringEncoder gbk("GBK");
    QByteArray bytes = gbk.encode(text);
    if (width <= 0)
        return bytes;
    // As many blanks as the full width are added, enough even for empty text, and the cut then
    // brings it to size. At width 4, "ab" becomes "ab" and two blanks with "L", otherwise two
    // blanks and "ab"; "abcdef" keeps "abcd" with "L", otherwise "cdef".
    const QByteArray blanks(width, ' ');
    if (alignment == QLatin1String("L"))
        return (bytes + blanks).left(width);
    return (blanks + bytes).right(width);
}

QString PadText(const QString &text, int width, const QString &alignment)
{
    // Returned without the trip through GBK, so characters that GBK lacks survive.
    if (width == 0)
        return text;
    QStringDecoder gbk("GBK");
    return gbk.decode(PadBytes(text, width, alignment));
}

bool EnterAsTab(QWidget *window, QWidget *active, int &key, int hotKeyAction)
{
    if (hotKeyAction > 0) {
        key = 0;
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == '\r') && window && active
        && !qobject_cast<QAbstractItemView *>(active) && active->property("tag").toInt() != 8) {
        QWidget *next = active->nextInFocusChain();
        // The focus chain is a ring, so the walk ends at the latest when it is back at the active
        // control. If no other control qualifies, focus stays there and the key is still consumed.
        while (next && next != active && (!next->isEnabled() || !next->isVisible() || next->focusPolicy() == Qt::NoFocus
                                          || !window->isAncestorOf(next)))
            next = next->nextInFocusChain();
        if (next)
            next->setFocus(Qt::TabFocusReason);
        key = 0;
        return true;
    }
    return false;
}

} // namespace core
