/*
 * Builds the stocktake window on the shared bill form and joins it to StocktakeService, which owns
 * the lines and their arithmetic. Lines come from the preparation sheet, from the department's
 * stock rows or from the goods search; both generations run through generate(), with one gate and
 * one question before existing lines are replaced. The FLAG tick decides what counts: footer sums
 * and output take only lines marked "T". A typed count reaches the service through the dataset's
 * valueChanged signal, and m_recalc turns that path off while code fills the lines.
 */
#include "KC_PDDForm.h"

#include "KC_LPMXForm.h"
#include "KC_PdzbbForm.h"
#include "StockBills.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>

namespace stock {

using business::parts::column;

TFormKC_PDD::TFormKC_PDD(QWidget *parent, business::DocumentSession *session)
    : StockBillForm(
          session, [](business::DocumentSession &s) { return std::make_unique<StocktakeService>(s); }, parent)
{
    business::DocumentSession &s = this->session();
    CheckBox_Veryfy = new QCheckBox(QStringLiteral("[审核通过]时先验证[帐面数量]是否变化"), this);
    CheckBox_Veryfy->setObjectName(QStringLiteral("CheckBox_Veryfy"));
    // Set before the toggled handler is connected, so this doesn't reach the service; afterOpen
    // and beforeAudit copy the state over.
    CheckBox_Veryfy->setChecked(true);
    headerArea()->addWidget(CheckBox_Veryfy);

    auto *ways = new QHBoxLayout;
    headerArea()->addLayout(ways);
    auto *one = new QGroupBox(QStringLiteral("盘点方式一"), this);
    auto *oneRow = new QHBoxLayout(one);
    btPdzbb = new QPushButton(QStringLiteral("<1> 登记盘点准备表"), one);
    btPdzbb->setObjectName(QStringLiteral("btPdzbb"));
    btGenerate1 = new QPushButton(QStringLiteral("<2> 根据盘点准备表生成盘点单明细"), one);
    btGenerate1->setObjectName(QStringLiteral("btGenerate1"));
    oneRow->addWidget(btPdzbb);
    oneRow->addWidget(btGenerate1);
    ways->addWidget(one);
    auto *two = new QGroupBox(QStringLiteral("盘点方式二"), this);
    auto *twoRow = new QHBoxLayout(two);
    twoRow->addWidget(new QLabel(QStringLiteral("商品类别"), two));
    DBLookupComboboxEh_LB = new QComboBox(two);
    DBLookupComboboxEh_LB->setObjectName(QStringLiteral("DBLookupComboboxEh_LB"));
    fillCategoryBox(*s.connection, *DBLookupComboboxEh_LB);
    twoRow->addWidget(DBLookupComboboxEh_LB);
    CheckBox_FKC = new QCheckBox(QStringLiteral("含负库存商品"), two);
    CheckBox_FKC->setObjectName(QStringLiteral("CheckBox_FKC"));
    // Restored before the toggled handler is connected, so reading the remembered choice doesn't
    // write it back. With nothing remembered the box starts unticked.
    CheckBox_FKC->setChecked(remembered(QStringLiteral("Show_FKC"), QStringLiteral("0")) == QLatin1String("1"));
    twoRow->addWidget(CheckBox_FKC);
    twoRow->addWidget(new QLabel(QStringLiteral("货位编号："), two));
    Edit_HWBH = new QLineEdit(two);
    Edit_HWBH->setObjectName(QStringLiteral("Edit_HWBH"));
    Edit_HWBH->setMaxLength(10);
    Edit_HWBH->setMaximumWidth(90);
    twoRow->addWidget(Edit_HWBH);
    btGenerate2 = new QPushButton(QStringLiteral("<2> 根据库存帐面数据生成盘点单明细"), two);
    btGenerate2->setObjectName(QStringLiteral("btGenerate2"));
    twoRow->addWidget(btGenerate2);
    ways->addWidget(two);
    ways->addStretch();

    BitBtn1 = new QPushButton(QStringLiteral("全选"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("全撤"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    sbLPSP = new QToolButton(this);
    sbLPSP->setObjectName(QStringLiteral("sbLPSP"));
    sbLPSP->setText(QStringLiteral("漏盘商品[&L]"));
    bottomArea()->insertWidget(0, BitBtn1);
    bottomArea()->insertWidget(1, BitBtn2);
    bottomArea()->insertWidget(2, sbLPSP);
    for (QWidget *w : std::initializer_list<QWidget *>{btPdzbb, btGenerate1, btGenerate2, BitBtn1, BitBtn2})
        w->setProperty("tag", 9);

    connect(btPdzbb, &QPushButton::clicked, this, &TFormKC_PDD::btPdzbbClick);
    connect(btGenerate1, &QPushButton::clicked, this, &TFormKC_PDD::btGenerate1Click);
    connect(btGenerate2, &QPushButton::clicked, this, &TFormKC_PDD::btGenerate2Click);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Choice(true); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Choice(false); });
    connect(sbLPSP, &QToolButton::clicked, this, &TFormKC_PDD::sbLPSPClick);
    connect(CheckBox_FKC, &QCheckBox::toggled, this,
            [this](bool on) { setRemembered(QStringLiteral("Show_FKC"), on ? QStringLiteral("1") : QStringLiteral("0")); });
    connect(CheckBox_Veryfy, &QCheckBox::toggled, this, [this](bool on) { bill().verifyBook = on; });

    const core::AccountSetOptions &o = s.options;
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    // These indexes rely on the order in which goodsColumns returns its columns; a change there
    // moves the titles and the footer word to other columns.
    cols[0] = column("NB", "序号", true);
    cols[2].column.title = QStringLiteral("商品条码");
    cols[1].footerText = QStringLiteral("合计"); // the stocktake's own words
    auto tick = column("FLAG", "选择", false);
    tick.column.tick = true;
    cols.insert(cols.end(), {column("ZMSL", "帐面数量", true, o.QtyDecimals),
                             column("SPSL", "实盘数量", false, o.QtyDecimals),
                             column("SL", "盈亏数量", true, o.QtyDecimals, ui::FooterKind::Sum),
                             column("DJ", "单价", false, 3), column("JE", "盈亏金额", false, 2, ui::FooterKind::Sum),
                             column("KCJE", "库存金额", true, 2), column("HWBH", "货位编号", true), tick});
    finishStockSetup(cols);
    // The sums are of the selected lines.
    DBGridEh1->footerRows = [this](int r) {
        return bill().lines()->value(r, QStringLiteral("FLAG")).toString() == QLatin1String("T");
    };
    connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { DBGridEh1->sortByColumn(section); });
    // A count typed in the goods search selects its line like one typed here.
    db::Dataset *lines = bill().lines();
    // Looked up once and captured by value, so the handler is right only as long as the dataset
    // keeps its column order.
    const int spsl = lines->columnIndex(QStringLiteral("SPSL"));
    connect(lines, &db::Dataset::valueChanged, this, [this, spsl](int row, int col) {
        if (m_recalc && col == spsl) {
            // lineChanged writes FLAG, SL and JE into the same dataset, so the handler is shut
            // while it runs and opened again afterwards.
            m_recalc = false;
            bill().lineChanged(row, QStringLiteral("SPSL"));
            m_recalc = true;
        }
    });
}

business::GoodsSearch TFormKC_PDD::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    return bill().goodsSearch(text, mode);
}

// fillLine writes SPSL itself. With m_recalc on, that write would start the valueChanged handler
// halfway through, before the price of the new goods is in the line.
void TFormKC_PDD::fillGoodsLine(int row, const db::Dataset &goods, int goodsRow)
{
    m_recalc = false;
    bill().fillLine(row, goods, goodsRow);
    m_recalc = true;
}

// Of the fields that pass on from here only DJ has an effect in the service, where it gives a new
// JE; a typed JE stands as it is.
void TFormKC_PDD::lineFieldChanged(int row, const QString &field)
{
    if (field == QLatin1String("SPSL"))
        return; // the dataset's change already did it
    bill().lineChanged(row, field);
}

// Clears the lines without asking, unlike a new generation, and redoes the totals even when there
// was nothing to clear.
void TFormKC_PDD::departmentChosen()
{
    // Lines belong to the stock of the department they were made for.
    if (bill().lines())
        bill().clearLines();
    RecalcTotals();
}

// The tick belongs to the window and not to the bill, so it is handed to the service again for
// each bill opened.
void TFormKC_PDD::afterOpen()
{
    StockBillForm::afterOpen();
    bill().verifyBook = CheckBox_Veryfy->isChecked();
}

// Takes the box's state at the last moment, so that stockSteps checks the book quantities or not
// as the user sees it. It never stops the action, and the direction doesn't matter here because
// stockSteps ignores verifyBook unless it is auditing.
bool TFormKC_PDD::beforeAudit(bool)
{
    bill().verifyBook = CheckBox_Veryfy->isChecked();
    return true;
}

int TFormKC_PDD::goodsSearchMode() const
{
    // The cast is there only because bill() is not const; nothing is changed through it.
    return const_cast<TFormKC_PDD *>(this)->bill().isAudited() ? 0 : 1;
}

void TFormKC_PDD::afterGoodsSearch()
{
    if (!bill().isAudited())
        DBGridEh1->setFocus();
    RecalcTotals();
}

// With no line ticked this gives an empty list, not an absent one, so the result still says that
// no line is to be put out.
std::optional<std::vector<int>> TFormKC_PDD::outputLines()
{
    std::vector<int> rows;
    const db::Dataset &l = *bill().lines();
    for (int r = 0; r < l.rowCount(); ++r)
        if (l.value(r, QStringLiteral("FLAG")).toString() == QLatin1String("T"))
            rows.push_back(r);
    return rows;
}

// The order matters to the user: missing company data is reported even when no bill is open, a
// closed or audited bill then stops silently, and the department is asked for last.
bool TFormKC_PDD::generationGate()
{
    const core::AccountSetOptions &o = session().options;
    if (o.CompanyFullName.isEmpty() || o.CompanyAddress.isEmpty() || o.CompanyPhone.isEmpty()) {
        BLL_2::ShowMsg(this, texts::companyDataMissing());
        return false;
    }
    StocktakeService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return false;
    // The department is checked in the header and not in the box, so what is typed in the window
    // must be written there first.
    writeHeaderFromWindow();
    if (BLL_2::RequireText(this, s.headerValue(QStringLiteral("BMBM")).toString(), QStringLiteral("部门"))) {
        DBLookupComboboxEh_BM->setFocus();
        return false;
    }
    return true;
}

// An empty bill has nothing to lose and is not asked about; otherwise only an explicit Yes lets
// the lines be replaced.
bool TFormKC_PDD::mayRegenerate()
{
    return bill().lines()->rowCount() == 0
           || BLL_2::ShowMsg(this, texts::confirmRegenerate(), QStringLiteral("提示："), ui::Icon::Question,
                             ui::Buttons::YesNo, ui::Button::No)
                  == ui::Button::Yes;
}

// The sheet is kept per department, which is why the gate has to find one first. Closing the sheet
// makes no lines; that takes btGenerate1 afterwards.
void TFormKC_PDD::btPdzbbClick()
{
    if (!generationGate())
        return;
    TFormKC_Pdzbb sheet(this, bill().headerValue(QStringLiteral("BMMC")).toString(), bill().stockDept(), &session());
    ui::dialogs().runModal(sheet);
}

// Runs one of the two generations under a wait cursor. The result keeps three cases apart: -1 when
// stopped or failed, 0 when it ran and made no line, otherwise the number of lines.
int TFormKC_PDD::generate(const std::function<int()> &make)
{
    if (!generationGate() || !mayRegenerate())
        return -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int made = -1;
    // The lines are written complete with their differences, so the handler for typed counts must
    // not work on them while they are half filled.
    m_recalc = false;
    try {
        made = make();
    } catch (const db::DbError &e) {
        // Put back on the failure path too: left off, counts typed later would no longer select
        // their line or update SL and JE.
        m_recalc = true;
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, QStringLiteral("生成失败！"), e.message());
        return -1;
    }
    m_recalc = true;
    QApplication::restoreOverrideCursor();
    setCurrentLine(0);
    RecalcTotals();
    return made;
}

void TFormKC_PDD::btGenerate1Click()
{
    // Exactly 0 means the sheet was read and no count differed from the book. A stop or a failure
    // gives -1 and must not bring the congratulation.
    if (generate([this] { return bill().generateFromSheet(); }) == 0)
        BLL_2::ShowMsg(this, texts::allCountsEqual(), QStringLiteral("提示："), ui::Icon::Information);
}

void TFormKC_PDD::btGenerate2Click()
{
    StockRowFilter f;
    f.category = DBLookupComboboxEh_LB->currentData().toString();
    f.withNegative = CheckBox_FKC->isChecked();
    f.location = Edit_HWBH->text();
    // The filter is copied into the call. The result is not looked at, so a filter that matches no
    // stock row leaves an empty bill without a message.
    generate([this, f] { return bill().generateFromStock(f); });
}

// Only the ticks change, not the figures, yet the totals must be redone because they cover ticked
// lines alone.
void TFormKC_PDD::Choice(bool on)
{
    if (!bill().isOpen() || bill().isAudited())
        return;
    bill().selectAll(on);
    RecalcTotals();
}

void TFormKC_PDD::sbLPSPClick()
{
    StocktakeService &s = bill();
    if (!s.isOpen())
        return;
    // The list window compares stock with the lines stored in the database under this number. A
    // new bill has none there, and changes not yet saved don't show in the list.
    if (s.isNew()) {
        BLL_2::ShowMsg(this, texts::saveFirst());
        return;
    }
    TFormKC_LPMX window(this, 0, s.stockDept(), s.number(), &session());
    ui::dialogs().runModal(window);
}

bool TFormKC_PDD::kindHotKey(int action)
{
    if (action == 301)
        return false; // no barcode field
    return StockBillForm::kindHotKey(action);
}

void registerStocktake()
{
    core::registerWindow(business::documentWindowEntry(stocktakeDef(), [](QWidget *parent) { return new TFormKC_PDD(parent); }));
}

} // namespace stock
