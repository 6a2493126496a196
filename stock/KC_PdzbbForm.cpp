/*
 * Builds and runs the window in which a department's counted goods are gathered by scanning,
 * typing, picking or importing. Scanned, typed and picked codes meet in FillSP, which looks the
 * goods up and puts them on a row of the StocktakeSheet that the grid shows. m_scanRow remembers
 * that row, and the quantity field, through its focus events, corrects the count there against
 * m_slBefore. Changes stay in the sheet until tbSaveClick, and closing asks first while unsaved
 * changes remain.
 */
#include "KC_PdzbbForm.h"

#include "KC_LPMXForm.h"
#include "StockBillForm.h"
#include "StockBills.h"
#include "business/DocumentFormParts.h"
#include "business/DocumentGoods.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/excel/SheetReader.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace stock {

using business::parts::column;

TFormKC_Pdzbb::TFormKC_Pdzbb(QWidget *owner, const QString &deptName, const QString &stockDept,
                             business::DocumentSession *session)
    : QDialog(owner)
{
    // The parameter is overwritten as well as the member, since the options are read through it
    // below and the caller may have passed null.
    session = m_session = sessionOrDataModule(session, m_owned);
    setObjectName(QStringLiteral("TFormKC_Pdzbb"));
    setWindowTitle(QStringLiteral("登记盘点准备表") + QStringLiteral("(部门：") + deptName + QStringLiteral(")"));
    m_sheet = std::make_unique<StocktakeSheet>(*session, stockDept);

    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    root->addLayout(bar);
    const auto tool = [&](const char *name, const QString &text) { return addToolButton(this, bar, name, text); };
    tbSave = tool("tbSave", QStringLiteral("保存[&S]"));
    tbImport = tool("tbImport", QStringLiteral("导入[&I]"));
    tbDC = tool("tbDC", QStringLiteral("导出[&O]"));
    tbPrint = tool("tbPrint", QStringLiteral("打印[&P]"));
    tbHotKey = tool("tbHotKey", QStringLiteral("热键[&H]"));
    tbExit = tool("tbExit", QStringLiteral("退出[&E]"));
    bar->addStretch();

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    root->addWidget(DBGridEh1, 1);

    auto *entry = new QHBoxLayout;
    root->addLayout(entry);
    entry->addWidget(new QLabel(QStringLiteral("商品条码"), this));
    Edit_Codebar = new QLineEdit(this);
    Edit_Codebar->setObjectName(QStringLiteral("Edit_Codebar"));
    Edit_Codebar->setAccessibleName(QStringLiteral("商品条码"));
    Edit_Codebar->setProperty("tag", 8);
    entry->addWidget(Edit_Codebar);
    entry->addWidget(new QLabel(QStringLiteral("数量"), this));
    Edit_SL = new QLineEdit(this);
    Edit_SL->setObjectName(QStringLiteral("Edit_SL"));
    Edit_SL->setAccessibleName(QStringLiteral("数量"));
    Edit_SL->setMaximumWidth(90);
    Edit_SL->installEventFilter(this);
    entry->addWidget(Edit_SL);
    BitBtn1 = new QPushButton(QStringLiteral("清空盘点准备表(&C)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("导入盘点机数据(&I)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("查看漏盘商品(&L)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3}) {
        // Enter belongs to the scanner and the fields, never to a button.
        b->setAutoDefault(false);
        entry->addWidget(b);
    }
    entry->addStretch();

    m_sheet->load();
    const core::AccountSetOptions &o = session->options;
    // The indexes below rest on the order goodsColumns gives: 1 carries the row count, 2 is the
    // barcode, 4 to 7 are the goods attributes. A column put in before them shifts all of these.
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    cols[2].column.title = QStringLiteral("商品条码");
    cols[1].footer = ui::FooterKind::Count; // the sheet counts its rows
    for (int i = 0; i < 4; ++i)
        if (!o.GoodsAttrCaption[i].isEmpty())
            cols[size_t(4 + i)].column.title = o.GoodsAttrCaption[i];
    cols.insert(cols.end(), {column("SPSL", "实盘数量", false, o.QtyDecimals, ui::FooterKind::Sum),
                             column("HWBH", "货位编号", true)});
    DBGridEh1->setDataset(m_sheet->rows(), cols);
    m_cells = new ui::CellEditors(DBGridEh1);
    // The row is made current first because chooseGoods puts the first chosen code on the current
    // row.
    m_cells->setButton(QStringLiteral("SPBM"), [this](int row) {
        setCurrentRow(row);
        chooseGoods();
    });
    // Only the goods code is handled here. It returns false for that field because FillSP writes
    // the code together with the rest of the goods data; an empty or unchanged code changes
    // nothing.
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        if (field.compare(QLatin1String("SPBM"), Qt::CaseInsensitive) != 0)
            return true;
        const QString text = v.toString().trimmed();
        if (!text.isEmpty() && text != m_sheet->rows().value(row, "SPBM").toString()) {
            setCurrentRow(row);
            FillSP(text, 2);
        }
        return false;
    };

    connect(tbSave, &QToolButton::clicked, this, &TFormKC_Pdzbb::tbSaveClick);
    connect(tbImport, &QToolButton::clicked, this, &TFormKC_Pdzbb::tbImportClick);
    connect(tbDC, &QToolButton::clicked, this, &TFormKC_Pdzbb::tbDCClick);
    connect(tbPrint, &QToolButton::clicked, this, &TFormKC_Pdzbb::tbPrintClick);
    connect(tbHotKey, &QToolButton::clicked, this, [this] {
        BLL_2::ShowMsg(this, QStringLiteral("F1-输入焦点定位[商品编码] F2-输入焦点定位[商品条码] F3-选择商品 F4-搜索商品"),
                       QStringLiteral("[热键]提示："), ui::Icon::Information);
    });
    connect(tbExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormKC_Pdzbb::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormKC_Pdzbb::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormKC_Pdzbb::BitBtn3Click);
    connect(Edit_Codebar, &QLineEdit::returnPressed, this, &TFormKC_Pdzbb::Edit_CodebarEnter);
    connect(Edit_SL, &QLineEdit::returnPressed, this, [this] { Edit_Codebar->setFocus(); });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] {
        const int r = currentRow();
        if (r >= 0)
            core::entryPoints().showGoodsPicture(m_sheet->rows().value(r, "SPBM").toString(), m_sheet->stockDept());
    });
    resize(1000, 600);
    setCurrentRow(0);
    DBGridEh1->setFocus();
}

TFormKC_Pdzbb::~TFormKC_Pdzbb() = default;

// Gives a dataset row, not a view row, so the result can index m_sheet->rows() directly. Without a
// current cell it falls back to row 0, and to -1 on an empty sheet, which callers have to check.
int TFormKC_Pdzbb::currentRow() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    if (i.isValid())
        return DBGridEh1->datasetRow(i.row());
    return m_sheet->rows().rowCount() > 0 ? 0 : -1;
}

// Takes a dataset row and maps it to the view. A row outside the sheet is ignored, so callers may
// pass 0 or -1 for an empty sheet; a field the grid lacks falls back to the first column.
void TFormKC_Pdzbb::setCurrentRow(int row, const QString &field)
{
    if (row < 0 || row >= m_sheet->rows().rowCount())
        return;
    DBGridEh1->setCurrentIndex(
        DBGridEh1->model()->index(DBGridEh1->viewRow(row), std::max(DBGridEh1->columnOfField(field), 0)));
}

// Looks the code up, lets the user choose among several matches, then writes the goods to a row:
// the current one for modes 1 and 2, the one rowForScan names for mode 3. It ends with the count
// cell current, ready for the quantity.
bool TFormKC_Pdzbb::FillSP(const QString &code, int mode)
{
    db::Connection &c = *m_session->connection;
    business::GoodsSearch s;
    s.text = code;
    s.mode = mode == 1 ? business::GoodsEntry::Picked : mode == 2 ? business::GoodsEntry::Typed : business::GoodsEntry::Scanned;
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    business::LoadDocumentGoods(c, s, goods);
    const int at = currentRow();
    if (goods.rowCount() == 0) {
        BLL_2::ShowMsg(this, texts::noGoods());
        if (mode == 2)
            setCurrentRow(at);
        return false;
    }
    if (goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QString()) == core::Outcome::Cancelled) {
        if (mode == 2)
            setCurrentRow(at);
        return false;
    }
    db::Dataset &rows = m_sheet->rows();
    int row = at;
    if (mode == 3) {
        // This call has a side effect: for goods already on the sheet it raises the count by 1 and
        // returns -1, so it may run only once per scan.
        row = m_sheet->rowForScan(goods.value(0, "BM").toString());
        if (row < 0) {
            // Counted once more on its row.
            for (int r = 0; r < rows.rowCount(); ++r)
                if (rows.value(r, "SPBM").toString() == goods.value(0, "BM").toString())
                    m_scanRow = r;
            setCurrentRow(m_scanRow, QStringLiteral("SPSL"));
            return true;
        }
    } else if (row < 0) {
        row = m_sheet->appendRow();
    }
    m_sheet->fillRow(row, goods, 0);
    if (mode == 3)
        rows.setValue(row, "SPSL", 1);
    // Kept apart from the current row, so that Edit_SLExit corrects the row of the last entry even
    // after the user has moved in the grid.
    m_scanRow = row;
    setCurrentRow(row, QStringLiteral("SPSL"));
    return true;
}

// The first code goes to the current row and replaces the goods there, each further one to a new
// row at the end: with ten rows and row 4 current, three codes land on rows 4, 10 and 11. A code
// that FillSP does not take leaves its new row empty, and save drops such rows.
void TFormKC_Pdzbb::chooseGoods()
{
    QStringList codes;
    if (core::entryPoints().chooseGoods(codes) != core::Outcome::Ok)
        return;
    bool first = true;
    for (const QString &code : codes) {
        if (!first || currentRow() < 0)
            setCurrentRow(m_sheet->appendRow());
        first = false;
        FillSP(code, 1);
    }
}

// Enter on an empty field moves on to the quantity. After a scan the field is emptied for the next
// one, and the quantity shows 1, the amount a scan adds, which Edit_SLEnter then takes as its
// starting value.
void TFormKC_Pdzbb::Edit_CodebarEnter()
{
    const QString text = Edit_Codebar->text().trimmed();
    if (text.isEmpty()) {
        Edit_SL->setFocus();
        return;
    }
    FillSP(text, 3);
    Edit_SL->setText(QStringLiteral("1"));
    Edit_Codebar->clear();
}

// The value found on entry is the part of the count that the field stands for; text that is no
// number counts as 0.
void TFormKC_Pdzbb::Edit_SLEnter()
{
    double v = 0;
    m_slBefore = core::parsePlainDecimal(Edit_SL->text(), &v) ? v : 0;
}

// Applies the difference between the typed and the earlier value, so that counts from earlier
// scans stay. After three scans the row holds 3 and the field shows 1; typing 12 gives 3 - 1 + 12
// = 14. Text that is no plain number, an unchanged value or a missing row leaves the count alone
// and returns true.
bool TFormKC_Pdzbb::Edit_SLExit()
{
    db::Dataset &rows = m_sheet->rows();
    const int row = m_scanRow >= 0 && m_scanRow < rows.rowCount() ? m_scanRow : currentRow();
    const QString typed = Edit_SL->text().trimmed();
    double v = 0;
    if (row < 0 || !core::parsePlainDecimal(typed, &v) || v == m_slBefore)
        return true;
    // The field corrects the last scan: 12 typed after a scan counts 12.
    const double result = rows.value(row, "SPSL").toDouble() - m_slBefore + v;
    const core::NumberField f{&rows, row, QStringLiteral("SPSL"), 2, QStringLiteral("数量")};
    if (core::IsBadNumber(f, business::generalNumber(result), QStringLiteral("数量"))) {
        Edit_SL->setText(business::generalNumber(m_slBefore));
        Edit_SL->setFocus();
        return false;
    }
    rows.setValue(row, "SPSL", result);
    // Set before the focus moves: the focus-out event may call this method again, and equal values
    // then end it without adding twice. A later change from 12 to 10 lowers the count by 2.
    m_slBefore = v;
    Edit_Codebar->setFocus();
    return true;
}

bool TFormKC_Pdzbb::eventFilter(QObject *o, QEvent *e)
{
    if (o == Edit_SL) {
        if (e->type() == QEvent::FocusIn)
            Edit_SLEnter();
        else if (e->type() == QEvent::FocusOut)
            Edit_SLExit();
    }
    return QDialog::eventFilter(o, e);
}

void TFormKC_Pdzbb::tbSaveClick()
{
    // save drops rows without goods, so this position may lie past the end afterwards; it is then
    // cut to the last row.
    const int at = currentRow();
    try {
        m_sheet->save();
    } catch (const core::PostingRefused &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return;
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return;
    }
    setCurrentRow(std::min(at, m_sheet->rows().rowCount() - 1));
    BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information);
}

void TFormKC_Pdzbb::tbImportClick()
{
    core::entryPoints().importData(this, QStringLiteral("KC_Pdzbb"), *DBGridEh1);
    // Imported rows belong to the department; Save numbers them.
    db::Dataset &rows = m_sheet->rows();
    for (int r = 0; r < rows.rowCount(); ++r)
        put(rows, r, QStringLiteral("BMBM"), m_sheet->stockDept());
}

void TFormKC_Pdzbb::tbDCClick()
{
    const QHash<QString, QString> labels = columnTitles(*DBGridEh1);
    core::ExportToExcel(this, core::DatasetSource(m_sheet->rows(), labels), QStringLiteral("盘点准备表"),
                        QStringLiteral("黑体"), 18);
}

void TFormKC_Pdzbb::tbPrintClick()
{
    const QHash<QString, QString> labels = columnTitles(*DBGridEh1);
    const QDate day = m_session->login.ServerDate.isValid() ? m_session->login.ServerDate : QDate::currentDate();
    core::PrintDataSet(this, QStringLiteral("盘点准备表"), QString(), QStringLiteral("制表日期：") + day.toString(QStringLiteral("yyyy-MM-dd")),
                       0, 1, true, 9, core::DatasetSource(m_sheet->rows(), labels));
}

void TFormKC_Pdzbb::BitBtn1Click()
{
    if (BLL_2::ShowMsg(this, texts::confirmClearSheet(), QStringLiteral("提示："), ui::Icon::Question, ui::Buttons::YesNo,
                       ui::Button::No)
        != ui::Button::Yes)
        return;
    m_sheet->clear();
    m_scanRow = -1;
}

// A workbook that cannot be read raises its error before the rows are emptied, so the sheet then
// stays as it was. A returned text means that the import stopped part way: the rows taken so far
// stay in the grid and the text is shown.
void TFormKC_Pdzbb::BitBtn2Click()
{
    const QString file = ui::dialogs().chooseFile(this, false, QStringLiteral("选择盘点机文件"), QString(),
                                                  QStringLiteral("Excel files (*.xls)|*.xls"), QString());
    if (file.isEmpty())
        return;
    // Override cursors are stacked in Qt, so each path below restores this one once, and does so
    // before a message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString stop;
    try {
        stop = m_sheet->importTerminal(file);
    } catch (const excel::ReadError &e) {
        QApplication::restoreOverrideCursor();
        setCurrentRow(0);
        BLL_2::ShowMsgReason(this, QStringLiteral("导入失败！"), e.text());
        return;
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        setCurrentRow(0);
        BLL_2::ShowMsgReason(this, QStringLiteral("导入失败！"), e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    m_scanRow = -1;
    setCurrentRow(0);
    if (!stop.isEmpty())
        BLL_2::ShowMsg(this, stop);
}

void TFormKC_Pdzbb::BitBtn3Click()
{
    TFormKC_LPMX window(this, 1, m_sheet->stockDept(), QString(), m_session);
    ui::dialogs().runModal(window);
}

bool TFormKC_Pdzbb::FormCloseQuery()
{
    if (!m_sheet->hasChanges())
        return true;
    return BLL_2::ShowMsg(this, business::texts::unsavedClose(), QStringLiteral("提示"), ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::No)
           == ui::Button::Yes;
}

// The exit button, Escape and the window's close button come through here, so the question about
// unsaved rows is asked on each of these ways out.
void TFormKC_Pdzbb::reject()
{
    if (FormCloseQuery())
        QDialog::reject();
}

// Handles the window's function keys and Ctrl+Enter itself, then lets Enter act as Tab. What
// remains goes to QDialog, which for Escape calls reject.
void TFormKC_Pdzbb::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_F1:
        DBGridEh1->setFocus();
        setCurrentRow(std::max(currentRow(), 0));
        return;
    case Qt::Key_F2:
        Edit_Codebar->setFocus();
        return;
    case Qt::Key_F3:
        DBGridEh1->setFocus();
        chooseGoods();
        return;
    case Qt::Key_F4: {
        int row = currentRow();
        if (core::entryPoints().searchGoods(m_sheet->rows(), 0, row) == core::Outcome::Ok)
            setCurrentRow(row);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (e->modifiers() & Qt::ControlModifier) {
            chooseGoods();
            return;
        }
        break;
    default:
        break;
    }
    int key = e->key();
    if (core::EnterAsTab(this, QApplication::focusWidget(), key, 0))
        return;
    // An Enter left over (the grid, the barcode field) presses no button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace stock
