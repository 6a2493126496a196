/*
 * Provides three stock report windows: the stock list, the minimum and maximum alarm, and the
 * return deadline alarm. Each constructor declares its fields, then sets up grid columns looked up
 * by those names, and connects the controls last. A run collects the controls and the viewer into
 * a scope, loads a dataset with it, copies the rows into the report table by field name and fills
 * in computed columns. Titles and totals are kept in members at that moment, so footers and
 * printouts describe the loaded rows. The stock list also opens other windows for its current row.
 */
#include "StockReportForms.h"
#include "LedgerLink.h"

#include "KC_KCTZForm.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/RightsCheck.h"
#include "core/SalesServices.h"
#include "core/StockServices.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>

namespace stock {

using business::FieldKind;
using business::ReportField;

namespace {

QStringList attrCaptions()
{
    const auto &o = DM().Options;
    QStringList out;
    // A blank caption falls back to a numbered one, so index 0 gives "属性1". The list has three
    // entries in each case, which goodsFields relies on when it indexes them.
    for (int i = 0; i < 3; ++i)
        out << (o.GoodsAttrCaption[i].isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : o.GoodsAttrCaption[i]);
    return out;
}

ReportField text(const char *name, const char *label, int width = 12, bool visible = true)
{
    // Names are plain ASCII, but labels hold Chinese text and must be read as UTF-8. A field with
    // `visible` false still carries its data in the table.
    return {QString::fromLatin1(name), QString::fromUtf8(label), FieldKind::Text, width, visible};
}

ReportField number(const char *name, const char *label, int width = 10)
{
    return {QString::fromLatin1(name), QString::fromUtf8(label), FieldKind::Number, width, true};
}

// The goods columns the stock windows start with.
std::vector<ReportField> goodsFields()
{
    const QStringList attrs = attrCaptions();
    std::vector<ReportField> f{text("BM", "商品编码"), text("TM", "商品条码", 14, false), text("MC", "商品名称", 20)};
    for (int i = 0; i < 3; ++i)
        f.push_back({QStringLiteral("SX0%1").arg(i + 1), attrs.at(i), FieldKind::Text, 10, true});
    f.push_back(text("JLDW", "单位", 5));
    return f;
}

// The rows of a dataset into the report's table, field by field.
void takeRows(const db::Dataset &d, business::ReportTable &t)
{
    // Columns are looked up once and not again for each row. A field the dataset lacks maps to -1
    // and is left unset, which is how KEY and CY stay free for runReport to fill.
    std::vector<std::pair<int, int>> map; // table field, dataset column
    for (int f = 0; f < int(t.fields().size()); ++f)
        map.emplace_back(f, d.columnIndex(t.fields()[std::size_t(f)].name));
    for (int r = 0; r < d.rowCount(); ++r) {
        // Rows are appended and nothing is cleared, so the table has to be empty beforehand if its
        // row numbers are to match those of the dataset.
        const int row = t.appendRow();
        for (const auto &[f, col] : map)
            if (col >= 0)
                t.setValue(row, t.fields()[std::size_t(f)].name, d.value(r, col));
    }
}

StockViewer viewer()
{
    // Read from the data module on each call, so a load uses the login and department rights in
    // force at that time.
    const TFormDM &dm = DM();
    return {dm.Login.LoginName, dm.Rights.DeptRights};
}

void setPlaces(ui::DataGrid &g, const QStringList &fields, int places)
{
    // Fields the grid does not have are skipped.
    for (const QString &f : fields)
        if (const int c = g.columnOfField(f); c >= 0)
            g.editColumn(c).decimals = places;
}

// The category tree refreshes on a new choice, once the base has filled it.
void refreshOnCategory(business::TFormReport *w, QTreeWidget *tree)
{
    if (tree)
        QObject::connect(tree, &QTreeWidget::currentItemChanged, w, [w] { w->tbHZClick(); });
}

QRadioButton *radio(QWidget *parent, QHBoxLayout *row, QButtonGroup *group, const char *name, const QString &caption)
{
    auto *b = new QRadioButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    group->addButton(b);
    row->addWidget(b);
    return b;
}

// Two radio buttons of one choice in front of the report's second row, the
// first chosen; the row they stand in, for more controls.
QHBoxLayout *twoChoices(QWidget *parent, QHBoxLayout *second, std::pair<const char *, QString> a,
                        std::pair<const char *, QString> b, QRadioButton *&first, QRadioButton *&other)
{
    // The group makes the two buttons exclude each other independently of other radio buttons
    // under the same parent.
    auto *group = new QButtonGroup(parent);
    auto *row = new QHBoxLayout;
    second->insertLayout(0, row);
    first = radio(parent, row, group, a.first, a.second);
    other = radio(parent, row, group, b.first, b.second);
    first->setChecked(true);
    return row;
}

// A double click shows the picture of the row's goods.
void goodsPictureOnDoubleClick(business::TFormReport *w)
{
    QObject::connect(w->grid(), &QAbstractItemView::doubleClicked, w, [w] {
        const QModelIndex at = w->grid()->currentIndex();
        // The grid row is translated to a dataset row before it is used on shown(), because the
        // two orders can differ.
        if (at.isValid())
            core::entryPoints().showGoodsPicture(
                w->shown().value(w->grid()->datasetRow(at.row()), QStringLiteral("BM")).toString(), QString());
    });
}

business::ReportDef stockDef(const char *code, const char *caption)
{
    business::ReportDef d;
    d.code = QString::fromLatin1(code);
    d.caption = QString::fromUtf8(caption);
    // Callers that need more add to these buttons with |=, as the stock list does for its format
    // button.
    d.buttons = business::BtnRun | business::BtnExport | business::BtnPrint | business::BtnExit;
    d.noDates = true;
    d.category = true;
    d.categoryTree = true;
    d.landscape = true;
    d.footerColon = QStringLiteral(":");
    return d;
}

} // namespace

// ---- TFormKc001 ----

TFormKc001::TFormKc001(QWidget *parent)
    : business::TFormReport(
          [] {
              // The base class takes the finished definition in its constructor, so the changes
              // are made in a lambda that is called on the spot.
              business::ReportDef d = stockDef("Kc001", "商品库存明细表");
              d.buttons |= business::BtnFormat;
              d.printFormat = true;
              d.printCode = QStringLiteral("KC001");
              return d;
          }(),
          parent)
{
    tbTZ = addTool(QStringLiteral("tbTZ"), QStringLiteral("台帐[&T]"));
    tbBH = addTool(QStringLiteral("tbBH"), QStringLiteral("补货[&B]"));
    tbDelete = addTool(QStringLiteral("tbDelete"), QStringLiteral("删除[&D]"));
    tbBL = addTool(QStringLiteral("tbBL"), QStringLiteral("表栏[&B]"));
    QHBoxLayout *row = secondRow();
    // Counts the insert position, so these controls stand in the order they are created, in front
    // of those the row already has.
    int at = 0;
    row->insertWidget(at++, new QLabel(QStringLiteral("显示类型："), this));
    ComboBox_State = new QComboBox(this);
    ComboBox_State->setObjectName(QStringLiteral("ComboBox_State"));
    // runReport passes the chosen index on as the state, so the order of these names carries
    // meaning and must agree with what LoadStockList expects.
    ComboBox_State->addItems(stockStateNames());
    ComboBox_State->setCurrentIndex(1);
    row->insertWidget(at++, ComboBox_State);
    CheckBox_QY = new QCheckBox(QStringLiteral("仅显示已启用商品"), this);
    CheckBox_QY->setObjectName(QStringLiteral("CheckBox_QY"));
    row->insertWidget(at++, CheckBox_QY);
    row->insertWidget(at++, new QLabel(QStringLiteral("过滤："), this));
    ComboBox_FilterItems = new QComboBox(this);
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    // rowShown hands the same captions to GoodsRowMatches together with the text chosen here, so
    // both must come from attrCaptions.
    BLL_1::FillGoodsSearchFields(ComboBox_FilterItems, attrCaptions());
    row->insertWidget(at++, ComboBox_FilterItems);
    Edit_FilterContent = new QLineEdit(this);
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    Edit_FilterContent->setAccessibleName(QStringLiteral("过滤内容"));
    row->insertWidget(at++, Edit_FilterContent);

    // The same goods can be listed for more than one department, so the goods code alone cannot
    // identify a row. The hidden KEY, made from department and goods code, does.
    std::vector<ReportField> fields{text("KEY", "", 1, false), text("BMBM", "部门编码", 8, false)};
    for (ReportField &f : goodsFields())
        fields.push_back(std::move(f));
    for (const auto &[name, label] : {std::pair{"KCSL", "数量"}, std::pair{"PRICE", "定价"}, std::pair{"CBJJ", "成本均价"},
                                      std::pair{"KCJE", "库存金额"}, std::pair{"PFJ", "批发价"}, std::pair{"LSJ", "零售价"},
                                      std::pair{"HYJ", "会员价"}})
        fields.push_back(number(name, label));
    fields.push_back(text("BMMC", "部门", 12));
    fields.push_back(text("HWBH", "货位编号", 10));
    fields.push_back(text("JP", "简拼", 10, false));
    setFields(std::move(fields), QStringLiteral("KEY"));
    const auto &o = DM().Options;
    setPlaces(*DBGridEh1, {QStringLiteral("KCSL")}, o.QtyDecimals);
    setPlaces(*DBGridEh1, {QStringLiteral("PRICE"), QStringLiteral("CBJJ"), QStringLiteral("PFJ"), QStringLiteral("LSJ"),
                           QStringLiteral("HYJ")},
              o.PriceDecimals);
    // These footers are plain text because showFooters writes totals worked out at load time; the
    // grid does not sum them itself.
    for (const char *f : {"MC", "KCSL", "PRICE", "KCJE", "PFJ", "LSJ", "HYJ"})
        DBGridEh1->editColumn(DBGridEh1->columnOfField(QLatin1String(f))).footer = ui::FooterKind::Text;
    DBGridEh1->editColumn(DBGridEh1->columnOfField(QStringLiteral("BM"))).footer = ui::FooterKind::Text;
    DBGridEh1->applyColumns();
    DBGridEh1->setFooterText(QStringLiteral("BM"), QStringLiteral("合  计"));
    // The layout is kept under objectName(), and the column setup opened by tbBL uses the same
    // key. If one changes, the other has to follow.
    DM().ApplyGridLayout(*DBGridEh1, objectName());

    PopupMenu1 = new QMenu(this);
    RKJL = PopupMenu1->addAction(QStringLiteral("采购记录(&J)"));
    XSJL = PopupMenu1->addAction(QStringLiteral("销售记录(&X)"));
    KCFB = PopupMenu1->addAction(QStringLiteral("库存分布(&F)"));
    KCTZ = PopupMenu1->addAction(QStringLiteral("库存调整(&T)"));
    // Entries whose target window is not available are disabled. The stock adjustment needs no
    // such test, since its editor is created directly in KCTZClick.
    RKJL->setEnabled(core::entryPoints().showPurchaseRecords.available());
    XSJL->setEnabled(core::entryPoints().showSalesRecords.available());
    KCFB->setEnabled(core::stockServices().showStockDistribution.available());
    tbTZ->setEnabled(core::findWindow(QStringLiteral("CX_TZ")) != nullptr);
    tbBH->setEnabled(core::salesServices().showReplenishment.available());
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view the signal's position is relative to the viewport, so the viewport does
    // the mapping.
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(p)); });
    connect(RKJL, &QAction::triggered, this, &TFormKc001::RKJLClick);
    connect(XSJL, &QAction::triggered, this, &TFormKc001::XSJLClick);
    connect(KCFB, &QAction::triggered, this, &TFormKc001::KCFBClick);
    connect(KCTZ, &QAction::triggered, this, &TFormKc001::KCTZClick);
    connect(tbTZ, &QToolButton::clicked, this, &TFormKc001::tbTZClick);
    connect(tbBH, &QToolButton::clicked, this, &TFormKc001::tbBHClick);
    connect(tbDelete, &QToolButton::clicked, this, &TFormKc001::tbDeleteClick);
    connect(tbBL, &QToolButton::clicked, this, [this] { DM().ShowGridSetup(*DBGridEh1, objectName()); });
    // Emptying a filled filter emits textChanged, so the connection below also shows the table
    // again.
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] { Edit_FilterContent->clear(); });
    // Filtering works on the rows already loaded and starts no new query.
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, [this] { showTable(); });
    goodsPictureOnDoubleClick(this);
    refreshOnCategory(this, TreeView_LB);
}

bool TFormKc001::runReport()
{
    TFormDM &dm = DM();
    StockListScope s;
    s.dept = chosenDept();
    s.category = chosenCategory();
    s.state = ComboBox_State->currentIndex();
    s.enabledOnly = CheckBox_QY->isChecked();
    s.viewer = viewer();
    db::Dataset d(connection(), QStringLiteral("KC_KCDTB"), {});
    LoadStockList(connection(), s, d);
    takeRows(d, table());
    // The line break keeps the two codes apart: without it, department "1" with goods "23" and
    // department "12" with goods "3" would give the same key.
    for (int r = 0; r < table().rowCount(); ++r)
        table().setValue(r, QStringLiteral("KEY"),
                         table().value(r, QStringLiteral("BMBM")).toString() + QLatin1Char('\n') + table().value(r, QStringLiteral("BM")).toString());
    // Summed over the whole dataset, so typing into the filter changes the rows on screen but not
    // the totals.
    m_sums = SumStockList(d, dm.Options.PriceDecimals);
    m_varieties = VarietyCount(connection(), s);
    // "%" stands for all departments, and the title then names none.
    m_title = stockListTitle(s.dept == QLatin1String("%") ? QString() : DBLookupComboboxEh_BM->currentText().trimmed());
    showFooters();
    return true;
}

void TFormKc001::showFooters()
{
    // A negative setting counts as 0 places. Only the quantity follows the options; the other
    // totals have two places whatever the price setting is.
    const int qty = std::max(DM().Options.QtyDecimals, 0);
    const auto put = [this](const char *field, double v, int places) {
        DBGridEh1->setFooterText(QLatin1String(field), QString::number(v, 'f', places));
    };
    DBGridEh1->setFooterText(QStringLiteral("MC"), varietyText(m_varieties));
    put("KCSL", m_sums.KCSL, qty);
    put("KCJE", m_sums.KCJE, 2);
    put("PRICE", m_sums.PRICE, 2);
    put("PFJ", m_sums.PFJ, 2);
    put("LSJ", m_sums.LSJ, 2);
    put("HYJ", m_sums.HYJ, 2);
}

// `row` is a row of the full table, not of the grid. Until the filter field exists, the text
// counts as empty.
bool TFormKc001::rowShown(int row) const
{
    const QString text = Edit_FilterContent ? Edit_FilterContent->text().trimmed() : QString();
    return BLL_1::GoodsRowMatches(attrCaptions(), ComboBox_FilterItems->currentText(), text,
                                  [this, row](const QString &column) { return table().value(row, column); });
}

// Gives an empty reference when no row is current or the row lies outside the shown data. Callers
// test valid() where they need a goods code.
StockRowRef TFormKc001::currentRow() const
{
    const QModelIndex at = DBGridEh1->currentIndex();
    StockRowRef r;
    if (!at.isValid())
        return r;
    // shown() is not a const method; the data is only read here.
    const db::Dataset &d = const_cast<TFormKc001 *>(this)->shown();
    const int row = DBGridEh1->datasetRow(at.row());
    if (row < 0 || row >= d.rowCount())
        return r;
    r.goodsCode = d.value(row, QStringLiteral("BM")).toString();
    r.goodsName = d.value(row, QStringLiteral("MC")).toString();
    r.deptCode = d.value(row, QStringLiteral("BMBM")).toString();
    r.deptName = d.value(row, QStringLiteral("BMMC")).toString();
    return r;
}

QString TFormKc001::frReport1GetValue(const QString &name) const
{
    const auto two = [](double v) { return QString::number(v, 'f', 2); };
    // The names are the placeholders of the print format. Totals come from the sums of the last
    // run, so paper and grid footer agree, and an unknown name yields an empty string.
    if (name == QStringLiteral("部门"))
        return DBLookupComboboxEh_BM ? DBLookupComboboxEh_BM->currentText().trimmed() : QString();
    if (name == QStringLiteral("截止日期"))
        return DM().Login.ServerDate.toString(QStringLiteral("yyyy-MM-dd"));
    if (name == QStringLiteral("库存合计"))
        return two(m_sums.KCJE);
    if (name == QStringLiteral("定价合计"))
        return two(m_sums.PRICE);
    if (name == QStringLiteral("批发合计"))
        return two(m_sums.PFJ);
    if (name == QStringLiteral("零售合计"))
        return two(m_sums.LSJ);
    if (name == QStringLiteral("会员合计"))
        return two(m_sums.HYJ);
    return {};
}

void TFormKc001::tbDeleteClick()
{
    TFormDM &dm = DM();
    // lacksRight answers true when the operator must be stopped. The same KCTZ right also covers
    // the stock adjustment.
    if (core::lacksRight(this, QStringLiteral("KCTZ"), dm.Login.LoginName, dm.Rights.OtherRights, &connection()))
        return;
    // No is the default button, and whatever is not an explicit Yes leaves the stock untouched.
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要删除库存数量为零的商品吗?"), QStringLiteral("提示："), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    // Only database errors are caught here, and their text is shown as the reason. The success
    // message is reached only if nothing was thrown.
    try {
        RemoveEmptyStockRows(connection(), viewer());
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), e.message());
        return;
    }
    BLL_2::ShowMsg(this, QStringLiteral("删除成功！"), QStringLiteral("提示："), ui::Icon::Information);
}

void TFormKc001::tbTZClick()
{
    // There is no valid() test here: without a current row the ledger is called with empty codes.
    const StockRowRef r = currentRow();
    showGoodsLedger(r.goodsCode, r.deptCode);
}

void TFormKc001::tbBHClick()
{
    if (!core::salesServices().showReplenishment.available())
        return;
    // The number returned by the replenishment window is stored and handed back in at the next
    // call. Without an ini file it starts from an empty number and nothing is kept.
    ini::IniFile *ini = DM().DefaultIni.get();
    const QString section = QStringLiteral("XSD"), key = QStringLiteral("ID_BHD");
    const QString number = core::salesServices().showReplenishment(this, QString(), ini ? ini->readString(section, key) : QString());
    if (!ini)
        return;
    try {
        ini->writeString(section, key, number);
    } catch (const std::runtime_error &) {
        // A read-only program folder forgets the bill, nothing else.
    }
}

void TFormKc001::RKJLClick()
{
    const StockRowRef r = currentRow();
    // With HideCost set the click does nothing and shows no message, although the menu entry stays
    // enabled.
    if (!r.valid() || DM().Rights.HideCost)
        return;
    core::entryPoints().showPurchaseRecords(this, r.deptCode, r.deptName, r.goodsCode, r.goodsName);
}

void TFormKc001::XSJLClick()
{
    const StockRowRef r = currentRow();
    if (r.valid())
        core::entryPoints().showSalesRecords(this, r.deptCode, r.deptName, r.goodsCode, r.goodsName);
}

void TFormKc001::KCFBClick()
{
    const StockRowRef r = currentRow();
    // Just the goods code is passed on; the row's department plays no part in the call.
    if (r.valid())
        core::stockServices().showStockDistribution(this, r.goodsCode);
}

void TFormKc001::KCTZClick()
{
    const StockRowRef r = currentRow();
    TFormDM &dm = DM();
    // The row is tested first, so an empty grid does not lead to a question about rights.
    if (!r.valid() || core::lacksRight(this, QStringLiteral("KCTZ"), dm.Login.LoginName, dm.Rights.OtherRights, &connection()))
        return;
    // The editor takes the name before the code, for goods and department alike, the reverse of
    // the record windows above. All four are strings, so a swap would still compile.
    TFormKC_KCTZ editor(this, r.goodsName, r.goodsCode, r.deptName, r.deptCode);
    ui::dialogs().runModal(editor);
}

// ---- TFormKc003 ----

TFormKc003::TFormKc003(QWidget *parent) : business::TFormReport(stockDef("Kc003", "商品库存报警表"), parent)
{
    tbSZBL = addTool(QStringLiteral("tbSZBL"), QStringLiteral("表栏[&B]"));
    twoChoices(this, secondRow(), {"RB1", QStringLiteral("下限报警")}, {"RB2", QStringLiteral("上限报警")}, RB1, RB2);
    std::vector<ReportField> fields = goodsFields();
    fields.push_back(text("SX04", "属性4", 10, false));
    for (const auto &[name, label] : {std::pair{"MIN_KC", "最低库存"}, std::pair{"MAX_KC", "最高库存"},
                                      std::pair{"SL", "当前库存"}, std::pair{"CY", "差异数量"}})
        fields.push_back(number(name, label));
    fields.push_back(text("HWBH", "货位编号", 10));
    // Rows are identified by the goods code alone here, without the department part the other two
    // reports put into their key.
    setFields(std::move(fields), QStringLiteral("BM"));
    setPlaces(*DBGridEh1, {QStringLiteral("MIN_KC"), QStringLiteral("MAX_KC"), QStringLiteral("SL"), QStringLiteral("CY")},
              DM().Options.QtyDecimals);
    DBGridEh1->applyColumns();
    DM().ApplyGridLayout(*DBGridEh1, objectName());
    connect(tbSZBL, &QToolButton::clicked, this, [this] { DM().ShowGridSetup(*DBGridEh1, objectName()); });
    goodsPictureOnDoubleClick(this);
    refreshOnCategory(this, TreeView_LB);
}

bool TFormKc003::runReport()
{
    StockAlarmScope s;
    s.dept = chosenDept();
    s.category = chosenCategory();
    s.upper = RB2->isChecked();
    s.viewer = viewer();
    db::Dataset d(connection(), QStringLiteral("BM_SP"), {});
    LoadStockAlarm(connection(), s, d);
    takeRows(d, table());
    // Dataset row r is used as table row r, which holds because takeRows appends in dataset order
    // to a table that starts empty. The same `upper` flag has to serve the load and the
    // difference.
    for (int r = 0; r < d.rowCount(); ++r)
        table().setValue(r, QStringLiteral("CY"), StockAlarmDifference(d, r, s.upper));
    // Kept from the run, so switching the radio button afterwards does not retitle rows loaded for
    // the other limit.
    m_mode = s.upper ? QStringLiteral("上限") : QStringLiteral("下限");
    return true;
}

QString TFormKc003::outputTitle() const
{
    // After a run for the lower limit the title reads "商品库存报警表-下限".
    return def().caption + QStringLiteral("-") + m_mode;
}

// ---- TFormKc009 ----

TFormKc009::TFormKc009(QWidget *parent)
    : business::TFormReport(
          [] {
              business::ReportDef d = stockDef("Kc009", "商品退货期报警表");
              return d;
          }(),
          parent)
{
    ToolButton1 = addTool(QStringLiteral("ToolButton1"), QStringLiteral("表栏[&B]"));
    QHBoxLayout *choices = twoChoices(this, secondRow(), {"rb1", QStringLiteral("未过退货期商品")},
                                      {"rb2", QStringLiteral("已过退货期商品")}, rb1, rb2);
    CheckBox1 = new QCheckBox(QStringLiteral("限制离退货期天数<="), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    choices->addWidget(CheckBox1);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("离退货期天数"));
    Edit1->setMaximumWidth(50);
    // The limit starts with the number of days from the options, and the operator can overwrite it
    // for the next run.
    Edit1->setText(QString::number(DM().Options.ReturnAlarmDays));
    choices->addWidget(Edit1);

    std::vector<ReportField> fields{text("KEY", "", 1, false), text("BMBM", "部门编码", 8, false)};
    for (ReportField &f : goodsFields())
        fields.push_back(std::move(f));
    for (const auto &[name, label] : {std::pair{"KCSL", "数量"}, std::pair{"PRICE", "定价"}, std::pair{"CBJJ", "成本均价"},
                                      std::pair{"KCJE", "库存金额"}})
        fields.push_back(number(name, label));
    fields.push_back(text("RKRQ", "入库日期", 10));
    fields.push_back(text("THQZ", "退货期至", 10));
    fields.push_back({QStringLiteral("THTS"), QStringLiteral("退货天数"), FieldKind::Integer, 6, true});
    fields.push_back({QStringLiteral("SYTS"), QStringLiteral("剩余天数"), FieldKind::Integer, 6, true});
    fields.push_back(text("HWBH", "货位编号", 10));
    fields.push_back(text("DWMC", "供货商", 20));
    setFields(std::move(fields), QStringLiteral("KEY"));
    const auto &o = DM().Options;
    setPlaces(*DBGridEh1, {QStringLiteral("KCSL")}, o.QtyDecimals);
    setPlaces(*DBGridEh1, {QStringLiteral("PRICE"), QStringLiteral("CBJJ")}, o.PriceDecimals);
    // Both are declared as text fields, so the date flag has to be set on their columns
    // separately.
    for (const char *f : {"RKRQ", "THQZ"})
        DBGridEh1->editColumn(DBGridEh1->columnOfField(QLatin1String(f))).date = true;
    DBGridEh1->editColumn(DBGridEh1->columnOfField(QStringLiteral("BM"))).footer = ui::FooterKind::Text;
    // The grid adds up this column itself, unlike the stock list, whose totals are passed in as
    // text.
    DBGridEh1->editColumn(DBGridEh1->columnOfField(QStringLiteral("KCJE"))).footer = ui::FooterKind::Sum;
    DBGridEh1->applyColumns();
    DBGridEh1->setFooterText(QStringLiteral("BM"), QStringLiteral("合  计"));
    // The layout key is a fixed text here, not objectName(); the column setup in the next line has
    // to use the same one.
    DM().ApplyGridLayout(*DBGridEh1, QStringLiteral("KC009"));
    connect(ToolButton1, &QToolButton::clicked, this, [this] { DM().ShowGridSetup(*DBGridEh1, QStringLiteral("KC009")); });
    goodsPictureOnDoubleClick(this);
    refreshOnCategory(this, TreeView_LB);
}

TFormKc009 *TFormKc009::CreateAlarm(QWidget *owner)
{
    // The start shows the report only to an operator who may open it; the
    // others are not told of it at every login.
    if (!core::holdsMenuRight(QStringLiteral("KC_THQBJ")))
        return nullptr;
    // The right has just been tested above, so openWindow is told not to ask again. The cast gives
    // null both when no window was opened and when it is of another class.
    auto *w = dynamic_cast<TFormKc009 *>(core::openWindow(QStringLiteral("Kc009"), owner, core::RightCheck::CheckedByCaller).window);
    if (!w)
        return nullptr;
    // Set before the run, so the flag already holds while the report is being loaded.
    w->m_byAlarm = true;
    w->tbHZClick();
    return w;
}

bool TFormKc009::runReport()
{
    ReturnAlarmScope s;
    s.dept = chosenDept();
    s.category = chosenCategory();
    s.past = rb2->isChecked();
    s.limitDays = CheckBox1->isChecked();
    // Text that is not a number becomes 0. The value is passed even with the box unticked;
    // limitDays tells whether it applies.
    s.days = core::StrToIntOr0(Edit1->text());
    // The server's date comes first, so a wrong clock on the workstation does not shift the
    // deadlines; the local date is only the fallback.
    s.today = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    s.viewer = viewer();
    db::Dataset d(connection(), QStringLiteral("KC_KCDTB"), {});
    LoadReturnAlarm(connection(), s, d);
    takeRows(d, table());
    // Same key as in the stock list: department and goods code with a line break between them.
    for (int r = 0; r < table().rowCount(); ++r)
        table().setValue(r, QStringLiteral("KEY"),
                         table().value(r, QStringLiteral("BMBM")).toString() + QLatin1Char('\n') + table().value(r, QStringLiteral("BM")).toString());
    // With all departments and the first choice the title is "商品退货期报警表(未过退货期商品)"; a chosen
    // department's name goes in front.
    const QString dept = s.dept == QLatin1String("%") ? QString() : DBLookupComboboxEh_BM->currentText().trimmed();
    m_title = dept + QStringLiteral("商品退货期报警表") + QStringLiteral("(") + (s.past ? rb2->text() : rb1->text())
              + QStringLiteral(")");
    return true;
}

ReturnAlarmScope returnAlarmAtStart()
{
    const TFormDM &dm = DM();
    // Builds a scope without a window. Department, category, `past` and `limitDays` are not set
    // here and keep the defaults of ReturnAlarmScope, while days and date are found the same way
    // as in a freshly opened report.
    ReturnAlarmScope s;
    s.days = dm.Options.ReturnAlarmDays;
    s.today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    s.viewer = viewer();
    return s;
}

} // namespace stock
