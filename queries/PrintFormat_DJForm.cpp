/*
 * Lists the global print formats of all printable document kinds or of all reports in a grid and
 * writes the changes back on request. One class serves both windows: the group given to the
 * constructor selects the table, the query, the columns and the titles. Grid, browse button and
 * save work on the same dataset, so a chosen file name exists only in memory until btSaveClick.
 * Saving also reads the format files into the rows, and closing asks first when changes are
 * pending.
 */
#include "PrintFormat_DJForm.h"

#include "PrintFormatService.h"
#include "core/DMForm.h"
#include "platform/db/DbError.h"
#include "platform/ui/Dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Builds the window in dependent steps: dataset, rows, model, grid, then the buttons. The column
// list is chosen before the load because it depends on the group alone.
PrintFormatCatalogue::PrintFormatCatalogue(QWidget *parent, core::FormatGroup g) : QWidget(parent), m_group(g)
{
    // Closing destroys the window, so it has to be created with new and its pointer must not be
    // used after a close that was accepted.
    setAttribute(Qt::WA_DeleteOnClose);
    const bool bills = g == core::FormatGroup::Bills;
    setObjectName(bills ? QStringLiteral("TFormPrintFormat_DJ") : QStringLiteral("TFormPrintFormat_BB"));
    setWindowTitle(bills ? QStringLiteral("单据打印格式设置 ( 全局打印格式 )") : QStringLiteral("业务报表打印格式设置 ( 全局打印格式 )"));
    TFormDM &dm = DM();
    m_rows = std::make_unique<db::Dataset>(dm.MainConnection, core::catalogueTable(g), QStringList{QStringLiteral("ID")}, this);
    std::vector<db::GridColumn> columns;
    // A null or unreadable date gives an empty cell.
    const auto dateText = [](const QVariant &v) {
        const QDateTime dt = db::toDateTime(v);
        return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    };
    if (bills) {
        // DJMC is not a column of GG_PZ; the select below makes it from FullName and Attribute.
        // Folders and files are found by FullName alone, see rowFullName.
        columns.push_back({QStringLiteral("DJMC"), QStringLiteral("单据名称"), true});
        columns.push_back({QStringLiteral("FileName"), QStringLiteral("打印格式文件")});
        columns.push_back({QStringLiteral("AllCopies"), QStringLiteral("打印份数")});
        columns.push_back({QStringLiteral("AllRows"), QStringLiteral("每页行数")});
    } else {
        columns.push_back({QStringLiteral("FullName"), QStringLiteral("报表名称"), true});
        columns.push_back({QStringLiteral("FileName"), QStringLiteral("打印格式文件")});
    }
    db::GridColumn preview{QStringLiteral("Preview"), QStringLiteral("预览")};
    preview.tick = true;
    columns.push_back(preview);
    db::GridColumn added{QStringLiteral("AddDate"), QStringLiteral("添加日期"), true};
    added.format = dateText;
    columns.push_back(added);
    // Without an account set (a window walk before any login) the list stays empty.
    if (dm.MainConnection.isOpen()) {
        try {
            // coalesce is needed because joining a null in SQL can make the whole name null: with
            // FullName "A" and no Attribute the cell shows "A" and not a blank. Only kinds marked
            // IsPrint='T' are listed.
            if (bills)
                m_rows->load(QStringLiteral("select %1 as DJMC,GG_PZ.* from GG_PZ where IsPrint='T' order by ID")
                                 .arg(dm.MainConnection.dialect().concat({QStringLiteral("FullName"), QStringLiteral("coalesce(Attribute,'')")})));
            else
                m_rows->load(QStringLiteral("select * from GG_BB order by ID"));
        } catch (const db::DbError &e) {
            ui::showFailure(this, QStringLiteral("打开"), e.message());
        }
    }
    // Reached without a connection or after a failed load. The names are set by hand so that the
    // grid columns still find their fields in the empty list.
    if (m_rows->columnCount() == 0)
        m_rows->setColumns({QStringLiteral("ID"), QStringLiteral("DJMC"), QStringLiteral("FullName"), QStringLiteral("FileName"),
                            QStringLiteral("AllCopies"), QStringLiteral("AllRows"), QStringLiteral("Preview"), QStringLiteral("AddDate")});
    // The model's rows are used directly as dataset rows: currentRow() returns the grid's row
    // number and the handlers index m_rows with it. A sorting or filtering model in between would
    // break that.
    m_model = new db::DatasetModel(*m_rows, this);
    m_model->setColumns(std::move(columns));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->resizeColumnsToContents();
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        // The file column's double click is its ellipsis; elsewhere it designs.
        if (m_model->column(i.column()).field == QLatin1String("FileName"))
            btBrowseClick();
        else
            btDesignClick();
    });
    if (m_rows->rowCount() > 0)
        setCurrentRow(0);

    auto *bar = new QHBoxLayout;
    const auto button = [&](const QString &name, const QString &text, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
    };
    button(QStringLiteral("btBrowse"), QStringLiteral("浏览[&B]"), [this] { btBrowseClick(); });
    button(QStringLiteral("btDesign"), QStringLiteral("设计[&D]"), [this] { btDesignClick(); });
    button(QStringLiteral("btSave"), QStringLiteral("保存[&S]"), [this] { btSaveClick(); });
    button(QStringLiteral("btExit"), QStringLiteral("退出[&E]"), [this] { close(); });
    bar->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    resize(900, 600);
}

// Without a current cell the first row counts as current; -1 means that the list is empty, and the
// callers test for it.
int PrintFormatCatalogue::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : (m_rows->rowCount() > 0 ? 0 : -1);
}

void PrintFormatCatalogue::setCurrentRow(int row)
{
    m_grid->setCurrentIndex(m_model->index(row, 0));
}

QString PrintFormatCatalogue::rowFullName(int row) const
{
    return m_rows->value(row, QStringLiteral("FullName")).toString().trimmed();
}

void PrintFormatCatalogue::btBrowseClick()
{
    // The row is taken before the chooser opens, so the name goes to the row whose title the
    // chooser showed.
    const int row = currentRow();
    if (row < 0)
        return;
    const QString fullName = rowFullName(row);
    const QString file = ui::dialogs().chooseFile(this, false, QStringLiteral("选择“") + fullName + QStringLiteral("”打印格式文件"),
                                                  core::designFolder(DM().programFolder(), m_group, fullName),
                                                  queries::formatFileFilter(m_group), QString());
    if (!file.isEmpty())
        m_rows->setValue(row, QStringLiteral("FileName"), file);
}

// Uses the file name now in the row, saved or not, and leaves the dataset unchanged.
void PrintFormatCatalogue::btDesignClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString fullName = rowFullName(row);
    const QString name = m_rows->value(row, QStringLiteral("FileName")).toString().trimmed();
    queries::designFormat(this, m_group, fullName, core::designFile(DM().programFolder(), m_group, fullName, name));
}

void PrintFormatCatalogue::btSaveClick()
{
    TFormDM &dm = DM();
    try {
        // The time is asked once from the server, so all rows loaded by this save carry the same
        // AddDate, independent of the workstation's clock.
        const QDateTime now = dm.GetServerNow();
        // From the current row on, as the window always did.
        queries::loadCatalogueFiles(*m_rows, currentRow(), now, dm.programFolder(), m_group);
        // Must come after the load, which starts at the current row. With five rows and the third
        // one current, the files of rows three to five are read, while field changes in the first
        // two are still written by applyChanges. A second save without moving then starts at the
        // top and reads them all.
        if (m_rows->rowCount() > 0)
            setCurrentRow(0);
        m_rows->applyChanges();
    } catch (const db::DbError &e) {
        // The success message is skipped and the window stays open with its rows, so the save can
        // be tried again.
        ui::showFailure(this, QStringLiteral("保存"), e.message());
        return;
    }
    ui::showWarning(this, QStringLiteral("保存成功！"));
}

// The question is asked only when there are changes. Ignoring the event keeps the window alive,
// since deletion follows an accepted close.
void PrintFormatCatalogue::closeEvent(QCloseEvent *e)
{
    if (m_rows->hasChanges() && !ui::askYesNo(this, QStringLiteral("数据还没有保存，您确信要退出吗？"))) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

// The two derived windows differ only in the group they pass on; the behaviour is in the base
// class.
TFormPrintFormat_DJ::TFormPrintFormat_DJ(QWidget *owner) : PrintFormatCatalogue(owner, core::FormatGroup::Bills) {}

TFormPrintFormat_BB::TFormPrintFormat_BB(QWidget *owner) : PrintFormatCatalogue(owner, core::FormatGroup::Reports) {}
