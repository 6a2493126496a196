// Reading a worksheet for import: the sheets of a workbook (.xlsx through
// its zip parts, .xls through freexl), the first row as column headers and
// the rows below as values. Cells come back as numbers or texts the way the
// file stores them, and a number shown as a date (by its number format) as
// that date (QDateTime, local); missing cells are null, a text cell holding
// nothing is the empty text (not a null string).
#pragma once

#include <QDateTime>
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

// True when a number format shows a date or a time: one of the built-in
// date formats, or a format code with date or time letters outside its
// quoted texts, escapes and brackets.
bool isDateFormat(int numFmtId, const QString &formatCode);
// The date of a serial day number (1900 system: 1 is 1900-01-01 and the
// nonexistent 1900-02-29 is 60; 1904 system: 0 is 1904-01-01), fractions as
// the time to the second.
QDateTime dateOfSerial(double serial, bool from1904 = false);
// A cell's value as text: whole numbers without a point, other numbers with
// the 15 digits Excel shows, dates "yyyy-MM-dd" with " HH:mm:ss" when they have a time.
QString cellText(const QVariant &v);
// A date written as text: "2026-12-05", "2026/12/5", "2026.12.5",
// "2026年12月5日", each with an optional time "9:07" or "09:07:30"; an
// invalid datetime when the text is none.
QDateTime dateOfText(const QString &text);

} // namespace excel
