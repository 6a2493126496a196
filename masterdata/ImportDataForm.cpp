/*
 * Lets the operator map the columns of an Excel sheet to the fields of a caller's dataset and then
 * append the sheet's rows to it. The mapping lives in m_items, which the constructor loads by key
 * and which the table, the column boxes and the buttons edit in place; row i of the table is item
 * i of the vector. openSource must have filled m_sheet before runImport does anything, and the
 * import uses the mapping as it stands in memory, saved or not. installImportData offers the
 * dialog to other libraries over the rows of a grid.
 */
#include "ImportDataForm.h"

#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace masterdata {

namespace {

// A sheet column box of the mapping: the wheel scrolls the list instead of
// changing the column of whatever row is under the mouse.
class SheetColumnBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent *e) override { e->ignore(); }
};

} // namespace

// The dialog keeps a reference to target, so the dataset must outlive it. The caller's appendRow
// makes the new rows during an import, which lets the caller decide their starting values.
TFormImportData::TFormImportData(const QString &key, std::vector<GridField> gridFields, db::Dataset &target,
                                 std::function<int()> appendRow, QWidget *parent)
    : QDialog(parent), m_key(key), m_target(target), m_appendRow(std::move(appendRow))
{
    setObjectName(QStringLiteral("FormImportData"));
    setWindowTitle(QStringLiteral("导入外部数据"));
    m_items = loadMapping(DM().MainConnection, key, gridFields);
    // The keys are in upper case because importRows expects them so. A limit of 0 means the
    // column's own width and is left out of the table.
    for (const GridField &f : gridFields)
        if (f.maxBytes > 0)
            m_byteLimits.insert(f.field.toUpper(), f.maxBytes);

    auto *help = new QLabel(QStringLiteral("[数据源文件]必须是Excel文件，它的第1个工作表的表名是[Sheet1]；该工作表中第1行是表栏，"
                                           "第2行开始是数据，数据行中不能有空行。在点击[导入]前，务必先关闭[数据源文件]，否则不能成功导入。"));
    help->setWordWrap(true);
    m_file = new QLineEdit;
    m_file->setObjectName(QStringLiteral("Edit_File"));
    m_file->setMaxLength(255);
    m_file->setAccessibleName(QStringLiteral("数据源文件(Excel)："));
    m_grid = new QTableWidget(0, 4);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("导入项目"), QStringLiteral("数据源文件表栏"), QStringLiteral("选择")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Ticks made by hand reach m_items here; the other columns are display only or report through
    // their own box. The row is checked against m_items because the table and the vector are not
    // resized in one step.
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (it->column() == 3 && it->row() < int(m_items.size()))
            m_items[std::size_t(it->row())].selected = it->checkState() == Qt::Checked;
    });

    // The ampersand marks the shortcut key in the visible text and is dropped from the accessible
    // name, so "导入[&I]" is announced as "导入[I]".
    const auto button = [this](const QString &text, auto fn) {
        auto *b = new QPushButton(text, this);
        b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        connect(b, &QPushButton::clicked, this, fn);
        return b;
    };
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("数据源文件(Excel)：")));
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(button(QStringLiteral("浏览..."), [this] {
        const QString file = ui::dialogs().chooseFile(this, false, QStringLiteral("选择数据源"), {},
                                                      QStringLiteral("Excel files (*.xlsx;*.xls)|*.xlsx;*.xls"), {});
        if (!file.isEmpty()) {
            m_file->setText(file);
            openSource(file);
        }
    }));
    auto *tools = new QHBoxLayout;
    tools->addWidget(button(QStringLiteral("保存定义[&S]"), [this] { saveDefinition(); }));
    // Clearing touches only the list in memory. The stored definition goes when 保存定义 is pressed
    // afterwards, because saveMapping replaces the items of the key with the empty list.
    tools->addWidget(button(QStringLiteral("清空定义[&D]"), [this] {
        m_items.clear();
        showItems();
    }));
    tools->addWidget(button(QStringLiteral("全选"), [this] {
        for (ImportItem &i : m_items)
            i.selected = true;
        showItems();
    }));
    tools->addWidget(button(QStringLiteral("全撤"), [this] {
        for (ImportItem &i : m_items)
            i.selected = false;
        showItems();
    }));
    tools->addStretch();
    tools->addWidget(button(QStringLiteral("导入[&I]"), [this] { runImport(); }));
    tools->addWidget(button(QStringLiteral("退出[&E]"), [this] { reject(); }));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(help);
    layout->addLayout(fileRow);
    layout->addWidget(new QLabel(QStringLiteral("定义导入项目")));
    layout->addLayout(tools);
    layout->addWidget(m_grid, 1);
    showItems();
    resize(640, 480);
}

TFormImportData::~TFormImportData() = default;

// Rebuilds every table row from m_items, so it has to run after each change of the list's size, of
// the ticks in bulk or of the sheet's headers.
void TFormImportData::showItems()
{
    m_grid->setRowCount(int(m_items.size()));
    // The blank first entry lets the operator take a mapping back. Without a sheet the list is
    // empty and each box offers just the header stored in its item.
    const QStringList headers = m_sheet ? QStringList{QString()} + m_sheet->headers : QStringList{};
    for (int i = 0; i < int(m_items.size()); ++i) {
        const ImportItem &item = m_items[std::size_t(i)];
        auto *xh = new QTableWidgetItem(QString::number(item.xh));
        xh->setFlags(Qt::ItemIsEnabled);
        auto *caption = new QTableWidgetItem(item.caption);
        caption->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(i, 0, xh);
        m_grid->setItem(i, 1, caption);
        auto *combo = new SheetColumnBox;
        combo->setObjectName(QStringLiteral("SheetColumn%1").arg(i + 1));
        combo->addItems(headers);
        // A fixed list box ignores setCurrentText for a text it does not hold. A stored header
        // that this sheet lacks is therefore added, or the box would show another column than the
        // item holds.
        if (!headers.contains(item.header))
            combo->addItem(item.header);
        combo->setCurrentText(item.header);
        // Connected after the stored header is set. Otherwise filling the box would run setHeader
        // and tick an item that was stored with a header but unselected.
        connect(combo, &QComboBox::currentTextChanged, this, [this, i](const QString &h) { setHeader(i, h); });
        m_grid->setCellWidget(i, 2, combo);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(item.selected ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(i, 3, tick);
    }
}

bool TFormImportData::openSource(const QString &file)
{
    // The previous sheet is dropped before anything can fail, so after a failed opening runImport
    // asks for a file instead of importing the rows of the earlier one.
    m_sheet.reset();
    if (!QFileInfo::exists(file)) {
        ui::showWarning(this, QStringLiteral("[数据源文件]不存在！"));
        return false;
    }
    try {
        excel::SheetReader reader(file);
        excel::SheetData data = reader.read();
        if (data.headers.isEmpty()) {
            ui::showWarning(this, QStringLiteral("[数据源文件]无数据！"));
            return false;
        }
        // The sheet is kept only once it is read and has headers; showItems below then offers
        // those headers in the column boxes.
        m_sheet = std::move(data);
    } catch (const excel::ReadError &e) {
        ui::showWarning(this, QStringLiteral("打开数据源文件失败！\n\n失败原因：%1\n\n解决方法：请先关闭[%2]，然后再尝试导入!").arg(e.text(), file));
        return false;
    }
    m_file->setText(file);
    showItems();
    return true;
}

void TFormImportData::setHeader(int item, const QString &header)
{
    if (item < 0 || item >= int(m_items.size()))
        return;
    m_items[std::size_t(item)].header = header;
    m_items[std::size_t(item)].selected = !header.isEmpty();
    // Only the tick is updated, not the whole table: this runs from the signal of a column box,
    // and showItems would replace that very box.
    if (QTableWidgetItem *tick = m_grid->item(item, 3))
        tick->setCheckState(header.isEmpty() ? Qt::Unchecked : Qt::Checked);
}

bool TFormImportData::saveDefinition()
{
    try {
        saveMapping(DM().MainConnection, m_key, m_items);
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("保存"), QString::fromUtf8(e.what()));
        return false;
    }
    ui::showInfo(this, QStringLiteral("保存成功！"));
    return true;
}

bool TFormImportData::runImport()
{
    if (!m_sheet) {
        ui::showWarning(this, QStringLiteral("请先选择[数据源文件]！"));
        return false;
    }
    if (!ui::askYesNo(this, QStringLiteral("您确信要导入数据吗?")))
        return false;
    // An ImportFailure leaves the sheet and the mapping as they are, so the operator can correct
    // the mapping and press 导入 again without reopening the file.
    try {
        importRows(DM().MainConnection, *m_sheet, m_items, m_target, m_appendRow, m_byteLimits);
    } catch (const ImportFailure &e) {
        ui::showWarning(this, e.text());
        return false;
    }
    // The read position stays at the end: a second import appends nothing.
    m_sheet->rows.clear();
    ui::showInfo(this, QStringLiteral("导入成功！"));
    return true;
}

void installImportData()
{
    core::entryPoints().importData.install([](QWidget *owner, const QString &key, ui::DataGrid &grid) {
        db::Dataset *rows = grid.dataset();
        if (!rows)
            return core::Outcome::Cancelled;
        std::vector<GridField> fields;
        // Only columns the operator sees and that have a field can be mapped. maxBytes is not
        // given and stays 0, so imports started here carry no byte limits.
        for (int i = 0; i < grid.columnCountShown(); ++i)
            if (grid.gridColumn(i).visible && !grid.isColumnHidden(i) && !grid.fieldName(i).isEmpty())
                fields.push_back({grid.fieldName(i), grid.gridColumn(i).column.title});
        const int before = rows->rowCount();
        TFormImportData dialog(key, std::move(fields), *rows, [rows] { return rows->appendRow(); }, owner);
        ui::dialogs().runModal(dialog);
        // The row count decides, not how the dialog was closed: 退出 rejects it even after a
        // successful import, and the caller must still learn that rows were added.
        return rows->rowCount() != before ? core::Outcome::Ok : core::Outcome::Cancelled;
    });
}

} // namespace masterdata
