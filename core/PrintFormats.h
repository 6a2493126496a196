// Where the print format of a document kind or a report comes from: the
// operator's own choice (PrintFormat.ini and the design folders) or the
// account set's catalogue (GG_PZ, GG_BB), whose stored file is copied to the
// computer's global folder when the local copy differs. Also the entry to
// the print-format editor, the document summary from its kind and the
// company-data check that some prints make first.
#pragma once

#include <QString>
#include <optional>
#include <functional>

class QWidget;
class TFormDM;

namespace db {
class Connection;
class Dataset;
} // namespace db
namespace report {
struct Template;
}

namespace core {

enum class FormatGroup { Bills, Reports }; // "DJ", "BB"

FormatGroup formatGroup(const QString &code); // "BB" reports, anything else bills
QString formatGroupCode(FormatGroup g);
// GG_PZ or GG_BB.
QString catalogueTable(FormatGroup g);

struct PrintFormatFile {
    QString path; // empty: no format available
    bool preview = false;
    int allRows = 0;   // lines per page (documents)
    int allCopies = 1; // copies (documents)
};

// Folders under the program folder.
QString printFormatRoot(const QString &programFolder, FormatGroup g);            // PrintFormatDJ
QString designFolder(const QString &programFolder, FormatGroup g, const QString &fullName); // …/自定义打印格式/<FullName>
QString legacyFolder(const QString &programFolder, FormatGroup g, const QString &fullName);  // …/<FullName>
QString globalFolder(const QString &programFolder, FormatGroup g);               // …/全局打印格式
// Text from the database reduced to one harmless file-name component.
QString safeFileComponent(const QString &text);
// The file of a format name: an absolute path stays; any other name is
// taken as a bare name in the design folder, else in the legacy folder
// (the design folder when it is in neither). A default format shipped with
// the program is put into the design folder when it is missing there.
QString resolveFormatFile(const QString &programFolder, FormatGroup g, const QString &fullName, const QString &name);
// The file the designer opens for a format name: an absolute path stays,
// any other name is its bare name in the design folder (the shipped default
// is put there first when the name is the kind's own default).
QString designFile(const QString &programFolder, FormatGroup g, const QString &fullName, const QString &name);
// The default format file name of a kind ("销售出库单.rpt").
QString defaultFormatName(const QString &fullName);
// True when a catalogue file name is the kind's default, which the program
// ships.
bool isShippedFormatName(FormatGroup g, const QString &fullName, const QString &name);
// The counter's receipt format the program carries (a resource path); a new
// receipt format starts as a copy of it.
QString shippedReceiptFormat();
// A new account set prints before anyone stores a format: every document
// row that names its kind's default and holds no file gets the shipped one.
void fillShippedFormats(db::Connection &c);

// Kinds whose format has a lines-per-page option, and a copies option.
bool hasLinesOption(const QString &kind);
bool hasCopiesOption(const QString &kind);
// The lines and copies read at print time: the option kinds and the older
// codes SHD and YSD.
bool readsLinesAtPrint(const QString &kind);

// "1" own choices, "2" the catalogue; admin always "2".
QString printMode(TFormDM &dm, FormatGroup g);

PrintFormatFile GetBillPrintFile(TFormDM &dm, const QString &kind);
// When a template is given and the file exists it is loaded into it (a
// broken file throws std::runtime_error).
PrintFormatFile LoadReportPrintFile(TFormDM &dm, const QString &code, report::Template *into = nullptr);

// The per-kind setup dialog, provided by the library that builds it.
using PrintFormatEditor = std::function<void(QWidget *parent, FormatGroup g, const QString &code)>;
void setPrintFormatEditor(PrintFormatEditor editor);
// Refuses operators in global mode; otherwise opens the setup dialog.
void EditPrintFormats(TFormDM &dm, QWidget *parent, FormatGroup g, const QString &code);

// ZY of the header's first row: the kind's catalogue name without "单",
// then "[" extra "]" when an extra text is given. Nothing without a row.
void SetBillSummary(db::Connection &c, const QString &kind, db::Dataset &header, const QString &extra);
// Its two halves: the kind's catalogue name (none without a row), and ZY
// made of a name.
std::optional<QString> BillKindFullName(db::Connection &c, const QString &kind);
void PutBillSummary(db::Dataset &header, const QString &fullName, const QString &extra);
// True (after the message) when the full name, address or phone is missing.
bool LacksCompanyData(TFormDM &dm, QWidget *parent);

} // namespace core
