/*
 * Holds the common part of query windows that read their result through a pager: toolbar, date
 * range, optional partner field and the reading itself. A window calls beginLayout first, since it
 * creates the date pickers that fillFilter reads, and addPartner if it needs the partner field.
 * openResult runs the query through m_pager and then binds the result; it and fetchAll both go
 * through read, which handles the wait cursor and database errors.
 */
#include "PagedWindow.h"

#include "QueryParts.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/db/KeysetPager.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace queries {

PagedWindow::PagedWindow(QWidget *parent, const QString &name, const QString &title, const QString &key, const QString &failure)
    : QWidget(parent), m_result(std::make_unique<db::Dataset>(DM().MainConnection, QString(), QStringList{key})),
      m_pager(std::make_unique<db::KeysetPager>(*m_result)), m_failure(failure)
{
    setObjectName(name);
    setWindowTitle(title);
}

PagedWindow::~PagedWindow() = default;

// Each own tool's button pointer is filled in through t.button, and these buttons stand between
// export and exit. The returned row is not added to m_outer here, so the caller has to place it.
QHBoxLayout *PagedWindow::beginLayout(const QString &dateLabel, std::initializer_list<Tool> ownTools)
{
    m_outer = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    tbHZ = addToolButton(this, bar, "tbHZ", QStringLiteral("汇总[&H]"));
    tbTJ = addToolButton(this, bar, "tbTJ", QStringLiteral("条件[&T]"));
    tbPrint = addToolButton(this, bar, "tbPrint", QStringLiteral("打印[&P]"));
    tbDC = addToolButton(this, bar, "tbDC", QStringLiteral("导出[&O]"));
    for (const Tool &t : ownTools)
        *t.button = addToolButton(this, bar, t.name, QString::fromUtf8(t.caption));
    tbExit = addToolButton(this, bar, "tbExit", QStringLiteral("退出[&E]"));
    bar->addStretch();
    m_outer->addLayout(bar);
    for (auto [button, slot] : {std::pair{tbHZ, &PagedWindow::tbHZClick}, std::pair{tbTJ, &PagedWindow::tbTJClick},
                                std::pair{tbPrint, &PagedWindow::tbPrintClick}, std::pair{tbDC, &PagedWindow::tbDCClick}})
        connect(button, &QToolButton::clicked, this, slot);
    connect(tbExit, &QToolButton::clicked, this, &QWidget::close);

    auto *row = new QHBoxLayout;
    const DateRow dates = addDateRow(this, row, dateLabel);
    ComboBox_sd = dates.period;
    DateTimePicker1 = dates.from;
    DateTimePicker2 = dates.to;
    return row;
}

void PagedWindow::addPartner(QHBoxLayout *row, const QString &kind, bool phones)
{
    m_partnerKind = kind;
    m_partnerPhones = phones;
    row->addWidget(new QLabel(QStringLiteral("往来单位："), this));
    Edit_WLDW = new QLineEdit(this);
    Edit_WLDW->setObjectName(QStringLiteral("Edit_WLDW"));
    row->addWidget(Edit_WLDW);
    btWLDW = addToolButton(this, row, "btWLDW", QStringLiteral("..."));
    stWLDW = new QLabel(this);
    stWLDW->setObjectName(QStringLiteral("stWLDW"));
    row->addWidget(stWLDW);
    connect(btWLDW, &QToolButton::clicked, this, &PagedWindow::btWLDWClick);
    connect(Edit_WLDW, &QLineEdit::textEdited, this, &PagedWindow::partnerEdited);
    connect(Edit_WLDW, &QLineEdit::editingFinished, this, &PagedWindow::Edit_WLDWExit);
}

// editingFinished can also come when the field is merely left, so only typed text is looked up.
// The flag is cleared before the lookup, so a second signal during it finds nothing to do. Empty
// text clears code and name.
void PagedWindow::Edit_WLDWExit()
{
    if (!std::exchange(m_partnerTyped, false))
        return;
    const QString text = Edit_WLDW->text().trimmed();
    const PartnerFound p = text.isEmpty() ? PartnerFound{} : lookupPartner(this, text, m_partnerPhones);
    showPartner(p.code, p.name);
}

// textEdited is not sent for setText, so showPartner does not set the flag. The name is cleared at
// once because it no longer belongs to the code being typed.
void PagedWindow::partnerEdited()
{
    stWLDW->clear();
    m_partnerTyped = true;
}

void PagedWindow::btWLDWClick()
{
    const core::Picked p = core::entryPoints().choosePartner(m_partnerKind);
    if (p.ok())
        showPartner(p.code, p.name);
}

void PagedWindow::showPartner(const QString &code, const QString &name)
{
    Edit_WLDW->setText(code);
    stWLDW->setText(name);
}

ui::DataGrid *PagedWindow::listGrid(QWidget *parent, const char *name)
{
    auto *g = new ui::DataGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

// Turns the grid's row into the dataset's row, or gives -1 when nothing is current.
int PagedWindow::currentRow(const ui::DataGrid *grid)
{
    const QModelIndex i = grid->currentIndex();
    return i.isValid() ? grid->datasetRow(i.row()) : -1;
}

void PagedWindow::fillFilter(PagedFilter &f, const QComboBox *dept) const
{
    const TFormDM &dm = DM();
    f.from = DateTimePicker1->date();
    f.to = DateTimePicker2->date();
    // The department comes from the item's data, not from its visible text.
    f.dept = dept->currentData().toString();
    f.extra = m_condition;
    f.loginName = dm.Login.LoginName;
    f.deptRights = dm.Rights.DeptRights;
}

bool PagedWindow::read(const std::function<void()> &step)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        step();
    } catch (const db::DbError &e) {
        // Restored before the message so that it does not appear under the wait cursor; each
        // override needs exactly one restore.
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, m_failure, e.message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

bool PagedWindow::openResult(const business::SqlCondition &q, const QStringList &order, const QStringList &sums)
{
    return read([&] {
        m_pager->open(q.text, q.params, order, sums);
        // Inside the guarded step: it is skipped if open throws, and a database error while
        // binding is reported the same way.
        bindResult();
    });
}

bool PagedWindow::fetchAll()
{
    return read([this] { m_pager->fetchAll(); });
}

// Enter moves the focus on as Tab does and goes no further; this handler sees only keys that the
// focused child did not take itself.
void PagedWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace queries
