/*
 * Lets the operator put together a query condition from a list of items and hands it back as SQL
 * text with values. Choosing an item switches to the input page of its kind; btAddClick turns that
 * input into rows of m_rows, and showRows copies them to the grid. OK builds m_condition from all
 * rows, stores them under operator and report code and ends with 1; cancel and Escape end with 2.
 * List rows match the indexes of m_items and grid rows those of m_rows, so each pair must keep the
 * same order.
 */
#include "CX_TJForm.h"

#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/Periods.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace queries {

namespace {

// The values are indexes into m_pages, so they must follow the order in which the constructor adds
// the pages.
enum Page { LookupPage, PartnerPage, GoodsPage, NumberPage, TextPage, DatePage };

// Kinds starting with Lookup share one page, and ListItemsChange tells them apart. The comparison
// is case-sensitive, and an unknown kind gets the plain text page.
Page pageOf(const QString &lx)
{
    if (lx.startsWith(QLatin1String("Lookup")))
        return LookupPage;
    if (lx == QLatin1String("choice1"))
        return PartnerPage;
    if (lx == QLatin1String("choice2"))
        return GoodsPage;
    if (lx == QLatin1String("numeric"))
        return NumberPage;
    if (lx == QLatin1String("date"))
        return DatePage;
    return TextPage;
}

QString objectNamed(QWidget *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w->objectName();
}

// A code typed or picked: looked up by code (or pinyin initials when typed);
// several rows go through the match list. Empty when nothing was found.
bool lookUpCode(QWidget *parent, const QString &table, const QString &typed, bool byInitials, QString &code, QString &name)
{
    db::Connection &c = DM().MainConnection;
    db::Dataset rows(c, table, {QStringLiteral("BM")});
    const bool partner = table == QLatin1String("BM_WLDW");
    // The brackets hold the code and initials tests together. Since "and" binds tighter than "or",
    // a partner filter behind them would otherwise apply to the initials alone, and an exact code
    // would pass it by.
    QString sql = QStringLiteral("select * from ") + table + QStringLiteral(" where (BM=?");
    QVariantList params{typed};
    if (byInitials) {
        sql += QStringLiteral(" or ") + c.dialect().likeClause(QStringLiteral("JP"));
        params << db::Dialect::containsPattern(typed);
    }
    sql += QLatin1Char(')');
    if (partner)
        sql += DM().PartnerKindFilter(QStringLiteral("DWLX"));
    rows.load(sql, params);
    if (rows.rowCount() == 0) {
        ui::showWarning(parent, partner ? QStringLiteral("无符合条件的往来单位！") : QStringLiteral("无符合条件的商品！"));
        return false;
    }
    int row = 0;
    // An exact code wins over matches by initials: if AB is the code of one row and part of the
    // initials of four others, typing AB takes that one row without showing the list.
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, QStringLiteral("BM")).toString() == typed)
            row = r;
    if (rows.rowCount() > 1 && rows.value(row, QStringLiteral("BM")).toString() != typed) {
        const core::Outcome o = partner ? core::entryPoints().showPartnerMatches(rows)
                                        : core::entryPoints().showGoodsMatches(rows, QString());
        if (o != core::Outcome::Ok)
            return false;
    }
    // code and name are written on success alone; EditPartnerExit relies on them staying empty
    // otherwise.
    code = rows.value(row, QStringLiteral("BM")).toString();
    name = rows.value(row, QStringLiteral("MC")).toString();
    return true;
}

} // namespace

// Builds the pages first, then loads items and saved rows, and connects the list and buttons last,
// so that filling the list runs no handler.
TFormCX_TJ::TFormCX_TJ(QWidget *owner, const QString &reportCode, db::Dataset *dataset) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFormCX_TJ"));
    setWindowTitle(QStringLiteral("设置查询.检索.汇总条件"));
    // PUBLIC stands in for a missing report code; such a dialog neither offers automatic saving
    // nor stores its rows on OK.
    m_code = reportCode.isEmpty() ? QStringLiteral("PUBLIC") : reportCode;
    TFormDM &dm = DM();
    db::Connection &c = dm.MainConnection;

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto *left = new QGroupBox(QStringLiteral("查询.检索.汇总条件"), this);
    auto *leftLayout = new QVBoxLayout(left);
    ListItems = new QListWidget(left);
    objectNamed(ListItems, "ListItems");
    leftLayout->addWidget(new QLabel(QStringLiteral("条件项目"), left));
    leftLayout->addWidget(ListItems, 1);
    m_caption = new QLabel(left);
    leftLayout->addWidget(m_caption);
    m_pages = new QStackedWidget(left);
    leftLayout->addWidget(m_pages);

    // Each page keeps its inputs at the top.
    auto plainPage = [&](QWidget *input) {
        // Created without a parent: addWidget passes the page to the stack, which owns it from
        // then on.
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(input);
        column->addStretch();
        m_pages->addWidget(page);
    };
    // Page 0: lookups.
    ComboLookup = new QComboBox;
    objectNamed(ComboLookup, "ComboLookup");
    plainPage(ComboLookup);
    // Pages 1, 2: partner and goods codes.
    auto codePage = [&](QLineEdit *&edit, QLabel *&label, const char *editName, auto pick, auto leave) {
        // edit and label are references to the member pointers, so each call sets EditPartner and
        // LabelPartner or the goods pair.
        auto *page = new QWidget;
        auto *row = new QHBoxLayout(page);
        row->setAlignment(Qt::AlignTop);
        edit = new QLineEdit(page);
        objectNamed(edit, editName);
        auto *button = new QToolButton(page);
        button->setText(QStringLiteral("..."));
        label = new QLabel(page);
        row->addWidget(edit);
        row->addWidget(button);
        row->addWidget(label, 1);
        connect(button, &QToolButton::clicked, this, pick);
        connect(edit, &QLineEdit::editingFinished, this, leave);
        // textEdited fires on typing but not on setText. A changed code therefore loses its old
        // name, while one set by a lookup or a pick keeps it, and an empty label means the code
        // still has to be looked up.
        connect(edit, &QLineEdit::textEdited, label, &QLabel::clear);
        m_pages->addWidget(page);
    };
    codePage(EditPartner, LabelPartner, "EditPartner", &TFormCX_TJ::btPartnerClick, &TFormCX_TJ::EditPartnerExit);
    codePage(EditGoods, LabelGoods, "EditGoods", &TFormCX_TJ::btGoodsClick, &TFormCX_TJ::EditGoodsExit);
    // Page 3: number.
    {
        auto *page = new QWidget;
        auto *row = new QHBoxLayout(page);
        row->setAlignment(Qt::AlignTop);
        rbEq = new QRadioButton(QStringLiteral(" ="), page);
        rbLt = new QRadioButton(QStringLiteral(" <"), page);
        rbGt = new QRadioButton(QStringLiteral(" >"), page);
        objectNamed(rbEq, "rbEq");
        objectNamed(rbLt, "rbLt");
        objectNamed(rbGt, "rbGt");
        rbEq->setChecked(true);
        EditNumber = new QLineEdit(page);
        objectNamed(EditNumber, "EditNumber");
        // Admits digits and dots while typing, and the empty entry; signs and letters are kept
        // out.
        EditNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), EditNumber));
        row->addWidget(rbEq);
        row->addWidget(rbLt);
        row->addWidget(rbGt);
        row->addWidget(EditNumber, 1);
        m_pages->addWidget(page);
    }
    // Page 4: text.
    EditText = new QLineEdit;
    objectNamed(EditText, "EditText");
    plainPage(EditText);
    // Page 5: dates.
    {
        auto *page = new QWidget;
        auto *grid = new QVBoxLayout(page);
        grid->setAlignment(Qt::AlignTop);
        // The server's date is preferred, since the workstation clock may differ; the local date
        // is the fallback.
        const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
        DateFrom = new QDateEdit(today, page);
        DateTo = new QDateEdit(today, page);
        objectNamed(DateFrom, "DateFrom");
        objectNamed(DateTo, "DateTo");
        for (QDateEdit *d : {DateFrom, DateTo}) {
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        }
        ComboBox_sd = new QComboBox(page);
        objectNamed(ComboBox_sd, "ComboBox_sd");
        core::FillPeriodCombo(ComboBox_sd);
        // activated comes from the user's choice and not from changes made by code, so both dates
        // stay on today until a period is picked.
        connect(ComboBox_sd, &QComboBox::activated, this, [this] { DM().ApplyPeriod(ComboBox_sd->currentText(), DateFrom, DateTo); });
        auto *a = new QHBoxLayout;
        a->addWidget(new QLabel(QStringLiteral("起始日期："), page));
        a->addWidget(DateFrom);
        a->addWidget(ComboBox_sd);
        auto *b = new QHBoxLayout;
        b->addWidget(new QLabel(QStringLiteral("终止日期："), page));
        b->addWidget(DateTo);
        b->addStretch();
        grid->addLayout(a);
        grid->addLayout(b);
        m_pages->addWidget(page);
    }
    auto *moves = new QHBoxLayout;
    btAdd = new QPushButton(QStringLiteral("添加条件 >>"), left);
    btDelete = new QPushButton(QStringLiteral("<< 删除条件"), left);
    objectNamed(btAdd, "btAdd");
    objectNamed(btDelete, "btDelete");
    moves->addWidget(btAdd);
    moves->addWidget(btDelete);
    leftLayout->addLayout(moves);
    body->addWidget(left, 1);

    auto *right = new QGroupBox(QStringLiteral("已定义查询.检索.汇总条件"), this);
    auto *rightLayout = new QVBoxLayout(right);
    GridConditions = new QTableWidget(0, 3, right);
    objectNamed(GridConditions, "GridConditions");
    GridConditions->setHorizontalHeaderLabels({QStringLiteral("条件项目"), QStringLiteral("符号"), QStringLiteral("值")});
    GridConditions->horizontalHeader()->setStretchLastSection(true);
    GridConditions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridConditions->setSelectionBehavior(QAbstractItemView::SelectRows);
    rightLayout->addWidget(GridConditions);
    body->addWidget(right, 1);

    auto *bottom = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("自动保存查询条件"), this);
    objectNamed(CheckBox1, "CheckBox1");
    btClear = new QPushButton(QStringLiteral("清除(&E)"), this);
    btCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    objectNamed(btClear, "btClear");
    objectNamed(btCancel, "btCancel");
    objectNamed(btOK, "btOK");
    bottom->addWidget(CheckBox1);
    bottom->addStretch();
    bottom->addWidget(btClear);
    bottom->addWidget(btCancel);
    bottom->addWidget(btOK);
    outer->addLayout(bottom);

    // A dialog without a report code cannot keep conditions.
    if (m_code == QLatin1String("PUBLIC"))
        CheckBox1->setEnabled(false);
    else if (dm.DefaultIni)
        CheckBox1->setChecked(dm.DefaultIni->readBool(QStringLiteral("CX_TJ"), QStringLiteral("AutoSave"), false));

    // loadItems takes the report code as passed, which may be empty, while loadSaved takes m_code
    // with PUBLIC filled in. The items must come first, because the saved rows are loaded with
    // them.
    m_items = loadItems(c, reportCode, dataset);
    for (const ConditionItem &i : m_items)
        ListItems->addItem(i.xm);
    m_rows = loadSaved(c, m_items, dm.Login.OperatorCode, m_code);
    showRows();

    connect(ListItems, &QListWidget::currentRowChanged, this, &TFormCX_TJ::ListItemsChange);
    connect(btAdd, &QPushButton::clicked, this, &TFormCX_TJ::btAddClick);
    connect(btDelete, &QPushButton::clicked, this, &TFormCX_TJ::btDeleteClick);
    connect(btClear, &QPushButton::clicked, this, &TFormCX_TJ::btClearClick);
    // 2 is a result of its own, apart from QDialog's 0 and 1. Stored conditions stay untouched,
    // since btOKClick is the one place that saves.
    connect(btCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btOK, &QPushButton::clicked, this, &TFormCX_TJ::btOKClick);
    // The list has no current row until now, so this fires ListItemsChange and shows the page of
    // the first item.
    if (!m_items.empty())
        ListItems->setCurrentRow(0);
    resize(720, 420);
}

// The pointer leads into m_items and holds as long as that vector is not changed. Without a
// selection the row is -1 and the result nullptr, which callers must test.
const ConditionItem *TFormCX_TJ::currentItem() const
{
    const int i = ListItems->currentRow();
    return i >= 0 && i < int(m_items.size()) ? &m_items[std::size_t(i)] : nullptr;
}

void TFormCX_TJ::ListItemsChange()
{
    const ConditionItem *item = currentItem();
    if (!item)
        return;
    m_caption->setText(item->xm + QStringLiteral("："));
    const Page page = pageOf(item->lx);
    m_pages->setCurrentIndex(page);
    if (page != LookupPage)
        return;
    ComboLookup->clear();
    // Lookup1 carries its choices in the item itself, in z2; the name is shown and the code kept
    // as item data.
    if (item->lx == QLatin1String("Lookup1")) {
        for (const auto &[code, name] : valueList(item->z2))
            ComboLookup->addItem(name, code);
        return;
    }
    // Lookups over a table of the account set: only a plain table name is read.
    db::Connection &c = DM().MainConnection;
    // A table name cannot be bound as a value and goes into the SQL text itself. BM_BM passes,
    // while a name with a space, dot or quote leaves the combo empty.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(item->z1).hasMatch() || !c.tableExists(item->z1))
        return;
    const TFormDM &dm = DM();
    QString sql = QStringLiteral("select * from ") + item->z1 + QStringLiteral(" where QY_FLAG=?");
    // The department filter works on BM in the table BM_BM, but on BMBM in BM_YG; other tables are
    // read without it.
    if (item->z1.compare(QLatin1String("BM_BM"), Qt::CaseInsensitive) == 0)
        sql += core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), dm.Login.LoginName, dm.Rights.DeptRights);
    else if (item->z1.compare(QLatin1String("BM_YG"), Qt::CaseInsensitive) == 0)
        sql += core::deptFilter(QStringLiteral("BMBM"), QStringLiteral("and"), dm.Login.LoginName, dm.Rights.DeptRights);
    sql += QStringLiteral(" order by BM");
    db::Rows r = c.query(sql, {QStringLiteral("T")});
    // Lookup4 alone indents, and just where the table has a CC column: CC 2 puts 8 spaces before
    // the name.
    const bool indent = item->lx == QLatin1String("Lookup4");
    const int cc = r.indexOf(QStringLiteral("CC"));
    while (r.next()) {
        const QString name = r.text(QStringLiteral("MC"));
        ComboLookup->addItem(indent && cc >= 0 ? QString(4 * r.value(cc).toInt(), QLatin1Char(' ')) + name : name,
                             r.value(QStringLiteral("BM")));
    }
    // The first entry added became current by itself; clearing it makes btAddClick add nothing
    // until the user has picked one.
    ComboLookup->setCurrentIndex(-1);
}

// Turns the input of the item's page into condition rows. buildRows returns a list, so one entry
// may give no row, one or several; they go to the end of m_rows.
void TFormCX_TJ::btAddClick()
{
    const ConditionItem *item = currentItem();
    if (!item)
        return;
    db::Connection &c = DM().MainConnection;
    std::vector<ConditionRow> rows;
    switch (pageOf(item->lx)) {
    case LookupPage:
        if (ComboLookup->currentIndex() >= 0)
            rows = buildRows(c, *item, ComboLookup->currentData().toString(), ComboLookup->currentText());
        break;
    case PartnerPage:
        rows = buildRows(c, *item, EditPartner->text().trimmed(), LabelPartner->text());
        break;
    case GoodsPage:
        rows = buildRows(c, *item, EditGoods->text().trimmed(), LabelGoods->text());
        break;
    case NumberPage:
        // Numbers are the one kind that passes a sign; = is what remains when neither < nor > is
        // chosen.
        rows = buildRows(c, *item, EditNumber->text(), {},
                         rbLt->isChecked() ? QStringLiteral("<") : (rbGt->isChecked() ? QStringLiteral(">") : QStringLiteral("=")));
        break;
    case TextPage:
        rows = buildRows(c, *item, EditText->text(), {});
        break;
    case DatePage:
        // The dates have arguments of their own, so value, name and sign stay empty.
        rows = buildRows(c, *item, {}, {}, {}, DateFrom->date(), DateTo->date());
        break;
    }
    for (ConditionRow &r : rows)
        m_rows.push_back(std::move(r));
    showRows();
}

// The grid row serves directly as index into m_rows, which holds because showRows writes them in
// order. Without a current row it is -1 and nothing is deleted.
void TFormCX_TJ::btDeleteClick()
{
    const int r = GridConditions->currentRow();
    if (r >= 0 && r < int(m_rows.size())) {
        m_rows.erase(m_rows.begin() + r);
        showRows();
    }
}

// Empties the rows in the dialog; what is stored changes with OK, so cancelling afterwards still
// keeps it.
void TFormCX_TJ::btClearClick()
{
    m_rows.clear();
    showRows();
}

// Must run after each change to m_rows. The row count comes first, since setItem needs an existing
// row, and it also drops the surplus row after a deletion. The table owns the new items and
// deletes those they replace.
void TFormCX_TJ::showRows()
{
    GridConditions->setRowCount(int(m_rows.size()));
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const ConditionRow &r = m_rows[std::size_t(i)];
        GridConditions->setItem(i, 0, new QTableWidgetItem(r.xm));
        GridConditions->setItem(i, 1, new QTableWidgetItem(r.fh));
        GridConditions->setItem(i, 2, new QTableWidgetItem(r.z1));
    }
}

// m_condition is built before done(1), so it is ready when the dialog returns.
void TFormCX_TJ::btOKClick()
{
    TFormDM &dm = DM();
    db::Connection &c = dm.MainConnection;
    m_condition = conditionOf(c, m_items, m_rows);
    // A refused save leaves the condition standing; it is not reported.
    if (m_code != QLatin1String("PUBLIC")) {
        // Called with the check box off as well; its state goes along as the last argument.
        saveConditions(c, dm.Login.OperatorCode, m_code, m_rows, CheckBox1->isChecked());
        // One setting shared by all report codes; the constructor reads it back the next time.
        if (dm.DefaultIni)
            dm.DefaultIni->writeBool(QStringLiteral("CX_TJ"), QStringLiteral("AutoSave"), CheckBox1->isChecked());
    }
    done(1);
}

// editingFinished comes with Enter and again when the focus leaves. A filled label shows that the
// code is already resolved and stops a second lookup.
void TFormCX_TJ::EditPartnerExit()
{
    const QString typed = EditPartner->text().trimmed();
    if (typed.isEmpty() || !LabelPartner->text().isEmpty())
        return;
    QString code, name;
    // The result is not tested: after a failed lookup both strings are still empty, so setting
    // them clears the entry.
    lookUpCode(this, QStringLiteral("BM_WLDW"), typed, true, code, name);
    EditPartner->setText(code);
    LabelPartner->setText(name);
}

// Has the same guard as EditPartnerExit, but a failed lookup leaves the typed text in place. The
// label then stays empty, so leaving the field again repeats the lookup.
void TFormCX_TJ::EditGoodsExit()
{
    const QString typed = EditGoods->text().trimmed();
    if (typed.isEmpty() || !LabelGoods->text().isEmpty())
        return;
    QString code, name;
    if (lookUpCode(this, QStringLiteral("BM_SP"), typed, true, code, name)) {
        EditGoods->setText(code);
        LabelGoods->setText(name);
    }
}

// The chooser returns code and name together, so no lookup is needed, and the filled label keeps
// EditPartnerExit from starting one.
void TFormCX_TJ::btPartnerClick()
{
    const core::Picked p = core::entryPoints().choosePartner(QStringLiteral("GHS"));
    if (!p.ok())
        return;
    EditPartner->setText(p.code);
    LabelPartner->setText(p.name);
}

// Several goods may be chosen, but the field holds one code, so the last is taken. The list holds
// no names, hence the lookup, which goes by exact code and not by initials.
void TFormCX_TJ::btGoodsClick()
{
    QStringList chosen;
    if (core::entryPoints().chooseGoods(chosen) != core::Outcome::Ok || chosen.isEmpty())
        return;
    QString code, name;
    if (lookUpCode(this, QStringLiteral("BM_SP"), chosen.last(), false, code, name)) {
        EditGoods->setText(code);
        LabelGoods->setText(name);
    }
}

// Escape is caught here because QDialog would end with 0 and not with the 2 of the cancel button.
// Other keys are offered to EnterAsTab before QDialog, where Enter could press the default button;
// a key it handles goes no further.
void TFormCX_TJ::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        done(2);
        return;
    }
    int key = e->key();
    if (core::EnterAsTab(this, QApplication::focusWidget(), key, 0)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace queries
