// Reading a worksheet for import: the sheets of a workbook (.xlsx through
// its zip parts, .xls through freexl), the first row as column headers and
// the rows below as values. Cells come back as numbers or texts the way the
// file stores them; missing cells are null, a text cell holding nothing is
// the empty text (not a null string).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

namespace excel {

class ReadError : public std::runtime_error {
public:
    explicit ReadError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

struct SheetData {
    QStringList headers;              // row 1, trimmed
    std::vector<QVariantList> rows;   // row 2 on, each as wide as headers
    // The sheet's row number (from 1) of rows[i].
    int rowNumber(int i) const { return i + 2; }
    // Position of a header (exact, after trimming), or -1.
    int column(const QString &header) const { return headers.indexOf(header.trimmed()); }
};

class SheetReader {
public:
    // Opens the workbook; throws ReadError with the reason.
    explicit SheetReader(const QString &fileName);
    ~SheetReader();
    SheetReader(const SheetReader &) = delete;
    SheetReader &operator=(const SheetReader &) = delete;

    QStringList sheetNames() const;
    // Reads one sheet (by name; an empty name takes the first). Rows after
    // the last non-empty one are dropped. Throws ReadError.
    SheetData read(const QString &sheet = {}) const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Column letters of a cell reference ("AB12") as a position from 0; -1 when none.
int columnOfReference(QStringView ref);

} // namespace excel
