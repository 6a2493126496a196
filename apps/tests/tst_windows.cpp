#include "accountsets/SystemDatabase.h"
#include "apps/Libraries.h"
#include "business/DocumentForm.h"
#include "core/DMForm.h"
#include "pos/PosMainForm.h"
#include "sales/XS_JBDForm.h"
#include "testing/ModalDriver.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"
#include "platform/ui/DataGrid.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <gtest/gtest.h>
#include <optional>

// Every window the programs register opens and closes, in each program, the
// way the menu would open it.
class WindowWalk : public ::testing::TestWithParam<core::ProgramKind> {
protected:
    void SetUp() override
    {
        zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
        dm = std::make_unique<TFormDM>(home.path());
        dm->OpenSystemDatabase();
        // The windows read the account set they open on.
        set = rtest::TestAccountSet::create(db::Kind::SQLite, true);
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        // Modal document windows start a bill, numbered in the operator's series.
        dm->Login.OperatorCode = QStringLiteral("0001");
        dm->Login.OperatorName = QStringLiteral("admin");
        core::clearRegistry();
        registerLibraries(GetParam());
    }
    void TearDown() override { core::clearRegistry(); }
    rtest::TempHome home;
    std::unique_ptr<rtest::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
};

TEST_P(WindowWalk, EveryEntryOpensAndCloses)
{
    const auto entries = core::registeredWindows();
    ASSERT_FALSE(entries.empty());
    for (const core::WindowEntry *e : entries) {
        SCOPED_TRACE(e->code.toStdString());
        EXPECT_FALSE(e->caption.isEmpty());
        ASSERT_TRUE(e->factory);
        if (!(int(e->programs) & int(GetParam())))
            continue;
        if (e->mode == core::OpenMode::Modal || GetParam() == core::ProgramKind::Ravelpos) {
            // A document window's new bill would ask its close question; the
            // walk drops the bill first.
            rtest::ModalDriver driver([](QDialog &d) {
                for (business::TFormDocument *f : d.findChildren<business::TFormDocument *>())
                    f->service().close();
            });
            EXPECT_TRUE(core::openWindow(e->code).opened());
            EXPECT_TRUE(driver.ran());
            // A modal window may add to its caption (a number, the operator).
            EXPECT_TRUE(driver.title().startsWith(e->caption)) << driver.title().toStdString();
            continue;
        }
        const core::OpenResult r = core::openWindow(e->code);
        ASSERT_TRUE(r.opened());
        QPointer<QWidget> w = r.window;
        EXPECT_EQ(w->windowTitle(), e->caption);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
    }
    // A document kind whose window is registered can open a number in it.
    for (const core::DocumentKind &k : core::documentKinds()) {
        const core::WindowEntry *e = core::findWindow(k.windowCode);
        if (e) {
            EXPECT_TRUE(e->mode == core::OpenMode::Modal ? bool(e->factoryForNumber) : bool(e->showNumber))
                << k.windowCode.toStdString();
        }
    }
}

// The point of sale's own entries: its buttons reach the counter windows,
// the handover in its own mode and the two shift reports.
TEST_P(WindowWalk, TheCounterEntriesAreThereInEachProgram)
{
    for (const char *code : {"XS_XSD_POS", "XS_THD_POS", "XS_JBD", "XS202", "XS203"})
        EXPECT_NE(core::findWindow(QLatin1String(code)), nullptr) << code;
    QString mode;
    rtest::ModalDriver driver([&](QDialog &d) {
        if (auto *jbd = dynamic_cast<sales::TFormXS_JBD *>(&d))
            mode = jbd->mode();
    });
    EXPECT_TRUE(core::openWindow(QStringLiteral("XS_JBD")).opened());
    EXPECT_EQ(mode, GetParam() == core::ProgramKind::Ravelpos ? QStringLiteral("前台") : QStringLiteral("后台"));
    if (GetParam() == core::ProgramKind::Ravelpos) {
        TFormPosMain w;
        for (int key : {1, 2, 3, 4})
            EXPECT_TRUE(w.button(key)->isEnabled()) << key;
        for (QAction *a : w.popupMenu()->actions())
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
}

// The line grid of each document window names its totals under the code
// or number column in the words of the kind's window.
TEST_P(WindowWalk, DocumentLineFootersNameTheirTotals)
{
    if (GetParam() != core::ProgramKind::Ravelo)
        GTEST_SKIP() << "the back office's document windows";
    const struct {
        const char *window, *field, *text;
    } cases[] = {
        {"QC_KCD", "SPBM", "合  计"}, {"QC_WLD", "DWBM", "合 计"},
        {"XS_DHD", "SPBM", "合  计"}, {"XS_BHD", "SPBM", "合  计"},
        {"XS_XSD", "SPBM", "合  计"}, {"XS_THD", "SPBM", "合  计"},
        {"CG_DHD", "SPBM", "合  计"}, {"CG_RKD", "SPBM", "合  计"},
        {"CG_THD", "SPBM", "合  计"}, {"KC_BSD", "SPBM", "合  计"},
        {"KC_BYD", "SPBM", "合  计"}, {"KC_CLD", "SPBM", "合  计"},
        {"KC_DBD", "SPBM", "合  计"}, {"KC_PDD", "SPBM", "合计"},
        {"KC_TZD", "SPBM", "合  计"}, {"JS_SKD", "DJID", "合 计"},
        {"JS_FKD", "DJID", "合 计"},  {"JS_HXD", "DJID", "合 计"},
        {"JS_SRD", "KMBM", "合  计"}, {"JS_ZCD", "KMBM", "合  计"},
        {"JS_FSD", "KMBM", "合  计"}, {"JS_TXD", "DJID", "合 计"},
        {"ZW_Jzpz", "ZY", "合  计"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.window);
        QString shown = QStringLiteral("<no document window>");
        const auto read = [&](QWidget *root) {
            auto *f = qobject_cast<business::TFormDocument *>(root);
            if (!f)
                f = root->findChild<business::TFormDocument *>();
            if (f && f->DBGridEh1)
                shown = f->DBGridEh1->footerText(f->DBGridEh1->columnOfField(QLatin1String(k.field)));
            if (f)
                f->service().close();
        };
        const core::WindowEntry *e = core::findWindow(QLatin1String(k.window));
        ASSERT_TRUE(e);
        std::optional<rtest::ModalDriver> driver;
        if (e->mode == core::OpenMode::Modal)
            driver.emplace([&](QDialog &d) { read(&d); });
        const core::OpenResult r = core::openWindow(QLatin1String(k.window));
        ASSERT_TRUE(r.opened());
        QPointer<QWidget> w = r.window;
        if (w) {
            read(w);
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(shown, QString::fromUtf8(k.text));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowWalk, ::testing::Values(core::ProgramKind::Ravelo, core::ProgramKind::Ravelpos),
                         [](const auto &info) { return info.param == core::ProgramKind::Ravelo ? "Ravelo" : "Ravelpos"; });
