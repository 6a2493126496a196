// Any result printed as a plain table or exported to an Excel workbook, and
// the data sources that let a dataset or a grid's model feed the report
// engine and the exporter.
#pragma once

#include "platform/report/DataSource.h"

#include <QHash>
#include <vector>
#include <QString>
#include <memory>

class QWidget;

namespace db {
class Dataset;
class NumberFormats;
}

namespace core {

// A dataset as a report source; titles default to the field names. Number
// columns of its table show the account set's places (GG_TB_XS, else two).
class DatasetSource : public report::DataSource {
public:
    explicit DatasetSource(const db::Dataset &ds, QHash<QString, QString> labels = {});
    // Only these dataset rows, in this order (a stocktake prints its
    // selected lines).
    void setRows(std::vector<int> rows) { m_rows = std::move(rows); m_subset = true; }
    ~DatasetSource() override;
    int rowCount() const override;
    QStringList fieldNames() const override;
    int fieldIndex(const QString &name) const override;
    QVariant value(int row, int field) const override;
    QString label(int field) const override;
    report::FieldFormat fieldFormat(int field) const override;

private:
    int at(int row) const { return m_subset ? m_rows.at(size_t(row)) : row; }
    const db::Dataset &m_ds;
    QHash<QString, QString> m_labels;
    std::vector<int> m_rows;
    bool m_subset = false;
    mutable std::unique_ptr<db::NumberFormats> m_formats;
};

// Title, optional page header, footer (the page number is added), the two
// alignments (0 left, 1 centred, else right), orientation and paper number
// (9 A4); shows the table in the print preview, from which it is printed.
void PrintDataSet(QWidget *parent, const QString &title, const QString &pageHeader, const QString &pageFooter,
                  int headerAlign, int titleAlign, bool landscape, int paperCode, const report::DataSource &data);

// The workbook exporter: set the properties, then Export (throws
// std::runtime_error; nothing is kept on failure).
class TCovExcel {
public:
    QString FileName;
    const report::DataSource *DataSet = nullptr;
    QString Title;
    QString TitleFontName = QStringLiteral("黑体");
    double TitleFontSize = 18;
    void Export() const;
};

// Asks for the file ("另存为"), then exports with the wait cursor; a failure
// is shown. False when cancelled or failed.
bool ExportToExcel(QWidget *parent, const report::DataSource &data, const QString &title, const QString &fontName,
                   double fontSize);

} // namespace core
