#include "Workbook.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <stdexcept>
#include <xlsxwriter.h>

namespace excel {

QString numberFormat(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Date: return QStringLiteral("yyyy-mm-dd");
    case ColumnKind::DateTime: return QStringLiteral("yyyy-mm-dd hh:mm:ss");
    case ColumnKind::Time: return QStringLiteral("hh:mm:ss");
    case ColumnKind::Float: return QStringLiteral("0.00");
    case ColumnKind::Integer: return QStringLiteral("0_ ");
    case ColumnKind::Text: break;
    }
    return QStringLiteral("@");
}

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
    for (QChar c : s)
        w += c.unicode() < 0x2E80 ? 1 : 2;
    return w;
}

QString cellText(const QVariant &v, ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ColumnKind::DateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ColumnKind::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case ColumnKind::Float: return QString::number(v.toDouble(), 'f', 2);
    default: return v.toString();
    }
}

QDateTime asDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

} // namespace

void writeWorkbook(const QString &fileName, const Sheet &sheet)
{
    const int n = int(sheet.columns.size());
    if (n == 0)
        fail(QStringLiteral("没有可以导出的列！"));
    // Widths first: with streamed rows the columns must be set before any row.
    std::vector<int> widths(n);
    for (int c = 0; c < n; ++c)
        widths[c] = displayWidth(sheet.columns[c].label);
    for (int r = 0; r < sheet.rowCount; ++r)
        for (int c = 0; c < n; ++c) {
            const QVariant v = sheet.value(r, c);
            if (!v.isNull())
                widths[c] = std::max(widths[c], displayWidth(cellText(v, sheet.columns[c].kind)));
        }

    const QByteArray file = QFile::encodeName(fileName);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    if (!wb)
        fail(QStringLiteral("不能创建文件%1").arg(fileName));
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);

    const QByteArray fontName = sheet.titleFont.toUtf8();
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
        numFormats[c] = numberFormat(sheet.columns[c].kind).toUtf8();
        format_set_num_format(formats[c], numFormats[c].constData());
        format_set_border(formats[c], LXW_BORDER_THIN);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(80, widths[c] + 2), nullptr);
    }

    const auto done = [&](lxw_error e, const char *where) {
        if (e != LXW_NO_ERROR) {
            workbook_close(wb);
            QFile::remove(fileName);
            check(e, where);
        }
    };
    const QByteArray title = sheet.title.toUtf8();
    done(worksheet_set_row(ws, 0, sheet.titleSize * 1.6, titleFormat), "title");
    if (n > 1)
        done(worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(n - 1), title.constData(), titleFormat), "title");
    else
        done(worksheet_write_string(ws, 0, 0, title.constData(), titleFormat), "title");
    for (int c = 0; c < n; ++c)
        done(worksheet_write_string(ws, 1, lxw_col_t(c), sheet.columns[c].label.toUtf8().constData(), labelFormat), "labels");
    for (int r = 0; r < sheet.rowCount; ++r) {
        const lxw_row_t row = lxw_row_t(r + 2);
        for (int c = 0; c < n; ++c) {
            const QVariant v = sheet.value(r, c);
            const lxw_col_t col = lxw_col_t(c);
            lxw_error e = LXW_NO_ERROR;
            if (v.isNull() || !v.isValid()) {
                e = worksheet_write_blank(ws, row, col, formats[c]);
            } else {
                switch (sheet.columns[c].kind) {
                case ColumnKind::Float:
                case ColumnKind::Integer:
                    e = worksheet_write_number(ws, row, col, v.toDouble(), formats[c]);
                    break;
                case ColumnKind::Date:
                case ColumnKind::DateTime: {
                    const QDateTime dt = asDateTime(v);
                    if (dt.isValid()) {
                        lxw_datetime x = toLxw(dt);
                        e = worksheet_write_datetime(ws, row, col, &x, formats[c]);
                    } else {
                        e = worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), formats[c]);
                    }
                    break;
                }
                case ColumnKind::Time: {
                    const QTime t = v.toTime();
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
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        QFile::remove(fileName);
        check(e, "save");
    }
}

} // namespace excel
