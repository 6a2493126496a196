/*
 * Lets the operator correct quantity, average cost and amount of one goods item in one
 * department's stock. m_opened holds the row as read and m_edited what the boxes have taken so
 * far; saving hands over both, so a row changed meanwhile is refused and read again. A new
 * quantity or cost recalculates the amount, while a typed amount leaves the other two alone.
 */
#include "KC_KCTZForm.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace stock {

namespace {

// The box is created without a parent; addRow hands it to the form's widget, which then owns it.
QLineEdit *numberBox(QFormLayout *form, const char *name, const QString &caption)
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    form->addRow(caption, e);
    return e;
}

} // namespace

TFormKC_KCTZ::TFormKC_KCTZ(QWidget *owner, const QString &goodsName, const QString &goodsCode, const QString &deptName,
                           const QString &deptCode)
    : QDialog(owner), m_dept(deptCode), m_goods(goodsCode)
{
    setObjectName(QStringLiteral("TFormKC_KCTZ"));
    setWindowTitle(QStringLiteral("库存调整") + QStringLiteral("(部门:") + deptName + QStringLiteral("  品名:") + goodsName
                   + QStringLiteral(")"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    root->addLayout(form);
    Edit_KCSL = numberBox(form, "Edit_KCSL", QStringLiteral("库存数量"));
    Edit_CBJJ = numberBox(form, "Edit_CBJJ", QStringLiteral("成本均价"));
    Edit_KCJE = numberBox(form, "Edit_KCJE", QStringLiteral("库存金额"));
    auto *buttons = new QHBoxLayout;
    root->addLayout(buttons);
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Push buttons in a QDialog are auto-default, so Enter in a box could press 保存; here Enter is
    // meant to move on to the next box.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("退出(&E)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    // editingFinished also fires when the box is merely left. The amount is recalculated only if
    // take reports a different value; otherwise passing through the box would overwrite an amount
    // typed by hand.
    connect(Edit_KCSL, &QLineEdit::editingFinished, this, [this] {
        if (take(Edit_KCSL, QStringLiteral("库存数量"), m_edited.KCSL))
            SQL_ZBKCSLChange();
    });
    connect(Edit_CBJJ, &QLineEdit::editingFinished, this, [this] {
        if (take(Edit_CBJJ, QStringLiteral("成本均价"), m_edited.CBJJ))
            SQL_ZBKCSLChange();
    });
    connect(Edit_KCJE, &QLineEdit::editingFinished, this, [this] { take(Edit_KCJE, QStringLiteral("库存金额"), m_edited.KCJE); });
    connect(BitBtn1, &QPushButton::clicked, this, &TFormKC_KCTZ::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    load();
}

// Without a stock row the boxes show zeros, but m_opened stays empty, and BitBtn1Click then
// refuses to save.
void TFormKC_KCTZ::load()
{
    m_opened = ReadStockRow(DM().MainConnection, m_dept, m_goods);
    m_edited = m_opened.value_or(StockRowValues{});
    showValues(m_edited);
}

void TFormKC_KCTZ::showValues(const StockRowValues &v)
{
    const auto &o = DM().Options;
    // max keeps a negative decimals setting from reaching the number format; such a setting shows
    // whole numbers.
    Edit_KCSL->setText(QString::number(v.KCSL, 'f', std::max(o.QtyDecimals, 0)));
    Edit_CBJJ->setText(QString::number(v.CBJJ, 'f', std::max(o.PriceDecimals, 0)));
    Edit_KCJE->setText(QString::number(v.KCJE, 'f', 2));
}

// Takes a box's text into value and tells whether it changed. Empty text counts as 0. Text that is
// no number leaves value as it was, and all three boxes are shown again from m_edited.
bool TFormKC_KCTZ::take(QLineEdit *box, const QString &caption, double &value)
{
    const QString text = box->text().trimmed();
    const double before = value;
    double v = 0;
    if (!text.isEmpty() && !core::parsePlainDecimal(text, &v)) {
        BLL_2::ShowMsg(this, core::numberCheckText(core::NumberCheck::NotNumber, caption, text), QStringLiteral("提示"));
        showValues(m_edited);
        return false;
    }
    value = v;
    return value != before;
}

void TFormKC_KCTZ::SQL_ZBKCSLChange()
{
    // A quantity of 3 at 12.5 gives 37.50. Relies on take having stored the new value first.
    m_edited.KCJE = core::roundDigits(2, QStringLiteral("库存金额"), m_edited.CBJJ * m_edited.KCSL, true, false);
    Edit_KCJE->setText(QString::number(m_edited.KCJE, 'f', 2));
}

void TFormKC_KCTZ::BitBtn1Click()
{
    bool saved = false;
    try {
        saved = m_opened && SaveStockRow(DM().MainConnection, m_dept, m_goods, *m_opened, m_edited);
    } catch (const db::DbError &e) {
        // After a database error the typed values stay for another try; after a refusal load
        // replaces them with the stored row.
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return;
    }
    if (!saved) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), stockRowChangedText());
        load();
        return;
    }
    // The dialog stays open, so the row just saved becomes the state the next save is compared
    // with.
    m_opened = ReadStockRow(DM().MainConnection, m_dept, m_goods);
    if (m_opened)
        m_edited = *m_opened;
    showValues(m_edited);
    BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information);
}

void TFormKC_KCTZ::keyPressEvent(QKeyEvent *e)
{
    // EnterAsTab gets a copy of the key and the window's focus widget; keys it does not take go on
    // to QDialog, so Esc still closes.
    int key = e->key();
    if (core::EnterAsTab(this, QApplication::focusWidget(), key, 0)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace stock
