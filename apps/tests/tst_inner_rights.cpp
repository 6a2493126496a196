// A window reached from inside another opens only with the menu right of its
// own menu command. Each button and drill that opens such a window is
// pressed by an operator who holds the outer window's right only: refused
// with the system's message (the ledger button silently, as its report
// does), nothing opened; given the right, the window opens. The rights
// editor refuses an operator without its right however it is opened, and
// nobody widens his own rights. Every registered window with a menu right
// opened by code is refused the same way.
#include "ProgramFixture.h"
#include "core/MainMenu.h"
#include "core/MyTreeView.h"
#include "core/RightsModel.h"
#include "core/SetupQXForm.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "settlement/JS_ReportForms.h"
#include "stock/StockReportForms.h"
#include "testing/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QString kOperator = QStringLiteral("T01");

class InnerRights : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        c = &set->connection();
        c->exec(QStringLiteral("delete from BM_YG where BM=?"), {kOperator});
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,QY_FLAG) values(?,'刘一','liu','01','T')"), {kOperator});
        dm->Login.LoginName = QStringLiteral("liu");
        dm->Login.OperatorCode = kOperator;
        dm->Login.OperatorName = QStringLiteral("刘一");
        dm->Login.ServerDate = QDate::currentDate();
        dm->Rights.DeptRights = QStringLiteral("'01'");
        // The member and partner windows show members only with these.
        dm->Rights.OtherRights = QStringLiteral("'HY_SEE','SEE_GHS'");
    }
    // The operator's menu rights, in the account set and in the login state.
    void hold(const QStringList &codes)
    {
        const QString list = core::joinRights(codes);
        c->exec(QStringLiteral("update BM_YG set QX_CD=? where BM=?"), {list, kOperator});
        dm->Rights.MenuRights = list;
    }
    QString menuRights() { return c->scalar(QStringLiteral("select QX_CD from BM_YG where BM=?"), {kOperator}).toString(); }

    db::Connection *c = nullptr;
};

QAbstractButton *buttonOf(QWidget &w, const QString &textOrName)
{
    for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
        if (b->text() == textOrName || b->objectName() == textOrName)
            return b;
    ADD_FAILURE() << "no button " << textOrName.toStdString();
    return nullptr;
}

void click(QWidget &w, const QString &textOrName)
{
    if (QAbstractButton *b = buttonOf(w, textOrName))
        b->click();
}

// The category tree's action node "新增类别", clicked.
void clickNewCategory(QWidget &w)
{
    for (QTreeWidget *tree : w.findChildren<QTreeWidget *>()) {
        const auto items = tree->findItems(QStringLiteral("新增类别"), Qt::MatchExactly | Qt::MatchRecursive);
        if (!items.isEmpty()) {
            emit tree->itemClicked(items.front(), 0);
            return;
        }
    }
    ADD_FAILURE() << "no node 新增类别";
}

void goToRow(ui::DataGrid *grid, const db::Dataset &ds, const char *field, const QString &value)
{
    for (int r = 0; r < ds.rowCount(); ++r)
        if (ds.value(r, QString::fromLatin1(field)).toString() == value) {
            grid->setCurrentIndex(grid->model()->index(grid->viewRow(r), 0));
            return;
        }
    ADD_FAILURE() << "no row " << value.toStdString();
}

struct Opening {
    const char *what;
    const char *outerWindow; // opened as its menu item would
    const char *outerRight;
    const char *innerRight;  // the opened window's own menu command
    const char *innerWindow; // its registry code (a child window), or the objectName of a modal one
    bool modal;
    bool silent;             // refused without a message, as the Part has it
    const char *asked;       // a question answered Yes on the way, or null
    std::function<void(InnerRights &, QWidget &)> press;
};

TEST_P(InnerRights, EveryButtonAndDrillNeedsTheOpenedWindowsOwnRight)
{
    const QDate today = QDate::currentDate();
    // A sale paid in cash today for the settlement detail's drill, goods in
    // stock for the stock list's ledger.
    c->exec(QStringLiteral("delete from BM_JSFS where BM='R1'"));
    c->exec(QStringLiteral("insert into BM_JSFS(BM,MC,LX,QY_FLAG) values('R1','权限现金',0,'T')"));
    c->exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,BMMC,SH,DWBM,DWMC) values('RQ1',?,'01','一店','T','K1','客户')"),
            {c->toDb(QDateTime(today, QTime(9, 0)))});
    c->exec(QStringLiteral("insert into XSD_JS(ID,XH,BM,MC,JSJE) values('RQ1',1,'R1','权限现金',20)"));
    c->exec(QStringLiteral("insert into BM_SP(BM,MC,LB,JLDW,QY_FLAG) values('RQS','权限货','01','个','T')"));
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','RQS',2,4,2)"));

    const Opening openings[] = {
        {"员工资料 权限[&Q]", "ZL_YG", "ZL_YG", "XT_QX", "SetupQX", false, false, nullptr,
         [](InnerRights &, QWidget &w) { click(w, QStringLiteral("权限[&Q]")); }},
        {"往来单位 新增类别", "ZL_WLDW", "ZL_WLDW", "ZL_DWLB", "ZL_DWLB", false, false, "您确信要新增类别吗?",
         [](InnerRights &, QWidget &w) { clickNewCategory(w); }},
        {"会员管理 新增类别", "HY", "FZ_HY", "ZL_DWLB", "ZL_DWLB", false, false, "您确信要新增类别吗?",
         [](InnerRights &, QWidget &w) { clickNewCategory(w); }},
        {"商品资料 新增类别", "ZL_SP", "ZL_SPZL", "ZL_SPLB", "ZL_SPLB", false, false, "您确信要新增类别吗?",
         [](InnerRights &, QWidget &w) { clickNewCategory(w); }},
        {"收款付款情况明细表 双击", "JS102", "JS_SFKMXB", "JS_SFKFXB", "JS107", false, false, nullptr,
         [today](InnerRights &, QWidget &w) {
             auto &r = static_cast<settlement::TFormJS102 &>(w);
             r.DateTimePicker1->setDate(today.addDays(-1));
             r.DateTimePicker2->setDate(today);
             r.tbHZClick();
             goToRow(r.DBGridEh1, r.shown(), "BM", QStringLiteral("R1"));
             r.DBGridEh1DblClick();
         }},
        {"应收应付账款明细表 双击", "JS103", "JS_YSYFKMXB", "JS_YSYFKFXB", "JS106", false, false, nullptr,
         [](InnerRights &, QWidget &w) {
             auto &r = static_cast<settlement::TFormJS103 &>(w);
             r.load(1, false);
             ASSERT_GT(r.list().rowCount(), 0);
             r.DBGridEh1->setCurrentIndex(r.DBGridEh1->model()->index(0, 0));
             r.DBGridEh1DblClick();
         }},
        {"商品库存明细表 台帐", "Kc001", "KC_KCCX", "KC_TZ", "CX_TZ", false, true, nullptr,
         [](InnerRights &, QWidget &w) {
             auto &r = static_cast<stock::TFormKc001 &>(w);
             r.tbHZClick();
             goToRow(r.DBGridEh1, r.shown(), "BM", QStringLiteral("RQS"));
             r.tbTZ->click();
         }},
        {"固定资产清单 增加", "FA_List", "FA_List", "FA_Add", "TFormFA_Change", true, false, nullptr,
         [](InnerRights &, QWidget &w) { click(w, QStringLiteral("tbAdd")); }},
        {"固定资产清单 减少", "FA_List", "FA_List", "FA_Cut", "TFormFA_Change", true, false, nullptr,
         [](InnerRights &, QWidget &w) { click(w, QStringLiteral("tbCut")); }},
        {"固定资产清单 修改", "FA_List", "FA_List", "FA_Edit", "TFormFA_Change", true, false, nullptr,
         [](InnerRights &, QWidget &w) { click(w, QStringLiteral("tbEdit")); }},
    };
    for (const Opening &k : openings) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (held ? " with the right" : " without the right"));
            hold(held ? QStringList{QLatin1String(k.outerRight), QLatin1String(k.innerRight)} : QStringList{QLatin1String(k.outerRight)});
            ScopedScriptedDialogs dialogs;
            const core::OpenResult outer = core::openWindow(QLatin1String(k.outerWindow), nullptr, core::RightCheck::CheckedByCaller);
            ASSERT_TRUE(outer.opened() && outer.window);
            if (k.asked)
                dialogs->expectMessage(QString::fromUtf8(k.asked), ui::Button::Yes);
            const core::MenuItem *item = core::findMenuItem(QLatin1String(k.innerRight));
            ASSERT_NE(item, nullptr);
            bool opened = false;
            if (!held && !k.silent)
                dialogs->expectMessage(core::menuRightRefusal(core::MenuCaption(item->caption)), QStringLiteral("提示："), ui::Button::Ok);
            if (held && k.modal)
                dialogs->expectModal(QLatin1String(k.innerWindow), [&](QDialog &) {
                    opened = true;
                    return int(QDialog::Rejected);
                });
            k.press(*this, *outer.window);
            if (!k.modal)
                opened = core::livingWindow(QLatin1String(k.innerWindow)) != nullptr;
            EXPECT_EQ(opened, held);
            dialogs->verifyAllConsumed();
            if (!held && k.silent) {
                EXPECT_TRUE(dialogs->shown().empty());
            }
            delete core::livingWindow(QLatin1String(k.innerWindow));
            delete outer.window;
        }
    }

    // The year end's 备份 is the menu's 数据备份.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "年终结转 备份 with the right" : "年终结转 备份 without the right");
        hold(held ? QStringList{QStringLiteral("XT_JZ"), QStringLiteral("XT_Backup")} : QStringList{QStringLiteral("XT_JZ")});
        ScopedScriptedDialogs dialogs;
        bool backupShown = false;
        dialogs->expectModal(QStringLiteral("FormZT_JZ"), [&](QDialog &d) {
            if (!held)
                dialogs->expectMessage(core::menuRightRefusal(QStringLiteral("数据备份")), ui::Button::Ok);
            else
                dialogs->expectModal(QStringLiteral("FormZT_Backup"), [&](QDialog &) {
                    backupShown = true;
                    return int(QDialog::Rejected);
                });
            click(d, QStringLiteral("BitBtn1"));
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(core::openWindow(QStringLiteral("ZT_JZ"), nullptr, core::RightCheck::CheckedByCaller).opened());
        EXPECT_EQ(backupShown, held);
    }
}

// 员工资料's 权限[&Q] as the menu opens the staff window for an operator
// whose only right is 员工资料: refused, and his rights stay as they were.
TEST_P(InnerRights, StaffWindowsRightsButtonLeavesAnOperatorWithoutTheRightAsHeWas)
{
    hold({QStringLiteral("ZL_YG")});
    ScopedScriptedDialogs dialogs;
    QWidget *staff = core::openWindow(QStringLiteral("ZL_YG"), nullptr, core::RightCheck::CheckedByCaller).window;
    ASSERT_NE(staff, nullptr);
    dialogs->expectMessage(QStringLiteral("对不起，您没有[权限设置]操作权限！\n\n请在[系统维护->权限设置->菜单]中设置！"),
                           QStringLiteral("提示："), ui::Button::Ok);
    click(*staff, QStringLiteral("权限[&Q]"));
    dialogs->verifyAllConsumed();
    EXPECT_EQ(core::livingWindow(QStringLiteral("SetupQX")), nullptr);
    for (QWidget *w : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<TFormSetupQX *>(w), nullptr);
    EXPECT_EQ(menuRights(), QStringLiteral("'ZL_YG'"));

    // Made directly, the editor refuses too: it loads nothing, saves nothing.
    dialogs->expectMessage(core::menuRightRefusal(QStringLiteral("权限设置")), ui::Button::Ok);
    auto *editor = new TFormSetupQX;
    QPointer<TFormSetupQX> guard = editor;
    dialogs->verifyAllConsumed();
    EXPECT_TRUE(editor->refused());
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_EQ(editor->subjects()->topLevelItemCount(), 0);
    editor->btSaveClick();
    editor->btUpdateClick();
    EXPECT_TRUE(dialogs->shown().size() == 2);
    EXPECT_EQ(menuRights(), QStringLiteral("'ZL_YG'"));
    // It closes itself once the event loop runs.
    editor->show();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    delete guard.data();
}

// An operator who may set rights sets others', never more of his own: not
// by ticking 全选 on his own row, not by a group copied onto him.
TEST_P(InnerRights, NoOperatorWidensHisOwnRights)
{
    hold({QStringLiteral("ZL_YG"), QStringLiteral("XT_QX")});
    c->exec(QStringLiteral("delete from BM_YG where BM='T02'"));
    c->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,QX_CD,QY_FLAG) values('T02','陈二','chen','01','','T')"));
    ScopedScriptedDialogs dialogs;
    TFormSetupQX editor;
    ASSERT_FALSE(editor.refused());
    // His own row: everything ticked is refused, nothing written.
    editor.chooseNode(editor.findSubject(TFormSetupQX::StaffNode, kOperator));
    ASSERT_EQ(editor.subjectCode(), kOperator);
    editor.pages()->setCurrentIndex(0);
    editor.SelectAll(true);
    dialogs->expectMessage(core::ownRightsRefusal(), ui::Button::Ok);
    editor.btSaveClick();
    dialogs->verifyAllConsumed();
    EXPECT_EQ(menuRights(), QStringLiteral("'ZL_YG','XT_QX'"));
    // Narrowing his own rights is his to do.
    editor.SelectAll(false);
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    editor.btSaveClick();
    EXPECT_EQ(menuRights(), QString());
    hold({QStringLiteral("ZL_YG"), QStringLiteral("XT_QX")});

    // Another's row takes what he ticks.
    editor.chooseNode(editor.findSubject(TFormSetupQX::StaffNode, QStringLiteral("T02")));
    editor.SelectAll(true);
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    editor.btSaveClick();
    EXPECT_TRUE(c->scalar(QStringLiteral("select QX_CD from BM_YG where BM='T02'")).toString().contains(QStringLiteral("'XT_Backup'")));

    // A group of more rights than his, copied onto its members, him among them.
    c->exec(QStringLiteral("delete from BM_QXZ where BM='Q9'"));
    c->exec(QStringLiteral("insert into BM_QXZ(BM,MC,QY_FLAG,QX_CD,QX_DJ,QX_BM,QX_QT) values('Q9','全权组','T',?,'','','')"),
            {core::joinRights({QStringLiteral("ZL_YG"), QStringLiteral("XT_QX"), QStringLiteral("XT_Backup")})});
    c->exec(QStringLiteral("update BM_YG set QXZ='Q9' where BM in (?,'T02')"), {kOperator});
    editor.setGroupMode(true);
    editor.chooseNode(editor.findSubject(TFormSetupQX::GroupNode, QStringLiteral("Q9")));
    dialogs->expectMessage(core::ownRightsRefusal(), ui::Button::Ok);
    editor.btUpdateClick();
    dialogs->verifyAllConsumed();
    EXPECT_EQ(menuRights(), QStringLiteral("'ZL_YG','XT_QX'"));
    // Within his own rights the copy is his to make.
    c->exec(QStringLiteral("update BM_QXZ set QX_CD=? where BM='Q9'"), {QStringLiteral("'ZL_YG'")});
    dialogs->expectMessage(QStringLiteral("更新成功！"), ui::Button::Ok);
    editor.btUpdateClick();
    EXPECT_EQ(menuRights(), QStringLiteral("'ZL_YG'"));
}

// Opened by code (the registry), every window of a menu command needs that
// command's right; the menu, the navigator and the counter's buttons check
// their own before they open.
TEST_P(InnerRights, RegistryOpensNoWindowPastItsMenuRight)
{
    hold({});
    int checked = 0;
    for (const core::WindowEntry *e : core::registeredWindows()) {
        if (e->menuRight.isEmpty() || !(int(e->programs) & int(core::ProgramKind::Ravelo)))
            continue;
        SCOPED_TRACE(e->code.toStdString());
        const core::MenuItem *item = core::findMenuItem(e->menuRight);
        QString caption = item ? core::MenuCaption(item->caption) : e->menuRight;
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(core::menuRightRefusal(caption), QStringLiteral("提示："), ui::Button::Ok);
        EXPECT_EQ(core::openWindow(e->code).status, core::OpenStatus::Refused);
        EXPECT_EQ(core::livingWindow(e->code), nullptr);
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

INSTANTIATE_TEST_SUITE_P(Kinds, InnerRights, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
