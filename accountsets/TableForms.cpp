/*
 * Implements two dialogs that run whole-table jobs on the account set, and the tick list both
 * share. TableChoice fills its list from a query on GG_TB_ZB and hands back the ticked names; the
 * dialogs pass these to functions of the zt namespace, which do the database and file work. A run
 * checks rights, then asks for consent, works under a wait cursor, gathers an error as text in
 * reason, and restores the cursor before it shows a message. The click methods return whether the
 * run succeeded.
 */
#include "TableForms.h"

#include "FormSupport.h"
#include "core/DMForm.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// withSystemGroup adds the box of group 9 and changes the title; warnOnBasic makes ticking group 1
// show a warning first. The list is empty until the owner calls load().
TableChoice::TableChoice(QWidget *parent, bool withSystemGroup, bool warnOnBasic) : QWidget(parent), m_warnOnBasic(warnOnBasic)
{
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    m_list = new QTableWidget(0, 4, this);
    m_list->setObjectName(QStringLiteral("DBGridEh1"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("选中"), QStringLiteral("表名"), QStringLiteral("表说明"), QStringLiteral("类别")});
    m_list->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_list->verticalHeader()->hide();
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    top->addWidget(m_list);
    auto *box = new QGroupBox(withSystemGroup ? QStringLiteral("数据类型") : QStringLiteral("被清理数据类型"), this);
    auto *g = new QGridLayout(box);
    // The numbers are IsType values, matched against column 3 by tickGroup(). Group 5 has no box:
    // the clearing dialog keeps such tables out of its query, while the transfer dialog lists
    // them, so there they are ticked row by row.
    QList<std::pair<const char *, int>> groups = {{"基础数据", 1}, {"业务数据", 2}, {"库存数据", 3}, {"帐务数据", 4},
                                                  {"资产数据", 6}, {"工资数据", 7}, {"期初数据", 8}};
    if (withSystemGroup)
        groups.append({"系统数据", 9});
    int i = 0;
    for (const auto &[caption, group] : groups) {
        auto *cb = new QCheckBox(QString::fromUtf8(caption), box);
        cb->setObjectName(QStringLiteral("CheckBox%1").arg(group));
        g->addWidget(cb, i / 4, i % 4);
        ++i;
        // Before C++20 a lambda cannot capture a structured binding, hence the plain copy.
        const int grp = group;
        // toggled, not clicked: the box may be ticked by keyboard or assistive tools.
        connect(cb, &QCheckBox::toggled, this, [this, grp](bool on) {
            // The warning only informs: the group is ticked all the same once it is closed.
            if (on && grp == 1 && m_warnOnBasic)
                ui::showWarning(this, QStringLiteral("建议非特殊情况不要选择[基础数据]项,否则会大大增加您建账的工作量！"));
            tickGroup(grp, on);
        });
    }
    top->addWidget(box);
}

// Replaces the list with the rows of the query, which must deliver TableName, DisplayName and
// IsType. Columns 0 to 3 hold tick, name, description and type; the other methods read them by
// these numbers and expect an item in each cell. The old rows go before the query runs, so a query
// that throws leaves an empty list.
void TableChoice::load(const QString &sql)
{
    m_list->setRowCount(0);
    db::Rows r = DM().MainConnection.query(sql);
    while (r.next()) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Unchecked); // every tick cleared on opening
        m_list->setItem(row, 0, tick);
        m_list->setItem(row, 1, new QTableWidgetItem(r.text(QStringLiteral("TableName"))));
        m_list->setItem(row, 2, new QTableWidgetItem(r.text(QStringLiteral("DisplayName"))));
        m_list->setItem(row, 3, new QTableWidgetItem(r.text(QStringLiteral("IsType"))));
    }
}

// Sets each row of the group to the given state, overriding ticks made by hand: unticking a box
// also clears rows of its group that were ticked singly. Called directly, it leaves the group
// boxes as they are.
void TableChoice::tickGroup(int group, bool ticked)
{
    for (int r = 0; r < m_list->rowCount(); ++r)
        if (m_list->item(r, 3)->text().toInt() == group)
            m_list->item(r, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Names compare without regard to case; a name not in the list changes nothing.
void TableChoice::tickTable(const QString &table, bool ticked)
{
    for (int r = 0; r < m_list->rowCount(); ++r)
        if (m_list->item(r, 1)->text().compare(table, Qt::CaseInsensitive) == 0)
            m_list->item(r, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// The result follows list order, which is the query's order, and so the order in which tables are
// then cleared, exported or imported.
QStringList TableChoice::ticked() const
{
    QStringList out;
    for (int r = 0; r < m_list->rowCount(); ++r)
        if (m_list->item(r, 0)->checkState() == Qt::Checked)
            out << m_list->item(r, 1)->text();
    return out;
}

int TableChoice::rowCount() const
{
    return m_list->rowCount();
}

TFormZT_Clear::TFormZT_Clear(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZT_Clear"));
    setWindowTitle(QStringLiteral("账套数据清理"));
    auto *top = new QVBoxLayout(this);
    m_tables = new TableChoice(this, false, true);
    top->addWidget(m_tables);
    auto *note = new QLabel(QStringLiteral("    该操作用于清理账套中现有数据，以便用户重建自己的账套。为确保数据安全，在清理前您应对现有账套进行备份，以防万一！！！"),
                            this);
    note->setWordWrap(true);
    top->addWidget(note);
    m_progress = new QProgressBar(this);
    top->addWidget(m_progress);
    auto *row = new QHBoxLayout;
    QPushButton *goods = zt::makeButton(this, QStringLiteral("删除未启用且未在业务单据中使用的商品资料"), "btDeleteGoods");
    QPushButton *start = zt::makeButton(this, QStringLiteral("开始[&K]"), "btStart");
    QPushButton *exit = zt::makeButton(this, QStringLiteral("退出[&E]"), "btExit");
    row->addWidget(goods);
    row->addStretch();
    row->addWidget(start);
    row->addWidget(exit);
    top->addLayout(row);
    resize(640, 520);
    connect(goods, &QPushButton::clicked, this, [this] { btDeleteGoodsClick(); });
    connect(start, &QPushButton::clicked, this, [this] { btStartClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // A failed query is shown but the dialog still opens, with an empty list.
    try {
        // Tables of type 5 are not offered here, and clearTables() refuses them as well.
        m_tables->load(QStringLiteral("select * from GG_TB_ZB where IsType<>5 order by IsType,ID"));
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取数据表"), e.message());
    }
}

// Asks the database for QYBJ at each click, since the set may have been enabled after the dialog
// opened; dm.Options.AccountSetEnabled counts only when that query fails. An enabled set ends the
// run before rights are checked or a question is asked.
bool TFormZT_Clear::btStartClick()
{
    TFormDM &dm = DM();
    bool enabled = false;
    try {
        enabled = isTrueFlag(dm.MainConnection.scalar(QStringLiteral("select QYBJ from GG_XTBL")));
    } catch (const db::DbError &) {
        enabled = dm.Options.AccountSetEnabled;
    }
    if (enabled) {
        ui::showWarning(this, QStringLiteral("该账套已启用，不能再执行数据清理操作！"));
        return false;
    }
    if (dm.LacksRight(this, QStringLiteral("SJQL")) || !ui::askYesNo(this, QStringLiteral("您确信要清理吗?")))
        return false;
    const QStringList tables = m_tables->ticked();
    // A range of 0 to 0 would turn the bar into Qt's busy indicator, so the maximum is at least 1.
    m_progress->setRange(0, qMax(1, int(tables.size())));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString reason;
    try {
        // clearTables() works in one transaction: after an error the bar may have advanced
        // although no table was emptied.
        zt::clearTables(dm.MainConnection, tables, [this](int done) {
            m_progress->setValue(done);
        });
    } catch (const std::exception &e) {
        // The message waits in reason until the cursor is back to normal; an empty reason stands
        // for success.
        reason = zt::errorText(e);
    }
    QApplication::restoreOverrideCursor();
    if (!reason.isEmpty()) {
        ui::showFailure(this, QStringLiteral("账套数据清理"), reason);
        return false;
    }
    ui::showInfo(this, QStringLiteral("账套数据清理成功！"));
    return true;
}

// Takes no notice of the ticks in the list: zt::deleteUnusedGoods() chooses the rows itself.
bool TFormZT_Clear::btDeleteGoodsClick()
{
    TFormDM &dm = DM();
    if (dm.LacksRight(this, QStringLiteral("SJQL")) || !ui::askYesNo(this, QStringLiteral("您确信要删除吗?")))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString reason;
    try {
        zt::deleteUnusedGoods(dm.MainConnection);
    } catch (const std::exception &e) {
        reason = zt::errorText(e);
    }
    QApplication::restoreOverrideCursor();
    if (!reason.isEmpty()) {
        ui::showFailure(this, QStringLiteral("删除"), reason);
        return false;
    }
    ui::showInfo(this, QStringLiteral("删除成功！"));
    return true;
}

TFormZT_InOut::TFormZT_InOut(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZT_InOut"));
    setWindowTitle(QStringLiteral("数据导入导出"));
    TFormDM &dm = DM();
    auto *top = new QVBoxLayout(this);
    auto *folderRow = new QHBoxLayout;
    // The folder saved by done() at the last closing; when it is empty the placeholder shows the
    // backup folder that btStartClick() then uses.
    m_folder = new QLineEdit(dm.DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("InOutPath")), this);
    m_folder->setObjectName(QStringLiteral("Edit_Path"));
    m_folder->setPlaceholderText(dm.programPath(QStringLiteral("backup")));
    folderRow->addWidget(new QLabel(QStringLiteral("文件存放位置："), this));
    folderRow->addWidget(m_folder);
    auto *browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("btPath"));
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browse->setToolTip(QStringLiteral("选择文件存放位置"));
    folderRow->addWidget(browse);
    connect(browse, &QToolButton::clicked, this, &TFormZT_InOut::btPathClick);
    top->addLayout(folderRow);
    m_tables = new TableChoice(this, true, false);
    top->addWidget(m_tables);
    auto *choices = new QHBoxLayout;
    auto *ops = new QGroupBox(QStringLiteral("操作类型"), this);
    auto *opsLayout = new QVBoxLayout(ops);
    const char *opCaptions[] = {"导入(添加)", "导入(替换)", "导出"};
    // The index of a button is its operation number: btStartClick() reads 1 as replace and 2 as
    // export, and 0 is what remains.
    for (int i = 0; i < 3; ++i) {
        m_ops[i] = new QRadioButton(QString::fromUtf8(opCaptions[i]), ops);
        m_ops[i]->setObjectName(QStringLiteral("rbOp%1").arg(i));
        opsLayout->addWidget(m_ops[i]);
    }
    m_ops[2]->setChecked(true);
    auto *kinds = new QGroupBox(QStringLiteral("文件类型"), this);
    auto *kindsLayout = new QVBoxLayout(kinds);
    const char *kindCaptions[] = {"DBF 文件(dBASE)", "XLS 文件(Excel)", "Dat 文件(Parodox)"};
    // Here the index is converted to and from zt::FileKind, so the captions must keep the order of
    // that enum.
    for (int i = 0; i < 3; ++i) {
        m_kinds[i] = new QRadioButton(QString::fromUtf8(kindCaptions[i]), kinds);
        m_kinds[i]->setObjectName(QStringLiteral("rbKind%1").arg(i));
        kindsLayout->addWidget(m_kinds[i]);
    }
    m_kinds[2]->setChecked(true);
    choices->addWidget(ops);
    choices->addWidget(kinds);
    top->addLayout(choices);
    m_progress = new QProgressBar(this);
    top->addWidget(m_progress);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *start = zt::makeButton(this, QStringLiteral("开始[&K]"), "btStart");
    QPushButton *exit = zt::makeButton(this, QStringLiteral("退出[&E]"), "btExit");
    row->addWidget(start);
    row->addWidget(exit);
    top->addLayout(row);
    resize(680, 600);
    connect(start, &QPushButton::clicked, this, [this] { btStartClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    try {
        m_tables->load(QStringLiteral("select * from GG_TB_ZB order by IsType,ID"));
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取数据表"), e.message());
    }
}

void TFormZT_InOut::btPathClick()
{
    const QString shown = m_folder->text().trimmed();
    const QString folder = ui::dialogs().chooseFolder(this, QStringLiteral("选择文件存放位置"),
                                                      shown.isEmpty() ? DM().programPath(QStringLiteral("backup")) : shown);
    // An empty result leaves the field as it was.
    if (!folder.isEmpty())
        m_folder->setText(folder);
}

// Numbers outside the range go to the nearest operation: -1 becomes 0, and 7 becomes 2, the
// export.
void TFormZT_InOut::setOperation(int op)
{
    m_ops[qBound(0, op, 2)]->setChecked(true);
}

void TFormZT_InOut::setFileKind(zt::FileKind kind)
{
    m_kinds[int(kind)]->setChecked(true);
}

void TFormZT_InOut::setFolder(const QString &folder)
{
    m_folder->setText(folder);
}

// Runs the chosen operation over the ticked tables and stops at the first error. An export has two
// passes, with all checks before the first file. An import commits table by table inside
// importTable(), so tables imported before a failing one keep their new rows.
bool TFormZT_InOut::btStartClick()
{
    TFormDM &dm = DM();
    QString folder = m_folder->text().trimmed();
    if (folder.isEmpty()) {
        // The program's own folder, the one backups use, is made when missing.
        folder = dm.programPath(QStringLiteral("backup"));
        // Only the default folder is created; a folder the user typed must exist.
        QDir().mkpath(folder);
    }
    if (!QFileInfo(folder).isDir()) {
        ui::showWarning(this, QStringLiteral("文件存放位置[") + folder + QStringLiteral("]不存在。请重新设置！"));
        return false;
    }
    const bool exporting = m_ops[2]->isChecked();
    const bool replace = m_ops[1]->isChecked();
    zt::FileKind kind = zt::FileKind::Dat;
    for (int i = 0; i < 3; ++i)
        if (m_kinds[i]->isChecked())
            kind = zt::FileKind(i);
    const QString what = exporting ? QStringLiteral("导出") : QStringLiteral("导入");
    if (dm.LacksRight(this, exporting ? QStringLiteral("SJOUT") : QStringLiteral("SJIN"))
        || !ui::askYesNo(this, QStringLiteral("您确信要") + what + QStringLiteral("吗?")))
        return false;
    const QStringList tables = m_tables->ticked();
    m_progress->setRange(0, qMax(1, int(tables.size())));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString reason;
    // A value the file kind cannot hold stops the export before any file is written.
    for (int i = 0; exporting && i < tables.size() && reason.isEmpty(); ++i) {
        try {
            zt::checkExport(dm.MainConnection, tables.at(i), kind);
        } catch (const std::exception &e) {
            reason = zt::errorText(e);
        }
        // Lets the bar repaint during a long run but holds back mouse and keyboard events, so a
        // second click cannot start another run inside this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    for (int i = 0; i < tables.size() && reason.isEmpty(); ++i) {
        const QString &t = tables.at(i);
        try {
            if (exporting) {
                zt::exportTable(dm.MainConnection, t, kind, zt::tableFile(folder, t, kind));
            } else {
                const QString file = zt::importFile(folder, t, kind);
                // A table without its file is skipped.
                if (QFileInfo::exists(file))
                    zt::importTable(dm.MainConnection, t, kind, file, replace);
            }
        } catch (const std::exception &e) {
            reason = zt::errorText(e);
        }
        m_progress->setValue(i + 1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    QApplication::restoreOverrideCursor();
    if (!reason.isEmpty()) {
        ui::showFailure(this, what, reason);
        return false;
    }
    ui::showInfo(this, what + QStringLiteral("成功！"));
    return true;
}

// accept(), reject() and the window's close button end up here, so the folder is remembered
// however the dialog is closed, even when no run took place.
void TFormZT_InOut::done(int r)
{
    DM().DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("InOutPath"), m_folder->text().trimmed());
    QDialog::done(r);
}
