/*
 * Reads a sheet of an Excel workbook into headers and rows of typed values. SheetReader looks at
 * the first bytes of the file and picks a backend: one for zipped XML workbooks, one for the older
 * binary format through freexl. A backend lists the sheet names and turns one sheet into a raw
 * grid; fromGrid then takes the first row as headers and brings the other rows to that width. The
 * helpers above the backends decide which numbers are dates and keep whole numbers as integers.
 */
#include "SheetReader.h"
#include "XmlScan.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <freexl.h>
#include <zip.h>

namespace excel {

// Reads the letters as a number in base 26 with A as 1, then subtracts one for a zero-based
// column. For AB12, A gives 1, B gives 1 * 26 + 2 = 28, and the result is 27. The scan stops at
// the first character that is not a letter; without any letters the result is -1.
int columnOfReference(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (const QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        col = col * 26 + (u - u'A' + 1);
        ++letters;
    }
    return letters ? col - 1 : -1;
}

// The built-in number decides first. Otherwise the format code is scanned for a date or time
// letter that stands outside quotes, brackets and escapes: yyyy"-"mm is a date, while 0.00"m" is
// not.
bool isDateFormat(int numFmtId, const QString &formatCode)
{
    // Built-in: 14-22 and 45-47 dates and times; 27-36 and 50-58 the East
    // Asian date forms (年月日).
    if ((numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 45 && numFmtId <= 47)
        || (numFmtId >= 50 && numFmtId <= 58))
        return true;
    if (formatCode.isEmpty())
        return false;
    bool quoted = false, bracket = false;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar ch = formatCode.at(i);
        // Quoted text is skipped up to the closing quote, so letters in a unit or label do not
        // count.
        if (quoted) {
            quoted = ch != u'"';
        } else if (bracket) {
            // [h], [mm], [ss]: elapsed times; [Red], [$-804]: colours and locales.
            if (ch == u']')
                bracket = false;
            else if (ch.toLower() == u'h' || ch.toLower() == u's')
                return formatCode.at(i - 1) == u'[';
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u'[') {
            bracket = true;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i; // an escaped character, a space as wide as one, a fill
        } else if (ch == u';') {
            break; // the first section decides
        } else {
            // A code that starts with General stays a number, even if a later letter looks like
            // part of a date.
            const QChar l = ch.toLower();
            if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's')
                return !formatCode.startsWith(QLatin1String("General"), Qt::CaseInsensitive);
        }
    }
    return false;
}

// The whole part of the serial counts days and the fraction is the time of day. In the 1900 system
// 45000.5 becomes 2023-03-15 12:00.
QDateTime dateOfSerial(double serial, bool from1904)
{
    double days = std::floor(serial);
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    // Rounding to seconds can reach a full day: a fraction of 0.999999 gives 86399.9, rounded to
    // 86400. That must become midnight of the next day, since it is no valid time of this one.
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    // The 1900 system counts a 29 February that did not exist, so the base day moves at serial 60.
    // Serial 59 is 1900-02-28 counted from 31 December, and 61 is 1900-03-01 counted from 30
    // December.
    QDate date;
    if (from1904)
        date = QDate(1904, 1, 1).addDays(qint64(days));
    else if (days < 60)
        date = QDate(1899, 12, 31).addDays(qint64(days));
    else
        date = QDate(1899, 12, 30).addDays(qint64(days)); // the day after the false 1900-02-29 is 61
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

// Gives the text to show for a cell value. A date with a time of exactly midnight is shown without
// the time. Integers and texts take the default branch.
QString cellText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15); // as Excel shows it
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd")) : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return v.toString();
    }
}

// Accepts year, month and day with a dash, slash, dot or the Chinese signs between them, and
// optionally a time. 2024年3月5日 8:05 gives 2024-03-05 08:05:00. The pattern covers the whole
// trimmed text, so anything extra makes the result invalid.
QDateTime dateOfText(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4})\s*[-/.年]\s*(\d{1,2})\s*[-/.月]\s*(\d{1,2})\s*日?(?:[ T]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Without seconds the sixth capture is empty and converts to 0.
    const QTime t = m.captured(4).isEmpty() ? QTime(0, 0) : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only the number of digits; a day such as 2024-02-30 or an hour of 25 is
    // caught here.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

namespace {

// Integers stay integers, so a barcode read as a number prints as typed.
QVariant numberValue(const QString &text)
{
    bool ok = false;
    // Without a point or exponent the text is tried as a 64-bit integer. One too long for that
    // falls through and becomes a double.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('E')) && !text.contains(QLatin1Char('e'))) {
        const qlonglong n = text.toLongLong(&ok);
        if (ok)
            return n;
    }
    const double d = text.toDouble(&ok);
    if (ok) {
        // A whole value below 1e15 becomes an integer again, so 6.9E+12 gives 6900000000000. The
        // size is tested first because converting a double outside the integer range is undefined.
        if (qAbs(d) < 1e15 && d == double(qlonglong(d)))
            return qlonglong(d);
        return d;
    }
    // Text that is no number at all is kept as it stands.
    return text;
}

// The same on the bytes of a cell; texts of other forms take the way above.
QVariant numberValue(QByteArrayView text)
{
    // This path avoids building a QString for the usual cell. from_chars must consume all bytes; a
    // leading plus sign or surrounding blanks make it fail, and the slower version then decides.
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (!text.contains('.') && !text.contains('E') && !text.contains('e')) {
        qlonglong n = 0;
        const auto [at, ec] = std::from_chars(begin, end, n);
        if (ec == std::errc() && at == end)
            return n;
    } else {
        double d = 0;
        const auto [at, ec] = std::from_chars(begin, end, d);
        if (ec == std::errc() && at == end && std::isfinite(d)) {
            if (qAbs(d) < 1e15 && d == double(qlonglong(d)))
                return qlonglong(d);
            return d;
        }
    }
    return numberValue(QString::fromUtf8(text));
}

// A whole number as QString::toInt() reads it (0 when it is none).
int toInt(QByteArrayView text)
{
    // The direct conversion covers plain digits, and other forms go through QString. A missing or
    // unreadable number ends up as 0.
    int n = 0;
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && at == text.data() + text.size())
        return n;
    return QString::fromUtf8(text).toInt();
}

// Same counting as the public version, on bytes: BC7 gives 2 * 26 + 3 - 1 = 54.
int columnOfReference(QByteArrayView ref)
{
    int col = 0;
    int letters = 0;
    for (const char ch : ref) {
        const char u = ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
        if (u < 'A' || u > 'Z')
            break;
        col = col * 26 + (u - 'A' + 1);
        ++letters;
    }
    return letters ? col - 1 : -1;
}

// Expects the headers to be set already. Blank rows are removed only at the end, so those between
// filled rows keep their place; the rows left are then filled up with null values to the header
// width.
void trimRows(SheetData &out)
{
    // A row is blank when it has no cells or holds just nulls and white space.
    const auto blank = [](const QVariantList &row) {
        for (const QVariant &v : row)
            if (!v.isNull() && !v.toString().trimmed().isEmpty())
                return false;
        return true;
    };
    while (!out.rows.empty() && blank(out.rows.back()))
        out.rows.pop_back();
    for (QVariantList &row : out.rows)
        while (row.size() < out.headers.size())
            row << QVariant();
}

// Row 1 becomes the headers; every row is cut to their width.
SheetData fromGrid(std::vector<QVariantList> grid)
{
    // An empty grid gives no headers and no rows, which is not an error.
    SheetData out;
    if (grid.empty())
        return out;
    for (const QVariant &v : grid.front())
        out.headers << v.toString().trimmed();
    // The last header with text sets the width of the table. Empty headers before it stay, because
    // removing them would shift the columns under them. With the headers A, empty, C, empty the
    // width is 3: a row of five cells is cut to three and a row of one is filled up by trimRows.
    while (!out.headers.isEmpty() && out.headers.last().isEmpty())
        out.headers.removeLast();
    out.rows.reserve(grid.size());
    // Rows are moved out of the grid, which this function owns. If the header row is blank the
    // width is 0, so all rows become empty and trimRows drops them.
    for (std::size_t i = 1; i < grid.size(); ++i) {
        QVariantList &row = grid[i];
        if (row.size() > out.headers.size())
            row.resize(out.headers.size());
        out.rows.push_back(std::move(row));
    }
    trimRows(out);
    return out;
}

} // namespace

// What a file format has to supply. The index given to grid is a position in names(), and the
// first grid row is row 1 of the sheet. Rows may differ in length, since fromGrid evens them out.
class SheetReader::Impl {
public:
    virtual ~Impl() = default;
    virtual QStringList names() const = 0;
    virtual std::vector<QVariantList> grid(int index) const = 0;
};

namespace {

// Reads a zipped XML workbook. The constructor loads the sheet list, shared strings and styles
// once; the sheets themselves are unpacked and scanned on each call of grid, which relies on those
// tables.
class XlsxImpl : public SheetReader::Impl {
public:
    explicit XlsxImpl(const QString &fileName)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &err);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            // The text belongs to the error object, so it is copied before zip_error_fini releases
            // it.
            const QString why = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            throw ReadError(why);
        }
        readWorkbook();
        readSharedStrings();
        readStyles();
    }
    ~XlsxImpl() override { zip_close(m_zip); }

    QStringList names() const override { return m_names; }

    // Walks the sheet's XML once and keeps the state of the current cell in local variables. The
    // start of a cell sets its place, type and style, the characters of its value are collected,
    // and the end of the cell turns them into a value. Rows and columns that the file leaves out
    // come back as empty rows and null values.
    std::vector<QVariantList> grid(int index) const override
    {
        QByteArray xml = entry(m_targets.at(index));
        if (xml.isNull())
            throw ReadError(QStringLiteral("工作表[%1]无法读取").arg(m_names.at(index)));
        std::vector<QVariantList> rows;
        XmlScan r(std::move(xml));
        // Counts from 1 as the file does; 0 means that no row has begun.
        int rowNo = 0;
        int col = -1;
        qsizetype widest = 0;
        enum class CellType { Number, Shared, Text, Boolean } type = CellType::Number;
        bool dateStyle = false;
        QByteArray text;
        QByteArray scratch;
        bool inCell = false;
        bool inValue = false;
        for (XmlScan::Token t = r.next(); t != XmlScan::EndOfDocument; t = r.next()) {
            if (t == XmlScan::StartElement) {
                const QByteArrayView name = r.name();
                if (name == "row") {
                    const QByteArrayView ref = r.attribute("r", scratch);
                    // The row number is optional. A row without one follows the row before it.
                    rowNo = ref.isEmpty() ? rowNo + 1 : toInt(ref);
                    col = -1;
                } else if (name == "c") {
                    const int c = columnOfReference(r.attribute("r", scratch));
                    // A cell without a usable reference goes right after the previous one; col is
                    // -1 at the start of a row, so the first such cell lands in column 0.
                    col = c >= 0 ? c : col + 1;
                    const QByteArrayView kind = r.attribute("t", scratch);
                    // Formula results and error values such as #N/A are stored as text in the cell
                    // itself. A missing or different type counts as a number.
                    type = kind == "s" ? CellType::Shared
                           : kind == "inlineStr" || kind == "str" || kind == "e" ? CellType::Text
                           : kind == "b" ? CellType::Boolean
                                         : CellType::Number;
                    const QByteArrayView style = r.attribute("s", scratch);
                    const int xf = style.isEmpty() ? 0 : toInt(style);
                    // A cell without a style uses style 0. A number outside the table, as when the
                    // workbook has no styles, means no date.
                    dateStyle = xf >= 0 && std::size_t(xf) < m_dateStyles.size() && m_dateStyles[std::size_t(xf)];
                    // Cleared at the start of the cell and not at the start of a value, so an
                    // inline text split into several runs is joined. A formula's own text is not
                    // collected, because only v and t elements switch collecting on.
                    text.clear();
                    inCell = true;
                } else if (inCell && (name == "v" || name == "t")) {
                    inValue = true;
                }
            } else if (t == XmlScan::Characters) {
                if (inValue)
                    r.appendText(text);
            } else if (inValue && (r.name() == "v" || r.name() == "t")) {
                inValue = false;
            } else if (r.name() == "c") {
                inCell = false;
                inValue = false;
                // A cell outside any row, or in a row whose number cannot be read, has no place in
                // the grid.
                if (rowNo <= 0 || col < 0)
                    continue;
                QVariant v;
                if (type == CellType::Shared)
                    v = m_shared.value(toInt(text));
                else if (type == CellType::Text)
                    v = text.isEmpty() ? QString(QLatin1String("")) : QString::fromUtf8(text); // a present cell holding nothing is the empty text
                else if (type == CellType::Boolean)
                    v = text == "1";
                else if (!text.isEmpty())
                    v = numberValue(QByteArrayView(text));
                // Only numeric cells can turn into dates. A number cell whose content could not be
                // read as a number holds a text by now and stays one.
                if (dateStyle && type == CellType::Number && !v.isNull() && v.typeId() != QMetaType::QString)
                    v = dateOfSerial(v.toDouble(), m_date1904);
                // A cell that has a style but no value adds nothing, so formatted empty cells do
                // not make the grid larger.
                if (v.isNull())
                    continue;
                // The grid grows to the row number found, which leaves empty lists for rows that
                // were skipped. The vector counts from 0, hence rowNo - 1 below.
                if (int(rows.size()) < rowNo)
                    rows.resize(std::size_t(rowNo));
                QVariantList &row = rows[std::size_t(rowNo - 1)];
                // Room for the widest row so far avoids repeated growth; it has no effect on the
                // content.
                if (row.isEmpty())
                    row.reserve(std::max(widest, qsizetype(col) + 1));
                // Fills the skipped columns with nulls. If the first cell found is D, three nulls
                // are followed by the one that the value replaces.
                while (row.size() <= col)
                    row << QVariant();
                row[col] = std::move(v);
                widest = std::max(widest, row.size());
            }
        }
        return rows;
    }

private:
    // Unpacks one entry into memory. The result is a null array when the entry is missing, cannot
    // be opened or gives fewer bytes than announced; the callers test isNull and decide whether
    // that matters.
    QByteArray entry(const QString &name) const
    {
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        if (zip_stat(m_zip, n.constData(), 0, &st) != 0)
            return {};
        zip_file_t *f = zip_fopen(m_zip, n.constData(), 0);
        if (!f)
            return {};
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got != zip_int64_t(st.size))
            return {};
        return data;
    }

    // Fills the sheet names, the paths of their XML and the date system. The relationships are
    // read first because the workbook refers to its sheets by relationship id.
    void readWorkbook()
    {
        QHash<QString, QString> targets;
        QXmlStreamReader rels(entry(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (rels.readNextStartElement() || !rels.atEnd()) {
            if (rels.isStartElement() && rels.name() == u"Relationship") {
                QString target = rels.attributes().value(QLatin1String("Target")).toString();
                // A leading slash counts from the root of the archive, other targets from the xl
                // folder. Both /xl/worksheets/sheet1.xml and worksheets/sheet1.xml become
                // xl/worksheets/sheet1.xml, the form that entry() looks up.
                target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                targets.insert(rels.attributes().value(QLatin1String("Id")).toString(), target);
            }
            if (!rels.isStartElement())
                rels.readNext();
        }
        const QByteArray book = entry(QStringLiteral("xl/workbook.xml"));
        // This entry is required: a zip archive without it is some other kind of file.
        if (book.isNull())
            throw ReadError(QStringLiteral("不是Excel工作簿"));
        QXmlStreamReader r(book);
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"workbookPr") {
                const QStringView d = r.attributes().value(QLatin1String("date1904"));
                m_date1904 = d == u"1" || d == u"true";
            }
            if (r.isStartElement() && r.name() == u"sheet") {
                QString id;
                // The relationship id carries a namespace prefix, so it is found by its local
                // name. The separate sheetId attribute does not match.
                for (const auto &a : r.attributes())
                    if (a.name() == u"id")
                        id = a.value().toString();
                m_names << r.attributes().value(QLatin1String("name")).toString();
                // The name was appended just before, so its count is the sheet's number from 1: a
                // third sheet without a known target falls back to sheet3.xml. Both lists grow
                // together, because grid uses one index for both.
                m_targets << targets.value(id, QStringLiteral("xl/worksheets/sheet%1.xml").arg(m_names.size()));
            }
        }
        if (r.hasError())
            throw ReadError(r.errorString());
    }

    void readSharedStrings()
    {
        // A workbook may hold no shared texts, so a missing entry leaves the list empty without an
        // error.
        QByteArray xml = entry(QStringLiteral("xl/sharedStrings.xml"));
        if (xml.isNull())
            return;
        XmlScan r(std::move(xml));
        QByteArray current;
        QByteArray scratch;
        // Phonetic readings sit inside the same item as the text they belong to. While this count
        // is above zero their t elements are ignored; otherwise the reading would be appended to
        // the cell's text.
        int phonetic = 0;
        bool inText = false;
        for (XmlScan::Token t = r.next(); t != XmlScan::EndOfDocument; t = r.next()) {
            if (t == XmlScan::StartElement) {
                const QByteArrayView name = r.name();
                if (name == "si") {
                    // An item can consist of several formatted runs, which are joined until it
                    // ends.
                    current.clear();
                } else if (name == "rPh") {
                    ++phonetic;
                } else if (name == "t") {
                    inText = !phonetic;
                } else if (name == "sst") {
                    // The count is only a hint; a wrong one costs nothing.
                    m_shared.reserve(std::clamp(toInt(r.attribute("uniqueCount", scratch)), 0, 1 << 20));
                }
            } else if (t == XmlScan::Characters) {
                if (inText)
                    r.appendText(current);
            } else if (r.name() == "si") {
                // Empty items are added as well, because cells refer to these texts by position
                // and a gap would shift all that follow.
                m_shared << (current.isEmpty() ? QString(QLatin1String("")) : QString::fromUtf8(current));
            } else if (r.name() == "rPh") {
                --phonetic;
            } else if (r.name() == "t") {
                inText = false;
            }
        }
    }

    // Which cell styles (xf, by position in cellXfs) show a number as a date.
    void readStyles()
    {
        // Without a style table the list stays empty and numbers remain numbers.
        const QByteArray xml = entry(QStringLiteral("xl/styles.xml"));
        if (xml.isNull())
            return;
        // The format codes come before the cell styles in the file, so they are complete when the
        // first style looks one up.
        QHash<int, QString> codes;
        QXmlStreamReader r(xml);
        // The same xf element also occurs in the list of named styles. Counting those would shift
        // the positions that cells refer to.
        bool inCellXfs = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                if (r.name() == u"numFmt")
                    codes.insert(r.attributes().value(QLatin1String("numFmtId")).toInt(),
                                 r.attributes().value(QLatin1String("formatCode")).toString());
                else if (r.name() == u"cellXfs")
                    inCellXfs = true;
                else if (inCellXfs && r.name() == u"xf") {
                    const int id = r.attributes().value(QLatin1String("numFmtId")).toInt();
                    // An id without a code of its own gives an empty text, and isDateFormat then
                    // goes by the built-in numbers alone.
                    m_dateStyles.push_back(isDateFormat(id, codes.value(id)));
                }
            } else if (r.isEndElement() && r.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
    }

    // Stays open for the life of the object, since grid reads its sheet from the archive on
    // demand.
    zip_t *m_zip = nullptr;
    QStringList m_names;
    QStringList m_targets;
    QStringList m_shared;
    // One entry for each cell style, at the position that a cell's s attribute names.
    std::vector<bool> m_dateStyles;
    bool m_date1904 = false;
};

// Reads the older binary workbook through freexl. The handle is opened in the constructor and kept
// until the destructor, and grid fetches the cells from it.
class XlsImpl : public SheetReader::Impl {
public:
    explicit XlsImpl(const QString &fileName)
    {
        const int rc = freexl_open(QFile::encodeName(fileName).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            m_handle = nullptr;
            throw ReadError(QStringLiteral("无法读取Excel文件(错误%1)").arg(rc));
        }
        unsigned int count = 0;
        freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
        for (unsigned short i = 0; i < count; ++i) {
            const char *name = nullptr;
            freexl_get_worksheet_name(m_handle, i, &name);
            // A sheet without a name still takes its place in the list, so that positions match
            // freexl's sheet numbers.
            m_names << QString::fromUtf8(name ? name : "");
        }
    }
    ~XlsImpl() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    QStringList names() const override { return m_names; }

    std::vector<QVariantList> grid(int index) const override
    {
        // freexl reads dimensions and cells from the sheet selected here. The selection is stored
        // in the shared handle, so this call changes state although grid is const, and two reads
        // on one reader must not overlap.
        if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK)
            throw ReadError(QStringLiteral("工作表[%1]无法读取").arg(m_names.at(index)));
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(m_handle, &rows, &cols);
        std::vector<QVariantList> out(rows);
        for (unsigned int r = 0; r < rows; ++r) {
            QVariantList &row = out[r];
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue cell;
                // Stays null when the cell cannot be fetched or has a type not handled below. It
                // is still appended, which keeps the columns aligned.
                QVariant v;
                if (freexl_get_cell_value(m_handle, r, c, &cell) == FREEXL_OK) {
                    switch (cell.type) {
                    case FREEXL_CELL_INT: v = qlonglong(cell.value.int_value); break;
                    // Seventeen digits are enough to get the same double back. Going through
                    // numberValue turns whole values into integers, so a barcode stored as
                    // 6901234567890.0 comes out as 6901234567890.
                    case FREEXL_CELL_DOUBLE: v = numberValue(QString::number(cell.value.double_value, 'g', 17)); break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME: {
                        // freexl writes the dates it knows by their format as text.
                        const QDateTime dt = dateOfText(QString::fromUtf8(cell.value.text_value));
                        // A date text that dateOfText does not recognise is kept as text, so the
                        // cell is not lost.
                        v = dt.isValid() ? QVariant(dt) : QVariant(QString::fromUtf8(cell.value.text_value));
                        break;
                    }
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_TIME: v = QString::fromUtf8(cell.value.text_value); break;
                    default: break;
                    }
                }
                row << v;
            }
        }
        return out;
    }

private:
    const void *m_handle = nullptr;
    QStringList m_names;
};

} // namespace

// Chooses the backend by content, not by the file's extension. The checks before it give clear
// messages for a missing or unreadable file.
SheetReader::SheetReader(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        throw ReadError(QStringLiteral("文件[%1]不存在").arg(fileName));
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ReadError(f.errorString());
    // A zip archive begins with PK. Anything else, even an empty file, goes to the freexl backend,
    // which throws if it cannot open it. The file is closed first because the backends open it
    // again by name.
    const QByteArray magic = f.read(4);
    f.close();
    if (magic.startsWith("PK"))
        m_impl = std::make_unique<XlsxImpl>(fileName);
    else
        m_impl = std::make_unique<XlsImpl>(fileName);
}

// Defined here, where Impl is complete, because destroying it through the unique pointer needs the
// full type.
SheetReader::~SheetReader() = default;

QStringList SheetReader::sheetNames() const
{
    return m_impl->names();
}

// An empty name selects the first sheet; any other name must match exactly, including case. The
// grid is built anew on each call, and failures arrive as ReadError.
SheetData SheetReader::read(const QString &sheet) const
{
    const QStringList names = m_impl->names();
    if (names.isEmpty())
        throw ReadError(QStringLiteral("工作簿中没有工作表"));
    // indexOf gives -1 for an unknown name, which the check below turns into an error.
    const int index = sheet.isEmpty() ? 0 : int(names.indexOf(sheet));
    if (index < 0)
        throw ReadError(QStringLiteral("工作表[%1]不存在").arg(sheet));
    return fromGrid(m_impl->grid(index));
}

} // namespace excel
