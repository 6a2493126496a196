/*
 * Lays out the income and expense windows and passes what the operator enters to an IncomeService,
 * which holds the amounts and rules. The constructor builds the header rows, the amount boxes and
 * the line grid, taking captions and accounts from the service. Edits go to the service first, and
 * showAmounts then reads ZJE and XJS back, so the boxes show stored values rather than typed text.
 * m_opened carries one fact from afterOpen to the next RecalcTotals: that the amounts of a
 * reopened bill must survive it.
 */
#include "IncomeForm.h"

#include "business/DocumentFormParts.h"
#include "business/LineCellEditors.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QVBoxLayout>

namespace settlement {

namespace {

using business::parts::column;

} // namespace

// The base class receives a factory for the service, since the kind is known here but the session
// is settled there. The body already relies on income(), so the base constructor must have made
// the service by then.
IncomeForm::IncomeForm(const QString &kind, QWidget *parent, business::DocumentSession *given)
    : SettlementForm(
          given, [kind](business::DocumentSession &s) { return std::make_unique<IncomeService>(kind, s); }, parent)
{
    IncomeService &s = income();
    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    addPartner(row1, QStringLiteral("往来单位"), s.partnerKind(), true);

    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    addDeptAndHandler(row2);
    addMethod(row2);
    row2->addStretch();

    auto *row3 = new QHBoxLayout;
    headerArea()->addLayout(row3);
    addNote(row3);
    addMakers(row3);

    auto *amounts = new QHBoxLayout;
    label(this, amounts, s.totalCaption());
    DBEdit_ZJE = readOnlyBox(this, amounts, "DBEdit_ZJE", 110);
    label(this, amounts, s.nowCaption());
    DBEdit_XJS = editor<QLineEdit>(this, amounts, "DBEdit_XJS");
    DBEdit_XJS->setMaximumWidth(110);
    bottomArea()->insertLayout(0, amounts);
    // editingFinished also fires when the box merely loses focus. The modified flag, which setText
    // clears, lets through text the operator really typed.
    connect(DBEdit_XJS, &QLineEdit::editingFinished, this, [this] {
        if (DBEdit_XJS->isModified())
            receivedTyped(DBEdit_XJS->text());
    });

    // Both column titles start with the same item name before the bar and differ after it.
    const QString item = s.expense() ? QStringLiteral("支出项目") : QStringLiteral("收入项目");
    ui::DataGridColumn code = business::parts::totalsLabel(column("KMBM", "", false));
    code.column.title = item + QStringLiteral("|编码");
    ui::DataGridColumn name = column("KMQC", "", true);
    name.column.title = item + QStringLiteral("|名称");
    finishSetup({column("XH", "序号", true), code, name, column("JE", "金额", false, 2, ui::FooterKind::Sum),
                 column("BZ", "备注", false)});
    DBGridEh1->setItemDelegate(new business::LineCellEditors(DBGridEh1, *session().connection, {QStringLiteral("JE")}));
    // A delegate set for a column takes precedence over the grid's general one, so KMBM gets the
    // account list while the other columns keep LineCellEditors.
    DBGridEh1->setItemDelegateForColumn(DBGridEh1->columnOfField(QStringLiteral("KMBM")),
                                        new AccountCellEditor(DBGridEh1, s.accounts()));
}

void IncomeForm::receivedTyped(const QString &text)
{
    // Cleared before the number check, because its message can take the focus and fire
    // editingFinished again for the same text.
    DBEdit_XJS->setModified(false);
    if (!editable())
        return;
    double v = 0;
    if (typedAmount(income().header(), QStringLiteral("XJS"), text, income().nowCaption(), v))
        income().setReceivedNow(v);
    // Runs after a refused number too, putting the stored XJS back in place of the rejected text.
    showAmounts();
}

void IncomeForm::showAmounts()
{
    DBEdit_ZJE->setText(amountText(income().headerValue(QStringLiteral("ZJE"))));
    DBEdit_XJS->setText(amountText(income().headerValue(QStringLiteral("XJS"))));
    DBEdit_XJS->setModified(false);
    DBGridEh1->refreshFooters();
}

void IncomeForm::afterOpen()
{
    if (!income().isOpen())
        return;
    // A bill with lines arms the flag; an empty one leaves it false, so its first RecalcTotals
    // computes at once.
    m_opened = income().lines()->rowCount() > 0;
    showCommon();
    showAmounts();
    showBalances();
}

// Recomputing sets XJS to the full total. A stored bill with ZJE 100 and XJS 30 would lose its 30
// on opening, so the first call after afterOpen skips the computation and disarms the flag.
void IncomeForm::RecalcTotals()
{
    // Reopening keeps the stored amounts; an edit recomputes them.
    if (!m_opened)
        income().recalcTotals();
    m_opened = false;
    showAmounts();
}

void IncomeForm::lineEdited(int row, const QString &field)
{
    // The cell already holds the new code; setLineAccount is called to bring the line's other
    // account columns in step. An account change leaves the amounts alone, while a JE change needs
    // new totals.
    if (field.compare(QLatin1String("KMBM"), Qt::CaseInsensitive) == 0)
        income().setLineAccount(row, income().lines()->value(row, QStringLiteral("KMBM")).toString());
    else if (field.compare(QLatin1String("JE"), Qt::CaseInsensitive) == 0)
        RecalcTotals();
}

bool IncomeForm::kindHotKey(int action)
{
    if (action == 321) {
        DBEdit_XJS->setFocus();
        return true;
    }
    if (action == 361) {
        focusColumn(DBGridEh1, QStringLiteral("KMBM"));
        return true;
    }
    // Actions not handled here fall through to the keys common to the settlement windows.
    return SettlementForm::kindHotKey(action);
}

void IncomeForm::partnerTaken(const db::Dataset *rows, int row)
{
    income().takePartner(rows, row);
}

void IncomeForm::partnerCleared()
{
    income().clearPartner();
}

void IncomeForm::deptChosen(const QString &code)
{
    income().setDepartment(code);
}

void IncomeForm::handlerChosen(const QString &code)
{
    income().setHandler(code);
}

void IncomeForm::methodChosen(const QString &code)
{
    income().setSettlementMethod(code);
}

} // namespace settlement
