/*
 * Tests the backup and restore of account sets on SQLite and PostgreSQL, first through the plain
 * functions and then through the two windows that log, delete and restore backups. The central
 * test starts this same executable four more times as posting counters, takes a backup in the
 * middle, and checks that the restored set is consistent. Those processes get their target through
 * an environment variable and run the BackupWorker test at the end. Everything rests on one rule:
 * for each goods the initial stock less the quantities sold equals the stock held.
 */
#include "accountsets/Backup.h"
#include "accountsets/BackupForms.h"
#include "core/DMForm.h"
#include "platform/db/Transaction.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QThread>
#include <gtest/gtest.h>

using db::Kind;

namespace {

constexpr const char *kWorkerVariable = "RAVELO_BACKUP_WORKER";
// Few goods make the counters meet on the same stock rows. The number must stay above the number
// of workers, for the reason given at the stock update in PostsTickets.
constexpr int kGoods = 5;
// Far more than the test sells. The 480 tickets take 3 units each, 1440 in all or 288 per goods,
// so each stock ends at 99712.
constexpr double kInitial = 100000;

// Gives the first two of the four fields that PostsTickets splits at '|'; the caller adds the
// worker's number and its ticket count. No value may contain a '|' itself, or the field count no
// longer fits.
QString workerTarget(const db::ConnectionParams &p)
{
    if (p.kind == Kind::SQLite)
        return QStringLiteral("sqlite|") + p.file;
    // User, password and database go into one arg() call, which fills its places in a single pass,
    // so a "%5" inside the password is not taken for a place marker.
    return QStringLiteral("pg|host=%1 port=%2 user=%3 password=%4 dbname=%5").arg(p.host).arg(p.port).arg(p.user, p.password, p.database);
}

QString goods(int i)
{
    // Wraps around, so goods(7) is G2 and any count from 0 up names one of the stock rows made in
    // SetUp.
    return QStringLiteral("G%1").arg(i % kGoods);
}

class BackupTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = rtest::TestAccountSet::create(GetParam(), false);
        c = &set->connection();
        for (int g = 0; g < kGoods; ++g)
            c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01',?,?)"), {goods(g), kInitial});
    }
    // Per goods: the initial stock less the quantities of the tickets held
    // must be the stock held.
    void expectConsistent(int *tickets)
    {
        *tickets = c->scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt();
        for (int g = 0; g < kGoods; ++g) {
            // The join leaves out lines whose ticket head is missing, so a ticket copied in part
            // shows up as a difference. The coalesce gives 0 for goods without a sale, where sum()
            // alone would give null.
            const double sold = c->scalar(QStringLiteral("select coalesce(sum(m.SL),0) from XSD_MX m join XSD_ZB z on z.ID=m.ID "
                                                         "where m.SPBM=?"),
                                          {goods(g)})
                                    .toDouble();
            const double stock = c->scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM=?"), {goods(g)}).toDouble();
            EXPECT_DOUBLE_EQ(kInitial - sold, stock) << goods(g).toStdString();
        }
    }
    std::unique_ptr<rtest::TestAccountSet> set;
    db::Connection *c = nullptr;
};

} // namespace

TEST(BackupNames, ProposedNameAndPlainFileNames)
{
    // The seconds are dropped and the other parts padded to two digits: 5 December, 9:07:30
    // becomes 202612050907.
    EXPECT_EQ(zt::proposedBackupName(QStringLiteral("我的账套"), QDateTime(QDate(2026, 12, 5), QTime(9, 7, 30))),
              QStringLiteral("我的账套(202612050907).bak"));
    const struct {
        const char *name;
        // Blanks around a name do not spoil it, while an empty name, the two dot names and
        // anything with a path in it are refused.
        bool plain;
    } cases[] = {{"a.bak", true},  {"我的账套(202612050907).bak", true}, {" b.bak ", true}, {"", false}, {".", false},
                 {"..", false},    {"../x.bak", false},                 {"sub/x.bak", false}, {"c:\\x.bak", false}};
    for (const auto &k : cases)
        EXPECT_EQ(zt::isPlainFileName(QString::fromUtf8(k.name)), k.plain) << k.name;
}

TEST_P(BackupTest, BackupTakenWhileFourCountersPostRestoresConsistent)
{
    const int workers = 4, perWorker = 120;
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int w = 0; w < workers; ++w) {
        auto proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWorkerVariable), workerTarget(set->params()) + QStringLiteral("|%1|%2").arg(w).arg(perWorker));
        proc->setProcessEnvironment(env);
        // With both channels merged, the readAll() below shows the worker's complete output when
        // it fails.
        proc->setProcessChannelMode(QProcess::MergedChannels);
        // The filter keeps the child to the worker test. Without it the child would run the whole
        // suite, this test included, and start workers of its own.
        proc->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BackupWorker.PostsTickets")});
        // The vector keeps the processes alive past the loop, since destroying a QProcess kills
        // the process it runs.
        procs.push_back(std::move(proc));
    }
    // The backup starts once the counters are posting.
    for (int i = 0; i < 2000 && c->scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt() < 20; ++i)
        QThread::msleep(10);
    // At least 20 tickets should be committed by now, the lower bound checked after the restore.
    // The wait gives up after 2000 rounds of 10 ms, and that later check then tells.
    const QString file = QDir(set->programFolder()).filePath(QStringLiteral("during.bak"));
    zt::backupAccountSet(*c, file);
    for (auto &proc : procs) {
        // The backup's own wait may have seen a worker end already.
        if (proc->state() != QProcess::NotRunning) {
            // waitForFinished() returns false for a process that has already ended, hence the
            // state test around it.
            ASSERT_TRUE(proc->waitForFinished(240000));
        }
        EXPECT_EQ(proc->exitCode(), 0) << proc->readAll().toStdString();
    }
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
    int all = 0;
    expectConsistent(&all);
    // Every ticket of the 4 x 120 = 480 must be there, so the backup cost no counter a posting.
    EXPECT_EQ(all, workers * perWorker);

    // This has to come after the workers have ended: their sessions would make the restore refuse
    // on PostgreSQL, and their postings would go on changing the set.
    zt::restoreAccountSet(*c, file);
    int restored = 0;
    expectConsistent(&restored);
    // The backup holds some state between its start and the end of posting. Any count in that span
    // is right as long as stock and tickets agree.
    EXPECT_GE(restored, 20);
    EXPECT_LE(restored, all);
    std::cout << "tickets in the backup: " << restored << " of " << all << std::endl;
}

TEST_P(BackupTest, RestoreChecksTheFileAndRefusesWhileOthersAreConnected)
{
    const QString dir = set->programFolder();
    const QString file = QDir(dir).filePath(QStringLiteral("a.bak"));
    zt::backupAccountSet(*c, file);
    // The 1 marks the live data. The good backup holds 100000, so the value tells later whether
    // that file has been restored.
    c->exec(QStringLiteral("update KC_KCDTB set KCSL=1"));

    QFile junk(QDir(dir).filePath(QStringLiteral("junk.bak")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 8 KB of one repeated byte has the size of a small file but no valid content, and the restore
    // must notice before it touches the live set.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    EXPECT_THROW(zt::restoreAccountSet(*c, junk.fileName()), zt::BackupError);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(), 1);

    if (GetParam() == Kind::PostgreSQL) {
        db::Connection other;
        other.open(set->params());
        // A statement is run so that the server surely has a live session to count.
        other.scalar(QStringLiteral("select 1"));
        try {
            zt::restoreAccountSet(*c, file);
            ADD_FAILURE() << "restored while another session was connected";
        } catch (const zt::BackupError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("还有1个其他连接"))) << e.message().toStdString();
        }
        // The wait that follows matters for the cases below: a session still counted would make
        // them fail with the message about other connections instead of their own reason.
        other.close();
        // The server notices the closed session a moment later.
        for (int i = 0; i < 200 && zt::otherSessions(*c) > 0; ++i)
            QThread::msleep(10);
    }
    // Backups of a newer data version, or of no account set, are refused
    // before anything is replaced.
    const QVariant version = c->scalar(QStringLiteral("select SoftVersion from GG_XTBL"));
    const struct {
        const char *file, *change, *undo, *reason;
    } refused[] = {
        {"newer.bak", "update GG_XTBL set SoftVersion='Ver99.0101'", "update GG_XTBL set SoftVersion=?", "]比本程序的数据版本["},
        {"bare.bak", "alter table GG_XTBL rename to GG_XTBL_X", "alter table GG_XTBL_X rename to GG_XTBL", "]不是账套的备份文件！"},
    };
    for (const auto &k : refused) {
        const QString bad = QDir(dir).filePath(QString::fromLatin1(k.file));
        // The live set is changed, backed up and put right again, so the fault sits in the backup
        // file alone. The second case also shows that a set without GG_XTBL can be backed up,
        // though not restored.
        c->exec(QString::fromLatin1(k.change));
        zt::backupAccountSet(*c, bad);
        const QString undo = QString::fromLatin1(k.undo);
        c->exec(undo, undo.contains(QLatin1Char('?')) ? QVariantList{version} : QVariantList{});
        try {
            zt::restoreAccountSet(*c, bad);
            ADD_FAILURE() << "restored " << k.file;
        } catch (const zt::BackupError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.reason))) << e.message().toStdString();
        }
        EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(), 1) << k.file;
    }
    zt::restoreAccountSet(*c, file);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(), kInitial);
    // The backup stays one file.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
}

TEST_P(BackupTest, WindowsLogTheBackupAndDeleteOnlyFilesInBackupFolders)
{
    TFormDM dm(set->programFolder());
    dm.OpenSystemDatabase();
    dm.MainConnection.open(set->params());
    dm.Login.AccountSetName = QStringLiteral("测试");
    dm.Login.OperatorCode = QStringLiteral("000");
    ScopedScriptedDialogs dialogs;
    TFormZT_Backup backup;
    auto *name = backup.findChild<QLineEdit *>(QStringLiteral("Edit_FileName"));
    EXPECT_TRUE(name->text().startsWith(QStringLiteral("测试(")));
    name->setText(QStringLiteral("../escape.bak"));
    dialogs->expectMessage(QStringLiteral("只能是文件名"), ui::Button::Ok);
    EXPECT_FALSE(backup.btBackupClick());
    // The trailing slash lets the file names be appended directly.
    const QString folder = QDir(set->programFolder()).filePath(QStringLiteral("backup/"));
    for (int i = 1; i <= 4; ++i) {
        name->setText(QStringLiteral("b%1.bak").arg(i));
        dialogs->expectMessage(QStringLiteral("数据备份成功！"), ui::Button::Ok);
        ASSERT_TRUE(backup.btBackupClick());
        QThread::msleep(1100); // rows are told apart by their time
    }
    // A logged file outside the backup folders loses only its log row.
    const QString outside = QDir(set->programFolder()).filePath(QStringLiteral("keep.bak"));
    QFile::copy(folder + QStringLiteral("b1.bak"), outside);
    // Dated a day ahead, so this row sorts after the four real backups and its place in the grid
    // is known.
    dm.MainConnection.exec(QStringLiteral("insert into GG_LOG_BF(XZ,BF_TIME,BF_FILE) values('F',?,?)"),
                           {QDateTime::currentDateTime().addDays(1), outside});

    TFormZT_Restore restore;
    auto *grid = restore.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
    ASSERT_EQ(grid->rowCount(), 5);
    // Rows count from 0, oldest first: b1, b2, b3, b4, keep.bak. The ticks therefore take b2, b4
    // and keep.bak, and the last one ticked shows in Edit_File.
    restore.setTick(1, true);
    restore.setTick(3, true);
    restore.setTick(4, true);
    EXPECT_EQ(restore.findChild<QLineEdit *>(QStringLiteral("Edit_File"))->text(), outside);
    dialogs->expectMessage(QStringLiteral("您确信要删除吗?"), ui::Button::Yes);
    restore.btDeleteClick();
    EXPECT_EQ(grid->rowCount(), 2);
    // b2 and b4 lose file and row. keep.bak loses its row but stays on disk, and b1 and b3 were
    // not ticked.
    for (const auto &[file, exists] : std::initializer_list<std::pair<QString, bool>>{
             {folder + QStringLiteral("b1.bak"), true}, {folder + QStringLiteral("b2.bak"), false},
             {folder + QStringLiteral("b3.bak"), true}, {folder + QStringLiteral("b4.bak"), false}, {outside, true}})
        EXPECT_EQ(QFile::exists(file), exists) << file.toStdString();

    restore.setFile(folder + QStringLiteral("b1.bak"));
    set->connection().close(); // the window's connection is the only one left
    dialogs->expectMessage(QStringLiteral("您确信要恢复吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("数据恢复成功！"), ui::Button::Ok);
    EXPECT_TRUE(restore.btRestoreClick());
    // The log is the backup's: b1 was taken before its own row was written.
    EXPECT_EQ(grid->rowCount(), 0);
}

// Two backups to one name within a second: the second is refused and the
// first file and its log row stay; a name taken while the copy ran, or a log
// row that cannot be written, leaves no file of this run and no success.
TEST_P(BackupTest, ABackupNeverReplacesAFileItDidNotMake)
{
    TFormDM dm(set->programFolder());
    dm.OpenSystemDatabase();
    dm.MainConnection.open(set->params());
    dm.Login.OperatorCode = QStringLiteral("000");
    const QString folder = QDir(set->programFolder()).filePath(QStringLiteral("backup/"));
    const QString same = folder + QStringLiteral("same.bak");
    // Counts by full path, the form in which the log holds a file.
    auto logRows = [&](const QString &file) {
        return dm.MainConnection.scalar(QStringLiteral("select count(*) from GG_LOG_BF where BF_FILE=?"), {file}).toInt();
    };
    auto leftovers = [&] { return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files); };
    ScopedScriptedDialogs dialogs;
    TFormZT_Backup backup;
    backup.findChild<QLineEdit *>(QStringLiteral("Edit_FileName"))->setText(QStringLiteral("same.bak"));
    dialogs->expectMessage(QStringLiteral("数据备份成功！"), ui::Button::Ok);
    ASSERT_TRUE(backup.btBackupClick());
    QFile first(same);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = first.readAll();
    first.close();
    // Changes the live data so that a second backup would differ from the first. Equal bytes below
    // then prove that the file was not written again.
    dm.MainConnection.exec(QStringLiteral("update GG_XTBL set DWJC='第二次'"));
    dialogs->expectMessage(QStringLiteral("数据备份失败！原因：备份文件[") + same + QStringLiteral("]已经存在，请换一个文件名！"),
                           ui::Button::Ok);
    EXPECT_FALSE(backup.btBackupClick());
    // Both scripted boxes must have been shown by here, before the part that calls the function
    // without a window.
    dialogs->verifyAllConsumed();
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), firstBytes);
    first.close();
    EXPECT_EQ(logRows(same), 1);

    // Another program takes the name while the copy runs.
    const QString raced = folder + QStringLiteral("raced.bak");
    try {
        // The callback runs after the name was found free and before the finished file takes it,
        // so the name has to be checked again at the end. The file made here is closed by its
        // destructor when the callback returns.
        zt::backupAccountSet(dm.MainConnection, raced, [&] {
            QFile other(raced);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("other");
            dm.MainConnection.exec(QStringLiteral("insert into GG_LOG_BF(XZ,BF_TIME,BF_FILE) values('F',?,?)"),
                                   {QDateTime::currentDateTime(), raced});
        });
        ADD_FAILURE() << "replaced a file of another program";
    } catch (const zt::BackupError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("已经存在"))) << e.message().toStdString();
    }
    QFile other(raced);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("other"));
    // The row inserted in the callback is gone: log row and file stand or fall together.
    EXPECT_EQ(logRows(raced), 0);

    // The log row fails: the file of this run goes with it.
    const QString unlogged = folder + QStringLiteral("unlogged.bak");
    // The database error comes through as a DbError and is not turned into a BackupError.
    EXPECT_THROW(zt::backupAccountSet(dm.MainConnection, unlogged,
                                      [&] { dm.MainConnection.exec(QStringLiteral("insert into NO_SUCH_TABLE values(1)")); }),
                 db::DbError);
    EXPECT_FALSE(QFile::exists(unlogged));
    // Covers the refused and failed runs above as well, since they all work in this folder.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_P(BackupTest, BackupFolderIsChosenInAFolderDialog)
{
    TFormDM dm(set->programFolder());
    dm.OpenSystemDatabase();
    dm.MainConnection.open(set->params());
    const QString backupFolder = QDir(set->programFolder()).filePath(QStringLiteral("backup"));
    const QString chosen = QDir(set->programFolder()).filePath(QStringLiteral("异地"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    ScopedScriptedDialogs dialogs;
    {
        // The inner block ends this window's life before a second one is opened to read the stored
        // folder.
        TFormZT_Backup backup;
        auto *path = backup.findChild<QLineEdit *>(QStringLiteral("Edit_Path"));
        ASSERT_TRUE(path->text().isEmpty());
        // Starting at the program's backup folder while none is shown; a
        // cancel leaves the field; a new choice starts at the one shown.
        dialogs->expectFolder({}, backupFolder).expectFolder(chosen, backupFolder).expectFolder({}, chosen);
        // One round for each scripted answer: a cancel with nothing chosen, a choice, and a cancel
        // that keeps the choice. In expectFolder() the first argument is the answer, the second
        // the folder the dialog must start in.
        for (const QString &shown : {QString(), chosen, chosen}) {
            backup.btPathClick();
            EXPECT_EQ(path->text(), shown);
        }
        backup.findChild<QLineEdit *>(QStringLiteral("Edit_FileName"))->setText(QStringLiteral("x.bak"));
        dialogs->expectMessage(QStringLiteral("数据备份成功！"), ui::Button::Ok);
        ASSERT_TRUE(backup.btBackupClick());
        // Shows that the file goes to the chosen folder and not to the default one.
        EXPECT_TRUE(QFile::exists(QDir(chosen).filePath(QStringLiteral("x.bak"))));
        backup.reject();
    }
    EXPECT_EQ(dm.DefaultIni->readString(QStringLiteral("Backup"), QStringLiteral("BackupPath")), chosen);
    // The window opens on the stored folder.
    TFormZT_Backup again;
    dialogs->expectFolder({}, chosen);
    again.btPathClick();
}

// Only the BackupTest cases run per database kind. BackupNames and BackupWorker are plain tests
// and run once.
INSTANTIATE_TEST_SUITE_P(Kinds, BackupTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

// One counter of the backup test, started as a process of its own: tickets
// of two lines, each with its stock change in one unit.
TEST(BackupWorker, PostsTickets)
{
    // An ordinary run of the suite does not set the variable, and the test then skips itself.
    const QString def = qEnvironmentVariable(kWorkerVariable);
    if (def.isEmpty())
        GTEST_SKIP() << "run by BackupTest.BackupTakenWhileFourCountersPostRestoresConsistent";
    const QStringList parts = def.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 4);
    db::ConnectionParams p;
    if (parts.at(0) == QLatin1String("sqlite")) {
        p.kind = Kind::SQLite;
        p.file = parts.at(1);
    } else {
        // Reads back the keyword text that workerTarget() wrote.
        p = db::ConnectionParams::fromPgKeywords(parts.at(1));
    }
    // The four counters wait for each other's locks, on SQLite even for the whole file, as it
    // takes one writer at a time.
    p.timeoutSec = 60;
    db::Connection c;
    c.open(p);
    const int w = parts.at(2).toInt(), n = parts.at(3).toInt();
    for (int i = 0; i < n; ++i) {
        // The worker's number keeps the keys of the counters apart: worker 2 writes W2-00000 to
        // W2-00119.
        const QString id = QStringLiteral("W%1-%2").arg(w).arg(i, 5, 10, QLatin1Char('0'));
        // Head, lines and stock changes commit together. A backup that sees just committed tickets
        // is therefore consistent, which is what expectConsistent() checks.
        db::runInTransaction(c, [&] {
            c.exec(QStringLiteral("insert into XSD_ZB(ID,BMBM) values(?,'01')"), {id});
            for (int line = 0; line < 2; ++line) {
                // Two neighbouring goods per ticket: worker 1 at i = 3 takes one G4 and then two
                // G0.
                const QString g = goods(i + w + line);
                const double qty = line + 1;
                c.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL) values(?,?,?,?)"), {id, line + 1, g, qty});
                // The subtraction is done in the database, so two counters on the same row do not
                // overwrite each other's change. Each ticket locks one goods and then the next, so
                // a deadlock on these rows would need a ring of all five goods and five open
                // tickets; four workers cannot form it.
                c.exec(QStringLiteral("update KC_KCDTB set KCSL=KCSL-? where BMBM='01' and SPBM=?"), {qty, g});
            }
        }, 50);
    }
}
