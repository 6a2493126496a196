/*
 * Edits the receipt and the payment in one form; payment() and words() of the service decide
 * captions, object names and shortcuts. The widgets hold no amounts of their own: an edit goes to
 * the ReceiptService, and showAmounts then reads header and totals back into the fields. Changes
 * of partner, department or list also move the grid to its first line. The flag m_opened links
 * afterOpen with the first RecalcTotals after it, so that opening a document with lines does not
 * recompute it.
 */
#include "ReceiptForm.h"

#include "business/DocumentFormParts.h"
#include "business/LineCellEditors.h"
#include "core/NumberEntry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace settlement {

namespace {

using business::parts::column;

ui::DataGridColumn dateColumn(const char *field, const char *title)
{
    ui::DataGridColumn c = column(field, title, true);
    c.date = true;
    return c;
}

} // namespace

// The service is made through the factory given to the base class, so receipt() can already be
// asked here which kind of document it is.
ReceiptForm::ReceiptForm(const QString &kind, QWidget *parent, business::DocumentSession *given)
    : SettlementForm(
          given, [kind](business::DocumentSession &s) { return std::make_unique<ReceiptService>(kind, s); }, parent)
{
    const bool pay = receipt().payment();
    const ReceiptWords &w = receipt().words();

    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    addPartner(row1, QStringLiteral("往来单位"), w.partnerKind, true);

    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    addDeptAndHandler(row2);
    CheckBox1 = editor<QCheckBox>(this, row2, "CheckBox1");
    CheckBox1->setText(pay ? QStringLiteral("本款是预付款") : QStringLiteral("本款是预收款"));
    CheckBox2 = editor<QCheckBox>(this, row2, "CheckBox2", 0);
    CheckBox2->setText(pay ? QStringLiteral("本款是代付款") : QStringLiteral("本款是代收款"));
    const QString key = pay ? QStringLiteral("DFK") : QStringLiteral("DSK");
    const QString stored = remembered(key, QStringLiteral("0"));
    // Both "1" and "true" in any case count as ticked, and a missing setting as unticked. Receipt
    // and payment remember their choice under separate keys.
    CheckBox2->setChecked(stored == QLatin1String("1") || stored.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    receipt().otherDepartments = CheckBox2->isChecked();
    row2->addStretch();

    auto *row3 = new QHBoxLayout;
    headerArea()->addLayout(row3);
    addNote(row3);
    addMakers(row3);
    tbAuto = editor<QToolButton>(this, row3, "tbAuto");
    tbAuto->setText(QStringLiteral("自动分配[&K]"));
    tbRefresh = editor<QToolButton>(this, row3, "tbRefresh");
    tbRefresh->setText(QStringLiteral("刷新[&R]"));

    QHBoxLayout *bottom = bottomArea();
    auto *amounts = new QHBoxLayout;
    label(this, amounts, QStringLiteral("调减"));
    DBEdit_TJ = editor<QLineEdit>(this, amounts, "DBEdit_TJ");
    DBEdit_TJ->setMaximumWidth(100);
    label(this, amounts, w.amount);
    DBEdit_SS = editor<QLineEdit>(this, amounts, pay ? "DBEdit_SF" : "DBEdit_SS");
    DBEdit_SS->setMaximumWidth(100);
    label(this, amounts, w.total);
    stSKHJ = label(this, amounts, {}, pay ? "stFKHJ" : "stSKHJ");
    stSKHJ->setMinimumWidth(90);
    addMethod(amounts);
    bottom->insertLayout(0, amounts);

    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        if (!editable())
            return;
        receipt().setAdvance(on, DateTimePicker1->date());
        showAmounts();
        setButtonsAndEditors();
    });
    // The choice is remembered and handed to the service even when the document cannot be edited;
    // only the rebuilding of the list needs an editable one. The clicked signal comes from the
    // user alone, so setChecked above does not start this.
    connect(CheckBox2, &QCheckBox::clicked, this, [this, key](bool on) {
        setRemembered(key, on ? QStringLiteral("1") : QStringLiteral("0"));
        receipt().otherDepartments = on;
        if (editable())
            rebuild();
    });
    // editingFinished also comes when the field merely loses the focus. The modified mark keeps
    // such a visit from being taken as a new amount.
    connect(DBEdit_SS, &QLineEdit::editingFinished, this, [this] {
        if (DBEdit_SS->isModified())
            amountTyped(DBEdit_SS->text());
    });
    connect(DBEdit_TJ, &QLineEdit::editingFinished, this, [this] {
        if (DBEdit_TJ->isModified())
            reductionTyped(DBEdit_TJ->text());
    });
    connect(tbAuto, &QToolButton::clicked, this, &ReceiptForm::tbAutoClick);
    connect(tbRefresh, &QToolButton::clicked, this, &ReceiptForm::tbRefreshClick);
    // The settlement history belongs to an advance only.
    btJSLC->disconnect(this);
    connect(btJSLC, &QPushButton::clicked, this, [this] {
        if (receipt().isAdvance())
            btJSLCClick();
    });

    ui::DataGridColumn xjs = column("XJS", "", false, 2, ui::FooterKind::Sum);
    xjs.column.title = w.line;
    finishSetup({column("XH", "序号", true), dateColumn("DJRQ", "开单日期"),
                 business::parts::totalsLabel(column("DJID", "单据编号", true), "合 计"), column("ZY", "摘要", true),
                 column("YJS", "应结算金额", true, 2), column("EJS", "已结算金额", true, 2),
                 column("WJS", "未结算金额", true, 2), xjs, column("JBRMC", "经办人", true), column("ZDR", "制单人", true),
                 column("SHR", "审核人", true), column("BZ", "备注", true)});
    // XJS is the only column named to the cell editors, as the other columns show what was listed
    // from the source documents.
    DBGridEh1->setItemDelegate(new business::LineCellEditors(DBGridEh1, *session().connection, {QStringLiteral("XJS")}));
}

// The old current row may be gone after the list is replaced, so the grid is put on the first
// line. The test for an editable document is left to the callers.
void ReceiptForm::rebuild()
{
    receipt().rebuildList(DateTimePicker1->date());
    showAmounts();
    moveLine(0);
}

void ReceiptForm::tbAutoClick()
{
    if (!editable() || receipt().isAdvance())
        return;
    // Clicking a tool button normally leaves the focus in the amount field, so editingFinished has
    // not come yet. The typed amount is taken first, or the allocation would work with the old
    // ZJE.
    if (DBEdit_SS->isModified())
        amountTyped(DBEdit_SS->text());
    receipt().allocate();
    showAmounts();
}

void ReceiptForm::tbRefreshClick()
{
    if (editable() && !receipt().isAdvance())
        rebuild();
}

// The modified mark is cleared before anything else, so a further editingFinished does not take
// the same text twice. When typedAmount returns false the header is left alone, and showAmounts
// puts the stored amount back over the text.
void ReceiptForm::amountTyped(const QString &text)
{
    DBEdit_SS->setModified(false);
    if (!editable())
        return;
    double v = 0;
    if (typedAmount(receipt().header(), QStringLiteral("ZJE"), text, receipt().words().amount, v))
        receipt().editAmount(v);
    showAmounts();
}

// Works like amountTyped, but an advance takes no reduction, nor does a document for which
// mayAdjust is false. These are the conditions under which setButtonsAndEditors locks the field.
void ReceiptForm::reductionTyped(const QString &text)
{
    DBEdit_TJ->setModified(false);
    if (!editable() || receipt().isAdvance() || !receipt().mayAdjust())
        return;
    double v = 0;
    if (typedAmount(receipt().header(), QStringLiteral("TJE"), text, QStringLiteral("调减"), v))
        receipt().editReduction(v);
    showAmounts();
}

// A reduction or total of 0 is shown as an empty field, while ZJE goes through amountText whatever
// its value. The modified marks are cleared because text set here was not typed.
void ReceiptForm::showAmounts()
{
    ReceiptService &s = receipt();
    DBEdit_SS->setText(amountText(s.headerValue(QStringLiteral("ZJE"))));
    DBEdit_SS->setModified(false);
    const QVariant tje = s.headerValue(QStringLiteral("TJE"));
    DBEdit_TJ->setText(tje.isNull() || tje.toDouble() == 0 ? QString() : amountText(tje));
    DBEdit_TJ->setModified(false);
    const double total = s.totals().total();
    stSKHJ->setText(total == 0 ? QString() : core::FormatNumber(12, 2, false, total).trimmed());
    DBGridEh1->refreshFooters();
    showCommon();
}

void ReceiptForm::afterOpen()
{
    ReceiptService &s = receipt();
    if (!s.isOpen())
        return;
    // With stored lines, say three, the next RecalcTotals passes false to the service; with an
    // empty list it passes true at once.
    m_opened = s.lines()->rowCount() > 0;
    {
        // The box is only brought in line with the document here, so its signals are held back and
        // nothing reacts as if the user had changed it.
        const QSignalBlocker quiet(CheckBox1);
        CheckBox1->setChecked(s.isAdvance());
    }
    showAmounts();
    showBalances();
}

void ReceiptForm::RecalcTotals()
{
    // Opening a document shows what is stored; any later change recomputes.
    receipt().recalcTotals(!m_opened);
    // The flag serves one call only, so an XJS edited afterwards is recomputed normally.
    m_opened = false;
    showAmounts();
}

void ReceiptForm::lineEdited(int, const QString &field)
{
    if (field.compare(QLatin1String("XJS"), Qt::CaseInsensitive) == 0)
        RecalcTotals();
}

void ReceiptForm::afterAudit(bool audit)
{
    // An unaudited receipt lists the partner's open items again, without amounts.
    if (!audit && !receipt().isAdvance())
        rebuild();
    showAmounts();
}

// True means the key was handled. 331 reaches the amount field on a receipt and 332 on a payment;
// the number of the other kind goes on to the base class.
bool ReceiptForm::kindHotKey(int action)
{
    const bool pay = receipt().payment();
    if (action == 311) {
        DBEdit_TJ->setFocus();
        return true;
    }
    if ((action == 331 && !pay) || (action == 332 && pay)) {
        DBEdit_SS->setFocus();
        return true;
    }
    if (action == 361) {
        focusColumn(DBGridEh1, QStringLiteral("XJS"));
        return true;
    }
    return SettlementForm::kindHotKey(action);
}

void ReceiptForm::setButtonsAndEditors()
{
    SettlementForm::setButtonsAndEditors();
    // Until the constructor has made this field only the base part can run, and the rest,
    // CheckBox2 included, is left out.
    if (!DBEdit_TJ)
        return;
    ReceiptService &s = receipt();
    const bool reduction = editable() && !s.isAdvance() && s.mayAdjust();
    DBEdit_TJ->setReadOnly(!reduction);
    // Without a focus policy, neither Tab nor a click can enter the locked field.
    DBEdit_TJ->setFocusPolicy(reduction ? Qt::StrongFocus : Qt::NoFocus);
    DBEdit_TJ->setStyleSheet(reduction ? QString() : QStringLiteral("background: #e0e0e0;"));
    // An audited payment hides the box altogether; an audited receipt keeps it visible but
    // disabled.
    if (s.payment())
        CheckBox2->setVisible(!s.isAudited());
    CheckBox2->setEnabled(!s.isAudited());
}

// The document's date goes along with the chosen partner. The amounts are shown last, after the
// service has taken the partner.
void ReceiptForm::partnerTaken(const db::Dataset *rows, int row)
{
    receipt().takePartner(rows, row, DateTimePicker1->date());
    moveLine(0);
    showAmounts();
}

void ReceiptForm::deptChosen(const QString &code)
{
    receipt().setDepartment(code, DateTimePicker1->date());
    moveLine(0);
    showAmounts();
}

// Neither the handler nor the settlement method is followed by a refresh of list and amounts,
// unlike the partner and the department.
void ReceiptForm::handlerChosen(const QString &code)
{
    receipt().setHandler(code);
}

void ReceiptForm::methodChosen(const QString &code)
{
    receipt().setSettlementMethod(code);
}

} // namespace settlement
