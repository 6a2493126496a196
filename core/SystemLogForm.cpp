/*
 * Shows the GG_LOG rows of a range of days, narrows them locally, and prints, exports or clears
 * them. btHZClick loads a dataset by date; a model exposes it, a proxy filters it by the chosen
 * field and text, and the grid, the printout and the export all read that proxy. Filtering,
 * printing and exporting do nothing until a load has succeeded, which m_open records. Changed
 * dates take effect at the next load, while filter changes act at once on the loaded rows.
 */
#include "SystemLogForm.h"

#include "DMForm.h"
#include "Periods.h"
#include "ShellWidgets.h"
#include "StartUp.h"
#include "platform/db/Dataset.h"
#include "platform/db/DatasetModel.h"
#include "platform/report/ModelSource.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace core {

// With the text 01, field Code accepts 0102 but not 1001, while the other single fields would
// accept both. In All the code keeps its prefix rule, so a code of 1001 passes only if one of the
// other four values contains 01.
bool logRowMatches(const LogRow &row, LogField field, const QString &text)
{
    if (text.isEmpty())
        return true;
    auto has = [&](const QString &v) { return v.contains(text, Qt::CaseInsensitive); };
    switch (field) {
    case LogField::Code: return row.code.startsWith(text, Qt::CaseInsensitive);
    case LogField::Name: return has(row.name);
    case LogField::Content: return has(row.content);
    case LogField::Computer: return has(row.computer);
    case LogField::Address: return has(row.address);
    case LogField::All:
        return row.code.startsWith(text, Qt::CaseInsensitive) || has(row.name) || has(row.content) || has(row.computer)
               || has(row.address);
    }
    return false;
}

// For a single day, from and to both 5 March, the bounds are 5 March 00:00 and 6 March 00:00, so
// the day's last fraction of a second is included. A range with from after to loads no rows.
void loadLog(db::Dataset &rows, const QDate &from, const QDate &to)
{
    // Whole days: from the first day's midnight up to, not including, the
    // midnight after the last day.
    rows.load(QStringLiteral("select * from GG_LOG where LOGIN_TIME>=? and LOGIN_TIME<? order by LOGIN_TIME desc"),
              {QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))});
}

// Deletes every row, whatever days and filter the window shows.
void clearLog(db::Connection &c)
{
    c.exec(QStringLiteral("delete from GG_LOG"));
}

} // namespace core

namespace {

// Sits between the model and the grid. It reads values from the dataset by source row number, so
// the model's rows must be in the dataset's order. The rows pointer is borrowed; the window owns
// the dataset.
class LogFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    db::Dataset *rows = nullptr;
    core::LogField field = core::LogField::All;
    QString text;
    void apply(core::LogField f, const QString &t)
    {
        field = f;
        text = t;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int r, const QModelIndex &) const override
    {
        if (!rows || text.isEmpty())
            return true;
        auto v = [&](const char *c) { return rows->value(r, QString::fromLatin1(c)).toString(); };
        // The values are given in LogRow's member order; swapping two would make a field search
        // the wrong column.
        return core::logRowMatches({v("BM"), v("MC"), v("CONTENT"), v("COMPUTER_NAME"), v("COMPUTER_IP")}, field, text);
    }
};

} // namespace

TFormSystemLog::TFormSystemLog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormSystemLog"));
    setWindowTitle(QStringLiteral("系统日志"));
    setAttribute(Qt::WA_DeleteOnClose);
    core::closeOnEscape(this);
    TFormDM &dm = DM();
    m_rows = std::make_unique<db::Dataset>(dm.MainConnection, QStringLiteral("GG_LOG"), QStringList{QStringLiteral("ID")});

    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    connect(core::addButton(this, bar, "btHZ", QStringLiteral("汇总[&H]")), &QPushButton::clicked, this, &TFormSystemLog::btHZClick);
    connect(core::addButton(this, bar, "btPrint", QStringLiteral("打印[&P]")), &QPushButton::clicked, this, &TFormSystemLog::btPrintClick);
    connect(core::addButton(this, bar, "btExport", QStringLiteral("导出[&O]")), &QPushButton::clicked, this, &TFormSystemLog::btExportClick);
    connect(core::addButton(this, bar, "btClear", QStringLiteral("清空[&C]")), &QPushButton::clicked, this, &TFormSystemLog::btClearClick);
    connect(core::addButton(this, bar, "btExit", QStringLiteral("退出[&E]")), &QPushButton::clicked, this, &QWidget::close);
    bar->addStretch();
    lay->addLayout(bar);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    m_from = new QDateEdit(dm.Login.ServerDate, this);
    m_from->setObjectName(QStringLiteral("DateTimePicker1"));
    m_to = new QDateEdit(dm.Login.ServerDate, this);
    m_to->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QString::fromLatin1(core::DateFormat));
    }
    row->addWidget(m_from);
    row->addWidget(new QLabel(QStringLiteral("至"), this));
    row->addWidget(m_to);
    auto *period = new QComboBox(this);
    period->setObjectName(QStringLiteral("ComboBox_Period"));
    core::FillPeriodCombo(period);
    row->addWidget(period);
    // Connected after the combo is filled, so that filling it does not touch the dates. Choosing a
    // period does not reload the grid; that takes a click on btHZ.
    connect(period, &QComboBox::currentTextChanged, this,
            [this](const QString &name) { core::ApplyPeriod(name, m_from, m_to, DM().Login.ServerDate); });
    row->addSpacing(20);
    row->addWidget(new QLabel(QStringLiteral("过滤："), this));
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("ComboBox_Field"));
    // The order must equal LogField's, because ApplyFilter casts the index to that enum: index 1
    // is Code.
    m_field->addItems({QStringLiteral("全部"), QStringLiteral("员工编码"), QStringLiteral("员工名称"), QStringLiteral("操作内容"),
                       QStringLiteral("计算机名称"), QStringLiteral("计算机IP")});
    row->addWidget(m_field);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Edit_Filter"));
    row->addWidget(m_text);
    row->addStretch();
    lay->addLayout(row);

    m_model = new db::DatasetModel(*m_rows, this);
    auto fmt = [](const QVariant &v) { return db::toDateTime(v).toString(QString::fromLatin1(core::DateTimeFormat)); };
    m_model->setColumns({{QStringLiteral("BM"), QStringLiteral("员工|编码"), true},
                         {QStringLiteral("MC"), QStringLiteral("员工|名称"), true},
                         {QStringLiteral("LOGIN_TIME"), QStringLiteral("登录时间"), true, false, {}, {}, fmt},
                         {QStringLiteral("CONTENT"), QStringLiteral("操作内容"), true},
                         {QStringLiteral("COMPUTER_NAME"), QStringLiteral("计算机名称"), true},
                         {QStringLiteral("COMPUTER_IP"), QStringLiteral("计算机IP"), true}});
    auto *proxy = new LogFilter(this);
    proxy->rows = m_rows.get();
    proxy->setSourceModel(m_model);
    m_proxy = proxy;
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_proxy);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The login time is shown in full, date and time of day.
    m_grid->setColumnWidth(2, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
    lay->addWidget(m_grid, 1);

    connect(m_text, &QLineEdit::textChanged, this, &TFormSystemLog::ApplyFilter);
    // A new field starts with an empty filter text. Clearing a non-empty text emits textChanged,
    // which runs ApplyFilter; an empty one would emit nothing, so ApplyFilter is called directly.
    // Either way it runs once.
    connect(m_field, &QComboBox::currentIndexChanged, this, [this] {
        if (m_text->text().isEmpty())
            ApplyFilter();
        else
            m_text->clear();
    });
}

// Defined here because the header only forward-declares db::Dataset, and unique_ptr needs the full
// type to delete it.
TFormSystemLog::~TFormSystemLog() = default;

// loadLog comes first, so that a DbError leaves m_open and the range texts as they were. The texts
// are kept apart from the date edits so that a printout names the range that was loaded, even
// after the edits have been changed.
void TFormSystemLog::btHZClick()
{
    try {
        core::loadLog(*m_rows, m_from->date(), m_to->date());
        m_open = true;
        m_fromText = m_from->date().toString(QStringLiteral("yyyy-MM-dd"));
        m_toText = m_to->date().toString(QStringLiteral("yyyy-MM-dd"));
        ApplyFilter();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("汇总"), e.message());
    }
}

void TFormSystemLog::ApplyFilter()
{
    if (!m_open)
        return;
    static_cast<LogFilter *>(m_proxy)->apply(core::LogField(m_field->currentIndex()), m_text->text());
}

namespace {
// Gives for example 系统日志-20240305, with the server's date.
QString logTitle(const QWidget &w)
{
    return w.windowTitle() + QLatin1Char('-') + DM().Login.ServerDate.toString(QStringLiteral("yyyyMMdd"));
}
} // namespace

// Both print and export the rows the filter shows, as the grid shows them.
void TFormSystemLog::btPrintClick()
{
    if (!m_open)
        return;
    TFormDM &dm = DM();
    dm.PrintDataSet(this, logTitle(*this), QStringLiteral("日期范围:") + m_fromText + QStringLiteral("至") + m_toText,
                    QStringLiteral("制表日期：") + dm.Login.ServerDate.toString(QStringLiteral("yyyy-MM-dd")), 0, 1, false, 9,
                    report::ModelSource(*m_proxy));
}

void TFormSystemLog::btExportClick()
{
    if (!m_open)
        return;
    DM().ExportToExcel(this, report::ModelSource(*m_proxy), logTitle(*this), QStringLiteral("黑体"), 18);
}

// The default button is No, so a run with RAVELO_DIALOGS=stderr keeps the log.
void TFormSystemLog::btClearClick()
{
    ui::Message m{QStringLiteral("您确信要清空日志吗?\r\n\r\n日志被清空后将不能再恢复！"), QStringLiteral("提示"), ui::Icon::Question,
                  ui::Buttons::YesNo, ui::Button::No};
    if (ui::dialogs().message(this, m) == ui::Button::No)
        return;
    try {
        core::clearLog(DM().MainConnection);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("清空"), e.message());
        return;
    }
    // Reloads so the grid drops the deleted rows; this also opens the view if nothing had been
    // loaded before. After a failed delete this is not reached and the old rows stay.
    btHZClick();
}

