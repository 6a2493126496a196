// A new user's first runs on the demonstration set: admin logs in and opens
// the opening stock as the very first window, and in the next run the sales
// ticket. Both start on the administrator's first department and save.
#include "accountsets/SystemDatabase.h"
#include "apps/Libraries.h"
#include "core/DMForm.h"
#include "core/LoginService.h"
#include "masterdata/QC_Documents.h"
#include "platform/crypto/Secrets.h"
#include "sales/XS_XSDForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Keeps one home directory and one account set for a whole test while the data module is rebuilt,
// which is how a second program run on the same data is imitated.
class FirstWindow : public ::testing::TestWithParam<db::Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        // Has to precede loginAsAdmin, which seals the database password; this way the key lies in
        // the test's own home.
        crypto::setSecretKeyFile(home.file(QStringLiteral("key")));
        set = rtest::TestAccountSet::create(GetParam(), true);
        zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
        core::clearRegistry();
        registerLibraries(core::ProgramKind::Ravelo);
    }
    void TearDown() override
    {
        // The data module goes before the registry is cleared and the key file setting is undone.
        dm.reset();
        core::clearRegistry();
        crypto::setSecretKeyFile(QString());
    }
    // A fresh run of the program: the data module, the login as admin.
    void loginAsAdmin()
    {
        // Freed first, because assigning the new module directly would build it while the old one
        // still existed.
        dm.reset();
        dm = std::make_unique<TFormDM>(home.path());
        dm->OpenSystemDatabase();
        // The first run enters the account set in the system database. The second finds it there
        // and skips this, as the home directory is kept.
        if (dm->ZTConnection.scalar(QStringLiteral("select count(*) from GG_ZT")).toInt() == 0) {
            const db::ConnectionParams &p = set->params();
            const db::Dialect &d = dm->ZTConnection.dialect();
            // Default is a reserved word in SQL, so the dialect quotes it. Host and port share one
            // column, joined by a comma: host h and port 5432 give h,5432.
            dm->ZTConnection.exec(QStringLiteral("insert into GG_ZT(XH,MC,DBType,DBName1,DBName2,ServerName,UserID,UserPass,TimeOut,%1,%2,ZTType) "
                                                 "values(1,'演示',?,?,?,?,?,?,0,1,1,0)")
                                      .arg(d.quoteIdent(QStringLiteral("LineNo")), d.quoteIdent(QStringLiteral("Default"))),
                                  {int(p.kind), p.file, p.database, p.host + QLatin1Char(',') + QString::number(p.port), p.user,
                                   crypto::sealSecret(p.password)});
        }
        core::LoginService s(*dm);
        // Starts at -1, so the check below proves that loadAccountSets found a default set.
        int def = -1;
        s.loadAccountSets(&def);
        ASSERT_GE(def, 0);
        ASSERT_TRUE(s.connectAccountSet(def));
        ASSERT_EQ(s.login(QStringLiteral("admin"), dm->installation().defaultAdminPassword, false),
                  core::LoginService::Result::LoggedIn);
    }
    // Gives null both when the window did not open and when it is of another class, so callers
    // check the pointer before using it.
    template <class Window>
    Window *openFirst(const char *code)
    {
        const core::OpenResult r = core::openWindow(QLatin1String(code));
        EXPECT_TRUE(r.opened()) << code;
        return r.opened() ? dynamic_cast<Window *>(r.window) : nullptr;
    }
    static void closeWindow(QWidget *w)
    {
        // Closing may free the window at once, later or not at all. The posted deletions are
        // delivered by hand because no event loop runs here, and the guarded pointer turns null if
        // the window is gone, which makes the final delete harmless.
        QPointer<QWidget> p = w;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete p.data();
    }

    rtest::TempHome home;
    std::unique_ptr<rtest::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
};

// The ticket sells the article the opening stock brought in, so the two halves depend on each
// other in this order.
TEST_P(FirstWindow, AdminSavesOpeningStockAndThenATicketEachAsTheFirstWindow)
{
    ScopedScriptedDialogs dialogs;
    loginAsAdmin();
    // The department is known right after the login, before any list opened.
    EXPECT_EQ(dm->Login.OperatorDept, QStringLiteral("01"));

    auto *stock = openFirst<masterdata::TFormQC_KCD>("QC_KCD");
    ASSERT_NE(stock, nullptr);
    stock->tbADDClick();
    EXPECT_EQ(stock->service().headerValue(QStringLiteral("BMBM")).toString(), QStringLiteral("01"));
    stock->Edit_TM->setText(QStringLiteral("6925650108873")); // 原味薯片
    stock->barcodeEntered();
    // The barcode field also takes commands: after the article, +20 sets its quantity, and the
    // stock of 20 checked below comes from it.
    stock->Edit_TM->setText(QStringLiteral("+20"));
    stock->barcodeEntered();
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    stock->tbSaveClick();
    // Saving and auditing are separate steps, and the stock is read after both.
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    stock->btOKClick();
    ASSERT_TRUE(stock->service().isAudited());
    closeWindow(stock);
    EXPECT_DOUBLE_EQ(set->connection().scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='01010001'")).toDouble(), 20);

    // The next run opens the sales ticket first.
    loginAsAdmin();
    auto *ticket = openFirst<sales::TFormXS_XSD>("XS_XSD");
    ASSERT_NE(ticket, nullptr);
    ticket->tbADDClick();
    ticket->Edit_DWBM->setText(QStringLiteral("4010001")); // 零售客户
    // setText does not emit editingFinished, so the signal is sent by hand to make the window take
    // in the customer.
    emit ticket->Edit_DWBM->editingFinished();
    sales::SalesBillService &bill = ticket->bill();
    EXPECT_EQ(bill.headerValue(QStringLiteral("BMBM")).toString(), QStringLiteral("01"));
    EXPECT_EQ(bill.headerValue(QStringLiteral("JBRBM")).toString(), dm->Login.OperatorCode);
    ticket->Edit_TM->setText(QStringLiteral("6925650108873"));
    ticket->barcodeEntered();
    ASSERT_EQ(bill.lines()->rowCount(), 1);
    // The same field now takes a payment code instead of a barcode; the line must already be on
    // the ticket.
    ticket->Edit_TM->setText(QStringLiteral("1")); // cash
    ticket->barcodeEntered();
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    ticket->tbSaveClick();
    // Read before the window closes, since bill is a reference into it.
    const QString number = bill.number();
    closeWindow(ticket);
    dialogs->verifyAllConsumed();
    // Looked up by number over the set's own connection, which shows that the ticket reached the
    // database.
    db::Rows r = set->connection().query(QStringLiteral("select BMBM,JBRBM,DWBM from XSD_ZB where ID=?"), {number});
    ASSERT_TRUE(r.next()) << number.toStdString();
    EXPECT_EQ(r.value(0).toString(), QStringLiteral("01"));
    EXPECT_EQ(r.value(2).toString(), QStringLiteral("4010001"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FirstWindow, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
