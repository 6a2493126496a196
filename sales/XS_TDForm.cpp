/*
 * Lets the cashier list the unaudited rows of XSD_ZB for a date range and pick one to go on with.
 * heldBillsQuery builds the statement and tbHZClick loads it into m_list; applyFilter then hides
 * the grid rows that heldBillMatches turns down, so typing in the filter does not query again.
 * Dataset rows and grid rows are numbered separately, and viewRow and datasetRow convert between
 * them. The caller reads chosenNumber after the dialog has closed, and done stores the two limits
 * for the next opening.
 */
#include "XS_TDForm.h"

#include "business/ReportRules.h"
#include "core/DMForm.h"
#include "core/GridLayouts.h"
#include "core/Periods.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace sales {

// An optional condition adds its question mark and its parameter in the same step, so the markers
// and q.params keep the same order: the range, then the operator, then the department. A new
// condition has to do likewise.
HeldBillsQuery heldBillsQuery(const QDate &from, const QDate &to, bool ownOnly, const QString &operatorName,
                              bool deptOnly, const QString &operatorDept)
{
    const business::SqlCondition range = business::dateRange(QStringLiteral("RQ"), from, to);
    // The constant 1=1 gives the WHERE clause a first term, so what follows can be appended
    // without asking whether it comes first.
    HeldBillsQuery q{QStringLiteral("select * from XSD_ZB where 1=1") + range.text, range.params};
    if (ownOnly) {
        q.sql += QStringLiteral(" and ZDR=?");
        q.params << operatorName;
    }
    if (deptOnly) {
        q.sql += QStringLiteral(" and BMBM=?");
        q.params << operatorDept;
    }
    q.sql += QStringLiteral(" and SH='F' order by RQ,ID desc");
    return q;
}

// Text columns match on a part of the text in either case, while totals match on the number as a
// whole. An empty text or an unknown field name matches, so neither of them hides a row.
bool heldBillMatches(const db::Dataset &list, int row, const QString &field, const QString &text)
{
    if (text.isEmpty())
        return true;
    auto contains = [&](const char *column) {
        return list.value(row, QLatin1String(column)).toString().contains(text, Qt::CaseInsensitive);
    };
    // The whole text has to be a number: "12a" leaves isNumber false, and equals then fails for
    // both totals.
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    // The tolerance absorbs the noise of doubles: 12.5 finds a stored 12.50001, 0.00001 away, but
    // not 12.5001, 0.0001 away.
    auto equals = [&](const char *column) {
        return isNumber && std::abs(list.value(row, QLatin1String(column)).toDouble() - value) < 0.00005;
    };
    // With "12" this finds customers, numbers and handlers that contain 12 and totals equal to 12,
    // but a total of 120 does not match by itself.
    if (field == QStringLiteral("全部"))
        return contains("DWMC") || contains("ID") || contains("JBRMC") || equals("ZSL") || equals("ZJE");
    if (field == QStringLiteral("单号"))
        return contains("ID");
    if (field == QStringLiteral("客户"))
        return contains("DWMC");
    if (field == QStringLiteral("经办人"))
        return contains("JBRMC");
    // Text that is not a number, such as a lone minus sign while typing, hides nothing here.
    if (field == QStringLiteral("总数量"))
        return !isNumber || equals("ZSL");
    if (field == QStringLiteral("总金额"))
        return !isNumber || equals("ZJE");
    return true;
}

// The order matters: the dataset exists before the grid binds to it, the stored limits and dates
// are set before the first load, and that load comes last.
TFormXS_TD::TFormXS_TD(const business::DocumentSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TFormXS_TD"));
    setWindowTitle(QStringLiteral("提单") + QStringLiteral("(操作员：") + session.login.OperatorName + QStringLiteral(")"));
    resize(900, 520);
    m_list = std::make_unique<db::Dataset>(*session.connection, QStringLiteral("XSD_ZB"), QStringList{QStringLiteral("ID")});
    // No row can satisfy 1=0, so this opens an empty list for the grid to bind to before the first
    // real load.
    m_list->load(QStringLiteral("select * from XSD_ZB where 1=0"));

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    layout->addLayout(bar);
    auto tool = [&](const char *name, const char *text, auto slot) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    tool("tbHZ", "汇总[&H]", [this] { tbHZClick(); });
    tool("tbOK", "选中[&O]", [this] { tbOKClick(); });
    // DBGridEh1 is still null when this lambda is made; it is read on the click, after the
    // constructor has created the grid. Without a TFormDM instance the button does nothing.
    tool("tbSZBL", "表栏[&B]", [this] {
        if (TFormDM *dm = TFormDM::instance())
            dm->ShowGridSetup(*DBGridEh1, QStringLiteral("XS_TD"));
    });
    tool("tbExit", "退出[&E]", [this] { reject(); });
    bar->addStretch();

    auto *range = new QHBoxLayout;
    layout->addLayout(range);
    range->addWidget(new QLabel(QStringLiteral("日期范围"), this));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker2 = new QDateEdit(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setCalendarPopup(true);
    range->addWidget(DateTimePicker1);
    range->addWidget(new QLabel(QStringLiteral("至"), this));
    range->addWidget(DateTimePicker2);
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    core::FillPeriodCombo(ComboBox_sd);
    range->addWidget(ComboBox_sd);
    CheckBox1 = new QCheckBox(QStringLiteral("仅提取当前操作员的挂单"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("仅提取当前操作员所在部门的挂单"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    range->addWidget(CheckBox1);
    range->addWidget(CheckBox2);
    range->addStretch();

    auto *filter = new QHBoxLayout;
    layout->addLayout(filter);
    filter->addWidget(new QLabel(QStringLiteral("过滤"), this));
    ComboBox_Field = new QComboBox(this);
    ComboBox_Field->setObjectName(QStringLiteral("ComboBox_Field"));
    ComboBox_Field->addItems({QStringLiteral("全部"), QStringLiteral("单号"), QStringLiteral("客户"), QStringLiteral("经办人"),
                              QStringLiteral("总数量"), QStringLiteral("总金额")});
    filter->addWidget(ComboBox_Field);
    Edit_Filter = new QLineEdit(this);
    Edit_Filter->setObjectName(QStringLiteral("Edit_Filter"));
    Edit_Filter->setAccessibleName(QStringLiteral("过滤"));
    filter->addWidget(Edit_Filter, 1);
    // Lets eventFilter see the keys of the filter box before the box handles them.
    Edit_Filter->installEventFilter(this);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    auto column = [](const char *f, const char *title, int decimals = -1) {
        ui::DataGridColumn c;
        c.column.field = QString::fromLatin1(f);
        c.column.title = QString::fromUtf8(title);
        c.column.readOnly = true;
        c.decimals = decimals;
        return c;
    };
    DBGridEh1->setDataset(*m_list, {column("RQ", "单据日期"), column("ID", "单据编号"), column("ZY", "摘要"),
                                    column("DWMC", "客户"), column("ZSL", "总数量", 2), column("ZJE", "总金额", 2),
                                    column("ZZK", "总折扣", 2), column("BMMC", "部门"), column("JBRMC", "经办人"),
                                    column("BZ", "备注")});
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(DBGridEh1, 1);
    // A layout that cannot be read from the database leaves the columns as set above, and the
    // dialog still opens.
    try {
        core::GridLayoutContext ctx;
        ctx.connection = session.connection;
        ctx.operatorCode = session.login.OperatorCode;
        core::ApplyGridLayout(*DBGridEh1, QStringLiteral("XS_TD"), {}, ctx);
    } catch (const db::DbError &) {
    }

    const ini::IniFile *ini = session.defaultIni;
    const bool seesAll = session.seesAllBills();
    // Without the right to see all bills the box is ticked whatever the ini holds. With it the
    // stored LIMIT_CZY decides, and a missing ini file or key counts as ticked.
    CheckBox1->setChecked(!seesAll || (ini ? ini->readBool(QStringLiteral("Public"), QStringLiteral("LIMIT_CZY"), true) : true));
    CheckBox2->setChecked(!seesAll || (ini ? ini->readBool(QStringLiteral("Public"), QStringLiteral("LIMIT_BM"), true) : true));
    // Without the right to see every bill the limits stay on.
    CheckBox1->setEnabled(seesAll);
    CheckBox2->setEnabled(seesAll);
    // The login's server date comes first, so a wrong clock on the workstation does not shift the
    // range.
    const QDate today = session.login.ServerDate.isValid() ? session.login.ServerDate : QDate::currentDate();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    // activated is sent for the user's choice and not for changes made in code. today is captured
    // by value because the lambda outlives the constructor.
    connect(ComboBox_sd, &QComboBox::activated, this, [this, today] {
        core::ApplyPeriod(ComboBox_sd->currentText(), DateTimePicker1, DateTimePicker2, today);
    });
    // Clearing the text sends textChanged and so filters again. If the text was already empty no
    // signal comes, and none is needed, as an empty text shows all rows.
    connect(ComboBox_Field, &QComboBox::currentIndexChanged, this, [this] { Edit_Filter->clear(); });
    connect(Edit_Filter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { tbOKClick(); });
    tbHZClick();
}

// Defined here because db::Dataset is an incomplete type in the header, and unique_ptr needs the
// full type to delete it.
TFormXS_TD::~TFormXS_TD() = default;

// Loads the list again for the present dates and limits. After a failed load it returns before the
// filter and the selection are touched.
void TFormXS_TD::tbHZClick()
{
    // The right is asked again at each load, so the limits hold for a restricted operator even if
    // a box were unticked.
    const bool seesAll = m_session.seesAllBills();
    const HeldBillsQuery q = heldBillsQuery(DateTimePicker1->date(), DateTimePicker2->date(),
                                            !seesAll || CheckBox1->isChecked(), m_session.login.OperatorName,
                                            !seesAll || CheckBox2->isChecked(), m_session.login.OperatorDept);
    try {
        m_list->load(q.sql, q.params);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("汇总"), e.message());
        return;
    }
    applyFilter();
    if (DBGridEh1->model() && DBGridEh1->model()->rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, 0));
}

// Hides rows in the grid and leaves m_list whole. When something matches, the first match becomes
// the current row, so Enter in the filter box takes it; when nothing matches, the current row
// stays where it was.
void TFormXS_TD::applyFilter()
{
    const QString field = ComboBox_Field->currentText(), text = Edit_Filter->text().trimmed();
    int first = -1;
    for (int r = 0; r < m_list->rowCount(); ++r) {
        const bool shown = heldBillMatches(*m_list, r, field, text);
        DBGridEh1->setRowHidden(DBGridEh1->viewRow(r), !shown);
        if (shown && first < 0)
            first = DBGridEh1->viewRow(r);
    }
    if (first >= 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(first, 0));
}

int TFormXS_TD::shownRows() const
{
    int n = 0;
    for (int r = 0; r < m_list->rowCount(); ++r)
        n += DBGridEh1->isRowHidden(DBGridEh1->viewRow(r)) ? 0 : 1;
    return n;
}

void TFormXS_TD::tbOKClick()
{
    // An empty list closes with OK and no number: the caller loads nothing.
    const QModelIndex i = DBGridEh1->currentIndex();
    // Emptied first, so that a number from an earlier call cannot be returned when no row counts
    // as chosen.
    m_chosen.clear();
    // After a filter without matches the current row may be a hidden one; its number must not be
    // taken, since the operator cannot see it.
    if (i.isValid() && !DBGridEh1->isRowHidden(i.row()))
        m_chosen = m_list->value(DBGridEh1->datasetRow(i.row()), "ID").toString();
    accept();
}

// Lets the operator work the list without leaving the filter box: the arrows go to the grid and
// Enter chooses. Returning true ends the key's handling here, so neither the box nor the dialog
// acts on it a second time.
bool TFormXS_TD::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Edit_Filter && e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // The cursor of the list moves from the filter text.
            QApplication::sendEvent(DBGridEh1, e);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            tbOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// accept and reject both end here, so the limits are stored however the dialog is closed. They are
// written only for an operator who may change them; otherwise the forced ticks would overwrite the
// stored choice.
void TFormXS_TD::done(int r)
{
    if (ini::IniFile *ini = m_session.defaultIni; ini && m_session.seesAllBills()) {
        try {
            ini->writeBool(QStringLiteral("Public"), QStringLiteral("LIMIT_CZY"), CheckBox1->isChecked());
            ini->writeBool(QStringLiteral("Public"), QStringLiteral("LIMIT_BM"), CheckBox2->isChecked());
        } catch (const std::runtime_error &) {
            // A read-only program folder forgets the choice.
        }
    }
    QDialog::done(r);
}

} // namespace sales
