#include "DataPrinting.h"

#include "platform/db/Dataset.h"
#include "platform/excel/Workbook.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/TableReport.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>

namespace core {

DatasetSource::DatasetSource(const db::Dataset &ds, QHash<QString, QString> labels) : m_ds(ds), m_labels(std::move(labels)) {}

int DatasetSource::rowCount() const
{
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
    return m_ds.value(at(row), field);
}

QString DatasetSource::label(int field) const
{
    const QString name = m_ds.columnName(field);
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
    in.lines = &data;
    report::showPreview(parent, report::render(report::tableTemplate(data, o), in), title);
}

namespace {

// SQLite hands dates back as ISO text; such columns still export as dates.
excel::ColumnKind columnKind(const report::DataSource &data, int field)
{
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}:\\d{2}$"));
    for (int r = 0; r < data.rowCount(); ++r) {
        const QVariant v = data.value(r, field);
        if (v.isNull())
            continue;
        const excel::ColumnKind k = excel::kindOf(v);
        if (k != excel::ColumnKind::Text)
            return k;
        const QString s = v.toString();
        if (date.match(s).hasMatch())
            return excel::ColumnKind::Date;
        if (dateTime.match(s).hasMatch())
            return excel::ColumnKind::DateTime;
        return k;
    }
    return excel::ColumnKind::Text;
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
        s.columns.push_back({DataSet->label(f), columnKind(*DataSet, f)});
    s.rowCount = DataSet->rowCount();
    const report::DataSource &d = *DataSet;
    s.value = [&d](int row, int col) { return d.value(row, col); };
    excel::writeWorkbook(FileName, s);
}

bool ExportToExcel(QWidget *parent, const report::DataSource &data, const QString &title, const QString &fontName,
                   double fontSize)
{
    QString file = ui::dialogs().chooseFile(parent, true, QStringLiteral("另存为"), QDir::homePath(),
                                            QStringLiteral("Excel files (*.xlsx)|*.xlsx"), title + QStringLiteral(".xlsx"));
    if (file.isEmpty())
        return false;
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
        QApplication::restoreOverrideCursor();
        ui::showFailure(parent, QStringLiteral("导出"), QString::fromUtf8(e.what()));
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

} // namespace core
