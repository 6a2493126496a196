#include "PurchaseBillForm.h"

#include "business/DocumentFormParts.h"
#include "business/DocumentGoods.h"
#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>

namespace stock {

using business::codeOf;
using business::showCode;
using business::parts::label;

QString amountText(double v)
{
    return v == 0 ? QString() : QString::number(v, 'f', 2);
}

namespace {

template <class W>
W *editor(QWidget *parent, QHBoxLayout *row, const char *name, int tag = 5)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setProperty("tag", tag);
    row->addWidget(w);
    return w;
}

QLineEdit *balanceBox(QWidget *parent, QHBoxLayout *row, const char *name, const QString &hint)
{
    label(parent, row, hint);
    auto *e = editor<QLineEdit>(parent, row, name, 0);
    e->setReadOnly(true);
    e->setToolTip(hint);
    e->setMaximumWidth(100);
    return e;
}

} // namespace

PurchaseBillForm::PurchaseBillForm(const ServiceMaker &make, business::DocumentSession *given, QWidget *parent)
    : business::TFormDocument(given, make, parent)
{
    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    label(this, row1, QStringLiteral("供货商"));
    DBEdit_DWBM = editor<QLineEdit>(this, row1, "DBEdit_DWBM");
    DBEdit_DWBM->setMaximumWidth(120);
    btTS = editor<QToolButton>(this, row1, "btTS");
    btTS->setText(QStringLiteral("..."));
    Label_DWMC = label(this, row1, {});
    Label_DWMC->setObjectName(QStringLiteral("Label_DWMC"));
    Label_DWMC->setMinimumWidth(160);
    Edit_YUFYE = balanceBox(this, row1, "Edit_YUFYE", QStringLiteral("预付余额"));
    Edit_YINFYE = balanceBox(this, row1, "Edit_YINFYE", QStringLiteral("应付余额"));
    Edit_YINSYE = balanceBox(this, row1, "Edit_YINSYE", QStringLiteral("应收余额"));
    row1->addStretch();

    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    label(this, row2, QStringLiteral("部门"));
    DBLookupComboboxEh_BM = editor<QComboBox>(this, row2, "DBLookupComboboxEh_BM");
    label(this, row2, QStringLiteral("经办人"));
    DBLookupComboboxEh_JBR = editor<QComboBox>(this, row2, "DBLookupComboboxEh_JBR");
    label(this, row2, QStringLiteral("结算方式"));
    DBLookupComboboxEh_JSFS = editor<QComboBox>(this, row2, "DBLookupComboboxEh_JSFS");
    label(this, row2, QStringLiteral("制单人"));
    Label_ZDR = label(this, row2, {});
    label(this, row2, QStringLiteral("审核人"));
    Label_SHR = label(this, row2, {});
    row2->addStretch();

    m_kindRow = new QHBoxLayout;
    headerArea()->addLayout(m_kindRow);

    m_toolRow = new QHBoxLayout;
    headerArea()->addLayout(m_toolRow);
    label(this, m_toolRow, QStringLiteral("备注"));
    DBEdit_BZ = editor<QLineEdit>(this, m_toolRow, "DBEdit_BZ");
    DBEdit_BZ->setMaxLength(250);
    tbCK = editor<QToolButton>(this, m_toolRow, "tbCK");
    tbCK->setText(QStringLiteral("参考[&K]"));
    CheckBox_Price = new QCheckBox(QStringLiteral("使用当前供货商最近一次供货价格"), this);
    CheckBox_Price->setObjectName(QStringLiteral("CheckBox_Price"));

    bindDepartmentAndStaff(DBLookupComboboxEh_BM, nullptr, DBLookupComboboxEh_JBR, nullptr);
    bindMakerAndAuditor(Label_ZDR, Label_SHR);
    bindLabel(Label_DWMC, QStringLiteral("DWMC"));
    bindText(DBEdit_BZ, QStringLiteral("BZ"));
    DBLookupComboboxEh_JSFS->blockSignals(true);
    for (const business::PayMethod &m : bill().methods())
        DBLookupComboboxEh_JSFS->addItem(m.BM + QLatin1Char(' ') + m.MC, m.BM);
    DBLookupComboboxEh_JSFS->setCurrentIndex(-1);
    DBLookupComboboxEh_JSFS->blockSignals(false);

    connect(DBEdit_DWBM, &QLineEdit::editingFinished, this, [this] {
        const QString text = DBEdit_DWBM->text().trimmed();
        if (bill().isOpen() && !bill().isAudited() && text != bill().headerValue("DWBM").toString())
            SQL_ZBDWBMSetText(text, true);
    });
    connect(btTS, &QToolButton::clicked, this, &PurchaseBillForm::btTSClick);
    // A department chosen: the stock department changes what the kind shows.
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, [this] { supplierTaken(); });
    connect(DBLookupComboboxEh_JSFS, &QComboBox::activated, this, [this] { methodChosen(); });
    connect(CheckBox_Price, &QCheckBox::clicked, this, [this] {
        bill().useLastPrice = CheckBox_Price->isChecked();
        CheckBox_PriceClick();
    });
}

void PurchaseBillForm::finishPurchaseSetup()
{
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    for (ui::DataGridColumn &c : lineColumns())
        cols.push_back(std::move(c));
    finishSetup(cols, true);
    // A code typed into the goods cell is looked up; the cell keeps its
    // goods unless the lookup puts others there.
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        if (field.compare(QLatin1String("SPBM"), Qt::CaseInsensitive) != 0)
            return true;
        const QString text = v.toString().trimmed();
        if (!text.isEmpty()) {
            focusLine(row, QStringLiteral("SPBM"));
            AddGoods(text, Mode::Typed);
        }
        return false;
    };
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片)"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { handleHotKey(403); });
    m_toolRow->addWidget(CheckBox_Price);
    m_toolRow->addStretch();
}

std::vector<ui::DataGridColumn> PurchaseBillForm::figureColumns() const
{
    using business::parts::column;
    const auto &o = session().options;
    return {column("SL", "数量", false, o.QtyDecimals, ui::FooterKind::Sum),
            column("PRICE", "定价", false, o.PriceDecimals),
            column("ZK", "折扣(%)", false, o.DiscountDecimals),
            column("DJ", "单价", false, o.PriceDecimals),
            column("JE", "金额", false, 2, ui::FooterKind::Sum),
            column("HJ", "定价合计", true, 2, ui::FooterKind::Sum)};
}

QString PurchaseBillForm::stockDept()
{
    return bill().stockDept();
}

// ---- Showing the bill ----

void PurchaseBillForm::afterOpen()
{
    PurchaseBillService &s = bill();
    if (!s.isOpen())
        return;
    if (s.isNew()) {
        s.useLastPrice = CheckBox_Price->isChecked();
        const QString def = s.session().options.DefaultSupplier;
        if (!def.isEmpty())
            SQL_ZBDWBMSetText(def, false);
        else
            showHeader();
        focusGoodsCell(0);
    } else {
        showHeader();
    }
    showBalances();
}

void PurchaseBillForm::showHeader()
{
    PurchaseBillService &s = bill();
    m_showing = true;
    showBindings();
    DBEdit_DWBM->setText(s.headerValue("DWBM").toString());
    showCode(*DBLookupComboboxEh_JSFS, s.headerValue("JSFSBM").toString());
    showKindHeader();
    showTotals();
    m_showing = false;
}

void PurchaseBillForm::showBalances()
{
    for (QLineEdit *e : {Edit_YUFYE, Edit_YINFYE, Edit_YINSYE})
        e->clear();
    const QString supplier = bill().isOpen() ? bill().headerValue("DWBM").toString() : QString();
    if (supplier.isEmpty() || session().rights.HideCost)
        return;
    db::Rows r = session().connection->query(QStringLiteral("select YUFYE,YINFYE,YINSYE from BM_WLDW where BM=?"), {supplier});
    if (!r.next())
        return;
    Edit_YUFYE->setText(amountText(r.value(0).toDouble()));
    Edit_YINFYE->setText(amountText(r.value(1).toDouble()));
    Edit_YINSYE->setText(amountText(r.value(2).toDouble()));
}

void PurchaseBillForm::RecalcTotals()
{
    bill().recalcTotals();
    DBGridEh1->refreshFooters();
    showTotals();
}

void PurchaseBillForm::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    if (!Edit_YUFYE)
        return;
    if (bill().isOpen())
        showBalances();
    else
        for (QLineEdit *e : {Edit_YUFYE, Edit_YINFYE, Edit_YINSYE})
            e->clear();
}

bool PurchaseBillForm::unauditRefused()
{
    const auto why = bill().unauditGuard();
    return why && BLL_2::WarnIf(this, true, *why);
}

void PurchaseBillForm::focusLine(int row, const QString &field)
{
    if (DBGridEh1->model() && row >= 0 && row < DBGridEh1->model()->rowCount())
        DBGridEh1->setCurrentIndex(
            DBGridEh1->model()->index(DBGridEh1->viewRow(row), std::max(DBGridEh1->columnOfField(field), 0)));
}

void PurchaseBillForm::focusGoodsCell(int row)
{
    focusLine(row, QStringLiteral("SPBM"));
}

bool PurchaseBillForm::typedNumber(QLineEdit *box, const QString &caption, double &value)
{
    // The money boxes take two places; anything else is refused as typed.
    value = 0;
    return !core::ParseNumber(core::NumberField{nullptr, 0, {}, core::kMoneyScale, caption}, box->text().trimmed(), caption,
                              value);
}

// ---- Supplier, department, handler, method ----

void PurchaseBillForm::SQL_ZBDWBMSetText(const QString &text, bool typed)
{
    PurchaseBillService &s = bill();
    if (text.trimmed().isEmpty() || !s.isOpen() || s.isAudited())
        return;
    db::Dataset rows(*session().connection, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    s.findSuppliers(text, typed, rows);
    int row = 0;
    if (rows.rowCount() == 0) {
        if (typed) {
            BLL_2::ShowMsg(this, texts::noSupplier());
            DBEdit_DWBM->setFocus();
            row = -1;
        } else {
            try {
                if (!s.fallbackSupplier(rows))
                    return;
            } catch (const db::DbError &e) {
                BLL_2::ShowMsgReason(this, texts::defaultSupplierFailed(), e.message());
                return;
            }
        }
    } else if (rows.rowCount() > 1) {
        // The match list leaves the chosen row alone; cancelled, its first row is taken.
        if (core::entryPoints().showPartnerMatches(rows) == core::Outcome::Cancelled && typed)
            DBEdit_DWBM->setFocus();
    }
    s.recalc = false;
    s.takeSupplier(row < 0 ? nullptr : &rows, row);
    s.recalc = true;
    RecalcTotals();
    showHeader();
    showBalances();
    supplierTaken();
}

void PurchaseBillForm::btTSClick()
{
    if (!bill().isOpen() || bill().isAudited())
        return;
    const core::Picked p = core::entryPoints().choosePartner(QStringLiteral("GHS"));
    if (p.ok())
        SQL_ZBDWBMSetText(p.code, false);
}

void PurchaseBillForm::CheckBox_PriceClick()
{
    if (!bill().isOpen() || bill().isAudited())
        return;
    SQL_ZBDWBMSetText(bill().headerValue("DWBM").toString(), false);
}

void PurchaseBillForm::methodChosen()
{
    if (m_showing)
        return;
    bill().setMethod(codeOf(*DBLookupComboboxEh_JSFS));
    showTotals();
}

// ---- Goods ----

bool PurchaseBillForm::AddGoods(const QString &text, Mode mode)
{
    PurchaseBillService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return false;
    if (goodsNeedSupplier() && BLL_2::RequireText(this, s.headerValue("DWBM").toString(), QStringLiteral("供货商"))) {
        DBEdit_DWBM->setFocus();
        return false;
    }
    if (BLL_2::RequireText(this, s.headerValue("BMBM").toString(), QStringLiteral("部门"))) {
        DBLookupComboboxEh_BM->setFocus();
        return false;
    }
    const business::GoodsEntry entry = mode == Mode::Picked   ? business::GoodsEntry::Picked
                                       : mode == Mode::Typed ? business::GoodsEntry::Typed
                                                              : business::GoodsEntry::Scanned;
    db::Dataset goods(*session().connection, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    const business::GoodsSearch search = s.goodsSearch(text, entry);
    business::LoadDocumentGoods(*session().connection, search, goods);
    const int current = currentLineRow();
    if (goods.rowCount() == 0) {
        if (offerNewGoods()) {
            if (BLL_2::ShowMsg(this, texts::addGoodsNow(), QStringLiteral("提示："), ui::Icon::Question, ui::Buttons::YesNo,
                               ui::Button::No)
                == ui::Button::Yes) {
                QStringList codes{QStringLiteral("@@AddNewCode@@"), QStringLiteral("0")};
                if (core::entryPoints().chooseGoods(codes) == core::Outcome::Ok && !codes.isEmpty())
                    return AddGoods(codes.first(), Mode::Picked);
                return false;
            }
        } else {
            BLL_2::ShowMsg(this, business::NoGoodsText(*session().connection, search));
        }
        if (mode == Mode::Typed)
            focusGoodsCell(current);
        return false;
    }
    if (goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QString()) != core::Outcome::Ok) {
        if (mode == Mode::Typed)
            focusGoodsCell(current);
        return false;
    }
    db::Dataset &l = *s.lines();
    int row = current;
    if (mode == Mode::Scanned) {
        row = s.lineForScan(goods.value(0, "BM").toString(), current);
        if (row < 0) {
            RecalcTotals();
            return true;
        }
    } else if (row < 0 || row >= l.rowCount()) {
        row = l.appendRow();
        l.setValue(row, "ID", s.number());
        l.setValue(row, "XH", row + 1);
    }
    s.fillLine(row, goods, 0);
    RecalcTotals();
    focusLine(row, mode == Mode::Scanned ? QStringLiteral("SPBM") : QStringLiteral("SL"));
    return true;
}

void PurchaseBillForm::DBGridEh1Columns1EditButtonClick()
{
    PurchaseBillService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    if (goodsNeedSupplier() && BLL_2::RequireText(this, s.headerValue("DWBM").toString(), QStringLiteral("供货商"))) {
        DBEdit_DWBM->setFocus();
        return;
    }
    if (BLL_2::RequireText(this, s.headerValue("BMBM").toString(), QStringLiteral("部门"))) {
        DBLookupComboboxEh_BM->setFocus();
        return;
    }
    QStringList codes{s.headerValue("DWBM").toString()};
    if (core::entryPoints().chooseGoods(codes) != core::Outcome::Ok)
        return;
    bool first = true;
    for (const QString &code : codes) {
        if (!first && insertLine())
            focusGoodsCell(s.lines()->rowCount() - 1);
        first = false;
        AddGoods(code, Mode::Picked);
    }
}

void PurchaseBillForm::lineEdited(int row, const QString &field)
{
    const QString f = field.toUpper();
    static const QStringList arithmetic{QStringLiteral("SL"), QStringLiteral("PRICE"), QStringLiteral("ZK"),
                                        QStringLiteral("DJ"), QStringLiteral("JE")};
    if (arithmetic.contains(f)) {
        bill().lineChanged(row, f);
        RecalcTotals();
    }
}

bool PurchaseBillForm::barcodeTaken(const QString &text)
{
    // A settlement method's short code chooses that method.
    if (text.size() > 2)
        return false;
    const int i = [&] {
        for (int k = 0; k < DBLookupComboboxEh_JSFS->count(); ++k)
            if (DBLookupComboboxEh_JSFS->itemData(k).toString().compare(text, Qt::CaseInsensitive) == 0)
                return k;
        return -1;
    }();
    if (i < 0)
        return false;
    DBLookupComboboxEh_JSFS->setCurrentIndex(i);
    methodChosen();
    return true;
}

bool PurchaseBillForm::addScannedGoods(const QString &text)
{
    return AddGoods(text, Mode::Scanned);
}

QString PurchaseBillForm::chooseReference(const QString &captionWord, const QString &table, const QString &partner)
{
    PurchaseBillService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return {};
    if (BLL_2::RequireText(this, s.headerValue("BMBM").toString(), QStringLiteral("部门"))) {
        DBLookupComboboxEh_BM->setFocus();
        return {};
    }
    db::Dataset list(*session().connection, table, {QStringLiteral("ID")});
    const core::Picked p =
        core::entryPoints().chooseReferenceDocument(this, 0, list, captionWord, table, partner, stockDept());
    return p.ok() ? p.code : QString();
}

// ---- Hot keys common to the three ----

bool PurchaseBillForm::kindHotKey(int action)
{
    switch (action) {
    case 102:
        DateTimePicker1->setFocus();
        return true;
    case 111:
        DBLookupComboboxEh_BM->setFocus();
        return true;
    case 121:
        DBEdit_DWBM->setFocus();
        return true;
    case 161:
        DBLookupComboboxEh_JBR->setFocus();
        return true;
    case 341:
        DBLookupComboboxEh_JSFS->setFocus();
        return true;
    case 352:
        DBEdit_BZ->setFocus();
        return true;
    case 361:
        DBGridEh1->setFocus();
        focusGoodsCell(std::max(currentLineRow(), 0));
        return true;
    case 401:
        DBEdit_DWBM->setFocus();
        btTSClick();
        return true;
    case 402:
        DBGridEh1->setFocus();
        focusGoodsCell(std::max(currentLineRow(), 0));
        DBGridEh1Columns1EditButtonClick();
        return true;
    default:
        return false;
    }
}

} // namespace stock
