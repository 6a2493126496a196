/*
 * Drives two windows, one that records prepaid expenses per account and one that amortises them.
 * In both, the grid writes an edited cell into the service's lines, lineEdited has the totals
 * brought up to date, and showAmounts then copies ZJE from the header and refreshes the footers.
 * The header choices go straight to the service. The first window must not recompute right after
 * opening a stored bill, which m_opened takes care of; the second recomputes whenever it is asked.
 */
#include "JS_FSDForm.h"

#include "business/DocumentFormParts.h"
#include "business/LineCellEditors.h"
#include "core/BLL_2.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"
#include "platform/ui/DataGrid.h"

#include <QVBoxLayout>

namespace settlement {

namespace {

using business::parts::column;

} // namespace

// ---- Prepaid expense ----

TFormJS_FSD::TFormJS_FSD(QWidget *parent, business::DocumentSession *given)
    : SettlementForm(
          given, [](business::DocumentSession &s) { return std::make_unique<PrepaidService>(s); }, parent)
{
    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    addDeptAndHandler(row1);
    addMethod(row1);
    row1->addStretch();
    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    addNote(row2);
    addMakers(row2);

    auto *amounts = new QHBoxLayout;
    label(this, amounts, QStringLiteral("结算金额"));
    DBEdit_ZJE = readOnlyBox(this, amounts, "DBEdit_ZJE", 110);
    bottomArea()->insertLayout(0, amounts);

    // 摊销历程 of the current line, audited documents only.
    btJSLC->setText(QStringLiteral("摊销历程(&C)"));
    // Drops the button's existing connections to this form, so that a click runs only the handler
    // connected next.
    btJSLC->disconnect(this);
    connect(btJSLC, &QPushButton::clicked, this, [this] {
        // The history needs a current line, so an empty grid does nothing, just like a bill not
        // yet audited.
        if (prepaid().isAudited() && currentLineRow() >= 0)
            core::entryPoints().showAmortisationHistory(this, *prepaid().lines(), currentLineRow());
    });

    finishSetup({column("XH", "序号", true), business::parts::totalsLabel(column("KMBM", "费用(科目)编码", false)),
                 column("KMQC", "费用(科目)全称", true), column("DTX", "待摊销金额", false, 2, ui::FooterKind::Sum),
                 column("ETX", "已摊销金额", true, 2, ui::FooterKind::Sum), column("WTX", "未摊销金额", true, 2, ui::FooterKind::Sum),
                 column("BZ", "备注", false)});
    // The delegates follow finishSetup because columnOfField needs the grid's columns in place. In
    // Qt a column's delegate wins over the grid's general one, so KMBM gets the account editor and
    // the other columns keep LineCellEditors.
    DBGridEh1->setItemDelegate(new business::LineCellEditors(DBGridEh1, *session().connection, {QStringLiteral("DTX")}));
    DBGridEh1->setItemDelegateForColumn(DBGridEh1->columnOfField(QStringLiteral("KMBM")),
                                        new AccountCellEditor(DBGridEh1, prepaid().accounts()));
}

void TFormJS_FSD::showAmounts()
{
    DBEdit_ZJE->setText(amountText(prepaid().headerValue(QStringLiteral("ZJE"))));
    DBGridEh1->refreshFooters();
}

void TFormJS_FSD::afterOpen()
{
    if (!prepaid().isOpen())
        return;
    // Set only when the bill has lines. For a bill without lines the next RecalcTotals computes at
    // once.
    m_opened = prepaid().lines()->rowCount() > 0;
    showCommon();
    showAmounts();
}

void TFormJS_FSD::RecalcTotals()
{
    // Opening shows the stored sums; a deleted line recomputes ZJE and JSJE.
    if (!m_opened)
        prepaid().recalcTotals();
    // The flag is good for one call: a bill opened with a ZJE of 120 still shows 120 after the
    // first RecalcTotals, and the second one computes from the lines.
    m_opened = false;
    showAmounts();
}

// The new value is already in the dataset when this runs; the setters take it from there to update
// what depends on it. An edit of another field, such as BZ, only refreshes the display.
void TFormJS_FSD::lineEdited(int row, const QString &field)
{
    db::Dataset &l = *prepaid().lines();
    if (field.compare(QLatin1String("KMBM"), Qt::CaseInsensitive) == 0)
        prepaid().setLineAccount(row, l.value(row, QStringLiteral("KMBM")).toString());
    else if (field.compare(QLatin1String("DTX"), Qt::CaseInsensitive) == 0)
        prepaid().setLineAmount(row, l.value(row, QStringLiteral("DTX")).toDouble());
    showAmounts();
}

bool TFormJS_FSD::unauditRefused()
{
    return BLL_2::WarnIf(this, text::roundHalfAway(prepaid().sums().etx, 4) != 0, amortisedText());
}

bool TFormJS_FSD::kindHotKey(int action)
{
    if (action == 361) {
        focusColumn(DBGridEh1, QStringLiteral("KMBM"));
        return true;
    }
    // These two actions end here with false and do not reach the base class.
    if (action == 121 || action == 401)
        return false;
    return SettlementForm::kindHotKey(action);
}

void TFormJS_FSD::deptChosen(const QString &code)
{
    prepaid().setDepartment(code);
}

void TFormJS_FSD::handlerChosen(const QString &code)
{
    prepaid().setHandler(code);
}

void TFormJS_FSD::methodChosen(const QString &code)
{
    prepaid().setSettlementMethod(code);
}

// ---- Amortisation ----

TFormJS_TXD::TFormJS_TXD(QWidget *parent, business::DocumentSession *given)
    : SettlementForm(
          given, [](business::DocumentSession &s) { return std::make_unique<AmortisationService>(s); }, parent)
{
    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    addDeptAndHandler(row1);
    label(this, row1, QStringLiteral("摊销帐户"));
    DBLookupComboboxEh_KM = editor<QComboBox>(this, row1, "DBLookupComboboxEh_KM");
    DBLookupComboboxEh_KM->setMinimumWidth(200);
    // Each item carries its account code as data; the handler below and afterOpen both rely on it.
    fillAccountBox(*DBLookupComboboxEh_KM, amortisation().accounts());
    row1->addStretch();
    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    addNote(row2);
    addMakers(row2);

    auto *amounts = new QHBoxLayout;
    label(this, amounts, QStringLiteral("本次摊销合计"));
    DBEdit_ZJE = readOnlyBox(this, amounts, "DBEdit_ZJE", 110);
    bottomArea()->insertLayout(0, amounts);

    // Only a choice by the operator fires activated, so afterOpen can set the box without writing
    // the account back.
    connect(DBLookupComboboxEh_KM, &QComboBox::activated, this, [this] {
        if (editable())
            amortisation().setAccount(DBLookupComboboxEh_KM->currentData().toString());
    });

    ui::DataGridColumn djrq = column("DJRQ", "开单日期", true);
    djrq.date = true;
    finishSetup({column("XH", "序号", true), business::parts::totalsLabel(column("DJID", "单据编号", true), "合 计"), djrq,
                 column("ZY", "摘要", true), column("KMBM", "费用(科目)编码", true), column("KMQC", "费用(科目)全称", true),
                 column("DTX", "待摊销金额", true, 2), column("ETX", "已摊销金额", true, 2),
                 column("WTX", "未摊销金额", true, 2), column("XTX", "本次摊销金额", false, 2, ui::FooterKind::Sum),
                 column("JBRMC", "经办人", true), column("ZDR", "制单人", true), column("SHR", "审核人", true),
                 column("BZ", "备注", true)});
    // XTX is the one column taken as an amount here, and the one lineEdited reacts to.
    DBGridEh1->setItemDelegate(new business::LineCellEditors(DBGridEh1, *session().connection, {QStringLiteral("XTX")}));
}

void TFormJS_TXD::showAmounts()
{
    DBEdit_ZJE->setText(amountText(amortisation().headerValue(QStringLiteral("ZJE"))));
    DBGridEh1->refreshFooters();
}

void TFormJS_TXD::afterOpen()
{
    AmortisationService &s = amortisation();
    if (!s.isOpen())
        return;
    // An account that is not in the list gives index -1, which leaves the box empty.
    DBLookupComboboxEh_KM->setCurrentIndex(DBLookupComboboxEh_KM->findData(s.headerValue(QStringLiteral("KMBM")).toString()));
    showCommon();
    showAmounts();
}

void TFormJS_TXD::RecalcTotals()
{
    amortisation().recalcTotals();
    showAmounts();
}

// The row does not matter, since the totals are taken over all lines again.
void TFormJS_TXD::lineEdited(int, const QString &field)
{
    if (field.compare(QLatin1String("XTX"), Qt::CaseInsensitive) == 0)
        RecalcTotals();
}

bool TFormJS_TXD::kindHotKey(int action)
{
    if (action == 141) {
        DBLookupComboboxEh_KM->setFocus();
        return true;
    }
    if (action == 361) {
        focusColumn(DBGridEh1, QStringLiteral("XTX"));
        return true;
    }
    // Answered with false before the base class can see them; 341 is on the list as well, unlike
    // in the prepaid window.
    if (action == 121 || action == 401 || action == 341)
        return false;
    return SettlementForm::kindHotKey(action);
}

void TFormJS_TXD::deptChosen(const QString &code)
{
    amortisation().setDepartment(code);
    // The lines belong to the department, so after a change the position and the amounts on show
    // may be out of date and are renewed.
    moveLine(0);
    showAmounts();
}

void TFormJS_TXD::handlerChosen(const QString &code)
{
    amortisation().setHandler(code);
}

} // namespace settlement
