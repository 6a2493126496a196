/*
 * Finds the lines of a dataset that carry a given goods code and, in mode 1, lets the user enter
 * the quantity of the line found. Text in the goods box is resolved by lookUp or replaced by pick,
 * and both end in setGoods, which in mode 1 searches at once. The search position is shared state:
 * m_row is the last line found, m_restart says whether the next pass begins at the top, and
 * m_bound is the line the quantity box edits. The installed entry point returns the final row to
 * its caller.
 */
#include "SearchSPForm.h"

#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace masterdata {

namespace {

const QString kFromStart = QStringLiteral("从开始处搜索[&S]");
const QString kNext = QStringLiteral("搜索下一处[&N]");

} // namespace

TFormSearchSP::TFormSearchSP(int mode, db::Dataset &lines, int row, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_lines(lines), m_row(row)
{
    setObjectName(QStringLiteral("TFormSearchSP"));
    setWindowTitle(QStringLiteral("搜索商品"));
    m_text = new QLineEdit(this);
    m_text->setAccessibleName(QStringLiteral("商品名称(F1)："));
    auto *find = new QPushButton(QStringLiteral("..."), this);
    find->setAccessibleName(QStringLiteral("选择商品"));
    m_name = new QLabel(this);
    m_qty = new QLineEdit(this);
    m_qty->setAccessibleName(QStringLiteral("实盘数量(F2)："));
    m_search = new QPushButton(kFromStart, this);
    auto *quit = new QPushButton(QStringLiteral("退出[&E]"), this);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("商品名称(F1)："), this), 0, 0);
    grid->addWidget(m_text, 0, 1);
    grid->addWidget(find, 0, 2);
    grid->addWidget(m_name, 0, 3);
    auto *qtyLabel = new QLabel(QStringLiteral("实盘数量(F2)："), this);
    grid->addWidget(qtyLabel, 1, 0);
    grid->addWidget(m_qty, 1, 1);
    // The quantity row appears in mode 1 only, and its box stays disabled until a search has bound
    // it to a line.
    qtyLabel->setVisible(mode == 1);
    m_qty->setVisible(mode == 1);
    m_qty->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_search);
    buttons->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // A changed code makes the old position meaningless, so the name is cleared and the next
    // search starts from the top. This also runs when the code calls setText or clear with a real
    // change.
    connect(m_text, &QLineEdit::textChanged, this, [this] {
        m_name->clear();
        m_restart = true;
        m_search->setText(kFromStart);
    });
    // editingFinished fires on Enter and on loss of focus. The empty name is the sign that the
    // text is not resolved yet, which avoids a second lookup of goods already found.
    connect(m_text, &QLineEdit::editingFinished, this, [this] {
        if (!m_text->text().trimmed().isEmpty() && m_name->text().isEmpty())
            lookUp();
    });
    // textEdited reports user input only, so filling the box from bindQuantity does not write back
    // to the line. An emptied box stores a null SPSL rather than 0.
    connect(m_qty, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_bound >= 0 && m_bound < m_lines.rowCount())
            m_lines.setValue(m_bound, QStringLiteral("SPSL"), text.trimmed().isEmpty() ? QVariant() : QVariant(text.toDouble()));
    });
    connect(find, &QPushButton::clicked, this, [this] { pick(); });
    connect(m_search, &QPushButton::clicked, this, [this] { search(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFormSearchSP::shownName() const
{
    return m_name->text();
}

void TFormSearchSP::setGoods(const QString &code, const QString &name)
{
    // The code must be set before the name, because the textChanged handler clears the name.
    // Setting an identical code emits no signal, so the search position is kept.
    m_text->setText(code);
    m_name->setText(name);
    if (m_mode == 1)
        search();
}

void TFormSearchSP::lookUp()
{
    const QString text = m_text->text().trimmed();
    if (text.isEmpty())
        return;
    db::Connection &c = DM().MainConnection;
    db::Dataset found(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    found.load(QStringLiteral("select * from BM_SP where BM=? or TM=? or ") + c.dialect().likeClause(QStringLiteral("JP"))
                   + QStringLiteral(" order by LB,BM"),
               {text, text, db::Dialect::containsPattern(text)});
    if (found.rowCount() == 0) {
        ui::showWarning(this, QStringLiteral("无符合条件的商品！"));
        m_text->clear();
        m_text->setFocus();
        return;
    }
    // A cancelled choice leaves the typed text and the empty name, so finishing the edit again
    // repeats the lookup.
    if (found.rowCount() > 1 && core::entryPoints().showGoodsMatches(found, {}) != core::Outcome::Ok)
        return;
    setGoods(found.value(0, QStringLiteral("BM")).toString(), found.value(0, QStringLiteral("MC")).toString());
}

void TFormSearchSP::pick()
{
    QStringList parameters{QString(), QStringLiteral("0")};
    if (core::entryPoints().chooseGoods(parameters) != core::Outcome::Ok || parameters.isEmpty())
        return;
    const QString code = parameters.first();
    setGoods(code, DM().LookupField(QStringLiteral("BM_SP"), QStringLiteral("MC"), QStringLiteral("BM"), code));
}

bool TFormSearchSP::search()
{
    const QString code = m_text->text().trimmed();
    if (code.isEmpty()) {
        ui::showWarning(this, QStringLiteral("请先选择商品！"));
        m_text->setFocus();
        return false;
    }
    for (;;) {
        const bool fromStart = m_restart;
        const int start = fromStart ? 0 : m_row + 1;
        int found = -1;
        for (int r = qMax(0, start); r < m_lines.rowCount() && found < 0; ++r)
            if (m_lines.value(r, QStringLiteral("SPBM")).toString() == code)
                found = r;
        if (found >= 0) {
            m_row = found;
            // m_restart has to be cleared before bindQuantity, which binds no line while it is
            // set.
            m_restart = false;
            m_search->setText(kNext);
            bindQuantity();
            return true;
        }
        // A pass from the top has seen every line, so the search ends here. The quantity box is
        // emptied and disabled, while m_row keeps its last value.
        if (fromStart) {
            m_bound = -1;
            bindQuantity();
            ui::showInfo(this, QStringLiteral("没有搜索到该商品！"));
            m_text->clear();
            m_text->setFocus();
            return false;
        }
        if (!ui::askYesNo(this, QStringLiteral("已到结尾，没有搜索到该商品。是否从开始处搜索？")))
            return false;
        m_restart = true;
    }
}

// The counted quantity shows and edits SPSL of the line found.
void TFormSearchSP::bindQuantity()
{
    if (m_mode != 1)
        return;
    m_bound = m_restart ? -1 : m_row;
    m_qty->setEnabled(m_bound >= 0);
    m_qty->setText(m_bound >= 0 ? m_lines.value(m_bound, QStringLiteral("SPSL")).toString() : QString());
}

void TFormSearchSP::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        m_text->setFocus();
        return;
    }
    if (e->key() == Qt::Key_F2 && m_qty->isVisible()) {
        m_qty->setFocus();
        return;
    }
    // QDialog would answer Enter by pressing the default button; here it moves to the next field
    // instead. In the goods box, editingFinished has already run the lookup by the time the key
    // arrives.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void installGoodsSearch()
{
    // row is both input and result. Starting at 4 and ending at 7 sets it to 7 and returns Ok;
    // ending at 4 returns Cancelled. Quantities go into lines while they are typed, so Cancelled
    // does not undo them.
    core::entryPoints().searchGoods.install([](db::Dataset &lines, int mode, int &row) {
        TFormSearchSP window(mode, lines, row);
        ui::dialogs().runModal(window);
        const bool moved = window.currentRow() != row;
        row = window.currentRow();
        return moved ? core::Outcome::Ok : core::Outcome::Cancelled;
    });
}

} // namespace masterdata
