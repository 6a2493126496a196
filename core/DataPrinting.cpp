/*
 * Turns a report data source into a print preview or an Excel workbook, and adapts a dataset to
 * that source interface. Printing builds a table template from the source and renders it;
 * exporting picks a format for each column and then lets the workbook writer fetch cells through a
 * callback. Sources are held by reference or pointer, never copied, so a dataset must outlive its
 * adapter and a source the call that uses it.
 */
#include "DataPrinting.h"

#include "platform/db/Dataset.h"
#include "platform/db/NumberFormats.h"
#include "platform/excel/Workbook.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/TableReport.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <optional>

namespace core {

DatasetSource::DatasetSource(const db::Dataset &ds, QHash<QString, QString> labels) : m_ds(ds), m_labels(std::move(labels)) {}

// Defined here, where db::NumberFormats is a complete type. The header only declares that class,
// and the unique_ptr member needs its full definition to delete it.
DatasetSource::~DatasetSource() = default;

// Answers from the database's description of the column, not from its values. A result without a
// table, or a field index out of range, gives the default format, and so does a column that has no
// scale and is not decimal. A column with a scale that is not decimal counts as a whole number.
report::FieldFormat DatasetSource::fieldFormat(int field) const
{
    using Kind = report::FieldFormat::Kind;
    if (m_ds.table().isEmpty() || field < 0 || field >= m_ds.columnCount())
        return {};
    db::Connection &c = m_ds.connection();
    const QString column = m_ds.columnName(field);
    const int scale = c.columnScale(m_ds.table(), column);
    if (scale < 0 && !c.isDecimalColumn(m_ds.table(), column))
        return {};
    if (!c.isDecimalColumn(m_ds.table(), column))
        return {Kind::Integer, 0};
    // Created at the first decimal column and reused for the rest; the member is mutable because
    // this method is const.
    if (!m_formats)
        m_formats = std::make_unique<db::NumberFormats>(c);
    return {Kind::Decimal, m_formats->decimals(m_ds.table(), column)};
}

int DatasetSource::rowCount() const
{
    // The separate flag matters for an empty selection: setRows with no rows gives 0 rows, not the
    // whole dataset.
    return m_subset ? int(m_rows.size()) : m_ds.rowCount();
}

QStringList DatasetSource::fieldNames() const
{
    return m_ds.columns();
}

int DatasetSource::fieldIndex(const QString &name) const
{
    return m_ds.columnIndex(name);
}

QVariant DatasetSource::value(int row, int field) const
{
    // The row is a position in the selection when there is one: after setRows({4, 1}), row 0 reads
    // dataset row 4. A position past the end of the selection throws std::out_of_range.
    return m_ds.value(at(row), field);
}

QString DatasetSource::label(int field) const
{
    const QString name = m_ds.columnName(field);
    // Compares the titles one by one because a QHash lookup is case-sensitive, while a title
    // should be found whatever the case of the column name.
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return name;
}

void PrintDataSet(QWidget *parent, const QString &title, const QString &pageHeader, const QString &pageFooter,
                  int headerAlign, int titleAlign, bool landscape, int paperCode, const report::DataSource &data)
{
    report::TableOptions o;
    o.title = title;
    o.pageHeader = pageHeader;
    o.pageFooter = pageFooter;
    o.headerAlign = report::alignFromCode(headerAlign);
    o.titleAlign = report::alignFromCode(titleAlign);
    o.landscape = landscape;
    o.paperCode = paperCode;
    report::RenderInput in;
    // Only the address is stored, so the source must stay alive until render has returned.
    in.lines = &data;
    report::showPreview(parent, report::render(report::tableTemplate(data, o), in), title);
}

namespace {

// The column's format follows what the source knows of the column; only
// where it knows nothing do the values decide, all of them, not the first:
// SQLite hands a whole amount back as an integer and dates as ISO text.
excel::Column exportColumn(const report::DataSource &data, int field)
{
    using Kind = report::FieldFormat::Kind;
    const report::FieldFormat f = data.fieldFormat(field);
    switch (f.kind) {
    // A negative number of places is raised to 0.
    case Kind::Decimal: return {data.label(field), excel::ColumnKind::Float, std::max(0, f.places)};
    case Kind::Integer: return {data.label(field), excel::ColumnKind::Integer};
    case Kind::Date: return {data.label(field), excel::ColumnKind::Date};
    case Kind::DateTime: return {data.label(field), excel::ColumnKind::DateTime};
    case Kind::Text: return {data.label(field), excel::ColumnKind::Text};
    case Kind::Unknown: break;
    }
    // Both patterns are anchored, so the whole text must be a date: "2024-01-05" qualifies,
    // "2024-01-05 noon" stays text. Being static, they are compiled once.
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}:\\d{2}$"));
    std::optional<excel::ColumnKind> kind;
    for (int r = 0; r < data.rowCount(); ++r) {
        const QVariant v = data.value(r, field);
        // Nulls and empty texts have no say, so gaps do not turn a number column into text. A
        // column with nothing but gaps ends up as Text.
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            continue;
        excel::ColumnKind k = excel::kindOf(v);
        if (k == excel::ColumnKind::Text) {
            const QString s = v.toString();
            k = date.match(s).hasMatch() ? excel::ColumnKind::Date
                : dateTime.match(s).hasMatch() ? excel::ColumnKind::DateTime
                                               : excel::ColumnKind::Text;
        }
        if (!kind)
            kind = k;
        else if (*kind != k) {
            // Merges differing kinds to one that holds both: 5 followed by 2.5 gives Float, a date
            // and a date with time in either order give DateTime, and a number beside a date gives
            // Text.
            const bool numbers = (*kind == excel::ColumnKind::Integer || *kind == excel::ColumnKind::Float)
                && (k == excel::ColumnKind::Integer || k == excel::ColumnKind::Float);
            kind = numbers ? excel::ColumnKind::Float
                : (*kind == excel::ColumnKind::Date && k == excel::ColumnKind::DateTime) ? k
                : (*kind == excel::ColumnKind::DateTime && k == excel::ColumnKind::Date) ? *kind
                                                                                         : excel::ColumnKind::Text;
        }
        // Text cannot change back to another kind, so the remaining rows need not be read.
        if (*kind == excel::ColumnKind::Text)
            break;
    }
    return {data.label(field), kind.value_or(excel::ColumnKind::Text)};
}

} // namespace

void TCovExcel::Export() const
{
    if (!DataSet)
        throw std::runtime_error("没有可以导出的数据！");
    excel::Sheet s;
    s.title = Title;
    s.titleFont = TitleFontName;
    s.titleSize = TitleFontSize;
    const int fields = int(DataSet->fieldNames().size());
    for (int f = 0; f < fields; ++f)
        s.columns.push_back(exportColumn(*DataSet, f));
    s.rowCount = DataSet->rowCount();
    const report::DataSource &d = *DataSet;
    // The sheet gets a function, not a copy of the cells. It refers to the source, which stays
    // valid because the workbook is written before this method returns.
    s.value = [&d](int row, int col) { return d.value(row, col); };
    excel::writeWorkbook(FileName, s);
}

bool ExportToExcel(QWidget *parent, const report::DataSource &data, const QString &title, const QString &fontName,
                   double fontSize)
{
    QString file = ui::dialogs().chooseFile(parent, true, QStringLiteral("另存为"), QDir::homePath(),
                                            QStringLiteral("Excel files (*.xlsx)|*.xlsx"), title + QStringLiteral(".xlsx"));
    // Cancelling returns false without a message; a failed export returns false after showing one.
    if (file.isEmpty())
        return false;
    // "list" becomes "list.xlsx", "list.XLSX" is kept, and "list.xls" becomes "list.xls.xlsx".
    if (!file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xlsx");
    TCovExcel x;
    x.FileName = file;
    x.DataSet = &data;
    x.Title = title;
    x.TitleFontName = fontName;
    x.TitleFontSize = fontSize;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        x.Export();
    } catch (const std::exception &e) {
        // Override cursors stack, so each path must restore exactly once. Here it happens before
        // the message, which would otherwise appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        ui::showFailure(parent, QStringLiteral("导出"), QString::fromUtf8(e.what()));
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

} // namespace core
