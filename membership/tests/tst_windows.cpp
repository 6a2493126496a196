// The membership windows headless: the payroll month from the staff to both
// vouchers, the audit right, the sign-in desk with the fingerprint double,
// the fingerprint dialog's steps and the SMS window sending to a member
// level through the stand-in gateway.
#include "MembershipFixture.h"
#include "membership/FingerprintForm.h"
#include "membership/GZ_MainForm.h"
#include "membership/KQ_Forms.h"
#include "membership/SendSMSForms.h"
#include "membership/Sms.h"
#include "membership/Windows.h"
#include "core/BusinessLookups.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/devices/Fingerprint.h"
#include "testing/devices/ScriptedFingerprint.h"
#include "platform/ui/DataGrid.h"
#include "testing/ClosedUnderDialog.h"
#include "testing/ScriptedDialogs.h"
#include "testing/StandInHttp.h"
#include "testing/TypedNumbers.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace membership;

namespace {

// Each test starts with the window registry filled anew, two employees and a scripted fingerprint
// reader in place of a device. 001 has the login name lm and a stored fingerprint, 002 has
// neither. Windows are driven through their own methods, buttons and grid model, and the boxes and
// dialogs they open must have been scripted in dialogs beforehand.
class Windows : public MembershipFixture<Windows> {
protected:
    void beforeDataModule() override
    {
        QFile f(home.file(QStringLiteral("Install.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream(&f) << "[Install]\nSmsGatewayB=" << gateway.baseUrl() << "\nHttpTimeoutSec=2\n";
    }
    void prepare() override
    {
        // The registry is not part of the fixture, so it is emptied before registering and again
        // in TearDown.
        core::clearRegistry();
        membership::registerWindows();
        SMS_ResetState();
        c->exec(QStringLiteral("delete from BM_YG"));
        c->exec(QStringLiteral("update BM_KM set QY_FLAG='T'"));
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,QY_FLAG,Fingerprint) values('001','李明','lm','01','T',?)"),
                {devices::templateText(devices::ScriptedFingerprintReader().features.left(256))});
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('002','王芳','01','T')"));
    }
    void TearDown() override
    {
        core::clearRegistry();
        SMS_ResetState();
    }
    // Sets a cell through the grid's model, the way an editor commits, and not directly in the
    // dataset. The row is a dataset row and is mapped to its view row. A failed assertion leaves
    // only this helper, and the test goes on.
    void type(ui::DataGrid &g, int row, const QString &field, const QVariant &v)
    {
        const QModelIndex i = g.model()->index(g.viewRow(row), g.columnOfField(field));
        ASSERT_TRUE(i.isValid()) << qPrintable(field);
        ASSERT_TRUE(g.model()->setData(i, v, Qt::EditRole)) << qPrintable(field);
    }
    // The enabled check comes first because QPushButton::click does nothing on a disabled button,
    // which would look like a click without effect. If several buttons have the caption, the last
    // one found is clicked.
    void click(QWidget &w, const char *caption)
    {
        QPushButton *b = nullptr;
        for (auto *x : w.findChildren<QPushButton *>())
            if (x->text() == QString::fromUtf8(caption))
                b = x;
        ASSERT_TRUE(b) << caption;
        ASSERT_TRUE(b->isEnabled()) << caption;
        b->click();
    }
    // False stands for a disabled button as well as for a caption no button has, so a caption
    // expected to be off must be spelled exactly.
    bool enabled(QWidget &w, const char *caption)
    {
        for (auto *x : w.findChildren<QPushButton *>())
            if (x->text() == QString::fromUtf8(caption))
                return x->isEnabled();
        return false;
    }

    rtest::StandInHttp gateway;
    ScopedScriptedDialogs dialogs;
    devices::ScopedScriptedFingerprint reader;
};

// The steps build on each other: fetch, type, calculate, save, audit, accrual voucher, payment
// voucher. The buttons checked on the way open and lock with these steps, so their order can't be
// changed.
TEST_P(Windows, PayrollMonthFromTheStaffToBothVouchers)
{
    const core::OpenResult opened = core::openWindow(core::windowForMenu(QStringLiteral("FZ_GZ"))->code);
    ASSERT_TRUE(opened.opened());
    auto *w = qobject_cast<TFormGZ_Main *>(opened.window);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Edit_ND->text(), QStringLiteral("2024"));
    EXPECT_EQ(w->Edit_YF->value(), 3);
    ui::DataGrid &g = *w->grid();
    EXPECT_EQ(g.gridColumn(2).column.title, QStringLiteral("应发项目|基本工资"));
    // Back from the items the columns are built again over a new month.
    dialogs->expectModal(QStringLiteral("TFormGZ_XM"), [](QDialog &) { return 0; });
    w->tbItemsClick();
    EXPECT_EQ(g.datasetModel()->rowCount(), 0);
    w->miFetchStaffClick();
    ASSERT_EQ(w->month()->lines().rowCount(), 2);
    type(g, 0, QStringLiteral("F1"), 5000);
    type(g, 0, QStringLiteral("F2"), 1200.004);
    type(g, 0, QStringLiteral("K1"), 300);
    type(g, 1, QStringLiteral("F1"), 4000);
    type(g, 1, QStringLiteral("FYLX"), QStringLiteral("营业费用"));
    EXPECT_EQ(w->month()->lines().value(0, QStringLiteral("F2")).toDouble(), 1200.0);
    EXPECT_EQ(w->month()->lines().value(1, QStringLiteral("FYLX")).toString(), QStringLiteral("营业费用"));
    w->cbTax->setChecked(true);
    w->tbCalculateClick();
    // 5000 + 1200 - 300 is 5900; with the tax box ticked the net pay is 5765, which is 135 less.
    EXPECT_EQ(w->month()->lines().value(0, QStringLiteral("SFGZ")).toDouble(), 5765.0);
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    w->tbSaveClick();
    // Only the second line was given 营业费用, so YYFY holds that line's net pay and not the sum of
    // both.
    EXPECT_EQ(c->scalar(QStringLiteral("select YYFY from GZ_ZB where ND='2024' and YF='3'")).toDouble(),
              w->month()->lines().value(1, QStringLiteral("SFGZ")).toDouble());
    // Two zeros would pass the comparison above; this makes sure the pay was really calculated.
    EXPECT_GT(w->month()->lines().value(1, QStringLiteral("SFGZ")).toDouble(), 3900.0);
    w->cbMore->setChecked(true);
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    click(*w, "审核通过(&T)");
    EXPECT_TRUE(enabled(*w, "生成计提工资凭证"));
    EXPECT_FALSE(enabled(*w, "审核通过(&T)"));
    EXPECT_TRUE(g.gridColumn(2).column.readOnly);
    dialogs->expectMessage(QStringLiteral("生成计提工资凭证成功！"), ui::Button::Ok);
    click(*w, "生成计提工资凭证");
    // Once the accrual voucher exists the audit can't be withdrawn from under it.
    EXPECT_FALSE(enabled(*w, "取消审核(&Q)"));
    // No voucher window is linked here: 调阅 stays off.
    EXPECT_FALSE(enabled(*w, "调阅计提工资凭证"));
    dialogs->expectMessage(QStringLiteral("还没有选择[支付帐户]呢！"), ui::Button::Ok);
    click(*w, "生成支付工资凭证");
    w->cbPayAccount->setCurrentIndex(w->cbPayAccount->findData(QStringLiteral("1002")));
    dialogs->expectMessage(QStringLiteral("生成支付工资凭证成功！"), ui::Button::Ok);
    click(*w, "生成支付工资凭证");
    EXPECT_FALSE(w->cbPayAccount->isEnabled());
    EXPECT_TRUE(w->cbPayAccount->currentText().contains(QStringLiteral("1002")));
    EXPECT_TRUE(enabled(*w, "删除支付工资凭证"));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX in ('JTGZ','ZFGZ')")).toInt(), 2);
    dialogs->expectMessage(QStringLiteral("您确信要删除该支付工资凭证吗?"), ui::Button::Yes)
        .expectMessage(QStringLiteral("删除支付工资凭证成功！"), ui::Button::Ok);
    click(*w, "删除支付工资凭证");
    // Deleting the payment voucher leads back to the step before it, so it can be made again.
    EXPECT_TRUE(enabled(*w, "生成支付工资凭证"));
    w->close();
}

// The pay items and the tax table on the stack of the payroll window,
// which is closed under each of them.
TEST_P(Windows, PayrollClosedUnderItsItemAndTaxWindowsWithoutACrash)
{
    const std::pair<const char *, void (TFormGZ_Main::*)()> cases[] = {
        {"TFormGZ_XM", &TFormGZ_Main::tbItemsClick},
        {"TFormGZ_SL", &TFormGZ_Main::tbTaxClick},
    };
    for (const auto &[name, open] : cases) {
        SCOPED_TRACE(name);
        // Made with new and not deleted here, since it is to be closed while its own method is
        // still waiting for the dialog. A local window would be destroyed at the end of its scope
        // as well.
        auto *w = new TFormGZ_Main;
        // open = open is needed before C++20, where a structured binding can't be captured by
        // name.
        rtest::expectOwnerClosedUnderItsDialog(*dialogs, w, QString::fromLatin1(name), [w, open = open] { (w->*open)(); });
    }
}

// Keys typed into a pay item's cell: stored as typed to the cent or refused
// by the item's name, never rounded or cut.
TEST_P(Windows, TypedPayIsStoredAsTypedOrRefused)
{
    const core::OpenResult opened = core::openWindow(core::windowForMenu(QStringLiteral("FZ_GZ"))->code);
    auto *w = qobject_cast<TFormGZ_Main *>(opened.window);
    ASSERT_TRUE(w);
    w->miFetchStaffClick();
    ASSERT_EQ(w->month()->lines().rowCount(), 2);
    // The first function types a text into the F1 cell of the first row, the second reads what the
    // month holds afterwards; 2 is the number of decimals.
    rtest::expectTypedNumbers(
        *dialogs, QStringLiteral("基本工资"), 2, [&](const QString &t) { rtest::keyIntoCell(*w->grid(), 0, "F1", t); },
        [&] { return w->month()->lines().value(0, QStringLiteral("F1")); });
    w->month()->lines().cancelChanges();
    w->close();
}

// The right is looked up on each click, not when the window is built: GZ_SH is added while w
// exists and the next btOKClick gets further. OtherRights is a list of quoted codes, hence the
// quotes and the leading comma.
TEST_P(Windows, AuditAndVouchersNeedThePayrollRight)
{
    dm->Login.LoginName = QStringLiteral("lm");
    dm->Rights.OtherRights = QStringLiteral("'SEE_ALL_DJ'");
    TFormGZ_Main w;
    w.miFetchStaffClick();
    dialogs->expectMessage(QStringLiteral("对不起，您没有[工资审核权]！"), ui::Button::Ok);
    w.btOKClick();
    dialogs->expectMessage(QStringLiteral("对不起，您没有[工资审核权]！"), ui::Button::Ok);
    w.miClearUnauditedClick();
    // The refusal comes before anything is saved: the fetched staff exist only in the window.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from GZ_ZB")).toInt(), 0);
    dm->Rights.OtherRights += QStringLiteral(",'GZ_SH'");
    // The staff have no pay: the audit is refused for it, after the save.
    dialogs->expectMessage(QStringLiteral("本月实发工资为零,审核不能通过！"), ui::Button::Ok);
    w.btOKClick();
    // A row is there now, still with F: the month was saved first and the audit refused
    // afterwards.
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from GZ_ZB")).toString(), QStringLiteral("F"));
}

TEST_P(Windows, SignInDeskVerifiesTheFingerInProcessAndRefusesTheSecondSignIn)
{
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("Fingerprint"), QStringLiteral("设备(1)"));
    c->exec(QStringLiteral("delete from KQ_BC"));
    c->exec(QStringLiteral("insert into KQ_BC(BM,MC,SBSJ,XBSJ) values('1','早班','08:30','12:00')"));
    c->exec(QStringLiteral("insert into KQ_BC(BM,MC,SBSJ,XBSJ) values('2','午班','13:00','17:30')"));
    TFormKQ_Main w;
    w.setNow(QDateTime(QDate(2024, 3, 15), QTime(13, 5)));
    w.setSignType(SignType::In);
    // At 13:05 the desk picks the shift starting at 13:00, and the five minutes past it appear as
    // the lateness in the box below.
    EXPECT_EQ(w.cbShift->currentText(), QStringLiteral("午班"));
    w.Edit_YGBM->setText(QStringLiteral("lm"));
    // setText doesn't emit textEdited, which Qt sends only for a user's typing, so the signal is
    // given by hand.
    emit w.Edit_YGBM->textEdited(QStringLiteral("lm"));
    w.Edit_YGBMExit();
    EXPECT_EQ(w.Edit_YGBM->text(), QStringLiteral("001"));
    EXPECT_EQ(w.Edit_YGMC->text(), QStringLiteral("李明"));
    // Takes the place of the user: captures once and returns 1, QDialog::Accepted. The title shows
    // that the dialog is verifying a print and not registering one.
    auto verify = [](QDialog &d) {
        auto &f = static_cast<TFormFingerprint &>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("验证指纹信息"));
        f.capture();
        return 1;
    };
    dialogs->expectModal(QStringLiteral("TFormFingerprint"), verify)
        .expectMessage(QStringLiteral("签到成功！\r\n\r\n不好意思，您迟到0小时5分！"), ui::Button::Ok);
    w.btSignClick();
    EXPECT_TRUE(w.Edit_YGBM->text().isEmpty());
    EXPECT_EQ(c->scalar(QStringLiteral("select QDZT from KQ_JL")).toString(), QStringLiteral("迟到"));
    EXPECT_EQ(c->scalar(QStringLiteral("select BCBM from KQ_JL")).toString(), QStringLiteral("2"));
    EXPECT_EQ(reader->comparedWith.size(), 256);

    // The same employee again: the finger matches, the key refuses.
    w.Edit_YGBM->setText(QStringLiteral("001"));
    emit w.Edit_YGBM->textEdited(QStringLiteral("001"));
    dialogs->expectModal(QStringLiteral("TFormFingerprint"), verify)
        .expectMessage(QStringLiteral("不好意思，请不要重复签到！"), QStringLiteral("提示："), ui::Button::Ok);
    w.btSignClick();
    // Another finger: nothing is recorded.
    reader->sameFinger = false;
    // Signing out, so that the refusal of a second sign-in can't be what keeps the count at 1.
    w.setSignType(SignType::Out);
    w.Edit_YGBM->setText(QStringLiteral("001"));
    emit w.Edit_YGBM->textEdited(QStringLiteral("001"));
    dialogs->expectModal(QStringLiteral("TFormFingerprint"), verify);
    w.btSignClick();
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from KQ_JL")).toInt(), 1);

    // Leave asks for no finger, but for its reason.
    w.Edit_YGBM->setText(QStringLiteral("002"));
    emit w.Edit_YGBM->textEdited(QStringLiteral("002"));
    // No fingerprint dialog is scripted here, and 002 has no print to compare. The second click
    // works without typing the employee again, so a refused entry must stay in the field.
    w.cbLeave->setChecked(true);
    dialogs->expectMessage(QStringLiteral("还没有填写[事由]呢！"), ui::Button::Ok);
    w.btSignClick();
    w.cbReason->setCurrentText(QStringLiteral("看病"));
    dialogs->expectMessage(QStringLiteral("请假登记成功！"), ui::Button::Ok);
    w.btSignClick();
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from KQ_JL")).toInt(), 2);
}

// The blocks share one scripted reader and its settings carry over, so a block first puts right
// the fault set for the one before. Each has a dialog of its own, because messages and template
// belong to one run.
TEST_P(Windows, FingerprintDialogStepsAndTheirMessages)
{
    reader->librariesPresent = false;
    {
        TFormFingerprint f(nullptr, QStringLiteral("1"));
        EXPECT_EQ(f.windowTitle(), QStringLiteral("注册指纹信息"));
        f.capture();
        EXPECT_TRUE(f.templateText().isEmpty());
        EXPECT_TRUE(f.messages().startsWith(QStringLiteral("打开接口失败!")));
        EXPECT_TRUE(f.closing());
    }
    reader->librariesPresent = true;
    reader->readerType = 1;
    reader->readerPort = 5;
    reader->imageOnTry = 3;
    reader->calls.clear();
    {
        TFormFingerprint f(nullptr, QStringLiteral("1"));
        f.capture();
        const QString t = f.templateText();
        // 512 upper-case hex digits are the text of 256 bytes, two digits each.
        EXPECT_EQ(t.size(), 512);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{512}$")).match(t).hasMatch());
        // The search order: type 0, then type 2, then type 1 on ports 1, 2, 3 and on until one
        // answers. With the reader on port 5 that is load and seven opens, eight entries; the rest
        // of the log is the capture itself.
        EXPECT_EQ(reader->calls.mid(0, 8).join(QLatin1Char(',')),
                  QStringLiteral("load,open 0 0,open 2 0,open 1 1,open 1 2,open 1 3,open 1 4,open 1 5"));
        EXPECT_EQ(reader->calls.mid(8).join(QLatin1Char(',')),
                  QStringLiteral("password,image,upimage,genchar 2,upchar 2"));
        EXPECT_TRUE(f.messages().contains(QStringLiteral("采集指纹特征码完成!")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("finger.bmp")));
    }
    reader->password = QByteArray::fromHex("01020304");
    {
        TFormFingerprint f(nullptr, QStringLiteral("1"));
        f.capture();
        EXPECT_TRUE(f.messages().contains(QStringLiteral("较验密码失败!")));
        EXPECT_TRUE(f.templateText().isEmpty());
    }
    reader->password = QByteArray(4, '\0');
    reader->imageOnTry = 0;
    {
        TFormFingerprint f(nullptr, QStringLiteral("1"));
        f.capture();
        EXPECT_TRUE(f.messages().contains(QStringLiteral("生成指纹图出错!")));
    }
    reader->noReader = true;
    {
        TFormFingerprint f(nullptr, QStringLiteral("1"));
        f.capture();
        EXPECT_TRUE(f.messages().contains(QStringLiteral("打开设备失败，请检查连接!")));
    }
    // The staff editor's capture runs the dialog through its entry point.
    reader->noReader = false;
    reader->imageOnTry = 1;
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("Fingerprint"), QStringLiteral("设备(1)"));
    dialogs->expectModal(QStringLiteral("TFormFingerprint"), [](QDialog &d) {
        static_cast<TFormFingerprint &>(d).capture();
        return 1;
    });
    // Goes through the function and not through a dialog made here; the 1 returned by the script
    // counts as accepted and lets the template text come back.
    EXPECT_EQ(BLL_2::CaptureFingerprint(*dm->DefaultIni, dm->programFolder(), nullptr).size(), 512);
}

// M1 and M2 are in the chosen level and M3 isn't. The later filter of more than 500 keeps M1 with
// 800 and drops M2 with 100. M3's 900 would pass it, so only the level keeps that member out.
TEST_P(Windows, BulkSmsToAMemberLevel)
{
    c->exec(QStringLiteral("delete from BM_WLDW where DWLX=3"));
    const QString level = c->scalar(QStringLiteral("select min(BM) from BM_HYJB")).toString();
    ASSERT_FALSE(level.isEmpty());
    c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,HYJB,SJ,DH,LJXF,QY_FLAG) values('M1','甲',3,?,'13800000001 13900000009','0571-1',800,'T')"),
            {level});
    c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,HYJB,SJ,LJXF,QY_FLAG) values('M2','乙',3,?,'15800000002',100,'T')"), {level});
    c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,HYJB,SJ,LJXF,QY_FLAG) values('M3','丙',3,'ZZ','15800000003',900,'T')"));
    SmsSettings s;
    s.userId = QStringLiteral("corp1");
    s.password = QStringLiteral("pw");
    s.providerType = 1;
    writeSmsSettings(*dm->DefaultIni, s);
    TFormSendSMS w;
    w.tv1->setCurrentItem(w.node(5, level));
    ASSERT_TRUE(w.list());
    EXPECT_EQ(w.list()->rowCount(), 2);
    EXPECT_TRUE(w.lbTitle->text().startsWith(QStringLiteral("<< 当前目录：会员级别 -> ")));
    // 大于 500 on 累计消费 leaves the first member; a word is no number and is ignored.
    w.Edit_Value[1]->setText(QStringLiteral("500"));
    w.Edit_Value[0]->setText(QStringLiteral("abc"));
    w.BitBtn1Click();
    ASSERT_EQ(w.list()->rowCount(), 1);
    // Both fields are emptied so that the next search brings M2 back before all are chosen.
    w.Edit_Value[1]->clear();
    w.Edit_Value[0]->clear();
    w.BitBtn1Click();
    w.btChoiceALLClick();
    w.btADDClick();
    // Of M1's two mobiles, parted by a space, only the first is taken, and the DH number isn't
    // used.
    EXPECT_EQ(w.recipients(), (QStringList{QStringLiteral("13800000001"), QStringLiteral("15800000002")}));
    EXPECT_EQ(w.gbRecipients->title(), QStringLiteral("接收短信号码(2个)"));
    w.Memo_Content->setPlainText(QStringLiteral("周末会员日"));
    w.CheckBox1->setChecked(true);
    w.dtSend->setDate(QDate(2024, 3, 16));
    w.tmSend->setTime(QTime(9, 30));
    EXPECT_EQ(w.sendTime(), QStringLiteral("2024-03-16 09:30:00"));
    gateway.reply("100|ok");
    dialogs->expectMessage(QStringLiteral("您确信要发送短信吗?"), ui::Button::Yes)
        .expectMessage(QStringLiteral("恭喜你第1次成功发送2条短信！"), ui::Button::Ok);
    w.btSendClick();
    ASSERT_EQ(gateway.requests().size(), 1);
    // The colons of the time travel as %3A and its space as a plus, while the comma between the
    // numbers stays as it is.
    EXPECT_TRUE(gateway.requests().at(0).target.endsWith("&sendtime=2024-03-16+09%3A30%3A00&mobile=13800000001,15800000002"))
        << gateway.requests().at(0).target.constData();
    // The marks never reach the table.
    EXPECT_NE(c->scalar(QStringLiteral("select XZ_FLAG from BM_WLDW where BM='M1'")).toString(), QStringLiteral("T"));
    dialogs->expectMessage(QStringLiteral("保存成功!"), ui::Button::Ok);
    w.btSaveClick();
    EXPECT_EQ(c->scalar(QStringLiteral("select LB from SMS_ZB")).toString(), QStringLiteral("自定义"));
}

TEST_P(Windows, PhraseCategoriesAndTheirPhrases)
{
    c->exec(QStringLiteral("insert into SMS_LB(MC) values('节日')"));
    c->exec(QStringLiteral("insert into SMS_LB(MC) values('促销')"));
    TFormSendSMS_Choice d;
    EXPECT_EQ(d.lbCategories->count(), 2);
    // The new phrase belongs to the selected category. The test sets only NR; LB and ZZ are filled
    // in by the window.
    const int row = d.insertPhrase();
    d.phrases()->setValue(row, QStringLiteral("NR"), QStringLiteral("新春快乐"));
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    d.tbSaveClick();
    EXPECT_EQ(c->scalar(QStringLiteral("select LB||ZZ from SMS_ZB")).toString(), QStringLiteral("节日张三"));
    d.tbChoiceClick();
    EXPECT_EQ(d.chosen(), QStringLiteral("新春快乐"));
    // A second window, so that it lists what was stored. Deleting takes the selected category with
    // its phrases and leaves the other one of the two.
    TFormSendSMS_Choice again;
    dialogs->expectMessage(QStringLiteral("您确信要删除当前类别及其所属的短信吗?"), ui::Button::Yes);
    again.tbDeleteClick();
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from SMS_ZB")).toInt(), 0);
    EXPECT_EQ(again.lbCategories->count(), 1);
}

// Both database kinds run the whole set, so SQL such as LB||ZZ has to work on each.
INSTANTIATE_TEST_SUITE_P(Kinds, Windows, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
