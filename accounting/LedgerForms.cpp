/*
 * Builds the ledger, account balance and trial balance report windows and the account tree two of
 * them choose from. A constructor sets the fields and the date range; a run then hands the dates
 * to a query function that fills table() and returns either nothing or a refusal text, which goes
 * to the frame and makes the run fail. The ledger takes the tree's account into its query, while
 * the balance report reads without it and uses the tree only to filter rows already read. The tree
 * reads its accounts level by level as nodes are opened.
 */
#include "LedgerForms.h"

#include "FormParts.h"
#include "VoucherRules.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>

namespace accounting {

namespace {

// The order is part of the data: position plus one is the class code, so the first entry becomes
// node "1" and the last node "5".
const char *kClasses[5] = {"资产类", "负债类", "权益类", "成本类", "损益类"};

// Shown by the frame once the run's read has ended.
void warn(business::TFormReport *w, const QString &text)
{
    w->refuseRun(text);
}

} // namespace

void setMonthToDate(business::TFormReport &w)
{
    const TFormDM &dm = DM();
    // The server's date comes first so that a wrong clock on the workstation does not shift the
    // range; the local date serves only when the server's is not valid. On the 17th the range runs
    // from the 1st to the 17th.
    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    w.DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    // A report may have a single date, so the second picker can be missing; the first one must
    // exist.
    if (w.DateTimePicker2)
        w.DateTimePicker2->setDate(today);
}

// ---- The account tree ----

AccountTree::AccountTree(db::Connection &c, bool withAll, QWidget *parent) : QTreeWidget(parent), m_c(c)
{
    setObjectName(QStringLiteral("tv_km"));
    setHeaderHidden(true);
    setMaximumWidth(240);
    if (withAll) {
        auto *all = new QTreeWidgetItem(this, {QStringLiteral("全部")});
        // Codes are kept in Qt::UserRole, apart from the displayed text. The "%" stands for all
        // accounts and has no children to load.
        all->setData(0, Qt::UserRole, QStringLiteral("%"));
    }
    for (int i = 0; i < 5; ++i) {
        auto *node = new QTreeWidgetItem(this, {QStringLiteral("%1.%2科目").arg(i + 1).arg(QString::fromUtf8(kClasses[i]))});
        node->setData(0, Qt::UserRole, QString::number(i + 1));
    }
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *i) { expandNode(i); });
}

QString AccountTree::selectedCode() const
{
    // Gives "%" for the all node, a single digit for a class node, the account code below that,
    // and an empty string when nothing is current.
    const QTreeWidgetItem *i = currentItem();
    return i ? i->data(0, Qt::UserRole).toString() : QString();
}

void AccountTree::expandNode(QTreeWidgetItem *node)
{
    // Qt::UserRole + 1 marks a node that has already been asked for its children. Without it an
    // account that has none would be queried again on every click, as its child count stays 0.
    if (!node || node->childCount() > 0 || node->data(0, Qt::UserRole + 1).toBool())
        return;
    node->setData(0, Qt::UserRole + 1, true);
    const QString code = node->data(0, Qt::UserRole).toString();
    if (code == QLatin1String("%"))
        return;
    try {
        // Children are found in two steps, because FL holds the parent's ID and not its code: the
        // code gives the ID, and the rows whose FL equals that ID are the next level. Class nodes
        // take the same way, so "1" opens only if BM_KM has a row with that code.
        const QString path = m_c.scalar(QStringLiteral("select ID from BM_KM where BM=?"), {code}).toString();
        if (path.isEmpty())
            return;
        for (db::Rows r = m_c.query(QStringLiteral("select BM,MC from BM_KM where FL=? order by BM"), {path}); r.next();) {
            auto *child = new QTreeWidgetItem(node, {r.value(0).toString() + QLatin1Char('.') + r.value(1).toString()});
            child->setData(0, Qt::UserRole, r.value(0).toString());
        }
    } catch (const db::DbError &) {
        return;
    }
    node->setExpanded(true);
}

bool AccountTree::selectCode(const QString &code)
{
    // Down from the class node by the longest code that starts the wanted one.
    QTreeWidgetItem *node = nullptr;
    // The leading digit picks the class node. An empty code matches none, and the function returns
    // false with the selection unchanged.
    for (int i = 0; i < topLevelItemCount() && !node; ++i)
        if (code.startsWith(topLevelItem(i)->data(0, Qt::UserRole).toString()) && topLevelItem(i)->data(0, Qt::UserRole) != QStringLiteral("%"))
            node = topLevelItem(i);
    // Each pass loads one level and steps to the child whose code begins the wanted one: for
    // 100201 the way can be 1, 1002, 100201. It ends on an exact match, or with a null node when
    // no child fits.
    while (node && node->data(0, Qt::UserRole).toString() != code) {
        expandNode(node);
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (code.startsWith(node->child(i)->data(0, Qt::UserRole).toString()))
                next = node->child(i);
        node = next;
    }
    if (!node)
        return false;
    // Making the item current emits currentItemChanged, so the owning window reacts as it does to
    // a click.
    setCurrentItem(node);
    return true;
}

// ---- 总账 and 明细账 ----

TFormZW_ZZ::TFormZW_ZZ(bool detail, QWidget *parent)
    : business::TFormReport(
          [&] {
              // The base class needs the finished definition before m_detail is initialised, which
              // is why the constructor's parameter is read here.
              business::ReportDef d = detail ? accountingReport("ZW102", "明细账") : accountingReport("ZW101", "总账");
              d.titleAlign = 1;
              d.footerWord = QStringLiteral("打印日期");
              return d;
          }(),
          parent),
      m_detail(detail)
{
    setObjectName(detail ? QStringLiteral("TFormZW_MXZ") : QStringLiteral("TFormZW_ZZ"));
    tbFzhs = addTool(QStringLiteral("tbFzhs"), QStringLiteral("辅助核算[&F]"));
    connect(tbFzhs, &QToolButton::clicked, this, &TFormZW_ZZ::tbFzhsClick);
    Label_KM = new QLabel(QStringLiteral("会计科目："), this);
    Label_KM->setObjectName(QStringLiteral("Label_KM"));
    secondRow()->insertWidget(0, Label_KM);
    tv_km = new AccountTree(connection(), false, this);
    bodyRow()->insertWidget(0, tv_km);
    // An auxiliary item belongs to the account it was chosen for; kept after a change of account,
    // it would narrow the next run by an item of the former one.
    connect(tv_km, &QTreeWidget::currentItemChanged, this, [this] {
        m_auxKind.clear();
        m_auxCode.clear();
        m_auxName.clear();
    });
    connect(tv_km, &QTreeWidget::itemDoubleClicked, this, [this] { tbFzhsClick(); });
    setFields(ledgerFields(detail), QStringLiteral("LineNo"));
    setMonthToDate(*this);
    if (detail) {
        DBGridEh1->setToolTip(QStringLiteral("双击 － 打开原始单据"));
        auto *editors = new ui::CellEditors(DBGridEh1);
        editors->setButton(QStringLiteral("PZH"), [this](int row) { OpenJZPZ(row); }, {0, false, QStringLiteral("btPZH")});
        connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
            // The PZH column has its own button that opens the voucher, so a double click there
            // must not open the source document as well. The view's row is translated to the
            // dataset's row first.
            if (i.isValid() && DBGridEh1->fieldName(i.column()) != QLatin1String("PZH"))
                DBGridEh1DblClick(DBGridEh1->datasetRow(i.row()));
        });
    }
}

void TFormZW_ZZ::tbFzhsClick()
{
    const QString code = tv_km->selectedCode();
    if (code.isEmpty())
        return;
    QString kind;
    try {
        // The three flags of the account decide which kind of item can be chosen. With no kind, or
        // after a failed read, the click does nothing.
        db::Rows r = connection().query(QStringLiteral("select FZ_DW,FZ_BM,FZ_YG from BM_KM where BM=?"), {code});
        if (r.next())
            kind = auxKindOf(r.value(0).toString(), r.value(1).toString(), r.value(2).toString());
    } catch (const db::DbError &) {
    }
    if (kind.isEmpty())
        return;
    const core::Picked p = core::entryPoints().chooseAuxItem(kind, m_auxCode);
    // Cancelling the choice keeps the item chosen before; a new one takes effect with the next
    // run.
    if (!p.ok())
        return;
    m_auxKind = kind;
    m_auxCode = p.code;
    m_auxName = p.name;
}

bool TFormZW_ZZ::runReport()
{
    const QString code = tv_km->selectedCode();
    LedgerRequest r{code, m_auxKind, m_auxCode, m_auxName, fromDate(), toDate(), m_detail};
    // A one-character code is a class node of the tree, not an account, so it is refused like an
    // empty selection.
    if (code.isEmpty() || code.size() == 1) {
        warn(this, texts::chooseAccount());
        return false;
    }
    const std::optional<QString> refusal = runLedger(connection(), r, table(), &m_name);
    if (refusal) {
        warn(this, *refusal);
        return false;
    }
    // m_name is filled by runLedger, so the title and label can be set only after it has
    // succeeded.
    m_title = QStringLiteral("【") + m_name + (m_detail ? QStringLiteral("】明细账") : QStringLiteral("】总账"));
    Label_KM->setText(QStringLiteral("会计科目：") + m_name);
    return true;
}

QString TFormZW_ZZ::pageHeader() const
{
    return QStringLiteral("日期:") + dateText(fromDate()) + QStringLiteral("至") + dateText(toDate());
}

QString TFormZW_ZZ::frReport1GetValue(const QString &name) const
{
    // This is the name stored by the last run, which can differ from the node now selected in the
    // tree.
    if (name == QStringLiteral("会计科目"))
        return m_name;
    return dateVariable(name, fromDate(), toDate());
}

void TFormZW_ZZ::OpenJZPZ(int row)
{
    if (row < 0 || row >= shown().rowCount())
        return;
    // The row counts within shown(), the rows on display, and not within table(). Rows without a
    // voucher number are passed over.
    const QString number = shown().value(row, QStringLiteral("PZH")).toString();
    if (number.isEmpty())
        return;
    TFormDM &dm = DM();
    core::openDocument(dm.Login, dm.MainConnection, QStringLiteral("记账凭证"), number, window());
}

void TFormZW_ZZ::DBGridEh1DblClick(int row)
{
    if (row < 0 || row >= shown().rowCount())
        return;
    TFormDM &dm = DM();
    // The row itself names the kind of document in DJMC and its number in DJID.
    core::openDocument(dm.Login, dm.MainConnection, shown().value(row, QStringLiteral("DJMC")).toString(),
                       shown().value(row, QStringLiteral("DJID")).toString(), window());
}

// ---- 科目余额表 ----

TFormZW_KMYEB::TFormZW_KMYEB(QWidget *parent)
    : business::TFormReport(
          [] {
              business::ReportDef d = accountingReport("ZW201", "科目余额表");
              d.titleAlign = 1;
              d.footerWord = QStringLiteral("打印日期");
              return d;
          }(),
          parent)
{
    setObjectName(QStringLiteral("TFormZW_KMYEB"));
    QComboBox *level = addGrouping({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // Level 3 is preset before the signal is connected below, so it does not call showTable while
    // the window is still being built.
    level->setCurrentIndex(2);
    // The grouping label of the frame reads 汇总方式: this chooser is the level.
    for (QLabel *l : findChildren<QLabel *>())
        if (l->text() == QStringLiteral("汇总方式："))
            l->setText(QStringLiteral("科目级次："));
    tv_km = new AccountTree(connection(), true, this);
    bodyRow()->insertWidget(0, tv_km);
    // Selecting a node or a level filters the result of the last run again.
    connect(tv_km, &QTreeWidget::currentItemChanged, this, [this] { showTable(); });
    connect(level, &QComboBox::currentIndexChanged, this, [this] { showTable(); });
    setFields(balanceFields(), QStringLiteral("KMBM"));
    setMonthToDate(*this);
}

bool TFormZW_KMYEB::runReport()
{
    // The run reads the balances for the dates alone; level and account are applied afterwards by
    // rowShown, so changing them needs no new query.
    if (const auto refusal = runAccountBalances(connection(), fromDate(), toDate(), table())) {
        warn(this, *refusal);
        return false;
    }
    return true;
}

bool TFormZW_KMYEB::rowShown(int row) const
{
    const int level = ComboBox1 ? ComboBox1->currentText().toInt() : 3;
    // A missing chooser, or a text that is no positive number, counts as level 3. The tree's code
    // is passed on as it is, "%" or empty included.
    return balanceRowShown(table(), row, level <= 0 ? 3 : level, tv_km ? tv_km->selectedCode() : QString());
}

QString TFormZW_KMYEB::pageHeader() const
{
    return QStringLiteral("日期:") + dateText(fromDate()) + QStringLiteral("至") + dateText(toDate());
}

QString TFormZW_KMYEB::frReport1GetValue(const QString &name) const
{
    return dateVariable(name, fromDate(), toDate());
}

// ---- 科目试算平衡表 ----

TFormZW_KMSSPHB::TFormZW_KMSSPHB(QWidget *parent)
    : business::TFormReport(
          [] {
              business::ReportDef d = accountingReport("ZW202", "科目试算平衡表");
              d.landscape = true;
              d.footerWord.clear();
              return d;
          }(),
          parent)
{
    setObjectName(QStringLiteral("TFormZW_KMSSPHB"));
    setFields(trialFields(), QStringLiteral("KMBM"));
    setMonthToDate(*this);
}

bool TFormZW_KMSSPHB::runReport()
{
    // Dates are the only input here: this window has neither a tree nor a level chooser.
    if (const auto refusal = runTrialBalance(connection(), fromDate(), toDate(), table())) {
        warn(this, *refusal);
        return false;
    }
    return true;
}

QString TFormZW_KMSSPHB::pageHeader() const
{
    return QStringLiteral("日期范围:") + dateText(fromDate()) + QStringLiteral("至") + dateText(toDate());
}

QString TFormZW_KMSSPHB::frReport1GetValue(const QString &name) const
{
    return dateVariable(name, fromDate(), toDate());
}

void registerLedgerWindows()
{
    // The first two entries share one class, and the flag decides between the general ledger and
    // the detail ledger with its document links.
    registerChild("ZW_ZZ", "总账", [](QWidget *p) -> QWidget * { return new TFormZW_ZZ(false, p); });
    registerChild("ZW_MXZ", "明细账", [](QWidget *p) -> QWidget * { return new TFormZW_ZZ(true, p); });
    registerChild("ZW_KMYEB", "科目余额表", [](QWidget *p) -> QWidget * { return new TFormZW_KMYEB(p); });
    registerChild("ZW_KMSSPHB", "科目试算平衡表", [](QWidget *p) -> QWidget * { return new TFormZW_KMSSPHB(p); });
}

} // namespace accounting
