/*
 * Runs staff attendance: a desk for signing in and out, a window that maintains the shifts, and
 * two reports over the records. The desk gathers time, shift, employee and the absence or leave
 * marks into one SignRecord; signRecordError checks it, a fingerprint confirms those present, and
 * writeSignRecord stores it. Its combo rows and m_shifts share one index, so loadShifts rebuilds
 * both together. The reports are one class, AttendanceReport, with a flag for detail or summary:
 * filter() collects the choices, a SQL builder turns them into a query, and the loaded dataset
 * feeds grid, export and print.
 */
#include "KQ_Forms.h"

#include "FormParts.h"
#include "Printing.h"
#include "ServerClock.h"
#include "business/GridColumns.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/BusinessLookups.h"
#include "core/DMForm.h"
#include "core/Periods.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace membership {

using business::textColumn;

// ------------------------------------------------------------ sign-in desk

TFormKQ_Main::TFormKQ_Main(QWidget *parent) : QDialog(parent)
{
    // The widgets come first, then their connections, then the time, and the shifts last, because
    // loadShifts preselects a shift by m_now.
    setObjectName(QStringLiteral("TFormKQ_Main"));
    setWindowTitle(QStringLiteral("考勤管理"));
    auto *outer = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    outer->addLayout(form);
    int row = 0;
    form->addWidget(new QLabel(QStringLiteral("签到时间："), this), row, 0);
    lbTime = new QLabel(this);
    lbTime->setObjectName(QStringLiteral("lbTime"));
    form->addWidget(lbTime, row++, 1, 1, 3);
    rbIn = new QRadioButton(QStringLiteral("上班签到"), this);
    rbIn->setObjectName(QStringLiteral("rbIn"));
    rbOut = new QRadioButton(QStringLiteral("下班签到"), this);
    rbOut->setObjectName(QStringLiteral("rbOut"));
    // Checked before the toggled connection is made, so setSignType does not run while m_now is
    // still unset.
    rbIn->setChecked(true);
    form->addWidget(new QLabel(QStringLiteral("签到类型："), this), row, 0);
    form->addWidget(rbIn, row, 1);
    form->addWidget(rbOut, row++, 2);
    form->addWidget(new QLabel(QStringLiteral("班    次："), this), row, 0);
    cbShift = new QComboBox(this);
    cbShift->setObjectName(QStringLiteral("cbShift"));
    m_shiftModel = new QStandardItemModel(this);
    // A tree view lets the drop-down show the four shift columns under headings; the closed box
    // shows column 1, the name, which is also what currentText gives btSignClick for shiftShown.
    auto *view = new QTreeView(cbShift);
    view->setRootIsDecorated(false);
    view->header()->setVisible(true);
    cbShift->setModel(m_shiftModel);
    cbShift->setView(view);
    cbShift->setModelColumn(1);
    form->addWidget(cbShift, row++, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("工    号："), this), row, 0);
    Edit_YGBM = new QLineEdit(this);
    Edit_YGBM->setObjectName(QStringLiteral("Edit_YGBM"));
    Edit_YGBM->setMaxLength(10);
    form->addWidget(Edit_YGBM, row++, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("姓    名："), this), row, 0);
    Edit_YGMC = new QLineEdit(this);
    Edit_YGMC->setObjectName(QStringLiteral("Edit_YGMC"));
    Edit_YGMC->setReadOnly(true);
    Edit_YGMC->setFocusPolicy(Qt::NoFocus);
    form->addWidget(Edit_YGMC, row++, 1, 1, 3);
    cbAbsent = new QCheckBox(QStringLiteral("旷工(F4)"), this);
    cbAbsent->setObjectName(QStringLiteral("cbAbsent"));
    cbLeave = new QCheckBox(QStringLiteral("请假(F5)"), this);
    cbLeave->setObjectName(QStringLiteral("cbLeave"));
    form->addWidget(cbAbsent, row, 1);
    form->addWidget(cbLeave, row++, 2);
    form->addWidget(new QLabel(QStringLiteral("请假事由："), this), row, 0);
    cbReason = new QComboBox(this);
    cbReason->setObjectName(QStringLiteral("cbReason"));
    cbReason->setEditable(true);
    cbReason->addItems({QStringLiteral("看病"), QStringLiteral("住院"), QStringLiteral("送礼"), QStringLiteral("家里来客人"),
                        QStringLiteral("小孩过生日")});
    cbReason->setCurrentIndex(-1);
    cbReason->setEnabled(false);
    form->addWidget(cbReason, row++, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("备    注："), this), row, 0);
    Edit_BZ = new QLineEdit(this);
    Edit_BZ->setObjectName(QStringLiteral("Edit_BZ"));
    Edit_BZ->setMaxLength(250);
    form->addWidget(Edit_BZ, row++, 1, 1, 3);

    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    auto button = [&](const QString &caption, const QString &name, void (TFormKQ_Main::*slot)()) {
        return toolButton(this, buttons, caption, [this, slot] { (this->*slot)(); }, name);
    };
    button(QStringLiteral("签到(&Q)"), QStringLiteral("btSign"), &TFormKQ_Main::btSignClick);
    button(QStringLiteral("班次设置"), QStringLiteral("btShifts"), &TFormKQ_Main::btShiftsClick);
    button(QStringLiteral("考勤记录"), QStringLiteral("btRecords"), &TFormKQ_Main::btRecordsClick);
    button(QStringLiteral("考勤汇总"), QStringLiteral("btSummary"), &TFormKQ_Main::btSummaryClick);
    auto *exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(QStringLiteral("btExit"));
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(exit);

    // The two radio buttons exclude each other, so a click that switches to either one toggles
    // rbIn, and this single connection covers both.
    connect(rbIn, &QRadioButton::toggled, this, [this](bool on) { setSignType(on ? SignType::In : SignType::Out); });
    // Absent and leave exclude each other, yet both may be off for an ordinary sign-in or
    // sign-out, which radio buttons would not allow.
    connect(cbAbsent, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cbLeave->setChecked(false);
    });
    connect(cbLeave, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cbAbsent->setChecked(false);
        cbReason->setEnabled(on);
        if (!on)
            cbReason->setCurrentText(QString());
    });
    // The employee found before is dropped at the first edit, so a record cannot pair a new number
    // with the former employee.
    connect(Edit_YGBM, &QLineEdit::textEdited, this, [this] {
        m_employeeChanged = true;
        clearEmployee();
    });
    connect(Edit_YGBM, &QLineEdit::editingFinished, this, &TFormKQ_Main::Edit_YGBMExit);
    // An edit of the note also drops the employee; leaving the note runs Edit_YGBMExit, which
    // looks the number up again.
    connect(Edit_BZ, &QLineEdit::textEdited, this, [this] {
        m_employeeChanged = true;
        clearEmployee();
    });
    connect(Edit_BZ, &QLineEdit::editingFinished, this, &TFormKQ_Main::Edit_YGBMExit);

    TFormDM &dm = DM();
    // The window opens even when the server's time cannot be read; m_now then stays invalid and
    // the local clock stands in for it.
    try {
        m_now = dm.GetServerNow();
    } catch (const db::DbError &) {
    }
    if (!m_now.isValid())
        m_now = QDateTime::currentDateTime();
    m_day = m_now.date();
    m_clock = std::make_unique<ServerClock>(dm.MainConnection.params());
    // The timer only calls tick(); a new time arrives by this signal, so the label and m_now, the
    // time a record gets, change together.
    connect(m_clock.get(), &ServerClock::timeRead, this, [this](const QDateTime &t) {
        m_now = t;
        showTime();
    });
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { m_clock->tick(); });
    m_timer->start();
    showTime();
    loadShifts();
    resize(460, 340);
}

// m_clock is destroyed with the members, while the timer is a child that QObject deletes only
// afterwards; stopping it first keeps a tick from reaching a clock that is gone.
TFormKQ_Main::~TFormKQ_Main()
{
    m_timer->stop();
}

void TFormKQ_Main::showTime()
{
    lbTime->setText(m_now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

// Fixes the time shown and recorded: with the timer stopped no later tick replaces it. m_day and
// the chosen shift stay as they are until setSignType runs.
void TFormKQ_Main::setNow(const QDateTime &now)
{
    m_timer->stop();
    m_now = now;
    showTime();
}

SignType TFormKQ_Main::signType() const
{
    return rbIn->isChecked() ? SignType::In : SignType::Out;
}

void TFormKQ_Main::setSignType(SignType type)
{
    {
        // Blocked because rbIn's toggled signal calls this method. Both lines are needed: Qt
        // ignores unchecking the checked button of an exclusive pair, so in a change to Out the
        // first does nothing and the second checks rbOut, which unchecks rbIn.
        const QSignalBlocker b1(rbIn), b2(rbOut);
        rbIn->setChecked(type == SignType::In);
        rbOut->setChecked(type == SignType::Out);
    }
    m_day = m_now.date();
    const int pick = preselectShift(m_shifts, type, m_day, m_now);
    if (pick >= 0)
        cbShift->setCurrentIndex(pick);
}

void TFormKQ_Main::loadShifts()
{
    try {
        m_shifts = membership::loadShifts(DM().MainConnection);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("打开"), e.message());
        m_shifts.clear();
    }
    // clear() also removes the headings, so they are set again each time. Rows are added in the
    // order of m_shifts, which lets a combo index serve as an index into it.
    m_shiftModel->clear();
    m_shiftModel->setHorizontalHeaderLabels(
        {QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("上班时间"), QStringLiteral("下班时间")});
    for (const Shift &s : m_shifts)
        m_shiftModel->appendRow({new QStandardItem(s.code), new QStandardItem(s.name), new QStandardItem(s.start),
                                 new QStandardItem(s.end)});
    // A combo box may pick its first row by itself when rows arrive; -1 undoes that, so a shift is
    // chosen only if setSignType finds one or the operator picks it.
    cbShift->setCurrentIndex(-1);
    setSignType(signType());
}

int TFormKQ_Main::currentShift() const
{
    return cbShift->currentIndex();
}

void TFormKQ_Main::clearEmployee()
{
    m_employee = Employee{};
    Edit_YGMC->clear();
}

// Turns the typed number into m_employee, and only an existing, enabled employee gets that far.
// Runs when the number or the note is left and again from btSignClick; without an edit since the
// last run it returns at once.
void TFormKQ_Main::Edit_YGBMExit()
{
    if (!m_employeeChanged)
        return;
    // Reset before the lookup, since a message takes the focus from the field and may raise
    // editingFinished again; a flag still set would repeat the lookup.
    m_employeeChanged = false;
    const QString typed = Edit_YGBM->text().trimmed();
    if (typed.isEmpty())
        return;
    Employee e;
    try {
        e = findEmployee(DM().MainConnection, typed);
    } catch (const db::DbError &err) {
        ui::showFailure(this, QStringLiteral("查找"), err.message());
        return;
    }
    if (!e.found) {
        BLL_2::ShowMsg(this, QStringLiteral("[工号]不存在,请重新填写!"), QStringLiteral("提示"));
        Edit_YGBM->clear();
        Edit_YGBM->setFocus();
        return;
    }
    if (!e.enabled) {
        BLL_2::ShowMsg(this, QStringLiteral("员工[%1]已停止使用!").arg(e.name), QStringLiteral("提示"));
        Edit_YGBM->clear();
        Edit_YGBM->setFocus();
        return;
    }
    m_employee = e;
    // The field takes the code of the employee found. setText raises no textEdited, so this does
    // not clear the employee just set.
    Edit_YGBM->setText(e.code);
    Edit_YGMC->setText(e.name);
}

void TFormKQ_Main::btSignClick()
{
    // The button's shortcut can sign while the cursor is still in the number field, before the
    // number was looked up; this call catches that.
    Edit_YGBMExit();
    SignRecord r;
    r.day = m_day;
    r.employee = m_employee;
    const int shift = currentShift();
    if (shift >= 0 && shift < int(m_shifts.size())) {
        r.shift = m_shifts[std::size_t(shift)];
        r.shiftShown = cbShift->currentText();
    }
    r.type = signType();
    r.time = m_now;
    r.absent = cbAbsent->isChecked();
    r.leave = cbLeave->isChecked();
    r.reason = cbReason->currentText().trimmed();
    r.note = Edit_BZ->text();
    r.operatorName = DM().Login.OperatorName;
    const QString error = signRecordError(r);
    if (!error.isEmpty()) {
        BLL_2::ShowMsg(this, error);
        if (r.shift.code.isEmpty())
            cbShift->setFocus();
        else if (r.employee.code.isEmpty())
            Edit_YGBM->setFocus();
        else
            cbReason->setFocus();
        return;
    }
    // Absence and leave are recorded for someone who is not at the desk, so they need no
    // fingerprint. A failed check returns with the entries kept.
    TFormDM &dm = DM();
    if (!r.absent && !r.leave
        && !BLL_2::VerifyFingerprint(m_employee.fingerprint, *dm.DefaultIni, dm.programFolder(), this))
        return;
    // A written record and a Refused both show their text and go on to empty the number for the
    // next employee, while a database error returns and keeps the entries for another try.
    try {
        const SignStatus s = writeSignRecord(dm.MainConnection, r);
        BLL_2::ShowMsg(this, s.message, QStringLiteral("提示："), ui::Icon::Information);
    } catch (const Refused &refused) {
        BLL_2::ShowMsg(this, refused.text(), QStringLiteral("提示："));
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("签到失败！"), e.message());
        return;
    }
    Edit_YGBM->clear();
    clearEmployee();
    Edit_YGBM->setFocus();
}

void TFormKQ_Main::btShiftsClick()
{
    TFormKQ_BC dialog(this);
    ui::dialogs().runModal(dialog);
    loadShifts();
}

void TFormKQ_Main::btRecordsClick()
{
    TFormKQ_MXB dialog(this);
    ui::dialogs().runModal(dialog);
}

void TFormKQ_Main::btSummaryClick()
{
    TFormKQ_HZB dialog(this);
    ui::dialogs().runModal(dialog);
}

// Gets the keys that the focused field leaves unused. F4 and F5 only tick their mark, so pressing
// one twice does not undo it; Escape reaches QDialog through the default branch and closes the
// window.
void TFormKQ_Main::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_F1:
        setSignType(signType() == SignType::In ? SignType::Out : SignType::In);
        return;
    case Qt::Key_F2:
        cbShift->setFocus();
        return;
    case Qt::Key_F3:
        Edit_YGBM->setFocus();
        return;
    case Qt::Key_F4:
        cbAbsent->setChecked(true);
        if (auto *b = findChild<QPushButton *>(QStringLiteral("btSign")))
            b->setFocus();
        return;
    case Qt::Key_F5:
        cbLeave->setChecked(true);
        cbReason->setFocus();
        return;
    case Qt::Key_F6:
        Edit_BZ->setFocus();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter walks to the next field instead of reaching QDialog, which would press a default
        // button.
        focusNextChild();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// ------------------------------------------------------------------- shifts

TFormKQ_BC::TFormKQ_BC(QWidget *parent) : MasterWindow(QStringLiteral("基础资料－考勤班次"), false, parent)
{
    setObjectName(QStringLiteral("TFormKQ_BC"));
    addStandardTools();
    addExitTool();
    setUpRows(QStringLiteral("KQ_BC"), {QStringLiteral("BM")},
              {textColumn("BM", "编码"), textColumn("MC", "名称"), textColumn("SBSJ", "上班时间"),
               textColumn("XBSJ", "下班时间")});
    loadRows(QStringLiteral("select * from KQ_BC order by BM"));
}

void TFormKQ_BC::initRow(int row)
{
    QString code = lastCode();
    rows().setValue(row, QStringLiteral("BM"),
                    BLL_1::NextCode(connection(), code, {}, QStringLiteral("1"), {}, QStringLiteral("KQ_BC")));
}

// Returns the first problem as text, or an empty string for a row in order. A time must read as
// hh:mm: 08:30 passes, 25:00 and a blank do not.
QString TFormKQ_BC::rowError(int row)
{
    if (rows().value(row, QStringLiteral("BM")).toString().trimmed().isEmpty())
        return QStringLiteral("当前行[编码]还没有填呢！");
    for (const auto &[field, caption] : {std::pair{"SBSJ", "上班时间"}, std::pair{"XBSJ", "下班时间"}}) {
        const QString t = rows().value(row, QLatin1String(field)).toString().trimmed();
        if (!QTime::fromString(t, QStringLiteral("hh:mm")).isValid())
            return QStringLiteral("当前行[%1]不是合法的时间(时:分)！").arg(QString::fromUtf8(caption));
    }
    return {};
}

void TFormKQ_BC::edited(int row, const QString &field)
{
    // The times are kept as "hh:mm", however they were typed.
    if (field.compare(QLatin1String("SBSJ"), Qt::CaseInsensitive) == 0
        || field.compare(QLatin1String("XBSJ"), Qt::CaseInsensitive) == 0) {
        const QString typed = rows().value(row, field).toString();
        // When shiftTimeText gives nothing, the typed text stays and rowError judges it. A time
        // already in the right form is not written a second time.
        const QString time = shiftTimeText(typed);
        if (!time.isEmpty() && time != typed)
            rows().setValue(row, field, time);
        return;
    }
    // A code that is already taken is blanked at once, and rowError then complains about the row
    // until a new one is filled in.
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0
        && codeTaken(QStringLiteral("KQ_BC"), rows().value(row, QStringLiteral("BM")).toString(), row))
        rows().setValue(row, QStringLiteral("BM"), QVariant());
}

// ---------------------------------------------------------- records, summary

AttendanceReport::AttendanceReport(const QString &caption, bool summary, QWidget *parent)
    : QDialog(parent), m_summary(summary)
{
    setWindowTitle(caption);
    auto *outer = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    outer->addLayout(tools);
    auto tool = [&](const QString &text, std::function<void()> f) { toolButton(this, tools, text, std::move(f)); };
    tool(QStringLiteral("汇总[&H]"), [this] { tbRunClick(); });
    tool(QStringLiteral("导出[&O]"), [this] { tbDCClick(); });
    tool(QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    tool(QStringLiteral("退出[&E]"), [this] { reject(); });
    tools->addStretch(1);

    TFormDM &dm = DM();
    auto *filters = new QHBoxLayout;
    outer->addLayout(filters);
    cbPeriod = new QComboBox(this);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    // Filled before its signal is connected, because ApplyPeriod works on the two date fields and
    // they do not exist yet.
    core::FillPeriodCombo(cbPeriod);
    dtFrom = new QDateEdit(this);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo = new QDateEdit(this);
    dtTo->setObjectName(QStringLiteral("dtTo"));
    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    dtFrom->setDate(today);
    dtTo->setDate(today);
    connect(cbPeriod, &QComboBox::currentTextChanged, this, [this](const QString &p) { DM().ApplyPeriod(p, dtFrom, dtTo); });
    filters->addWidget(cbPeriod);
    filters->addWidget(new QLabel(QStringLiteral("日期："), this));
    filters->addWidget(dtFrom);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    filters->addWidget(dtTo);
    filters->addWidget(new QLabel(QStringLiteral("部门："), this));
    cbDept = new QComboBox(this);
    cbDept->setObjectName(QStringLiteral("cbDept"));
    m_depts = std::make_unique<db::Dataset>(dm.MainConnection, QStringLiteral("BM_BM"), QStringList{QStringLiteral("BM")});
    try {
        dm.OpenDeptList(*m_depts, false, false, QStringLiteral("ALL"));
    } catch (const db::DbError &) {
    }
    for (int r = 0; r < m_depts->rowCount(); ++r)
        cbDept->addItem(m_depts->value(r, QStringLiteral("MC")).toString(), m_depts->value(r, QStringLiteral("BM")));
    filters->addWidget(cbDept);
    if (!summary) {
        filters->addWidget(new QLabel(QStringLiteral("员工："), this));
        cbStaff = new QComboBox(this);
        cbStaff->setObjectName(QStringLiteral("cbStaff"));
        filters->addWidget(cbStaff);
        // Connected after the departments are in, so the staff list is loaded once by the call
        // below and then again at each change of department.
        connect(cbDept, &QComboBox::currentIndexChanged, this, [this] { fillStaff(); });
        fillStaff();
    }
    filters->addStretch(1);
    if (!summary) {
        auto *status = new QGroupBox(QStringLiteral("签到状态"), this);
        auto *sl = new QHBoxLayout(status);
        // The caption is also the value: filter() passes the checked button's text on as the
        // status, so a caption cannot be reworded alone.
        for (const char *s : {"全部", "正常", "迟到", "早退", "加班", "旷工", "请假"}) {
            auto *rb = new QRadioButton(QString::fromUtf8(s), status);
            sl->addWidget(rb);
            rbStatus.push_back(rb);
        }
        rbStatus.front()->setChecked(true);
        outer->addWidget(status);
    }
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(DBGridEh1, 1);
    resize(1000, 560);
}

AttendanceReport::~AttendanceReport() = default;

void AttendanceReport::fillStaff()
{
    cbStaff->clear();
    // An empty department code is passed on as the SQL wildcard %. The combo shows the name and
    // keeps the code as item data for filter().
    QString dept = cbDept->currentData().toString();
    if (dept.isEmpty())
        dept = QStringLiteral("%");
    m_staff = std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("BM_YG"), QStringList{QStringLiteral("BM")});
    try {
        DM().OpenStaffList(*m_staff, dept, QStringLiteral("ALL"));
    } catch (const db::DbError &) {
    }
    for (int r = 0; r < m_staff->rowCount(); ++r)
        cbStaff->addItem(m_staff->value(r, QStringLiteral("MC")).toString(), m_staff->value(r, QStringLiteral("BM")));
}

// Reads the choices afresh at each run. The summary has neither staff list nor status buttons, so
// there employee and status stay at their defaults.
RecordFilter AttendanceReport::filter() const
{
    RecordFilter f;
    f.from = dtFrom->date();
    f.to = dtTo->date();
    f.dept = cbDept->currentData().toString();
    f.deptFilter = DM().DeptFilter(QStringLiteral("BMBM"), QStringLiteral("and"));
    if (cbStaff)
        f.employee = cbStaff->currentData().toString();
    for (QRadioButton *rb : rbStatus)
        if (rb->isChecked())
            f.status = rb->text();
    return f;
}

namespace {

ui::DataGridColumn shownColumn(const char *field, const char *title, int decimals = -1)
{
    ui::DataGridColumn c;
    c.column.field = QString::fromLatin1(field);
    c.column.title = QString::fromUtf8(title);
    c.column.readOnly = true;
    c.decimals = decimals;
    return c;
}

} // namespace

void AttendanceReport::tbRunClick()
{
    TFormDM &dm = DM();
    QVariantList params;
    const RecordFilter f = filter();
    const QString sql = m_summary ? recordSummarySql(f, params) : recordListSql(f, params);
    // The query loads into a new dataset, so a failure leaves the grid and m_rows with the
    // previous result.
    auto rows = std::make_unique<db::Dataset>(dm.MainConnection, QStringLiteral("KQ_JL"), QStringList{QStringLiteral("RQ")});
    try {
        rows->load(sql, params);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("汇总"), e.message());
        return;
    }
    std::vector<ui::DataGridColumn> cols;
    if (m_summary) {
        cols = {shownColumn("BMMC", "部门"), shownColumn("YGBM", "员工编码"), shownColumn("YGMC", "员工姓名"),
                shownColumn("ZCCS", "正常次数", 0), shownColumn("CDCS", "迟到次数", 0), shownColumn("ZTCS", "早退次数", 0),
                shownColumn("JBCS", "加班次数", 0), shownColumn("KGCS", "旷工次数", 0), shownColumn("QJCS", "请假次数", 0)};
    } else {
        ui::DataGridColumn day = shownColumn("RQ", "日期");
        day.date = true;
        ui::DataGridColumn time = shownColumn("QDSJ", "签到时间");
        // The value is read as a date and time but shown as the time alone; the day has its own
        // column.
        time.column.format = [](const QVariant &v) { return db::toDateTime(v).toString(QStringLiteral("HH:mm")); };
        cols = {day, shownColumn("BMMC", "部门"), shownColumn("YGMC", "员工"), shownColumn("BCMC", "班次"),
                shownColumn("QDLX", "签到类型"), time, shownColumn("QDZT", "签到状态"),
                shownColumn("ZD_H", "早到|小时", 0), shownColumn("ZD_M", "早到|分钟", 0), shownColumn("CD_H", "迟到|小时", 0),
                shownColumn("CD_M", "迟到|分钟", 0), shownColumn("ZT_H", "早退|小时", 0), shownColumn("ZT_M", "早退|分钟", 0),
                shownColumn("JB_H", "加班|小时", 0), shownColumn("JB_M", "加班|分钟", 0), shownColumn("QJSY", "请假事由"),
                shownColumn("BZ", "备注"), shownColumn("CZYMC", "操作员")};
    }
    // The grid moves to the new dataset before m_rows frees the old one; the other way round it
    // would still point at deleted rows.
    DBGridEh1->setDataset(*rows, std::move(cols));
    m_rows = std::move(rows);
}

// m_rows is null until a run has succeeded, and until then export and print do nothing.
void AttendanceReport::tbDCClick()
{
    if (m_rows)
        exportGrid(this, *DBGridEh1, windowTitle());
}

void AttendanceReport::tbPrintClick()
{
    if (!m_rows)
        return;
    const QString header = QStringLiteral("日期:") + dtFrom->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至")
                           + dtTo->date().toString(QStringLiteral("yyyy-MM-dd"));
    printGrid(this, *DBGridEh1, {}, windowTitle(), header,
              QStringLiteral("制表日期：") + DM().Login.ServerDate.toString(QStringLiteral("yyyy-MM-dd")));
}

// The false flag brings the staff list, the status buttons and the detailed columns. The caption
// is also the title that export and print are given.
TFormKQ_MXB::TFormKQ_MXB(QWidget *parent) : AttendanceReport(QStringLiteral("考勤记录"), false, parent)
{
    setObjectName(QStringLiteral("TFormKQ_MXB"));
}

TFormKQ_HZB::TFormKQ_HZB(QWidget *parent) : AttendanceReport(QStringLiteral("考勤汇总表"), true, parent)
{
    setObjectName(QStringLiteral("TFormKQ_HZB"));
}

} // namespace membership
