// The window half of every document window: number field, tool bar,
// header editors, line grid with its navigator, audit buttons, hot keys and
// the close question. A kind's window derives from it, adds its own
// header editors and columns, and gives its service; the behaviour common
// to all kinds (opening a number, new, save, delete, audit and unaudit,
// print, export, stepping, line guards) lives here once.
#pragma once

#include "DocumentService.h"
#include "core/GridLayouts.h"
#include "core/HotKeys.h"
#include "platform/report/Expression.h"
#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace business {

class TFormDocument : public QWidget {
    Q_OBJECT
public:
    using ServiceMaker = std::function<std::unique_ptr<DocumentService>(DocumentSession &)>;
    // The window owns its session: the data module's, a copy of the given
    // one, or (a pointer) the caller's own, which must outlive the window.
    TFormDocument(const ServiceMaker &make, QWidget *parent = nullptr);
    TFormDocument(const DocumentSession &copy, const ServiceMaker &make, QWidget *parent = nullptr);
    TFormDocument(DocumentSession *shared, const ServiceMaker &make, QWidget *parent = nullptr);
    TFormDocument(std::unique_ptr<DocumentService> service, QWidget *parent = nullptr);
    ~TFormDocument() override;

    const DocumentKindInfo &def() const { return m_service->def(); }
    DocumentService &service() { return *m_service; }
    DocumentSession &session() { return m_service->session(); }
    const DocumentSession &session() const { return m_service->session(); }
    bool isNewBill() const { return m_service->isNew(); }

    // Controls other code and tests find by name.
    QLineEdit *Edit_ID = nullptr;
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QToolButton *tbADD = nullptr, *tbSave = nullptr, *tbDelete = nullptr, *tbDC = nullptr, *tbPrint = nullptr,
                *tbExit = nullptr, *tbSZBL = nullptr, *tbHotKey = nullptr;
    QPushButton *btOK = nullptr, *btNotOK = nullptr, *btJSLC = nullptr, *btDYPZ = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr; // the line grid (null for kinds without lines)
    // The barcode field (Tag 8) of kinds with one; the kind places it.
    QLineEdit *Edit_TM = nullptr;
    QToolButton *navFirst = nullptr, *navPrior = nullptr, *navNext = nullptr, *navLast = nullptr,
                *navInsert = nullptr, *navDelete = nullptr;

    // The action number a key press stands for in this window (0: none);
    // by default the window's rows of the hot-key table.
    std::function<int(const QKeyEvent &e)> findHotKey;
    // The last action a key press stood for (0: none).
    int LastHotKeyAction = 0;

    // The kind's remembered choices (its Default.ini section): read when the
    // window is made, written back when it closes. The kind binds them to its
    // own controls with the default its key has.
    QString remembered(const QString &key, const QString &def = {}) const;
    void setRemembered(const QString &key, const QString &value);

public slots:
    void Edit_IDChange();
    void Edit_IDExit();
    void tbADDClick();
    void tbSaveClick();
    void tbDeleteClick();
    void btOKClick();
    void btNotOKClick();
    void tbPrintClick();
    void tbDCClick();
    void tbExitClick();
    void btDYPZClick();
    void btJSLCClick();
    // 表栏: the column setup of the line grid under the kind's layout key.
    void tbSZBLClick();

public:
    // Saves; silent for audit, print and export. False when it failed (the
    // reason was shown under the action tried: "保存", or the audit's word
    // when the audit saves first) or was stopped by a check.
    // The purpose defaults to the button's save, or the audit's when silent.
    bool SaveBill(bool silent, const QString &action = QStringLiteral("保存"), std::optional<SaveFor> purpose = {});
    // 1 audit, 0 unaudit. False when it failed (the reason was shown).
    bool AuditBill(int flag);
    // One hot-key action of the frame; the kind's own numbers go to kindHotKey.
    // True when the action was taken as a hot key of the window.
    bool handleHotKey(int action);
    // Line guards: an audited bill refuses inserts and deletes.
    bool insertLine();
    bool deleteLine();
    // True while the lines stand at their beginning-of-data mark.
    bool atLinesStart() const { return m_linesAtStart; }
    void moveLine(int how); // 0 first, 1 prior, 2 next, 3 last
    // The dataset row of the grid's current line; -1 when none.
    int currentLineRow() const;
    // Enter in the barcode field: "+n" is the quantity of the current line,
    // a number with a point its price (where the kind allows), then the
    // kind's own reading, else the goods of that code; the field empties.
    void barcodeEntered();

protected:
    // Called once by the kind's constructor after its own controls exist:
    // the line grid gets the columns (its datasets laid out first), the
    // lines' edits reach lineEdited, number cells get the line cell editors
    // when asked, and the operator's layout is applied.
    void finishSetup(const std::vector<ui::DataGridColumn> &lineColumns = {}, bool numberCellEditors = false);
    // A line field the operator (or the barcode field) changed.
    virtual void lineEdited(int /*row*/, const QString & /*field*/) {}
    // Header editors bound to header columns: shown after a bill was opened
    // or audited (emptied when none is open), written into the header as
    // the operator edits them and again before the checks of a save. Their
    // tag freezes them after audit as any editor's.
    void bindText(QLineEdit *e, const QString &column);
    void bindNumber(QLineEdit *e, const QString &column, int places);
    void bindDate(QDateTimeEdit *e, const QString &column);
    // A code box (its list filled by the kind) with the name column and label.
    void bindCode(QComboBox *box, const QString &codeColumn, const QString &nameColumn, QLabel *name = nullptr);
    void bindLabel(QLabel *label, const QString &column);
    // The standard ones: maker and auditor; the department (the operator's
    // departments) and its staff, whose list follows the department's stock
    // department and whose choice a new department empties.
    void bindMakerAndAuditor(QLabel *maker, QLabel *auditor);
    void bindDepartmentAndStaff(QComboBox *dept, QLabel *deptName, QComboBox *staff, QLabel *staffName);
    // Shows the header in the bound editors again (after the kind's own
    // routine changed it, a customer taken for instance).
    void showBindings();
    // The barcode field's hooks: prices typed there, the kind's own reading
    // of a text (true when taken), and the goods of a scanned code.
    virtual bool barcodePrices() const { return true; }
    virtual bool barcodeTaken(const QString & /*text*/) { return false; }
    virtual bool addScannedGoods(const QString & /*text*/) { return false; }
    QVBoxLayout *headerArea() const { return m_headerArea; }
    // The row of the audit buttons; a kind puts its footer fields in front.
    QHBoxLayout *bottomArea() const { return m_bottomArea; }
    // Header values the window holds besides the datasets (the date picker
    // into RQ), before the checks of a save.
    virtual void writeHeaderFromWindow();
    // After a bill was opened (new or existing): the kind reloads what it
    // shows, opens its partner row and recomputes its totals.
    virtual void afterOpen() {}
    // After a save that succeeded; wasNew: the bill had not been stored before.
    virtual void afterSave(bool /*wasNew*/) {}
    virtual void RecalcTotals() {}
    // The kind's unaudit guards after the voucher guard; true when one holds
    // (its message shown).
    virtual bool unauditRefused() { return false; }
    // Before the audit (after its silent save) or the unaudit begins: the
    // kind's questions and checks, which may not wait inside the unit; false
    // stops (any message shown).
    virtual bool beforeAudit(bool /*audit*/) { return true; }
    // After the success message: what follows a committed audit (notices).
    virtual void afterAudit(bool /*audit*/) {}
    // The kind's own hot-key numbers (focus keys, pickers …).
    virtual bool kindHotKey(int /*action*/) { return false; }
    // Seen before the frame's own numbers: true when the kind took the
    // action (or swallowed it, a key it does not offer).
    virtual bool kindHotKeyFirst(int /*action*/) { return false; }
    // Removes the line at row for the line delete, after the frame's guards;
    // a kind may take other lines along or refuse (false: nothing removed).
    virtual bool removeLine(int row);
    // The goods search over the lines (hot key 404): its mode (1 lets the
    // stocktake type counts into it) and what follows it.
    virtual int goodsSearchMode() const { return 0; }
    virtual void afterGoodsSearch() {}
    // Prints with the bill's print format (preview or straight to the printer);
    // false when nothing was printed.
    virtual bool printBill();
    // The kind's own template variables in front of the general ones, and
    // its lines per page (the format's `AllRows`, 0 when the format has none).
    virtual report::VariableFn printVariables(report::VariableFn general, int &rowsPerPage)
    {
        (void)rowsPerPage;
        return general;
    }
    // The lines the print runs over (the kind's lines; the offset document
    // gives both sides).
    virtual db::Dataset *printedLines() { return m_service->lines(); }
    // The amount of the amount-in-words variables (the kind's print amount column).
    virtual double printAmount();
    // Exports the lines with the title; false when nothing was written.
    virtual bool exportLines(const QString &title);
    // The line rows printing and exporting take, in order; none: all.
    virtual std::optional<std::vector<int>> outputLines() { return std::nullopt; }
    // Buttons and editors after a bill was opened or its audit state changed.
    virtual void setButtonsAndEditors();
    // A save's refusal (its text, the focus on its field) or renumbering
    // shown; true when the bill was saved.
    bool showSaveResult(const DocumentService::SaveResult &result);
    // A failed unit's reason in the system's words.
    QString failureReason(const std::exception &e) const;

    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    // The window sees every key before the focused control does: a key that
    // matches one of its hot keys is taken here and never reaches the
    // control, except the stepping keys of kinds whose controls use them too.
    bool eventFilter(QObject *watched, QEvent *e) override;

public:
    // True when the window may close (the unsaved-changes question).
    bool FormCloseQuery();

private:
    void build();
    void openNumber(const QString &number);
    void showNumberAndOpen(const QString &number);
    bool lacks(const QString &action);

    TFormDocument(std::unique_ptr<DocumentSession> owned, DocumentSession *shared, const ServiceMaker &make,
                  QWidget *parent);
    void init();

    std::unique_ptr<DocumentSession> m_ownedSession; // before the service, which reads it
    std::unique_ptr<DocumentService> m_service;
    core::HotKeyQuery m_hotKeys;
    QVBoxLayout *m_headerArea = nullptr;
    QHBoxLayout *m_bottomArea = nullptr;
    bool m_numberChanged = false;
    bool m_forwarding = false; // a stepping key handed on to its control
    bool m_linesAtStart = true;
    bool m_opening = false;
    bool m_layoutApplied = false;
    bool m_rememberedWritten = false;
    std::map<QString, QString> m_remembered;

    void applyLayout();
    core::GridLayoutContext layoutContext() const;

    struct Binding {
        enum Kind { Text, Number, Date, Code, Label } kind;
        QWidget *widget;
        QString column, nameColumn;
        QLabel *name = nullptr;
        int places = 2;
    };
    std::vector<Binding> m_bindings;
    QComboBox *m_deptBox = nullptr, *m_staffBox = nullptr;
    void writeBindings();
    void writeBinding(const Binding &b);
    // The handler list (经办人) the window offers, and why it offers nobody
    // (appended to the missing-handler text).
    QComboBox *handlerBox() const;
    QString missingStaffReason(const QString &field) const;
    void openStaffOf(const QString &dept);
    void writeRemembered();
};

// The dialog a modal document window runs in: closing it (Esc, the close
// box, 退出) asks the window's unsaved-changes question.
class DocumentDialog : public QDialog {
public:
    using QDialog::QDialog;
    TFormDocument *form = nullptr;
    void reject() override;
};

// A registry entry for a document window: the menu opens the class's single
// instance (or a modal one), and open-by-number sets Edit_ID and runs
// Edit_IDExit in the living window.
core::WindowEntry documentWindowEntry(const DocumentKindInfo &def, std::function<TFormDocument *(QWidget *)> factory);

} // namespace business
