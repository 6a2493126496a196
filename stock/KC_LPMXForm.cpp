/*
 * Lists goods that have a stock row in one department but are absent from a stocktake or its
 * preparation sheet, and lets the user export or print them. The constructor loads the dataset
 * with its columns and no rows, so the grid opens empty; tbHZClick then runs the same query with
 * the location and category set in the window. Mode, department and stocktake number come from the
 * caller and stay fixed. Grid, export and print all read the one dataset m_list, and printing
 * waits for m_built, which a successful run sets.
 */
#include "KC_LPMXForm.h"

#include "KC_PDDService.h"
#include "StockBillForm.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/NumberEntry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace stock {

TFormKC_LPMX::TFormKC_LPMX(QWidget *owner, int mode, const QString &stockDept, const QString &stocktake,
                           business::DocumentSession *session)
    : QDialog(owner), m_mode(mode), m_dept(stockDept), m_stocktake(stocktake)
{
    // Has to come first: the category box, the dataset and the column options below all read
    // m_session.
    m_session = sessionOrDataModule(session, m_owned);
    setObjectName(QStringLiteral("TFormKC_LPMX"));
    setWindowTitle(QStringLiteral("漏盘商品明细表"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    root->addLayout(bar);
    const auto tool = [&](const char *name, const QString &text) { return addToolButton(this, bar, name, text); };
    tbHZ = tool("tbHZ", QStringLiteral("汇总[&H]"));
    tbDC = tool("tbDC", QStringLiteral("导出[&O]"));
    tbPrint = tool("tbPrint", QStringLiteral("打印[&P]"));
    tbExit = tool("tbExit", QStringLiteral("退出[&E]"));
    bar->addSpacing(20);
    bar->addWidget(new QLabel(QStringLiteral("货位编号："), this));
    Edit_HWBH = new QLineEdit(this);
    Edit_HWBH->setObjectName(QStringLiteral("Edit_HWBH"));
    Edit_HWBH->setMaxLength(10);
    bar->addWidget(Edit_HWBH);
    bar->addWidget(new QLabel(QStringLiteral("商品类别"), this));
    DBLookupComboboxEh_LB = new QComboBox(this);
    DBLookupComboboxEh_LB->setObjectName(QStringLiteral("DBLookupComboboxEh_LB"));
    fillCategoryBox(*m_session->connection, *DBLookupComboboxEh_LB);
    bar->addWidget(DBLookupComboboxEh_LB);
    bar->addStretch();

    m_list = std::make_unique<db::Dataset>(*m_session->connection, QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
    // The last argument asks for columns only, so the grid can be bound to a real field layout
    // before the user has asked for any rows.
    ListMissedGoods(*m_session->connection, *m_list, m_mode, m_dept, m_stocktake, QString(), QStringLiteral("%"), true);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    const core::AccountSetOptions &o = m_session->options;
    // Without the right to see costs, average cost and stock value stay in the column list but are
    // not shown; the quantity is shown to everyone.
    const bool hide = m_session->rights.HideCost;
    const auto col = [](const char *f, const QString &t, int decimals = -1, bool visible = true) {
        ui::DataGridColumn c;
        c.column.field = QString::fromLatin1(f);
        c.column.title = t;
        c.column.readOnly = true;
        c.decimals = decimals;
        c.visible = visible;
        return c;
    };
    std::vector<ui::DataGridColumn> cols{col("BM", QStringLiteral("商品编码")), col("TM", QStringLiteral("商品条码")),
                                         col("MC", QStringLiteral("商品名称"))};
    // An attribute without a caption in the account set gets a numbered title: with the third
    // caption empty, SX03 is headed 属性3.
    for (int i = 0; i < 4; ++i)
        cols.push_back(col(i == 0 ? "SX01" : i == 1 ? "SX02" : i == 2 ? "SX03" : "SX04",
                           o.GoodsAttrCaption[i].isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : o.GoodsAttrCaption[i]));
    cols.insert(cols.end(), {col("JLDW", QStringLiteral("单位")), col("KCSL", QStringLiteral("库存数量"), o.QtyDecimals),
                             col("CBJJ", QStringLiteral("成本均价"), o.PriceDecimals, !hide),
                             col("KCJE", QStringLiteral("库存金额"), 2, !hide), col("HWBH", QStringLiteral("货位编号"))});
    DBGridEh1->setDataset(*m_list, cols);
    root->addWidget(DBGridEh1, 1);
    connect(tbHZ, &QToolButton::clicked, this, &TFormKC_LPMX::tbHZClick);
    connect(tbDC, &QToolButton::clicked, this, &TFormKC_LPMX::tbDCClick);
    connect(tbPrint, &QToolButton::clicked, this, &TFormKC_LPMX::tbPrintClick);
    connect(tbExit, &QToolButton::clicked, this, &QDialog::reject);
    resize(900, 520);
}

TFormKC_LPMX::~TFormKC_LPMX() = default;

// Loads the list again with the present filters. A failed run leaves m_built as it was, so one
// earlier success is enough to keep printing open.
void TFormKC_LPMX::tbHZClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ListMissedGoods(*m_session->connection, *m_list, m_mode, m_dept, m_stocktake, Edit_HWBH->text(),
                        DBLookupComboboxEh_LB->currentData().toString());
    } catch (const db::DbError &e) {
        // Qt stacks override cursors, so each path out restores it once, here before the message
        // so that the user doesn't answer it under a wait cursor.
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, QStringLiteral("汇总失败！"), e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    m_built = true;
}

void TFormKC_LPMX::tbDCClick()
{
    const QHash<QString, QString> labels = columnTitles(*DBGridEh1);
    core::ExportToExcel(this, core::DatasetSource(*m_list, labels), windowTitle(), QStringLiteral("黑体"), 18);
}

void TFormKC_LPMX::tbPrintClick()
{
    // Before the first successful run the dataset holds columns only. A run that finds nothing
    // still sets the flag.
    if (!m_built)
        return;
    const QHash<QString, QString> labels = columnTitles(*DBGridEh1);
    // The server's date is preferred to the workstation's clock, which serves only when the login
    // brought no valid date.
    const QDate day = m_session->login.ServerDate.isValid() ? m_session->login.ServerDate : QDate::currentDate();
    core::PrintDataSet(this, windowTitle(), QString(), QStringLiteral("制表日期：") + day.toString(QStringLiteral("yyyy-MM-dd")), 0, 0,
                       false, 9, core::DatasetSource(*m_list, labels));
}

void TFormKC_LPMX::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    int key = e->key();
    // When Enter has moved the focus, QDialog must not see the key too, as it would look for a
    // default button to press.
    if (core::EnterAsTab(this, QApplication::focusWidget(), key, 0))
        return;
    QDialog::keyPressEvent(e);
}

} // namespace stock
