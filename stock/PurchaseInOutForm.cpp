/*
 * Adds the controls that purchase receipts and returns share to the purchase bill window and keeps
 * them in step with the open bill. Changes go to the bill through putValue on its header or
 * through setters such as setReduction and setPaidNow, and showKindHeader and showTotals read the
 * figures back into the controls. The handlers here change the bill only while it is open and not
 * audited, and the term and invoice-kind handlers also hold still while m_showing is set. What
 * differs between receipt and return, namely the term column, captions and two hot keys, comes in
 * through Words.
 */
#include "PurchaseInOutForm.h"

#include "business/AssignJEForm.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/BusinessLookups.h"
#include "core/RightsCheck.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>

namespace stock {

using business::parts::label;

namespace {

// The position is passed by reference and moves on by two, one for the caption and one for the
// box. The four calls in the constructor therefore fill places 0 to 7, and btAssignJE takes place
// 8.
QLineEdit *amountBox(QWidget *parent, QHBoxLayout *row, int &at, const char *name, const QString &caption, bool typed)
{
    row->insertWidget(at++, new QLabel(caption, parent));
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setProperty("tag", typed ? 5 : 0);
    e->setReadOnly(!typed);
    e->setMaximumWidth(100);
    row->insertWidget(at++, e);
    return e;
}

// The constructor restores the check box by comparing the remembered text with "T", so both sides
// must keep to this spelling.
QString flag(bool on)
{
    return on ? QStringLiteral("T") : QStringLiteral("F");
}

} // namespace

PurchaseInOutForm::PurchaseInOutForm(const ServiceMaker &make, business::DocumentSession *given, QWidget *parent,
                                     const Words &words)
    : PurchaseBillForm(make, given, parent), m_words(words)
{
    QHBoxLayout *row = kindRow();
    label(this, row, QString::fromUtf8(words.termCaption));
    DBComboBox_Term = new QComboBox(this);
    DBComboBox_Term->setObjectName(QStringLiteral("DBComboBox_Term"));
    DBComboBox_Term->setProperty("tag", 5);
    DBComboBox_Term->setEditable(true);
    DBComboBox_Term->addItems({QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("270"),
                               QStringLiteral("360")});
    // Qt selects the first item when an empty combo box is filled. Without this line a new window
    // would show 30 days as if it had been chosen.
    DBComboBox_Term->setCurrentIndex(-1);
    row->addWidget(DBComboBox_Term);
    label(this, row, QStringLiteral("票据类型"));
    ComboBox_PJLX = new QComboBox(this);
    ComboBox_PJLX->setObjectName(QStringLiteral("ComboBox_PJLX"));
    ComboBox_PJLX->setProperty("tag", 5);
    ComboBox_PJLX->addItems(BLL_2::InvoiceKinds().split(QLatin1Char(',')));
    bool okIndex = false;
    const int pjlx = remembered(QStringLiteral("PJLX"), QStringLiteral("0")).toInt(&okIndex);
    // The remembered text is used only if it is a number within the list. With three kinds "2"
    // selects the third, while "3", "-1" or "x" falls back to the first.
    ComboBox_PJLX->setCurrentIndex(okIndex && pjlx >= 0 && pjlx < ComboBox_PJLX->count() ? pjlx : 0);
    row->addWidget(ComboBox_PJLX);
    label(this, row, QStringLiteral("票据号码"));
    DBEdit_PJHM = new QLineEdit(this);
    DBEdit_PJHM->setObjectName(QStringLiteral("DBEdit_PJHM"));
    DBEdit_PJHM->setProperty("tag", 5);
    DBEdit_PJHM->setMaxLength(15);
    row->addWidget(DBEdit_PJHM);
    bindText(DBEdit_PJHM, QStringLiteral("PJHM"));
    if (Edit_TM) {
        label(this, row, QStringLiteral("商品条码："));
        row->addWidget(Edit_TM);
    }
    row->addStretch();

    CheckBox_AddUp = new QCheckBox(QStringLiteral("相同商品自动累加"), this);
    CheckBox_AddUp->setObjectName(QStringLiteral("CheckBox_AddUp"));
    CheckBox_AddUp->setChecked(remembered(QStringLiteral("AddUp")) == QLatin1String("T"));
    // Copied by hand, because the toggled handler is connected further down and does not see the
    // setChecked above.
    bill().addUp = CheckBox_AddUp->isChecked();
    toolRow()->addWidget(CheckBox_AddUp);

    QHBoxLayout *bottom = bottomArea();
    int at = 0;
    const bool hideCost = session().rights.HideCost;
    Edit_ZJE = amountBox(this, bottom, at, "Edit_ZJE", QStringLiteral("总金额"), false);
    Edit_TJE = amountBox(this, bottom, at, "Edit_TJE", QStringLiteral("调减"), true);
    Edit_YJS = amountBox(this, bottom, at, "Edit_YJS", QStringLiteral("应结算"), false);
    Edit_XJS = amountBox(this, bottom, at, "Edit_XJS", QString::fromUtf8(words.paidCaption), !hideCost);
    btAssignJE = new QPushButton(QStringLiteral("结算金额分配(&F)"), this);
    btAssignJE->setObjectName(QStringLiteral("btAssignJE"));
    btAssignJE->setProperty("tag", 5);
    bottom->insertWidget(at++, btAssignJE);
    // Without 调减 right the reduction stays as it is.
    if (!session().rights.hasOther(session().login.LoginName, QStringLiteral("JETJ"))) {
        Edit_TJE->setProperty("tag", 0);
        Edit_TJE->setReadOnly(true);
        Edit_TJE->setFocusPolicy(Qt::NoFocus);
        Edit_TJE->setEnabled(false);
    }

    // An empty term is stored as null and not as 0 days. showKindHeader turns null back into an
    // empty text.
    connect(DBComboBox_Term, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        if (!m_showing && bill().isOpen() && !bill().isAudited())
            putValue(bill().header(), 0, QString::fromLatin1(m_words.termColumn), t.trimmed().isEmpty() ? QVariant() : QVariant(t.toInt()));
    });
    connect(ComboBox_PJLX, &QComboBox::currentIndexChanged, this, [this](int i) {
        setRemembered(QStringLiteral("PJLX"), QString::number(i));
        if (!m_showing && bill().isOpen() && !bill().isAudited())
            putValue(bill().header(), 0, QStringLiteral("PJLX"), QString::number(i));
    });
    connect(CheckBox_AddUp, &QCheckBox::toggled, this, [this](bool on) {
        bill().addUp = on;
        setRemembered(QStringLiteral("AddUp"), flag(on));
    });
    // Qt emits toggled before clicked, so bill().addUp already has its new value here. A change
    // made by code emits toggled alone and does not come this way.
    connect(CheckBox_AddUp, &QCheckBox::clicked, this, [this] { CheckBox_PriceClick(); });
    // showTotals runs whether or not the number was accepted, so a refused entry is replaced by
    // the figure the bill holds. The paid amount below works the same way.
    connect(Edit_TJE, &QLineEdit::editingFinished, this, [this] {
        double v = 0;
        if (bill().isOpen() && !bill().isAudited() && typedNumber(Edit_TJE, QStringLiteral("调减"), v))
            bill().setReduction(v);
        showTotals();
    });
    connect(Edit_XJS, &QLineEdit::editingFinished, this, [this] {
        double v = 0;
        if (bill().isOpen() && !bill().isAudited() && typedNumber(Edit_XJS, QString::fromUtf8(m_words.paidCaption), v))
            bill().setPaidNow(v);
        showTotals();
    });
    connect(btAssignJE, &QPushButton::clicked, this, &PurchaseInOutForm::btAssignJEClick);
}

void PurchaseInOutForm::showKindHeader()
{
    PurchaseBillService &s = bill();
    const QVariant term = s.headerValue(QString::fromLatin1(m_words.termColumn));
    DBComboBox_Term->setCurrentText(term.isNull() ? QString() : QString::number(term.toInt()));
    // A new bill keeps the remembered kind that is already selected. Only a saved bill brings its
    // own, with the same fallback to the first kind as in the constructor.
    if (s.isOpen() && !s.isNew()) {
        bool ok = false;
        const int pjlx = s.headerValue("PJLX").toString().toInt(&ok);
        ComboBox_PJLX->setCurrentIndex(ok && pjlx >= 0 && pjlx < ComboBox_PJLX->count() ? pjlx : 0);
    }
}

void PurchaseInOutForm::showTotals()
{
    PurchaseBillService &s = bill();
    const bool hide = session().rights.HideCost;
    // Without the right to see costs the total, the amount due and the paid amount stay blank. The
    // reduction is shown in either case.
    const auto money = [&](const char *c) { return hide ? QString() : QString::number(s.headerValue(QString::fromLatin1(c)).toDouble(), 'f', 2); };
    Edit_ZJE->setText(money("ZJE"));
    Edit_YJS->setText(money("YJS"));
    Edit_XJS->setText(money("XJS"));
    Edit_TJE->setText(QString::number(s.headerValue("TJE").toDouble(), 'f', 2));
    const business::PayMethod *m = s.currentMethod();
    // The button can take the focus only for a method of the kind KindSeveral. btAssignJEClick
    // makes the same test again, since a click does not need the focus.
    btAssignJE->setFocusPolicy(m && m->LX == business::KindSeveral ? Qt::StrongFocus : Qt::NoFocus);
}

void PurchaseInOutForm::writeHeaderFromWindow()
{
    PurchaseBillForm::writeHeaderFromWindow();
    // Selecting the remembered kind for a new bill writes nothing to the header, so it is written
    // here. The index is -1 when the list is empty and is then stored as 0.
    if (bill().isOpen() && !bill().isAudited())
        putValue(bill().header(), 0, QStringLiteral("PJLX"), QString::number(std::max(ComboBox_PJLX->currentIndex(), 0)));
}

void PurchaseInOutForm::wholeBillDiscount()
{
    PurchaseBillService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    QString text = QString::number(s.headerValue("ZDZK").toDouble());
    if (!ui::dialogs().inputText(this, QStringLiteral("整单折扣"), QStringLiteral("请输入整单折扣："), false, text))
        return;
    // The flag is down only while the discount is applied. The totals are then worked out by the
    // one RecalcTotals call after it is up again.
    s.recalc = false;
    s.setWholeDiscount(WholeDiscountFromText(text));
    s.recalc = true;
    RecalcTotals();
}

void PurchaseInOutForm::btAssignJEClick()
{
    PurchaseBillService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    const business::PayMethod *m = s.currentMethod();
    if (!m || m->LX != business::KindSeveral)
        return;
    business::SplitContext ctx;
    ctx.defaultMethod = s.defaultMethod();
    ctx.serverDate = session().login.ServerDate;
    ctx.operatorCode = session().login.OperatorCode;
    {
        // The dialog works on the bill's own header and settlement. The block destroys it before
        // showHeader reads the bill again, which happens however the dialog was closed.
        business::TFormAssignJE1 d(this, s.header(), *s.settlement(), s.methods(), def().kind, ctx);
        ui::dialogs().runModal(d);
    }
    showHeader();
    if (btOK->isEnabled())
        btOK->setFocus();
}

bool PurchaseInOutForm::kindHotKey(int action)
{
    // These two keys differ between receipt and return and are known only at run time, so they
    // cannot be case labels.
    if (action == m_words.termKey) {
        DBComboBox_Term->setFocus();
        return true;
    }
    if (action == m_words.paidKey) {
        Edit_XJS->setFocus();
        return true;
    }
    switch (action) {
    case 191:
        ComboBox_PJLX->setFocus();
        return true;
    case 192:
        DBEdit_PJHM->setFocus();
        return true;
    case 301:
        // Edit_TM can be null. The key still counts as handled then and is not passed to the base
        // class.
        if (Edit_TM)
            Edit_TM->setFocus();
        return true;
    case 311:
        Edit_TJE->setFocus();
        return true;
    case 409:
        wholeBillDiscount();
        return true;
    default:
        return PurchaseBillForm::kindHotKey(action);
    }
}

} // namespace stock
