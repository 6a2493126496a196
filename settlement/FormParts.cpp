/*
 * Supplies the controls and conversions that the settlement windows share. BalanceBoxes creates
 * four read-only boxes in build and refills them from BM_WLDW on each show. Typed partner text
 * goes through lookupPartner, which fills the caller's rows and answers with a row index or -1.
 * Account choices are combo boxes whose items carry the account code as data, so the cell editor
 * finds and stores codes while the operator sees code and name.
 */
#include "FormParts.h"

#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

namespace settlement {

QLabel *label(QWidget *parent, QHBoxLayout *row, const QString &text, const char *name)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    row->addWidget(l);
    return l;
}

QLineEdit *readOnlyBox(QWidget *parent, QHBoxLayout *row, const char *name, int width)
{
    auto *e = editor<QLineEdit>(parent, row, name, 0);
    e->setReadOnly(true);
    // Without focus the box is skipped by Tab, so the keyboard moves between the boxes that can be
    // edited.
    e->setFocusPolicy(Qt::NoFocus);
    e->setMaximumWidth(width);
    return e;
}

void BalanceBoxes::build(QWidget *parent, QHBoxLayout *row)
{
    // Holds the addresses of the member pointers, so the loop can store each new box in its
    // member. The order must match names, which i walks in step.
    const std::pair<QLineEdit **, const char *> boxes[] = {
        {&YUSYE, "预收余额"}, {&YUFYE, "预付余额"}, {&YINSYE, "应收余额"}, {&YINFYE, "应付余额"}};
    const char *names[] = {"Edit_YUSYE", "Edit_YUFYE", "Edit_YINSYE", "Edit_YINFYE"};
    int i = 0;
    for (const auto &[box, caption] : boxes) {
        label(parent, row, QString::fromUtf8(caption));
        *box = readOnlyBox(parent, row, names[i++], 90);
        (*box)->setToolTip(QString::fromUtf8(caption));
    }
}

void BalanceBoxes::show(db::Connection &c, const QString &partner)
{
    // The zeros remain when the partner is blank or has no row, so balances of the partner shown
    // before never linger.
    double v[4] = {0, 0, 0, 0};
    if (!partner.trimmed().isEmpty()) {
        db::Rows r = c.query(QStringLiteral("select YUSYE,YUFYE,YINSYE,YINFYE from BM_WLDW where BM=?"), {partner});
        if (r.next())
            for (int i = 0; i < 4; ++i)
                v[i] = r.value(i).toDouble();
    }
    // Same order as the columns of the select. A box that was not built is skipped.
    QLineEdit *boxes[] = {YUSYE, YUFYE, YINSYE, YINFYE};
    for (int i = 0; i < 4; ++i)
        if (boxes[i])
            boxes[i]->setText(balanceText(v[i]));
}

int lookupPartner(QWidget *window, business::DocumentSession &s, const QString &text, bool exact, db::Dataset &rows,
                  bool firstOnCancel)
{
    findPartners(s, text, exact, rows);
    if (rows.rowCount() == 0) {
        if (!exact)
            BLL_2::ShowMsg(window, QStringLiteral("无符合条件的往来单位！"));
        return -1;
    }
    if (rows.rowCount() == 1)
        return 0;
    // Reached with two or more matches. Both a confirmed choice and a cancelled one under
    // firstOnCancel return index 0, so the caller reads row 0 as rows stands after the choice.
    const core::Outcome o = core::entryPoints().showPartnerMatches(rows);
    if (o == core::Outcome::Ok)
        return 0;
    return firstOnCancel ? 0 : -1;
}

QString pickPartner(const QString &kind)
{
    const core::Picked p = core::entryPoints().choosePartner(kind);
    return p.ok() ? p.code : QString();
}

bool typedAmount(db::Dataset &header, const QString &column, const QString &text, const QString &caption, double &value)
{
    const core::NumberField f{&header, 0, column, 2, caption};
    // ParseNumber answers true when it refuses the text, hence the negation.
    return !core::ParseNumber(f, text, caption, value);
}

QString amountText(const QVariant &v, int places)
{
    // With two places 12.5 becomes "12.50"; a null stays empty and so differs from a stored zero,
    // "0.00".
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', places);
}

// The accounts are kept by reference, so the vector must outlive the delegate.
AccountCellEditor::AccountCellEditor(QObject *parent, const std::vector<AccountChoice> &accounts)
    : QStyledItemDelegate(parent), m_accounts(accounts)
{
}

QWidget *AccountCellEditor::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *box = new QComboBox(parent);
    fillAccountBox(*box, m_accounts);
    return box;
}

void AccountCellEditor::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    // findData gives -1 for a code not in the list, which leaves the box without a choice.
    box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toString()));
}

void AccountCellEditor::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    const QString code = box->currentData().toString();
    // An unchanged code is not written back, so merely opening and leaving the cell does not count
    // as an edit.
    if (code != index.data(Qt::EditRole).toString())
        model->setData(index, code, Qt::EditRole);
}

void fillAccountBox(QComboBox &box, const std::vector<AccountChoice> &accounts)
{
    // Adding the first item to an empty combo box selects it. The blocker keeps that from reaching
    // slots as a choice, and index -1 then undoes the selection.
    const QSignalBlocker quiet(box);
    box.clear();
    for (const AccountChoice &a : accounts)
        box.addItem(a.bm + QLatin1Char(' ') + a.mc, a.bm);
    box.setCurrentIndex(-1);
}

} // namespace settlement
