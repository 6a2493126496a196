// The member windows headless on both kinds: the card input dialog takes a
// swiped track even where the operator may not type and changes the card
// password; the member list adds members only under a leaf category, keeps
// disabled members out and its page size apart from the counter's; the
// administrator's corrections are written as differences with their log.
#include "core/DMForm.h"
#include "core/Passwords.h"
#include "core/WindowRegistry.h"
#include "membership/CardFacade.h"
#include "membership/HYForm.h"
#include "membership/InputCardForm.h"
#include "membership/MemberWindows.h"
#include "platform/db/Dataset.h"
#include "platform/db/DatasetModel.h"
#include "platform/ui/DataGrid.h"
#include "testing/devices/ScriptedCardReaders.h"
#include "platform/ini/IniFile.h"
#include "testing/ClosedUnderDialog.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using db::Kind;

namespace {

class MemberWindows : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = rtest::TestAccountSet::create(GetParam(), false);
        dm = std::make_unique<TFormDM>(set->programFolder());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("cashier");
        dm->Login.OperatorCode = QStringLiteral("0001");
        dm->Login.OperatorName = QStringLiteral("收银员");
        dm->Login.ServerDate = QDate(2026, 3, 15);
        dm->Rights.OtherRights = QStringLiteral("'HY_SEE','HY_BJ','HY_FK','HY_Delete'");
        core::clearRegistry();
        membership::registerMemberWindows();
        c().exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LB,LJJF,DXJF,SYJF,CARD_CZ,CARD_XF,CARD_YE,QY_FLAG) "
                                "values('301001','卡会员',3,'301',500,100,400,200,50,150,'T')"));
        c().exec(QStringLiteral("insert into HY_CARD(CARD,KHBM,KHMC,YXQZ,STATE,MM) values('67890','301001','卡会员',?,'在用','old1')"),
                 {c().toDb(QDateTime(QDate(2026, 12, 31), QTime()))});
    }
    void TearDown() override { core::clearRegistry(); }
    db::Connection &c() { return dm->MainConnection; }
    static void type(QWidget *w, const QString &text)
    {
        for (const QChar ch : text) {
            QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(w, &e);
        }
    }
    std::unique_ptr<rtest::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
};

} // namespace

TEST_P(MemberWindows, InputCardTakesASwipedTrackAndChangesThePassword)
{
    ScopedScriptedDialogs d;
    TFormInputCard w;
    // Without HY_SG nobody types a number: the field is read-only.
    EXPECT_TRUE(w.Edit_Card->isReadOnly());
    type(w.Edit_Card, QStringLiteral(";67890?"));
    EXPECT_EQ(w.Edit_Card->text(), QLatin1String("67890"));
    EXPECT_EQ(w.memberCode(), QLatin1String("301001"));
    EXPECT_EQ(w.Edit_Name->text(), QStringLiteral("卡会员"));
    EXPECT_EQ(w.Edit_SYJF->text(), QLatin1String("400.00"));
    EXPECT_EQ(w.Edit_YE->text(), QLatin1String("150.00"));

    // The old password stored in plain form by older data still counts.
    w.LabeledEdit_Old->setText(QStringLiteral("wrong"));
    d->expectMessage(QStringLiteral("[原密码]错，请重新填写！"), ui::Button::Ok);
    w.btChangePassClick();
    w.LabeledEdit_Old->setText(QStringLiteral("old1"));
    w.LabeledEdit_New->setText(QStringLiteral("1234"));
    w.LabeledEdit_Veryfy->setText(QStringLiteral("1243"));
    d->expectMessage(QStringLiteral("[新密码]与[验证密码]不一致！"), ui::Button::Ok);
    w.btChangePassClick();
    w.LabeledEdit_Veryfy->setText(QStringLiteral("1234"));
    d->expectMessage(QStringLiteral("修改密码成功！"), ui::Button::Ok);
    w.btChangePassClick();
    const QString stored = c().scalar(QStringLiteral("select MM from HY_CARD where CARD='67890'")).toString();
    EXPECT_NE(stored, QLatin1String("1234")); // kept in the protected form
    EXPECT_TRUE(PasswordMatches(QStringLiteral("1234"), stored));
    // Clearing needs HY_FK.
    d->expectMessage(QStringLiteral("清空密码成功！"), ui::Button::Ok);
    w.btClearPassClick();
    EXPECT_EQ(c().scalar(QStringLiteral("select MM from HY_CARD where CARD='67890'")).toString(), QString());

    // An expired card validates no member, whatever the reader typed.
    c().exec(QStringLiteral("update HY_CARD set YXQZ=? where CARD='67890'"), {c().toDb(QDateTime(QDate(2026, 3, 14), QTime()))});
    d->expectMessage(QStringLiteral("该会员卡号已过期！"), ui::Button::Ok);
    type(w.Edit_Card, QStringLiteral(";67890?"));
    EXPECT_TRUE(w.memberCode().isEmpty());
    EXPECT_TRUE(w.Edit_Card->text().isEmpty());
    d->verifyAllConsumed();
}

TEST_P(MemberWindows, MembersAreAddedUnderALeafAndDisabledOnesStayHidden)
{
    c().exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LB,QY_FLAG) values('301002','停用会员',3,'301','F')"));
    c().exec(QStringLiteral("delete from BM_DWLB where LX=3"));
    c().exec(QStringLiteral("insert into BM_DWLB(BM,MC,LX,FL,CC,QY_FLAG) values('301','个人会员',3,'*',0,'T'),"
                            "('302','单位会员',3,'*',0,'T'),('30101','子类',3,'301',1,'T')"));
    dm->DefaultIni->writeString(QStringLiteral("FormHY"), QStringLiteral("PageSize"), QStringLiteral("50"));
    ScopedScriptedDialogs d;
    {
        TFormHY_POS w;
        EXPECT_EQ(w.windowName(), QLatin1String("FormHY_POS"));
        EXPECT_EQ(w.pageSize(), 0); // the counter's own key, not the back office's
        w.tbHZClick();
        EXPECT_EQ(w.recordCount(), w.rows().rowCount());
        for (int r = 0; r < w.rows().rowCount(); ++r)
            EXPECT_NE(w.rows().value(r, "BM").toString(), QLatin1String("301002"));
        // The root and a category with sub-categories take no new member.
        d->expectMessage(QStringLiteral("请先在左侧窗口中选择具体的[VIP会员类别]！"), ui::Button::Ok);
        w.insertRow();
        ASSERT_TRUE(w.selectCategory(QStringLiteral("301")));
        d->expectMessage(QStringLiteral("的最下一级类别！"), ui::Button::Ok);
        w.insertRow();
        ASSERT_TRUE(w.selectCategory(QStringLiteral("302")));
        const int before = w.rows().rowCount();
        w.insertRow();
        ASSERT_EQ(w.rows().rowCount(), before + 1);
        const int row = w.rows().rowCount() - 1;
        EXPECT_EQ(w.rows().value(row, "LB").toString(), QLatin1String("302"));
        EXPECT_EQ(w.rows().value(row, "DWLX").toInt(), 3);
        EXPECT_EQ(w.rows().value(row, "QY_FLAG").toString(), QLatin1String("T"));
        EXPECT_FALSE(w.rows().value(row, "BM").toString().isEmpty());
        w.rows().setValue(row, "MC", QStringLiteral("新会员"));
        d->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        EXPECT_TRUE(w.save());
        w.setPageSize(20);
        w.close();
    }
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from BM_WLDW where MC=? and LB='302' and DWLX=3"), {QStringLiteral("新会员")}).toInt(), 1);
    ini::IniFile ini(dm->DefaultIni->fileName());
    EXPECT_EQ(ini.readString(QStringLiteral("FormHY_POS"), QStringLiteral("PageSize")), QLatin1String("20"));
    EXPECT_EQ(ini.readString(QStringLiteral("FormHY"), QStringLiteral("PageSize")), QLatin1String("50"));
}

// The card sale, the points redemption and the card list on the stack of
// the member list, which is closed under each of them.
TEST_P(MemberWindows, MemberListClosedUnderItsWindowsWithoutACrash)
{
    dm->Rights.OtherRights += QStringLiteral(",'HY_DXJF'");
    dm->Rights.BillRights = QStringLiteral("'DFD1','DFD2'");
    ScopedScriptedDialogs d;
    const std::pair<const char *, void (TFormHY::*)()> cases[] = {
        {"FormHY_Card_Sale", &TFormHY::tbCard_SaleClick},
        {"TFormHY_DFD", &TFormHY::tbDFClick},
        {"FormHY_Card_List", &TFormHY::tbCard_ListClick},
    };
    for (const auto &[name, open] : cases) {
        SCOPED_TRACE(name);
        auto *w = new TFormHY;
        w->tbHZClick();
        for (int r = 0; r < w->rows().rowCount(); ++r)
            if (w->rows().value(r, "BM").toString() == QLatin1String("301001"))
                w->setCurrentRow(r);
        rtest::expectOwnerClosedUnderItsDialog(*d, w, QString::fromLatin1(name), [w, open = open] { (w->*open)(); });
    }
    d->verifyAllConsumed();
}

TEST_P(MemberWindows, TheAdministratorsCorrectionIsADifferenceWithItsLog)
{
    dm->Login.LoginName = QStringLiteral("admin");
    ScopedScriptedDialogs d;
    TFormHY w;
    w.tbHZClick();
    int row = -1;
    for (int r = 0; r < w.rows().rowCount(); ++r)
        if (w.rows().value(r, "BM").toString() == QLatin1String("301001"))
            row = r;
    ASSERT_GE(row, 0);
    ASSERT_TRUE(w.grid());
    // Typed 600 over the shown 500: +100, while a sale posts 30 meanwhile.
    auto *model = w.grid()->datasetModel();
    const QModelIndex cell = model->index(row, w.grid()->columnOfField(QStringLiteral("LJJF")));
    ASSERT_TRUE(cell.isValid());
    ASSERT_TRUE(model->setData(cell, QStringLiteral("600"), Qt::EditRole));
    EXPECT_DOUBLE_EQ(w.rows().value(row, "SYJF").toDouble(), 500);
    // The sale is posted by another back office, on a connection of its own.
    set->connection().exec(QStringLiteral("update BM_WLDW set LJJF=LJJF+30,SYJF=SYJF+30 where BM='301001'"));
    d->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.save());
    EXPECT_DOUBLE_EQ(c().scalar(QStringLiteral("select LJJF from BM_WLDW where BM='301001'")).toDouble(), 630);
    EXPECT_DOUBLE_EQ(c().scalar(QStringLiteral("select SYJF from BM_WLDW where BM='301001'")).toDouble(), 530);
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT like ?"), {QStringLiteral("%[301001]%")}).toInt(), 1);
    // A member holding points cannot be deleted.
    w.setCurrentRow(row);
    d->expectMessage(QStringLiteral("不能删除"), ui::Button::Ok);
    w.deleteRow();
    EXPECT_EQ(w.rows().value(row, "BM").toString(), QLatin1String("301001"));
}

TEST_P(MemberWindows, CardWriteSaysSuccessOnlyWhenTheCardGivesTheNumberBack)
{
    struct Case {
        const char *model, *number;
        bool garble;
        const char *message; // part of the box's text
    };
    const Case cases[] = {
        {"非接触IC卡读写器(PC/SC)", "67890", false, "写卡成功！"},
        {"非接触IC卡读写器(PC/SC)", "12F4", false, "写卡失败！"},             // F ends the number on a contactless card
        {"非接触IC卡读写器(PC/SC)", "123456789012345678901234567890123", false, "写卡失败！"}, // 33 digits
        {"接触式IC卡读写器(SLE4442)", "1234567890", false, "写卡成功！"},
        {"接触式IC卡读写器(SLE4442)", "123456789012345", false, "写卡失败！"},    // 15 characters leave no room for the end
        {"非接触IC卡读写器(PC/SC)", "67890", true, "写卡失败！"},              // the card gives another number back
        {"身份证阅读器", "67890", false, "写卡失败！"},             // an identity card is never written
    };
    for (const Case &k : cases) {
        devices::ScopedScriptedCardReaders readers;
        readers->putCard(QStringLiteral("0"));
        readers->garbleWrites(k.garble);
        dm->Machine.CardReaderModel = QString::fromUtf8(k.model);
        dm->Machine.CardReaderPort = QStringLiteral("COM3");
        ScopedScriptedDialogs d;
        d->expectMessage(QString::fromUtf8(k.message), ui::Button::Ok);
        membership::CardContext ctx = membership::CardContext::fromDataModule(nullptr);
        membership::CardWrite(ctx, QString::fromLatin1(k.number), QStringLiteral("301001"));
        d->verifyAllConsumed();
        if (ctx.kind() != devices::CardReaderKind::IdentityCard) { // that reader finds its own port
            EXPECT_EQ(dm->Machine.CardReaderPort, QLatin1String("3")); // without "COM" once opened
        }
        EXPECT_EQ(readers->opens(), readers->closes()) << k.model;
    }
}

TEST_P(MemberWindows, ATimeClockValidatesOnlyThroughACardInUse)
{
    devices::ScopedScriptedCardReaders readers;
    readers->putCard(QStringLiteral("67890"), QStringLiteral("301001"));
    dm->Machine.CardReaderModel = QStringLiteral("考勤卡钟");
    dm->Machine.CardReaderPort = QStringLiteral("COM1");
    ScopedScriptedDialogs d;
    {
        TFormInputCard w;
        w.btReadClick();
        EXPECT_EQ(w.memberCode(), QLatin1String("301001"));
        EXPECT_EQ(w.cardNumber(), QLatin1String("67890"));
    }
    // The member's only card has expired: the clock's member is not taken.
    c().exec(QStringLiteral("update HY_CARD set YXQZ=? where CARD='67890'"), {c().toDb(QDateTime(QDate(2026, 3, 1), QTime()))});
    d->expectMessage(QStringLiteral("该会员卡号已过期！"), ui::Button::Ok);
    {
        TFormInputCard w;
        w.btReadClick();
        EXPECT_TRUE(w.memberCode().isEmpty());
        EXPECT_TRUE(w.cardNumber().isEmpty());
    }
    d->verifyAllConsumed();
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemberWindows, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
