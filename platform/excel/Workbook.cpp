/*
 * Writes a table into an .xlsx workbook with libxlsxwriter and, when cells held empty texts,
 * patches the saved file with libzip. writeWorkbook drives it: it measures the column widths,
 * creates the styles, writes title, labels and records from top to bottom, closes the workbook and
 * then hands the style numbers of the empty texts to markEmptyTexts. The callback sheet.value is
 * asked twice for a cell, once to measure and once to write, so it has to give the same answer
 * both times. Library errors are turned into std::runtime_error by check and fail, and the output
 * file is removed on the way out.
 */
#include "Workbook.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <stdexcept>
#include <QSet>
#include <xlsxwriter.h>
#include <zip.h>

namespace excel {

QString numberFormat(ColumnKind kind, int places)
{
    switch (kind) {
    case ColumnKind::Date: return QStringLiteral("yyyy-mm-dd");
    case ColumnKind::DateTime: return QStringLiteral("yyyy-mm-dd hh:mm:ss");
    case ColumnKind::Time: return QStringLiteral("hh:mm:ss");
    case ColumnKind::Float:
        // Two places give "0." plus "00"; with none the point has to go too, or a whole number
        // would show as "5.".
        return places > 0 ? QStringLiteral("0.") + QString(places, QLatin1Char('0')) : QStringLiteral("0");
    // In an Excel format "_ " leaves a gap as wide as a space after the number.
    case ColumnKind::Integer: return QStringLiteral("0_ ");
    case ColumnKind::Text: break;
    }
    return QStringLiteral("@");
}

// Goes by the stored type and not by the content: a QString holding "2026-12-05" is Text, and so
// is an invalid variant.
ColumnKind kindOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return ColumnKind::Date;
    case QMetaType::QDateTime: return ColumnKind::DateTime;
    case QMetaType::QTime: return ColumnKind::Time;
    case QMetaType::Double: case QMetaType::Float: return ColumnKind::Float;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::UShort:
        return ColumnKind::Integer;
    default: return ColumnKind::Text;
    }
}

namespace {

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

void check(lxw_error e, const char *where)
{
    if (e != LXW_NO_ERROR)
        fail(QStringLiteral("导出Excel失败（%1）：%2").arg(QLatin1String(where), QString::fromUtf8(lxw_strerror(e))));
}

// Takes the clock time as dt holds it, without a time zone change. Milliseconds go into the
// fraction of the seconds, so 5 s 250 ms becomes 5.25.
lxw_datetime toLxw(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second()) + t.msec() / 1000.0};
}

// Width in characters as a spreadsheet counts them: a Chinese character two.
int displayWidth(const QString &s)
{
    int w = 0;
    // Code units from 0x2E80 up count two, so "ID编号" is 1 + 1 + 2 + 2 = 6.
    for (QChar c : s)
        w += c.unicode() < 0x2E80 ? 1 : 2;
    return w;
}

// Used for measuring only; its formats have to match the look numberFormat gives, or the fitted
// widths would be off. Integer and Text take the variant's own text.
QString cellText(const QVariant &v, const Column &c)
{
    switch (c.kind) {
    case ColumnKind::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ColumnKind::DateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ColumnKind::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    // With two places 3.14159 is measured as "3.14", four wide. Negative places count as none, as
    // in numberFormat.
    case ColumnKind::Float: return QString::number(v.toDouble(), 'f', std::max(0, c.places));
    default: return v.toString();
    }
}

bool isEmptyText(const QVariant &v)
{
    return (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        || (v.typeId() == QMetaType::QByteArray && v.toByteArray().isEmpty());
}

// The writer keeps no empty texts (it writes them blank): cells written
// blank in the marked styles become inline empty texts in the sheet.
void markEmptyTexts(const QString &fileName, const QSet<int> &styles)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(fileName).constData(), 0, &error);
    if (!z)
        fail(QStringLiteral("不能打开文件%1").arg(fileName));
    // writeWorkbook adds a single worksheet, so its cells are in this part.
    const char *entry = "xl/worksheets/sheet1.xml";
    zip_stat_t st;
    zip_stat_init(&st);
    // The stat supplies the unpacked size that the read below needs; if either call fails, f is
    // null.
    zip_file_t *f = zip_stat(z, entry, 0, &st) == 0 ? zip_fopen(z, entry, 0) : nullptr;
    if (!f) {
        // Discarding closes the archive without writing, so the file on disk stays as it was.
        zip_discard(z);
        fail(QStringLiteral("不能读取文件%1").arg(fileName));
    }
    // The bytes may start uninitialized because a short read is refused before they are used.
    QByteArray xml(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(f, xml.data(), st.size);
    zip_fclose(f);
    if (got != zip_int64_t(st.size)) {
        zip_discard(z);
        fail(QStringLiteral("不能读取文件%1").arg(fileName));
    }
    QByteArray out;
    out.reserve(xml.size() + 1024);
    // Start of the input not yet copied to out; bytes before it have been copied, changed or not.
    qsizetype at = 0;
    for (;;) {
        // The pattern includes the r attribute, so column definitions, whose element name also
        // begins with c, are not matched.
        const qsizetype c = xml.indexOf("<c r=\"", at);
        if (c < 0)
            break;
        const qsizetype end = xml.indexOf('>', c);
        if (end < 0)
            break;
        out.append(xml.constData() + at, c - at);
        const QByteArray cell = xml.mid(c, end + 1 - c);
        const qsizetype s = cell.indexOf(" s=\"");
        bool marked = false;
        // A cell with content has child elements, so only a start tag that closes itself can be a
        // blank one.
        if (cell.endsWith("/>") && s > 0) {
            // Skips the four characters of the pattern to reach the number: s="12" gives 12.
            const qsizetype q = cell.indexOf('"', s + 4);
            marked = q > 0 && styles.contains(cell.mid(s + 4, q - s - 4).toInt());
        }
        // The closing two characters are cut off and an inline text is put in their place. A blank
        // B3 in style 7 keeps its r and s attributes and gains the type inlineStr with an empty
        // text inside.
        if (marked)
            out += cell.left(cell.size() - 2) + " t=\"inlineStr\"><is><t></t></is></c>";
        else
            out += cell;
        at = end + 1;
    }
    // What follows the last cell, such as the merged ranges, is copied unchanged.
    out.append(xml.constData() + at, xml.size() - at);
    // The buffer must live until zip_close has written it.
    zip_source_t *src = zip_source_buffer(z, out.constData(), zip_uint64_t(out.size()), 0);
    // The archive takes over src only when the add succeeds; after a failure it still has to be
    // freed here.
    if (!src || zip_file_add(z, entry, src, ZIP_FL_OVERWRITE) < 0) {
        if (src)
            zip_source_free(src);
        zip_discard(z);
        fail(QStringLiteral("不能写入文件%1").arg(fileName));
    }
    // A failed zip_close leaves the archive open, so it must still be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        fail(QStringLiteral("不能写入文件%1").arg(fileName));
    }
}

// Turns the value of a date column into a datetime; a date alone gets midnight. The result is
// invalid when a text holds no date, which the caller has to test.
QDateTime asDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    // The first 19 characters end at the seconds, so "2026-12-05 09:07:30.500" is read as
    // 09:07:30.
    QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

} // namespace

void writeWorkbook(const QString &fileName, const Sheet &sheet)
{
    const int n = int(sheet.columns.size());
    // Refused before the file is created, so an existing file of that name is left alone.
    if (n == 0)
        fail(QStringLiteral("没有可以导出的列！"));
    // Widths first: with streamed rows the columns must be set before any row.
    std::vector<int> widths(n);
    // Starting from the labels keeps a heading readable over short values. The title is not
    // measured, as it spans the columns.
    for (int c = 0; c < n; ++c)
        widths[c] = displayWidth(sheet.columns[c].label);
    for (int r = 0; r < sheet.rowCount; ++r)
        for (int c = 0; c < n; ++c) {
            const QVariant v = sheet.value(r, c);
            if (!v.isNull())
                widths[c] = std::max(widths[c], displayWidth(cellText(v, sheet.columns[c])));
        }

    const QByteArray file = QFile::encodeName(fileName);
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one begins, so rows must be written in ascending
    // order and cannot be returned to.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    if (!wb)
        fail(QStringLiteral("不能创建文件%1").arg(fileName));
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);

    const QByteArray fontName = sheet.titleFont.toUtf8();
    // Formats belong to the workbook and are freed with it, so none may be touched after
    // workbook_close.
    lxw_format *titleFormat = workbook_add_format(wb);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
    format_set_font_name(titleFormat, fontName.constData());
    format_set_font_size(titleFormat, sheet.titleSize);
    lxw_format *labelFormat = workbook_add_format(wb);
    format_set_border(labelFormat, LXW_BORDER_THIN);
    std::vector<lxw_format *> formats(n);
    std::vector<QByteArray> numFormats(n);
    for (int c = 0; c < n; ++c) {
        formats[c] = workbook_add_format(wb);
        numFormats[c] = numberFormat(sheet.columns[c].kind, sheet.columns[c].places).toUtf8();
        format_set_num_format(formats[c], numFormats[c].constData());
        format_set_border(formats[c], LXW_BORDER_THIN);
        // Two characters of margin, at most 80 in total: a width of 10 gives 12, a width of 200
        // gives 80.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(80, widths[c] + 2), nullptr);
    }

    // Empty texts get a style of their own per column, found again after the save.
    std::vector<lxw_format *> emptyFormats(n, nullptr);
    // Creates the style at the first empty text of a column. Without any, emptyStyles stays empty
    // and the second pass over the file is skipped.
    const auto emptyFormat = [&](int c) {
        if (!emptyFormats[c]) {
            emptyFormats[c] = workbook_add_format(wb);
            format_set_num_format(emptyFormats[c], numFormats[c].constData());
            format_set_border(emptyFormats[c], LXW_BORDER_THIN);
            // Keeps the style apart from the column's own (an empty cell
            // shows no alignment); its number is fixed now, before the rows.
            format_set_align(emptyFormats[c], LXW_ALIGN_LEFT);
            lxw_format_get_xf_index(emptyFormats[c]);
        }
        return emptyFormats[c];
    };
    // Ends the export on an error. The close comes before the removal because closing frees the
    // workbook and may still write the file; check then throws the first error, not one from the
    // close.
    const auto done = [&](lxw_error e, const char *where) {
        if (e != LXW_NO_ERROR) {
            workbook_close(wb);
            QFile::remove(fileName);
            check(e, where);
        }
    };
    const QByteArray title = sheet.title.toUtf8();
    // The height follows the font: size 18 gives a row of 28.8 points.
    done(worksheet_set_row(ws, 0, sheet.titleSize * 1.6, titleFormat), "title");
    // The library refuses to merge a single cell, so a table of one column gets a plain title
    // cell.
    if (n > 1)
        done(worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(n - 1), title.constData(), titleFormat), "title");
    else
        done(worksheet_write_string(ws, 0, 0, title.constData(), titleFormat), "title");
    for (int c = 0; c < n; ++c)
        done(worksheet_write_string(ws, 1, lxw_col_t(c), sheet.columns[c].label.toUtf8().constData(), labelFormat), "labels");
    for (int r = 0; r < sheet.rowCount; ++r) {
        // Title and labels take rows 0 and 1, so record 0 goes to row 2, which Excel shows as 3.
        const lxw_row_t row = lxw_row_t(r + 2);
        for (int c = 0; c < n; ++c) {
            const QVariant v = sheet.value(r, c);
            const lxw_col_t col = lxw_col_t(c);
            lxw_error e = LXW_NO_ERROR;
            // Null has to be tested before the kinds, or a missing number would be written as 0.
            if (v.isNull() || !v.isValid()) {
                e = worksheet_write_blank(ws, row, col, formats[c]);
            } else if (isEmptyText(v)) {
                e = worksheet_write_blank(ws, row, col, emptyFormat(c));
            } else {
                switch (sheet.columns[c].kind) {
                case ColumnKind::Float:
                case ColumnKind::Integer:
                    e = worksheet_write_number(ws, row, col, v.toDouble(), formats[c]);
                    break;
                case ColumnKind::Date:
                case ColumnKind::DateTime: {
                    const QDateTime dt = asDateTime(v);
                    // Earlier dates go in as text in the column's style: 1899-12-31 becomes
                    // "1899-12-31".
                    if (dt.isValid() && dt.date().year() >= 1900) {
                        lxw_datetime x = toLxw(dt);
                        e = worksheet_write_datetime(ws, row, col, &x, formats[c]);
                    } else if (dt.isValid()) {
                        const QString text = sheet.columns[c].kind == ColumnKind::Date
                                                 ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                                 : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                        e = worksheet_write_string(ws, row, col, text.toUtf8().constData(), formats[c]);
                    } else {
                        // A value that cannot be read as a date is kept as its own text instead of
                        // being lost.
                        e = worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), formats[c]);
                    }
                    break;
                }
                case ColumnKind::Time: {
                    const QTime t = v.toTime();
                    // With a zero date the library stores just the fraction of a day, 12:00:00 as
                    // 0.5. Whole seconds are enough for the format hh:mm:ss.
                    lxw_datetime x{0, 0, 0, t.hour(), t.minute(), double(t.second())};
                    e = worksheet_write_datetime(ws, row, col, &x, formats[c]);
                    break;
                }
                case ColumnKind::Text:
                    e = worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), formats[c]);
                    break;
                }
            }
            done(e, "rows");
        }
    }
    worksheet_activate(ws);
    // Collected before the close, which frees the formats the numbers are read from.
    QSet<int> emptyStyles;
    for (lxw_format *f : emptyFormats)
        if (f)
            emptyStyles.insert(lxw_format_get_xf_index(f));
    // Closing writes the file and frees the workbook even when it fails, so the error path has
    // only the file to remove.
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        QFile::remove(fileName);
        check(e, "save");
    }
    if (!emptyStyles.isEmpty()) {
        // The patch needs the finished file. If it fails the file is removed too, and the caller
        // gets the original exception.
        try {
            markEmptyTexts(fileName, emptyStyles);
        } catch (...) {
            QFile::remove(fileName);
            throw;
        }
    }
}

} // namespace excel
