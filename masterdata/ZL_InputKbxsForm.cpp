/*
 * Edits the goods given away or sold with one goods item, as numbered lines in SP_KB under that
 * item's code. Typed and picked codes both end in setBundleGoods, which fills the line from BM_SP;
 * quantities are merely parsed. Nothing reaches the table before the save, where prepareSave
 * checks the lines, writeFirst looks for changes made elsewhere, the whole set is replaced, and
 * writeMore brings the item's bundle flag into line.
 */
#include "ZL_InputKbxsForm.h"

#include "GridColumns.h"
#include "SPSplitForm.h"
#include "SplitBundleRules.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "platform/db/Dataset.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Dialogs.h"

#include <QLabel>
#include <QVBoxLayout>

namespace masterdata {

namespace {

// Disabled goods may be bundled too.
const LineGoods kBundled{QStringLiteral("select * from BM_SP where BM=? or %1 order by LB,BM"),
                         QStringLiteral("select * from BM_SP where BM=?"), "KBBM", "KBMC", "KBSL"};

} // namespace

TFormZL_InputKbxs::TFormZL_InputKbxs(const db::Dataset &goods, int row, QWidget *parent)
    : MasterWindow(QStringLiteral("捆绑销售设置"), false, parent), m_code(goods.value(row, "BM").toString())
{
    setObjectName(QStringLiteral("FormZL_InputKbxs"));
    const QString name = goods.value(row, "MC").toString();
    setWindowTitle(windowTitle() + QStringLiteral(" - 品名：") + name);
    addStandardTools(false, false);
    addTool(QStringLiteral("删除[&D]"), [this] { deleteAll(); });
    addExitTool();
    std::vector<ui::DataGridColumn> columns{numberColumn("XH", "序号", 0, true), textColumn("KBBM", "捆绑商品|编码"),
                                            textColumn("KBMC", "捆绑商品|名称", true)};
    for (int i = 0; i < 3; ++i) {
        const QString caption = DM().Options.GoodsAttrCaption[i];
        // The fields are SX01 to SX03. With a blank option for the first one, its column is headed
        // 属性1.
        columns.push_back(textColumn(QStringLiteral("SX0%1").arg(i + 1),
                                     caption.isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : caption, true));
    }
    columns.push_back(textColumn("JLDW", "单位", true));
    columns.push_back(numberColumn("KBSL", "捆绑数量"));
    setUpRows(QStringLiteral("SP_KB"), {QStringLiteral("SPBM"), QStringLiteral("XH")}, std::move(columns));
    // Lines are renumbered on save: the goods item's lines are written anew.
    rows().setReplaceByParent({QStringLiteral("SPBM")});
    auto *hint = new QLabel(QStringLiteral(" 提示：捆绑销售是指每销售[1]") + goods.value(row, "JLDW").toString() + QStringLiteral("[")
                            + name + QStringLiteral("]的同时附带销售上表所列商品。"));
    hint->setObjectName(QStringLiteral("LabelHint"));
    rightArea()->addWidget(hint);
    // True lets the grid store the entered value, false keeps it out. An empty entry passes
    // unchecked, so a cell can be cleared. A goods code is answered with false because
    // setBundleGoods has by then written the code and its dependent fields itself.
    grid()->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &value) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return true;
        if (field.compare(QLatin1String("KBSL"), Qt::CaseInsensitive) == 0) {
            double number = 0;
            return BLL_2::TryStrToFloat(this, text, QStringLiteral("捆绑数量"), number);
        }
        if (field.compare(QLatin1String("KBBM"), Qt::CaseInsensitive) != 0)
            return true;
        setBundleGoods(row, text);
        return false;
    };
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (grid()->fieldName(i.column()) == QLatin1String("KBBM"))
            pickBundleGoods();
    });
    (new ui::CellEditors(grid()))->setButton(QStringLiteral("KBBM"), [this](int row) {
        // The button may belong to another line than the current one, and pickBundleGoods fills
        // the current line.
        setCurrentRow(row);
        pickBundleGoods();
    }, {.name = QStringLiteral("btPickGoods")});
    loadRows(QStringLiteral("select * from SP_KB where SPBM=? order by XH"), {m_code});
    const int codeColumn = grid()->columnOfField(QStringLiteral("KBBM"));
    if (rows().rowCount() > 0 && codeColumn >= 0)
        grid()->setCurrentIndex(grid()->model()->index(0, codeColumn));
    grid()->setFocus();
}

void TFormZL_InputKbxs::initRow(int row)
{
    // The new line is already counted.
    rows().setValue(row, "XH", rows().rowCount());
}

bool TFormZL_InputKbxs::setBundleGoods(int row, const QString &text, bool typed)
{
    return putLineGoods(this, kBundled, rows(), row, text, typed);
}

// An empty grid first gets a line to fill. The row is taken before the picker opens, and an empty
// result leaves that line as it is.
void TFormZL_InputKbxs::pickBundleGoods()
{
    if (rows().rowCount() == 0)
        insertRow();
    const int row = currentRow();
    const QString code = pickOneGoods();
    if (!code.isEmpty())
        setBundleGoods(row, code, false);
}

void TFormZL_InputKbxs::deleteAll()
{
    if (!ui::askYesNo(this, QStringLiteral("您确信要删除捆绑销售设置吗?"), false))
        return;
    // Going from the last row down keeps the indexes still to be visited valid.
    for (int row = rows().rowCount() - 1; row >= 0; --row)
        rows().removeRow(row);
}

// A failed check stops the save and puts the cursor on the line it names, so the user can correct
// it at once.
bool TFormZL_InputKbxs::prepareSave()
{
    const SplitCheck check = completeBundleLines(rows(), m_code);
    if (check.ok())
        return true;
    ui::showWarning(this, check.error);
    setCurrentRow(check.row);
    return false;
}

// Has to come before the lines are written: the set is replaced as a whole, so lines saved by
// someone else in the meantime would be lost.
void TFormZL_InputKbxs::writeFirst()
{
    refuseChangedGoodsRows(connection(), rows(), m_code, bundleChangedText());
}

// The flag follows the lines left in the grid, so saving after deleteAll turns it off.
void TFormZL_InputKbxs::writeMore()
{
    writeBundleFlag(connection(), m_code, rows().rowCount() > 0);
}

} // namespace masterdata
