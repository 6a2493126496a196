/*
 * Lets the user name one pack item and a number of packs, and shows the parts the service makes
 * from them. The pack fields are plain edits, not bound to the data: choosePack and packsEntered
 * hand the input to PackSplitService, and showPack copies the header back into the fields, also
 * after a refusal. With counter set, the same form hides the note, prices and amounts and asks for
 * no department.
 */
#include "KC_CLDForm.h"

#include "StockBills.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"

#include <QHBoxLayout>

namespace stock {

using business::parts::column;

PackSplitForm::PackSplitForm(QWidget *parent, business::DocumentSession *session, bool counter)
    : StockBillForm(
          session, [counter](business::DocumentSession &s) { return std::make_unique<PackSplitService>(s, counter); },
          parent, !counter)
{
    auto *row = new QHBoxLayout;
    headerArea()->insertLayout(0, row);
    row->addWidget(new QLabel(QStringLiteral("拆零商品"), this));
    DBEdit_SPBM = new QLineEdit(this);
    DBEdit_SPBM->setObjectName(QStringLiteral("DBEdit_SPBM"));
    DBEdit_SPBM->setAccessibleName(QStringLiteral("拆零商品"));
    DBEdit_SPBM->setProperty("tag", 9);
    row->addWidget(DBEdit_SPBM);
    btTS = new QToolButton(this);
    btTS->setObjectName(QStringLiteral("btTS"));
    btTS->setText(QStringLiteral("..."));
    btTS->setProperty("tag", 9);
    row->addWidget(btTS);
    Label_SPMC = new QLabel(this);
    Label_SPMC->setObjectName(QStringLiteral("Label_SPMC"));
    row->addWidget(Label_SPMC);
    row->addWidget(new QLabel(QStringLiteral("单位："), this));
    Label_JLDW = new QLabel(this);
    row->addWidget(Label_JLDW);
    const core::AccountSetOptions &o = this->session().options;
    for (int i = 0; i < 3; ++i) {
        // An attribute without a caption in the account set's options is labelled by its position,
        // 属性1 to 属性3.
        const QString caption = o.GoodsAttrCaption[i].isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : o.GoodsAttrCaption[i];
        row->addWidget(new QLabel(caption + QStringLiteral("："), this));
        Label_SX[i] = new QLabel(this);
        row->addWidget(Label_SX[i]);
    }
    row->addWidget(new QLabel(QStringLiteral("拆零数量"), this));
    DBEdit_SL = new QLineEdit(this);
    DBEdit_SL->setObjectName(QStringLiteral("DBEdit_SL"));
    DBEdit_SL->setAccessibleName(QStringLiteral("拆零数量"));
    DBEdit_SL->setProperty("tag", 9);
    DBEdit_SL->setMaximumWidth(90);
    row->addWidget(DBEdit_SL);
    tbCL = new QToolButton(this);
    tbCL->setObjectName(QStringLiteral("tbCL"));
    tbCL->setText(QStringLiteral("定义[&C]"));
    row->addWidget(tbCL);
    row->addStretch();
    if (counter) {
        // The counter sees parts and quantities only.
        DBEdit_BZ->hide();
        // The note's label is found by its caption, so the text compared here must match the one
        // the label is created with.
        for (QLabel *l : findChildren<QLabel *>())
            if (l->text() == QStringLiteral("备注"))
                l->hide();
    }
    // editingFinished comes on Enter and also when the field loses focus. An unchanged code whose
    // parts are present must therefore do nothing, or merely leaving the field would rebuild the
    // lines and set the number of packs back to 1.
    connect(DBEdit_SPBM, &QLineEdit::editingFinished, this, [this] {
        const QString text = DBEdit_SPBM->text().trimmed();
        // The same code again makes the parts again when they are missing
        // (a split definition added meanwhile).
        if (bill().isOpen() && !bill().isAudited() && !text.isEmpty()
            && (text != bill().headerValue(QStringLiteral("SPBM")).toString() || bill().lines()->rowCount() == 0))
            choosePack(text, 2);
    });
    connect(btTS, &QToolButton::clicked, this, &PackSplitForm::btTSClick);
    connect(tbCL, &QToolButton::clicked, this, &PackSplitForm::tbCLClick);
    connect(DBEdit_SL, &QLineEdit::editingFinished, this, &PackSplitForm::packsEntered);

    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    cols.erase(cols.begin() + 2); // no barcode
    cols[1].column.readOnly = true;
    cols[1].titleColor = QColor();
    cols.insert(cols.end(), {column("SL", "数量", true, o.QtyDecimals, ui::FooterKind::Sum),
                             column("DJ", "单价", false, o.PriceDecimals),
                             column("JE", "金额", false, 2, ui::FooterKind::Sum)});
    // For the counter the price and amount columns are hidden, not left out; the lines still carry
    // both values.
    if (counter)
        for (ui::DataGridColumn &c : cols)
            if (c.column.field == QLatin1String("DJ") || c.column.field == QLatin1String("JE"))
                c.visible = false;
    finishStockSetup(cols);
}

business::GoodsSearch PackSplitForm::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    return bill().goodsSearch(text, mode);
}

// The department is needed first because the search and the pack's cost both depend on its stock;
// the counter's is set by the service, so it is not asked for. Every refusal after the lines are
// cleared goes through one lambda, which restores the fields and renews the totals.
bool PackSplitForm::choosePack(const QString &text, int mode)
{
    PackSplitService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return false;
    if (!s.isCounter() && BLL_2::RequireText(this, s.headerValue(QStringLiteral("BMBM")).toString(), QStringLiteral("部门"))) {
        DBLookupComboboxEh_BM->setFocus();
        showPack();
        return false;
    }
    // The old parts go before the lookup, so that a pack that is not found or not accepted leaves
    // no lines of the former one behind.
    s.clearParts();
    db::Connection &c = s.connection();
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    business::LoadDocumentGoods(
        c, s.goodsSearch(text, mode == 1 ? business::GoodsEntry::Picked : business::GoodsEntry::Typed), goods);
    // An empty reason stands for a cancelled choice and shows no message. The totals are renewed
    // here because the lines are already gone.
    const auto refused = [&](const QString &why, bool focus) {
        if (!why.isEmpty())
            BLL_2::ShowMsg(this, why);
        showPack();
        if (focus)
            DBEdit_SPBM->setFocus();
        RecalcTotals();
        return false;
    };
    if (goods.rowCount() == 0)
        return refused(texts::noGoods(), !s.isCounter());
    if (goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QStringLiteral("PRICE")) == core::Outcome::Cancelled)
        return refused({}, true);
    // Row 0 is the one taken, both for a single match and after a choice among several. An empty
    // answer means that the lines were made.
    const QString why = s.takePack(goods, 0);
    if (!why.isEmpty())
        return refused(why, true);
    // Typed text may have been only a search term; the field now gets the code that takePack wrote
    // into the header.
    showPack();
    setCurrentLine(0);
    RecalcTotals();
    return true;
}

// The parameter list works both ways: its first entry goes in as the stock department and comes
// back as the chosen goods code, which choosePack takes as picked (mode 1).
void PackSplitForm::btTSClick()
{
    PackSplitService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    if (!s.isCounter() && BLL_2::RequireText(this, s.headerValue(QStringLiteral("BMBM")).toString(), QStringLiteral("部门"))) {
        DBLookupComboboxEh_BM->setFocus();
        return;
    }
    // One choice, no sale price shown.
    QStringList params{s.stockDept(), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("0")};
    if (core::entryPoints().chooseStockGoods(params) != core::Outcome::Ok || params.isEmpty())
        return;
    choosePack(params.first(), 1);
}

// Opens the split definition of the pack in the header, not of text still being typed. The lines
// are not rebuilt afterwards.
void PackSplitForm::tbCLClick()
{
    const QString code = bill().headerValue(QStringLiteral("SPBM")).toString();
    if (!code.isEmpty())
        core::entryPoints().editGoodsSplit(this, code);
}

// Text equal to the present number, or empty, only restores the field, so leaving it does not
// recompute the parts. With 2 in the header, typing 2 changes nothing, typing 3 calls setPacks(3),
// and 0 is refused with a message.
void PackSplitForm::packsEntered()
{
    PackSplitService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    const double former = s.headerValue(QStringLiteral("SL")).toDouble();
    const QString text = DBEdit_SL->text().trimmed();
    double packs = 0;
    const core::NumberField f{&s.header(), 0, QStringLiteral("SL"), 2, QStringLiteral("拆零数量")};
    if (text == business::generalNumber(former) || text.isEmpty()) {
        showPack();
        return;
    }
    // A true result means that the text was not accepted as a number; the field then goes back to
    // the header's value.
    if (core::ParseNumber(f, text, QStringLiteral("拆零数量"), packs)) {
        showPack();
        return;
    }
    if (!(packs > 0)) {
        BLL_2::ShowMsg(this, texts::packsAboveZero());
        showPack();
        return;
    }
    s.setPacks(packs);
    showPack();
    setCurrentLine(0);
    RecalcTotals();
}

void PackSplitForm::lineFieldChanged(int row, const QString &field)
{
    bill().lineChanged(row, field);
}

void PackSplitForm::departmentChosen()
{
    // The parts were made for the stock of the department chosen before.
    showPack();
}

// setText does not emit editingFinished, so refreshing the fields cannot start choosePack or
// packsEntered again. The number stays empty when the document is closed or has none.
void PackSplitForm::showPack()
{
    PackSplitService &s = bill();
    DBEdit_SPBM->setText(s.headerValue(QStringLiteral("SPBM")).toString());
    Label_SPMC->setText(s.headerValue(QStringLiteral("SPMC")).toString());
    Label_JLDW->setText(s.headerValue(QStringLiteral("JLDW")).toString());
    for (int i = 0; i < 3; ++i)
        Label_SX[i]->setText(s.headerValue(QStringLiteral("SX0%1").arg(i + 1)).toString());
    const QVariant sl = s.headerValue(QStringLiteral("SL"));
    DBEdit_SL->setText(sl.isNull() || !s.isOpen() ? QString() : business::generalNumber(sl.toDouble()));
}

void PackSplitForm::afterOpen()
{
    StockBillForm::afterOpen();
    showPack();
}

void PackSplitForm::setButtonsAndEditors()
{
    StockBillForm::setButtonsAndEditors();
    // Before the constructor has made the pack field there is nothing here to update.
    if (!DBEdit_SPBM)
        return;
    if (!bill().isOpen())
        showPack();
    tbCL->setEnabled(bill().isOpen());
}

// Only the listed actions get through. Others return false without reaching the base class, so a
// new action of the base form has no effect here until it is added. The group 111, 161 and 352 is
// also held back at the counter.
bool PackSplitForm::kindHotKey(int action)
{
    switch (action) {
    case 201:
        DBEdit_SPBM->setFocus();
        return true;
    case 202:
        DBEdit_SL->setFocus();
        return true;
    case 402:
        DBEdit_SPBM->setFocus();
        btTSClick();
        return true;
    case 111:
    case 161:
    case 352:
        if (bill().isCounter())
            return false;
        return StockBillForm::kindHotKey(action);
    case 102:
        return StockBillForm::kindHotKey(action);
    default:
        return false;
    }
}

// Answers the variable SP, in any letter case, with one line describing the pack, and passes other
// names to the general function. The header is read when the variable is asked for, not when the
// function is made, so the form must outlive the returned function.
report::VariableFn PackSplitForm::printVariables(report::VariableFn general, int &)
{
    return [this, general](const QString &name, int row) -> std::optional<QString> {
        if (name.compare(QLatin1String("SP"), Qt::CaseInsensitive) != 0)
            return general(name, row);
        PackSplitService &s = bill();
        const core::AccountSetOptions &o = session().options;
        const auto h = [&](const char *c) { return s.headerValue(QString::fromLatin1(c)).toString(); };
        return QStringLiteral("商品编码：") + h("SPBM") + QStringLiteral("；商品名称：") + h("SPMC") + QStringLiteral("；")
               + o.GoodsAttrCaption[0] + QStringLiteral("：") + h("SX01") + QStringLiteral("；") + o.GoodsAttrCaption[1]
               + QStringLiteral("：") + h("SX02") + QStringLiteral("；拆零数量：")
               + business::generalNumber(s.headerValue(QStringLiteral("SL")).toDouble());
    };
}

void registerPackSplit()
{
    core::registerWindow(business::documentWindowEntry(packSplitDef(), [](QWidget *parent) { return new TFormKC_CLD(parent); }));
}

} // namespace stock
