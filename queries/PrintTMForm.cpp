/*
 * Runs the label window on top of one LabelList, whose dataset the grid shows and the buttons
 * fill, number, save and empty. Typed goods codes and barcodes pass through onSetText to
 * goodsEntered and barcodeEntered, which change the row through the list rather than letting the
 * grid store the text. The department combo decides which stock figure a filled row gets, whether
 * the row comes from typing, F3 or the stock button. Printing saves the list first, lays the
 * labels out through labels(), and prints nothing if one of the barcodes cannot be drawn.
 */
#include "PrintTMForm.h"

#include "QueryParts.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/Lookups.h"
#include "core/WindowRegistry.h"
#include "CX_CKDJForm.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/report/Template.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace queries {

namespace {

// A DbError gives its own message(); any other exception falls back to what(), read as UTF-8.
QString dbText(const std::exception &e)
{
    const auto *d = dynamic_cast<const db::DbError *>(&e);
    return d ? d->message() : QString::fromUtf8(e.what());
}

} // namespace

TFormPrintTM::TFormPrintTM(QWidget *parent)
    : QWidget(parent), m_list(std::make_unique<LabelList>(DM().MainConnection, DM().Login.OperatorCode))
{
    TFormDM &dm = DM();
    setObjectName(QStringLiteral("TFormPrintTM"));
    setWindowTitle(QStringLiteral("商品条码打印"));
    auto *outer = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    tbSave = addToolButton(this, bar, "tbSave", QStringLiteral("保存[&S]"));
    tbDelete = addToolButton(this, bar, "tbDelete", QStringLiteral("删除[&D]"));
    tbPrint = addToolButton(this, bar, "tbPrint", QStringLiteral("打印[&P]"));
    tbFormat = addToolButton(this, bar, "tbFormat", QStringLiteral("格式[&G]"));
    tbCreate = addToolButton(this, bar, "tbCreate", QStringLiteral("生成[&G]"));
    tbBL = addToolButton(this, bar, "tbBL", QStringLiteral("表栏[&B]"));
    tbHotKey = addToolButton(this, bar, "tbHotKey", QStringLiteral("热键[&H]"));
    tbExit = addToolButton(this, bar, "tbExit", QStringLiteral("退出[&E]"));
    bar->addStretch();
    outer->addLayout(bar);

    auto *panel = new QHBoxLayout;
    btStock = new QPushButton(QStringLiteral("根据条件从库存中提取商品[&T]"), this);
    btStock->setObjectName(QStringLiteral("btStock"));
    btReceipt = new QPushButton(QStringLiteral("从[采购入库单]中提取商品[&K]"), this);
    btReceipt->setObjectName(QStringLiteral("btReceipt"));
    CheckBox_Limit = new QCheckBox(QStringLiteral("仅提取没有条码(即值为空)或条码是以20开头的商品"), this);
    CheckBox_Limit->setObjectName(QStringLiteral("CheckBox_Limit"));
    // Without a settings file, or without a stored value, the box starts ticked, so a stock fill
    // takes the narrower set of goods. closeEvent writes the same SPTM/Limit key.
    CheckBox_Limit->setChecked(!dm.DefaultIni || dm.DefaultIni->readBool(QStringLiteral("SPTM"), QStringLiteral("Limit"), true));
    panel->addWidget(btStock);
    panel->addWidget(btReceipt);
    panel->addWidget(CheckBox_Limit);
    panel->addStretch();
    outer->addLayout(panel);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    outer->addWidget(DBGridEh1, 1);

    auto *bottom = new QHBoxLayout;
    DBLookupComboboxEh_BM = new QComboBox(this);
    DBLookupComboboxEh_BM->setObjectName(QStringLiteral("DBLookupComboboxEh_BM"));
    {
        // The combo shows the name and carries the code as item data. The handlers read only
        // currentData(), so the text may change freely but the data must stay the code.
        db::Dataset depts(dm.MainConnection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        dm.OpenDeptList(depts, true, true, QString());
        for (int r = 0; r < depts.rowCount(); ++r)
            DBLookupComboboxEh_BM->addItem(depts.value(r, QStringLiteral("MC")).toString(), depts.value(r, QStringLiteral("BM")));
    }
    const int mine = DBLookupComboboxEh_BM->findData(dm.Login.OperatorDept);
    // findData gives -1 when the operator's department is not in the list; the first department is
    // then chosen, so that currentData() still yields a code if the list has entries.
    DBLookupComboboxEh_BM->setCurrentIndex(mine < 0 ? 0 : mine);
    DBLookupComboboxEh_LB = new QComboBox(this);
    DBLookupComboboxEh_LB->setObjectName(QStringLiteral("DBLookupComboboxEh_LB"));
    // The entry for all categories carries "%" as its data, and btStockClick passes that on like
    // any category code.
    DBLookupComboboxEh_LB->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    {
        db::Dataset cats(dm.MainConnection, QStringLiteral("BM_SPLB"), {QStringLiteral("BM")});
        cats.load(QStringLiteral("select * from BM_SPLB where QY_FLAG=? order by BM"), {QStringLiteral("T")});
        core::IndentTree(cats, QString());
        for (int r = 0; r < cats.rowCount(); ++r)
            DBLookupComboboxEh_LB->addItem(cats.value(r, QStringLiteral("MC")).toString(), cats.value(r, QStringLiteral("BM")));
    }
    bottom->addWidget(new QLabel(QStringLiteral("部门："), this));
    bottom->addWidget(DBLookupComboboxEh_BM);
    bottom->addWidget(new QLabel(QStringLiteral("商品类别："), this));
    bottom->addWidget(DBLookupComboboxEh_LB);
    bottom->addStretch();
    outer->addLayout(bottom);

    m_list->load();
    std::vector<ui::DataGridColumn> columns;
    auto add = [&columns](const char *field, const QString &title, bool readOnly, int decimals = -1) {
        ui::DataGridColumn c;
        c.column.field = QLatin1String(field);
        c.column.title = title;
        c.column.readOnly = readOnly;
        c.decimals = decimals;
        // A blue title marks the columns the user can type in: SPBM, SPTM and SL.
        if (!readOnly)
            c.titleColor = Qt::blue;
        columns.push_back(c);
    };
    add("XH", QStringLiteral("序号"), true);
    add("SPBM", QStringLiteral("商品编码"), false);
    add("SPTM", QStringLiteral("商品条码"), false);
    add("SPMC", QStringLiteral("商品名称"), true);
    for (int i = 0; i < 4; ++i) {
        // The four attribute columns bind to SX01 to SX04. An attribute without a configured
        // caption is titled by its number, so i = 2 gives field SX03 and title 属性3.
        const QString caption = dm.Options.GoodsAttrCaption[std::size_t(i)];
        columns.push_back({});
        columns.back().column.field = QStringLiteral("SX0%1").arg(i + 1);
        columns.back().column.title = caption.isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : caption;
        columns.back().column.readOnly = true;
    }
    add("JLDW", QStringLiteral("单位"), true);
    add("SL", QStringLiteral("打印数量"), false);
    add("PRICE", QStringLiteral("定价"), true, 2);
    add("PFJ", QStringLiteral("批发价"), true, 2);
    add("LSJ", QStringLiteral("零售价"), true, 2);
    add("HYJ", QStringLiteral("会员价"), true, 2);
    DBGridEh1->setDataset(m_list->rows(), std::move(columns));
    // The layout is applied once the columns exist. Its key SPTM has to match the one given to
    // ShowGridSetup below, or the user's setup would not be the one applied here.
    dm.ApplyGridLayout(*DBGridEh1, QStringLiteral("SPTM"));
    // True lets the grid store the typed text itself; false means the handler has dealt with the
    // row or refused the entry. Field names are compared without regard to case, and fields other
    // than these two, such as SL, are stored as typed.
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        if (field.compare(QLatin1String("SPBM"), Qt::CaseInsensitive) == 0)
            return goodsEntered(row, v.toString().trimmed());
        if (field.compare(QLatin1String("SPTM"), Qt::CaseInsensitive) == 0)
            return barcodeEntered(row, v.toString().trimmed());
        return true;
    };

    // The lambda keeps the checked flag of clicked() from arriving as the quiet argument.
    connect(tbSave, &QToolButton::clicked, this, [this] { tbSaveClick(false); });
    connect(tbDelete, &QToolButton::clicked, this, &TFormPrintTM::tbDeleteClick);
    connect(tbPrint, &QToolButton::clicked, this, &TFormPrintTM::tbPrintClick);
    connect(tbFormat, &QToolButton::clicked, this, &TFormPrintTM::tbFormatClick);
    connect(tbCreate, &QToolButton::clicked, this, &TFormPrintTM::tbCreateClick);
    connect(tbBL, &QToolButton::clicked, this, [this] { DM().ShowGridSetup(*DBGridEh1, QStringLiteral("SPTM")); });
    connect(tbExit, &QToolButton::clicked, this, &QWidget::close);
    connect(btStock, &QPushButton::clicked, this, &TFormPrintTM::btStockClick);
    connect(btReceipt, &QPushButton::clicked, this, &TFormPrintTM::btReceiptClick);
}

TFormPrintTM::~TFormPrintTM() = default;

// Translates the grid's current view row into a row of the dataset, which is what LabelList works
// with; -1 when no cell is current.
int TFormPrintTM::currentRow() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    return i.isValid() ? DBGridEh1->datasetRow(i.row()) : -1;
}

// Turns typed text into one enabled goods item and lets fillRow write the whole row. Empty text is
// left to the grid as a plain edit.
bool TFormPrintTM::goodsEntered(int row, const QString &text)
{
    if (text.isEmpty())
        return true;
    TFormDM &dm = DM();
    db::Connection &c = dm.MainConnection;
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    // Barcode and code must match exactly, while JP only has to contain the text. The three
    // placeholders are bound in that order, and the limit of 200 bounds what a short text can
    // bring back.
    goods.load(c.dialect().limit(QStringLiteral("select * from BM_SP where (TM=? or BM=? or ") + c.dialect().likeClause(QStringLiteral("JP"))
                                     + QStringLiteral(") and QY_FLAG='T' order by LB,BM"),
                                 200),
               {text, text, db::Dialect::containsPattern(text)});
    // One match is taken without asking; several go to the match list first. Row 0 is read below
    // in both cases, so the match list must leave the chosen goods there. With no match, or a list
    // left without Ok, the label row stays as it was.
    if (goods.rowCount() == 0
        || (goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QString()) != core::Outcome::Ok)) {
        BLL_2::ShowMsg(this, QStringLiteral("无符合条件的商品！"));
        return false;
    }
    m_list->fillRow(row, goods.value(0, QStringLiteral("BM")).toString(), DBLookupComboboxEh_BM->currentData().toString());
    return false; // the row holds the goods' own code already
}

// A typed barcode goes into the goods master at once, not only into the label list, which is why a
// clash with another goods item is asked about first.
bool TFormPrintTM::barcodeEntered(int row, const QString &text)
{
    // Clearing the cell, or typing in a row that has no goods yet, has no master record to write,
    // so it stays an edit of the grid alone.
    if (text.isEmpty() || m_list->rows().value(row, QStringLiteral("SPBM")).toString().isEmpty())
        return true;
    const QStringList holder = m_list->barcodeHolder(text, m_list->rows().value(row, QStringLiteral("SPBM")).toString());
    // The holder comes as code then name, while barcodeTakenText wants the name first, hence the
    // swapped indexes. Answering no keeps the row's old barcode.
    if (!holder.isEmpty() && !ui::askYesNo(this, barcodeTakenText(holder.value(1), holder.value(0))))
        return false;
    try {
        m_list->writeBarcode(row, text);
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), dbText(e));
    }
    return false;
}

// The first chosen code overwrites the current row, or a new one if none is current; each further
// code gets an appended row. With A, B and C chosen on row 2, A replaces row 2 and B and C follow
// on new rows.
void TFormPrintTM::chooseGoods()
{
    QStringList codes;
    if (core::entryPoints().chooseGoods(codes) != core::Outcome::Ok)
        return;
    int row = currentRow();
    if (row < 0)
        row = m_list->appendRow();
    bool first = true;
    for (const QString &code : codes) {
        if (!first)
            row = m_list->appendRow();
        first = false;
        m_list->fillRow(row, code, DBLookupComboboxEh_BM->currentData().toString());
    }
}

// Quiet leaves out only the success message; a failure is shown either way. The result tells
// tbPrintClick whether it may go on.
bool TFormPrintTM::tbSaveClick(bool quiet)
{
    try {
        m_list->save();
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), dbText(e));
        return false;
    }
    if (!quiet)
        BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information);
    return true;
}

void TFormPrintTM::tbDeleteClick()
{
    if (!ui::askYesNo(this, QStringLiteral("您确信要删除全部商品吗?")))
        return;
    try {
        m_list->deleteAll();
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), dbText(e));
        return;
    }
    BLL_2::ShowMsg(this, QStringLiteral("删除成功！"), QStringLiteral("提示："), ui::Icon::Information);
}

// Shows the rule, then leaves the work to generate(), which also saves the list. Goods code 1001
// is padded to 1001000000, becomes 201001000000 with the prefix, and gets check digit 4 (3 + 3 x 1
// = 6, and 4 more makes 10): 2010010000004.
void TFormPrintTM::tbCreateClick()
{
    const QString rule = QStringLiteral("条码生成规则：\n"
                                        "1.条码为13位数字：20+商品编码+校验码；\n"
                                        "2.商品编码不足10位的右补0，超过10位的取左边10位；\n"
                                        "3.商品编码含有0-9以外字符的，以商品编码作为条码；\n"
                                        "4.校验码(1位)由程序自动计算。\n\n"
                                        "您确信要依据该规则生成条码吗?");
    if (!ui::askYesNo(this, rule))
        return;
    QStringList taken;
    try {
        taken = m_list->generate();
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("生成失败！"), dbText(e));
        return;
    }
    // Reached after the unit has succeeded: the goods named here were passed over because another
    // item holds the barcode, and that did not stop the other rows.
    if (!taken.isEmpty())
        BLL_2::ShowMsg(this, QStringLiteral("以下商品生成的条码已被其它商品使用，未写入：\n") + taken.join(QLatin1Char('\n')));
}

void TFormPrintTM::btStockClick()
{
    try {
        m_list->appendFromStock(DBLookupComboboxEh_BM->currentData().toString(), DBLookupComboboxEh_LB->currentData().toString(),
                                CheckBox_Limit->isChecked());
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("提取失败！"), dbText(e));
    }
}

void TFormPrintTM::btReceiptClick()
{
    QString number;
    {
        // The inner scope closes the picker before the rows are fetched, so the number is copied
        // out first. A result of 1 is QDialog::Accepted; otherwise the number stays empty and
        // nothing is appended.
        TFormCX_RKD picker(this);
        if (ui::dialogs().runModal(picker) == 1)
            number = picker.ChosenID;
    }
    if (!number.isEmpty())
        m_list->appendFromReceipt(number);
}

// Renders the list as it stands in memory, saved or not, and throws when no print format is set
// up. The caller has to catch.
report::Document TFormPrintTM::labels()
{
    TFormDM &dm = DM();
    const core::PrintFormatFile f = dm.GetBillPrintFile(QStringLiteral("SPTM"));
    if (f.path.isEmpty())
        throw std::runtime_error("没有商品条码的打印格式！");
    const report::Template t = report::Template::load(f.path);
    // The rows are already multiplied by their SL: quantities 3, 0 and 1 give four lines to
    // render. The source refers to this dataset and the input points to the source, so both must
    // live until render returns.
    const std::unique_ptr<db::Dataset> rows = m_list->printRows();
    const core::DatasetSource source(*rows);
    report::RenderInput in;
    in.lines = &source;
    return report::render(t, in);
}

void TFormPrintTM::tbPrintClick()
{
    // The list is saved before printing, and a failed save, already reported, stops the print.
    if (!tbSaveClick(true))
        return;
    TFormDM &dm = DM();
    try {
        const report::Document doc = labels();
        // A code the label's symbology cannot hold prints no bars: named, nothing printed.
        if (const QStringList bad = report::unprintableBarcodes(doc); !bad.isEmpty()) {
            BLL_2::ShowMsg(this, queries::unprintableText(m_list->goodsWithBarcodes(bad)));
            return;
        }
        // A preview ends here without the closing message, since that one announces a finished
        // print.
        if (dm.GetBillPrintFile(QStringLiteral("SPTM")).preview) {
            report::showPreview(this, doc, windowTitle(), 1);
            return;
        }
        report::printDirect(doc, 1);
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("打印失败！"), QString::fromUtf8(e.what()));
        return;
    }
    BLL_2::ShowMsg(this, QStringLiteral("打印完成！"), QStringLiteral("提示："), ui::Icon::Information);
}

void TFormPrintTM::tbFormatClick()
{
    // SPTM must stay the key labels() asks for, or the user would edit a format that is not the
    // one printed.
    DM().EditPrintFormats(this, QStringLiteral("DJ"), QStringLiteral("SPTM"));
}

// F3 arrives here only if the focused child leaves it unhandled; other keys go on to the base
// class.
void TFormPrintTM::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F3) {
        chooseGoods();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFormPrintTM::closeEvent(QCloseEvent *e)
{
    // Remembers the tick for the next opening. A failed write is swallowed so that it cannot keep
    // the window from closing.
    TFormDM &dm = DM();
    if (dm.DefaultIni) {
        try {
            dm.DefaultIni->writeBool(QStringLiteral("SPTM"), QStringLiteral("Limit"), CheckBox_Limit->isChecked());
        } catch (const std::exception &) {
            // An unwritable settings file keeps the old choice.
        }
    }
    QWidget::closeEvent(e);
}

} // namespace queries
