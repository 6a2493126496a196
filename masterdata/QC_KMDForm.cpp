/*
 * Edits one opening balance bill of accounts: a header row in QCKMD_ZB and a line for each account
 * or sub-account in QCKMD_MX. OpenBill loads or builds both datasets, and the grid, the tree and
 * the extraction button then change them in memory until Save writes them in one transaction. Each
 * amount passes validAmount, is rounded in amountEdited, is rolled up into the parent accounts and
 * ends in TestBalance, which refreshes the totals. The header's SH flag decides what is allowed:
 * refreshState must run after it changes, because buttons and editors follow it. Audit saves
 * before it stamps the bill, since the stamp works from the bill's number.
 */
#include "QC_KMDForm.h"

#include "GridColumns.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace masterdata {

namespace {

// The key under which this window asks for bill rights, bill numbers and its hot keys; they are
// looked up by this text, so it must match what is stored.
const QString kKind = QStringLiteral("QCKMD");
// The account names whose opening figures can be extracted from other opening documents. lineMoved
// looks for the line's name in this text and btGetDataClick splits it at the commas, so no blanks
// may be added around them.
const QString kRoles = QStringLiteral("应收账款,应付账款,预收账款,预付账款,库存商品");

// Format 'f' keeps large totals out of exponent notation: 1234567.5 becomes "1234567.50".
QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// The caption of an amount column in messages, empty for other columns.
QString amountCaption(const QString &column)
{
    return openingAmountCaption(column);
}

// Adds a button to the given bar. The accessible name drops the mnemonic mark, so "审核通过(&T)" is
// announced as "审核通过(T)".
QPushButton *toolButton(QWidget *owner, QHBoxLayout *bar, const QString &caption)
{
    auto *b = new QPushButton(caption, owner);
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

} // namespace

// Builds the window, connects the signals, then fills the number box and opens the last stored
// bill. The datasets come first because the grid and the handlers refer to them.
TFormQC_KMD::TFormQC_KMD(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TFormQC_KMD"));
    setWindowTitle(QStringLiteral("期初会计科目余额单"));
    db::Connection &c = DM().MainConnection;
    m_header = std::make_unique<db::Dataset>(c, QStringLiteral("QCKMD_ZB"), QStringList{QStringLiteral("ID")});
    // A line is identified by the bill number together with the account path in KMID, so one bill
    // can hold a path only once. RowOf is asked before a line is inserted for that reason.
    m_lines = std::make_unique<db::Dataset>(c, QStringLiteral("QCKMD_MX"),
                                            QStringList{QStringLiteral("ID"), QStringLiteral("KMID")});
    m_header->setGuardColumns({QStringLiteral("SH")});
    m_lines->setColumns(c.columnNames(QStringLiteral("QCKMD_MX")));

    auto *top = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    auto *save = toolButton(this, tools, QStringLiteral("保存[&S]"));
    auto *add = toolButton(this, tools, QStringLiteral("新增[&A]"));
    auto *del = toolButton(this, tools, QStringLiteral("删除[&D]"));
    auto *exp = toolButton(this, tools, QStringLiteral("导出[&O]"));
    auto *hot = toolButton(this, tools, QStringLiteral("热键[&H]"));
    auto *quit = toolButton(this, tools, QStringLiteral("退出[&E]"));
    tools->addStretch(1);
    top->addLayout(tools);

    auto *head = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(160);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setCalendarPopup(true);
    // The server's date is preferred, and the workstation's clock serves only when no valid server
    // date is known.
    DateTimePicker1->setDate(DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate());
    Edit_BZ = new QLineEdit(this);
    Edit_BZ->setObjectName(QStringLiteral("Edit_BZ"));
    Edit_BZ->setMaxLength(250);
    head->addWidget(new QLabel(QStringLiteral("单号"), this));
    head->addWidget(ComboBox1);
    head->addWidget(new QLabel(QStringLiteral("日期"), this));
    head->addWidget(DateTimePicker1);
    head->addWidget(new QLabel(QStringLiteral("备注"), this));
    head->addWidget(Edit_BZ, 1);
    top->addLayout(head);

    auto *split = new QSplitter(this);
    tv_km = new QTreeWidget(split);
    tv_km->setObjectName(QStringLiteral("tv_km"));
    tv_km->setHeaderHidden(true);
    auto *right = new QWidget(split);
    auto *rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    auto *nav = new QHBoxLayout;
    auto *first = toolButton(right, nav, QStringLiteral("首条"));
    auto *prior = toolButton(right, nav, QStringLiteral("上条"));
    auto *next = toolButton(right, nav, QStringLiteral("下条"));
    auto *last = toolButton(right, nav, QStringLiteral("末条"));
    auto *delLine = toolButton(right, nav, QStringLiteral("删除行"));
    btGetData = toolButton(right, nav, QStringLiteral("提取数据(&T)"));
    btGetData->setObjectName(QStringLiteral("btGetData"));
    // Hidden until lineMoved finds the cursor on an account that has a source to extract from.
    btGetData->setVisible(false);
    nav->addStretch(1);
    rightBox->addLayout(nav);
    DBGridEh1 = new ui::DataGrid(right);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataset(*m_lines, {textColumn("KMBM", "科目编码", true), textColumn("KMMC", "科目名称", true),
                                     numberColumn("NC_JF", "本年年初|借方"), numberColumn("NC_DF", "本年年初|贷方"),
                                     numberColumn("LJ_JF", "本年累计|借方"), numberColumn("LJ_DF", "本年累计|贷方"),
                                     numberColumn("YE_JF", "期初余额|借方", 2, true),
                                     numberColumn("YE_DF", "期初余额|贷方", 2, true)});
    // Every typed amount takes the leaf check and the roll-up.
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        // Columns other than the amounts are let through without a check.
        if (amountCaption(field).isEmpty())
            return true;
        // An editor left without a change changes nothing.
        bool ok = false;
        // Blank text converts to 0 with ok false, which is why blank is tested separately below: a
        // blank over an empty cell compares 0 with 0 and counts as unchanged. Text such as "abc"
        // is neither blank nor a number, so it goes on to validAmount to be refused there.
        const double typed = v.toString().trimmed().toDouble(&ok);
        // Half a cent is the limit for a change: with 100 stored, "100.00" and "100.004" are
        // dropped, while "100.01" goes on to the checks.
        if ((v.toString().trimmed().isEmpty() || ok) && std::fabs(typed - m_lines->value(row, field).toDouble()) < 0.005)
            return false;
        return validAmount(row, field, v);
    };
    // Runs once the value is in the dataset, so amountEdited can read it back from the cell, round
    // it and roll it up.
    DBGridEh1->datasetModel()->onEdited = [this](int row, const QString &field) {
        if (!amountCaption(field).isEmpty())
            amountEdited(row, field);
    };
    rightBox->addWidget(DBGridEh1, 1);
    split->addWidget(tv_km);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    top->addWidget(split, 1);

    auto *bottom = new QHBoxLayout;
    m_maker = new QLabel(this);
    m_auditor = new QLabel(this);
    bottom->addWidget(new QLabel(QStringLiteral("制 单 人"), this));
    bottom->addWidget(m_maker);
    bottom->addWidget(new QLabel(QStringLiteral("审 核 人"), this));
    bottom->addWidget(m_auditor);
    btOK = toolButton(this, bottom, QStringLiteral("审核通过(&T)"));
    btNotOK = toolButton(this, bottom, QStringLiteral("取消审核(&Q)"));
    btTest = toolButton(this, bottom, QStringLiteral("试算平衡(&P)"));
    const char *labels[4] = {"资产合计：", "负债合计：", "权益合计：", "资产－负债－权益："};
    for (int i = 0; i < 4; ++i) {
        bottom->addWidget(new QLabel(QString::fromUtf8(labels[i]), this));
        m_boxes[i] = new QLineEdit(this);
        m_boxes[i]->setReadOnly(true);
        m_boxes[i]->setMinimumWidth(110);
        bottom->addWidget(m_boxes[i]);
    }
    top->addLayout(bottom);

    connect(save, &QPushButton::clicked, this, [this] { Save(false); });
    connect(add, &QPushButton::clicked, this, [this] { NewBill(); });
    connect(del, &QPushButton::clicked, this, [this] { DeleteBill(); });
    connect(exp, &QPushButton::clicked, this, [this] { ExportLines(); });
    connect(hot, &QPushButton::clicked, this, [this] { core::EditHotKeys(this, kKind, &m_hotKeys); });
    connect(quit, &QPushButton::clicked, this, [this] { close(); });
    connect(btOK, &QPushButton::clicked, this, [this] { Audit(true); });
    connect(btNotOK, &QPushButton::clicked, this, [this] { Audit(false); });
    connect(btTest, &QPushButton::clicked, this, [this] {
        if (IsOpen() && !Audited())
            TestBalance(true);
    });
    connect(btGetData, &QPushButton::clicked, this, [this] { btGetDataClick(); });
    connect(first, &QPushButton::clicked, this, [this] { SetCurrentLine(0); });
    // The steps need no limits of their own because SetCurrentLine ignores rows outside the lines:
    // from row 0 this asks for -1 and nothing moves.
    connect(prior, &QPushButton::clicked, this, [this] { SetCurrentLine(CurrentLine() - 1); });
    // Without a current line CurrentLine gives -1, so this button then goes to row 0.
    connect(next, &QPushButton::clicked, this, [this] { SetCurrentLine(CurrentLine() + 1); });
    connect(last, &QPushButton::clicked, this, [this] { SetCurrentLine(m_lines->rowCount() - 1); });
    connect(delLine, &QPushButton::clicked, this, [this] { DeleteLine(CurrentLine()); });
    // activated is emitted for a choice by the user only, so filling the box below opens no bill.
    connect(ComboBox1, &QComboBox::activated, this, [this](int i) { OpenBill(ComboBox1->itemText(i)); });
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString typed = ComboBox1->currentText().trimmed();
        // editingFinished also comes when the focus merely leaves the box. Without this comparison
        // the open bill would be loaded again and its unsaved amounts lost.
        if (typed != m_id)
            OpenBill(typed);
    });
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { lineMoved(); });
    connect(tv_km, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Clearing the tree and setting its current item emit this signal too; the flag keeps
        // buildTree from moving the grid's cursor.
        if (m_buildingTree || !item)
            return;
        m_treePath = item->data(0, Qt::UserRole).toString();
        // The root node carries no path and therefore locates nothing.
        if (!m_treePath.isEmpty())
            LocateAccount(m_treePath);
    });
    connect(tv_km, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // Children are read at the first click on a node and kept, so an account with sub-accounts
        // is queried once. The root is excluded by its missing parent; its class nodes are there
        // from the start.
        if (item && item->parent() && item->childCount() == 0) {
            addChildren(item);
            item->setExpanded(true);
        }
    });

    try {
        core::OpenHotKeys(c, kKind, m_hotKeys);
    } catch (const db::DbError &) {
        // Without hot-key rows the window works by mouse and tab.
    }
    // Ordered by date and then number, so the last entry, opened below, is the latest bill.
    for (db::Rows r = c.query(QStringLiteral("select ID from QCKMD_ZB order by RQ,ID")); r.next();)
        ComboBox1->addItem(r.value(0).toString());
    if (ComboBox1->count() > 0)
        OpenBill(ComboBox1->itemText(ComboBox1->count() - 1));
    else
        refreshState();
    buildTree();
}

TFormQC_KMD::~TFormQC_KMD() = default;

// Asks IsOpen first because row 0 of the header exists only with a bill. Any flag other than "T"
// counts as not audited, including the "F" of a new bill.
bool TFormQC_KMD::Audited() const
{
    return IsOpen() && m_header->value(0, "SH").toString() == QLatin1String("T");
}

// Brings buttons, editors and names in line with the header. Call it after each load, and after
// the header is emptied; without a bill Audited is false, so both audit buttons end up disabled.
void TFormQC_KMD::refreshState()
{
    const bool open = IsOpen();
    btOK->setEnabled(open && !Audited());
    btNotOK->setEnabled(Audited());
    btTest->setEnabled(open && !Audited());
    DateTimePicker1->setEnabled(open && !Audited());
    Edit_BZ->setReadOnly(!open || Audited());
    // No editor merely because the cursor arrived: leaving it would hand an
    // unchanged amount to the leaf check.
    DBGridEh1->setEditTriggers(open && !Audited() ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                                        | QAbstractItemView::EditKeyPressed
                                                        | QAbstractItemView::AnyKeyPressed
                                                  : QAbstractItemView::NoEditTriggers);
    m_maker->setText(open ? m_header->value(0, "ZDR").toString() : QString());
    m_auditor->setText(open ? m_header->value(0, "SHR").toString() : QString());
    // The extraction button depends on the bill as well as on the line, so it is worked out again
    // here.
    lineMoved();
}

// Leaves the window without a bill. The conditions "1=0" select no rows, so the datasets stay
// usable but empty, and refreshState comes last because it reads them.
void TFormQC_KMD::closeDocument()
{
    m_id.clear();
    m_isNew = false;
    m_header->load(QStringLiteral("select * from QCKMD_ZB where 1=0"));
    m_lines->load(QStringLiteral("select * from QCKMD_MX where 1=0"));
    Edit_BZ->clear();
    for (QLineEdit *b : m_boxes)
        b->clear();
    refreshState();
}

// Only suggests a number: OpenBill finds no header stored under it and builds a new bill. The
// serial is taken in Save, so a new bill that is given up writes nothing here.
void TFormQC_KMD::NewBill()
{
    if (DM().LacksBillRight(kKind, QStringLiteral("Add")))
        return;
    OpenBill(DM().NewBillNo(kKind));
}

// Opens a stored bill, or starts a new one when the number is not stored. A blank number or a
// missing right closes the document instead, so the window does not keep showing the former bill
// under a number that was refused.
void TFormQC_KMD::OpenBill(const QString &id)
{
    btGetData->setVisible(false);
    if (id.trimmed().isEmpty()) {
        closeDocument();
        return;
    }
    TFormDM &dm = DM();
    if (dm.LacksBillRight(kKind, QStringLiteral("See"))) {
        ComboBox1->setEditText(QString());
        closeDocument();
        return;
    }
    db::Connection &c = dm.MainConnection;
    m_header->load(QStringLiteral("select * from QCKMD_ZB where ID=?"), {id});
    const bool found = m_header->rowCount() > 0;
    // The right needed depends on what was found. A stored bill of another maker needs SEE_ALL_DJ,
    // one's own needs no more than the right to see, and an unknown number needs the right to add
    // because it starts a new bill.
    if (found ? m_header->value(0, "ZDR").toString() != dm.Login.OperatorName
                    && dm.LacksRight(this, QStringLiteral("SEE_ALL_DJ"))
              : dm.LacksBillRight(kKind, QStringLiteral("Add"))) {
        ComboBox1->setEditText(QString());
        closeDocument();
        return;
    }
    m_id = id;
    m_isNew = !found;
    if (found) {
        m_lines->load(QStringLiteral("select * from QCKMD_MX where ID=? order by KMID"), {id});
        DateTimePicker1->setDate(m_header->value(0, "RQ").toDate());
        Edit_BZ->setText(m_header->value(0, "BZ").toString());
    } else {
        m_lines->load(QStringLiteral("select * from QCKMD_MX where 1=0"));
        const int h = m_header->appendRow();
        m_header->setValue(h, "ID", m_id);
        m_header->setValue(h, "ZDR", dm.Login.OperatorName);
        m_header->setValue(h, "ZY", QStringLiteral("期初会计科目余额"));
        m_header->setValue(h, "SH", QStringLiteral("F"));
        // A new bill starts with a line for each enabled account. Ordering by ID puts the lines in
        // path order, which insertLineSorted relies on when it looks for a place later.
        for (db::Rows a = c.query(QStringLiteral("select ID,BM,MC,FL,FX,CC from BM_KM where QY_FLAG='T' order by ID"));
             a.next();) {
            const int r = m_lines->appendRow();
            m_lines->setValue(r, "ID", m_id);
            m_lines->setValue(r, "KMID", a.value(0));
            m_lines->setValue(r, "KMBM", a.value(1));
            // The name is indented by four blanks for each level: CC 2 gives eight blanks. The
            // blanks are part of the stored name, so messages trim it and lineMoved compares it
            // untrimmed.
            m_lines->setValue(r, "KMMC", QString(4 * a.value(5).toInt(), QLatin1Char(' ')) + a.value(2).toString());
            m_lines->setValue(r, "FL", a.value(3));
            m_lines->setValue(r, "FX", a.value(4));
        }
        DateTimePicker1->setDate(dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate());
        Edit_BZ->clear();
    }
    if (ComboBox1->currentText() != m_id)
        ComboBox1->setEditText(m_id);
    // Needs the header filled above, as it reads SH, ZDR and SHR from it.
    refreshState();
    TestBalance(false);
    // Puts the cursor on the first amount column; columnOfField may give a negative number, in
    // which case column 0 is taken.
    const int col = DBGridEh1->columnOfField(QStringLiteral("NC_JF"));
    if (m_lines->rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, std::max(0, col)));
}

// Finds a line by its account path and gives -1 when the bill has none. Row numbers shift when
// lines are inserted or removed, so look the row up again rather than keep it.
int TFormQC_KMD::RowOf(const QString &path) const
{
    for (int i = 0; i < m_lines->rowCount(); ++i)
        if (m_lines->value(i, "KMID").toString() == path)
            return i;
    return -1;
}

// The grid numbers its rows separately from the dataset, so the view row is translated; the other
// methods expect the dataset's row. Gives -1 without a current cell.
int TFormQC_KMD::CurrentLine() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    return i.isValid() ? DBGridEh1->datasetRow(i.row()) : -1;
}

// Takes a dataset row and keeps the cursor's column, falling back to the first amount column when
// there is no cursor.
void TFormQC_KMD::SetCurrentLine(int row)
{
    if (row < 0 || row >= m_lines->rowCount())
        return;
    const int col = DBGridEh1->currentIndex().isValid() ? DBGridEh1->currentIndex().column()
                                                        : std::max(0, DBGridEh1->columnOfField(QStringLiteral("NC_JF")));
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), col));
    // Called directly because the selection signals a row change only when the row differs;
    // setting the same row again would otherwise leave the button as it was.
    lineMoved();
}

void TFormQC_KMD::lineMoved()
{
    // Hidden first, so that every early return below leaves no button of the former line behind.
    btGetData->setVisible(false);
    const int row = CurrentLine();
    if (!IsOpen() || row < 0 || row >= m_lines->rowCount())
        return;
    // The name as shown: an indented sub-account line offers nothing.
    const QString name = m_lines->value(row, "KMMC").toString();
    // The test for an empty name is needed because contains finds an empty text in any text.
    if (name.isEmpty() || !kRoles.contains(name))
        return;
    // btGetDataClick reads the role back from the brackets of this caption, so the "[%1]" part has
    // to stay. The source document in the first brackets matches no role, as its name differs from
    // all of them.
    btGetData->setText(name == QStringLiteral("库存商品")
                           ? QStringLiteral("从[期初商品库存单]中提取期初[%1]").arg(name)
                           : QStringLiteral("从[期初往来余额单]中提取期初[%1]").arg(name));
    btGetData->setAccessibleName(btGetData->text());
    btGetData->setVisible(true);
}

// Tells whether amounts may be typed on this line, since a parent's amounts are sums. The chart of
// accounts is asked first, and disabled sub-accounts count there too because the query does not
// look at QY_FLAG.
bool TFormQC_KMD::leafAccount(int row) const
{
    const QString path = m_lines->value(row, "KMID").toString();
    db::Connection &c = DM().MainConnection;
    if (c.scalar(c.dialect().limit(QStringLiteral("select 1 from BM_KM where FL=?"), 1), {path}).isValid())
        return false;
    // Sub-account lines of partners or departments add up into it too.
    for (int i = 0; i < m_lines->rowCount(); ++i)
        if (i != row && m_lines->value(i, "FL").toString() == path)
            return false;
    return true;
}

// Decides whether a typed amount may enter the cell; nothing is changed here. The number is
// checked before the leaf rule, so one refused entry brings one complaint at most.
bool TFormQC_KMD::validAmount(int row, const QString &column, const QVariant &value)
{
    // A refusal's message may make the grid hand the same edit in again.
    if (m_inEntry || !IsOpen() || Audited() || row < 0 || row >= m_lines->rowCount())
        return false;
    m_inEntry = true;
    // The caption joins the trimmed account name and the column's caption with a hyphen, so that a
    // complaint names the cell.
    const QString caption = m_lines->value(row, "KMMC").toString().trimmed() + QLatin1Char('-') + amountCaption(column);
    bool ok = !core::IsBadNumber({m_lines.get(), row, column, 2, caption}, value.toString().trimmed(), caption);
    if (ok && !leafAccount(row)) {
        BLL_2::ShowMsg(this, QStringLiteral("非末级科目，不能直接填写数字！"));
        ok = false;
    }
    // Reached on both outcomes, as nothing returns between setting and clearing the flag; an early
    // return added above it would block every later entry.
    m_inEntry = false;
    return ok;
}

// Finishes an amount already in the cell. Rounding comes before the roll-up so that the parents
// add what the line really shows.
void TFormQC_KMD::amountEdited(int row, const QString &column)
{
    bool ok = false;
    const double v = m_lines->value(row, column).toString().trimmed().toDouble(&ok);
    // Zero and unreadable text are stored as null: "0.00" leaves the cell empty instead of showing
    // a zero.
    m_lines->setValue(row, column, ok && v != 0 ? QVariant(DM().RoundMoney(amountCaption(column), v)) : QVariant());
    rollUpAccount(*m_lines, row, column);
    TestBalance(false);
}

// Enters an amount from code through the same check, rounding and roll-up as the grid. The grid's
// test for an unchanged value is not made here.
bool TFormQC_KMD::EnterAmount(int row, const QString &column, const QString &text)
{
    if (!validAmount(row, column, text))
        return false;
    m_lines->setValue(row, column, text);
    amountEdited(row, column);
    return true;
}

// Removes a line from the bill in memory; the table changes with the next Save.
bool TFormQC_KMD::DeleteLine(int row)
{
    if (!IsOpen() || Audited() || row < 0 || row >= m_lines->rowCount())
        return false;
    // Its amounts leave the parents before the line goes.
    for (const char *column : {"NC_JF", "NC_DF", "LJ_JF", "LJ_DF"}) {
        const QString col = QString::fromLatin1(column);
        if (!m_lines->value(row, col).isNull()) {
            // The cell is emptied first and the roll-up run while the line is still there, because
            // rollUpAccount starts from this row.
            m_lines->setValue(row, col, QVariant());
            rollUpAccount(*m_lines, row, col);
        }
    }
    m_lines->removeRow(row);
    TestBalance(false);
    // The row number may stay the same while another line moves up into it, so the button is
    // worked out again.
    lineMoved();
    return true;
}

// Writes header and lines in one transaction, so a failure in either stores neither. Returns false
// after showing the reason; silent drops only the message of success, for callers that save on the
// way to something else.
bool TFormQC_KMD::Save(bool silent)
{
    if (!IsOpen())
        return false;
    db::Connection &c = DM().MainConnection;
    // Date and remark live in their editors until now and are copied to the header here.
    m_header->setValue(0, "RQ", QDateTime(DateTimePicker1->date(), QTime(0, 0)));
    m_header->setValue(0, "BZ", Edit_BZ->text());
    // The serial may have been taken by another counter of the operator
    // meanwhile: the bill is stored under the number the serial gives.
    const auto renumber = [this](const QString &number) {
        // The number is part of the key of every line, so header and lines must change together,
        // or the lines would belong to another bill.
        m_header->setValue(0, "ID", number);
        for (int r = 0; r < m_lines->rowCount(); ++r)
            m_lines->setValue(r, "ID", number);
    };
    QString number = m_id;
    try {
        db::runInTransaction(c, [&] {
            if (m_isNew) {
                // Taken inside the transaction, together with the rows that use it. If the bill
                // was opened as 12 and the serial gives 13, header and lines are all turned to 13
                // before the write.
                number = DM().SaveBillSerial(kKind, m_id);
                renumber(number);
            } else if (!m_header->storedAsLoaded(0)
                       || !m_lines->matchesStored(QStringLiteral("select * from QCKMD_MX where ID=?"), {m_id})) {
                // The parents' sums were rolled up from the lines as read;
                // another window's lines since would be summed wrong.
                throw db::ConflictError(db::conflictText());
            }
            m_header->write();
            m_lines->write();
        });
    } catch (const std::exception &e) {
        // The new number was not stored, so the rows go back to the one the window still shows;
        // otherwise a second attempt would start with rows and m_id apart.
        if (number != m_id)
            renumber(m_id);
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), QString::fromUtf8(e.what()));
        return false;
    }
    // Adopted only after the transaction succeeded, for later steps such as Audit's stamp use m_id
    // to find the bill.
    m_id = number;
    if (m_isNew) {
        if (ComboBox1->findText(m_id) < 0)
            ComboBox1->addItem(m_id);
        m_isNew = false;
    }
    if (!silent)
        BLL_2::ShowMsg(this, QStringLiteral("保存成功！"));
    return true;
}

// Adds up the lines in memory, unsaved amounts included, and fills the four boxes in the order of
// their labels. Edits call it without messages; only the button asks for the verdict.
TrialBalance TFormQC_KMD::TestBalance(bool messages)
{
    const TrialBalance t = trialBalance(*m_lines);
    m_boxes[0]->setText(money(t.assets));
    m_boxes[1]->setText(money(t.liabilities));
    m_boxes[2]->setText(money(t.equity));
    m_boxes[3]->setText(money(t.difference));
    if (messages) {
        if (!t.balanced())
            BLL_2::ShowMsg(this, QStringLiteral("期初会计科目余额不平,请认真核对！"));
        else
            BLL_2::ShowMsg(this, QStringLiteral("恭喜您，期初会计科目余额平衡！"), QStringLiteral("提示："),
                           ui::Icon::Information);
    }
    return t;
}

// Sets or takes back the audit. A request for the state the bill already has is refused, so the
// same stamp is not applied twice.
bool TFormQC_KMD::Audit(bool audit)
{
    if (!IsOpen() || Audited() == audit)
        return false;
    const TrialBalance t = TestBalance(false);
    if (audit) {
        // An unbalanced bill can still be audited, but only after an explicit yes; the default
        // answer is no.
        if (!t.balanced()
            && BLL_2::ShowMsg(this, QStringLiteral("期初余额不平,您确信要审核通过吗?"), QStringLiteral("提示："),
                              ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No)
                   != ui::Button::Yes)
            return false;
        // Saving comes before the stamp so that the amounts audited are the ones on screen, and so
        // that a new bill has its final number in m_id.
        if (!Save(true) || DM().LacksBillRight(kKind, QStringLiteral("OK")))
            return false;
    } else if (DM().LacksBillRight(kKind, QStringLiteral("Not OK"))) {
        return false;
    }
    const QString action = audit ? QStringLiteral("审核通过") : QStringLiteral("取消审核");
    try {
        stampOpeningAccounts(DM().MainConnection, m_id, audit, DM().Login.OperatorName);
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, action + QStringLiteral("失败！"), QString::fromUtf8(e.what()));
        return false;
    }
    DM().WriteLog(action + QStringLiteral("[期初会计科目余额单]") + m_id);
    const int line = CurrentLine();
    // Loaded again to show the stored flag and auditor. OpenBill puts the cursor on the first
    // line, which is why the line was remembered before.
    OpenBill(m_id);
    SetCurrentLine(line);
    BLL_2::ShowMsg(this, action + QStringLiteral("成功！"), QStringLiteral("提示："), ui::Icon::Information);
    return true;
}

// Deletes the open bill after a question whose default is no. For a bill not yet saved the two
// deletes find no rows, and the window is simply emptied.
bool TFormQC_KMD::DeleteBill()
{
    if (!IsOpen() || DM().LacksBillRight(kKind, QStringLiteral("Delete")))
        return false;
    // Answers from the header as loaded, before the user is asked; the query inside the
    // transaction repeats the test on the stored row.
    if (Audited()) {
        BLL_2::ShowMsg(this, QStringLiteral("该单已审核通过，不能删除！"));
        return false;
    }
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要删除该单吗?"), QStringLiteral("提示："), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return false;
    db::Connection &c = DM().MainConnection;
    try {
        db::runInTransaction(c, [&] {
            // Not once another session audited it.
            if (c.scalar(QStringLiteral("select 1 from QCKMD_ZB where ID=? and SH='T'"), {m_id}).isValid())
                throw core::PostingRefused(QStringLiteral("该单已审核通过，不能删除！"));
            // The lines go before their header, within one transaction, so no lines are left
            // without a bill.
            c.exec(QStringLiteral("delete from QCKMD_MX where ID=?"), {m_id});
            c.exec(QStringLiteral("delete from QCKMD_ZB where ID=?"), {m_id});
        });
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), QString::fromUtf8(e.what()));
        return false;
    }
    DM().WriteLog(QStringLiteral("删除[期初会计科目余额单]") + m_id);
    ComboBox1->setEditText(QString());
    closeDocument();
    BLL_2::ShowMsg(this, QStringLiteral("删除成功！"), QStringLiteral("提示："), ui::Icon::Information);
    return true;
}

// Saves first, so the workbook agrees with the stored bill; a failed save stops the export.
bool TFormQC_KMD::ExportLines()
{
    if (!IsOpen() || DM().LacksBillRight(kKind, QStringLiteral("Export")) || !Save(true))
        return false;
    QHash<QString, QString> labels;
    // Maps field names to the grid's titles, so the workbook gets the captions the user sees.
    for (int i = 0; i < DBGridEh1->columnCountShown(); ++i)
        labels.insert(DBGridEh1->fieldName(i), DBGridEh1->gridColumn(i).column.title);
    return core::ExportToExcel(this, core::DatasetSource(*m_lines, labels),
                               DM().Options.CompanyFullName + windowTitle(), QStringLiteral("黑体"), 18);
}

// Builds the root and the five classes only; deeper levels are read on demand by addChildren.
void TFormQC_KMD::buildTree()
{
    m_buildingTree = true;
    tv_km->clear();
    auto *root = new QTreeWidgetItem(tv_km, {QStringLiteral("会计科目快速定位")});
    const char *classes[5] = {"1.资产类", "2.负债类", "3.权益类", "4.成本类", "5.损益类"};
    for (int i = 0; i < 5; ++i) {
        auto *n = new QTreeWidgetItem(root, {QString::fromUtf8(classes[i])});
        // The class digit serves as the path of its node: addChildren looks for accounts whose FL
        // equals it, so the class "1.资产类" lists those with FL "1".
        n->setData(0, Qt::UserRole, QString::number(i + 1));
    }
    root->setExpanded(true);
    tv_km->setCurrentItem(root);
    m_buildingTree = false;
}

// Appends the accounts directly below a node. It does not look for children already there, so the
// caller must pass a node without any.
void TFormQC_KMD::addChildren(QTreeWidgetItem *node)
{
    const QString path = node->data(0, Qt::UserRole).toString();
    for (db::Rows r = DM().MainConnection.query(QStringLiteral("select BM,MC,ID from BM_KM where FL=? order by BM"), {path});
         r.next();) {
        auto *n = new QTreeWidgetItem(node, {r.value(0).toString() + QLatin1Char('.') + r.value(1).toString()});
        n->setData(0, Qt::UserRole, r.value(2).toString());
    }
}

// Inserts a line before the first one with a greater path, or at the end. With "1,1001" and
// "1,1002" present, "1,1001,01" goes to row 1: its parent is a prefix and sorts lower, "1,1002"
// sorts higher. Only the key is filled; the caller sets the rest and makes sure the path is new.
int TFormQC_KMD::insertLineSorted(const QString &path)
{
    int pos = m_lines->rowCount();
    for (int i = 0; i < m_lines->rowCount(); ++i)
        if (m_lines->value(i, "KMID").toString() > path) {
            pos = i;
            break;
        }
    m_lines->insertRow(pos);
    m_lines->setValue(pos, "ID", m_id);
    m_lines->setValue(pos, "KMID", path);
    return pos;
}

// Moves the cursor to an account and adds its line when the bill lacks it, so a click in the tree
// can change an unaudited bill. Audited bills gain no lines, and a path unknown to BM_KM gives
// false.
bool TFormQC_KMD::LocateAccount(const QString &path)
{
    if (!IsOpen() || path.isEmpty())
        return false;
    int row = RowOf(path);
    if (row < 0) {
        if (Audited())
            return false;
        db::Rows a = DM().MainConnection.query(QStringLiteral("select ID,BM,MC,FL,FX,CC from BM_KM where ID=?"), {path});
        if (!a.next())
            return false;
        row = insertLineSorted(path);
        m_lines->setValue(row, "KMBM", a.value(1));
        m_lines->setValue(row, "KMMC", QString(4 * a.value(5).toInt(), QLatin1Char(' ')) + a.value(2).toString());
        m_lines->setValue(row, "FL", a.value(3));
        m_lines->setValue(row, "FX", a.value(4));
    }
    SetCurrentLine(row);
    return true;
}

// Works out the role from the button's caption and extracts it. isHidden reports the button's own
// state, so the test does not depend on the window being on screen.
bool TFormQC_KMD::btGetDataClick()
{
    if (!IsOpen() || Audited() || btGetData->isHidden())
        return false;
    const QString caption = btGetData->text();
    for (const QString &role : kRoles.split(QLatin1Char(',')))
        if (caption.contains(QLatin1Char('[') + role + QLatin1Char(']'))) {
            // No input reaches the window while the lines are being replaced, which rules out a
            // second click on the button.
            setEnabled(false);
            extract(role);
            setEnabled(true);
            return true;
        }
    return false;
}

// Fills the sub-lines of one account from the audited opening stock or partner documents: one sum
// per department for stock, one per partner otherwise. The account is found first, the sums are
// collected, then each is written to its line and the parents are rolled up.
void TFormQC_KMD::extract(const QString &role)
{
    db::Connection &c = DM().MainConnection;
    const bool stock = role == QStringLiteral("库存商品");
    // Receivables, prepayments to suppliers and stock open on the debit side, the other two roles
    // on the credit side.
    const QString column = role == QStringLiteral("应收账款") || role == QStringLiteral("预付账款") || stock
                               ? QStringLiteral("NC_JF")
                               : QStringLiteral("NC_DF");
    const QString code = DM().AccountCodeByName(role);
    // Both queries give their columns in the same order, so the code below reads them by position;
    // only the last, the flag for departments or for partners, differs.
    db::Rows acc = c.query(stock ? QStringLiteral("select ID,BM,FX,CC,FZ_BM from BM_KM where BM=?")
                                 : QStringLiteral("select ID,BM,FX,CC,FZ_DW from BM_KM where BM=?"),
                           {code});
    if (code.isEmpty() || !acc.next()) {
        BLL_2::ShowMsg(this, QStringLiteral("会计科目中没有[%1]对应的科目！").arg(role));
        return;
    }
    const QString path = acc.value(0).toString(), accCode = acc.value(1).toString();
    const QString direction = stock ? QStringLiteral("借") : acc.value(2).toString();
    const int level = acc.value(3).toInt();
    // With the flag set, missing sub-lines are created; without it only lines already in the bill
    // receive a sum.
    const bool auxiliary = isTrueFlag(acc.value(4));
    // Makes sure the account has its own line before sub-lines are put under it, since the roll-up
    // needs a parent to add into.
    LocateAccount(path);
    struct Amount {
        QString code, name;
        double value;
    };
    std::vector<Amount> amounts;
    {
        db::Rows r = stock ? c.query(QStringLiteral("select BMBM,BMMC,sum(ZJE) as ZJE from QCKCD_ZB where SH='T' "
                                                    "group by BMBM,BMMC order by BMBM"))
                           : c.query(QStringLiteral("select M.DWBM,M.DWMC,sum(M.WJS) as WJS from QCWLD_ZB Z,QCWLD_MX M "
                                                    "where Z.ID=M.ID and Z.SH='T' and (M.KXLX=? or M.KXLX=?) "
                                                    "group by M.DWBM,M.DWMC order by M.DWBM"),
                                     {role, role == QStringLiteral("预收账款") ? QStringLiteral("会员充值") : role});
        // The sums are copied out first, so the query is finished before the lines are changed.
        // The query has two places for a type: 预收账款 adds 会员充值 in the second, the other roles
        // repeat themselves there.
        while (r.next())
            amounts.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toDouble()});
    }
    int written = -1;
    for (const Amount &a : amounts) {
        // Account path, comma, account code, then partner or department code: path "1,1122" with
        // code "1122" and partner "007" gives "1,1122,1122007", and the line's KMBM becomes
        // "1122007".
        const QString sub = path + QLatin1Char(',') + accCode + a.code;
        int row = RowOf(sub);
        if (row < 0) {
            if (!auxiliary)
                continue;
            row = insertLineSorted(sub);
            m_lines->setValue(row, "KMBM", accCode + a.code);
            m_lines->setValue(row, "KMMC", QString(4 * (level + 1), QLatin1Char(' ')) + a.name);
            m_lines->setValue(row, stock ? "BMBM" : "DWBM", a.code);
            m_lines->setValue(row, "FX", direction);
            m_lines->setValue(row, "FL", path);
        }
        // Both sides of the opening balance are emptied before recomputeOpeningBalance, so no
        // earlier figure outlasts the new amount.
        m_lines->setValue(row, "YE_JF", QVariant());
        m_lines->setValue(row, "YE_DF", QVariant());
        const double v = DM().RoundMoney(role, a.value);
        // A zero sum leaves the cell empty, as amountEdited does for typed amounts.
        m_lines->setValue(row, column, v == 0 ? QVariant() : QVariant(v));
        recomputeOpeningBalance(*m_lines, row);
        written = row;
    }
    // One roll-up after the loop is enough, because the written lines all sit below the same
    // account; with nothing written there is nothing to add up.
    if (written >= 0)
        rollUpAccount(*m_lines, written, column);
    TestBalance(false);
    // Goes back to the account by path, as inserted lines may have shifted its row.
    LocateAccount(path);
}

// Returns true when the key is used up. Action 101 works without a bill; 102, 352, 361 and 501
// need an unaudited bill and 502 an audited one. Anything else returns false, so keyPressEvent can
// go on with the key.
bool TFormQC_KMD::HandleHotKey(int action)
{
    switch (action) {
    case 101:
        ComboBox1->setFocus();
        return true;
    default:
        break;
    }
    if (!IsOpen())
        return false;
    if (!Audited()) {
        switch (action) {
        case 102:
            DateTimePicker1->setFocus();
            return true;
        case 352:
            Edit_BZ->setFocus();
            return true;
        case 361: {
            DBGridEh1->setFocus();
            const int row = std::max(0, CurrentLine());
            if (m_lines->rowCount() > 0)
                DBGridEh1->setCurrentIndex(
                    DBGridEh1->model()->index(DBGridEh1->viewRow(row), DBGridEh1->columnOfField(QStringLiteral("NC_JF"))));
            return true;
        }
        case 501:
            // Goes by the button's state, so key and mouse obey the same conditions; the key
            // counts as used even when the button is disabled.
            if (btOK->isEnabled())
                Audit(true);
            return true;
        default:
            return false;
        }
    }
    if (action == 502) {
        if (btNotOK->isEnabled())
            Audit(false);
        return true;
    }
    return false;
}

// True when the window may close. A new bill asks even when nothing was typed, because its lines
// are not stored yet; an audited bill closes without a question.
bool TFormQC_KMD::FormCloseQuery()
{
    if (!IsOpen() || Audited() || (!m_isNew && !m_header->hasChanges() && !m_lines->hasChanges()))
        return true;
    return BLL_2::ShowMsg(this, QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::No)
           == ui::Button::Yes;
}

void TFormQC_KMD::closeEvent(QCloseEvent *e)
{
    // The exit button and Escape both call close(), so they arrive here and get the same question.
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TFormQC_KMD::keyPressEvent(QKeyEvent *e)
{
    // Hot keys are tried before Escape, so an action assigned to Escape takes precedence over
    // closing. The action found is also kept in the shared DM, zero or not.
    DM().LastHotKeyAction = core::FindHotKey(*e, m_hotKeys);
    if (DM().LastHotKeyAction > 0 && HandleHotKey(DM().LastHotKeyAction)) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Makes the window known under its code; the form itself is created only when the factory is
// called.
void registerOpeningAccounts()
{
    core::WindowEntry e;
    e.code = QStringLiteral("QC_KMD");
    e.caption = QStringLiteral("期初会计科目余额单");
    e.menuRight = QStringLiteral("ZT_KMYE");
    e.mode = core::OpenMode::Child;
    e.factory = [](QWidget *parent) -> QWidget * { return new TFormQC_KMD(parent); };
    core::registerWindow(std::move(e));
}

} // namespace masterdata
