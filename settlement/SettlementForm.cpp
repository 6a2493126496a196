/*
 * Builds the header controls of a settlement window and carries values between them and the header
 * of the service's document. A derived window calls the add functions for the parts it wants;
 * pointers of parts it leaves out stay null, which is why the show and hot key code tests them. A
 * chosen partner, department, handler or method passes the editable test, goes to a virtual hook
 * that may change the header, and showCommon then reads the header back into the controls. What
 * stands on the screen afterwards is therefore the header's value, not the raw input. Typed
 * partner text and the picker's code meet in partnerEntered.
 */
#include "SettlementForm.h"

#include "business/DocumentFormParts.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

namespace settlement {

bool SettlementForm::editable()
{
    return service().isOpen() && !service().isAudited();
}

void SettlementForm::addPartner(QHBoxLayout *row, const QString &caption, const QString &pickerKind, bool withBalances)
{
    m_pickerKind = pickerKind;
    label(this, row, caption);
    DBEdit_DW = editor<QLineEdit>(this, row, "DBEdit_DW");
    DBEdit_DW->setMaximumWidth(120);
    btTS = editor<QToolButton>(this, row, "btTS");
    btTS->setText(QStringLiteral("..."));
    Label_DWMC = label(this, row, {}, "Label_DWMC");
    Label_DWMC->setMinimumWidth(140);
    if (withBalances)
        balances.build(this, row);
    row->addStretch();
    // Qt emits editingFinished on Enter and also when the field loses focus, so merely tabbing
    // through would trigger a lookup. Comparing with DWBM lets only a changed code or text reach
    // partnerEntered.
    connect(DBEdit_DW, &QLineEdit::editingFinished, this, [this] {
        const QString text = DBEdit_DW->text().trimmed();
        if (editable() && text != service().headerValue(QStringLiteral("DWBM")).toString())
            partnerEntered(text, true);
    });
    connect(btTS, &QToolButton::clicked, this, &SettlementForm::btTSClick);
}

// The handler box stays unfilled here because its staff list depends on the department; showCommon
// loads it. Both boxes listen to activated, which Qt emits for a choice by the operator and not
// for a change made in code, so refreshing them from the header does not call the hooks again.
void SettlementForm::addDeptAndHandler(QHBoxLayout *row)
{
    label(this, row, QStringLiteral("部门"));
    DBLookupComboboxEh_BM = editor<QComboBox>(this, row, "DBLookupComboboxEh_BM");
    Label_BMMC = label(this, row, {}, "Label_BMMC");
    label(this, row, QStringLiteral("经办人"));
    DBLookupComboboxEh_JBR = editor<QComboBox>(this, row, "DBLookupComboboxEh_JBR");
    Label_JBRMC = label(this, row, {}, "Label_JBRMC");
    business::openDepartments(session(), *DBLookupComboboxEh_BM);
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, [this] {
        const QString code = business::codeOf(*DBLookupComboboxEh_BM);
        if (!editable() || code.isEmpty())
            return;
        deptChosen(code);
        showCommon();
    });
    connect(DBLookupComboboxEh_JBR, &QComboBox::activated, this, [this] {
        const QString code = business::codeOf(*DBLookupComboboxEh_JBR);
        if (!editable() || code.isEmpty())
            return;
        handlerChosen(code);
        showCommon();
    });
}

void SettlementForm::addMethod(QHBoxLayout *row)
{
    label(this, row, QStringLiteral("结算方式"));
    DBLookupComboboxEh_JSFS = editor<QComboBox>(this, row, "DBLookupComboboxEh_JSFS");
    Label_JSFSMC = label(this, row, {}, "Label_JSFSMC");
    db::Dataset methods(*session().connection, QStringLiteral("BM_JSFS"), {QStringLiteral("BM")});
    loadMoneyMethods(methods);
    business::fillCodeBox(*DBLookupComboboxEh_JSFS, methods);
    connect(DBLookupComboboxEh_JSFS, &QComboBox::activated, this, [this] {
        const QString code = business::codeOf(*DBLookupComboboxEh_JSFS);
        if (!editable() || code.isEmpty())
            return;
        methodChosen(code);
        showCommon();
    });
}

void SettlementForm::addNote(QHBoxLayout *row)
{
    label(this, row, QStringLiteral("备注"));
    DBEdit_BZ = editor<QLineEdit>(this, row, "DBEdit_BZ");
    DBEdit_BZ->setMaxLength(250);
    // textEdited fires for typing but not for setText, so showCommon can fill the field without
    // writing the note back into the header.
    connect(DBEdit_BZ, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (editable())
            service().header().setValue(0, QStringLiteral("BZ"), t);
    });
}

void SettlementForm::addMakers(QHBoxLayout *row)
{
    label(this, row, QStringLiteral("制单人"));
    Label_ZDR = label(this, row, {}, "Label_ZDR");
    label(this, row, QStringLiteral("审核人"));
    Label_SHR = label(this, row, {}, "Label_SHR");
}

void SettlementForm::showCommon()
{
    business::DocumentService &s = service();
    const auto text = [&](const char *col) { return s.headerValue(QString::fromLatin1(col)).toString(); };
    if (DBEdit_DW) {
        DBEdit_DW->setText(text("DWBM"));
        DBEdit_DW->setModified(false);
        Label_DWMC->setText(text("DWMC"));
    }
    // The order matters: the staff list is reloaded for the header's department first, and the
    // handler's code is then looked for in that list. This block also relies on addDeptAndHandler
    // creating all four controls together, as it tests just the first.
    if (DBLookupComboboxEh_BM) {
        business::showCode(*DBLookupComboboxEh_BM, text("BMBM"));
        Label_BMMC->setText(text("BMMC"));
        business::openStaff(session(), *DBLookupComboboxEh_JBR, text("BMBM"));
        business::showCode(*DBLookupComboboxEh_JBR, text("JBRBM"));
        Label_JBRMC->setText(text("JBRMC"));
    }
    if (DBLookupComboboxEh_JSFS) {
        business::showCode(*DBLookupComboboxEh_JSFS, text("JSFSBM"));
        Label_JSFSMC->setText(text("JSFSMC"));
    }
    if (DBEdit_BZ)
        DBEdit_BZ->setText(text("BZ"));
    if (Label_ZDR) {
        Label_ZDR->setText(text("ZDR"));
        Label_SHR->setText(text("SHR"));
    }
}

void SettlementForm::showBalances()
{
    balances.show(*session().connection, service().isOpen() ? service().headerValue(QStringLiteral("DWBM")).toString() : QString());
}

// A row found is handed to partnerTaken, an emptied field goes to partnerCleared. Without a row,
// typed decides: a picked code changes nothing, while typed text is treated as unknown if rows is
// empty and as a cancelled choice if rows holds matches. For example, typing a text that matches
// nothing gives row -1 and no rows, so partnerTaken receives null and the header decides what is
// shown.
void SettlementForm::partnerEntered(const QString &text, bool typed)
{
    if (!editable())
        return;
    if (text.trimmed().isEmpty()) {
        partnerCleared();
    } else {
        db::Dataset rows(*session().connection, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
        const int row = lookupPartner(this, session(), text.trimmed(), !typed, rows, firstPartnerOnCancel());
        if (row < 0 && !typed)
            return; // a picked code that is gone changes nothing
        if (row < 0 && rows.rowCount() > 0)
            return; // the choice was cancelled
        partnerTaken(row < 0 ? nullptr : &rows, row);
        // After an unknown text the cursor returns to the partner field, so that the operator can
        // type again.
        if (row < 0 && DBEdit_DW)
            DBEdit_DW->setFocus();
    }
    showCommon();
    showBalances();
}

void SettlementForm::btTSClick()
{
    if (!editable())
        return;
    if (DBEdit_DW)
        DBEdit_DW->setFocus();
    const QString code = pickPartner(m_pickerKind);
    if (!code.isEmpty())
        partnerEntered(code, false);
}

void SettlementForm::focusColumn(ui::DataGrid *grid, const QString &field)
{
    if (!grid || !grid->model())
        return;
    grid->setFocus();
    // A field the grid does not show yields a negative column and falls back to column 0; likewise
    // a grid without a current cell starts at row 0. An empty grid just receives the focus.
    const int col = std::max(grid->columnOfField(field), 0);
    const QModelIndex at = grid->currentIndex();
    const int row = at.isValid() ? at.row() : 0;
    if (grid->model()->rowCount() > 0)
        grid->setCurrentIndex(grid->model()->index(row, col));
}

// Returns true only when the action was carried out here. An unknown number and a known one whose
// control this window never added both give false, so 341 is answered only after addMethod has
// run.
bool SettlementForm::kindHotKey(int action)
{
    QWidget *target = nullptr;
    switch (action) {
    case 102:
        target = DateTimePicker1;
        break;
    case 111:
        target = DBLookupComboboxEh_BM;
        break;
    case 121:
        target = DBEdit_DW;
        break;
    case 161:
        target = DBLookupComboboxEh_JBR;
        break;
    case 341:
        target = DBLookupComboboxEh_JSFS;
        break;
    case 352:
        target = DBEdit_BZ;
        break;
    case 401:
        if (!btTS)
            return false;
        btTSClick();
        return true;
    default:
        return false;
    }
    if (!target)
        return false;
    target->setFocus();
    return true;
}

void SettlementForm::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    if (Label_ZDR) {
        Label_ZDR->setText(service().headerValue(QStringLiteral("ZDR")).toString());
        Label_SHR->setText(service().headerValue(QStringLiteral("SHR")).toString());
    }
    // YUSYE being set is taken as the sign that the balance boxes exist; a window without them
    // skips the balances here.
    if (balances.YUSYE)
        showBalances();
}

} // namespace settlement
