/*
 * Maintains the goods master in a window around a GoodsList, which holds the category tree, the
 * grid and the dataset. The tool buttons work on that dataset or on its current row, and the tabs
 * below edit further fields of the same row. A row change or a dataset reset calls
 * showRowAttributes() to fill the tabs; a finished edit goes back through typeAttribute(), which
 * writes the dataset and shows the row again. Edits stay in the dataset until save() passes them
 * to the list. Page size and the state of the tabs are kept in the ini file between sessions.
 */
#include "GoodsForm.h"

#include "GoodsList.h"
#include "ImportDataForm.h"
#include "ZL_InputKbxsForm.h"
#include "core/BLL_1.h"
#include "core/CheckErrorForm.h"
#include "core/DataPrinting.h"
#include "core/DMForm.h"
#include "core/LineMaths.h"
#include "core/WindowRegistry.h"
#include "platform/ini/IniFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextBrowser>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

// Completes TM from SX04 or SX04 from TM, starting at the given row. A row with both filled or
// both empty is left as it is, so an imported value is not overwritten.
void fillBarcodesAfterImport(db::Dataset &goods, int fromRow)
{
    for (int row = fromRow; row < goods.rowCount(); ++row) {
        const QString tm = goods.value(row, QStringLiteral("TM")).toString().trimmed();
        const QString isbn = goods.value(row, QStringLiteral("SX04")).toString().trimmed();
        if (tm.isEmpty() && !isbn.isEmpty())
            goods.setValue(row, QStringLiteral("TM"), core::Isbn10To13(isbn));
        else if (!tm.isEmpty() && isbn.isEmpty())
            goods.setValue(row, QStringLiteral("SX04"), core::Isbn13To10(tm));
    }
}

namespace {
// Shared by the list and the import, so that both ways of entering a unit keep the same limit.
constexpr int kUnitBytes = 2;
}

TFormZL_SP::TFormZL_SP(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormZL_SP"));
    setWindowTitle(QStringLiteral("商品资料"));
    m_list = new GoodsList(DM().MainConnection, true, this);
    // The goods master keeps a unit of one Chinese character.
    m_list->setUnitMaxBytes(kUnitBytes);

    auto *bar = new QHBoxLayout;
    const auto button = [&](const QString &text, std::function<void()> fn) { return addToolButton(bar, text, this, std::move(fn)); };
    button(QStringLiteral("保存[&S]"), [this] { save(); });
    button(QStringLiteral("导入[&I]"), [this] { importFromExcel(); });
    button(QStringLiteral("导出[&O]"), [this] { exportList(); });
    button(QStringLiteral("打印[&P]"), [this] { printList(); });
    button(QStringLiteral("简拼[&J]"), [this] { rebuildPinyin(); });
    button(QStringLiteral("拆零[&C]"), [this] {
        const int row = m_list->currentRow();
        // With no current row the code stays empty, so one test covers both that case and a new
        // row without a code.
        const QString code = row >= 0 ? m_list->goods().value(row, QStringLiteral("BM")).toString() : QString();
        if (!code.isEmpty())
            core::entryPoints().editGoodsSplit(this, code);
    });
    button(QStringLiteral("检测[&C]"), [this] {
        TFormCheckError check(DM().MainConnection, this);
        ui::dialogs().runModal(check);
    });
    button(QStringLiteral("表栏[&B]"), [this] { DM().ShowGridSetup(*m_list->grid(), objectName()); });
    button(QStringLiteral("新增"), [this] { m_list->insertRow(); });
    button(QStringLiteral("删除"), [this] { m_list->deleteRow(); });
    button(QStringLiteral("整行复制(&F)"), [this] { copyRow(); });
    m_paste = button(QStringLiteral("整行粘贴(&N)"), [this] { pasteRow(); });
    // Nothing has been copied yet; copyRow() enables the button.
    m_paste->setEnabled(false);
    button(QStringLiteral("供货商(&G)"), [this] {
        const int row = m_list->currentRow();
        if (row >= 0)
            core::entryPoints().showGoodsSuppliers(this, m_list->goods().value(row, QStringLiteral("MC")).toString(),
                                                   m_list->goods().value(row, QStringLiteral("BM")).toString());
    });
    button(QStringLiteral("退出[&E]"), [this] { close(); });
    m_hideDisabled = new QCheckBox(QStringLiteral("不显示停用商品"));
    m_hideDisabled->setChecked(true);
    bar->addWidget(m_hideDisabled);
    m_more = new QCheckBox(QStringLiteral("显示更多属性"));
    bar->addWidget(m_more);
    bar->addStretch();

    buildMoreTabs();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_tabs);
    DM().ApplyGridLayout(*m_list->grid(), objectName());

    const QString section = objectName();
    int pageSize = DM().DefaultIni ? DM().DefaultIni->readInteger(section, QStringLiteral("PageSize"), 0) : 0;
    // The forced size is an upper limit. With 50 forced, a stored 200 becomes 50 and a stored 20
    // stays 20. A stored 0 has to be handled apart, because qMin would keep the 0 and drop the
    // limit.
    if (DM().Options.ForcePaging) {
        const int forced = DM().Options.forcedPageSize(1);
        if (forced > 0)
            pageSize = pageSize == 0 ? forced : qMin(pageSize, forced);
    }
    m_list->setPageSize(pageSize);
    const bool more = DM().DefaultIni && DM().DefaultIni->readBool(section, QStringLiteral("MoreProperty"), false);
    m_more->setChecked(more);
    // The checkbox is connected only after its stored state is set, so the tabs need this first
    // call to match it.
    m_tabs->setVisible(more);
    connect(m_more, &QCheckBox::toggled, m_tabs, &QWidget::setVisible);
    connect(m_list->grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showRowAttributes(); });
    // A reload can change the data under an unchanged row number, so the reset signal refreshes
    // the tabs as well as the row change.
    connect(&m_list->goods(), &db::Dataset::reset, this, [this] { showRowAttributes(); });
    // Runs when rows with unsaved edits are about to be replaced. Yes returns the result of the
    // save, so a failed one is reported to the list as false. No discards the edits and lets the
    // reload go on.
    m_list->beforeReload = [this] {
        if (ui::askYesNo(this, QStringLiteral("数据没有保存，现在保存吗？"), true))
            return save();
        m_list->goods().cancelChanges();
        return true;
    };
    // Connected after the box was checked above, so building the window does not trigger a load
    // here. The filter changes how many rows there are, so loading starts again at page 1.
    connect(m_hideDisabled, &QCheckBox::toggled, this, [this](bool on) {
        m_list->setEnabledOnly(on);
        m_list->load(1);
    });
    connect(m_list->tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // Two tree nodes are commands and not categories; their datum tells them apart. Both ask
        // first, since a click on them is easily made while browsing.
        const QString datum = BLL_1::nodeDatum(item);
        if (datum == QLatin1String("AddNewCode") && ui::askYesNo(this, QStringLiteral("您确信要新增类别吗?")))
            core::openWindow(QStringLiteral("ZL_SPLB"), this);
        else if (datum == QLatin1String("RefreshTreeView") && ui::askYesNo(this, QStringLiteral("您确信要刷新列表吗?")))
            m_list->refillTree();
    });
    // Without an account set (a walk over the windows) the list stays empty.
    if (DM().MainConnection.isOpen())
        m_list->refillTree();
    // An empty tree has no first item to select, as when no connection is open.
    if (m_list->tree()->topLevelItemCount() > 0)
        m_list->tree()->setCurrentItem(m_list->tree()->topLevelItem(0));
}

bool TFormZL_SP::save()
{
    return m_list->save();
}

// The row count taken before the import marks where the new rows start, since the callback appends
// them at the end. Each new row is first filled by the list's rules for the current category, and
// the import dialog gets its index back. Import mode is on only while the dialog runs.
void TFormZL_SP::importFromExcel()
{
    db::Dataset &goods = m_list->goods();
    const int before = goods.rowCount();
    m_list->rules().setImportMode(true);
    std::vector<GridField> fields = goodsGridFields();
    // The import's copy of the field list gets the tighter unit limit; the shared definition is
    // not changed.
    for (GridField &f : fields)
        if (f.field == QLatin1String("JLDW"))
            f.maxBytes = kUnitBytes;
    TFormImportData dialog(QStringLiteral("ZL_SP"), std::move(fields), goods,
                           [this] {
                               const int row = m_list->goods().appendRow();
                               m_list->rules().fillNewRow(row, m_list->category());
                               return row;
                           },
                           this);
    ui::dialogs().runModal(dialog);
    m_list->rules().setImportMode(false);
    // If nothing was appended, the barcode step is skipped. Otherwise it starts at the old count:
    // with 30 rows before, the first new row has index 30.
    if (goods.rowCount() != before)
        fillBarcodesAfterImport(goods, before);
}

void TFormZL_SP::buildMoreTabs()
{
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    // Makes one attribute editor and enters it in m_attrs under its field name, which is how
    // showRowAttributes() and typeAttribute() find it. The lambda keeps the bare pointer, so the
    // field must be a string literal; a temporary string would be gone when the signal arrives.
    const auto edit = [this](const char *field) {
        auto *e = new QLineEdit;
        e->setObjectName(QStringLiteral("Edit_") + QLatin1String(field));
        m_attrs.insert(QLatin1String(field), e);
        connect(e, &QLineEdit::editingFinished, this, [this, field] { typeAttribute(QLatin1String(field)); });
        return e;
    };
    auto *commission = new QWidget;
    auto *cl = new QGridLayout(commission);
    // Each line holds the label, the field name and the unit shown after the editor.
    const char *const texts[3][3] = {{"1.按商品销售毛利的", "TCL_LR", "% 提成"},
                                     {"2.按商品销售金额的", "TCL_JE", "% 提成"},
                                     {"3.每销售一件(以实际计量单位为准)商品提", "TCL_SL", "元"}};
    // Commission rates are read-only to operators without their right.
    const bool mayChange = DM().Rights.hasOther(DM().Login.LoginName, QStringLiteral("TCTZ"));
    for (int i = 0; i < 3; ++i) {
        cl->addWidget(new QLabel(QString::fromUtf8(texts[i][0])), i, 0);
        QLineEdit *e = edit(texts[i][1]);
        // The fields are still filled for operators without the right, since setText() works on a
        // read-only editor.
        e->setReadOnly(!mayChange);
        e->setEnabled(mayChange);
        cl->addWidget(e, i, 1);
        cl->addWidget(new QLabel(QString::fromUtf8(texts[i][2])), i, 2);
    }
    auto *more = new QWidget;
    auto *ml = new QGridLayout(more);
    ml->addWidget(new QLabel(QStringLiteral("赠品促销方案：")), 0, 0);
    ml->addWidget(edit("ZPCX"), 0, 1);
    auto *scheme = new QPushButton(QStringLiteral("..."));
    scheme->setAccessibleName(QStringLiteral("选择赠品促销方案"));
    ml->addWidget(scheme, 0, 2);
    m_schemeName = new QLabel;
    ml->addWidget(m_schemeName, 0, 3);
    ml->addWidget(new QLabel(QStringLiteral("最近一次供货商：")), 1, 0);
    ml->addWidget(edit("GHSBM"), 1, 1);
    auto *supplier = new QPushButton(QStringLiteral("..."));
    supplier->setAccessibleName(QStringLiteral("选择供货商"));
    ml->addWidget(supplier, 1, 2);
    m_supplierName = new QLabel;
    ml->addWidget(m_supplierName, 1, 3);
    auto *bundle = new QPushButton(QStringLiteral("&1.捆绑销售设置"));
    auto *pictures = new QPushButton(QStringLiteral("&2.商品图片设置"));
    ml->addWidget(bundle, 2, 1);
    ml->addWidget(pictures, 2, 3);
    connect(scheme, &QPushButton::clicked, this, [this] { pickScheme(); });
    connect(supplier, &QPushButton::clicked, this, [this] { pickSupplier(); });
    connect(bundle, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        // A bundle belongs to a goods code, so a row that has none yet does not open the window.
        if (row < 0 || m_list->goods().value(row, QStringLiteral("BM")).toString().isEmpty())
            return;
        TFormZL_InputKbxs window(m_list->goods(), row, this);
        ui::dialogs().runModal(window);
    });
    connect(pictures, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row >= 0)
            core::entryPoints().showGoodsPicture(m_list->goods().value(row, QStringLiteral("BM")).toString(), {});
    });
    auto *help = new QTextBrowser;
    help->setPlainText(QStringLiteral("1.在左侧选择商品类别，右侧列出该类别的商品；\n"
                                      "2.新增商品前请先选择最下一级类别，编码自动生成；\n"
                                      "3.修改定价或折扣后，各价格按折扣自动计算；\n"
                                      "4.修改完毕请按[保存]。"));
    m_tabs->addTab(commission, QStringLiteral("提成率(额)"));
    m_tabs->addTab(more, QStringLiteral("增强属性"));
    m_tabs->addTab(help, QStringLiteral("操作方法"));
    m_tabs->setCurrentIndex(1);
}

// Returns null for a field that has no editor on the tabs.
QLineEdit *TFormZL_SP::attributeEdit(const QString &field) const
{
    return m_attrs.value(field);
}

// The attribute fields show the current row; the scheme's name beside it.
void TFormZL_SP::showRowAttributes()
{
    // While this is set, typeAttribute() ignores edits, so filling the fields cannot write back
    // into the row.
    m_showing = true;
    const int row = m_list->currentRow();
    const db::Dataset &goods = m_list->goods();
    const bool valid = row >= 0 && row < goods.rowCount();
    // Without a valid row all the fields are emptied, so values of the row shown before do not
    // linger.
    for (auto it = m_attrs.begin(); it != m_attrs.end(); ++it)
        it.value()->setText(valid ? goods.value(row, it.key()).toString() : QString());
    const QString scheme = valid ? goods.value(row, QStringLiteral("ZPCX")).toString() : QString();
    m_schemeName->setText(scheme.isEmpty() ? QString() : DM().LookupName(QStringLiteral("BM_ZPCX"), scheme));
    // The supplier's name is read from the row itself, while the scheme's name is looked up by its
    // code. Code that sets GHSBM must therefore set GHSMC too.
    m_supplierName->setText(valid ? goods.value(row, QStringLiteral("GHSMC")).toString() : QString());
    m_showing = false;
}

// Takes a finished edit into the current row, in one of three ways: commission rates must be
// numbers, a scheme is searched by code, name or pinyin, and a supplier by code or pinyin. The
// closing showRowAttributes() replaces the typed text with what the row really holds.
void TFormZL_SP::typeAttribute(const QString &field)
{
    const int row = m_list->currentRow();
    if (m_showing || row < 0)
        return;
    db::Dataset &goods = m_list->goods();
    QLineEdit *e = m_attrs.value(field);
    const QString text = e->text().trimmed();
    // Leaving a field unchanged also ends an edit; stopping here keeps the row from being written
    // for nothing.
    if (text == goods.value(row, field).toString())
        return;
    db::Connection &c = DM().MainConnection;
    if (field.startsWith(QLatin1String("TCL_"))) {
        bool number = text.isEmpty();
        const double value = text.toDouble(&number) ;
        if (!number && !text.isEmpty()) {
            ui::showWarning(this, QStringLiteral("[%1]的值[%2]不是有效的数字！").arg(field, text));
            e->setText(goods.value(row, field).toString());
            return;
        }
        goods.setValue(row, field, text.isEmpty() ? QVariant() : QVariant(value));
    } else if (field == QLatin1String("ZPCX")) {
        if (text.isEmpty()) {
            goods.setValue(row, field, QVariant());
        } else {
            const QString pattern = db::Dialect::containsPattern(text);
            db::Rows r = c.query(QStringLiteral("select BM,MC from BM_ZPCX where BM=? or %1 or %2")
                                     .arg(c.dialect().likeClause(QStringLiteral("MC")), c.dialect().likeClause(QStringLiteral("JP"))),
                                 {text, pattern, pattern});
            QStringList codes;
            // Two codes are enough to know that the text is ambiguous, so reading stops there.
            while (r.next() && codes.size() < 2)
                codes << r.text(QStringLiteral("BM"));
            // A single match is taken at once. With none or several the chooser opens with the
            // typed text; if it is cancelled, the row keeps its old scheme and the final refresh
            // shows that again.
            if (codes.size() == 1) {
                goods.setValue(row, field, codes.first());
            } else {
                const core::Picked p = core::entryPoints().chooseCode(QStringLiteral("赠品促销方案"), text, QStringLiteral("BM_ZPCX"));
                if (p.ok())
                    goods.setValue(row, field, p.code);
            }
        }
    } else if (field == QLatin1String("GHSBM")) {
        // An emptied supplier field does not clear the row; the stored code is put back on
        // display.
        if (text.isEmpty())
            return showRowAttributes();
        // Only one row is fetched, in code order, so among several matches the lowest BM is taken
        // without asking.
        db::Rows r = c.query(c.dialect().limit(QStringLiteral("select BM,MC from BM_WLDW where BM=? or %1 order by BM")
                                                   .arg(c.dialect().likeClause(QStringLiteral("JP"))),
                                               1),
                             {text, db::Dialect::containsPattern(text)});
        if (r.next()) {
            goods.setValue(row, field, r.text(QStringLiteral("BM")));
            goods.setValue(row, QStringLiteral("GHSMC"), r.text(QStringLiteral("MC")));
        } else {
            ui::showWarning(this, QStringLiteral("无符合条件的供货商！"));
            // Code and name are cleared together, or the old name would stand beside an empty
            // code.
            goods.setValue(row, field, QVariant());
            goods.setValue(row, QStringLiteral("GHSMC"), QVariant());
        }
    }
    showRowAttributes();
}

void TFormZL_SP::pickScheme()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    const core::Picked p = core::entryPoints().chooseCode(QStringLiteral("赠品促销方案"), {}, QStringLiteral("BM_ZPCX"));
    if (p.ok())
        m_list->goods().setValue(row, QStringLiteral("ZPCX"), p.code);
    // Also runs after a cancelled choice, when it simply shows the unchanged row again.
    showRowAttributes();
}

void TFormZL_SP::pickSupplier()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    const core::Picked p = core::entryPoints().choosePartner(QStringLiteral("GHS"));
    if (p.ok()) {
        // Both fields are written because the label beside the code reads GHSMC from the row.
        m_list->goods().setValue(row, QStringLiteral("GHSBM"), p.code);
        m_list->goods().setValue(row, QStringLiteral("GHSMC"), p.name);
    }
    showRowAttributes();
}

// Keeps the values by column position, with no field names, so they fit only a dataset with the
// same columns. The dataset need not keep the source row afterwards, as the values are held in
// m_copied.
void TFormZL_SP::copyRow()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    const db::Dataset &goods = m_list->goods();
    m_copied.clear();
    for (int col = 0; col < goods.columnCount(); ++col)
        m_copied << goods.value(row, col);
    m_paste->setEnabled(true);
}

// The copied row's fields but the code, through the field rules.
void TFormZL_SP::pasteRow()
{
    const int row = m_list->currentRow();
    db::Dataset &goods = m_list->goods();
    // A different column count means that the positions no longer match, so nothing is pasted. The
    // copied values are kept, and the same row can be pasted several times.
    if (row < 0 || m_copied.size() != goods.columnCount())
        return;
    for (int col = 0; col < goods.columnCount(); ++col)
        if (goods.columnName(col).compare(QLatin1String("BM"), Qt::CaseInsensitive) != 0)
            goods.setValue(row, col, m_copied.at(col));
    showRowAttributes();
}

// Maps field names to readable headings for export and print. A grouped title such as "A|B"
// becomes "A-B". The title is copied into a new QString first, because replace() changes the
// string it is called on and the grid needs its "|".
QHash<QString, QString> TFormZL_SP::columnLabels() const
{
    QHash<QString, QString> labels;
    const ui::DataGrid *grid = m_list->grid();
    for (int i = 0; i < grid->columnCountShown(); ++i)
        labels.insert(grid->fieldName(i), QString(grid->gridColumn(i).column.title).replace(QLatin1Char('|'), QLatin1Char('-')));
    return labels;
}

void TFormZL_SP::exportList()
{
    // The source is the dataset held by the list, so the export works on the rows loaded there,
    // unsaved edits included.
    core::ExportToExcel(this, core::DatasetSource(m_list->goods(), columnLabels()), windowTitle(), QStringLiteral("黑体"), 18);
}

void TFormZL_SP::printList()
{
    core::PrintDataSet(this, windowTitle(), {}, {}, 0, 1, true, 9, core::DatasetSource(m_list->goods(), columnLabels()));
}

void TFormZL_SP::rebuildPinyin()
{
    BLL_1::RebuildPinyin(DM().MainConnection, QStringLiteral("MC"), QStringLiteral("JP"), m_list->goods(), this);
}

void TFormZL_SP::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        m_list->searchText()->setFocus();
        return;
    }
    // Escape goes through close(), so closeEvent() still asks about unsaved edits.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFormZL_SP::closeEvent(QCloseEvent *e)
{
    // Refusing here keeps the window and its edits, and nothing is written to the ini file.
    // Without pending changes the question is not asked.
    if (m_list->goods().hasChanges() && !ui::askYesNo(this, QStringLiteral("数据还没有保存，您确信要退出吗？"))) {
        e->ignore();
        return;
    }
    if (DM().DefaultIni) {
        DM().DefaultIni->writeInteger(objectName(), QStringLiteral("PageSize"), m_list->pageSize());
        DM().DefaultIni->writeBool(objectName(), QStringLiteral("MoreProperty"), m_more->isChecked());
    }
    e->accept();
}

} // namespace masterdata
