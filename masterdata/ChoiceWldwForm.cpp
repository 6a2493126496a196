/*
 * Lets the user pick one partner and hands back its code and name. The constructor sets up
 * columns, tools and paging, then checks a first partner kind from the caller's word and the
 * login's rights. The loaded rows are narrowed by addCategoryCondition, and pageLoaded fits the
 * columns to the kind. Double click, the 选中 tool, plus and Enter can all end in choose(), which
 * saves pending edits before it closes with OK.
 */
#include "ChoiceWldwForm.h"

#include "GridColumns.h"
#include "core/BLL_1.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

namespace {

const QString kSection = QStringLiteral("FormChoiceWldw");

std::vector<ui::DataGridColumn> pickerColumns()
{
    // DJRQ is built apart because its date flag must be set before the column is copied into the
    // list below.
    auto registered = hiddenColumn("DJRQ", "登记日期");
    registered.date = true;
    return {textColumn("BM", "编码"),        textColumn("MC", "名称"),        textColumn("XB", "性别"),
            textColumn("SR", "生日"),        textColumn("DZ", "地址"),        textColumn("DH", "电话"),
            textColumn("SJ", "手机"),        textColumn("CZ", "传真"),        textColumn("EMAIL", "邮箱"),
            numberColumn("XYTS", "信用天数", 0), numberColumn("XYJE", "信用金额"), registered,
            hiddenColumn("DWLX", "单位类型"), textColumn("JP", "简拼"),        textColumn("LB", "类别"),
            tickColumn("QY_FLAG", "启用")};
}

} // namespace

TFormChoiceWldw::TFormChoiceWldw(const QString &kindWord, QWidget *parent)
    : PartnerRowsWindow(QStringLiteral("<<往来单位>>选择"), false, parent, 2, kSection, 4)
{
    setObjectName(QStringLiteral("TFormChoiceWldw"));
    addTool(QStringLiteral("保存[&S]"), [this] { save(); });
    addTool(QStringLiteral("选中[&O]"), [this] { choose(); });
    addTool(QStringLiteral("简拼[&J]"), [this] {
        BLL_1::RebuildPinyin(connection(), QStringLiteral("MC"), QStringLiteral("JP"), rows(), this);
    });
    addTool(QStringLiteral("表栏[&B]"), [this] {
        // The kind's rule for XB and SR is applied again after the setup, so a layout chosen there
        // does not decide about these two columns.
        DM().ShowGridSetup(*grid(), kSection);
        showPersonColumns();
    });
    addTool(QStringLiteral("热键[&H]"), [this] {
        ui::dialogs().message(this, {QStringLiteral("[F1过滤][F2明细][F3单位类别]"), QStringLiteral("[热键]提示："),
                                     ui::Icon::Information});
    });
    addExitTool();

    // Key presses in the search box go through eventFilter() first, before the line edit can use
    // them.
    searchBox()->installEventFilter(this);
    setUpRows(QStringLiteral("BM_WLDW"), {QStringLiteral("BM")}, pickerColumns());
    DM().ApplyGridLayout(*grid(), kSection);
    auto *cells = new ui::CellEditors(grid());
    cells->setPickList(QStringLiteral("XB"), {QStringLiteral("男"), QStringLiteral("女")});
    cells->setDate(QStringLiteral("DJRQ"));
    grid()->setSelectionBehavior(QAbstractItemView::SelectRows);

    QHBoxLayout *pager = buildPager();
    m_doubleClick = new QCheckBox(QStringLiteral("双击选中"), this);
    m_doubleClick->setChecked(true);
    pager->addWidget(m_doubleClick);
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this] {
        if (m_doubleClick->isChecked())
            choose();
    });

    setUpKinds();
    TFormDM &dm = DM();
    const bool suppliers = dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("SEE_GHS"));
    const bool members = dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("HY_SEE"));
    // 0 means that no kind is checked. For "GHS" a login without SEE_GHS but with HY_SEE gets 3,
    // and one with neither right gets 4.
    int first = 0;
    if (kindWord == QLatin1String("GHS"))
        first = suppliers ? 1 : members ? 3 : 4;
    else if (kindWord == QLatin1String("JXS"))
        first = 2;
    else if (kindWord == QLatin1String("KH"))
        first = members ? 3 : 4;
    // "JXS" sets 2 without asking for a right above, so the button's enabled state is what decides
    // here.
    if (first > 0 && kindButton(first)->isEnabled())
        kindButton(first)->setChecked(true);
    grid()->setFocus();
    resize(1000, 600);
}

void TFormChoiceWldw::showPersonColumns()
{
    // Sex and birthday belong to people: members and customers.
    for (const char *f : {"XB", "SR"})
        grid()->setColumnShown(grid()->columnOfField(QLatin1String(f)), kind() >= 3);
}

void TFormChoiceWldw::addCategoryCondition(BLL_1::Condition &cond)
{
    // Enabled partners only; the root holds every categorised one.
    const bool root = m_category == QLatin1String("%");
    cond.sql += QStringLiteral(" and ") + connection().dialect().likeClause(QStringLiteral("LB"))
                + QStringLiteral(" and QY_FLAG='T'");
    // Category "01" becomes "01%", which matches LB "01" and "0102". The root's "%" must not be
    // escaped, or it would match only a literal percent sign. The value has to be appended in step
    // with the placeholder that the like clause adds to the SQL.
    cond.params << (root ? QStringLiteral("%") : db::Dialect::escapeLike(m_category) + QLatin1Char('%'));
}

void TFormChoiceWldw::pageLoaded()
{
    showPersonColumns();
}

bool TFormChoiceWldw::choose(int row)
{
    setCurrentRow(row);
    return choose();
}

// Works on the grid's current row. A false result leaves the window open: no valid row, a failed
// save or an empty code. With an empty code the pending edits have already been saved by then.
bool TFormChoiceWldw::choose()
{
    const QModelIndex i = grid()->currentIndex();
    const int row = i.isValid() ? i.row() : -1;
    if (row < 0 || row >= rows().rowCount())
        return false;
    // What the grid holds unsaved is written first, without the success message.
    if (hasPendingChanges() && !save(true))
        return false;
    m_code = rows().value(row, "BM").toString();
    m_name = rows().value(row, "MC").toString();
    if (m_code.isEmpty())
        return false;
    // Written here as well as in closeEvent(), so that leaving with OK does not depend on a close
    // event.
    writePageSize();
    accept();
    return true;
}

void TFormChoiceWldw::closeEvent(QCloseEvent *e)
{
    // The base class decides first whether the window may close; a refused close must not store
    // the page size.
    MasterWindow::closeEvent(e);
    if (e->isAccepted())
        writePageSize();
}

void TFormChoiceWldw::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_F1:
        searchBox()->setFocus();
        return;
    case Qt::Key_F2:
        grid()->setFocus();
        return;
    case Qt::Key_F3:
        tree()->setFocus();
        return;
    case Qt::Key_Plus:
        choose();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The grid keeps Enter for itself: it chooses its current row.
        if (focusWidget() == grid()) {
            choose();
            return;
        }
        int key = e->key();
        if (core::EnterAsTab(this, focusWidget(), key, 0))
            return;
        // An Enter that EnterAsTab did not use goes on to the base class.
        break;
    }
    default:
        break;
    }
    MasterWindow::keyPressEvent(e);
}

// In the search box Up and Down move the grid; Enter chooses, moves on or
// reloads as the paging wants.
bool TFormChoiceWldw::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != searchBox() || e->type() != QEvent::KeyPress)
        return MasterWindow::eventFilter(watched, e);
    const int key = static_cast<QKeyEvent *>(e)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        setCurrentRow(currentRow() + (key == Qt::Key_Down ? 1 : -1));
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // With paging on, Enter starts the search again at page 1. Without paging, typed text
        // means the current row is wanted, and an empty box just passes the focus on.
        if (pageSize() > 0)
            loadPage(1);
        else if (!searchBox()->text().isEmpty())
            choose();
        else
            focusNextChild();
        return true;
    }
    // Other keys must reach the line edit, or nothing could be typed.
    return false;
}

} // namespace masterdata
