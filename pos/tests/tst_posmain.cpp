/*
 * Tests the counter's main window, its settings dialog and the rules behind them. The first test
 * calls the rule functions alone; the others run on PosWindows, once per database kind, with a new
 * account set, a data module with a fixed login and a registry that starts with just the settings
 * window. Key presses and clicks drive the windows while scripted dialogs answer what opens: an
 * expectation has to be queued before the action that needs it, and verifyAllConsumed checks that
 * none is left. Effects are read back from panels, log rows and the settings file.
 */
#include "core/CalendarExchange.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/devices/CardReaders.h"
#include "platform/devices/RecordingPorts.h"
#include "platform/ini/IniFile.h"
#include "pos/PosMainForm.h"
#include "pos/PosRules.h"
#include "pos/SetupPosCSForm.h"
#include "pos/Windows.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <gtest/gtest.h>

using db::Kind;

// The rights rows pin the edges of the quoted search: 'QT_XSMX' contains the text QT_XS, yet the
// right stays refused since the quotes are part of what is looked for.
TEST(PosRules, CheckRightAndKeys)
{
    struct Right {
        const char *login, *rights, *code;
        bool refused;
    };
    const Right rights[] = {
        {"admin", "", "QT_SCXZ", false},           // the administrator passes with no rights at all
        {"Admin", "", "QT_XS", false},             // in any case
        {"cashier", "'QT_XS','QT_HYGL'", "QT_XS", false},
        {"cashier", "'QT_XS','QT_HYGL'", "QT_SCXZ", true},
        {"cashier", "'QT_XSMX'", "QT_XS", true},   // a longer code is not the right itself
        {"cashier", "QT_XS", "QT_XS", true},       // unquoted text is no right
        {"cashier", "", "QT_CSPZ", true},          // no list: refused (the back office's empty-list rule is not the counter's)
    };
    for (const Right &r : rights)
        EXPECT_EQ(pos::rightRefused(QString::fromLatin1(r.login), QString::fromLatin1(r.rights), QString::fromLatin1(r.code)),
                  r.refused)
            << r.login << " " << r.rights << " " << r.code;
    EXPECT_EQ(pos::rightRefusalText(QStringLiteral("上传下载")),
              QStringLiteral("对不起，您没有[上传下载]权！\r\r请在[系统维护->权限设置->菜单->前台]中设置！"));

    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        int button;
    };
    // Key_7 gives 7 from either block, as the keypad only adds KeypadModifier; Ctrl makes Key_5 no
    // button at all.
    const Key keys[] = {
        {Qt::Key_7, Qt::NoModifier, 7},     {Qt::Key_7, Qt::KeypadModifier, 7}, {Qt::Key_0, Qt::KeypadModifier, 0},
        {Qt::Key_5, Qt::ControlModifier, -1}, {Qt::Key_A, Qt::NoModifier, -1},  {Qt::Key_Escape, Qt::NoModifier, -1},
    };
    for (const Key &k : keys)
        EXPECT_EQ(pos::buttonOfKey(k.key, k.mods), k.button) << k.key;
    EXPECT_TRUE(pos::isScreenLockKey(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(pos::isScreenLockKey(Qt::Key_L, Qt::ControlModifier));
    // One modifier too many is enough to fail: Shift on top of Ctrl and Alt makes it another
    // shortcut.
    EXPECT_FALSE(pos::isScreenLockKey(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
}

namespace {

class PosWindows : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = rtest::TestAccountSet::create(GetParam(), false);
        // Has to exist before a window is built, as the windows reach it through DM().
        dm = std::make_unique<TFormDM>(set->programFolder());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.OperatorCode = QStringLiteral("0001");
        dm->Login.OperatorName = QStringLiteral("管理员");
        dm->Login.AccountSetName = QStringLiteral("测试账套");
        // A fixed business date keeps the birthday counts independent of the day the test runs.
        dm->Login.ServerDate = QDate(2026, 3, 15);
        dm->Login.ZTType = 1;
        dm->Login.ServiceBaseURL = QStringLiteral("http://127.0.0.1:8081");
        dm->Host.MachineName = QStringLiteral("POS-01");
        core::clearRegistry();
        core::setCurrentProgram(core::ProgramKind::Ravelpos);
        pos::registerWindows();
    }
    void TearDown() override { core::clearRegistry(); }
    db::Connection &c() { return dm->MainConnection; }
    // Counts the log rows with exactly this text; the connection must be open, so tests that
    // closed the main window open it again first.
    int logRows(const char *text)
    {
        return c().scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT=?"), {QString::fromUtf8(text)}).toInt();
    }
    // A stand-in counter window the buttons can open.
    static void registerStandIn(const QString &code, int result)
    {
        core::WindowEntry e;
        e.code = code;
        e.caption = code;
        e.mode = core::OpenMode::Modal;
        e.programs = core::ProgramKind::Ravelpos;
        e.factory = [code, result](QWidget *parent) -> QWidget * {
            auto *d = new QDialog(parent);
            d->setObjectName(code);
            d->setProperty("result", result);
            return d;
        };
        core::registerWindow(std::move(e));
    }
    // Members are destroyed in reverse order: dm goes before the account set whose database it has
    // open.
    std::unique_ptr<rtest::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
};

// sendEvent delivers synchronously and straight to w, so the effect of the key, modal dialogs
// included, is complete on return and no focus is needed.
void press(QWidget &w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

TEST_P(PosWindows, StatusBarBirthdaysAndTheTwoLogRows)
{
    // Members born on 15 March (solar) or on that day's lunar month and day;
    // a supplier and a member of another day do not count.
    const QString lunar = CalendarExchange::SolarToLunar(QDate(2026, 3, 15));
    // Eight characters, so right(4) is the lunar month and day, and H2 is born on that day in 1988
    // whatever the conversion gives.
    ASSERT_EQ(lunar.size(), 8);
    const std::pair<const char *, QString> members[] = {
        {"H1", QStringLiteral("1990-03-15")}, {"H2", QStringLiteral("1988") + lunar.right(4)}, {"H3", QStringLiteral("1990-03-16")}};
    for (const auto &[bm, sr] : members)
        c().exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,SR,QY_FLAG) values(?,?,3,?,'T')"), {QString::fromLatin1(bm), QString::fromLatin1(bm), sr});
    // G1's day matches, but its DWLX is 1 where the members have 3, so the count has to stay at 2.
    c().exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,SR,QY_FLAG) values('G1','供应商',1,'03-15','T')"));
    const QString home = set->programFolder();
    {
        ScopedScriptedDialogs d;
        TFormPosMain w;
        EXPECT_EQ(w.windowTitle(), dm->installation().programTitle + QStringLiteral("-前台销售 Ver21.0428"));
        EXPECT_EQ(w.panelText(1), QStringLiteral("测试账套"));
        EXPECT_EQ(w.panelText(2), QStringLiteral("管理员"));
        EXPECT_EQ(w.panelText(3), QStringLiteral("POS-01"));
        EXPECT_EQ(w.panelText(4), QStringLiteral("今天共有[2]位过生日的会员"));
        EXPECT_EQ(logRows("进入系统(前台)"), 1);
        // A day count that is not an integer counts as 0; one day ahead finds H3.
        dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("x"));
        EXPECT_EQ(pos::birthdayPanel(c(), dm->Login.ServerDate, pos::birthdayAlertDays(*dm->DefaultIni)),
                  QStringLiteral("今天共有[2]位过生日的会员"));
        // 15 March plus one day is 16 March, the birthday of H3 alone, and the wording changes
        // from today to days ahead.
        EXPECT_EQ(pos::birthdayPanel(c(), dm->Login.ServerDate, 1), QStringLiteral("[1]天后将有[1]位会员过生日"));
        // Set before closing, because the close is what copies this path to [Update1].
        dm->DefaultIni->writeString(QStringLiteral("Update2"), QStringLiteral("Path"), QStringLiteral("/srv/update"));
        w.show();
        press(w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    }
    // Closing closed the account set, as the program's end does.
    EXPECT_FALSE(c().isOpen());
    c().open(set->params());
    EXPECT_EQ(logRows("退出系统(前台)"), 1);
    // A new IniFile on the same path shows what reached the disk, not what dm's own object holds.
    ini::IniFile ini(QDir(home).filePath(QStringLiteral("Default.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("Update1"), QStringLiteral("URL")), QStringLiteral("http://127.0.0.1:8081"));
    EXPECT_EQ(ini.readString(QStringLiteral("Update1"), QStringLiteral("Path")), QStringLiteral("/srv/update"));
    EXPECT_EQ(ini.readString(QStringLiteral("Update2"), QStringLiteral("URL")), QStringLiteral("http://127.0.0.1:8081"));
    // No updater is written out or started.
    EXPECT_FALSE(QFile::exists(QDir(home).filePath(QStringLiteral("AutoUpdate.exe"))));
    EXPECT_FALSE(QFile::exists(QDir(home).filePath(QStringLiteral("AutoUpdate"))));
}

// The counter's large buttons are the main window's own: a window it opens
// (its child, as the exchange windows are) keeps buttons of its own size.
TEST_P(PosWindows, TheLargeButtonsStayInTheMainWindow)
{
    ScopedScriptedDialogs d;
    TFormPosMain w;
    w.show();
    // Declared after w, so it is destroyed first and w never deletes a child that lives on the
    // stack.
    QDialog opened(&w);
    auto *button = new QPushButton(QStringLiteral("上传[&U]"), &opened);
    opened.show();
    QApplication::processEvents();
    QPushButton *own = w.findChild<QPushButton *>(QStringLiteral("BitBtn1"));
    ASSERT_TRUE(own);
    EXPECT_GE(own->height(), 48);
    // The button sits in no layout, so its size hint, not its current height, tells what the style
    // asks for.
    EXPECT_LT(button->sizeHint().height(), 48);
    EXPECT_LT(button->font().pointSizeF(), own->font().pointSizeF());
    opened.close();
    w.hide();
}

TEST_P(PosWindows, ButtonsFollowRightsAndRegisteredWindows)
{
    // With SetupPosCS from SetUp these are the only registered windows, so buttons 1, 2 and 4 have
    // nothing to open.
    registerStandIn(QStringLiteral("ZT_Up_DownData"), 1);
    registerStandIn(QStringLiteral("XS_JBD"), 1);
    registerStandIn(QStringLiteral("ChangeZT"), 2);
    registerStandIn(QStringLiteral("HY_POS"), 0);
    dm->Login.LoginName = QStringLiteral("cashier");
    // Neither QT_CSPZ nor the upload right is in the list, which is why 7 and 9 are refused below.
    dm->Rights.MenuRights = QStringLiteral("'QT_JB','QT_HYGL'");
    ScopedScriptedDialogs d;
    TFormPosMain w;
    // Windows no library registered stay in place, disabled.
    EXPECT_FALSE(w.button(1)->isEnabled());
    EXPECT_FALSE(w.button(2)->isEnabled());
    EXPECT_FALSE(w.button(4)->isEnabled());
    EXPECT_FALSE(w.button(1)->isHidden());
    for (int key : {3, 5, 6, 7, 8, 9, 0})
        EXPECT_TRUE(w.button(key)->isEnabled()) << key;

    // 7 on the numeric pad without its right: the refusal, nothing opened.
    d->expectMessage(QStringLiteral("对不起，您没有[上传下载]权！"), QStringLiteral("提示："), ui::Button::Ok);
    press(w, Qt::Key_7, Qt::KeypadModifier);
    d->verifyAllConsumed();
    // The member window opens through its key; the handover makes the
    // receiver the cashier of panel 1.
    d->expectModal(QStringLiteral("HY_POS"), [](QDialog &) { return 0; });
    press(w, Qt::Key_5);
    dm->Login.OperatorCode = QStringLiteral("0002");
    dm->Login.OperatorName = QStringLiteral("收银乙");
    d->expectModal(QStringLiteral("XS_JBD"), [](QDialog &) { return 1; });
    const QString operatorPanel = w.panelText(2);
    w.button(3)->click();
    EXPECT_EQ(w.panelText(1), QStringLiteral("收银员：0002"));
    EXPECT_EQ(w.panelText(2), operatorPanel) << "a handover changes panel 1 only";
    // The settings need their right.
    d->expectMessage(QStringLiteral("[参数配置]权"), ui::Button::Ok);
    press(w, Qt::Key_9);
    // Ctrl+L is no lock; Ctrl+Alt+L is.
    press(w, Qt::Key_L, Qt::ControlModifier);
    // Queued only after Ctrl+L, so a lock opened by that key would meet no expectation.
    d->expectModal(QStringLiteral("FormLockScreen"), [](QDialog &) { return 1; });
    press(w, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    // A switch that logged in again reloads and logs the entry once more.
    const int entries = logRows("进入系统(前台)");
    // Result 2 counts as a new login and adds one entry row, compared with the count taken just
    // before; result 1, used at the end, closes the window.
    d->expectModal(QStringLiteral("ChangeZT"), [](QDialog &) { return 2; });
    press(w, Qt::Key_8);
    EXPECT_EQ(logRows("进入系统(前台)"), entries + 1);
    d->verifyAllConsumed();

    // The administrator passes; the head office's own set has no upload.
    dm->Login.LoginName = QStringLiteral("admin");
    dm->Rights.MenuRights.clear();
    // Type 0 is refused although the administrator passes the right check; type 2 lets the same
    // button open the upload window.
    dm->Login.ZTType = 0;
    d->expectMessage(QStringLiteral("您当前使用的是[总店帐套],禁止使用[上传下载]功能！"), ui::Button::Ok);
    w.button(7)->click();
    dm->Login.ZTType = 2;
    d->expectModal(QStringLiteral("ZT_Up_DownData"), [](QDialog &) { return 1; });
    w.button(7)->click();
    // A switch that failed closes the window.
    d->expectModal(QStringLiteral("ChangeZT"), [](QDialog &) { return 1; });
    w.show();
    w.button(8)->click();
    EXPECT_FALSE(w.isVisible());
    // Closing the main window closed the connection too.
    c().open(set->params());
    EXPECT_EQ(logRows("退出系统(前台)"), 1);
}

TEST_P(PosWindows, CounterSettingsWriteTheFileAndTheDrawerTestWritesNothing)
{
    c().exec(QStringLiteral("insert into BM_JSFS(BM,MC,LX,QY_FLAG) values('91','停用方式',1,'F')"));
    const QString file = QDir(set->programFolder()).filePath(QStringLiteral("Default.ini"));
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("QXFS"), QStringLiteral("COM1"));
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("QXSTR"), pos::drawerKickCodes().at(0));
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("QXBTL"), QStringLiteral("9600"));
    dm->LoadOptions();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's exact bytes, to prove later that the drawer test wrote nothing.
    const QByteArray before = f.readAll();
    f.close();
    ScopedScriptedDialogs d;
    devices::ScopedRecordingPorts ports;
    {
        TFormSetupPosCS w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("参数配置"));
        // No [POS] section: only 自动新增单号 is ticked.
        EXPECT_TRUE(w.CheckBox1->isChecked());
        for (QCheckBox *b : {w.CheckBox2, w.CheckBox3, w.CheckBox4, w.CheckBox5})
            EXPECT_FALSE(b->isChecked());
        EXPECT_EQ(w.ComboBox_QX_FS->currentText(), QStringLiteral("COM1"));
        // Disabled settlement methods are not offered.
        for (int i = 0; i < w.DBLookupComboboxEh_JSFS->count(); ++i)
            EXPECT_FALSE(w.DBLookupComboboxEh_JSFS->itemText(i).startsWith(QStringLiteral("91 ")));
        // The drawer test on COM3 with the second code kicks COM3 at once.
        w.ComboBox_QX_FS->setCurrentText(QStringLiteral("COM3"));
        w.ComboBox_QX_KZF->setCurrentIndex(1);
        w.BitBtn_TestClick();
        // Code 02 reads Chr(27), 'p', Chr(0), Chr(17), Chr(8), in hex 1b 70 00 11 08. The length 5
        // is given because the zero byte would otherwise end the string after two.
        EXPECT_EQ(ports->bytesTo(QStringLiteral("COM3")), QByteArray("\x1b\x70\x00\x11\x08", 5));
        // reject() runs through done() to LoadOptions, which puts COM1 and the first code back
        // into Machine.
        w.reject();
    }
    // Closed without saving: the file as it was, the tried port dropped again.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    EXPECT_EQ(dm->Machine.DrawerPort, QStringLiteral("COM1"));
    EXPECT_EQ(dm->Machine.DrawerCode, pos::drawerKickCodes().at(0));
    {
        TFormSetupPosCS w;
        w.show();
        w.ComboBox_QX_FS->setCurrentText(QStringLiteral("COM3"));
        w.ComboBox_Card_XH->setCurrentIndex(0);
        w.ComboBox_Card_DK->setCurrentText(QStringLiteral("COM2"));
        w.ComboBox_srf->setCurrentText(QStringLiteral("ibus"));
        w.CheckBox4->setChecked(true);
        // Items read code, space, name; the space in the search text keeps a code such as 10 from
        // matching.
        const int cash = w.DBLookupComboboxEh_JSFS->findText(QStringLiteral("1 "), Qt::MatchStartsWith);
        ASSERT_GE(cash, 0);
        w.DBLookupComboboxEh_JSFS->setCurrentIndex(cash);
        EXPECT_FALSE(w.st_jsfsmc->text().isEmpty());
        d->expectMessage(QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Button::Ok);
        w.BitBtn1Click();
        EXPECT_TRUE(w.isVisible()); // saving keeps the dialog open
        w.reject();
    }
    ini::IniFile ini(file);
    const std::pair<const char *, QString> written[] = {
        {"QXFS", QStringLiteral("COM3")}, {"JSFS", QStringLiteral("1")}, {"SRF", QStringLiteral("ibus")},
        {"CardType", devices::cardReaderNames().at(0)}, {"CardPort", QStringLiteral("COM2")}};
    for (const auto &[key, value] : written)
        EXPECT_EQ(ini.readString(QStringLiteral("Public"), QString::fromLatin1(key)), value) << key;
    // Saving writes all five keys, ticked or not, so the defaults no longer apply afterwards.
    for (const pos::CounterOption &o : pos::counterOptions())
        EXPECT_TRUE(ini.valueExists(QStringLiteral("POS"), QString::fromLatin1(o.key))) << o.key;
    EXPECT_TRUE(ini.readBool(QStringLiteral("POS"), QStringLiteral("LJ"), false));
    // Saving itself changed only a copy; Machine has the new port because closing reloaded the
    // file.
    EXPECT_EQ(dm->Machine.DrawerPort, QStringLiteral("COM3"));
    EXPECT_EQ(dm->Machine.CardReaderPort, QStringLiteral("COM2"));
    d->verifyAllConsumed();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PosWindows, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
