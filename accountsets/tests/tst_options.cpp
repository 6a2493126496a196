/*
 * Drives the option form and the enabling form of an account set and checks what reaches the
 * database, this computer's ini file and the login state in TFormDM. The fixture opens one account
 * set for each database kind; the forms read it when they are built, so a test prepares its rows
 * first. Messages, file choices and modal windows are scripted and must be queued before the call
 * that shows them. Pickers that belong to other modules are replaced through core::entryPoints().
 */
#include "accountsets/ZT_OptionForm.h"
#include "accountsets/ZT_QYForm.h"
#include "core/DMForm.h"
#include "core/ReceiptPrint.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/devices/RecordingPorts.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFontComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using db::Kind;

namespace {

class OptionsTest : public ::testing::TestWithParam<Kind> {
protected:
    // The account set comes first because dm is built from its folder and opens the main
    // connection with its parameters. A test body may therefore build forms at once, logged in as
    // admin.
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = rtest::TestAccountSet::create(GetParam(), false);
        dm = std::make_unique<TFormDM>(set->programFolder());
        dm->OpenSystemDatabase();
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
    }
    // Reads through the test's own connection, so it sees what was written to the database and not
    // what a form still holds. The column name is pasted into the text because SQL cannot bind a
    // name as a parameter.
    QVariant option(const char *column)
    {
        return set->connection().scalar(QStringLiteral("select %1 from GG_XTBL").arg(QLatin1String(column)));
    }
    std::unique_ptr<rtest::TestAccountSet> set;
    // Declared after set so that it is destroyed first, while the account set it has open still
    // exists.
    std::unique_ptr<TFormDM> dm;
};

} // namespace

TEST_P(OptionsTest, OfTwoOperatorsEnablingAtOnceOneSucceeds)
{
    // Has to run before the forms are built, since both must start from the state "not enabled".
    set->connection().exec(QStringLiteral("update GG_XTBL set QYBJ='F',QYND=2026,QYYF=1,DQYF=1"));
    ScopedScriptedDialogs dialogs;
    TFormZT_QY first, second;
    ASSERT_FALSE(first.shownEnabled());
    ASSERT_FALSE(second.shownEnabled());
    // Only the first form moves to month 3; the second keeps the picture it loaded, which is out
    // of date once the first has saved.
    first.findChild<QSpinBox *>(QStringLiteral("QYYF"))->setValue(3);
    dialogs->expectMessage(QStringLiteral("您确信要[账套启用]吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("账套启用成功！"), ui::Button::Ok);
    EXPECT_TRUE(first.btActionClick());
    // The second operator is still asked to confirm, so the change by the first is noticed only
    // when the action is carried out against the database.
    dialogs->expectMessage(QStringLiteral("您确信要[账套启用]吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("账套启用失败！原因：账套的启用状态已被其他用户改变。"), ui::Button::Ok);
    EXPECT_FALSE(second.btActionClick());
    EXPECT_TRUE(second.shownEnabled()); // it shows the state written by the first
    EXPECT_EQ(option("QYBJ").toString(), QStringLiteral("T"));
    EXPECT_EQ(option("QYYF").toInt(), 3);
    // The login state follows the enabling without being loaded again by the test.
    EXPECT_TRUE(dm->Options.AccountSetEnabled);

    // Cancelling puts the current month back to the first month.
    set->connection().exec(QStringLiteral("update GG_XTBL set DQYF=7"));
    // Built while the account set is enabled, so the same button now cancels. DQYF goes from 7
    // back to 3, the month the first form stored in QYYF.
    TFormZT_QY third;
    dialogs->expectMessage(QStringLiteral("您确信要[账套取消启用]吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("账套取消启用成功！"), ui::Button::Ok);
    EXPECT_TRUE(third.btActionClick());
    EXPECT_EQ(option("QYBJ").toString(), QStringLiteral("F"));
    EXPECT_EQ(option("DQYF").toInt(), 3);
}

TEST_P(OptionsTest, TwoBackOfficesSavingDifferentOptionsKeepBoth)
{
    ScopedScriptedDialogs dialogs;
    // Both forms load before either saves, so each holds the old value of the field the other one
    // changes.
    TFormZT_Option first, second;
    static_cast<QLineEdit *>(first.editor(QStringLiteral("DWMC")))->setText(QStringLiteral("甲公司"));
    static_cast<QLineEdit *>(second.editor(QStringLiteral("DH")))->setText(QStringLiteral("010-1234"));
    // The second form saves last. If a save wrote all the fields and not just the changed ones,
    // its old DWMC would wipe out 甲公司.
    for (TFormZT_Option *w : {&first, &second}) {
        dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        EXPECT_TRUE(w->btSaveClick());
    }
    EXPECT_EQ(option("DWMC").toString(), QStringLiteral("甲公司"));
    EXPECT_EQ(option("DH").toString(), QStringLiteral("010-1234"));
    // This computer's keys went to Default.ini.
    EXPECT_TRUE(dm->DefaultIni->valueExists(QStringLiteral("POS"), QStringLiteral("DH")));
}

// The two amounts take numbers of decimal(12,2) and nothing else: the
// system's message, and the save stops before anything is written.
TEST_P(OptionsTest, PointsAmountsTakeNumbersInTheirRange)
{
    ScopedScriptedDialogs dialogs;
    TFormZT_Option w;
    auto *jf = static_cast<QLineEdit *>(w.editor(QStringLiteral("JF")));
    ASSERT_TRUE(jf);
    // Read once, for all the refused rows. The rows with a message therefore have to stand before
    // the row that saves JF as 12.5, or the comparison with this value would fail.
    const QVariant before = option("JF");
    // decimal(12,2) leaves ten digits before the point and two after: 12345678901 has eleven, and
    // 0.125 has three decimals. 1e400 is written like a number but is beyond the range of a
    // double, so it is reported as no number at all.
    const struct {
        const char *field, *typed, *message; // no message: saved as `saved`
        double saved;
    } cases[] = {
        {"JF", "abc", "[会员每累计消费]的值[abc]不是合法的数字！", 0},
        {"JF", "1e400", "[会员每累计消费]的值[1e400]不是合法的数字！", 0},
        {"DX", "12345678901", "对于[会员每消耗积分]的值[12345678901],其整数部分超出允许范围！", 0},
        {"DX", "0.125", "对于[会员每消耗积分]的值[0.125],其小数部分超出允许范围！", 0},
        {"JF", "12.5", nullptr, 12.5},
        {"DX", "100", nullptr, 100},
    };
    for (const auto &k : cases) {
        const QString field = QString::fromLatin1(k.field);
        auto *edit = static_cast<QLineEdit *>(w.editor(field));
        // Taken before the typed text goes in, as this is what the field must fall back to.
        const QString shown = edit->text();
        // A successful save overwrites this key with the form's own value, so a marker that
        // survives shows that the save stopped before the ini file was touched.
        dm->DefaultIni->writeString(QStringLiteral("POS"), QStringLiteral("DH"), QStringLiteral("marker"));
        edit->setText(QString::fromLatin1(k.typed));
        if (k.message) {
            dialogs->expectMessage(QString::fromUtf8(k.message), ui::Button::Ok);
            EXPECT_FALSE(w.btSaveClick()) << k.typed;
            EXPECT_EQ(option("JF").toString(), before.toString());
            // Nothing was written, this computer's keys neither.
            EXPECT_EQ(dm->DefaultIni->readString(QStringLiteral("POS"), QStringLiteral("DH")), QStringLiteral("marker"));
            // Typed and left: the message, and the field holds what it held.
            edit->setModified(true);
            dialogs->expectMessage(QString::fromUtf8(k.message), ui::Button::Ok);
            emit edit->editingFinished();
            // The fallback also matters for the next row: bad text left in JF would stop the save
            // that is meant to test DX.
            EXPECT_EQ(edit->text(), shown) << k.typed;
            // Checked inside the loop, so a message that never appeared is reported with the row
            // that caused it and cannot be used up by a later one.
            dialogs->verifyAllConsumed();
            continue;
        }
        dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        EXPECT_TRUE(w.btSaveClick()) << k.typed;
        EXPECT_DOUBLE_EQ(option(k.field).toDouble(), k.saved);
    }
}

// The input method, the settlement method of the counter and the barcode
// library file are shown from this computer's settings and saved to them;
// the settlement methods offered are the enabled ones.
TEST_P(OptionsTest, CounterInputMethodSettlementAndBarcodeLibrary)
{
    db::Connection &c = set->connection();
    // Done before the form is built, because the list of methods offered is checked right after it
    // opens.
    c.exec(QStringLiteral("update BM_JSFS set QY_FLAG='F' where BM='2'"));
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("SRF"), QStringLiteral("ibus"));
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("JSFS"), QStringLiteral("3"));
    // dm->Machine is a copy of the ini values. The two keys were written straight to the file, so
    // the copy is loaded again to agree with them before the form opens.
    dm->Machine = core::MachineSettings::load(*dm->DefaultIni);
    ScopedScriptedDialogs dialogs;
    {
        TFormZT_Option w;
        EXPECT_EQ(w.value(QStringLiteral("Public/SRF")).toString(), QStringLiteral("ibus"));
        EXPECT_EQ(w.value(QStringLiteral("Public/JSFS")).toString(), QStringLiteral("3"));
        // The test wrote no value for this key; this is the name shown without one.
        EXPECT_EQ(w.value(QStringLiteral("Public/CodeBarStorage")).toString(), QStringLiteral("DB_Codebar.db"));
        auto *methods = static_cast<QComboBox *>(w.editor(QStringLiteral("Public/JSFS")));
        QStringList offered;
        // The code of a method is in the item data, while the visible text joins code and name, as
        // in "3 储值卡".
        for (int i = 0; i < methods->count(); ++i)
            offered << methods->itemData(i).toString();
        EXPECT_TRUE(offered.contains(QStringLiteral("1")));
        EXPECT_FALSE(offered.contains(QStringLiteral("2"))); // disabled
        EXPECT_EQ(methods->currentText(), QStringLiteral("3 储值卡"));
        // The browse keeps a file of the DATA folder by its name, any other by its path.
        const QString data = dm->programPath(QStringLiteral("DATA"));
        // This file need not exist: the form works on the path alone, and strips the folder
        // because it is the DATA folder.
        dialogs->expectFile(QDir(data).filePath(QStringLiteral("书店条码.db")));
        w.btCodeBarClick();
        EXPECT_EQ(w.value(QStringLiteral("Public/CodeBarStorage")).toString(), QStringLiteral("书店条码.db"));
        dialogs->expectFile(QStringLiteral("/srv/codes/all.db"));
        w.btCodeBarClick();
        EXPECT_EQ(w.value(QStringLiteral("Public/CodeBarStorage")).toString(), QStringLiteral("/srv/codes/all.db"));
        // The third answer names no file, and the path chosen before stays.
        dialogs->expectFile(QString());
        w.btCodeBarClick();
        EXPECT_EQ(w.value(QStringLiteral("Public/CodeBarStorage")).toString(), QStringLiteral("/srv/codes/all.db"));
        w.setValue(QStringLiteral("Public/JSFS"), QStringLiteral("1"));
        w.setValue(QStringLiteral("Public/SRF"), QStringLiteral("fcitx5"));
        dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        EXPECT_TRUE(w.btSaveClick());
    }
    EXPECT_EQ(dm->DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("JSFS")), QStringLiteral("1"));
    EXPECT_EQ(dm->DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("SRF")), QStringLiteral("fcitx5"));
    EXPECT_EQ(dm->DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("CodeBarStorage")), QStringLiteral("/srv/codes/all.db"));
    // A save updates the login state as well as the ini file, so the new method and input method
    // hold without loading the settings again.
    EXPECT_EQ(dm->Machine.DefaultSettlementMethod, QStringLiteral("1"));
    EXPECT_EQ(dm->Machine.InputMethodName, QStringLiteral("fcitx5"));
}

// The advertising text is shown in its stored font, size and colour, and
// follows each change at once.
TEST_P(OptionsTest, AdvertisingTextPreviewsItsFontSizeAndColour)
{
    // Stored before the form is built, so the first two checks cover the preview on opening; the
    // later ones cover changes made in the open form.
    set->connection().exec(QStringLiteral("update GG_XTBL set Adv_FontSize=20,Adv_FontColor='clRed'"));
    ScopedScriptedDialogs dialogs;
    TFormZT_Option w;
    auto *word = static_cast<QLineEdit *>(w.editor(QStringLiteral("Adv_Word")));
    EXPECT_EQ(word->font().pointSize(), 20);
    EXPECT_EQ(word->palette().color(QPalette::Text), QColor(Qt::red));
    w.setValue(QStringLiteral("Adv_FontSize"), 9);
    // Nothing is saved between here and the checks, so the preview follows the editors and not the
    // database.
    w.setValue(QStringLiteral("Adv_FontColor"), QStringLiteral("clBlue"));
    EXPECT_EQ(word->font().pointSize(), 9);
    EXPECT_EQ(word->palette().color(QPalette::Text), QColor(Qt::blue));
    auto *font = static_cast<QFontComboBox *>(w.editor(QStringLiteral("Adv_FontName")));
    // Installed fonts differ between computers, so the font is picked by position and compared
    // with the box's own current font, not with a fixed name.
    font->setCurrentIndex(font->count() - 1);
    EXPECT_EQ(word->font().family(), font->currentFont().family());
}

TEST_P(OptionsTest, DecimalPlacesOutsideTheRangeKeepTheOldValue)
{
    ScopedScriptedDialogs dialogs;
    TFormZT_Option w;
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("DBGrid_XS"));
    ASSERT_GT(grid->rowCount(), 0);
    // The value before any edit. Both bad inputs must lead back to it, so the second case also
    // shows that the first left nothing behind.
    const QString old = grid->item(0, 1)->text();
    const struct {
        const char *typed, *message;
    } cases[] = {{"5", "[保留小数位位数]的值[5]超出允许范围[0 - 4]！"}, {"x", "[保留小数位位数]的值[x]不是合法的整数！"}};
    for (const auto &c : cases) {
        // Queued before setText, because changing the cell runs the check, shows the message and
        // puts the old value back before setText returns.
        dialogs->expectMessage(QString::fromUtf8(c.message), ui::Button::Ok);
        grid->item(0, 1)->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(grid->item(0, 1)->text(), old);
    }
    grid->item(0, 1)->setText(QStringLiteral("3"));
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.btSaveClick());
    // The first row by XH is the one shown in grid row 0, which was set to 3.
    EXPECT_EQ(set->connection().scalar(QStringLiteral("select XSW from GG_TB_XS order by XH")).toInt(), 3);
}

TEST_P(OptionsTest, PromotionPeriodsAreRenumberedInGridOrder)
{
    db::Connection &c = set->connection();
    // Starts from three known periods, with ZK 10, 20 and 30 for XH 1, 2 and 3.
    c.exec(QStringLiteral("delete from GG_CXSD"));
    for (int xh : {1, 2, 3})
        c.exec(QStringLiteral("insert into GG_CXSD(XH,QSSJ,JZSJ,ZK,QY_FLAG) values(?,?,?,?,'T')"),
               {xh, QDateTime(QDate(2026, 1, xh), QTime(8, 0)), QDateTime(QDate(2026, 1, xh), QTime(20, 0)), xh * 10});
    ScopedScriptedDialogs dialogs;
    {
        // Saved without touching the periods: another back office's periods stay.
        TFormZT_Option w;
        // Changed behind the open form, which loaded 10 for this period. If the save wrote the
        // periods although they were not touched, 15 would turn back into 10.
        c.exec(QStringLiteral("update GG_CXSD set ZK=15 where XH=1"));
        dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        EXPECT_TRUE(w.btSaveClick());
        EXPECT_EQ(c.scalar(QStringLiteral("select ZK from GG_CXSD where XH=1")).toDouble(), 15.0);
    }
    // A new form, so its grid holds what the database has now: 15, 20 and 30.
    TFormZT_Option w;
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("DBGrid_CXSD"));
    ASSERT_EQ(grid->rowCount(), 3);
    w.deletePeriod(0); // 20, 30 left
    // One second of slack, so that a start time stored in whole seconds does not compare as
    // earlier than this moment.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    w.addPeriod(); // 20, 30, new
    // Row 1 is the period with ZK 30 after the deletion. Column 4 holds the switch that is saved
    // as QY_FLAG.
    grid->item(1, 4)->setCheckState(Qt::Unchecked);
    // The numbers close up in the grid at once: old 2 and 3 became 1 and 2, and the added period
    // is 3 before any save.
    EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("3"));
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.btSaveClick());
    db::Rows r = c.query(QStringLiteral("select XH,ZK,QY_FLAG,QSSJ,JZSJ from GG_CXSD order by XH"));
    // The numbers are new but the contents stay with their rows: 20 moves from XH 2 to 1, and 30
    // from 3 to 2, switched off. An added period starts switched on with ZK 100.
    const struct {
        int xh;
        double zk;
        const char *on;
    } want[] = {{1, 20, "T"}, {2, 30, "F"}, {3, 100, "T"}};
    for (const auto &row : want) {
        ASSERT_TRUE(r.next());
        EXPECT_EQ(r.value(0).toInt(), row.xh);
        EXPECT_EQ(r.value(1).toDouble(), row.zk) << row.xh;
        EXPECT_EQ(r.value(2).toString(), QLatin1String(row.on)) << row.xh;
    }
    // The new period runs from now to now.
    EXPECT_GE(db::toDateTime(r.value(3)), before);
    // The loop leaves r on the third row, the added period, so these values are its start and end.
    EXPECT_EQ(db::toDateTime(r.value(3)), db::toDateTime(r.value(4)));
    // No fourth row: the save leaves none of the old numbering behind.
    EXPECT_FALSE(r.next());
    EXPECT_EQ(w.findChild<QTabWidget *>()->tabText(4), QStringLiteral("促销时段"));
}

TEST_P(OptionsTest, DefaultPartnersAreLookedUpAsTyped)
{
    db::Connection &c = set->connection();
    // Both JP values begin with ZTX, so "ZTX" matches two partners and "ztxyi" just one. The cases
    // below rest on that difference.
    c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,JP,LB,DWLX,QY_FLAG) values('ZT01','选项甲','ZTXJIA','101',1,'T')"));
    c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,JP,LB,DWLX,QY_FLAG) values('ZT02','选项乙','ZTXYI','101',1,'T')"));
    // ZT02 exists and ZT99 does not, which covers both ways a stored default can open.
    c.exec(QStringLiteral("update GG_XTBL set DEFAULT_GHS='ZT02',DEFAULT_KH='ZT99'"));
    int matchRows = 0;
    // Stands in for the list of matches: it notes how many rows it was given and answers as if the
    // user had left without choosing. matchRows stays 0 when the form does not need the list.
    core::entryPoints().showPartnerMatches.install([&](db::Dataset &rows) {
        matchRows = rows.rowCount();
        return core::Outcome::Cancelled;
    });
    // The answer is built from the kind asked for, so the codes GHS7 and KH7 show which kind each
    // button passed.
    core::entryPoints().choosePartner.install([](const QString &kind) {
        return core::Picked{core::Outcome::Ok, kind + QStringLiteral("7"), QStringLiteral("选中的"), {}};
    });
    // The hooks are global and one refers to a local variable. The destructor removes them on
    // every way out of the test, including an ASSERT that returns early, so no later test calls
    // into a dead frame.
    struct Reset {
        ~Reset()
        {
            core::entryPoints().showPartnerMatches.install({});
            core::entryPoints().choosePartner.install({});
        }
    } reset;
    ScopedScriptedDialogs dialogs;
    TFormZT_Option w;
    // Names shown quietly on opening; a missing partner shows none.
    EXPECT_EQ(w.partnerName(QStringLiteral("DEFAULT_GHS")), QStringLiteral("选项乙"));
    EXPECT_EQ(w.value(QStringLiteral("DEFAULT_KH")).toString(), QStringLiteral("ZT99"));
    EXPECT_EQ(w.partnerName(QStringLiteral("DEFAULT_KH")), QString());

    // A single match is taken without the list, so matchRows is 0 for "ztxyi". A text that finds
    // nothing empties both code and name with a message; an emptied field does the same silently.
    const struct {
        const char *column, *typed, *code, *name, *message;
        int matchRows;
    } cases[] = {
        {"DEFAULT_GHS", "ZT01", "ZT01", "选项甲", nullptr, 0},
        {"DEFAULT_GHS", "ztxyi", "ZT02", "选项乙", nullptr, 0},  // by the short name, any case
        {"DEFAULT_KH", "ZTX", "ZT01", "选项甲", nullptr, 2},     // the match list left: its first row
        {"DEFAULT_GHS", "ZT0%", "", "", "无符合条件的供货商！", 0}, // % is no wildcard
        {"DEFAULT_KH", "nobody", "", "", "无符合条件的客户！", 0},
        {"DEFAULT_GHS", "", "", "", nullptr, 0},
    };
    for (const auto &k : cases) {
        const QString column = QString::fromLatin1(k.column);
        // Cleared for each case; otherwise the 2 from "ZTX" would still be there for the rows
        // after it.
        matchRows = 0;
        w.setValue(column, QString::fromUtf8(k.typed));
        if (k.message)
            dialogs->expectMessage(QString::fromUtf8(k.message), ui::Button::Ok);
        w.partnerEntered(column, true);
        EXPECT_EQ(w.value(column).toString(), QString::fromUtf8(k.code)) << k.typed;
        EXPECT_EQ(w.partnerName(column), QString::fromUtf8(k.name)) << k.typed;
        EXPECT_EQ(matchRows, k.matchRows) << k.typed;
    }
    // Chosen by code, "ZTX" is no partner.
    w.setValue(QStringLiteral("DEFAULT_GHS"), QStringLiteral("ZTX"));
    dialogs->expectMessage(QStringLiteral("无符合条件的供货商！"), ui::Button::Ok);
    // With false the text is looked up as a code alone. The same "ZTX" that led to ZT01 above
    // finds nothing, and the field is emptied.
    w.partnerEntered(QStringLiteral("DEFAULT_GHS"), false);
    EXPECT_EQ(w.value(QStringLiteral("DEFAULT_GHS")).toString(), QString());

    w.btPartnerClick(QStringLiteral("DEFAULT_GHS"));
    w.btPartnerClick(QStringLiteral("DEFAULT_KH"));
    EXPECT_EQ(w.value(QStringLiteral("DEFAULT_GHS")).toString(), QStringLiteral("GHS7"));
    EXPECT_EQ(w.partnerName(QStringLiteral("DEFAULT_KH")), QStringLiteral("选中的"));
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.btSaveClick());
    // The save writes the code from the field, not the name shown beside it.
    EXPECT_EQ(option("DEFAULT_KH").toString(), QStringLiteral("KH7"));
}

TEST_P(OptionsTest, RoleAccountsAreChosenWithTheAccountPicker)
{
    // The picker as masterdata installs it: a modal window through the dialog
    // layer, its chosen path split into levels.
    QStringList categories;
    // Counts the request before the window opens, so a cancelled picker is in the list too. The
    // result goes back through path, which is left alone unless the picker was accepted.
    core::entryPoints().chooseAccountPath.install([&](const QString &category, QStringList &path) {
        categories << category;
        QDialog picker;
        // The scripted dialogs recognise the window by this name; it has to match the one given to
        // expectModal.
        picker.setObjectName(QStringLiteral("TFormChoiceKM"));
        // This property carries the choice: the scripted handler sets it while the window runs,
        // and the hook reads it afterwards. "1,1001,100101" becomes three levels, and the last is
        // what the grid shows.
        picker.setProperty("path", QString());
        core::Picked p;
        p.outcome = ui::dialogs().runModal(picker) == QDialog::Accepted ? core::Outcome::Ok : core::Outcome::Cancelled;
        if (p.ok())
            path = picker.property("path").toString().split(QLatin1Char(','));
        return p;
    });
    struct Reset {
        ~Reset() { core::entryPoints().chooseAccountPath.install({}); }
    } reset;
    ScopedScriptedDialogs dialogs;
    {
        // No role tab before the account set is enabled.
        dm->Options.AccountSetEnabled = false;
        TFormZT_Option w;
        auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(w.findChild<QTableWidget *>(QStringLiteral("DBGrid_KM")))));
    }
    dm->Options.AccountSetEnabled = true;
    TFormZT_Option w;
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("DBGrid_KM"));
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    ASSERT_TRUE(tabs->isTabVisible(tabs->indexOf(grid)));
    // Rows 0 to 2 are used by number below.
    ASSERT_GE(grid->rowCount(), 3);
    // Row 2 is the cancelled case, so its cell must still hold this text afterwards.
    const QString kept = grid->item(2, 1)->text();
    const struct {
        int row;
        const char *path; // nullptr: the picker is cancelled
        const char *cell;
    } cases[] = {{0, "1,1001,100101", "100101"}, {1, "2", "2"}, {2, nullptr, nullptr}};
    for (const auto &k : cases) {
        // Handler and click belong together: the window opens inside btRoleAccountClick, and the
        // handler's return value becomes the result of that window.
        dialogs->expectModal(QStringLiteral("TFormChoiceKM"), [&](QDialog &picker) {
            picker.setProperty("path", QString::fromLatin1(k.path));
            return k.path ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        // The return value tells the caller whether an account was chosen, so it is false for the
        // cancelled row.
        EXPECT_EQ(w.btRoleAccountClick(k.row), k.path != nullptr) << k.row;
        EXPECT_EQ(grid->item(k.row, 1)->text(), k.cell ? QString::fromLatin1(k.cell) : kept) << k.row;
    }
    // The button in the cell being edited opens the same picker; the role
    // names cannot be edited.
    w.show();
    // The grid has to be on the visible tab and the cell current before the button is looked up,
    // since the button belongs to the cell being edited.
    tabs->setCurrentWidget(grid);
    EXPECT_FALSE(grid->item(2, 0)->flags() & Qt::ItemIsEditable);
    grid->setCurrentCell(2, 1);
    auto *button = grid->viewport()->findChild<QToolButton *>(QStringLiteral("btKMBM"));
    ASSERT_NE(button, nullptr);
    dialogs->expectModal(QStringLiteral("TFormChoiceKM"), [](QDialog &picker) {
        picker.setProperty("path", QStringLiteral("1,1122"));
        return int(QDialog::Accepted);
    });
    button->click();
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("1122"));
    // Four requests, each for category "1": three from the loop, the cancelled one among them, and
    // one from the button in the cell.
    EXPECT_EQ(categories, QStringList(4, QStringLiteral("1")));

    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.btSaveClick());
    // The order by ID is that of the grid rows, so the three codes are compared with rows 0, 1 and
    // 2.
    db::Rows r = set->connection().query(QStringLiteral("select KMBM from GG_KM order by ID"));
    for (const char *code : {"100101", "2", "1122"}) {
        ASSERT_TRUE(r.next());
        EXPECT_EQ(r.text(QStringLiteral("KMBM")), QLatin1String(code));
    }
}

TEST_P(OptionsTest, DrawerTestKicksWithTheSettingsShown)
{
    // Port traffic is recorded for as long as this object lives, so the test needs no drawer and
    // can inspect what would have been sent.
    devices::ScopedRecordingPorts ports;
    ScopedScriptedDialogs dialogs;
    TFormZT_Option w;
    w.setValue(QStringLiteral("Public/QXFS"), QStringLiteral("COM3"));
    w.setValue(QStringLiteral("Public/QXBTL"), QStringLiteral("19200"));
    const QString code = QStringLiteral("02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)");
    w.setValue(QStringLiteral("Public/QXSTR"), code);
    // Runs on values that are only in the editors, so a user can try settings before keeping them.
    ASSERT_TRUE(w.btTestDrawerClick());
    ASSERT_EQ(ports->openings().size(), 1u);
    EXPECT_EQ(ports->openings().front().target.name, QStringLiteral("COM3"));
    EXPECT_EQ(ports->openings().front().baud, 19200);
    // Compared with core::drawerKick for the same text. This checks that the form sends what that
    // function makes of the setting, not the conversion itself.
    EXPECT_EQ(ports->openings().front().bytes, core::drawerKick(code));
    // The login state has them at once, before any save.
    EXPECT_EQ(dm->Machine.DrawerPort, QStringLiteral("COM3"));
    EXPECT_EQ(dm->Machine.DrawerBaud, QStringLiteral("19200"));
    // The test of the drawer changes the login state but not the ini file; that is left to a save.
    EXPECT_FALSE(dm->DefaultIni->valueExists(QStringLiteral("Public"), QStringLiteral("QXFS")));

    // A failure is the drawer's own message.
    ports->failOpen(QStringLiteral("COM3"));
    dialogs->expectMessage(QStringLiteral("弹出钱箱失败！原因：未能打开COM3端口！"), ui::Button::Ok);
    EXPECT_FALSE(w.btTestDrawerClick());
}

TEST(OptionColours, StoredNamesMapBothWays)
{
    const struct {
        // The $ form holds blue, green and red in that order, the reverse of QRgb: $000080FF is
        // blue 00, green 80, red FF, which gives 0xFF8000. Colours without a name are stored this
        // way.
        const char *name;
        QRgb rgb;
    } cases[] = {{"clGreen", 0x008000}, {"clRed", 0xFF0000}, {"$000080FF", 0xFF8000}};
    for (const auto &c : cases) {
        EXPECT_EQ(zt::colourFromName(QString::fromLatin1(c.name)), QColor::fromRgb(c.rgb)) << c.name;
        EXPECT_EQ(zt::nameOfColour(QColor::fromRgb(c.rgb)), QString::fromLatin1(c.name)) << c.name;
    }
    // Text that is no stored name gives an invalid colour and not black, so a caller can tell the
    // two apart.
    EXPECT_FALSE(zt::colourFromName(QStringLiteral("绿色")).isValid());
}

INSTANTIATE_TEST_SUITE_P(Kinds, OptionsTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
