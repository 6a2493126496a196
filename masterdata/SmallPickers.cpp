/*
 * Runs two modal pickers on behalf of core: one filters, edits and picks rows of a simple code
 * table, the other takes a single department, staff or partner code. installSmallPickers() gives
 * core a lambda for each; a call builds the dialog, runs it through runPicker() and copies code
 * and name out only on acceptance. In the table picker a change of the search text hides or shows
 * loaded rows, and choose() takes the current one. In the auxiliary dialog a code is typed, passed
 * in or picked, and confirm() closes with it.
 */
#include "SmallPickers.h"

#include "GridColumns.h"
#include "core/BLL_1.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace masterdata {

TFormChoiceCode::TFormChoiceCode(const QString &captionWord, const QString &table, const QString &filter,
                                 QWidget *parent)
    : CodeTableWindow(QStringLiteral("<<%1>>选择").arg(captionWord), table, QStringLiteral("01"),
                      {textColumn("BM", "编码"), textColumn("MC", "名称"), textColumn("JP", "简拼"),
                       tickColumn("QY_FLAG", "启用")},
                      false, parent, /*exportAndPrint=*/false)
{
    setObjectName(QStringLiteral("TFormChoiceCode"));
    addTool(QStringLiteral("选中[&O]"), [this] { choose(); });
    addTool(QStringLiteral("简拼[&J]"),
            [this] { BLL_1::RebuildPinyin(connection(), QStringLiteral("MC"), QStringLiteral("JP"), rows(), this); });
    auto *bar = new QHBoxLayout;
    m_field = new QComboBox(this);
    m_field->addItems({QStringLiteral("全部"), QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("简拼")});
    m_search = new QLineEdit(this);
    bar->addWidget(m_field);
    bar->addWidget(m_search, 1);
    bar->addWidget(new QLabel(QStringLiteral("双击或+ => 选中；Ctrl+C => 复制 ；Ctrl+V => 粘贴"), this));
    topArea()->addLayout(bar);
    // Connected before the constructor's last line sets the filter, so a caller's non-empty filter
    // goes through applyFilter() as if typed.
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // Emptying the box fires textChanged if it held text, and applyFilter() then shows all rows
    // again under the new field.
    connect(m_field, &QComboBox::currentIndexChanged, this, [this] { m_search->clear(); });
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this] { choose(); });
    // Typed texts are cut to the widths the account set's dictionary gives.
    QHash<QString, int> widths{{QStringLiteral("BM"), 10}, {QStringLiteral("MC"), 50}, {QStringLiteral("JP"), 10},
                               {QStringLiteral("QY_FLAG"), 1}};
    // The widths above stand when the connection is closed, or when the dictionary has no row or
    // no positive width for a field.
    if (connection().isOpen()) {
        db::Rows r = connection().query(QStringLiteral("select MC,KD from GG_TB_MX where TableName=?"), {table});
        while (r.next()) {
            const QString field = r.value(0).toString().toUpper();
            if (widths.contains(field) && r.value(1).toInt() > 0)
                widths[field] = r.value(1).toInt();
        }
    }
    // Handles over-long input itself: with a width of 10, a typed code of 12 characters is stored
    // as its first 10. The setValue here takes the place of the model's own, so edited() is called
    // by hand; without it a cut name would not renew its initials. Fields without a width read as
    // 0 and are not cut.
    grid()->datasetModel()->onSetText = [this, widths](int row, const QString &field, const QVariant &typed) {
        const int width = widths.value(field.toUpper());
        const QString text = typed.toString();
        if (width <= 0 || text.size() <= width)
            return true;
        rows().setValue(row, field, text.left(width));
        edited(row, field);
        return false;
    };
    m_search->setText(filter);
}

// Filters the loaded rows only; the table is not read again.
void TFormChoiceCode::applyFilter()
{
    const QString text = m_search->text();
    const int field = m_field->currentIndex();
    int first = -1;
    for (int r = 0; r < rows().rowCount(); ++r) {
        const QString bm = rows().value(r, "BM").toString();
        const QString mc = rows().value(r, "MC").toString();
        const QString jp = rows().value(r, "JP").toString();
        // A code must begin with the text, while name and initials may hold it anywhere: "01"
        // finds code 0102 but not 1201. Case is ignored in all three.
        const bool byCode = bm.startsWith(text, Qt::CaseInsensitive);
        const bool byName = mc.contains(text, Qt::CaseInsensitive);
        const bool byInitials = jp.contains(text, Qt::CaseInsensitive);
        const bool shown = text.isEmpty() || (field == 0 && (byCode || byName || byInitials)) ||
                           (field == 1 && byCode) || (field == 2 && byName) || (field == 3 && byInitials);
        grid()->setRowHidden(r, !shown);
        if (shown && first < 0)
            first = r;
    }
    // The current row is kept while it stays visible; otherwise the first match becomes current,
    // so that Enter in the search box picks something the user can see. With no match the current
    // row is left alone, even if hidden.
    if (first >= 0 && (currentRow() < 0 || grid()->isRowHidden(currentRow())))
        setCurrentRow(first);
}

void TFormChoiceCode::choose()
{
    const int r = currentRow();
    // A filter without matches can leave a hidden row current, and it must not be picked unseen.
    if (r < 0 || r >= rows().rowCount() || grid()->isRowHidden(r))
        return;
    m_code = rows().value(r, "BM").toString();
    m_name = rows().value(r, "MC").toString();
    // Code and name are copied before accept() because runPicker() reads them from the dialog
    // afterwards. A row without a code leaves the window open.
    if (!m_code.isEmpty())
        accept();
}

// Text of blanks alone counts as empty. The code is tested first, so a wholly empty row is told
// about its code.
QString TFormChoiceCode::rowError(int row)
{
    if (rows().value(row, "BM").toString().trimmed().isEmpty())
        return QStringLiteral("当前行的[编码]还没有填呢！");
    if (rows().value(row, "MC").toString().trimmed().isEmpty())
        return QStringLiteral("当前行的[名称]还没有填呢！");
    return {};
}

void TFormChoiceCode::edited(int row, const QString &field)
{
    CodeTableWindow::edited(row, field);
    // Initials follow the name: each edit of MC overwrites JP, including initials typed by hand.
    // Editing JP itself leaves it as typed.
    if (field.compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0)
        rows().setValue(row, "JP", BLL_1::PinyinInitials(connection(), rows().value(row, "MC").toString()));
}

void TFormChoiceCode::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Plus) {
        choose();
        return;
    }
    // Enter picks only from a search box that holds text; in other places, such as the grid, it
    // keeps the meaning the base class gives it.
    if (m_search->hasFocus() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        !m_search->text().isEmpty()) {
        choose();
        return;
    }
    CodeTableWindow::keyPressEvent(e);
}

TFormChoiceFzhs::TFormChoiceFzhs(const QString &kind, const QString &initialCode, QWidget *parent)
    : QDialog(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("TFormChoiceFzhs"));
    setWindowTitle(QStringLiteral("辅助核算"));
    // The kind fixes both the table searched and the word shown in label and warning. A kind other
    // than BM or YG is treated as a partner, here and in pick().
    if (kind == QLatin1String("BM")) {
        m_table = QStringLiteral("BM_BM");
        m_word = QStringLiteral("部门");
    } else if (kind == QLatin1String("YG")) {
        m_table = QStringLiteral("BM_YG");
        m_word = QStringLiteral("员工");
    } else {
        m_table = QStringLiteral("BM_WLDW");
        m_word = QStringLiteral("往来单位");
    }
    auto *layout = new QVBoxLayout(this);
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(m_word + QStringLiteral("："), this));
    m_code = new QLineEdit(this);
    line->addWidget(m_code);
    auto *find = new QPushButton(QStringLiteral("..."), this);
    find->setAccessibleName(QStringLiteral("查找"));
    line->addWidget(find);
    m_name = new QLabel(this);
    m_name->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    line->addWidget(m_name, 1);
    layout->addLayout(line);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    auto *quit = new QPushButton(QStringLiteral("退出(&E)"), this);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    // editingFinished comes on Enter and when the box loses focus. An empty box is skipped, so
    // leaving the dialog without a code brings no warning.
    connect(m_code, &QLineEdit::editingFinished, this, [this] {
        if (!m_code->text().isEmpty())
            lookUp(false);
    });
    connect(find, &QPushButton::clicked, this, [this] { pick(); });
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    // A code handed in by the caller is checked like a typed one, but an unknown one is cleared
    // silently, since the user has not entered anything yet.
    if (!initialCode.isEmpty()) {
        m_code->setText(initialCode);
        lookUp(true);
    }
}

QString TFormChoiceFzhs::shownName() const
{
    return m_name->text();
}

// Matches the whole code, not a part of it. On a hit the stored code and name replace what is
// shown; on a miss both are cleared, so that no name stands beside a code it does not belong to.
void TFormChoiceFzhs::lookUp(bool quiet)
{
    db::Dataset found(DM().MainConnection, m_table, {QStringLiteral("BM")});
    found.load(QStringLiteral("select BM,MC from %1 where BM=?").arg(m_table), {m_code->text()});
    if (found.rowCount() == 0) {
        if (!quiet)
            ui::showWarning(this, QStringLiteral("无符合条件的") + m_word + QStringLiteral("！"));
        m_code->clear();
        m_name->clear();
        return;
    }
    m_code->setText(found.value(0, "BM").toString());
    m_name->setText(found.value(0, "MC").toString());
}

void TFormChoiceFzhs::pick()
{
    core::EntryPoints &e = core::entryPoints();
    // Each kind has its own picker in core; the staff one is also given the operator's department
    // from the login.
    const core::Picked p = m_kind == QLatin1String("BM")   ? e.chooseDepartment()
                           : m_kind == QLatin1String("YG") ? e.chooseStaff(QStringLiteral("员工"), {}, DM().Login.OperatorDept)
                                                           : e.choosePartner(QStringLiteral("GHS"));
    // Leaving the picker without a choice keeps the code and name already shown.
    if (!p.ok())
        return;
    m_code->setText(p.code);
    m_name->setText(p.name);
}

// Only an empty box is refused here; comparing the code with the table is the work of lookUp(),
// which empties the box on a miss.
void TFormChoiceFzhs::confirm()
{
    if (!m_code->text().isEmpty())
        accept();
}

namespace {

// The caller owns the dialog and keeps it alive until this returns, so result can still read its
// fields after the modal run. It is called only for an accepted dialog; a cancelled one returns
// without code or name.
template <class Dialog, class Result>
core::Picked runPicker(Dialog &d, Result result)
{
    core::Picked p;
    p.outcome = ui::dialogs().runModal(d) == QDialog::Accepted ? core::Outcome::Ok : core::Outcome::Cancelled;
    if (p.ok())
        result(p);
    return p;
}

} // namespace

void installSmallPickers()
{
    core::EntryPoints &e = core::entryPoints();
    // Mind the order: the entry point passes filter before table, the constructor takes table
    // before filter. All are strings, so a swap would still compile.
    e.chooseCode.install([](const QString &captionWord, const QString &filter, const QString &table) {
        TFormChoiceCode d(captionWord, table, filter);
        return runPicker(d, [&](core::Picked &p) {
            p.code = d.code();
            p.name = d.name();
        });
    });
    e.chooseAuxItem.install([](const QString &kind, const QString &currentCode) {
        TFormChoiceFzhs d(kind, currentCode);
        return runPicker(d, [&](core::Picked &p) {
            p.code = d.codeBox()->text();
            p.name = d.shownName();
        });
    });
}

} // namespace masterdata
