// The rules of the print-format windows, without widgets: the values of the
// per-kind setup dialog and where they are stored (PrintFormat.ini for an
// operator, the catalogue row for the administrator), the catalogue's save
// that loads the format files into it, and opening a format file in the
// editor of its kind.
#pragma once

#include "core/PrintFormats.h"
#include "platform/db/Dataset.h"

#include <QDateTime>
#include <memory>

class QWidget;
class TFormDM;

namespace queries {

struct SetupValues {
    QString fileName;
    bool preview = false;
    QString allRows;
    QString allCopies;
};

class PrintFormatSetup {
public:
    PrintFormatSetup(TFormDM &dm, core::FormatGroup g, const QString &code);

    bool hasRow() const { return m_row.rowCount() > 0; }
    bool admin() const { return m_admin; }
    const QString &fullName() const { return m_fullName; }
    bool linesOption() const;
    bool copiesOption() const;
    QString caption() const;
    QString designFolder() const;
    const SetupValues &values() const { return m_values; }
    // The file the design button opens for the current name.
    QString designFile(const QString &name) const;
    // Keeps the values where they belong; throws db::DbError when the
    // catalogue row cannot be written (nothing is kept then).
    void store(const SetupValues &v);

private:
    TFormDM &m_dm;
    core::FormatGroup m_group;
    QString m_code;
    bool m_admin = false;
    QString m_fullName;
    db::Dataset m_row;
    SetupValues m_values;
};

// Loads every existing file of rows `fromRow` to the last into FileData and
// stamps AddDate; returns how many were loaded. The caller writes the rows.
int loadCatalogueFiles(db::Dataset &rows, int fromRow, const QDateTime &now, const QString &programFolder, core::FormatGroup g);

// Filter of the file choosers; the receipt type only for documents.
QString formatFileFilter(core::FormatGroup g);
// Opens the format file in its editor (the report designer, or the
// receipt-format editor for documents whose file is no report), or shows
// that it does not exist.
void designFormat(QWidget *parent, core::FormatGroup g, const QString &fullName, const QString &file);

} // namespace queries
