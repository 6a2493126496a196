// The report windows opened from the menu: the sales summary by goods
// category ranked by amount, its chart without the totals row, export and
// print; the cost columns hidden without the cost right; every report runs.
#include "ReportFixture.h"
#include "core/DMForm.h"
#include "core/BLL_1.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/report/PreviewWindow.h"
#include "platform/ui/DataGrid.h"
#include "sales/Windows.h"
#include "sales/XS_Reports.h"
#include "testing/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QRadioButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace sales;

namespace {

class ReportWindows : public ReportFixture<ReportWindows> {
protected:
    void SetUp() override
    {
        ReportFixture<ReportWindows>::SetUp();
        // A failure or skip in the base SetUp does not stop this one, and set may then be missing.
        if (HasFatalFailure() || IsSkipped())
            return;
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.OperatorCode = QStringLiteral("0007");
        // The report windows take this as today, which keeps the dates chosen by period
        // independent of the clock.
        dm->Login.ServerDate = QDate(2026, 5, 4);
        // The registry is shared by the whole process; it is emptied here and again in TearDown,
        // so each test starts with this registration alone.
        core::clearRegistry();
        sales::registerWindows();
        // Takes the place of the chart window and keeps the data it was given for the test to look
        // at.
        core::entryPoints().showChart.install([this](QWidget *, const core::ChartData &d) {
            chart = d;
            return core::Outcome::Ok;
        });
    }
    void TearDown() override { core::clearRegistry(); }

    // Opens a window the way the menu does and sets its dates to 1 to 4 May 2026. It returns a
    // value, so it can only use EXPECT; on an unknown menu or a window of another class it returns
    // null, which the caller must check.
    template <class W>
    W *open(const char *menu)
    {
        const core::WindowEntry *e = core::windowForMenu(QString::fromLatin1(menu));
        EXPECT_TRUE(e) << menu;
        if (!e)
            return nullptr;
        const core::OpenResult r = core::openWindow(e->code);
        EXPECT_TRUE(r.opened()) << menu;
        auto *w = qobject_cast<W *>(r.window);
        if (w) {
            w->DateTimePicker1->setDate(QDate(2026, 5, 1));
            // Some report windows have no second date.
            if (w->DateTimePicker2)
                w->DateTimePicker2->setDate(QDate(2026, 5, 4));
        }
        return w;
    }
    // The values of one field as text, in the order in which the rows are shown.
    QStringList column(business::TFormReport &w, const char *field)
    {
        QStringList out;
        for (int r = 0; r < w.shown().rowCount(); ++r)
            out << w.shown().value(r, QString::fromLatin1(field)).toString();
        return out;
    }

    // Declared before dm, which is built on its path, so it outlives dm.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
    core::ChartData chart;
};

// A report of stock as it stands: no dates, the categories as a tree; its
// passes read one state, and a failed run says "汇总失败！" with the reason.
class CategoryCount : public business::TFormReport {
public:
    CategoryCount() : business::TFormReport(def())
    {
        setFields({{QStringLiteral("LB"), QStringLiteral("类别"), business::FieldKind::Text},
                   {QStringLiteral("N"), QStringLiteral("商品数")}},
                  QStringLiteral("LB"));
    }
    // Static, because the base class needs the definition before this object exists.
    static business::ReportDef def()
    {
        business::ReportDef d;
        d.code = QStringLiteral("T_LB");
        d.caption = QStringLiteral("类别商品数");
        // These flags decide which controls are built: no date pickers, and the category as a tree
        // instead of a drop-down list.
        d.noDates = true, d.department = false, d.category = true, d.categoryTree = true;
        return d;
    }
    bool fail = false;
    // Runs between the two counts, so a test can change the data in the middle of a report.
    std::function<void()> betweenPasses;

protected:
    bool runReport() override
    {
        if (fail)
            throw db::DbError(QStringLiteral("连接已断开"));
        // Gives a piece of SQL with its parameters, made to follow an existing condition; that is
        // why the query has "where 1=1".
        const business::SqlCondition lb = category(QStringLiteral("LB"));
        const auto pass = [&] {
            return connection().scalar(QStringLiteral("select count(*) from BM_SP where 1=1") + lb.text, lb.params).toInt();
        };
        const int first = pass();
        if (betweenPasses)
            betweenPasses();
        const int r = table().appendRow();
        table().setValue(r, QStringLiteral("LB"), chosenCategory());
        // Both counts must agree; -1 marks a report that saw the data change between its passes.
        table().setValue(r, QStringLiteral("N"), first == pass() ? first : -1);
        return true;
    }
};

TEST_P(ReportWindows, UndatedReportWithACategoryTreeReadsOneState)
{
    CategoryCount w;
    EXPECT_FALSE(w.DateTimePicker1);
    EXPECT_FALSE(w.DBLookupComboboxEh_LB);
    ASSERT_TRUE(w.TreeView_LB);
    // 商品类别 over 食品 and 日用 ("code.name", no check boxes); 饮料 under
    // 食品 comes with a click on it.
    ASSERT_EQ(w.TreeView_LB->topLevelItemCount(), 1);
    QTreeWidgetItem *all = w.TreeView_LB->topLevelItem(0);
    EXPECT_EQ(all->text(0), QStringLiteral("商品类别"));
    EXPECT_EQ(BLL_1::nodeDatum(all), QStringLiteral("%"));
    ASSERT_EQ(all->childCount(), 2);
    QTreeWidgetItem *food = all->child(0);
    EXPECT_EQ(food->text(0), QStringLiteral("01.食品"));
    // Children are not loaded with the tree. Making the node current is not enough either, so the
    // click signal is sent by hand below.
    EXPECT_EQ(food->childCount(), 0);
    w.TreeView_LB->setCurrentItem(food);
    emit w.TreeView_LB->itemClicked(food, 0);
    ASSERT_EQ(food->childCount(), 1);
    EXPECT_EQ(BLL_1::nodeDatum(food->child(0)), QStringLiteral("0101"));
    // An item without any check state draws no box; an unchecked one would still have a valid
    // value here.
    for (QTreeWidgetItem *node : {all, food, food->child(0)})
        EXPECT_FALSE(node->data(0, Qt::CheckStateRole).isValid()) << node->text(0).toStdString();
    // Back to the root, whose code "%" covers all categories, so the count can be compared with
    // the whole table.
    w.TreeView_LB->setCurrentItem(all);

    // The insert goes through a second connection, as another user's would. On the report's own
    // connection it would be visible to the second pass whatever the isolation.
    db::Connection counter;
    counter.open(set->params());
    // Counted before the insert: the report has to show this number, although the new row is in
    // the table by the time it ends.
    const int goods = dm->MainConnection.scalar(QStringLiteral("select count(*) from BM_SP")).toInt();
    w.betweenPasses = [&] {
        counter.exec(QStringLiteral("insert into BM_SP(BM,MC,LB,QY_FLAG) values('ZZ9','新品','0101','T')"));
    };
    w.tbHZClick();
    ASSERT_EQ(w.shown().rowCount(), 1);
    EXPECT_EQ(w.shown().value(0, QStringLiteral("N")).toInt(), goods);
    // Cleared so that the next run does not insert ZZ9 again.
    w.betweenPasses = {};
    w.TreeView_LB->setCurrentItem(food);
    w.tbHZClick();
    EXPECT_EQ(w.shown().value(0, QStringLiteral("LB")).toString(), QStringLiteral("01"));

    ScopedScriptedDialogs dialogs;
    // The answer has to be queued before the click that brings up the message.
    dialogs->expectMessage(QStringLiteral("汇总失败！"), ui::Button::Ok);
    w.fail = true;
    w.tbHZClick();
    // A failed run must not leave the rows of the run before on the screen.
    EXPECT_EQ(w.shown().rowCount(), 0);
    dialogs->verifyAllConsumed();
}

TEST_P(ReportWindows, SummaryByCategoryRankedChartedExportedPrinted)
{
    ScopedScriptedDialogs dialogs;
    TFormXS101 *w = open<TFormXS101>("XS_KD_HZB");
    ASSERT_TRUE(w);
    // Turns null when the window is destroyed, which is how the end of the test sees that closing
    // freed it.
    QPointer<QWidget> alive(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("销售开单汇总表"));
    w->ComboBox1->setCurrentText(QStringLiteral("商品类别"));
    // Moved away from May first, so that the period chosen next really has to change it.
    w->DateTimePicker1->setDate(QDate(2026, 4, 1));
    w->ComboBox_sd->setCurrentText(QStringLiteral("本月"));
    EXPECT_EQ(w->DateTimePicker1->date(), QDate(2026, 5, 1)) << "choosing a period sets the dates";
    EXPECT_EQ(w->DateTimePicker2->date(), QDate(2026, 5, 4)) << "this month up to today";
    w->tbHZClick();
    // A choice made without a click (keyboard, assistive tools) re-ranks too.
    w->findChild<QRadioButton *>(QStringLiteral("RadioGroup1_0"))->setChecked(true); // 销售金额排行榜
    // The totals row stays on top without a rank; the ranking numbers 1 to 3 begin below it.
    EXPECT_EQ(column(*w, "MC"), (QStringList{QStringLiteral("合计"), QStringLiteral("饮料"), QStringLiteral("食品"), QStringLiteral("日用")}));
    EXPECT_EQ(column(*w, "IsMC"), (QStringList{QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The column is looked up by field, because its title follows the grouping chosen in
    // ComboBox1.
    const int bmTitle = w->DBGridEh1->columnOfField(QStringLiteral("BM"));
    EXPECT_EQ(w->DBGridEh1->gridColumn(bmTitle).column.title, QStringLiteral("商品类别编码"));

    w->tbChartClick();
    EXPECT_EQ(chart.title, QStringLiteral("销售开单情况"));
    EXPECT_EQ(chart.rows.size(), 3u) << "the totals row is left out";

    const QString file = home.file(QStringLiteral("汇总.xlsx"));
    // Queued before the click, which asks for the file name and then writes to it.
    dialogs->expectFile(file);
    w->tbDCClick();
    EXPECT_TRUE(QFileInfo::exists(file));

    // Checks the printed page from inside the preview. The title carries the grouping, and the two
    // dates are widened to full days, from 00:00:00 to 23:59:59.
    dialogs->expectModal(QStringLiteral("TFormReportPreview"), [](QDialog &d) {
        auto &preview = static_cast<report::PreviewWindow &>(d);
        EXPECT_GE(preview.document().pageCount(), 1);
        const QString text = preview.document().pages.at(0).text();
        EXPECT_TRUE(text.contains(QStringLiteral("销售开单汇总表-商品类别")));
        EXPECT_TRUE(text.contains(QStringLiteral("开单日期:2026-05-01 00:00:00至2026-05-04 23:59:59")));
        return 1;
    });
    w->tbPrintClick();
    w->close();
    // The window is deleted by a deferred event, and no event loop is running here to deliver it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "closing frees the window";
}

TEST_P(ReportWindows, CostColumnsHiddenWithoutTheCostRight)
{
    // Set before the window is opened, as it would be after a login.
    dm->Rights.HideCost = true;
    TFormXS102 *w = open<TFormXS102>("XS_KD_MXB");
    ASSERT_TRUE(w);
    w->tbHZClick();
    for (const char *f : {"XSCB", "XSML", "XSMLL"}) {
        const int c = w->DBGridEh1->columnOfField(QString::fromLatin1(f));
        EXPECT_FALSE(w->DBGridEh1->gridColumn(c).visible) << f;
    }
    // A sales amount stays visible, so the hiding is limited to the cost and profit columns.
    EXPECT_TRUE(w->DBGridEh1->gridColumn(w->DBGridEh1->columnOfField(QStringLiteral("SXJE"))).visible);
    w->close();
}

TEST_P(ReportWindows, EveryReportOpensFromTheMenuAndRuns)
{
    ScopedScriptedDialogs dialogs;
    c->exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,TCL_SL,TCL_JE,TCL_LR) values('0007','张三','01',0.5,2,10)"));
    for (const char *menu : {"XS_DD_HZB", "XS_DD_MXB", "XS_KD_HZB", "XS_KD_MXB", "XS_GHSXSFX", "XS_ZX", "XS_LXB", "XS_TC", "XS_KD_RBB",
                             "XS_SK_MXB"}) {
        // The base class is enough to run any report; the casts below are for the few that need a
        // choice made first.
        auto *w = open<business::TFormReport>(menu);
        ASSERT_TRUE(w) << menu;
        if (QString::fromLatin1(menu) == QLatin1String("XS_GHSXSFX")) {
            auto *s = static_cast<TFormXS104 *>(w);
            // This report works on the row picked in its left grid, so the first one is made
            // current before the run.
            s->DBGridEh_Left->setCurrentIndex(s->DBGridEh_Left->model()->index(0, 0));
        }
        if (QString::fromLatin1(menu) == QLatin1String("XS_LXB")) {
            auto *g = static_cast<TFormXS106 *>(w);
            // The same for the goods grid of this window.
            g->DBGridEh_Goods->setCurrentIndex(g->DBGridEh_Goods->model()->index(0, 0));
        }
        if (QString::fromLatin1(menu) == QLatin1String("XS_ZX"))
            static_cast<TFormXS105 *>(w)->Edit_XL->setText(QStringLiteral("100"));
        w->tbHZClick();
        EXPECT_GT(w->shown().rowCount(), 0) << menu;
        // The text after the check is evaluated only when it fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(dialogs->shown().empty()) << menu << " " << dialogs->shown().front().text.toStdString();
        // Each window is closed before the next menu entry is opened.
        w->close();
    }
}

// Both database kinds must pass, above all the test with two passes, which depends on how each
// keeps a read consistent.
INSTANTIATE_TEST_SUITE_P(Kinds, ReportWindows, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
