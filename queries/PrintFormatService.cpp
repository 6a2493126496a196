/*
 * Reads, edits and stores the print-format settings of one document kind or report, and opens the
 * format file they name. PrintFormatSetup loads the catalogue row first and then lets
 * PrintFormat.ini override it for an operator; store() takes the same split and writes either the
 * ini or the row. The administrator's path also pulls the contents of the format file into the
 * row, through loadCatalogueFiles, which the catalogue window shares. designFormat works on the
 * file itself and saves no settings, so it can run before anything is stored.
 */
#include "PrintFormatService.h"

#include "SetupXPFormatForm.h"
#include "core/DMForm.h"
#include "platform/report/Designer.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace queries {

// The row is looked up by ShortName but written back by its ID key. When the code has no catalogue
// row, the full name stays empty and the values start from blanks, a preview that is off and one
// copy.
PrintFormatSetup::PrintFormatSetup(TFormDM &dm, core::FormatGroup g, const QString &code)
    : m_dm(dm), m_group(g), m_code(code), m_row(dm.MainConnection, core::catalogueTable(g), {QStringLiteral("ID")})
{
    m_admin = dm.Login.LoginName.toLower() == QLatin1String("admin");
    m_row.load(QStringLiteral("select * from %1 where ShortName=?").arg(core::catalogueTable(g)), {code});
    QString catalogueFile, rows, copies;
    bool cataloguePreview = false;
    if (hasRow()) {
        m_fullName = m_row.value(0, QStringLiteral("FullName")).toString().trimmed();
        catalogueFile = m_row.value(0, QStringLiteral("FileName")).toString();
        cataloguePreview = isTrueFlag(m_row.value(0, QStringLiteral("Preview")));
        if (g == core::FormatGroup::Bills) {
            rows = m_row.value(0, QStringLiteral("AllRows")).toString();
            copies = m_row.value(0, QStringLiteral("AllCopies")).toString();
        }
    }
    // Covers a missing row, an empty column and the report group, whose row is not asked for
    // copies.
    if (copies.isEmpty())
        copies = QStringLiteral("1");
    ini::IniFile &ini = *dm.PrintFormatIni;
    if (m_admin) {
        m_values.fileName = catalogueFile;
        m_values.preview = cataloguePreview;
    } else {
        // The catalogue value is passed as the default, so an operator who has no entry for this
        // kind sees the global format until one is written.
        m_values.fileName = ini.readString(code, QStringLiteral("FileName"), catalogueFile);
        m_values.preview = ini.readBool(code, QStringLiteral("Preview"), cataloguePreview);
    }
    m_values.allRows = ini.readString(code, QStringLiteral("AllRows"), rows);
    m_values.allCopies = ini.readString(code, QStringLiteral("AllCopies"), copies);
}

// The dialog asks this before it creates the field and store() asks it before it writes the value,
// so a kind without the option never gets an AllRows entry from here.
bool PrintFormatSetup::linesOption() const
{
    return m_group == core::FormatGroup::Bills && core::hasLinesOption(m_code);
}

bool PrintFormatSetup::copiesOption() const
{
    return m_group == core::FormatGroup::Bills && core::hasCopiesOption(m_code);
}

QString PrintFormatSetup::caption() const
{
    return QStringLiteral("<<") + m_fullName + QStringLiteral(">>打印格式设置")
        + (m_admin ? QStringLiteral(" ( 全局打印格式 )") : QStringLiteral(" ( 自定义打印格式 )"));
}

QString PrintFormatSetup::designFolder() const
{
    return core::designFolder(m_dm.programFolder(), m_group, m_fullName);
}

QString PrintFormatSetup::designFile(const QString &name) const
{
    return core::designFile(m_dm.programFolder(), m_group, m_fullName, name);
}

// An operator's values go to the ini as typed and the method returns before it reaches the
// catalogue, so global formats stay as they are. The administrator's values go to the row, where
// lines and copies must be whole numbers.
void PrintFormatSetup::store(const SetupValues &v)
{
    if (!m_admin) {
        ini::IniFile &ini = *m_dm.PrintFormatIni;
        ini.writeString(m_code, QStringLiteral("FileName"), v.fileName);
        ini.writeBool(m_code, QStringLiteral("Preview"), v.preview);
        if (linesOption())
            ini.writeString(m_code, QStringLiteral("AllRows"), v.allRows);
        if (copiesOption())
            ini.writeString(m_code, QStringLiteral("AllCopies"), v.allCopies);
        return;
    }
    // A kind without a catalogue row keeps nothing.
    if (!hasRow() || m_row.value(0, QStringLiteral("ID")).toInt() <= 0)
        return;
    m_row.setValue(0, QStringLiteral("FileName"), v.fileName);
    // The flag is kept as the letter T or F, which the constructor turns back into a bool through
    // isTrueFlag.
    m_row.setValue(0, QStringLiteral("Preview"), v.preview ? QStringLiteral("T") : QStringLiteral("F"));
    bool ok = false;
    if (linesOption()) {
        const int rows = v.allRows.trimmed().toInt(&ok);
        // Text that is no number leaves the column as it was: " 12 " stores 12, while "" or "12a"
        // keeps the earlier value.
        if (ok)
            m_row.setValue(0, QStringLiteral("AllRows"), rows);
    }
    if (copiesOption()) {
        const int copies = v.allCopies.trimmed().toInt(&ok);
        if (ok)
            m_row.setValue(0, QStringLiteral("AllCopies"), copies);
    }
    // Has to follow the setting of FileName, because the file to read is found from the row's own
    // name, and precede applyChanges, so that name and contents are written together.
    loadCatalogueFiles(m_row, 0, m_dm.GetServerNow(), m_dm.programFolder(), m_group);
    m_row.applyChanges();
}

int loadCatalogueFiles(db::Dataset &rows, int fromRow, const QDateTime &now, const QString &programFolder, core::FormatGroup g)
{
    int loaded = 0;
    // The catalogue window passes -1 for an empty list; it is clamped to 0 and the loop then finds
    // no row.
    for (int r = std::max(0, fromRow); r < rows.rowCount(); ++r) {
        const QString name = rows.value(r, QStringLiteral("FileName")).toString().trimmed();
        if (name.isEmpty())
            continue;
        const QString file = core::designFile(programFolder, g, rows.value(r, QStringLiteral("FullName")).toString().trimmed(), name);
        QFile f(file);
        // A directory, a missing file or one that cannot be opened is passed over without a
        // message. The row keeps its earlier FileData and AddDate, and the returned count leaves
        // it out.
        if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
            continue;
        rows.setValue(r, QStringLiteral("FileData"), f.readAll());
        rows.setValue(r, QStringLiteral("AddDate"), now);
        ++loaded;
    }
    return loaded;
}

QString formatFileFilter(core::FormatGroup g)
{
    return g == core::FormatGroup::Bills ? QStringLiteral("报表格式文件 (*.rpt)|*.rpt|小票打印格式文件 (*.qvf)|*.qvf")
                                         : QStringLiteral("报表格式文件 (*.rpt)|*.rpt");
}

void designFormat(QWidget *parent, core::FormatGroup g, const QString &fullName, const QString &file)
{
    // A receipt format not made yet starts from the one the program carries.
    if (!QFileInfo(file).exists() && g == core::FormatGroup::Bills && !report::isReportFile(file)) {
        // QFile::copy does not create folders, so the path has to exist first.
        QDir().mkpath(QFileInfo(file).path());
        if (QFile::copy(core::shippedReceiptFormat(), file))
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // Tested after the copy attempt, so a failed copy ends in the same message as a report file
    // that was never there.
    if (!QFileInfo(file).isFile()) {
        ui::showWarning(parent, fullName + QStringLiteral("格式文件(") + file + QStringLiteral(")不存在！"));
        return;
    }
    // In the report group every file goes to the designer, whatever its name; for documents the
    // file decides.
    if (g == core::FormatGroup::Reports || report::isReportFile(file)) {
        // Declared outside the try so that only a failure to construct the designer is reported as
        // a failed opening; the modal run happens after it.
        std::unique_ptr<report::DesignerWindow> designer;
        try {
            designer = std::make_unique<report::DesignerWindow>(file, parent);
        } catch (const std::exception &e) {
            ui::showFailure(parent, QStringLiteral("打开"), QString::fromUtf8(e.what()));
            return;
        }
        ui::dialogs().runModal(*designer);
        return;
    }
    TFormSetupXPFormat editor(parent, file);
    ui::dialogs().runModal(editor);
}

} // namespace queries
