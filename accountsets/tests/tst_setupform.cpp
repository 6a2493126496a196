/*
 * Drives the account-set window through its named widgets and its own methods, and checks what
 * reaches GG_ZT and the main connection. Each test gets a temporary home with a new system
 * database and a secret key file; the window then works on the registry rows, and creating or
 * connecting a set opens dm's MainConnection. Message boxes are answered by ScopedScriptedDialogs,
 * so an expected message must be queued before the call that shows it. The key file and the
 * dynamic-name fetch are set for the whole process and must be put back.
 */
#include "accountsets/Registry.h"
#include "accountsets/SystemDatabase.h"
#include "accountsets/ZT_SetupForm.h"
#include "core/DMForm.h"
#include "core/DynaseekHelper.h"
#include "platform/crypto/Secrets.h"
#include "testing/EventTicks.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTcpServer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

class SetupFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
        // The tests seal with a key of their own in the temporary home. TearDown resets the path,
        // which would otherwise point into the folder of an ended test.
        crypto::setSecretKeyFile(home.file(QStringLiteral("mine.key")));
        dm = std::make_unique<TFormDM>(home.path());
        dm->OpenSystemDatabase();
    }
    void TearDown() override { crypto::setSecretKeyFile(QString()); }
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

TEST_F(SetupFormTest, KindTabFollowsTheRowAndCreatesADemoSet)
{
    ScopedScriptedDialogs dialogs;
    TFormZT_Setup w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("账套管理"));
    w.findChild<QPushButton *>(QStringLiteral("btInsert"))->click();
    ASSERT_EQ(w.registry().rows().rowCount(), 1);
    w.registry().setValue(0, QStringLiteral("MC"), QStringLiteral("门店"));

    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *grid = w.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
    // Ticking the server kind shows its tab only.
    grid->model()->setData(grid->model()->index(0, 4), Qt::Checked, Qt::CheckStateRole);
    // Column 4 is the server tick and gives DBType 1; column 3, ticked below, is the
    // single-machine one. Ticking either hides the tab of the other.
    EXPECT_EQ(w.registry().rows().value(0, QStringLiteral("DBType")).toInt(), 1);
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("请配置[门店]数据库"));
    grid->model()->setData(grid->model()->index(0, 3), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1));

    auto *file = w.findChild<QLineEdit *>(QStringLiteral("DBEdit_DBName1"));
    file->setText(QStringLiteral("Shop"));
    // setText() does not emit editingFinished, so the test raises it; the value is in the registry
    // right after.
    emit file->editingFinished();
    EXPECT_EQ(w.registry().rows().value(0, QStringLiteral("DBName1")).toString(), QStringLiteral("Shop"));

    dialogs->expectMessage(QStringLiteral("创建演示数据库成功！"), ui::Button::Ok);
    w.findChild<QPushButton *>(QStringLiteral("btCreate1"))->click();
    EXPECT_TRUE(dm->MainConnection.isOpen());
    EXPECT_TRUE(dm->MainConnection.tableExists(QStringLiteral("GG_XTBL")));
    EXPECT_EQ(dm->MainConnection.params().file, home.file(QStringLiteral("DATA/Shop.db")));
}

TEST_F(SetupFormTest, TypedPasswordIsStoredSealedAndNeverShownBack)
{
    ScopedScriptedDialogs dialogs;
    TFormZT_Setup w;
    w.btInsertClick();
    w.registry().setValue(0, QStringLiteral("DBType"), 1);
    auto *pass = w.findChild<QLineEdit *>(QStringLiteral("DBEdit_UserPass"));
    pass->setText(QStringLiteral("秘密pw"));
    emit pass->editingFinished();
    EXPECT_TRUE(pass->text().isEmpty());
    // Read past the window, straight from GG_ZT: the stored text starts with the sb1: mark and
    // does not contain the typed 秘密.
    const QString stored = dm->ZTConnection.scalar(QStringLiteral("select UserPass from GG_ZT")).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("sb1:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("秘密")));
}

// "-" on the last row, and on the only one, removes it from GG_ZT and the grid.
TEST_F(SetupFormTest, DeletingTheLastAndTheOnlyRow)
{
    ScopedScriptedDialogs dialogs;
    // One row read from GG_ZT, one added in the window (the blank row added by mistake).
    zt::Registry::insert(dm->ZTConnection, QStringLiteral("账套1"), 0, QStringLiteral("a.db"), QString(), false, QDate(2026, 12, 21));
    TFormZT_Setup w;
    w.show();
    auto *grid = w.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
    auto *minus = w.findChild<QPushButton *>(QStringLiteral("btDelete"));
    w.btInsertClick();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // left is both the row to delete and the count that must remain: first row 1 of two goes and
    // one is left, then row 0 goes and none is left.
    for (int left : {1, 0}) {
        w.setCurrentRow(left);
        minus->click();
        // Runs the events the deletion has queued, so that a late message about the removed row
        // shows up here.
        QApplication::processEvents();
        EXPECT_TRUE(dialogs->shown().empty()) << (dialogs->shown().empty() ? "" : dialogs->shown().back().text.toStdString());
        EXPECT_EQ(grid->model()->rowCount(), left);
        EXPECT_EQ(dm->ZTConnection.scalar(QStringLiteral("select count(*) from GG_ZT")).toInt(), left);
    }
    // The window can start again from an empty registry.
    w.btInsertClick();
    EXPECT_EQ(dm->ZTConnection.scalar(QStringLiteral("select XH from GG_ZT")).toInt(), 1);
}

namespace {

// A server row of the registry, current in the window.
int addServerRow(TFormZT_Setup &w, const QString &server, const QString &userPass, int timeOut = 15, int lineNo = 1)
{
    // The values go straight into the registry, not through the window's boxes, so the row is made
    // current once more after them. The time-out is in seconds.
    w.btInsertClick();
    const int r = w.currentRow();
    zt::Registry &reg = w.registry();
    reg.setValue(r, QStringLiteral("MC"), QStringLiteral("网络店"));
    reg.setValue(r, QStringLiteral("DBType"), 1);
    reg.setValue(r, QStringLiteral("ServerName"), server);
    reg.setValue(r, QStringLiteral("UserPass"), userPass);
    reg.setValue(r, QStringLiteral("TimeOut"), timeOut);
    reg.setValue(r, QStringLiteral("LineNo"), lineNo);
    w.setCurrentRow(r);
    return r;
}

} // namespace

// A dynamic server name is looked up on the row's service line, as the login does.
TEST_F(SetupFormTest, DynamicServerNameIsResolvedOnTheRowsLine)
{
    RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
    ScopedScriptedDialogs dialogs;
    const db::ConnectionParams pg = *rtest::pgServer();
    QString asked;
    // Takes the place of the web lookup and notes the address asked for. It captures locals by
    // reference, so it is removed before the test ends.
    DynaseekHelper::setFetch([&](const QString &url) {
        asked = url;
        return pg.host;
    });
    TFormZT_Setup w;
    const int r = addServerRow(w, QStringLiteral("Shop.ORG,%1").arg(pg.port), crypto::sealSecret(pg.password), 15, 3);
    w.registry().setValue(r, QStringLiteral("UserID"), pg.user);
    w.registry().setValue(r, QStringLiteral("DBName2"), pg.database);
    w.setCurrentRow(r);
    EXPECT_TRUE(w.ConnectSQLServerDB(2));
    DynaseekHelper::setFetch({});
    EXPECT_EQ(asked, dm->installation().serviceUrls[2] + QStringLiteral("/Api/ErpUser/GetServerDynIp?compCode=shop.org"));
    EXPECT_EQ(dm->MainConnection.params().host, pg.host);
    EXPECT_EQ(dm->MainConnection.params().port, pg.port);
}

// The stored password can be cleared on purpose; an empty box keeps it.
TEST_F(SetupFormTest, StoredServerPasswordIsClearedOnlyOnPurpose)
{
    ScopedScriptedDialogs dialogs;
    TFormZT_Setup w;
    addServerRow(w, QStringLiteral("127.0.0.1"), crypto::sealSecret(QStringLiteral("pw")));
    auto *pass = w.findChild<QLineEdit *>(QStringLiteral("DBEdit_UserPass"));
    auto *clear = pass->findChild<QAction *>(QStringLiteral("acClearUserPass"));
    ASSERT_TRUE(clear);
    // The box does not show the stored password, so leaving it empty must not count as clearing
    // it.
    emit pass->editingFinished();
    EXPECT_FALSE(dm->ZTConnection.scalar(QStringLiteral("select UserPass from GG_ZT")).toString().isEmpty());
    clear->trigger();
    EXPECT_TRUE(dm->ZTConnection.scalar(QStringLiteral("select UserPass from GG_ZT")).toString().isEmpty());
    EXPECT_TRUE(pass->placeholderText().isEmpty());
}

// A password sealed by another user (or with a lost key) names the cure.
TEST_F(SetupFormTest, UnreadableSealedPasswordNamesTheCure)
{
    ScopedScriptedDialogs dialogs;
    crypto::setSecretKeyFile(home.file(QStringLiteral("other.key")));
    // Sealed under other.key and then read with mine.key, which cannot open it; connecting has to
    // end in the message below.
    const QString sealed = crypto::sealSecret(QStringLiteral("pw"));
    crypto::setSecretKeyFile(home.file(QStringLiteral("mine.key")));
    TFormZT_Setup w;
    addServerRow(w, QStringLiteral("127.0.0.1"), sealed);
    dialogs->expectMessage(QStringLiteral("请在[账套管理]窗口中选中该账套，重新填写数据库密码"), ui::Button::Ok);
    EXPECT_FALSE(w.ConnectSQLServerDB(2));
}

// A server that accepts and never answers fails after about the row's
// time-out, and the window keeps running its events meanwhile.
TEST_F(SetupFormTest, SilentServerTimesOutWhileTheWindowPaints)
{
    ScopedScriptedDialogs dialogs;
    // Connections to it are accepted but nothing is read or answered: the TCP handshake succeeds,
    // and the reply to the start of the session does not come.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TFormZT_Setup w;
    addServerRow(w, QStringLiteral("127.0.0.1,%1").arg(silent.serverPort()), QStringLiteral("pw"), 2);
    rtest::EventTicks events;
    dialogs->expectMessage(QStringLiteral("连接超时(2秒)"), ui::Button::Ok);
    EXPECT_FALSE(w.ConnectSQLServerDB(2));
    // The limits allow for timer slack around the row's 2 seconds. The ticks count turns of the
    // event loop; a blocking wait would give almost none.
    EXPECT_GE(events.elapsedMs(), 1800);
    EXPECT_LT(events.elapsedMs(), 4000);
    EXPECT_GE(events.ticks(), 10);
}

// The window connects a single-machine set, then a server set, then the
// single-machine set again in one run.
TEST_F(SetupFormTest, BothKindsInOneRun)
{
    RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
    ScopedScriptedDialogs dialogs;
    auto server = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
    const db::ConnectionParams &pg = server->params();
    TFormZT_Setup w;
    w.btInsertClick();
    dialogs->expectMessage(QStringLiteral("创建演示数据库成功！"), ui::Button::Ok);
    w.btCreateClick(1);
    const int fileRow = w.currentRow();
    const int serverRow = addServerRow(w, pg.host + QLatin1Char(',') + QString::number(pg.port), crypto::sealSecret(pg.password));
    w.registry().setValue(serverRow, QStringLiteral("UserID"), pg.user);
    w.registry().setValue(serverRow, QStringLiteral("DBName2"), pg.database);
    // SQLite creates a missing file when it opens one, so a server set opened as a file could
    // leave a stray file in the current folder. The list is compared again at the end.
    const QStringList before = QDir::current().entryList(QDir::Files);
    for (int pass = 0; pass < 3; ++pass) {
        const bool onServer = pass == 1;
        w.setCurrentRow(onServer ? serverRow : fileRow);
        ASSERT_TRUE(onServer ? w.ConnectSQLServerDB(2) : w.ConnectAccessDB(true)) << pass;
        EXPECT_EQ(dm->MainConnection.params().kind, onServer ? db::Kind::PostgreSQL : db::Kind::SQLite);
        EXPECT_EQ(dm->MainConnection.scalar(QStringLiteral("select count(*) from GG_XTBL")).toInt(), 1) << pass;
    }
    EXPECT_EQ(QDir::current().entryList(QDir::Files), before);
}

// Names keep to their widths, a too long database name says what is
// allowed, and re-creating a file says where the old one went.
TEST_F(SetupFormTest, RegistryInputsAndTheBackupNote)
{
    ScopedScriptedDialogs dialogs;
    TFormZT_Setup w;
    w.btInsertClick();
    auto *grid = w.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
    QStyleOptionViewItem option;
    // The editor is made by hand to read its limit. The pointer is declared after the window, so
    // it deletes the editor before the grid, its parent, could.
    std::unique_ptr<QWidget> editor(grid->itemDelegate()->createEditor(grid, option, grid->model()->index(0, 1)));
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor.get()));
    EXPECT_EQ(static_cast<QLineEdit *>(editor.get())->maxLength(), 30);

    // U+5E97 takes 3 bytes in UTF-8, so 22 of them make 66 bytes, over the limit of 63; 21 would
    // just fit.
    w.registry().setValue(0, QStringLiteral("DBName1"), QString(22, QChar(0x5E97)));
    w.setCurrentRow(0);
    dialogs->expectMessage(QStringLiteral("只能由字母、汉字、数字和下划线组成，且不超过63个字节"), ui::Button::Ok);
    w.btCreateClick(1);

    w.registry().setValue(0, QStringLiteral("DBName1"), QStringLiteral("门店"));
    w.setCurrentRow(0);
    dialogs->expectMessage(QStringLiteral("创建演示数据库成功！"), ui::Button::Ok);
    w.btCreateClick(1);
    // The file from the call above now exists, so the second creation asks first and then reports
    // the move. The expected text stops at the dash, as the rest of the backup's name is not fixed
    // here.
    dialogs->expectMessage(QStringLiteral("已存在，您确信要重新创建吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("原数据库文件已移到") + QDir::toNativeSeparators(home.file(QStringLiteral("backup/门店-"))), ui::Button::Ok);
    w.btCreateClick(1);
}

// Database errors of the registry and the dictionary show the failure box
// instead of leaving the window as exceptions.
TEST_F(SetupFormTest, DatabaseErrorsShowTheFailureBox)
{
    ScopedScriptedDialogs dialogs;
    // The window reads the registry in its constructor, so the error must be caught there;
    // otherwise make_unique below would throw.
    dm->ZTConnection.close();
    dialogs->expectMessage(QStringLiteral("读取账套配置信息失败！"), ui::Button::Ok);
    std::unique_ptr<TFormZT_Setup> broken;
    EXPECT_NO_THROW(broken = std::make_unique<TFormZT_Setup>());
    broken.reset();

    dm->OpenSystemDatabase();
    TFormZT_Setup w;
    w.btInsertClick();
    dm->ZTConnection.close();
    dialogs->expectMessage(QStringLiteral("创建演示数据库失败！"), ui::Button::Ok);
    EXPECT_NO_THROW(w.btCreateClick(1));
}
