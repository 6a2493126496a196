#include "core/DataModuleState.h"
#include "core/WindowRegistry.h"
#include "testing/ModalDriver.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestDb.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

using core::OpenMode;
using core::OpenStatus;
using core::ProgramKind;

namespace {

// A document window as the frame will build it: a number field whose exit
// handler loads only a changed number.
class FakeDocument : public QWidget {
public:
    FakeDocument()
    {
        Edit_ID = new QLineEdit(this);
        // textChanged fires only when the text really differs, so setting the same number again
        // leaves marked false.
        connect(Edit_ID, &QLineEdit::textChanged, this, [this] { marked = true; });
    }
    // For the numbers A1, B2, B2 the first two calls load and clear the mark. The third finds it
    // clear and returns, so loaded holds A1 and B2.
    void Edit_IDExit()
    {
        if (!marked)
            return;
        marked = false;
        loaded.append(Edit_ID->text());
    }
    QLineEdit *Edit_ID;
    bool marked = false;
    QStringList loaded;
};

// The menu argument becomes the entry's menuRight, which both the lookup by menu and the rights
// test go by.
core::WindowEntry documentEntry(const QString &code, const QString &menu)
{
    core::WindowEntry e;
    e.code = code;
    e.caption = code;
    e.menuRight = menu;
    e.factory = [](QWidget *) -> QWidget * { return new FakeDocument; };
    // The cast holds because this entry's own factory builds nothing but FakeDocument. The exit
    // handler is called by hand, as no focus leaves the field in a test.
    e.showNumber = [](QWidget &w, const QString &number) {
        auto &doc = static_cast<FakeDocument &>(w);
        doc.Edit_ID->setText(number);
        doc.Edit_IDExit();
    };
    return e;
}

// Offers both ways to build the dialog, with and without a number. The object name is the code,
// which is how the scripted dialogs recognise the window, and the number goes into the title,
// where a test can read it.
core::WindowEntry modalEntry(const QString &code, ProgramKind programs = ProgramKind::Ravelo)
{
    core::WindowEntry e;
    e.code = code;
    e.mode = OpenMode::Modal;
    e.programs = programs;
    // The code is captured by value, because the factory is called long after this function's
    // argument is gone.
    e.factory = [code](QWidget *parent) -> QWidget * {
        auto *d = new QDialog(parent);
        d->setObjectName(code);
        return d;
    };
    e.factoryForNumber = [code](QWidget *parent, const QString &number) -> QDialog * {
        auto *d = new QDialog(parent);
        d->setObjectName(code);
        d->setWindowTitle(number);
        return d;
    };
    return e;
}

// Records adoptions by code and merely counts the calls to bring a window forward, which is enough
// to tell a new window from a reused one.
class Host : public core::WindowHost {
public:
    void adoptChild(QWidget &w, const core::WindowEntry &e) override
    {
        adopted.append(e.code);
        w.show();
    }
    void bringForward(QWidget &) override { ++forwarded; }
    QStringList adopted;
    int forwarded = 0;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { core::clearRegistry(); }
    void TearDown() override { core::clearRegistry(); }
};

} // namespace

TEST_F(RegistryTest, ChildWindowIsOneInstanceUntilItCloses)
{
    Host host;
    core::setWindowHost(&host);
    core::registerWindow(documentEntry(QStringLiteral("XS_XSD"), QStringLiteral("XS_XSD")));
    // Menu name and code are the same text here, so both lookups must end at the same entry.
    ASSERT_EQ(core::windowForMenu(QStringLiteral("XS_XSD")), core::findWindow(QStringLiteral("XS_XSD")));

    const auto first = core::openWindow(QStringLiteral("XS_XSD"));
    ASSERT_TRUE(first.opened());
    const auto again = core::openWindow(QStringLiteral("XS_XSD"));
    EXPECT_EQ(again.window, first.window);
    // Two opens give one adoption and one call to bring forward: the second open reuses the living
    // window instead of building another.
    EXPECT_EQ(host.adopted, QStringList{QStringLiteral("XS_XSD")});
    EXPECT_EQ(host.forwarded, 1);

    // A QPointer turns null when its widget is deleted, so it can be tested safely afterwards.
    QPointer<QWidget> old = first.window;
    old->close();
    // The closed window is deleted through a posted event. No event loop runs here, so the
    // deletion has to be delivered by hand before the registry can be asked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(core::livingWindow(QStringLiteral("XS_XSD")), nullptr);
    const auto fresh = core::openWindow(QStringLiteral("XS_XSD"));
    ASSERT_TRUE(fresh.opened());
    EXPECT_EQ(host.adopted.size(), 2);
}

TEST_F(RegistryTest, ModalWindowRunsThroughTheDialogLayerAndProgramsFilterEntries)
{
    core::registerWindow(modalEntry(QStringLiteral("ZL_ZW")));
    core::registerWindow(modalEntry(QStringLiteral("POS_ONLY"), ProgramKind::Ravelpos));
    core::registerWindow(documentEntry(QStringLiteral("ZL_SP"), QStringLiteral("ZL_SPZL")));
    {
        ScopedScriptedDialogs dialogs;
        dialogs->expectModal(QStringLiteral("ZL_ZW"), [](QDialog &) { return int(QDialog::Accepted); });
        const auto r = core::openWindow(QStringLiteral("ZL_ZW"));
        EXPECT_TRUE(r.opened());
        EXPECT_EQ(r.modalResult, QDialog::Accepted);
        // A modal window is over by the time the call returns, so the result carries its exit code
        // and no window pointer.
        EXPECT_EQ(r.window, nullptr);
    }
    // An entry meant for the other program gets the same answer as a code that was never
    // registered.
    EXPECT_EQ(core::openWindow(QStringLiteral("POS_ONLY")).status, OpenStatus::NotAvailable);
    EXPECT_EQ(core::openWindow(QStringLiteral("NO_SUCH")).status, OpenStatus::NotAvailable);

    // The point of sale shows every window modally, child windows too.
    core::setCurrentProgram(ProgramKind::Ravelpos);
    core::WindowEntry both = documentEntry(QStringLiteral("QT_XS"), QString());
    both.programs = ProgramKind::Both;
    core::registerWindow(both);
    // This entry opened a moment ago. It belongs to Ravelo only, so the change of program alone
    // makes it unavailable.
    EXPECT_EQ(core::openWindow(QStringLiteral("ZL_ZW")).status, OpenStatus::NotAvailable);
    {
        // The window is a plain widget shown in a real modal loop, so the driver must be in place
        // before the call, and ran() proves that the loop was entered.
        rtest::ModalDriver driver;
        EXPECT_TRUE(core::openWindow(QStringLiteral("QT_XS")).opened());
        EXPECT_TRUE(driver.ran());
    }
    EXPECT_EQ(core::livingWindow(QStringLiteral("QT_XS")), nullptr);
}

TEST_F(RegistryTest, EntryPointsAnswerNotAvailableUntilInstalled)
{
    // A named list is needed because chooseGoods may change it: the installed function appends the
    // chosen goods to it.
    QStringList params{QStringLiteral("BMBM=01")};
    // Calling an entry point with nothing installed is allowed and gives an answer the caller can
    // test.
    EXPECT_EQ(core::entryPoints().chooseGoods(params), core::Outcome::NotAvailable);
    const core::Picked none = core::entryPoints().choosePartner(QStringLiteral("KH"));
    EXPECT_EQ(none.outcome, core::Outcome::NotAvailable);
    EXPECT_FALSE(none.ok());

    // The code is made from the kind that was asked for, so "KH" must come back as "KH001". That
    // shows the argument reached the installed function.
    core::entryPoints().choosePartner.install([](const QString &kind) {
        return core::Picked{core::Outcome::Ok, kind + QStringLiteral("001"), QStringLiteral("客户甲"), {}};
    });
    core::entryPoints().chooseGoods.install([](QStringList &p) {
        p.append(QStringLiteral("SP01"));
        return core::Outcome::Ok;
    });
    const core::Picked picked = core::entryPoints().choosePartner(QStringLiteral("KH"));
    EXPECT_TRUE(picked.ok());
    EXPECT_EQ(picked.code, QStringLiteral("KH001"));
    EXPECT_EQ(core::entryPoints().chooseGoods(params), core::Outcome::Ok);
    EXPECT_EQ(params.last(), QStringLiteral("SP01"));
}

TEST(DocumentKinds, FirstRowContainingTheKindWins)
{
    struct Case {
        const char *kind;
        const char *window; // empty: no row
        const char *caption;
    };
    // Short kinds such as "单" fit several rows, so these cases pin down the order of the rows as
    // well as their contents.
    const Case cases[] = {
        {"订货单", "CG_DHD", "采购订货单"},   // never the sales order
        {"单", "QC_KCD", "期初库存单"},
        {"XDD_ZB", "XS_DHD", "销售订货单"},
        {"记账凭证", "ZW_Jzpz", "登记记账凭证"},
        {"JZPZ_ZB", "ZW_Jzpz", "登记记账凭证"},
        {"TZD_ZB", "KC_TZD", "库存调整单"},
        {"BHD_ZB", "XS_BHD", ""},            // opens without a menu test
        {"TJD_ZB", "", ""},                  // price adjustments have no row
        {"xsd_zb", "", ""},                  // the match is case-sensitive
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const core::DocumentKind *k = core::findDocumentKind(QString::fromUtf8(c.kind));
        // An empty window stands for no row. The empty kind needs this most: every text contains
        // the empty text, so a bare search would return the first row.
        if (!*c.window) {
            EXPECT_EQ(k, nullptr);
            continue;
        }
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->windowCode, QString::fromUtf8(c.window));
        EXPECT_EQ(k->caption, QString::fromUtf8(c.caption));
        // Caption and menu right are either both set or both empty. XS_BHD is the case with both
        // empty.
        EXPECT_EQ(k->menuRight.isEmpty(), k->caption.isEmpty());
    }
    // Adding or removing a row must be a deliberate change here too.
    EXPECT_EQ(core::documentKinds().size(), 26u);
}

// Runs each test once per database kind, on a scratch database of its own with a BM_YG table that
// holds just the columns the rights need.
class OpenDocumentTest : public ::testing::TestWithParam<db::Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        core::clearRegistry();
        scratch = std::make_unique<rtest::ScratchDatabase>(GetParam());
        c.open(scratch->params());
        c.exec(QStringLiteral("create table BM_YG(BM varchar(10) not null, QX_CD varchar(4000), QX_DJ varchar(4000))"));
        login.LoginName = QStringLiteral("clerk");
        login.OperatorCode = QStringLiteral("0001");
        core::registerWindow(documentEntry(QStringLiteral("XS_XSD"), QStringLiteral("XS_XSD")));
        core::registerWindow(modalEntry(QStringLiteral("JS_ZZD")));
    }
    void TearDown() override { core::clearRegistry(); }
    // The old row is deleted first, so the operator has exactly one row with the latest rights.
    // The lists are stored as text with the quotes inside, such as 'XS_THD','XS_XSD'.
    void setRights(const QString &list, const QString &billRights = {})
    {
        c.exec(QStringLiteral("delete from BM_YG"));
        c.exec(QStringLiteral("insert into BM_YG(BM,QX_CD,QX_DJ) values(?,?,?)"), {login.OperatorCode, list, billRights});
    }
    // The connection is declared after the scratch database and is therefore destroyed before it.
    std::unique_ptr<rtest::ScratchDatabase> scratch;
    db::Connection c;
    core::LoginState login;
};

TEST_P(OpenDocumentTest, MenuRightDecidesAndTheSingleWindowLoadsEachNewNumber)
{
    const QString refusal = QStringLiteral("对不起，您没有[销售出库单]操作权限！\n\n请在[系统维护->权限设置->菜单]中设置！");
    struct Case {
        const char *loginName;
        const char *rights;
        bool opens;
    };
    const Case cases[] = {
        {"clerk", "'XS_THD','XS_XSD'", true},
        {"clerk", "", true},                // an empty list lets everything pass
        {"clerk", "'XS_THD'", false},
        {"admin", "'XS_THD'", true},
        {"Admin", "'XS_THD'", false},       // only the exact name is the administrator
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.loginName) + " " + k.rights);
        login.LoginName = QString::fromUtf8(k.loginName);
        setRights(QString::fromUtf8(k.rights));
        ScopedScriptedDialogs dialogs;
        // Only a refused case queues the message. A case that opens expects no box.
        if (!k.opens)
            dialogs->expectMessage(refusal, QStringLiteral("提示："), ui::Button::Ok);
        const auto r = core::openDocument(login, c, QStringLiteral("销售出库单"), QStringLiteral("XS0001"));
        EXPECT_EQ(r.status, k.opens ? OpenStatus::Opened : OpenStatus::Refused);
        EXPECT_EQ(core::livingWindow(QStringLiteral("XS_XSD")) != nullptr, k.opens);
        // Without this the window of one case would still be living in the next, and a refusal
        // would look like an opening. For a refused case the pointer is null and the delete does
        // nothing.
        delete core::livingWindow(QStringLiteral("XS_XSD"));
    }

    // One window of the kind: a new number loads into it, the same number does not reload.
    setRights(QString());
    ScopedScriptedDialogs dialogs;
    // The table name XSD_ZB leads to the same window as the caption 销售出库单 used above.
    const auto a = core::openDocument(login, c, QStringLiteral("XSD_ZB"), QStringLiteral("A1"));
    const auto b = core::openDocument(login, c, QStringLiteral("XSD_ZB"), QStringLiteral("B2"));
    const auto again = core::openDocument(login, c, QStringLiteral("XSD_ZB"), QStringLiteral("B2"));
    ASSERT_TRUE(a.opened());
    EXPECT_EQ(b.window, a.window);
    EXPECT_EQ(again.window, a.window);
    EXPECT_EQ(static_cast<FakeDocument *>(a.window)->loaded, (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
}

TEST_P(OpenDocumentTest, ModalKindOpensOnTheNumberAndMissingWindowsAreNotAvailable)
{
    setRights(QString());
    ScopedScriptedDialogs dialogs;
    QString shownNumber;
    // The title was set by the factory that takes a number, so reading it shows that the number
    // reached the dialog while it was being built.
    dialogs->expectModal(QStringLiteral("JS_ZZD"), [&](QDialog &d) {
        shownNumber = d.windowTitle();
        return int(QDialog::Rejected);
    });
    // The status tells whether the window was shown, not how it closed, so a rejected dialog still
    // counts as opened.
    EXPECT_TRUE(core::openDocument(login, c, QStringLiteral("ZZD_ZB"), QStringLiteral("ZZ9")).opened());
    EXPECT_EQ(shownNumber, QStringLiteral("ZZ9"));

    // A kind whose window no linked library builds, or nothing to open.
    EXPECT_EQ(core::openDocument(login, c, QStringLiteral("RKD_ZB"), QStringLiteral("1")).status, OpenStatus::NotAvailable);
    // The first kind has no row at all. The second has a row and a registered window, but the
    // empty number leaves nothing to load.
    EXPECT_EQ(core::openDocument(login, c, QStringLiteral("TJD_ZB"), QStringLiteral("1")).status, OpenStatus::NothingToOpen);
    EXPECT_EQ(core::openDocument(login, c, QStringLiteral("XSD_ZB"), QString()).status, OpenStatus::NothingToOpen);
}

TEST_P(OpenDocumentTest, KindsWithoutAMenuItemNeedTheirSeeRight)
{
    const struct {
        const char *kind, *window, *billRight;
    } kinds[] = {{"BHD_ZB", "XS_BHD", "BHD1"}, {"CZD_ZB", "JS_CZD", "CZD1"}, {"DFD_ZB", "HY_DFD", "DFD1"},
                 {"JBD_ZB", "XS204", "JBD1"}};
    // Every window is registered before the first check, so a refusal can come only from the
    // missing right and not from a missing window.
    for (const auto &k : kinds)
        core::registerWindow(modalEntry(QString::fromLatin1(k.window)));
    for (const auto &k : kinds) {
        // For BHD_ZB the operator holds 'XSD1','BHD2' in the first pass and 'XSD1','BHD1' in the
        // second. Only the second opens the window.
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(k.kind) + (held ? " with" : " without"));
            // Another kind's see right or this kind's add right is not enough.
            setRights(QStringLiteral("'XS_XSD'"), held ? QStringLiteral("'XSD1','%1'").arg(QLatin1String(k.billRight))
                                                       : QStringLiteral("'XSD1','%1'").arg(QString::fromLatin1(k.billRight).replace(QLatin1Char('1'), QLatin1Char('2'))));
            ScopedScriptedDialogs dialogs;
            if (held)
                dialogs->expectModal(QString::fromLatin1(k.window), [](QDialog &) { return int(QDialog::Rejected); });
            else
                dialogs->expectMessage(QStringLiteral("对不起，您没有该单据的[查看权]"), ui::Button::Ok);
            const auto r = core::openDocument(login, c, QString::fromLatin1(k.kind), QStringLiteral("N1"));
            EXPECT_EQ(r.status, held ? OpenStatus::Opened : OpenStatus::Refused);
        }
    }
    login.LoginName = QStringLiteral("admin");
    // No bill right is stored now, so the window can open only because of the login name.
    setRights(QString());
    ScopedScriptedDialogs dialogs;
    dialogs->expectModal(QStringLiteral("XS_BHD"), [](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_TRUE(core::openDocument(login, c, QStringLiteral("BHD_ZB"), QStringLiteral("N1")).opened()) << "admin sees every kind";
}

// The same rights queries must give the same answers on both databases.
INSTANTIATE_TEST_SUITE_P(Kinds, OpenDocumentTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);
