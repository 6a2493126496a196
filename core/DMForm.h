// The data module: the one object that every window of both programs
// shares for the whole run. It owns the connections to the account set in
// use (MainConnection) and to the system database (ZTConnection), the two
// settings files of the program folder, and the groups of values the run
// holds (login state, rights, host, machine settings, account-set options).
#pragma once

#include "DataModuleState.h"
#include "LineMaths.h"
#include "PartnerPosting.h"
#include "GridLayouts.h"
#include "Installation.h"
#include "Numbering.h"
#include "PrintFormats.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/FormTabs.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <array>
#include <memory>

class QWidget;
class QComboBox;
class QDateEdit;
namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}
namespace report {
class DataSource;
struct Template;
} // namespace report
namespace db {
class Dataset;
}

// The program's own version text, compared with the account set's.
inline const QString &ProgramVersion()
{
    static const QString v = QStringLiteral("Ver21.0428");
    return v;
}

class TFormDM : public QObject {
    Q_OBJECT
public:
    explicit TFormDM(const QString &programFolder, QObject *parent = nullptr);
    ~TFormDM() override;

    // The data module of this run (the last one created).
    static TFormDM *instance();
    // The same, or null while none exists.
    static TFormDM *instanceOrNull();

    const QString &programFolder() const { return m_programFolder; }
    // A path below the program folder.
    QString programPath(const QString &relative) const;
    const core::Installation &installation() const { return m_installation; }

    // Opens ZTConnection on data/zt.db.
    void OpenSystemDatabase();
    // Closes the account set (and the system database).
    void CloseDatabase();

    // Reloads the machine settings and the account-set options; may set the
    // stop mark when the account set is newer than the program.
    void LoadOptions();
    // Chooses ServiceBaseURL by line 1..5; 0 or less takes [Public] LineNo.
    void SetServiceLine(int line);
    // The server clock; also updates ServerDate.
    QDateTime GetServerNow();
    // Looks up this computer's name and address (blocks on the resolver;
    // the constructor takes the name only).
    void GetHostInfo();
    void ApplySkin();
    // Command time-outs: our statements run without a limit.
    void SetQueryTimeouts(QObject *) {}
    // Appends one GG_LOG row; errors are swallowed.
    void WriteLog(const QString &text);
    // True when the operator lacks the other right; with a window the
    // refusal is shown.
    bool LacksRight(QWidget *window, const QString &code);

    // Receipts and the cash drawer (core/ReceiptPrint); port names lead to
    // the devices set in Default.ini [Devices].
    QString ExpandReceiptLine(const db::Dataset &header, const db::Dataset &lines, const QString &line);
    // False when nothing was printed (the reason was shown).
    bool PrintReceipt(const db::Dataset &header, const db::Dataset &lines, ini::IniFile &format, QWidget *parent = nullptr);
    bool OpenCashDrawer(QWidget *parent = nullptr);

    db::Connection MainConnection;
    db::Connection ZTConnection;
    std::unique_ptr<ini::IniFile> DefaultIni;
    std::unique_ptr<ini::IniFile> PrintFormatIni;

    core::LoginState Login;
    core::Rights Rights;
    core::HostInfo Host;
    core::MachineSettings Machine;
    core::AccountSetOptions Options;
    // Action number of the last hot key matched in a window.
    int LastHotKeyAction = 0;
    // Set when the account set is newer than the program: the login refuses.
    bool StopMark = false;

    // Shared routines over the module's state; their rules live in
    // NumberEntry, RightsCheck, Numbering, Periods, SystemLog, Lookups and
    // GridLayouts. Rounding: a value too long for its field is an error
    // inside an open unit of work, else a message and 0.
    double RoundMoney(const QString &caption, double value);
    double RoundDigits(int decimals, const QString &caption, double value);
    bool LacksBillRight(const QString &kind, const QString &action);
    QString DeptFilter(const QString &field, const QString &joiner) const;
    QString PartnerKindFilter(const QString &field) const;
    // Numbers: see core/Numbering.h. SaveBillSerial runs inside the save's
    // transaction and returns the number to store.
    QString NewBillNo(const QString &kind);
    QString SaveBillSerial(const QString &kind, const QString &number);
    QString AdjacentBillNo(const QString &kind, const QString &current, const QString &direction);
    QString ServerDateText() const;
    void ApplyPeriod(const QString &period, QDateEdit *from, QDateEdit *to) const;
    QString LookupName(const QString &table, const QVariant &code);
    QString LookupField(const QString &table, const QString &field, const QString &keyField, const QVariant &value);
    bool RecordExists(const QString &table, const QString &field, const QVariant &value);
    bool CodeExists(QWidget *window, const QString &table, const QString &code);
    QString AccountCodeByName(const QString &roleName);
    void FillDistinctCombo(const QString &expression, QComboBox *combo);
    void OpenStaffList(db::Dataset &list, const QString &deptPrefix, const QString &all);
    void OpenDeptList(db::Dataset &list, bool withoutSections, bool withRights, const QString &all);
    // An operator without a department of his own (admin among them) takes
    // the first of his visible departments, so the login state is complete
    // before any window opens; run by LoadOptions and the user switch.
    void FillOperatorDept();
    void OpenAccountTree(db::Dataset &tree, const QString &indentMode, const QString &year);
    void ApplyGridLayout(ui::DataGrid &grid, const QString &windowKey, const QString &extraCost = {});
    void ApplyFieldFormats(ui::DataGrid &grid);
    void ShowPriceColumns(ui::DataGrid &grid, const QString &allowed);
    // A field of a result table not filled yet, with how the grid shows it (core::AddField).
    bool AddField(db::Dataset &ds, std::vector<ui::DataGridColumn> &columns, const QString &name, const QString &label,
                  bool visible, int width, int size, int kind);
    // The number entry of every decimal field of the grid (core::SetBcdOnSetText with SetNumberField).
    void SetBcdOnSetText(ui::DataGrid &grid);
    // The grids' title-click handler: sorts the fetched rows by the column.
    bool SortQueryByColumn(ui::DataGrid &grid, int column);
    // The column setup "表栏设置" of the grid, modal.
    void ShowGridSetup(ui::DataGrid &grid, const QString &windowKey, const QString &extraCost = {});
    // The main window's tab strip (Pc) and its metrics, set by the main window.
    void AddFormTab(QWidget *window);
    void RemoveFormTab(QWidget *window);
    void ActivateFormTab(QWidget *window);
    void PlaceForm(QWidget *window, const QString &mode, const QString &style);
    QPointer<QTabWidget> Pc;
    ui::MainMetrics Main;
    core::BillNoContext billNoContext();
    core::GridLayoutContext gridContext();

    // Line maths and partner and member posting (core/LineMaths,
    // core/PartnerPosting) with the module's decimals, connection and date.
    core::LineDecimals lineDecimals() const;
    void CalcLineFromDiscount(db::Dataset &lines, int row, bool purchaseSide, double discount);
    void CalcDiscountFromPrice(db::Dataset &lines, int row, bool purchaseSide);
    void RecalcLine(const QString &changedField, db::Dataset &lines, int row, bool &guard, bool purchaseSide);
    double CurrentPromotionDiscount();
    QString Isbn13To10(const QString &isbn13);
    QString Isbn10To13(const QString &isbn10);
    QString AmountInWords(double amount);
    core::PackSplit SplitPackQty(const QString &goodsCode, double quantity);
    int TimeSerial(int number);
    void AdjustPartnerBalance(const QString &partnerCode, const QString &column, bool add, double amount);
    void PostMemberConsumption(const QString &partnerCode, const core::MemberDocument &doc, int mode);
    // Print formats, print variables, plain-table printing and Excel export.
    core::PrintFormatFile GetBillPrintFile(const QString &kind);
    core::PrintFormatFile LoadReportPrintFile(const QString &code, report::Template *into = nullptr);
    void EditPrintFormats(QWidget *parent, const QString &group, const QString &code);
    // "empty" when the name is not one of the print variables.
    QString GetPrintVariable(const report::DataSource &header, const report::DataSource &lines, int lineRow,
                             const QString &name, double amount, const QString &extra);
    void PrintDataSet(QWidget *parent, const QString &title, const QString &pageHeader, const QString &pageFooter,
                      int headerAlign, int titleAlign, bool landscape, int paperCode, const report::DataSource &data);
    bool ExportToExcel(QWidget *parent, const report::DataSource &data, const QString &title, const QString &fontName,
                       double fontSize);
    void SetBillSummary(const QString &kind, db::Dataset &header, const QString &extra);
    bool LacksCompanyData(QWidget *parent);

private:
    QString m_programFolder;
    core::Installation m_installation;
};

// The data module of this run.
inline TFormDM &DM()
{
    return *TFormDM::instance();
}

// 'T' flags of the options row.
inline bool isTrueFlag(const QVariant &v)
{
    return v.toString().trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
}
