/*
 * Runs the backup and restore dialogs over the account-set functions and keeps the log table
 * GG_LOG_BF in step with the files. The backup dialog turns a name and a folder into one target
 * path, and its log row is written from inside the backup's own transaction. The restore dialog
 * lists that log, and a tick, a double-click or the file chooser fills the single file field that
 * a restore reads. Ticks live in the database as well as in the table, so every change of a tick
 * goes through setTick. The two dialogs also share the remembered folder in the ini file: the
 * backup dialog saves it, and deletion in the restore dialog uses it to decide which files may be
 * removed.
 */
#include "BackupForms.h"

#include "Backup.h"
#include "FormSupport.h"
#include "core/DMForm.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Ini section used by both dialogs; its BackupPath value is written in done() and read again by
// the backup constructor and by btDeleteClick.
const QString kBackup = QStringLiteral("Backup");

QString defaultBackupFolder()
{
    return DM().programPath(QStringLiteral("backup"));
}

// Lets a file name be appended directly: "/mnt/bk" becomes "/mnt/bk/", while "/" stays as it is.
QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

TFormZT_Backup::TFormZT_Backup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZT_Backup"));
    setWindowTitle(QStringLiteral("数据备份"));
    TFormDM &dm = DM();
    // The default folder is created up front because btBackupClick refuses a folder that does not
    // exist, and an empty folder field means this one.
    QDir().mkpath(defaultBackupFolder());
    auto *g = new QGridLayout(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Edit_FileName"));
    try {
        // The proposed name carries the server's time to the minute. Two proposals within one
        // minute are therefore equal, and the second backup is refused while the first file
        // exists. If the server's time cannot be read, this machine's clock is used so that the
        // dialog still opens.
        m_name->setText(zt::proposedBackupName(dm.Login.AccountSetName, dm.GetServerNow()));
    } catch (const db::DbError &) {
        m_name->setText(zt::proposedBackupName(dm.Login.AccountSetName, QDateTime::currentDateTime()));
    }
    auto *local = new QRadioButton(QStringLiteral("本地备份。当数据库在本地时使用，适用于PostgreSQL、SQLite数据库。 ") + defaultBackupFolder(),
                                   this);
    local->setObjectName(QStringLiteral("rbLocal"));
    local->setChecked(true);
    m_folder = new QLineEdit(dm.DefaultIni->readString(kBackup, QStringLiteral("BackupPath")), this);
    m_folder->setObjectName(QStringLiteral("Edit_Path"));
    m_folder->setPlaceholderText(defaultBackupFolder());
    g->addWidget(new QLabel(QStringLiteral("备件文件名称："), this), 0, 0);
    g->addWidget(m_name, 0, 1);
    g->addWidget(local, 1, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("备份文件存放位置："), this), 2, 0);
    auto *browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("btPath"));
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browse->setToolTip(QStringLiteral("选择备份文件存放位置"));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder);
    folderRow->addWidget(browse);
    g->addLayout(folderRow, 2, 1);
    connect(browse, &QToolButton::clicked, this, &TFormZT_Backup::btPathClick);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *go = zt::makeButton(this, QStringLiteral("备份[&B]"), "btBackup");
    QPushButton *exit = zt::makeButton(this, QStringLiteral("退出[&E]"), "btExit");
    row->addWidget(go);
    row->addWidget(exit);
    g->addLayout(row, 3, 0, 1, 2);
    connect(go, &QPushButton::clicked, this, [this] { btBackupClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// An empty or blank field stands for the default folder, which the field shows only as a
// placeholder. The result ends in a slash, as btBackupClick relies on when it joins folder and
// name.
QString TFormZT_Backup::targetFolder() const
{
    const QString f = m_folder->text().trimmed();
    return withSlash(f.isEmpty() ? defaultBackupFolder() : f);
}

void TFormZT_Backup::btPathClick()
{
    const QString shown = m_folder->text().trimmed();
    const QString folder = ui::dialogs().chooseFolder(this, QStringLiteral("选择备份文件存放位置"),
                                                      shown.isEmpty() ? defaultBackupFolder() : shown);
    // A cancelled choice comes back empty and must not wipe the folder already entered.
    if (!folder.isEmpty())
        m_folder->setText(folder);
}

// Returns true only once the file is in place and its log row is committed; each refusal or
// failure shows its own message and returns false.
bool TFormZT_Backup::btBackupClick()
{
    TFormDM &dm = DM();
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        ui::dialogs().message(this, ui::Message{QStringLiteral("[备份文件名称]还没有填写呢！"), QStringLiteral("提示："), ui::Icon::Warning,
                                                ui::Buttons::Ok, ui::Button::Ok});
        return false;
    }
    // The name is appended to the folder unchanged, so a separator in it would move the file
    // elsewhere: "sub/a.bak" is refused, "a.bak" passes.
    if (!zt::isPlainFileName(name)) {
        ui::showWarning(this, QStringLiteral("[备份文件名称]只能是文件名，不能含有文件夹！"));
        return false;
    }
    const QString folder = targetFolder();
    if (!QFileInfo(folder).isDir()) {
        ui::showWarning(this, QStringLiteral("备份文件存放位置[") + folder + QStringLiteral("]不存在。"));
        return false;
    }
    const QString target = folder + name;
    // Override cursors stack, so this call needs exactly one restore. The catch below stands
    // before that restore, so a failed backup reaches it too and the message box appears with the
    // normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString reason;
    try {
        // The callback runs after the data has been copied but before the file gets its final
        // name. An error in either statement therefore stops the backup from appearing under the
        // target name.
        zt::backupAccountSet(dm.MainConnection, target, [&] {
            // A row of an earlier file of this name and second is stale: the
            // file is gone, or the backup would have been refused.
            const QDateTime now = QDateTime::currentDateTime();
            // The same time and path identify the row in both statements, so the pair leaves one
            // row for this backup.
            dm.MainConnection.exec(QStringLiteral("delete from GG_LOG_BF where BF_TIME=? and BF_FILE=?"), {now, target});
            dm.MainConnection.exec(QStringLiteral("insert into GG_LOG_BF(XZ,BF_TIME,BF_FILE,JQH,CZY) values('F',?,?,?,?)"),
                                   {now, target, dm.Host.MachineName, dm.Login.OperatorCode});
        });
    } catch (const std::exception &e) {
        reason = zt::errorText(e);
    }
    QApplication::restoreOverrideCursor();
    if (!reason.isEmpty()) {
        ui::showFailure(this, QStringLiteral("数据备份"), reason);
        return false;
    }
    ui::showInfo(this, QStringLiteral("数据备份成功！"));
    return true;
}

// Runs however the dialog is closed, so the folder is remembered even when no backup was made. An
// emptied field is saved as empty and means the default folder next time.
void TFormZT_Backup::done(int r)
{
    ini::IniFile &ini = *DM().DefaultIni;
    ini.writeBool(kBackup, QStringLiteral("lx0"), true);
    ini.writeString(kBackup, QStringLiteral("BackupPath"), m_folder->text().trimmed());
    QDialog::done(r);
}

TFormZT_Restore::TFormZT_Restore(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZT_Restore"));
    setWindowTitle(QStringLiteral("数据恢复"));
    auto *top = new QVBoxLayout(this);
    m_log = new QTableWidget(0, 5, this);
    m_log->setObjectName(QStringLiteral("DBGridEh1"));
    m_log->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("备份时间"), QStringLiteral("备份文件"),
                                      QStringLiteral("机器号"), QStringLiteral("操作员")});
    m_log->setToolTip(QStringLiteral("双击－选择用于恢复的备件文名称"));
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_log->verticalHeader()->hide();
    top->addWidget(m_log);
    auto *ticks = new QHBoxLayout;
    QPushButton *all = zt::makeButton(this, QStringLiteral("全选"), "btAll");
    QPushButton *none = zt::makeButton(this, QStringLiteral("全撤"), "btNone");
    QPushButton *del = zt::makeButton(this, QStringLiteral("删除备份日志及文件[&D]"), "btDelete");
    ticks->addWidget(all);
    ticks->addWidget(none);
    ticks->addWidget(del);
    ticks->addStretch();
    top->addLayout(ticks);
    auto *fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("Edit_File"));
    QPushButton *browse = zt::makeButton(this, QStringLiteral("浏览..."), "btBrowse");
    fileRow->addWidget(new QLabel(QStringLiteral("备件文件："), this));
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);
    top->addLayout(fileRow);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *go = zt::makeButton(this, QStringLiteral("恢复[&H]"), "btRestore");
    QPushButton *exit = zt::makeButton(this, QStringLiteral("退出[&E]"), "btExit");
    row->addWidget(go);
    row->addWidget(exit);
    top->addLayout(row);
    resize(720, 420);

    connect(all, &QPushButton::clicked, this, [this] { setAllTicks(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAllTicks(false); });
    connect(del, &QPushButton::clicked, this, &TFormZT_Restore::btDeleteClick);
    connect(go, &QPushButton::clicked, this, [this] { btRestoreClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = ui::dialogs().chooseFile(this, false, QStringLiteral("选择备份文件"), defaultBackupFolder(),
                                                   QStringLiteral("备份文件(*.bak)|*.bak"), QString());
        if (!f.isEmpty())
            m_file->setText(f);
    });
    connect(m_log, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { setFile(m_log->item(r, 2)->text()); });
    // A user's click on a check box arrives here after the item has changed; setTick then stores
    // it. Changes made by the code itself are held off by m_loading, otherwise filling the table
    // would write the ticks back row by row.
    connect(m_log, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (!m_loading && it->column() == 0)
            setTick(it->row(), it->checkState() == Qt::Checked);
    });
    try {
        // Ticks are stored in the log table, so those left from an earlier opening are cleared
        // before the list is read.
        DM().MainConnection.exec(QStringLiteral("update GG_LOG_BF set XZ='F'"));
        loadLog();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取备份日志"), e.message());
    }
}

// Rebuilds the table from the log, oldest backup first. Selection and deletion use the table's
// contents, so it must be reloaded whenever log rows change.
void TFormZT_Restore::loadLog()
{
    m_loading = true;
    m_log->setRowCount(0);
    db::Rows r = DM().MainConnection.query(QStringLiteral("select XZ,BF_TIME,BF_FILE,JQH,CZY from GG_LOG_BF order by BF_TIME"));
    while (r.next()) {
        const int row = m_log->rowCount();
        m_log->insertRow(row);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(isTrueFlag(r.value(0)) ? Qt::Checked : Qt::Unchecked);
        const QDateTime at = db::toDateTime(r.value(1));
        // The full time is kept with the tick because it is part of the key for updates and
        // deletes. The visible text stops at the minute: 10:15:07 and 10:15:48 both show as 10:15
        // and could not find their rows.
        tick->setData(Qt::UserRole, at);
        m_log->setItem(row, 0, tick);
        m_log->setItem(row, 1, new QTableWidgetItem(at.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        // Query columns 2 to 4 land in the table columns of the same index. Column 2 must stay the
        // file path, since setTick, double-click and deletion read it from there.
        for (int c = 2; c < 5; ++c)
            m_log->setItem(row, c, new QTableWidgetItem(r.text(r.columnName(c))));
    }
    m_loading = false;
}

// Stores one tick under the row's time and file, then shows it in the table. Ticking also puts the
// row's file into the field for the restore; unticking leaves that field alone.
void TFormZT_Restore::setTick(int row, bool ticked)
{
    try {
        DM().MainConnection.exec(QStringLiteral("update GG_LOG_BF set XZ=? where BF_TIME=? and BF_FILE=?"),
                                 {ticked ? QStringLiteral("T") : QStringLiteral("F"), m_log->item(row, 0)->data(Qt::UserRole),
                                  m_log->item(row, 2)->text()});
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("保存"), e.message());
    }
    // When called from setAllTicks the check box really changes here, and without the guard that
    // change would call setTick again.
    m_loading = true;
    m_log->item(row, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    m_loading = false;
    if (ticked)
        setFile(m_log->item(row, 2)->text());
}

// Each row gets its own update. When ticking, each row also replaces the file field, so the last
// and thus newest backup remains there.
void TFormZT_Restore::setAllTicks(bool ticked)
{
    for (int r = 0; r < m_log->rowCount(); ++r)
        setTick(r, ticked);
}

void TFormZT_Restore::setFile(const QString &file)
{
    m_file->setText(file);
}

void TFormZT_Restore::btDeleteClick()
{
    if (!ui::askYesNo(this, QStringLiteral("您确信要删除吗?")))
        return;
    // Files go only where backups are kept; other rows lose just their log row.
    QStringList folders{QFileInfo(defaultBackupFolder()).canonicalFilePath()};
    // Canonical paths are compared, so a folder reached through a symbolic link still matches its
    // files. The remembered folder counts only if it exists.
    const QString own = DM().DefaultIni->readString(kBackup, QStringLiteral("BackupPath")).trimmed();
    if (!own.isEmpty() && QFileInfo(own).isDir())
        folders << QFileInfo(own).canonicalFilePath();
    QStringList files;
    try {
        // The log rows go in one transaction and the paths are merely collected. Files are removed
        // after it succeeds, so a failed delete leaves both the log and the files untouched.
        db::runInTransaction(DM().MainConnection, [&] {
            files.clear();
            for (int r = m_log->rowCount() - 1; r >= 0; --r) {
                if (m_log->item(r, 0)->checkState() != Qt::Checked)
                    continue;
                DM().MainConnection.exec(QStringLiteral("delete from GG_LOG_BF where BF_TIME=? and BF_FILE=?"),
                                         {m_log->item(r, 0)->data(Qt::UserRole), m_log->item(r, 2)->text()});
                files << m_log->item(r, 2)->text();
            }
        });
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("删除"), e.message());
        return;
    }
    for (const QString &f : files) {
        const QFileInfo fi(f);
        // The file's real folder must equal one of the listed folders exactly: a file in a
        // subfolder, or a link whose target lies elsewhere, stays on disk.
        if (fi.isFile() && folders.contains(fi.canonicalPath()))
            QFile::remove(fi.filePath());
    }
    loadLog();
}

// Restores from the path in the file field, not from the ticks, so a file that the log does not
// list can be used as well.
bool TFormZT_Restore::btRestoreClick()
{
    TFormDM &dm = DM();
    const QString file = m_file->text().trimmed();
    if (file.isEmpty()) {
        ui::showWarning(this, QStringLiteral("请选择备件文件！"));
        return false;
    }
    if (!QFileInfo(file).isFile()) {
        ui::showWarning(this, QStringLiteral("备件文件[") + file + QStringLiteral("]不存在！"));
        return false;
    }
    if (!ui::askYesNo(this, QStringLiteral("执行恢复后，当前数据库[") + dm.Login.DatabaseName
                                + QStringLiteral("]的数据将被删除！\r\n\r\n您确信要恢复吗?")))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The emptied table offers no tick to change while the restore has the connection closed;
    // PostgreSQL's tool runs with an event loop that still handles clicks.
    m_log->setRowCount(0);
    QString reason;
    try {
        zt::restoreAccountSet(dm.MainConnection, file);
    } catch (const std::exception &e) {
        reason = zt::errorText(e);
    }
    QApplication::restoreOverrideCursor();
    try {
        // After a successful restore the log is the one held in the backup, so its stored ticks
        // are cleared and the list is read anew. The backup's own row is not in it, because that
        // row was written after the data had been copied. The list is refreshed after a failed
        // restore too, and an error here does not alter the result reported below.
        dm.MainConnection.exec(QStringLiteral("update GG_LOG_BF set XZ='F'"));
        loadLog();
    } catch (const db::DbError &) {
    }
    if (!reason.isEmpty()) {
        ui::showFailure(this, QStringLiteral("数据恢复"), reason);
        return false;
    }
    ui::showInfo(this, QStringLiteral("数据恢复成功！"));
    return true;
}
