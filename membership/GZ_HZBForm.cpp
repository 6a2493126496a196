/*
 * Runs a yearly payroll summary and shows it read-only, either per employee or per month as the
 * radio buttons choose. tbRunClick gets a SummaryTable from the query functions, turns it into a
 * db::Dataset through summaryDataset and gives that to the grid, while m_table owns it. Export and
 * print work from the grid and do nothing until a run has filled m_table.
 */
#include "GZ_HZBForm.h"

#include "FormParts.h"
#include "Printing.h"
#include "core/DMForm.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace membership {

// Values go in by position. With three fields, a row of two values fills columns 0 and 1 and
// leaves column 2 unset; a row of four loses its last value.
std::unique_ptr<db::Dataset> summaryDataset(db::Connection &c, const SummaryTable &t)
{
    auto ds = std::make_unique<db::Dataset>(c, QStringLiteral("GZ_HZB"), QStringList{t.fields.value(0)});
    ds->setColumns(t.fields);
    for (const auto &row : t.rows) {
        const int r = ds->appendRow();
        for (int i = 0; i < int(row.size()) && i < t.fields.size(); ++i)
            ds->setValue(r, i, row[std::size_t(i)]);
    }
    return ds;
}

TFormGZ_HZB::TFormGZ_HZB(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFormGZ_HZB"));
    setWindowTitle(QStringLiteral("工资汇总表"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *outer = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    outer->addLayout(tools);
    auto tool = [&](const QString &caption, std::function<void()> f) { toolButton(this, tools, caption, std::move(f)); };
    tool(QStringLiteral("汇总[&H]"), [this] { tbRunClick(); });
    tool(QStringLiteral("导出[&O]"), [this] { tbDCClick(); });
    tool(QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    tool(QStringLiteral("退出[&E]"), [this] { close(); });
    tools->addStretch(1);
    auto *fields = new QHBoxLayout;
    outer->addLayout(fields);
    rbByEmployee = new QRadioButton(QStringLiteral("分人汇总表"), this);
    rbByEmployee->setObjectName(QStringLiteral("rbByEmployee"));
    rbByMonth = new QRadioButton(QStringLiteral("分月汇总表"), this);
    rbByMonth->setObjectName(QStringLiteral("rbByMonth"));
    rbByEmployee->setChecked(true);
    fields->addWidget(new QLabel(QStringLiteral("报表类型："), this));
    fields->addWidget(rbByEmployee);
    fields->addWidget(rbByMonth);
    fields->addWidget(new QLabel(QStringLiteral("年度："), this));
    Edit_ND = new QLineEdit(this);
    Edit_ND->setObjectName(QStringLiteral("Edit_ND"));
    Edit_ND->setInputMask(QStringLiteral("9999"));
    Edit_ND->setFixedWidth(60);
    // The server's date decides the year offered; the local clock serves only when no valid server
    // date is known.
    const QDate today = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    Edit_ND->setText(QString::number(today.year()));
    fields->addWidget(Edit_ND);
    fields->addStretch(1);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(DBGridEh1, 1);
    resize(1000, 560);
}

// Defaulted here, where Dataset.h is included, because m_table needs the complete db::Dataset type
// to delete it.
TFormGZ_HZB::~TFormGZ_HZB() = default;

QString TFormGZ_HZB::reportCaption() const
{
    return rbByMonth->isChecked() ? QStringLiteral("分月汇总表") : QStringLiteral("分人汇总表");
}

void TFormGZ_HZB::tbRunClick()
{
    TFormDM &dm = DM();
    const QString year = Edit_ND->text().trimmed();
    SummaryTable t;
    try {
        t = rbByMonth->isChecked() ? payrollByMonth(dm.MainConnection, year) : payrollByEmployee(dm.MainConnection, year);
    } catch (const db::DbError &e) {
        // Leaving here keeps the previous summary, since neither the grid nor m_table has been
        // touched yet.
        ui::showFailure(this, QStringLiteral("汇总"), e.message());
        return;
    }
    std::vector<ui::DataGridColumn> cols;
    // Titles are read by the field's index, so t.titles must be at least as long as t.fields.
    for (int i = 0; i < t.fields.size(); ++i) {
        ui::DataGridColumn c;
        c.column.field = t.fields.at(i);
        c.column.title = t.titles.at(i);
        c.column.readOnly = true;
        const bool text = t.fields.at(i) == QLatin1String("BM") || t.fields.at(i) == QLatin1String("MC")
                          || t.fields.at(i) == QLatin1String("YF");
        // BM, MC and YF count as text and get -1; any other field is shown with two decimals.
        c.decimals = text ? -1 : 2;
        cols.push_back(c);
    }
    auto table = summaryDataset(dm.MainConnection, t);
    // The grid moves to the new dataset before m_table lets go of the old one, so it is not left
    // pointing at a deleted table.
    DBGridEh1->setDataset(*table, std::move(cols));
    m_table = std::move(table);
    dm.ApplyGridLayout(*DBGridEh1, objectName());
}

void TFormGZ_HZB::tbDCClick()
{
    if (m_table)
        exportGrid(this, *DBGridEh1, DM().Options.CompanyFullName + reportCaption());
}

void TFormGZ_HZB::tbPrintClick()
{
    if (m_table)
        printGrid(this, *DBGridEh1, {}, DM().Options.CompanyFullName + reportCaption(), {},
                  QStringLiteral("制表日期：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace membership
