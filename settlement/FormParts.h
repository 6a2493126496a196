// What the settlement windows share on screen: tagged editors, the four
// partner balance boxes, the typed partner lookup with its choice among
// several matches, the number boxes of header amounts and the account
// choice of a line cell.
#pragma once

#include "SettlementParts.h"
#include "business/DocumentFormParts.h"
#include "business/DocumentService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace ui {
class DataGrid;
}

namespace settlement {

// A header control that freezes once the document is audited (tag 5).
using business::parts::editor;

QLabel *label(QWidget *parent, QHBoxLayout *row, const QString &text, const char *name = nullptr);
QLineEdit *readOnlyBox(QWidget *parent, QHBoxLayout *row, const char *name, int width = 110);

// 预收余额, 预付余额, 应收余额, 应付余额 of the partner.
struct BalanceBoxes {
    QLineEdit *YUSYE = nullptr, *YUFYE = nullptr, *YINSYE = nullptr, *YINFYE = nullptr;
    void build(QWidget *parent, QHBoxLayout *row);
    // The partner's stored balances (all empty without a partner).
    void show(db::Connection &c, const QString &partner);
};

// A partner typed into a document: the rows found (code equal, or pinyin
// initials containing it; exact for a code from the picker), among several
// the operator's choice. Nothing found shows "无符合条件的往来单位！" when
// typed. Returns the row taken, -1 for none (rows then empty when nothing
// was found). A cancelled choice takes the first match when firstOnCancel,
// else none.
int lookupPartner(QWidget *window, business::DocumentSession &s, const QString &text, bool exact, db::Dataset &rows,
                  bool firstOnCancel = true);
// The partner picker of the kind ("KH", "GHS"); the chosen code, empty when none.
QString pickPartner(const QString &kind);

// A header amount typed into its box: true with the value when the text
// fits the column (empty is 0), false after the number check's message.
bool typedAmount(db::Dataset &header, const QString &column, const QString &text, const QString &caption, double &value);
// A number as its box shows it ("0.00" places; empty for null).
QString amountText(const QVariant &v, int places = 2);

// The choice of an account in a line cell (the delegate of its column): a
// list of "code name" items of the accounts the window offers; the chosen
// code goes into the cell.
class AccountCellEditor : public QStyledItemDelegate {
public:
    AccountCellEditor(QObject *parent, const std::vector<AccountChoice> &accounts);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    const std::vector<AccountChoice> &m_accounts;
};

// Fills an account box with "code name" items of the accounts.
void fillAccountBox(QComboBox &box, const std::vector<AccountChoice> &accounts);

} // namespace settlement
