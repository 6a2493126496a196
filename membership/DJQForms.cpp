/*
 * Lets the user list, add, edit and delete coupon batches held in DJQ_ZB, with their coupons in
 * DJQ_MX, and set promotion options kept in GG_XTBL. The list window loads the batches of a date
 * range, and a change of current row or radio button reloads the coupons below. The entry dialog
 * works on a one-row dataset of its own, so the list shows a saved batch after its next reload.
 * Field handlers copy typed text into that row, btSaveClick checks it, and saveCouponBatch writes
 * it in one transaction. Stepping in the dialog moves the list's current batch.
 */
#include "DJQForms.h"

#include "MemberRules.h"
#include "FormParts.h"
#include "Printing.h"
#include "business/GridColumns.h"
#include "core/DMForm.h"
#include "core/PartnerPosting.h"
#include "core/Periods.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

using business::numberColumn;
using business::textColumn;

namespace {

// The login's server date wins over the local clock, which serves as a fallback when that date is
// invalid.
QDate businessDate()
{
    const QDate d = DM().Login.ServerDate;
    return d.isValid() ? d : QDate::currentDate();
}

QDateTime dayStart(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

QPushButton *tool(QWidget *owner, QHBoxLayout *bar, const char *name, const char *caption, std::function<void()> f)
{
    return membership::toolButton(owner, bar, QString::fromUtf8(caption), std::move(f), QString::fromLatin1(name));
}

QDateEdit *datePicker(QWidget *owner, const char *name)
{
    auto *d = new QDateEdit(owner);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

ui::DataGridColumn dateColumn(const char *field, const char *title)
{
    ui::DataGridColumn c = textColumn(QString::fromLatin1(field), QString::fromUtf8(title), true);
    c.date = true;
    return c;
}

// Format 'g' drops trailing zeros, so 20.0 gives "20" and 12.5 gives "12.5"; 15 digits hide binary
// noise such as 0.30000000000000004.
QString shortest(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

namespace membership {

// The product is rounded to 2 places before formatting: 30 coupons of 20 give "( 共30 张 ; 面值 600
// )".
QString couponTotalText(int count, double faceValue)
{
    return QStringLiteral("( 共%1 张 ; 面值 %2 )").arg(count).arg(shortest(text::roundHalfAway(faceValue * count, 2)));
}

// A new batch gets its coupon numbers worked out before the transaction opens, so a refusal there
// leaves the database untouched. A saved batch skips that and writes its changed row alone.
QString saveCouponBatch(db::Dataset &batch, const QString &operatorName)
{
    db::Connection &c = batch.connection();
    const bool isNew = batch.rowState(0) == db::Dataset::RowState::Inserted;
    const QString ph = batch.value(0, "PH").toString().trimmed();
    CouponNumbers numbers;
    if (isNew) {
        numbers = couponNumbers(batch.value(0, "QH").toString(), batch.value(0, "SL").toInt());
        if (!numbers.refusal.isEmpty())
            return numbers.refusal;
        // ZH is taken from the generated list rather than from the form, so the stored last number
        // agrees with the coupons inserted. last() needs a non-empty list, which an empty refusal
        // is relied on to mean.
        const QString last = numbers.numbers.last();
        if (batch.value(0, "ZH").toString() != last)
            batch.setValue(0, "ZH", last);
    }
    // CZY is set when it differs, so saving again under the same operator does not mark the column
    // as changed.
    if (batch.value(0, "CZY").toString() != operatorName)
        batch.setValue(0, "CZY", operatorName);
    // Coupons and batch row share one transaction: a failure in either takes back both, so no
    // coupons remain without their batch.
    try {
        db::runInTransaction(c, [&] {
            if (isNew)
                insertCoupons(c, ph, numbers.numbers);
            batch.write();
        });
    } catch (const core::PostingRefused &e) {
        return e.message();
    } catch (const db::DbError &e) {
        // Another batch saved meanwhile took a number or the batch number.
        if (isNew) {
            // These lookups run after the failed transaction has ended. They turn a general
            // database error into a message naming the cause: first a coupon number in use, then
            // the batch number. If neither applies, the database's own message is shown.
            const QString taken = couponNumberInUse(c, numbers.numbers);
            if (!taken.isEmpty())
                return couponInUseText(taken);
            if (c.scalar(QStringLiteral("select 1 from DJQ_ZB where PH=?"), {ph}).isValid())
                return QStringLiteral("该批号已经使用！");
        }
        return ui::failureText(QStringLiteral("保存"), e.message());
    }
    return {};
}

} // namespace membership

// ---- Batches and options ----

TFormDJQ_Main::TFormDJQ_Main(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormDJQ_Main"));
    setWindowTitle(QStringLiteral("代金券管理"));
    // Qt::Widget replaces the dialog window flag, so the form can sit inside a parent widget. With
    // WA_DeleteOnClose the object is destroyed by closing, so it must be created with new.
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_DeleteOnClose);
    TFormDM &dm = DM();
    db::Connection &c = dm.MainConnection;
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    tool(this, bar, "tbHZ", "汇总[&H]", [this] { tbHZClick(); });
    tool(this, bar, "tbAdd", "新增[&A]", [this] { tbAddClick(); });
    tool(this, bar, "tbEdit", "编辑[&E]", [this] { tbEditClick(); });
    tool(this, bar, "tbDelete", "删除[&D]", [this] { tbDeleteClick(); });
    tool(this, bar, "tbDC", "导出[&O]", [this] { membership::exportGrid(this, *DBGridEh1, windowTitle()); });
    tool(this, bar, "tbPrint", "打印[&P]", [this] {
        membership::printGrid(this, *DBGridEh1, QString(), windowTitle(), QString(),
                              QStringLiteral("制表日期：") + businessDate().toString(QStringLiteral("yyyy-MM-dd")));
    });
    tool(this, bar, "tbExit", "退出[&X]", [this] { close(); });
    bar->addSpacing(20);
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    core::FillPeriodCombo(ComboBox_sd);
    DateTimePicker1 = datePicker(this, "DateTimePicker1");
    DateTimePicker2 = datePicker(this, "DateTimePicker2");
    // The range starts at 1 January of the business year and ends at the business date. No batches
    // are loaded here; the grid stays empty until tbHZClick runs.
    DateTimePicker1->setDate(QDate(businessDate().year(), 1, 1));
    DateTimePicker2->setDate(businessDate());
    // activated fires for a choice made by the user, even of the entry already shown, so choosing
    // the same period again resets the two dates.
    connect(ComboBox_sd, &QComboBox::activated, this, [this] {
        core::ApplyPeriod(ComboBox_sd->currentText(), DateTimePicker1, DateTimePicker2, businessDate());
    });
    bar->addWidget(ComboBox_sd);
    bar->addWidget(DateTimePicker1);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(DateTimePicker2);
    bar->addStretch(1);
    layout->addLayout(bar);

    auto *split = new QSplitter(Qt::Vertical, this);
    m_batches = std::make_unique<db::Dataset>(c, QStringLiteral("DJQ_ZB"), QStringList{QStringLiteral("PH")});
    m_batches->setColumns(c.columnNames(QStringLiteral("DJQ_ZB")));
    DBGridEh1 = new ui::DataGrid(split);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    std::vector<ui::DataGridColumn> cols{textColumn("PH", "批号", true),  textColumn("MC", "代金券名称", true),
                                         dateColumn("RQ", "发行日期"),   numberColumn("SL", "发行数量", 0, true),
                                         numberColumn("MZ", "面值", 2, true), textColumn("QH", "起始号码", true),
                                         textColumn("ZH", "截止号码", true), dateColumn("QQ", "起始效期"),
                                         dateColumn("ZQ", "截止效期"),   textColumn("CZY", "操作员", true),
                                         textColumn("BZ", "备注", true)};
    // These indexes depend on the order of the column list above: 0 is PH, which counts the
    // batches, and 3 is SL, which adds up their coupons. Inserting a column before them means
    // changing the indexes.
    cols[0].footer = ui::FooterKind::Count;
    cols[3].footer = ui::FooterKind::Sum;
    DBGridEh1->setDataset(*m_batches, std::move(cols));
    // A Qt view receives a new selection model when its model is replaced, so this connection is
    // made after the dataset is attached.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showCoupons(); });
    auto *lower = new QWidget(split);
    auto *ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    auto *radios = new QHBoxLayout;
    rb_all = new QRadioButton(QStringLiteral("全部"), lower);
    rb_all->setObjectName(QStringLiteral("rb_all"));
    rb0 = new QRadioButton(QStringLiteral("未使用"), lower);
    rb0->setObjectName(QStringLiteral("rb0"));
    rb1 = new QRadioButton(QStringLiteral("已使用"), lower);
    rb1->setObjectName(QStringLiteral("rb1"));
    // Checked before the toggled handlers are connected: showCoupons would otherwise run now,
    // while m_coupons is still null.
    rb_all->setChecked(true);
    lbTotal = new QLabel(lower);
    lbTotal->setObjectName(QStringLiteral("lbTotal"));
    for (QRadioButton *r : {rb_all, rb0, rb1}) {
        radios->addWidget(r);
        // One click toggles two buttons, the old one off and the new one on. Reacting to the "on"
        // signal alone loads the coupons once.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                showCoupons();
        });
    }
    radios->addWidget(lbTotal);
    radios->addStretch(1);
    ll->addLayout(radios);
    m_coupons = std::make_unique<db::Dataset>(c, QStringLiteral("DJQ_MX"), QStringList{QStringLiteral("PH"), QStringLiteral("HM")});
    m_coupons->setColumns(c.columnNames(QStringLiteral("DJQ_MX")));
    DBGridEh2 = new ui::DataGrid(lower);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    auto state = textColumn("ZT", "状态", true);
    // A ZT of 1 reads as used; other values, null included, read as unused.
    state.column.format = [](const QVariant &v) { return v.toInt() == 1 ? QStringLiteral("已使用") : QStringLiteral("未使用"); };
    DBGridEh2->setDataset(*m_coupons, {textColumn("HM", "代金券编号", true), state, textColumn("ID", "销售单编号", true)});
    ll->addWidget(DBGridEh2, 1);
    split->addWidget(DBGridEh1);
    split->addWidget(lower);
    layout->addWidget(split, 1);

    // The options edit the account set's row; the changed columns are posted at close.
    auto *box = new QGroupBox(QStringLiteral("代金券促销"), this);
    auto *ob = new QHBoxLayout(box);
    m_options = std::make_unique<db::Dataset>(c, QStringLiteral("GG_XTBL"), QStringList{QStringLiteral("ID")});
    m_options->load(QStringLiteral("select * from GG_XTBL"));
    // Builds a check box bound to one flag column of row 0. When GG_XTBL has no row, the box stays
    // unchecked and clicks change nothing.
    const auto check = [&](const char *name, const char *field, const char *caption) {
        auto *b = new QCheckBox(QString::fromUtf8(caption), box);
        b->setObjectName(QString::fromLatin1(name));
        const QString f = QString::fromLatin1(field);
        if (m_options->rowCount() > 0)
            b->setChecked(isTrueFlag(m_options->value(0, f)));
        // clicked is not sent by setChecked, so filling the box from the data does not count as a
        // change. The field name is captured by value because the handler outlives this
        // constructor.
        connect(b, &QCheckBox::clicked, this, [this, f](bool on) {
            if (m_options->rowCount() > 0)
                m_options->setValue(0, f, on ? QStringLiteral("T") : QStringLiteral("F"));
        });
        ob->addWidget(b);
        return b;
    };
    // Builds an amount box bound to one numeric column of row 0. Text that is no number is stored
    // as null: "12.5" becomes 12.5, while an emptied box becomes null.
    const auto amount = [&](const char *name, const char *field, const char *caption) {
        ob->addWidget(new QLabel(QString::fromUtf8(caption), box));
        auto *e = new QLineEdit(box);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(80);
        const QString f = QString::fromLatin1(field);
        if (m_options->rowCount() > 0 && !m_options->value(0, f).isNull())
            e->setText(QString::number(m_options->value(0, f).toDouble(), 'f', 2));
        connect(e, &QLineEdit::textEdited, this, [this, f](const QString &t) {
            bool ok = false;
            const double v = t.trimmed().toDouble(&ok);
            if (m_options->rowCount() > 0)
                m_options->setValue(0, f, ok ? QVariant(v) : QVariant());
        });
        ob->addWidget(e);
        return e;
    };
    DBCheckBox_QY = check("DBCheckBox_QY", "DJQ_QY", "启用代金券促销");
    DBCheckBox_DZ = check("DBCheckBox_DZ", "DJQ_DZ", "特价(不打折)商品除外");
    DBCheckBox_HY = check("DBCheckBox_HY", "DJQ_HY", "仅适用于会员");
    DBEdit_MZJE = amount("DBEdit_MZJE", "DJQ_MZJE", "消费金额满");
    DBEdit_DKJE = amount("DBEdit_DKJE", "DJQ_DKJE", "抵扣金额");
    DBCheckBox_JF = check("DBCheckBox_JF", "DJQ_JF", "允许积分");
    DBCheckBox_BH = check("DBCheckBox_BH", "DJQ_BH", "忽略代金券编号");
    ob->addStretch(1);
    layout->addWidget(box);
    lbTotal->clear();
    resize(900, 600);
}

TFormDJQ_Main::~TFormDJQ_Main() = default;

// Gives a dataset row, not a grid row; the two are translated because their order may differ.
// Without a current cell it falls back to row 0, and -1 means that there are no batches.
int TFormDJQ_Main::currentBatch() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    return i.isValid() ? DBGridEh1->datasetRow(i.row()) : (m_batches->rowCount() > 0 ? 0 : -1);
}

// Takes a dataset row and ignores one out of range, so callers may pass -1 for an empty list.
void TFormDJQ_Main::setCurrentBatch(int row)
{
    if (row < 0 || row >= m_batches->rowCount())
        return;
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), 0));
    // Called directly because currentRowChanged stays silent when the row is already current, as
    // it can be after a change of filter or data.
    showCoupons();
}

// Reloads the batches for the chosen dates and makes the first one current. A caller that wants
// another row must select it afterwards.
void TFormDJQ_Main::tbHZClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        db::Connection &c = DM().MainConnection;
        // The range is half-open: the upper bound is midnight after the end date. With the 30th as
        // end date, a RQ of 15:00 on the 30th is included and 00:00 on the 31st is not.
        m_batches->load(QStringLiteral("select * from DJQ_ZB where RQ>=? and RQ<? order by PH"),
                        {c.toDb(dayStart(DateTimePicker1->date())), c.toDb(dayStart(DateTimePicker2->date().addDays(1)))});
    } catch (const db::DbError &e) {
        // Override cursors stack in Qt, so each path must restore once; here it happens before the
        // message box, which would otherwise show the wait cursor.
        QApplication::restoreOverrideCursor();
        ui::showFailure(this, QStringLiteral("汇总"), e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    // With no batches there is no row to select, so showCoupons is called to clear the previous
    // coupons and total.
    if (m_batches->rowCount() > 0)
        setCurrentBatch(0);
    else
        showCoupons();
}

void TFormDJQ_Main::showCoupons()
{
    const int row = currentBatch();
    if (row < 0) {
        // A condition that is never true empties the grid while the select still names the table's
        // columns.
        m_coupons->load(QStringLiteral("select * from DJQ_MX where 1=0"));
        lbTotal->clear();
        return;
    }
    QString sql = QStringLiteral("select * from DJQ_MX where PH=?");
    if (rb0->isChecked())
        sql += QStringLiteral(" and ZT=0");
    else if (rb1->isChecked())
        sql += QStringLiteral(" and ZT=1");
    m_coupons->load(sql + QStringLiteral(" order by HM"), {m_batches->value(row, "PH")});
    // The total covers the coupons loaded under the current filter, not the whole batch: of 100
    // coupons with 30 used, 已使用 counts 30.
    lbTotal->setText(membership::couponTotalText(m_coupons->rowCount(), m_batches->value(row, "MZ").toDouble()));
}

// The dialog gets no list, which makes it start a new batch without step buttons. The list reloads
// however the dialog was closed, then moves to its last row in PH order.
void TFormDJQ_Main::tbAddClick()
{
    TFormDJQ_Add w(this);
    ui::dialogs().runModal(w);
    tbHZClick();
    setCurrentBatch(m_batches->rowCount() - 1);
}

void TFormDJQ_Main::tbEditClick()
{
    if (m_batches->rowCount() == 0)
        return;
    TFormDJQ_Add w(this, this);
    ui::dialogs().runModal(w);
    // Read after the dialog has closed, because stepping may have moved the current batch. The
    // number is kept rather than the row, since the reload can change row positions; if the batch
    // is no longer in the date range, the first row stays current.
    const QString back = currentBatch() >= 0 ? m_batches->value(currentBatch(), "PH").toString() : QString();
    tbHZClick();
    for (int r = 0; r < m_batches->rowCount(); ++r)
        if (m_batches->value(r, "PH").toString() == back)
            setCurrentBatch(r);
}

void TFormDJQ_Main::tbDeleteClick()
{
    const int row = currentBatch();
    if (row < 0)
        return;
    const QString ph = m_batches->value(row, "PH").toString();
    db::Connection &c = DM().MainConnection;
    // Asks the database rather than m_coupons, because the radio filter may be hiding the used
    // coupons. One row is enough to refuse, hence the limit.
    if (c.scalar(c.dialect().limit(QStringLiteral("select 1 from DJQ_MX where PH=? and ZT=1"), 1), {ph}).isValid()) {
        ui::showWarning(this, membership::couponUsedText());
        return;
    }
    if (!ui::askYesNo(this, QStringLiteral("您确信要删除当前行吗?"), false))
        return;
    try {
        // The deletion can still refuse by itself with PostingRefused, which is shown as a
        // warning; a database error is shown as a failure.
        membership::deleteCouponBatch(c, ph);
    } catch (const core::PostingRefused &e) {
        ui::showWarning(this, e.message());
        return;
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("删除"), e.message());
        return;
    }
    tbHZClick();
}

// Unchanged options open no transaction and count as success.
bool TFormDJQ_Main::postOptions()
{
    if (!m_options->hasChanges())
        return true;
    try {
        db::runInTransaction(DM().MainConnection, [&] { m_options->write(); });
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("保存代金券促销选项"), e.message());
        return false;
    }
    return true;
}

// Edits to the options stay in m_options in memory until this point, where the changed columns are
// written together.
void TFormDJQ_Main::closeEvent(QCloseEvent *e)
{
    postOptions();
    e->accept();
}

// ---- One batch ----

TFormDJQ_Add::TFormDJQ_Add(QWidget *owner, TFormDJQ_Main *list) : QDialog(owner), m_list(list)
{
    setObjectName(QStringLiteral("FormDJQ_Add"));
    setWindowTitle(list ? QStringLiteral("代金券信息－编辑") : QStringLiteral("代金券信息－新增"));
    db::Connection &c = DM().MainConnection;
    m_batch = std::make_unique<db::Dataset>(c, QStringLiteral("DJQ_ZB"), QStringList{QStringLiteral("PH")});
    m_batch->setColumns(c.columnNames(QStringLiteral("DJQ_ZB")));
    auto *layout = new QHBoxLayout(this);
    auto *form = new QFormLayout;
    const auto edit = [this](const char *name, int maxLength) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    DBEdit_PH = edit("DBEdit_PH", 10);
    DBEdit_MC = edit("DBEdit_MC", 50);
    // Nine digits at most, so the largest count, 999999999, still fits an int.
    DBEdit_SL = edit("DBEdit_SL", 9);
    DBEdit_QH = edit("DBEdit_QH", 10);
    DBEdit_ZH = edit("DBEdit_ZH", 10);
    // ZH is derived from QH and SL, so it can be neither typed in nor reached with the keyboard.
    DBEdit_ZH->setReadOnly(true);
    DBEdit_ZH->setFocusPolicy(Qt::NoFocus);
    DBMemo_BZ = edit("DBMemo_BZ", 250);
    DBComboBox_MZ = new QComboBox(this);
    DBComboBox_MZ->setObjectName(QStringLiteral("DBComboBox_MZ"));
    DBComboBox_MZ->setEditable(true);
    DBComboBox_MZ->setInsertPolicy(QComboBox::NoInsert);
    DBComboBox_MZ->addItems({QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"),
                             QStringLiteral("50"), QStringLiteral("100")});
    // Adding items to an empty combo box selects the first one; without this reset "2" would look
    // like a chosen face value.
    DBComboBox_MZ->setCurrentIndex(-1);
    DateTimePicker_RQ = datePicker(this, "DateTimePicker_RQ");
    DateTimePicker_QQ = datePicker(this, "DateTimePicker_QQ");
    DateTimePicker_ZQ = datePicker(this, "DateTimePicker_ZQ");
    form->addRow(QStringLiteral("批号："), DBEdit_PH);
    form->addRow(QStringLiteral("代金券名称："), DBEdit_MC);
    form->addRow(QStringLiteral("发行日期："), DateTimePicker_RQ);
    form->addRow(QStringLiteral("发行数量："), DBEdit_SL);
    form->addRow(QStringLiteral("面值："), DBComboBox_MZ);
    form->addRow(QStringLiteral("起始号码："), DBEdit_QH);
    form->addRow(QStringLiteral("截止号码："), DBEdit_ZH);
    form->addRow(QStringLiteral("起始效期："), DateTimePicker_QQ);
    form->addRow(QStringLiteral("截止效期："), DateTimePicker_ZQ);
    form->addRow(QStringLiteral("备注："), DBMemo_BZ);
    layout->addLayout(form, 1);
    auto *side = new QVBoxLayout;
    lbHint = new QLabel(QStringLiteral("为了避免不同批次的\n代金券编号重复，建\n议起止号码以批号开\n头。"), this);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    side->addWidget(lbHint);
    side->addStretch(1);
    btSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btSave->setObjectName(QStringLiteral("btSave"));
    btPrior = new QPushButton(QStringLiteral("上移(&U)"), this);
    btPrior->setObjectName(QStringLiteral("btPrior"));
    btNext = new QPushButton(QStringLiteral("下移(&D)"), this);
    btNext->setObjectName(QStringLiteral("btNext"));
    auto *exit = new QPushButton(QStringLiteral("退出(&X)"), this);
    exit->setObjectName(QStringLiteral("btExit"));
    for (QPushButton *b : {btSave, btPrior, btNext, exit}) {
        // Push buttons in a QDialog are auto-default, so Enter could press one of them. Turning
        // that off leaves Enter to keyPressEvent, which moves to the next field.
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    btPrior->setVisible(list != nullptr);
    btNext->setVisible(list != nullptr);
    layout->addLayout(side);
    connect(btSave, &QPushButton::clicked, this, &TFormDJQ_Add::btSaveClick);
    connect(btPrior, &QPushButton::clicked, this, &TFormDJQ_Add::btPriorClick);
    connect(btNext, &QPushButton::clicked, this, &TFormDJQ_Add::btNextClick);
    connect(exit, &QPushButton::clicked, this, &TFormDJQ_Add::reject);
    // PH and QH are checked when the field is left, since half-typed numbers mean nothing, while
    // SL reacts to each edit so that outdated coupon numbers vanish at once.
    connect(DBEdit_PH, &QLineEdit::editingFinished, this, &TFormDJQ_Add::Edit_PHExit);
    connect(DBEdit_SL, &QLineEdit::textEdited, this, &TFormDJQ_Add::Edit_SLChange);
    connect(DBEdit_QH, &QLineEdit::editingFinished, this, &TFormDJQ_Add::Edit_QHExit);
    connect(DBEdit_MC, &QLineEdit::textEdited, this, [this](const QString &t) { takeText("MC", t); });
    connect(DBMemo_BZ, &QLineEdit::textEdited, this, [this](const QString &t) { takeText("BZ", t); });
    // Unlike textEdited, this signal also fires when showBatch sets the text, so m_showing has to
    // block it. Text that is no number is stored as null, which btSaveClick then reports as
    // missing.
    connect(DBComboBox_MZ, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        if (m_showing || m_batch->rowCount() == 0)
            return;
        bool ok = false;
        const double v = t.trimmed().toDouble(&ok);
        m_batch->setValue(0, "MZ", ok ? QVariant(v) : QVariant());
    });
    // Without a list, or with an empty one, no number is passed, and loadBatch starts a new batch
    // when its select finds no row.
    loadBatch(list && list->currentBatch() >= 0 ? list->batches().value(list->currentBatch(), "PH").toString() : QString());
}

TFormDJQ_Add::~TFormDJQ_Add() = default;

// Replaces the dialog's row and decides from the result whether the batch is new; m_new then
// controls locking, the field handlers and the question at close. Since stepping calls this again,
// each state set here is set for both cases.
void TFormDJQ_Add::loadBatch(const QString &number)
{
    m_batch->load(QStringLiteral("select * from DJQ_ZB where PH=?"), {number});
    m_new = m_batch->rowCount() == 0;
    if (m_new) {
        // The new row starts with today in its three dates and a count of 0, which stands for "not
        // entered".
        const int r = m_batch->appendRow();
        const QDateTime today = dayStart(businessDate());
        for (const char *f : {"RQ", "QQ", "ZQ"})
            m_batch->setValue(r, f, today);
        m_batch->setValue(r, "SL", 0);
    }
    // A saved batch keeps its number, count and first number.
    lbHint->setVisible(m_new);
    for (QLineEdit *e : {DBEdit_PH, DBEdit_SL, DBEdit_QH}) {
        e->setReadOnly(!m_new);
        e->setFocusPolicy(m_new ? Qt::StrongFocus : Qt::NoFocus);
        e->setStyleSheet(m_new ? QString() : QStringLiteral("QLineEdit { background: #e0e0e0; }"));
    }
    showBatch();
    stepButtons();
}

// Copies the row into the fields. setText also clears the modified flag, so Edit_PHExit and
// Edit_QHExit treat loaded text as untouched.
void TFormDJQ_Add::showBatch()
{
    m_showing = true;
    const db::Dataset &b = *m_batch;
    DBEdit_PH->setText(b.value(0, "PH").toString());
    DBEdit_MC->setText(b.value(0, "MC").toString());
    const int sl = b.value(0, "SL").toInt();
    // A count of 0 shows as blank, and so does a null or zero face value below, so the user sees a
    // field to fill in.
    DBEdit_SL->setText(sl == 0 ? QString() : QString::number(sl));
    DBEdit_QH->setText(b.value(0, "QH").toString());
    DBEdit_ZH->setText(b.value(0, "ZH").toString());
    DBMemo_BZ->setText(b.value(0, "BZ").toString());
    DBComboBox_MZ->setCurrentText(b.value(0, "MZ").isNull() || b.value(0, "MZ").toDouble() == 0
                                      ? QString()
                                      : shortest(b.value(0, "MZ").toDouble()));
    DateTimePicker_RQ->setDate(db::toDateTime(b.value(0, "RQ")).date());
    DateTimePicker_QQ->setDate(db::toDateTime(b.value(0, "QQ")).date());
    DateTimePicker_ZQ->setDate(db::toDateTime(b.value(0, "ZQ")).date());
    m_showing = false;
}

void TFormDJQ_Add::takeText(const char *field, const QString &text)
{
    if (!m_showing && m_batch->rowCount() > 0)
        m_batch->setValue(0, field, text);
}

// Checks a typed batch number against saved batches and stores it trimmed, or as null when blank.
// A number already in use is replaced by the last accepted one.
void TFormDJQ_Add::Edit_PHExit()
{
    if (!m_new || !DBEdit_PH->isModified())
        return;
    // Cleared before the warning opens, because the dialog takes the focus and editingFinished may
    // fire again; the second call then returns at once.
    DBEdit_PH->setModified(false);
    const QString ph = DBEdit_PH->text().trimmed();
    if (!ph.isEmpty() && DM().MainConnection.scalar(QStringLiteral("select 1 from DJQ_ZB where PH=?"), {ph}).isValid()) {
        ui::showWarning(this, QStringLiteral("该批号已经使用！"));
        DBEdit_PH->setText(m_batch->value(0, "PH").toString());
        DBEdit_PH->setFocus();
        return;
    }
    m_batch->setValue(0, "PH", ph.isEmpty() ? QVariant() : QVariant(ph));
}

void TFormDJQ_Add::Edit_SLChange()
{
    if (!m_new)
        return;
    // A changed count clears the numbers, so that ZH always follows SL.
    m_batch->setValue(0, "QH", QVariant());
    m_batch->setValue(0, "ZH", QVariant());
    DBEdit_QH->clear();
    DBEdit_ZH->clear();
    bool ok = false;
    // Text that is no whole number counts as 0, which btSaveClick refuses.
    const int n = DBEdit_SL->text().trimmed().toInt(&ok);
    m_batch->setValue(0, "SL", ok ? n : 0);
}

// Needs the count first, because the last number is worked out from QH and SL together. An
// untouched or blank field is left alone.
void TFormDJQ_Add::Edit_QHExit()
{
    if (!m_new || !DBEdit_QH->isModified())
        return;
    DBEdit_QH->setModified(false);
    const QString qh = DBEdit_QH->text().trimmed();
    if (qh.isEmpty())
        return;
    const int sl = m_batch->value(0, "SL").toInt();
    if (sl == 0) {
        ui::showWarning(this, QStringLiteral("[发行数量]不能为零！"));
        DBEdit_QH->clear();
        DBEdit_SL->setFocus();
        return;
    }
    bool ok = false;
    // The conversion is a test for digits; the text itself is stored, so leading zeros as in
    // "000123" survive.
    qh.toLongLong(&ok);
    if (!ok) {
        ui::showWarning(this, QStringLiteral("[起止号码]必须为数字！"));
        DBEdit_QH->setFocus();
        return;
    }
    m_batch->setValue(0, "QH", qh);
    m_batch->setValue(0, "ZH", membership::lastCouponNumber(qh, sl));
    DBEdit_ZH->setText(m_batch->value(0, "ZH").toString());
}

void TFormDJQ_Add::btSaveClick()
{
    // Alt+S can trigger saving while the cursor is still in a field, so the exit checks run here
    // too. For a field already handled, the cleared modified flag makes them do nothing.
    Edit_PHExit();
    Edit_QHExit();
    db::Dataset &b = *m_batch;
    // The order of this table is the order in which missing fields are reported, one at a time.
    const std::pair<const char *, std::pair<const char *, QWidget *>> required[] = {
        {"MC", {"代金券名称", DBEdit_MC}}, {"MZ", {"代金券面值", DBComboBox_MZ}}, {"SL", {"发行数量", DBEdit_SL}},
        {"QH", {"起止号码", DBEdit_QH}}};
    for (const auto &[field, what] : required) {
        const QVariant v = b.value(0, field);
        // SL counts as missing when it is 0 and its box is blank. A typed "0" passes here and gets
        // its own message from the zero check below.
        const bool empty = QString::fromLatin1(field) == QLatin1String("SL") ? v.toInt() == 0 && DBEdit_SL->text().trimmed().isEmpty()
                                                                              : v.toString().trimmed().isEmpty();
        if (empty) {
            ui::showWarning(this, QStringLiteral("请先填写[") + QString::fromUtf8(what.first) + QStringLiteral("]！"));
            what.second->setFocus();
            return;
        }
    }
    if (b.value(0, "PH").toString().trimmed().isEmpty()) {
        ui::showWarning(this, QStringLiteral("请先填写[批号]！"));
        DBEdit_PH->setFocus();
        return;
    }
    if (b.value(0, "SL").toInt() == 0) {
        ui::showWarning(this, QStringLiteral("[发行数量]不能为零！"));
        DBEdit_SL->setFocus();
        return;
    }
    // Refuses a first number such as "0000", which is filled in but has the value zero.
    if (b.value(0, "QH").toString().trimmed().toLongLong() == 0) {
        ui::showWarning(this, QStringLiteral("[起止号码]不能为零！"));
        DBEdit_QH->setFocus();
        return;
    }
    // The date pickers have no change handler, so their values enter the row here. Equal dates are
    // skipped to keep unchanged columns out of the update.
    const std::pair<const char *, QDateEdit *> dates[] = {{"RQ", DateTimePicker_RQ}, {"QQ", DateTimePicker_QQ}, {"ZQ", DateTimePicker_ZQ}};
    for (const auto &[field, picker] : dates) {
        const QDateTime v = dayStart(picker->date());
        if (db::toDateTime(b.value(0, field)) != v)
            b.setValue(0, field, v);
    }
    const QString refusal = membership::saveCouponBatch(b, DM().Login.OperatorName);
    if (!refusal.isEmpty()) {
        ui::showWarning(this, refusal);
        return;
    }
    ui::showInfo(this, QStringLiteral("保存成功！"));
    // Set before done so that closeEvent and reject no longer ask about unsaved data.
    m_closing = true;
    done(QDialog::Accepted);
}

// In a list of 3, row 0 allows only 下移 and row 2 only 上移; with no current batch both are off.
void TFormDJQ_Add::stepButtons()
{
    if (!m_list)
        return;
    const int row = m_list->currentBatch(), count = m_list->batches().rowCount();
    btPrior->setEnabled(row > 0);
    btNext->setEnabled(row >= 0 && row < count - 1);
}

// Moves the list's current batch first and then loads from it, so the list window, its coupons and
// this dialog stay on the same batch. btNextClick mirrors this.
void TFormDJQ_Add::btPriorClick()
{
    if (!m_list || m_list->currentBatch() <= 0)
        return;
    m_list->setCurrentBatch(m_list->currentBatch() - 1);
    loadBatch(m_list->batches().value(m_list->currentBatch(), "PH").toString());
}

void TFormDJQ_Add::btNextClick()
{
    if (!m_list || m_list->currentBatch() >= m_list->batches().rowCount() - 1)
        return;
    m_list->setCurrentBatch(m_list->currentBatch() + 1);
    loadBatch(m_list->batches().value(m_list->currentBatch(), "PH").toString());
}

void TFormDJQ_Add::closeEvent(QCloseEvent *e)
{
    // A new row already holds default dates and a count, so changes alone do not prove that the
    // user typed something; a name or batch number must be present as well.
    const bool edited = m_batch->hasChanges() && (!m_new || !m_batch->value(0, "MC").toString().isEmpty()
                                                  || !m_batch->value(0, "PH").toString().isEmpty());
    if (!m_closing && edited) {
        ui::Message m{QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), ui::Icon::Question,
                      ui::Buttons::YesNo, ui::Button::No};
        if (ui::dialogs().message(this, m) != ui::Button::Yes) {
            e->ignore();
            return;
        }
    }
    e->accept();
}

// Escape and 退出 go through close(), so closeEvent can ask its question; close() returns false when
// the user chooses to stay. closeEvent does not call the QDialog version, which would itself call
// reject and lead back here.
void TFormDJQ_Add::reject()
{
    if (m_closing)
        return QDialog::reject();
    if (close())
        setResult(QDialog::Rejected);
}

void TFormDJQ_Add::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // A line edit passes Enter on after sending editingFinished, so the field is checked before
    // the focus moves.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}
