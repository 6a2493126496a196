// What the order windows of sales and purchasing share on the document
// frame (the sales order, the purchase order, receipt and return): the
// partner field with its picker, name and balance boxes, the department,
// handler and method boxes, the note and 参考; the partner step, goods taken
// from the picker, the reference picker and the hot keys they have in
// common. Each window lays out its own rows from these pieces.
#pragma once

#include "DocumentForm.h"

#include <QComboBox>
#include <QLabel>
#include <functional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLayout;

namespace business {

class PartnerBillForm : public TFormDocument {
public:
    // partnerKind: the partner picker's kind ("KH", "GHS").
    PartnerBillForm(DocumentSession *session, const ServiceMaker &make, QWidget *parent, const QString &partnerKind);

    // The partner step: typed text (a lookup), or a code the program gives
    // (the picker, a default, a changed choice).
    void SQL_ZBDWBMSetText(const QString &text, bool typed);
    void btTSClick();
    virtual QString stockDept() = 0;

    QLineEdit *DBEdit_DWBM = nullptr, *DBEdit_BZ = nullptr;
    QToolButton *btTS = nullptr, *tbCK = nullptr;
    QComboBox *DBLookupComboboxEh_BM = nullptr, *DBLookupComboboxEh_JBR = nullptr, *DBLookupComboboxEh_JSFS = nullptr;
    QLabel *Label_DWMC = nullptr, *Label_ZDR = nullptr, *Label_SHR = nullptr;

protected:
    // Caption, DBEdit_DWBM, btTS and Label_DWMC into the row.
    void addPartnerRow(QHBoxLayout *row, const QString &caption, int nameWidth);
    // The department and handler boxes (with their name labels where asked), bound.
    void addDepartmentAndHandler(QHBoxLayout *row, QLabel **deptName = nullptr, QLabel **staffName = nullptr);
    // A caption and a read-only box of a partner balance.
    QLineEdit *addBalanceBox(QHBoxLayout *row, const char *name, const QString &caption, int width);
    // The captions and labels of the maker and the auditor, bound.
    void addMakerAndAuditor(QHBoxLayout *row);
    // The caption 备注 and DBEdit_BZ; the button 参考 (tbCK).
    void addNote(QHBoxLayout *row);
    void addReferenceButton(QHBoxLayout *row);
    // A caption and a figure box in the bottom row at position at (moved on);
    // read-only unless editable.
    QLineEdit *addTotalBox(int &at, const QString &caption, const char *name, bool editable);
    // A read-only grid of records for beside the lines.
    ui::DataGrid *recordGrid(const QString &tip);
    // Puts the widget or layout to the right of the line grid.
    void placeBesideLines(QWidget *w);
    void placeBesideLines(QLayout *l);
    // The partner's stored balances into the boxes (box, column); all
    // empty without a partner, or when hidden.
    void showPartnerBalances(const std::vector<std::pair<QLineEdit *, const char *>> &boxes, bool hidden);

    // A bill is open and not audited.
    bool editable();
    // The department is chosen; else the message and the focus on its box.
    bool departmentGiven();
    // Picks a document of the table in the reference picker; empty when
    // none was chosen (the department is required first).
    QString chooseReference(const QString &captionWord, const QString &table, const QString &partner);
    // The reference picker, then copy of the chosen number, the first line
    // focused and the totals again; false when none was chosen.
    bool copyFromReference(const QString &captionWord, const QString &table, const QString &partner,
                           const std::function<void(const QString &number)> &copy);
    // The line's cell of the field (the first cell for an unknown field).
    void focusLine(int row, const QString &field);
    void focusGoodsCell(int row);
    // The current line's row; 0 when none.
    int currentLine() const { return std::max(currentLineRow(), 0); }
    // Every picked code through add: the first onto the current line, the
    // others onto new lines, focused on their field's cell first.
    void addPickedGoods(const QStringList &codes, const QString &focusField,
                        const std::function<void(const QString &code)> &add);

    // The partner step's parts: the rows the text finds; the text when
    // nothing was typed that matches; a partner given when the program's
    // code found none (false: nothing changes); the partner taken (row -1:
    // cleared); what the window shows after.
    virtual void findPartners(const QString &text, bool typed, db::Dataset &rows) = 0;
    virtual QString noPartnerText() const = 0;
    virtual bool partnerFallback(db::Dataset & /*rows*/) { return false; }
    virtual void takePartner(db::Dataset *rows, int row) = 0;
    virtual void partnerTaken() = 0;
    // Hot key 402: the goods picker.
    virtual void pickGoods() = 0;
    // The kind's own boxes a hot key puts the focus on (action, box).
    virtual std::vector<std::pair<int, QWidget *>> kindKeyBoxes() { return {}; }

    bool kindHotKey(int action) override;

private:
    QString m_partnerKind;
};

} // namespace business
