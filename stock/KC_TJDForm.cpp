/*
 * Builds the entry window of the price adjustment bill and hands the price arithmetic to
 * PriceAdjustmentService. The constructor lays out two date pickers above the lines and a row of
 * bulk tools below them, then gives the grid columns to the base class. While a bill is edited its
 * period lives in the pickers: afterOpen fills them from a saved header, and writeHeaderFromWindow
 * puts them back into the header. Both bulk buttons do nothing unless the bill is open and not yet
 * audited.
 */
#include "KC_TJDForm.h"

#include "StockBills.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProgressDialog>

namespace stock {

using business::parts::column;

// The factory given to the base class creates a PriceAdjustmentService, and this is what makes the
// unchecked static_cast in bill() valid. Another service type here would make every call through
// bill() undefined behaviour.
TFormKC_TJD::TFormKC_TJD(QWidget *parent, business::DocumentSession *session)
    : StockBillForm(
          session, [](business::DocumentSession &s) { return std::make_unique<PriceAdjustmentService>(s); }, parent)
{
    auto *row = new QHBoxLayout;
    headerArea()->addLayout(row);
    // The server's date wins over the clock of this PC, which serves only when the login carries
    // no valid date.
    const QDate today = this->session().login.ServerDate.isValid() ? this->session().login.ServerDate : QDate::currentDate();
    // The lambda captures row by reference, so a picker lands in whichever layout row points at
    // when it is called. Both calls must come before row is set to the bulk layout further down.
    const auto picker = [&](const char *name, const QString &caption, const QDate &d) {
        row->addWidget(new QLabel(caption, this));
        auto *p = new QDateTimeEdit(d, this);
        p->setObjectName(QString::fromLatin1(name));
        p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        p->setCalendarPopup(true);
        p->setProperty("tag", 9);
        row->addWidget(p);
        return p;
    };
    // Created with today and 30 days on; a new bill keeps what they show.
    DateTimePicker_SSSJ1 = picker("DateTimePicker_SSSJ1", QStringLiteral("生效日期"), today);
    DateTimePicker_SSSJ2 = picker("DateTimePicker_SSSJ2", QStringLiteral("至"), today.addDays(30));
    row->addStretch();

    auto *bulk = new QHBoxLayout;
    row = bulk;
    bottomArea()->insertLayout(0, bulk);
    bulk->addWidget(new QLabel(QStringLiteral("商品类别"), this));
    DBLookupComboboxEh_LB = new QComboBox(this);
    DBLookupComboboxEh_LB->setObjectName(QStringLiteral("DBLookupComboboxEh_LB"));
    bulk->addWidget(DBLookupComboboxEh_LB);
    BitBtn1 = new QPushButton(QStringLiteral("提取[&T]"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setProperty("tag", 9);
    bulk->addWidget(BitBtn1);
    ComboBox_ZK = new QComboBox(this);
    ComboBox_ZK->setObjectName(QStringLiteral("ComboBox_ZK"));
    // The order of the entries must match priceKind(), because BitBtn2Click passes the current
    // index on as the kind: 0 is ZK_PF, 1 is ZK_LS, 2 is ZK_HY.
    ComboBox_ZK->addItems({QStringLiteral("批发折扣"), QStringLiteral("零售折扣"), QStringLiteral("会员折扣")});
    ComboBox_ZK->setCurrentIndex(1);
    bulk->addWidget(ComboBox_ZK);
    Edit_ZK = new QLineEdit(this);
    Edit_ZK->setObjectName(QStringLiteral("Edit_ZK"));
    Edit_ZK->setMaximumWidth(80);
    bulk->addWidget(Edit_ZK);
    BitBtn2 = new QPushButton(QStringLiteral("执行[&R]"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setProperty("tag", 9);
    bulk->addWidget(BitBtn2);
    bulk->addSpacing(20);
    // The session may come without a connection; the service's own then fills the box.
    // BitBtn1Click later reads the category from the item data, not from the visible text.
    fillCategoryBox(this->session().connection ? *this->session().connection : bill().connection(), *DBLookupComboboxEh_LB);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormKC_TJD::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormKC_TJD::BitBtn2Click);

    const core::AccountSetOptions &o = this->session().options;
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    // These two changes go by position, so they depend on the column order that goodsColumns()
    // returns.
    cols[1].footer = ui::FooterKind::None;
    cols[2].column.title = QStringLiteral("商品条码");
    cols.insert(cols.end(), {column("PRICE", "定价", true, o.PriceDecimals),
                             column("ZK_PF", "批发价|折扣(%)", false, o.DiscountDecimals),
                             column("PFJ", "批发价|单价", false, o.PriceDecimals),
                             column("ZK_LS", "零售价|折扣(%)", false, o.DiscountDecimals),
                             column("LSJ", "零售价|单价", false, o.PriceDecimals),
                             column("ZK_HY", "会员价|折扣(%)", false, o.DiscountDecimals),
                             column("HYJ", "会员价|单价", false, o.PriceDecimals)});
    finishStockSetup(cols);
}

business::GoodsSearch TFormKC_TJD::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    return bill().goodsSearch(text, mode);
}

void TFormKC_TJD::fillGoodsLine(int row, const db::Dataset &goods, int goodsRow)
{
    bill().fillLine(row, goods, goodsRow);
}

// Editing one half of a price and discount pair makes the service recompute the other half; any
// other field has no effect there.
void TFormKC_TJD::lineFieldChanged(int row, const QString &field)
{
    bill().lineChanged(row, field);
}

void TFormKC_TJD::writeHeaderFromWindow()
{
    StockBillForm::writeHeaderFromWindow();
    if (!bill().isOpen())
        return;
    // A valid date with an invalid QTime gives midnight in Qt, so both bounds are stored as 00:00
    // of their day.
    put(bill().header(), 0, QStringLiteral("SSSJ1"), QDateTime(DateTimePicker_SSSJ1->date(), QTime()));
    put(bill().header(), 0, QStringLiteral("SSSJ2"), QDateTime(DateTimePicker_SSSJ2->date(), QTime()));
}

void TFormKC_TJD::afterOpen()
{
    StockBillForm::afterOpen();
    PriceAdjustmentService &s = bill();
    if (!s.isOpen() || s.isNew())
        return;
    const QDateTime from = db::toDateTime(s.headerValue(QStringLiteral("SSSJ1")));
    const QDateTime to = db::toDateTime(s.headerValue(QStringLiteral("SSSJ2")));
    // A header value that yields no valid date leaves its picker as it was.
    if (from.isValid())
        DateTimePicker_SSSJ1->setDate(from.date());
    if (to.isValid())
        DateTimePicker_SSSJ2->setDate(to.date());
}

void TFormKC_TJD::BitBtn1Click()
{
    PriceAdjustmentService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    // No is the default button, and any answer but Yes leaves the lines alone.
    if (BLL_2::ShowMsg(this, texts::confirmExtract(), QStringLiteral("提示："), ui::Icon::Question, ui::Buttons::YesNo,
                       ui::Button::No)
        != ui::Button::Yes)
        return;
    // A null cancel text gives a dialog without a cancel button, so the user cannot stop the
    // extraction halfway through it.
    QProgressDialog progress(QStringLiteral("正在提取商品..."), QString(), 0, 100, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        s.extract(DBLookupComboboxEh_LB->currentData().toString(), currentLine(), [&](int done, int total) {
            // The maximum goes first, because a value such as 5000 lies outside the initial range
            // of 0 to 100. It is kept at 1 or more, since a range of 0 to 0 would turn the bar
            // into a busy indicator.
            progress.setMaximum(std::max(total, 1));
            progress.setValue(done);
            // Repaints get through between chunks, while clicks and keys are held back so that
            // they cannot change the lines during the extraction.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const db::DbError &e) {
        // Qt stacks override cursors, so this path must pop the one pushed above before it
        // returns. Doing it first also keeps the wait cursor off the message box.
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, QStringLiteral("提取失败！"), e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    setCurrentLine(0);
}

void TFormKC_TJD::BitBtn2Click()
{
    PriceAdjustmentService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    const QString text = Edit_ZK->text().trimmed();
    // Text that is not a number ends the click without a message and without touching a line.
    if (!core::IsNumber(text))
        return;
    s.setDiscountAll(ComboBox_ZK->currentIndex(), text.toDouble());
}

bool TFormKC_TJD::kindHotKey(int action)
{
    // Action 184 is handled here by moving the focus to the first date; all others go on to the
    // base class.
    if (action == 184) {
        DateTimePicker_SSSJ1->setFocus();
        return true;
    }
    return StockBillForm::kindHotKey(action);
}

void registerPriceAdjustment()
{
    core::registerWindow(
        business::documentWindowEntry(priceAdjustmentDef(), [](QWidget *parent) { return new TFormKC_TJD(parent); }));
}

} // namespace stock
