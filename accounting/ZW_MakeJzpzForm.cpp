/*
 * Lets the user tick document kinds and either book them into vouchers for a chosen day or reverse
 * the last generation day. The constructor works out the accounting period and fills the grid from
 * voucherKindList(); kinds() later joins that list with the ticks on screen. Both actions follow
 * one path: check the day against the period, create a local VoucherRun, lock the controls, run,
 * read the last generation day again and unlock. The run reports back through signals, which
 * update the status label or show a message.
 */
#include "ZW_MakeJzpzForm.h"

#include "FormParts.h"
#include "VoucherRules.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace accounting {

namespace {
const QString kTip = QStringLiteral("提示：");
// Day zero of the Delphi and OLE date count. Here it stands for the absence of a generation day,
// since a date picker cannot be empty.
const QDate kZeroDate(1899, 12, 30);
} // namespace

TFormZW_MakeJzpz::TFormZW_MakeJzpz(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFormZW_MakeJzpz"));
    setWindowTitle(QStringLiteral("编制记账凭证"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto *root = new QVBoxLayout(this);
    DBGridEh1 = new QTableWidget(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumnCount(2);
    DBGridEh1->setHorizontalHeaderLabels({QStringLiteral("单据名称"), QStringLiteral("选择")});
    DBGridEh1->horizontalHeaderItem(1)->setForeground(Qt::blue);
    DBGridEh1->setColumnWidth(0, 357);
    DBGridEh1->setColumnWidth(1, 92);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(22);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    root->addWidget(DBGridEh1);

    auto *strip = new QHBoxLayout;
    root->addLayout(strip);
    strip->addWidget(new QLabel(QStringLiteral("编制日期："), this));
    DateTimePicker_rq1 = new QDateEdit(this);
    DateTimePicker_rq1->setObjectName(QStringLiteral("DateTimePicker_rq1"));
    DateTimePicker_rq1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker_rq1->setCalendarPopup(true);
    strip->addWidget(DateTimePicker_rq1);
    strip->addWidget(new QLabel(QStringLiteral("上次编制日期："), this));
    DateTimePicker_rq2 = new QDateEdit(this);
    DateTimePicker_rq2->setObjectName(QStringLiteral("DateTimePicker_rq2"));
    DateTimePicker_rq2->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The minimum equals the placeholder date, so LoadLastDate() can show it and nothing earlier
    // can appear.
    DateTimePicker_rq2->setMinimumDate(kZeroDate);
    DateTimePicker_rq2->setEnabled(false);
    strip->addWidget(DateTimePicker_rq2);
    BitBtn1 = new QPushButton(QStringLiteral("全选"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("全撤"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    strip->addWidget(BitBtn1);
    strip->addWidget(BitBtn2);

    auto *bottom = new QHBoxLayout;
    root->addLayout(bottom);
    btJG = new QPushButton(QStringLiteral("编制[&B]"), this);
    btJG->setObjectName(QStringLiteral("btJG"));
    btFJG = new QPushButton(QStringLiteral("反编制[&F]"), this);
    btFJG->setObjectName(QStringLiteral("btFJG"));
    btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btExit->setObjectName(QStringLiteral("btExit"));
    Label_ZT = new QLabel(this);
    Label_ZT->setObjectName(QStringLiteral("Label_ZT"));
    bottom->addWidget(btJG);
    bottom->addWidget(btFJG);
    bottom->addWidget(btExit);
    bottom->addWidget(Label_ZT, 1);
    connect(btJG, &QPushButton::clicked, this, &TFormZW_MakeJzpz::btJGClick);
    connect(btFJG, &QPushButton::clicked, this, &TFormZW_MakeJzpz::btFJGClick);
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormZW_MakeJzpz::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormZW_MakeJzpz::BitBtn2Click);
    setFixedSize(560, 600);

    // FormCreate
    TFormDM &dm = DM();
    const core::AccountSetOptions &o = dm.Options;
    // The period counts only if the account set is enabled and the month is a real one. Otherwise
    // m_first and m_last stay invalid and outsidePeriod() lets each day through.
    m_enabled = o.AccountSetEnabled && o.CurrentMonth >= 1 && o.CurrentMonth <= 12;
    QDate d = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    if (m_enabled) {
        m_first = periodFirstDay(o.StartYear, o.CurrentMonth);
        m_last = periodLastDay(o.StartYear, o.CurrentMonth);
        // Proposes a day inside the period. With a period of 2024-03-01 to 2024-03-31, a server
        // date of 2024-04-02 becomes 2024-03-31. The picker itself is not limited, so btJGClick()
        // checks the day again.
        d = std::clamp(d, m_first, m_last);
    }
    DateTimePicker_rq1->setDate(d);
    LoadLastDate();
    m_kinds = voucherKindList(dm.MainConnection);
    DBGridEh1->setRowCount(int(m_kinds.size()));
    // Grid row r stands for m_kinds[r], and kinds() relies on that, so the rows must not be sorted
    // or removed. Each row also needs its tick item, because kinds() and SetAllTicks() use it
    // without a null check.
    for (int r = 0; r < int(m_kinds.size()); ++r) {
        auto *name = new QTableWidgetItem(m_kinds[size_t(r)].caption);
        // Leaving out ItemIsEditable keeps the caption read-only; the tick item adds just the
        // check box.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        DBGridEh1->setItem(r, 0, name);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(m_kinds[size_t(r)].ticked ? Qt::Checked : Qt::Unchecked);
        DBGridEh1->setItem(r, 1, tick);
    }
}

// Works on a copy: the ticks are read from the grid at the time of the call, and m_kinds keeps the
// state it was loaded with.
std::vector<KindChoice> TFormZW_MakeJzpz::kinds() const
{
    std::vector<KindChoice> out = m_kinds;
    for (int r = 0; r < int(out.size()); ++r)
        out[size_t(r)].ticked = DBGridEh1->item(r, 1)->checkState() == Qt::Checked;
    return out;
}

// Meant for use after outsidePeriod() has returned true. That happens only with an enabled period,
// so both dates in the text are then set. For year 2024 and month 3 it begins with 当前会计期间是2024年3月.
QString TFormZW_MakeJzpz::periodMessage(const QString &what) const
{
    const core::AccountSetOptions &o = DM().Options;
    return QStringLiteral("当前会计期间是") + QString::number(o.StartYear) + QStringLiteral("年") + QString::number(o.CurrentMonth)
           + QStringLiteral("月。\n\n[") + what + QStringLiteral("]应该介于") + dateText(m_first) + QStringLiteral("至")
           + dateText(m_last) + QStringLiteral("之间。");
}

// Both ends of the period belong to it. An invalid day counts as outside, but only while the
// period is in force.
bool TFormZW_MakeJzpz::outsidePeriod(const QDate &d) const
{
    return m_enabled && (!d.isValid() || d < m_first || d > m_last);
}

// QDateEdit ignores an invalid date, so without the placeholder the picker would go on showing the
// former day once no generation is left.
void TFormZW_MakeJzpz::LoadLastDate()
{
    const QDate d = VoucherRun::lastGenerationDay(DM().MainConnection);
    DateTimePicker_rq2->setDate(d.isValid() ? d : kZeroDate);
}

// Call it in pairs. Qt keeps override cursors on a stack, so each call with true needs one with
// false, or the wait cursor stays.
void TFormZW_MakeJzpz::setRunning(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(btJG), static_cast<QWidget *>(btFJG), static_cast<QWidget *>(btExit),
                       static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn2), static_cast<QWidget *>(DBGridEh1)})
        w->setEnabled(!on);
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormZW_MakeJzpz::showStatus(const QString &s)
{
    Label_ZT->setText(s);
    Label_ZT->repaint(); // painted now; no events are processed between the units
}

// The period check comes before the controls are locked, so a refused day leaves the window as it
// was. The picker is read again after the run because the run can change the last generation day.
void TFormZW_MakeJzpz::btJGClick()
{
    const QDate day = DateTimePicker_rq1->date();
    if (outsidePeriod(day)) {
        BLL_2::ShowMsg(this, periodMessage(QStringLiteral("编制日期")), kTip, ui::Icon::Warning);
        return;
    }
    TFormDM &dm = DM();
    // The run lives on the stack and its signal connections end with it. It belongs to this
    // thread, so the signals it emits here call the slots directly, while run() is still working.
    VoucherRun run(dm.MainConnection);
    connect(&run, &VoucherRun::progress, this, &TFormZW_MakeJzpz::showStatus);
    connect(&run, &VoucherRun::failed, this,
            [this](const QString &m) { BLL_2::ShowMsg(this, m, kTip, ui::Icon::Warning); });
    VoucherRun::Request r;
    r.day = day;
    r.operatorCode = dm.Login.OperatorCode;
    r.operatorName = dm.Login.OperatorName;
    // Tells the run whether a period applies, using the same flag as the check above.
    r.periodChecked = m_enabled;
    setRunning(true);
    run.run(r, kinds());
    LoadLastDate();
    setRunning(false);
    showStatus(QStringLiteral("完成！！"));
}

// Takes the day from the database and not from the disabled picker, which may show the
// placeholder. With a period in force, having no last day at all also ends in the message, since
// an invalid day counts as outside.
void TFormZW_MakeJzpz::btFJGClick()
{
    const QDate last = VoucherRun::lastGenerationDay(DM().MainConnection);
    if (outsidePeriod(last)) {
        BLL_2::ShowMsg(this, periodMessage(QStringLiteral("上次编制日期")), kTip, ui::Icon::Warning);
        return;
    }
    VoucherRun run(DM().MainConnection);
    connect(&run, &VoucherRun::progress, this, &TFormZW_MakeJzpz::showStatus);
    connect(&run, &VoucherRun::failed, this,
            [this](const QString &m) { BLL_2::ShowMsg(this, m, kTip, ui::Icon::Warning); });
    setRunning(true);
    run.reverse(last, m_enabled, kinds());
    LoadLastDate();
    setRunning(false);
    showStatus(QStringLiteral("完成！！"));
}

// Changes just the check boxes, with repainting held back until all are set. The ticks take effect
// when kinds() is next called.
void TFormZW_MakeJzpz::SetAllTicks(bool on)
{
    DBGridEh1->setUpdatesEnabled(false);
    for (int r = DBGridEh1->rowCount() - 1; r >= 0; --r)
        DBGridEh1->item(r, 1)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    DBGridEh1->setUpdatesEnabled(true);
}

void TFormZW_MakeJzpz::BitBtn1Click() { SetAllTicks(true); }
void TFormZW_MakeJzpz::BitBtn2Click() { SetAllTicks(false); }

// dialogKey() sees the key first. What it does not consume goes to QDialog, which keeps its usual
// handling of Escape and Enter.
void TFormZW_MakeJzpz::keyPressEvent(QKeyEvent *e)
{
    if (!dialogKey(*this, e))
        QDialog::keyPressEvent(e);
}

} // namespace accounting
