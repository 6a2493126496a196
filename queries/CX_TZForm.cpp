/*
 * Shows the stock ledger of one goods for a department and a date range, with a searchable goods
 * list on the left and the ledger on the right. runReport collects the choices, has buildLedger
 * compute the result and copies its rows into the report table. The result stays in m_ledger,
 * which the page footer, the row filter and both repair commands read afterwards, so they act on
 * the last run and not on what the controls show now. One repair writes the ledger's closing stock
 * back, the other gives a document a new average cost and runs the ledger again.
 */
#include "CX_TZForm.h"

#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/PartnerPosting.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>

namespace queries {

namespace {

using business::FieldKind;
using business::ReportField;

// Filling the search field list and opening the goods both take these three captions, so the
// chosen search text and the query work from the same names.
QStringList attrCaptions()
{
    QStringList out;
    for (int i = 0; i < 3; ++i)
        out << DM().Options.GoodsAttrCaption[std::size_t(i)];
    return out;
}

// The field names are the link to the rest of the form: runReport fills cells by them, the click
// handlers read LX, ID and CBJJ, and extraCostColumns lists some of them. Rename one and all these
// places must follow.
std::vector<ReportField> ledgerFields()
{
    auto n = [](const char *name, const char *label) { return ReportField{QLatin1String(name), QString::fromUtf8(label), FieldKind::Number, 10}; };
    auto t = [](const char *name, const char *label, int width) {
        return ReportField{QLatin1String(name), QString::fromUtf8(label), FieldKind::Text, width};
    };
    return {ReportField{QStringLiteral("SORT"), QStringLiteral("SORT"), FieldKind::Integer, 4, false},
            t("RQ", "单据日期", 10),
            t("LX", "单据类型", 10),
            t("ID", "单据编号", 16),
            t("ZY", "摘要", 20),
            n("RKSL", "增加|数量"),
            n("RKDJ", "增加|单价"),
            n("RKJE", "增加|金额"),
            n("CKSL", "减少|数量"),
            n("CKDJ", "减少|单价"),
            n("CKJE", "减少|金额"),
            n("JCSL", "结存|数量"),
            n("CBJJ", "结存|均价"),
            n("JCJE", "结存|金额"),
            t("JBRMC", "经办人", 10)};
}

// An absent figure becomes a null cell instead of 0. tbUpdateCBClick depends on the difference
// when it proposes a cost.
QVariant opt(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

ui::DataGridColumn goodsColumn(const char *field, const QString &title)
{
    ui::DataGridColumn c;
    c.column.field = QString::fromLatin1(field);
    c.column.title = title;
    c.column.readOnly = true;
    return c;
}

} // namespace

// Reworks the base report's controls, then adds the goods list and its search. The order counts:
// the dataset is opened before the grid gets it, and the signals are connected last, so filling
// the controls does not start searches through them.
TFormCX_TZ::TFormCX_TZ(QWidget *parent)
    : TFormReport(
          [] {
              // The definition is built in a lambda because the base constructor needs it
              // complete, before this class's own body runs.
              business::ReportDef d;
              d.code = QStringLiteral("CX_TZ");
              d.caption = QStringLiteral("商品进销存台帐");
              d.landscape = true;
              d.paper = 8;
              d.titleAlign = 1;
              d.deptLabel = QStringLiteral("部门：");
              return d;
          }(),
          parent)
{
    TFormDM &dm = DM();
    setWindowTitle(def().caption);
    // Sections keep no stock of their own: the chooser offers stock departments only.
    DBLookupComboboxEh_BM->clear();
    // "全部" carries the value %, which tbUpdateKCClick later recognises as "no single department".
    DBLookupComboboxEh_BM->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    {
        db::Dataset list(dm.MainConnection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        dm.OpenDeptList(list, true, true, QString());
        for (int r = 0; r < list.rowCount(); ++r)
            DBLookupComboboxEh_BM->addItem(list.value(r, QStringLiteral("MC")).toString(), list.value(r, QStringLiteral("BM")));
    }
    // The server's date is preferred to the workstation's. The default range runs from the first
    // of that month to the day itself, for example 2024-03-01 to 2024-03-15.
    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);

    tbUpdateKC = addTool(QStringLiteral("tbUpdateKC"), QStringLiteral("更新库存[&U]"));
    tbUpdateCB = addTool(QStringLiteral("tbUpdateCB"), QStringLiteral("重摊成本[&C]"));
    // 汇总 打印 导出 更新库存 重摊成本 退出
    moveToolBefore(tbPrint, tbDC);
    // Both buttons are placed in front of tbExit, so moving tbUpdateKC first and tbUpdateCB second
    // leaves them in that order.
    moveToolBefore(tbUpdateKC, tbExit);
    moveToolBefore(tbUpdateCB, tbExit);
    connect(tbUpdateKC, &QToolButton::clicked, this, &TFormCX_TZ::tbUpdateKCClick);
    connect(tbUpdateCB, &QToolButton::clicked, this, &TFormCX_TZ::tbUpdateCBClick);

    ComboBox_FilterItems = new QComboBox(this);
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    BLL_1::FillGoodsSearchFields(ComboBox_FilterItems, attrCaptions());
    Edit_FilterContent = new QLineEdit(this);
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The upper bound must agree with the steps buildLedger reports and with the 14 that runReport
    // sets at the end.
    ProgressBar1->setRange(0, 14);
    ProgressBar1->setValue(0);
    secondRow()->insertWidget(0, new QLabel(QStringLiteral("商品查找："), this));
    secondRow()->insertWidget(1, ComboBox_FilterItems);
    secondRow()->insertWidget(2, Edit_FilterContent);
    secondRow()->addWidget(ProgressBar1);

    auto *split = new QSplitter(this);
    DBGridEh_Goods = new ui::DataGrid(split);
    DBGridEh_Goods->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh_Goods->setToolTip(QStringLiteral("双击查询"));
    DBGridEh_Goods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_Goods->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The ledger grid leaves the base layout before it moves into the splitter; the splitter then
    // takes its place in the row. It is added second, so index 1 in the stretch factor below means
    // the ledger.
    bodyRow()->removeWidget(grid());
    split->addWidget(DBGridEh_Goods);
    split->addWidget(grid());
    split->setStretchFactor(1, 3);
    // The goods list is a chooser: the ledger takes the width.
    split->setSizes({220, 1200});
    bodyRow()->addWidget(split, 1);
    grid()->setObjectName(QStringLiteral("DBGridEh2"));
    grid()->setToolTip(QStringLiteral("双击 － 打开单据"));

    m_goods = std::make_unique<db::Dataset>(dm.MainConnection, QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
    BLL_1::OpenGoods(dm.MainConnection, *m_goods, attrCaptions(), ComboBox_FilterItems->currentText(), QString());
    DBGridEh_Goods->setDataset(*m_goods, {goodsColumn("BM", QStringLiteral("商品编码")), goodsColumn("MC", QStringLiteral("商品名称")),
                                          goodsColumn("SX01", QStringLiteral("SX01")), goodsColumn("SX02", QStringLiteral("SX02")),
                                          goodsColumn("JLDW", QStringLiteral("单位"))});
    dm.ApplyFieldFormats(*DBGridEh_Goods);
    // Preselecting the first goods lets a summary run at once, since runReport refuses without a
    // current row.
    if (m_goods->rowCount() > 0)
        DBGridEh_Goods->setCurrentIndex(DBGridEh_Goods->model()->index(0, 0));

    setFields(ledgerFields(), QStringLiteral("ID"));
    // With ForcePaging set, typing does not query the goods; the search then waits for Enter,
    // which is connected separately below.
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, [this] {
        if (!DM().Options.ForcePaging)
            Edit_FilterContentChange();
    });
    connect(Edit_FilterContent, &QLineEdit::returnPressed, this, &TFormCX_TZ::Edit_FilterContentChange);
    // A text typed for one search field is dropped when another is chosen. Clearing a non-empty
    // text fires textChanged, so the list is also reloaded unless ForcePaging is set.
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] { Edit_FilterContent->clear(); });
    connect(DBGridEh_Goods, &QAbstractItemView::doubleClicked, this, &TFormReport::tbHZClick);
    connect(grid(), &QAbstractItemView::doubleClicked, this, &TFormCX_TZ::DBGridEh2DblClick);
}

TFormCX_TZ::~TFormCX_TZ() = default;

// Reopens the same dataset the goods grid is bound to, with the current field and text, and moves
// to the first hit so that the next summary has a goods to work on.
void TFormCX_TZ::Edit_FilterContentChange()
{
    BLL_1::OpenGoods(DM().MainConnection, *m_goods, attrCaptions(), ComboBox_FilterItems->currentText(),
                     Edit_FilterContent->text());
    if (m_goods->rowCount() > 0)
        DBGridEh_Goods->setCurrentIndex(DBGridEh_Goods->model()->index(0, 0));
}

void TFormCX_TZ::showGoods(const QString &code)
{
    // The search field must be switched before the text is set, because a change of field clears
    // the text.
    const int i = ComboBox_FilterItems->findText(QStringLiteral("编码"));
    if (i >= 0)
        ComboBox_FilterItems->setCurrentIndex(i);
    Edit_FilterContent->setText(code);
    // Called directly because setText alone may not search: it emits nothing when the text is
    // unchanged, and with ForcePaging the textChanged handler does nothing.
    Edit_FilterContentChange();
}

// Translates the grid's current row into a row of the data, which can differ from the position on
// screen. Returns -1 when no row is current, and callers must test for it before reading cells.
int TFormCX_TZ::currentLedgerRow() const
{
    const QModelIndex i = grid()->currentIndex();
    return i.isValid() ? grid()->datasetRow(i.row()) : -1;
}

// Returns false only when no goods is selected or its code is empty. A refused range still counts
// as a run: the message is passed to refuseRun and the result is true.
bool TFormCX_TZ::runReport()
{
    const QModelIndex gi = DBGridEh_Goods->currentIndex();
    const int g = gi.isValid() ? DBGridEh_Goods->datasetRow(gi.row()) : -1;
    if (g < 0 || m_goods->value(g, QStringLiteral("BM")).toString().isEmpty())
        return false; // the previous ledger stays
    TFormDM &dm = DM();
    LedgerQuery q;
    q.goods = m_goods->value(g, QStringLiteral("BM")).toString();
    q.dept = chosenDept();
    q.from = fromDate();
    q.to = toDate();
    q.loginName = dm.Login.LoginName;
    q.deptRights = dm.Rights.DeptRights;
    q.priceDecimals = dm.Options.PriceDecimals;
    ProgressBar1->setValue(0);
    // Replaces the whole previous result, including the department, goods and range that the
    // repair commands and the page footer use later.
    m_ledger = buildLedger(connection(), q, [this](int step) { ProgressBar1->setValue(step); });
    // Code and name are kept from the moment of the run, so the page header still fits the ledger
    // after another goods is selected in the list.
    m_goodsCode = q.goods;
    m_goodsName = m_goods->value(g, QStringLiteral("MC")).toString();
    business::ReportTable &t = table();
    // Every ledger row is appended, in order and without gaps, even those not to be shown:
    // rowShown uses the table's row number as an index into m_ledger.rows.
    for (const LedgerRow &r : m_ledger.rows) {
        const int row = t.appendRow();
        t.setValue(row, QStringLiteral("SORT"), r.SORT);
        // Only the date part is put in the table; the time of day stays in m_ledger.
        t.setValue(row, QStringLiteral("RQ"), r.RQ.date().toString(QStringLiteral("yyyy-MM-dd")));
        t.setValue(row, QStringLiteral("LX"), r.LX);
        t.setValue(row, QStringLiteral("ID"), r.ID);
        t.setValue(row, QStringLiteral("ZY"), r.ZY);
        t.setValue(row, QStringLiteral("RKSL"), opt(r.RKSL));
        t.setValue(row, QStringLiteral("RKDJ"), opt(r.RKDJ));
        t.setValue(row, QStringLiteral("RKJE"), opt(r.RKJE));
        t.setValue(row, QStringLiteral("CKSL"), opt(r.CKSL));
        t.setValue(row, QStringLiteral("CKDJ"), opt(r.CKDJ));
        t.setValue(row, QStringLiteral("CKJE"), opt(r.CKJE));
        t.setValue(row, QStringLiteral("JCSL"), opt(r.JCSL));
        t.setValue(row, QStringLiteral("CBJJ"), opt(r.CBJJ));
        t.setValue(row, QStringLiteral("JCJE"), opt(r.JCJE));
        t.setValue(row, QStringLiteral("JBRMC"), r.JBRMC);
    }
    ProgressBar1->setValue(14);
    // A refused range shows the empty ledger with its message.
    if (!m_ledger.refusal.isEmpty())
        refuseRun(m_ledger.refusal);
    return true;
}

// The ledger itself decides which of its rows are visible. A row number beyond its last row counts
// as shown, which also keeps the index within the vector.
bool TFormCX_TZ::rowShown(int row) const
{
    return row < int(m_ledger.rows.size()) ? m_ledger.rows[std::size_t(row)].shown : true;
}

QString TFormCX_TZ::pageHeader() const
{
    return QStringLiteral("商品编码：") + m_goodsCode + QStringLiteral("  商品名称：") + m_goodsName;
}

QString TFormCX_TZ::pageFooter() const
{
    // The range the balances were counted over, as the last summary ran it.
    const QString f = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    return QStringLiteral("日期:") + m_ledger.start.toString(f) + QStringLiteral("至") + m_ledger.end.toString(f);
}

// Lists the unit price, average and amount columns by field name; the quantities RKSL, CKSL and
// JCSL are not among them. A new price or amount column in ledgerFields needs a decision here too.
QString TFormCX_TZ::extraCostColumns() const
{
    return QStringLiteral("RKDJ,RKJE,CKDJ,CKJE,CBJJ,JCJE");
}

// The document is identified by type caption and number together, both read from the visible
// table, to which currentLedgerRow's result belongs.
void TFormCX_TZ::DBGridEh2DblClick()
{
    const int row = currentLedgerRow();
    if (row < 0)
        return;
    TFormDM &dm = DM();
    core::openDocument(dm.Login, dm.MainConnection, shown().value(row, QStringLiteral("LX")).toString(),
                       shown().value(row, QStringLiteral("ID")).toString(), this);
}

void TFormCX_TZ::tbUpdateKCClick()
{
    TFormDM &dm = DM();
    // The right is asked for last, so without a built, non-empty ledger the click ends quietly
    // before any check of rights.
    if (!m_ledger.built || m_ledger.rows.empty() || dm.LacksRight(this, QStringLiteral("KCTZ")))
        return;
    // Tests the department the ledger was built for, not the one now chosen. A ledger over all
    // departments has no single one whose stock its balances could update, so choosing a
    // department also calls for a new summary.
    if (m_ledger.dept == QLatin1String("%")) {
        BLL_2::ShowMsg(this, QStringLiteral("请先选择具体的[部门]作为汇总条件！"));
        return;
    }
    if (!ui::askYesNo(this, QStringLiteral("您确信要以台帐中的结存数量.均价.金额更新库存明细(动态)表吗?")))
        return;
    RepairResult r;
    try {
        const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
        // Writes from the ledger held in memory; it is not rebuilt here, so the figures are those
        // of the last summary.
        r = updateStockFromLedger(dm.MainConnection, m_ledger, today, dm.Options.PriceDecimals);
    } catch (const std::exception &e) {
        // A database error brings its own message; any other exception offers only what(), read as
        // UTF-8.
        const auto *d = dynamic_cast<const db::DbError *>(&e);
        BLL_2::ShowMsgReason(this, QStringLiteral("更新库存失败！"), d ? d->message() : QString::fromUtf8(e.what()));
        return;
    }
    // There are three outcomes: a message is shown as it is, a write without a message reports
    // success, and neither of the two ends silently.
    if (!r.message.isEmpty())
        BLL_2::ShowMsg(this, r.message);
    else if (r.written)
        BLL_2::ShowMsg(this, QStringLiteral("更新库存成功！"), QStringLiteral("提示："), ui::Icon::Information);
}

// Runs through checks, a proposed price, the posting and a fresh ledger. Each check returns before
// anything is written, and the posting uses the goods of the last run, m_ledger.goods, not the one
// now selected in the list.
void TFormCX_TZ::tbUpdateCBClick()
{
    TFormDM &dm = DM();
    if (!m_ledger.built || shown().rowCount() == 0 || dm.LacksRight(this, QStringLiteral("KCTZ")))
        return;
    const int row = currentLedgerRow();
    if (row < 0)
        return;
    const QString caption = shown().value(row, QStringLiteral("LX")).toString();
    const QString id = shown().value(row, QStringLiteral("ID")).toString();
    // Maps the shown type caption to a table prefix; an empty result means the type cannot be
    // reapportioned. The prefix is joined into the SQL below, so it has to come from this mapping
    // and not from cell text.
    const QString kind = reapportionKind(caption);
    if (kind.isEmpty()) {
        BLL_2::ShowMsg(this, reapportionOnlyText());
        return;
    }
    // Any kind but QCKCD is looked up in its _ZB table, and a non-blank PZH there stops the
    // command. The document number is bound as a value.
    if (kind != QLatin1String("QCKCD")) {
        const QString pzh =
            dm.MainConnection.scalar(QStringLiteral("select PZH from ") + kind + QStringLiteral("_ZB where ID=?"), {id}).toString();
        if (!pzh.trimmed().isEmpty()) {
            BLL_2::ShowMsg(this, bookedText());
            return;
        }
    }
    // The average before this document: the row just above, else its own.
    const QVariant proposal = shown().value(row > 0 ? row - 1 : row, QStringLiteral("CBJJ"));
    // A null average leaves the input empty instead of offering 0. The max keeps a negative
    // setting from reaching the formatter; with 4 decimals, 12.5 is offered as 12.5000.
    QString text = proposal.isNull() ? QString() : QString::number(proposal.toDouble(), 'f', std::max(0, dm.Options.PriceDecimals));
    // text goes in as the proposal and comes back as the operator's entry; giving up the input
    // ends the command with nothing changed.
    if (!ui::dialogs().inputText(this, QStringLiteral("重新分摊成本"), QStringLiteral("请输入新分摊的成本均价："), false, text))
        return;
    double cost = 0;
    if (!BLL_2::TryStrToFloat(this, text, QStringLiteral("成本均价"), cost))
        return;
    try {
        reapportionCost(dm.MainConnection, {kind, id, m_ledger.goods, cost}, dm.Options.PriceDecimals);
    } catch (const core::PostingRefused &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("重新分摊成本失败！"), e.message());
        return;
    } catch (const std::exception &e) {
        const auto *d = dynamic_cast<const db::DbError *>(&e);
        BLL_2::ShowMsgReason(this, QStringLiteral("重新分摊成本失败！"), d ? d->message() : QString::fromUtf8(e.what()));
        return;
    }
    BLL_2::ShowMsg(this, QStringLiteral("重新分摊成本成功！"), QStringLiteral("提示："), ui::Icon::Information);
    // The new run rebuilds the rows, so the old row number may no longer point at the document. It
    // is searched again by caption and number, the number regardless of case, and viewRow turns
    // the table row back into a grid row.
    tbHZClick();
    for (int r = 0; r < shown().rowCount(); ++r)
        if (shown().value(r, QStringLiteral("LX")).toString() == caption
            && shown().value(r, QStringLiteral("ID")).toString().compare(id, Qt::CaseInsensitive) == 0) {
            grid()->setCurrentIndex(grid()->model()->index(grid()->viewRow(r), 1));
            break;
        }
}

} // namespace queries
