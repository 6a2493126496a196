// Where the libraries meet. The subsystem libraries never link each other:
// each registers the windows it builds (register function called by the
// programs at start-up), and core opens them by code, by menu item, by
// document kind and number, or through the typed picker and dialog entry
// points below. A caller always gets an answer: a window that no linked
// library registered is reported as not available, never a crash.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace db {
class Connection;
class Dataset;
} // namespace db
namespace ui {
class DataGrid;
}

namespace core {

struct LoginState;

// How a window opens: a child window of the main window held as the single
// instance of its kind with a tab while it lives, or a modal window created
// for each use and freed when it closes.
enum class OpenMode { Child, Modal };

// Which programs offer a window. The point of sale shows every window modally.
enum class ProgramKind { Ravelo = 1, Ravelpos = 2, Both = 3 };

struct WindowEntry {
    QString code;      // the window code, e.g. "XS_XSD" for TFormXS_XSD
    QString caption;   // e.g. "销售出库单"
    QString menuRight; // the menu item whose right it needs (e.g. "XS_XSD"); empty: none
    OpenMode mode = OpenMode::Child;
    ProgramKind programs = ProgramKind::Ravelo;
    // A new window (modal ones must be QDialogs), owned by the caller.
    std::function<QWidget *(QWidget *parent)> factory;
    // Document windows: shows the number in a living window (sets the number
    // field and runs its exit handler; a window loads only a changed number).
    std::function<void(QWidget &window, const QString &number)> showNumber;
    // Document kinds opened modally on a number (a named constructor).
    std::function<QDialog *(QWidget *parent, const QString &number)> factoryForNumber;
};

// Adds or replaces the entry of that code (registering twice is harmless).
void registerWindow(WindowEntry entry);
// The entry of a window code, or null.
const WindowEntry *findWindow(const QString &code);
// The entry a menu item opens (its menu-right code), or null.
const WindowEntry *windowForMenu(const QString &menuItem);
// Every entry, in registration order.
std::vector<const WindowEntry *> registeredWindows();
// Forgets every entry, installed entry point and living window (tests).
void clearRegistry();

// The program that runs; entries for the other program are not available.
void setCurrentProgram(ProgramKind program);
ProgramKind currentProgram();

// The main window holds the child windows: it parents a new one, adds its
// tab and shows it, and brings a living one forward. Without a host (tests,
// a program without a main window) child windows show on their own.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void adoptChild(QWidget &window, const WindowEntry &entry) = 0;
    virtual void bringForward(QWidget &window) = 0;
};
// Installs the host (null removes it); the host outlives its use.
void setWindowHost(WindowHost *host);

enum class OpenStatus { Opened, NotAvailable, Refused, NothingToOpen };

struct OpenResult {
    OpenStatus status = OpenStatus::NotAvailable;
    // The living child window (null for a modal one, which is gone).
    QWidget *window = nullptr;
    // The modal window's result code.
    int modalResult = 0;
    bool opened() const { return status == OpenStatus::Opened; }
};

// Who checks the operator's right to a window. The main menu, the navigator,
// the counter's buttons and opening by number check their own before they
// open; every other opening (a button or a drill inside a window, a window
// opened by code) is checked here against the menu right of the window's
// own menu command, so no window opens past its right.
enum class RightCheck { MenuRight, CheckedByCaller };

// Opens the window of the code: a child window is shown again when it lives,
// else created, handed to the host and kept as the single instance until it
// is destroyed; a modal window runs through the dialog layer and is freed.
// Refused (after the system's message) when the check finds the right missing.
OpenResult openWindow(const QString &code, QWidget *parent = nullptr, RightCheck check = RightCheck::MenuRight);

// True (after the message) when the operator lacks the menu item's right:
// "admin" holds every right; anyone else needs the quoted code in his menu
// rights as the account set holds them now (an empty list holds none), so a
// right taken away counts at once. Without a data module there is no
// operator to check (the registry's own tests).
bool lacksMenuRight(const QString &menuCode, QWidget *parent = nullptr);
// The same test without a message.
bool holdsMenuRight(const QString &menuCode);
// "对不起，您没有[" caption "]操作权限！" and where to set it.
QString menuRightRefusal(const QString &caption);
// The living single instance of a child window, or null.
QWidget *livingWindow(const QString &code);

// ---- Document kinds: opening a listed document by its number ----

struct DocumentKind {
    QString matchText;  // header table, a comma and the caption: "XSD_ZB,销售出库单"
    QString menuRight;  // tested before opening; empty: opens without a test
    QString caption;    // named in the refusal
    QString windowCode; // the window that shows it
};

// The openable kinds in their test order (the first row whose match text
// contains the kind wins, so the order matters).
const std::vector<DocumentKind> &documentKinds();
// The row for a kind (a header table name or a caption, or a part of one), or null.
const DocumentKind *findDocumentKind(const QString &kind);

// True when the operator is refused the menu item (the refusal has been
// shown): "admin" may always; otherwise the operator's current menu-right
// list is read from the account set, and an empty list lets everything pass.
bool CheckMenuQX(const LoginState &login, db::Connection &connection, const QString &menuCode,
                 const QString &caption, QWidget *parent = nullptr);

// True when the operator may not see documents of the kind ("BHD"); the
// refusal has been shown. The document rights are read from the account set.
bool lacksSeeRight(const LoginState &login, db::Connection &connection, const QString &kindCode);

// Opens the document of the kind with the number: the kind's menu right is
// checked (a kind without a menu item needs its see right), then a child window shows the number (the same single instance
// the menu opens) or a modal window is created on it. An empty kind or
// number, or a kind no row matches, does nothing (NothingToOpen).
OpenResult openDocument(const LoginState &login, db::Connection &connection, const QString &kind,
                        const QString &number, QWidget *parent = nullptr);

// ---- Picker and dialog entry points ----

// NotAvailable is also the answer when no library registered the window.
enum class Outcome { NotAvailable = 0, Ok, Cancelled };

struct Picked {
    Outcome outcome = Outcome::NotAvailable;
    QString code;
    QString name;
    QString auxKind; // the account's auxiliary kind ("DW", "BM", "YG" or empty)
    bool ok() const { return outcome == Outcome::Ok; }
};

// A condition of the report's condition dialog: SQL text with '?'
// placeholders (" and "-joined conditions, without a leading "and") and the
// values bound to them in order.
struct ReportCondition {
    Outcome outcome = Outcome::NotAvailable;
    QString text;
    QVariantList params;
    bool ok() const { return outcome == Outcome::Ok; }
};

// What the chart window draws: the report's rows already filtered (the
// totals row left out), its fields with their titles, the field named on
// the bars or slices and the numeric field shown first.
struct ChartData {
    struct Field {
        QString name;
        QString label;
        bool number = false;
    };
    QString title;
    QString labelField;
    QString valueField;
    std::vector<Field> fields;
    std::vector<std::vector<QVariant>> rows;
};

struct MemberCard {
    Outcome outcome = Outcome::NotAvailable;
    QString partnerCode;
    QString cardNumber;
    bool ok() const { return outcome == Outcome::Ok; }
};

// One entry point: the library that builds the window installs it, any
// other calls it; an empty one answers with its result's "not available".
template <class Signature>
class EntryPoint;

template <class R, class... Args>
class EntryPoint<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;
    void install(Function f) { m_f = std::move(f); }
    bool available() const { return bool(m_f); }
    R operator()(Args... args) const { return m_f ? m_f(std::forward<Args>(args)...) : R{}; }

private:
    Function m_f;
};

struct EntryPoints {
    // Pickers. Each window is modal with the application as owner.
    // TFormChoiceSP: the parameter list in and the chosen goods out.
    EntryPoint<Outcome(QStringList &parameters)> chooseGoods;
    // TFormChoiceSP_KC: as above, goods with stock of one department.
    EntryPoint<Outcome(QStringList &parameters)> chooseStockGoods;
    // TFormChoiceWldw: kind "GHS" suppliers, "KH" customers, "JXS" dealers.
    EntryPoint<Picked(const QString &kind)> choosePartner;
    // TFormChoiceCode: caption word, filter or empty, code table (BM_ZY …).
    EntryPoint<Picked(const QString &captionWord, const QString &filter, const QString &table)> chooseCode;
    // TFormChoiceYG: caption word, filter or empty, department code prefix.
    EntryPoint<Picked(const QString &captionWord, const QString &filter, const QString &deptPrefix)> chooseStaff;
    // TFormChoiceBM.
    EntryPoint<Picked()> chooseDepartment;
    // TFormChoiceFzhs: kind "DW", "BM" or "YG", the current code or empty.
    EntryPoint<Picked(const QString &kind, const QString &currentCode)> chooseAuxItem;
    // TFormChoiceKM: category "1" … "5", filter or empty; the account's own
    // code (last element of its path) and full name.
    EntryPoint<Picked(const QString &category, const QString &filter)> chooseAccount;
    // TFormChoiceKM without filter: full name, auxiliary kind, and the path
    // split into the list, one level code per entry.
    EntryPoint<Picked(const QString &category, QStringList &path)> chooseAccountPath;
    // TFormShowSP over the matching goods with the allowed price columns:
    // Ok when a row was chosen (the dataset then holds that row alone), Cancelled otherwise.
    EntryPoint<Outcome(db::Dataset &goods, const QString &priceColumns)> showGoodsMatches;
    // TFormSearchSP on a document's lines; mode 1 for the stocktake's count
    // entry. row: the current line in, the line found last out (Ok when it moved).
    EntryPoint<Outcome(db::Dataset &lines, int mode, int &row)> searchGoods;
    // TFormShowWLDW over the matching partners: Ok when a row was chosen
    // (the dataset then holds that row alone).
    EntryPoint<Outcome(db::Dataset &partners)> showPartnerMatches;
    // TFormInputCard: the member's partner code and the card number.
    EntryPoint<MemberCard()> inputMemberCard;
    // TFormShowPicture: goods code, department code or empty.
    EntryPoint<Outcome(const QString &goodsCode, const QString &deptCode)> showGoodsPicture;
    // TFormSPSplit: the split definition of one pack goods item, modal; the
    // saved rows each have a part code, a positive quantity, and shares
    // totalling 100.
    EntryPoint<Outcome(QWidget *owner, const QString &packCode)> editGoodsSplit;
    // TFormImportData: the Excel import "导入外部数据" appending rows to the
    // grid's dataset by the key's stored column mapping, seeded from the
    // grid's shown columns; Ok when rows were appended.
    EntryPoint<Outcome(QWidget *owner, const QString &key, ui::DataGrid &grid)> importData;

    // Windows of the queries that documents, pickers and reports open.
    // TFormCX_CKDJ: mode (0 full, 2 counter), the caller's list query, caption
    // word, table (XDD_ZB, XSD_ZB), partner, stock department; the chosen number.
    EntryPoint<Picked(QWidget *owner, int mode, db::Dataset &list, const QString &captionWord,
                      const QString &table, const QString &partnerCode, const QString &deptCode)>
        chooseReferenceDocument;
    // TFormCX_JSLC: the document's header and its kind ("XSD", "XTD", "XDD").
    EntryPoint<Outcome(QWidget *owner, db::Dataset &header, const QString &kind)> showSettlementHistory;
    // TFormCX_TXLC: the amortisations drawn from one prepaid-expense line
    // (the FSD_MX row of the lines at the row).
    EntryPoint<Outcome(QWidget *owner, db::Dataset &lines, int row)> showAmortisationHistory;
    // TFormCX_JZPZ: the voucher number.
    EntryPoint<Outcome(QWidget *owner, const QString &voucherNumber)> showVoucher;
    // TFormCX_XFJL: the customer's consumption history.
    EntryPoint<Outcome(QWidget *owner, const QString &customerCode)> showConsumption;
    // TFormCX_CQWFKJL, shown only when the customer has overdue unpaid items:
    // Ok when the customer may be taken (nothing overdue, or the window
    // closed with result 1), Cancelled otherwise.
    EntryPoint<Outcome(QWidget *owner, const QString &customerName, const QString &customerCode)>
        checkOverdueUnpaid;
    // TFormCX_GHS: the suppliers of a goods item.
    EntryPoint<Outcome(QWidget *owner, const QString &goodsName, const QString &goodsCode)> showGoodsSuppliers;
    // TFormCX_RKJL / TFormCX_XSJL: receipt or sales lines of a goods item.
    EntryPoint<Outcome(QWidget *owner, const QString &deptCode, const QString &deptName,
                       const QString &goodsCode, const QString &goodsName)>
        showPurchaseRecords;
    EntryPoint<Outcome(QWidget *owner, const QString &deptCode, const QString &deptName,
                       const QString &goodsCode, const QString &goodsName)>
        showSalesRecords;
    // TFormCX_TJ: the report's condition dialog over the caller's result
    // (or none); Ok with the condition to add.
    EntryPoint<ReportCondition(QWidget *owner, const QString &reportCode, db::Dataset *items)> reportConditions;
    // TFormCX_TCFX: the commission lines of one handler in the period, within
    // the department condition of the commission report's last run.
    EntryPoint<Outcome(QWidget *owner, const QString &staffCode, const QString &fromText, const QString &toText,
                       const QString &deptCondition, const QVariantList &deptParams)>
        showCommissionAnalysis;
    // TFormChart: bar, pie and line charts of a report's result.
    EntryPoint<Outcome(QWidget *owner, const ChartData &data)> showChart;
    // The member's consumption notices after a sale's audit: SendWX_XF with
    // the bill's header, SendSMS_XF with the card read, the points earned and
    // the amount. Their failures are their own and undo nothing.
    EntryPoint<Outcome(QWidget *owner, db::Dataset &header, const QString &partnerCode)> sendWxConsumption;
    EntryPoint<Outcome(QWidget *owner, const QString &partnerCode, const QString &cardNumber, double points,
                       double amount)>
        sendSmsConsumption;
    // The member's recharge notices after a recharge's audit has committed:
    // SendWX_CZ with the bill's header, SendSMS_CZ with the member; the amount
    // is the total credited to the card. Their failures undo nothing.
    EntryPoint<Outcome(QWidget *owner, db::Dataset &header, const QString &memberCode, double amount)>
        sendWxRecharge;
    EntryPoint<Outcome(QWidget *owner, const QString &memberCode, double amount)> sendSmsRecharge;
};

// The entry points of this run.
EntryPoints &entryPoints();

// ---- The older form, kept for the callers that create a dialog by code ----

using DialogFactory = std::function<QDialog *(QWidget *parent)>;

// Registers a modal window of both programs under the code.
void registerDialog(const QString &code, DialogFactory factory);
// A new dialog of the code (owned by the caller), or null when none is registered.
QDialog *createDialog(const QString &code, QWidget *parent);

} // namespace core
