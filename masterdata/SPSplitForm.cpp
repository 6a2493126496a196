/*
 * Edits the parts a pack goods item is split into and supplies the goods lookup that fills a line
 * from typed text or a picked code. Typed codes arrive through the grid's onSetText handler, and
 * picked ones through a double click, the cell button or Ctrl+Enter; both routes meet in setPart,
 * which calls putLineGoods. The constructor sets up columns and handlers before it loads the
 * pack's rows. Saving goes through prepareSave, which stops on the first check that fails.
 */
#include "SPSplitForm.h"

#include "GridColumns.h"
#include "SplitBundleRules.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Dialogs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace masterdata {

// Typed text is matched as a code or as a contained JP pattern, while a picked code is matched
// exactly.
bool putLineGoods(QWidget *owner, const LineGoods &how, db::Dataset &lines, int row, const QString &text, bool typed)
{
    db::Connection &c = DM().MainConnection;
    db::Dataset found(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    if (typed)
        found.load(how.typedSelect.arg(c.dialect().likeClause(QStringLiteral("JP"))), {text, db::Dialect::containsPattern(text)});
    else
        found.load(how.pickedSelect, {text});
    if (found.rowCount() == 0) {
        BLL_2::ShowMsg(owner, QStringLiteral("无符合条件的商品！"));
        return false;
    }
    // With several matches the user chooses first, and the code below then reads row 0 of found,
    // so it relies on showGoodsMatches leaving the chosen item there.
    if (found.rowCount() > 1 && core::entryPoints().showGoodsMatches(found, QString()) != core::Outcome::Ok)
        return false;
    // The row is checked before the first setValue, so a line is either filled completely or left
    // alone, even when the caller had no current row.
    if (row < 0 || row >= lines.rowCount())
        return false;
    lines.setValue(row, QString::fromLatin1(how.codeField), found.value(0, "BM"));
    lines.setValue(row, QString::fromLatin1(how.nameField), found.value(0, "MC"));
    for (const char *f : {"SX01", "SX02", "SX03", "SX04", "JLDW"})
        lines.setValue(row, QString::fromLatin1(f), found.value(0, QString::fromLatin1(f)));
    // The quantity goes back to 1 whenever goods are put on the line, replacing a number entered
    // before.
    lines.setValue(row, QString::fromLatin1(how.quantityField), 1);
    return true;
}

QString pickOneGoods()
{
    // The picker hands its result back through the first element of this list; a cancelled choice
    // or an emptied list gives an empty code.
    QStringList parameters{QString(), QStringLiteral("0")};
    if (core::entryPoints().chooseGoods(parameters) != core::Outcome::Ok || parameters.isEmpty())
        return {};
    return parameters.first();
}

namespace {

// %1 takes the dialect's like clause on JP. The brackets matter: AND binds tighter than OR, so
// without them a match on BM would skip the QY_FLAG test.
const LineGoods kPart{
    QStringLiteral("select BM,MC,SX01,SX02,SX03,SX04,JLDW,PRICE from BM_SP where (BM=? or %1) and QY_FLAG='T' order by LB,BM"),
    QStringLiteral("select BM,MC,SX01,SX02,SX03,SX04,JLDW,PRICE from BM_SP where BM=? and QY_FLAG='T'"), "SPLIT_SPBM", "SPMC",
    "SPLIT_NUM"};

// Field names are built from the index, so i = 0 gives SX01 and i = 3 gives SX04. The fixed "SX0"
// prefix suits single digits only. An attribute with no configured caption is shown as 属性1, 属性2
// and so on.
std::vector<ui::DataGridColumn> attributeColumns(int count)
{
    std::vector<ui::DataGridColumn> out;
    for (int i = 0; i < count; ++i) {
        const QString caption = DM().Options.GoodsAttrCaption[i];
        out.push_back(textColumn(QStringLiteral("SX0%1").arg(i + 1),
                                 caption.isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : caption, true));
    }
    return out;
}

} // namespace

TFormSPSplit::TFormSPSplit(const QString &packCode, QWidget *parent)
    : MasterWindow(QStringLiteral("商品拆零定义"), false, parent), m_pack(packCode)
{
    setObjectName(QStringLiteral("FormSPSplit"));
    QString name, unit;
    if (connection().isOpen()) {
        db::Rows goods = connection().query(QStringLiteral("select MC,JLDW from BM_SP where BM=?"), {packCode});
        if (goods.next())
            name = goods.text(QStringLiteral("MC")), unit = goods.text(QStringLiteral("JLDW"));
    }
    setWindowTitle(windowTitle() + QStringLiteral(" － 品名：") + name + QStringLiteral(" 单位：") + unit);
    addStandardTools(false, false);
    addExitTool();
    std::vector<ui::DataGridColumn> columns{textColumn("SPLIT_SPBM", "商品编码"), textColumn("SPMC", "商品名称", true)};
    for (auto &c : attributeColumns(4))
        columns.push_back(c);
    columns.push_back(textColumn("JLDW", "单位", true));
    columns.push_back(numberColumn("SPLIT_NUM", "数量"));
    columns.push_back(numberColumn("CBBL", "分摊成本比例(%)"));
    setUpRows(QStringLiteral("SP_SPLIT"), {QStringLiteral("SPBM"), QStringLiteral("SPLIT_SPBM")}, std::move(columns));
    // Changed part codes are keys: the pack's rows are written anew.
    rows().setReplaceByParent({QStringLiteral("SPBM")});
    auto *hint = new QLabel(QStringLiteral("提示：当[分摊成本比例]为空或0时,系统自动取平均数补填"));
    hint->setObjectName(QStringLiteral("LabelHint"));
    rightArea()->addWidget(hint);
    // Only the part code is intercepted. An empty code passes through without a lookup; any other
    // text goes to setPart, and false is returned because putLineGoods has by then written the
    // real code itself. The typed text may be just a pinyin fragment, which must not end up in a
    // key field.
    grid()->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &value) {
        if (field.compare(QLatin1String("SPLIT_SPBM"), Qt::CaseInsensitive) != 0)
            return true;
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return true;
        setPart(row, text);
        return false;
    };
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (grid()->fieldName(i.column()) == QLatin1String("SPLIT_SPBM"))
            pickPart();
    });
    // The code cell's own button opens the goods picker as Ctrl+Enter does.
    (new ui::CellEditors(grid()))->setButton(QStringLiteral("SPLIT_SPBM"), [this](int row) {
        // pickPart works on the current row, so the row whose button was pressed has to become
        // current first.
        setCurrentRow(row);
        pickPart();
    }, {.name = QStringLiteral("btPickGoods")});
    loadRows(QStringLiteral("select * from SP_SPLIT where SPBM=?"), {packCode});
}

// On failure the focus returns to the grid so that the user can correct the code there.
bool TFormSPSplit::setPart(int row, const QString &text, bool typed)
{
    if (putLineGoods(this, kPart, rows(), row, text, typed))
        return true;
    grid()->setFocus();
    return false;
}

void TFormSPSplit::pickPart()
{
    // An empty grid gets a row first, so that the picked goods have a line to go to. The row
    // number is taken before the picker opens, and a cancelled pick changes no existing line.
    if (rows().rowCount() == 0)
        insertRow();
    const int row = currentRow();
    const QString code = pickOneGoods();
    if (!code.isEmpty())
        setPart(row, code, false);
}

bool TFormSPSplit::prepareSave()
{
    // The cursor moves before the message appears: to the offending row when the check fails,
    // otherwise to row 0.
    const SplitCheck check = completeSplitRows(rows(), m_pack);
    setCurrentRow(check.ok() ? 0 : check.row);
    if (!check.ok()) {
        BLL_2::ShowMsg(this, check.error);
        return false;
    }
    return true;
}

void TFormSPSplit::writeFirst()
{
    refuseChangedGoodsRows(connection(), rows(), m_pack, splitChangedText());
}

void TFormSPSplit::keyPressEvent(QKeyEvent *e)
{
    // Enter is consumed here in every case. With Ctrl it opens the picker; alone it moves to the
    // next widget, but only when the focus is outside the grid.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (e->modifiers() & Qt::ControlModifier)
            pickPart();
        else if (!grid()->isAncestorOf(focusWidget()) && focusWidget() != grid())
            focusNextChild();
        return;
    }
    MasterWindow::keyPressEvent(e);
}

void installGoodsSplit()
{
    // The window lives on the stack for the length of runModal. The outcome is Ok however it was
    // closed, so it does not tell the caller whether anything was saved.
    core::entryPoints().editGoodsSplit.install([](QWidget *owner, const QString &packCode) {
        TFormSPSplit window(packCode, owner);
        ui::dialogs().runModal(window);
        return core::Outcome::Ok;
    });
}

} // namespace masterdata
