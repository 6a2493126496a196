// The header every settlement window shares on the document frame: partner
// (with the four balances), department and handler, settlement method,
// note, maker and auditor. A window adds the parts it has, shows them from
// the header after each opening (showCommon) and hears the operator's
// choices through the hooks; the common focus keys and the partner picker
// are answered here.
#pragma once

#include "FormParts.h"
#include "business/DocumentForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace settlement {

class SettlementForm : public business::TFormDocument {
public:
    using business::TFormDocument::TFormDocument;

    QLineEdit *DBEdit_DW = nullptr, *DBEdit_BZ = nullptr;
    QToolButton *btTS = nullptr;
    QLabel *Label_DWMC = nullptr, *Label_BMMC = nullptr, *Label_JBRMC = nullptr, *Label_JSFSMC = nullptr,
           *Label_ZDR = nullptr, *Label_SHR = nullptr;
    QComboBox *DBLookupComboboxEh_BM = nullptr, *DBLookupComboboxEh_JBR = nullptr, *DBLookupComboboxEh_JSFS = nullptr;
    BalanceBoxes balances;

    // The partner typed into the partner field (or given by the picker).
    void partnerEntered(const QString &text, bool typed);
    void btTSClick();

protected:
    // The parts, added into header rows.
    void addPartner(QHBoxLayout *row, const QString &caption, const QString &pickerKind, bool withBalances);
    void addDeptAndHandler(QHBoxLayout *row);
    void addMethod(QHBoxLayout *row);
    void addNote(QHBoxLayout *row);
    void addMakers(QHBoxLayout *row);
    // The parts shown from the header.
    void showCommon();
    void showBalances();

    // The operator's choices on an open, unaudited document.
    virtual void partnerTaken(const db::Dataset * /*rows*/, int /*row*/) {}
    // The partner field emptied (by default: no partner found).
    virtual void partnerCleared() { partnerTaken(nullptr, -1); }
    virtual void deptChosen(const QString & /*code*/) {}
    virtual void handlerChosen(const QString & /*code*/) {}
    virtual void methodChosen(const QString & /*code*/) {}
    // The choice of several partners when cancelled: the first match (or none).
    virtual bool firstPartnerOnCancel() const { return true; }

    bool editable();
    bool kindHotKey(int action) override;
    void setButtonsAndEditors() override;
    // Focuses a grid on a column of its current line.
    static void focusColumn(ui::DataGrid *grid, const QString &field);

private:
    QString m_pickerKind;
};

} // namespace settlement
