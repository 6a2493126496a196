// The service half of every document window: opens a bill by number or
// starts a new one, checks it, and saves, audits, unaudits and deletes it,
// each as one unit of work. The window keeps the screen and asks the
// questions (before any unit begins); a kind's own rules live in a subclass
// that fills the hooks below.
//
// Stored state decides, not the window's copy: an audit only changes a bill
// that is still unaudited, an unaudit only one that is audited and not
// booked, a save or delete only an unaudited bill, each tested by the
// statement that changes it. That statement locks the header; the unit then
// reads the stored bill and refuses with the conflict text unless it is the
// bill the window opened or last saved, so a stale window (another window
// changed, re-audited or unaudited the bill meanwhile) writes and posts
// nothing. What an audit or unaudit posts is built from that stored bill.
#pragma once

#include "DocumentKinds.h"
#include "StockPosting.h"
#include "core/DataModuleState.h"
#include "core/Numbering.h"
#include "platform/db/Dataset.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TFormDM;
namespace ini {
class IniFile;
}

namespace business {

// What the services need of the run: the account set and the login state.
struct DocumentSession {
    db::Connection *connection = nullptr;
    core::LoginState login;
    core::Rights rights;
    core::AccountSetOptions options;
    ini::IniFile *defaultIni = nullptr; // the windows' remembered choices; null: none kept

    static DocumentSession fromDataModule(TFormDM &dm);
    core::BillNoContext numbering();
    bool seesAllBills() const;
};

// The bill as stored, read inside a unit after its header was locked.
struct StoredBill {
    std::unique_ptr<db::Dataset> header, lines, settlement;
    // The kind's further line lists, in the order they were added.
    std::vector<std::unique_ptr<db::Dataset>> lineSets;
    QVariant headerValue(const QString &column) const;
    double headerNumber(const QString &column) const { return headerValue(column).toDouble(); }
};

// A check that stops a save before any database work: the text to show and
// the field (or line column) to put the focus on; row -1 for a header field.
struct Refusal {
    QString text;
    QString field;
    int row = -1;
};

// "该单已审核通过，不能删除！" and the other fixed texts of the frame.
namespace texts {
QString auditedNoDelete();
QString confirmDelete();
QString unsavedClose();
QString bookedNoUnaudit();
QString laterSettlement();
QString missingQuantity(const QString &caption);
QString noLines();
QString renumbered(const QString &from, const QString &to);
} // namespace texts

// What a save is for: the save button, the silent save before an audit,
// or the one before printing or exporting (a stocktake keeps its
// unselected lines there and drops them only for the audit).
enum class SaveFor { Button, Audit, Output };

class DocumentService {
public:
    DocumentService(const DocumentKindInfo &def, DocumentSession &session);
    virtual ~DocumentService();
    DocumentService(const DocumentService &) = delete;
    DocumentService &operator=(const DocumentService &) = delete;

    const DocumentKindInfo &def() const { return m_def; }
    DocumentSession &session() { return m_session; }
    const DocumentSession &session() const { return m_session; }
    db::Connection &connection() { return *m_session.connection; }

    db::Dataset &header() { return *m_header; }
    db::Dataset *lines() { return m_lines.get(); }
    db::Dataset *settlement() { return m_settlement.get(); }
    // A further line list (addLineSet), by its position.
    db::Dataset &lineSet(int i) { return *m_lineSets.at(std::size_t(i)).ds; }

    bool isOpen() const { return m_open; }
    bool isNew() const { return m_new; }
    bool isAudited() const;
    const QString &number() const { return m_number; }
    // A header value of the open bill (null when none is open).
    QVariant headerValue(const QString &column) const;

    // Reads the header of the number; true when the bill exists. The lines
    // and settlement rows are read by openRest once the rights allow it.
    bool openHeader(const QString &number);
    void openRest();
    // Appends a new header (and the kind's first empty line) for the number.
    void startNew(const QString &number);
    // A new line at the end (ID, XH its position); a kind whose lines
    // start with more, or whose line key is no position, gives its own.
    virtual int appendLine();
    // Gives the datasets that have none yet their tables' columns (no rows).
    void layOutDatasets();
    // Closes every dataset, discarding unsaved edits.
    void close();
    bool hasPendingChanges() const;

    // The header check and then the line check; the line check drops lines
    // without goods and numbers the rest.
    std::optional<Refusal> check();
    // What saveAndAudit checks once the window's checks ran (all of check();
    // a kind's quick form less), for the window to ask before its questions.
    virtual std::optional<Refusal> checkBeforePosting() { return check(); }

    // Save: checks, then one unit. Returns the refusal that stopped it
    // (nothing written). A new bill whose number another counter took in
    // the meantime is stored under the next free number: renumberedFrom
    // then holds the old one.
    struct SaveResult {
        std::optional<Refusal> refusal;
        QString renumberedFrom;
        bool saved() const { return !refusal; }
    };
    SaveResult save(SaveFor purpose = SaveFor::Button);
    // Save and audit in one unit (the counter's posting), after the window
    // ran check() and asked its questions: the kind's check before posting,
    // then the bill written already audited and its effects posted from
    // what this unit wrote, nothing read back. A refusal or a failure writes
    // nothing (the caller may then save the bill unposted). The stored bill
    // is not read again: acting on it further needs it opened again.
    SaveResult saveAndAudit();
    // Audit (the bill saved first by the caller) and unaudit, each one unit.
    // Throw StockRefused, core::PostingRefused, db::ConflictError (the bill
    // is not what the window holds) or db::DbError; on success the bill is
    // read again.
    void audit();
    void unaudit();
    // Deletes the settlement rows, lines and header of an unaudited bill;
    // a never-saved new bill is only closed.
    void remove();

    // Numbers. The number newNumber() gives is opened as a new bill without
    // asking the server for it: the save steps past it if it was taken.
    QString newNumber();
    QString adjacentNumber(const QString &direction, bool *noPrior = nullptr);

    // The stock department of the bill's department (BMBM), from the
    // department's row as the window's list holds it: read once for the
    // window (again by an audit or unaudit of the stored bill).
    QString stockDept();
    QString stockDept(const StoredBill &bill);
    StockPostingContext stockContext(bool audit) const;
    // Steps of every stored line from the last to the first, on one side,
    // with the line's quantity and the value column.
    std::vector<StockStep> lineSteps(const StoredBill &bill, const QString &dept, StockSide side,
                                     const QString &valueColumn, const QString &variant = standardStockVariant());

protected:
    // A further list of the bill's lines in a line table, told apart from the
    // others by fixed column values (the offset's side POS 1 or 2). It is
    // read, compared with the stored one, written and deleted with the bill,
    // in XH order. Called by the subclass's constructor.
    db::Dataset &addLineSet(const QString &table, const QStringList &columns, const QVariantList &values);
    // Columns that other documents' postings move (a prepaid line's ETX and
    // WTX, an open item's EJS and WJS): left out when the stored bill is
    // compared with the window's, so those postings do not make the window
    // stale. Called by the subclass's constructor.
    void leaveOutOfStamp(const QStringList &headerColumns, const QStringList &lineColumns = {})
    {
        m_unstampedHeader = headerColumns;
        m_unstampedLines = lineColumns;
    }
    // A department's name from the same held row.
    QString heldDeptName(const QString &code);
    // ZY from the kind's catalogue name (read once for the window) and the extra text.
    void putSummary(const QString &kind, const QString &extra);
    // The purpose of the save running now (read by the checks).
    SaveFor savePurpose() const { return m_purpose; }
    // Defaults of a new header and a new line (ID, ZDR, SH, ZY, BZ are set).
    virtual void fillNewHeader(int /*row*/) {}
    virtual void fillNewLine(int /*row*/) {}
    // The kind's required header fields, in order.
    virtual std::optional<Refusal> checkHeader() { return std::nullopt; }
    // The goods-line check of the frame; kinds without goods lines pass.
    virtual std::optional<Refusal> checkLines();
    // Sets ZY from the first line's goods name.
    virtual void setSummary(const QString &goodsName);
    // What an audit (true) or unaudit (false) posts, inside its unit, from
    // the stored bill (the header already carries the new SH).
    virtual std::vector<StockStep> stockSteps(const StoredBill & /*bill*/, bool /*audit*/) { return {}; }
    virtual void postEffects(const StoredBill & /*bill*/, bool /*audit*/) {}
    // True when an audit or unaudit of the kind writes nothing into the
    // bill's own lines and settlement rows: the window keeps them and only
    // the header is read again.
    virtual bool postLeavesBillRows() const { return false; }
    // More stored state an audit or unaudit must find, as SQL over the
    // header row (" and coalesce(EJS,0)=0"); bound values in params.
    virtual QString auditCondition(QVariantList & /*params*/) const { return {}; }
    virtual QString unauditCondition(QVariantList & /*params*/) const { return {}; }
    // After a bill was read (opened or read again after an audit).
    virtual void afterLoad() {}
    // Inside the save's unit, before the datasets are written: stored state
    // the kind must lock or find (throw core::PostingRefused to refuse).
    virtual void beforeWrite() {}
    // Inside the audit's or unaudit's unit when its conditional statement
    // found the bill in no state for it: the kind's reason read from the
    // stored row, or nothing for the frame's conflict.
    virtual std::optional<QString> auditRefusal() { return std::nullopt; }
    virtual std::optional<QString> unauditRefusal() { return std::nullopt; }
    // The unaudit refusal of a kind with an open amount: booked, or the
    // settled column no longer equal to the one it started from.
    std::optional<QString> settledRefusal(const QString &settled, const QString &startedFrom);

private:
    void makeDatasets();
    void reload();
    // An audited bill: the changed live columns, still audited, alone.
    void saveLiveColumns();
    // Locks the stored header and fails unless it is still unaudited.
    void claimUnaudited();
    // Reads the stored bill into m_stored (inside the unit) and its stamp.
    const StoredBill &readStored(QByteArray *stamp);
    // m_stored as this unit wrote the window's bill, without reading it.
    const StoredBill &writtenBill();
    void makeStoredDatasets();
    // Inside a save's unit: a new bill takes its number's serial, a stored
    // one must still be unaudited and the window's; then the kind's
    // beforeWrite. writeDatasets then stores a new bill under the next free
    // number when another counter took it.
    void claimForWrite();
    void writeDatasets();
    // The stamp of the stored bill alone, taken while reading it; right
    // after this unit wrote the lines (afterWrite) they are stamped as
    // written when that is what a read would give.
    QByteArray storedStamp(bool afterWrite = false);
    // Fails with the conflict text unless the stored bill is the one the
    // window holds.
    void requireUnchanged(const QByteArray &stored) const;
    // Audit or unaudit in one unit.
    void post(bool audit);
    // The serial of a new bill's number; the header's insert then steps on
    // past numbers another bill holds.
    QString takeNumber();
    void insertNewHeader();
    QString costDeptOf(const QString &dept);
    struct HeldDept {
        QString stockDept, name;
    };
    const HeldDept &heldDept(const QString &code);
    void renumber(const QString &number);

    const DocumentKindInfo &m_def;
    DocumentSession &m_session;
    std::unique_ptr<db::Dataset> m_header, m_lines, m_settlement;
    struct LineSet {
        QString table;
        QStringList columns;
        QVariantList values;
        std::unique_ptr<db::Dataset> ds;
        QString select() const;
    };
    std::vector<LineSet> m_lineSets;
    StoredBill m_stored;
    QStringList m_unstampedHeader, m_unstampedLines;
    // What the window opened or last saved: header (without the audit and
    // print marks), lines and settlement rows as stored.
    QByteArray m_headerStamp, m_stamp;
    QString m_number;
    QString m_issued; // the number newNumber() gave last, until opened
    std::map<QString, HeldDept> m_depts;
    std::map<QString, std::optional<QString>> m_kindNames;
    bool m_open = false;
    bool m_new = false;
    SaveFor m_purpose = SaveFor::Button;
};

} // namespace business
