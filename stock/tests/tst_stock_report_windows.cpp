// The purchasing and stock report windows opened from their menu items: the
// order summary's month grouping and its dates, the stock analysis run,
// filtered, exported (read back by openpyxl) and printed (read back by
// pdftotext), its refusal shown after the run, the ledger button without a
// ledger window, the amount mode refused without the cost right, and the
// transfer report's two department boxes.
#include "StockReportFixture.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/ui/DataGrid.h"
#include "stock/StockAnalysisForms.h"
#include "stock/Windows.h"
#include "testing/ScriptedDialogs.h"
#include "testing/WorkbookReader.h"

#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>

using namespace stock;

namespace {

// Opens report windows through the window registry as a menu item would, runs them on a small set
// of documents and compares the rows, titles and files they produce. SetUp fills the account set,
// connects the data module with a fixed login and server date, and registers the windows; tests
// then go through open() to get a typed window and column() to read its result. Dialogs are
// scripted, so each expected message, file choice or preview has to be queued before the click
// that raises it. The windows and the tests share the data module, which is how a test changes
// rights or the operator.
class StockReportWindows : public StockReportFixture<StockReportWindows> {
protected:
    void SetUp() override
    {
        StockReportFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the code
        // below would go on with a fixture that was not set up.
        if (IsSkipped())
            return;
        doc("QCKCD", "Q0", "2025-01-01 00:00:00", "01", true, {{"A", 100, 100}});
        doc("RKD", "R1", "2026-03-05 09:00:00", "01", true, {{"A", 10, 12}}, "S1", "供货商甲", "一店");
        doc("XSD", "X1", "2026-03-10 09:00:00", "01", true, {{"A", 5, 8, 5.5}});
        doc("DHD", "O1", "2026-05-03 10:00:00", "01", true, {{"A", 10, 50}}, "S1", "供货商甲", "一店");
        // Agrees with the documents for A: 100 + 10 - 5 = 105 in quantity and 100 + 12 - 5.5 =
        // 106.5 in amount. B has a stock row but no document, which gives the analysis a
        // difference to show.
        stockRow("01", "A", 105, 106.5);
        stockRow("01", "B", 2, 2);
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        // The expected default dates below are derived from this day, not from the clock of the
        // machine.
        dm->Login.ServerDate = QDate(2026, 5, 4);
        dm->Options.PriceDecimals = 2;
        dm->Options.QtyDecimals = 2;
        // The registry is not part of the fixture, so it is emptied before registering and again
        // in TearDown to keep entries from passing between tests.
        core::clearRegistry();
        stock::registerWindows();
    }
    void TearDown() override { core::clearRegistry(); }

    template <class W>
    W *open(const char *menu)
    {
        const core::WindowEntry *e = core::windowForMenu(QString::fromLatin1(menu));
        // EXPECT with an explicit return, because a gtest ASSERT cannot be used in a function that
        // returns a value. The result is null for an unknown menu or a window of another class, so
        // callers assert on it.
        EXPECT_TRUE(e) << menu;
        if (!e)
            return nullptr;
        const core::OpenResult r = core::openWindow(e->code, nullptr, core::RightCheck::CheckedByCaller);
        EXPECT_TRUE(r.opened()) << menu;
        return qobject_cast<W *>(r.window);
    }
    // Collects one field over the shown rows in display order. A null value becomes an empty
    // string, which is how a totals row without a goods code appears in the expected lists.
    static QStringList column(business::TFormReport &w, const char *field)
    {
        QStringList out;
        for (int r = 0; r < w.shown().rowCount(); ++r)
            out << w.shown().value(r, QString::fromLatin1(field)).toString();
        return out;
    }
    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        // The final "-" sends the text to standard output, and -layout keeps the columns in place.
        // If the tool yields nothing, the result is empty and the callers' contains checks fail.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Declared before dm, so it is destroyed after it; the data module was built on this
    // directory's path.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

TEST_P(StockReportWindows, OrderSummaryStartsOnTheMonthGroupingAndItsDays)
{
    TFormCG001 *w = open<TFormCG001>("CG_DD_HZB");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("年月"));
    // The server date of 4 May falls in the first ten days of the month, so the range is 1 to 10
    // May. The order of 3 May lies inside it and yields the single 2026.05 group.
    EXPECT_EQ(w->DateTimePicker1->date(), QDate(2026, 5, 1)) << "上旬";
    EXPECT_EQ(w->DateTimePicker2->date(), QDate(2026, 5, 10));
    w->tbHZClick();
    EXPECT_EQ(column(*w, "BM"), (QStringList{QStringLiteral("2026.05"), QStringLiteral("合计")}));
    ASSERT_TRUE(open<TFormCG101>("CG_KD_HZB"));
    ASSERT_TRUE(open<TFormCG102>("CG_KD_MXB"));
    ASSERT_TRUE(open<TFormCG002>("CG_DD_MXB"));
    ASSERT_TRUE(open<TFormCG103>("CG_JJFX"));
    w->close();
}

TEST_P(StockReportWindows, StockAnalysisRunFilteredExportedAndPrinted)
{
    ScopedScriptedDialogs dialogs;
    TFormKc005 *w = open<TFormKc005>("KC_KCFX");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("商品库存分析表"));
    EXPECT_EQ(w->DateTimePicker1->date(), QDate(2026, 5, 1)) << "the first of the business month";
    EXPECT_EQ(w->DBLookupComboboxEh_BM->findData(QStringLiteral("0101")), -1) << "sections hold no stock";
    w->show();
    EXPECT_FALSE(w->tbTZ->isEnabled()) << "no ledger window is registered";
    w->tbHZClick();
    // Default filter: rows with a closing quantity; B, in the stock rows only, closes at 0.
    EXPECT_EQ(column(*w, "SPBM"), (QStringList{QString(), QStringLiteral("A")}));
    EXPECT_EQ(w->shown().value(1, QStringLiteral("JCSL")).toDouble(), 105);
    EXPECT_TRUE(w->shown().value(1, QStringLiteral("KCCY")).isNull()) << "no difference";
    EXPECT_EQ(w->ProgressBar1->value(), w->ProgressBar1->maximum());
    w->setDisplayFilter(2);
    EXPECT_EQ(column(*w, "SPBM"), (QStringList{QString(), QStringLiteral("B")}));
    // Filter 2 has just hidden A, and the export check below looks for A, so the filter is changed
    // back first.
    w->setDisplayFilter(0);

    if (rtest::workbookReaderPresent()) {
        const QString file = home.file(QStringLiteral("库存分析.xlsx"));
        dialogs->expectFile(file);
        w->tbDCClick();
        const rtest::WorkbookRead book = rtest::readWorkbook(file);
        ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
        ASSERT_GE(book.rows.size(), 5u);
        EXPECT_EQ(book.rows[0][0].value, QStringLiteral("商品库存分析表"));
        bool found = false;
        for (const auto &row : book.rows)
            for (std::size_t i = 0; i + 1 < row.size(); ++i)
                if (row[i].value == QStringLiteral("A"))
                    found = true;
        EXPECT_TRUE(found) << "goods A exported";
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QString pdf = home.file(QStringLiteral("kc005.pdf"));
        // The handler runs while the preview is open, because the document to write is taken from
        // that dialog. It returns 1 as the dialog's result.
        dialogs->expectModal(QStringLiteral("TFormReportPreview"), [&](QDialog &d) {
            report::writePdf(static_cast<report::PreviewWindow &>(d).document(), pdf);
            return 1;
        });
        w->tbPrintClick();
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("商品库存分析表"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("日期范围:2026-05-01 00:00:00至2026-05-04 23:59:59"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("105.00"))) << text.toStdString();
        // This note belongs to goods found in stock but in no document, which is B's case.
        EXPECT_TRUE(text.contains(QStringLiteral("该编码在业务单据中不存在！"))) << text.toStdString();
    }

    // An end-year opening document refuses a range across years, after the run.
    doc("QCKCD", "Q1", "2026-01-01 00:00:00", "01", true, {{"A", 1, 1}});
    // Only the start moves; the end stays on 4 May 2026, so the range now crosses the new opening
    // document of 1 January.
    w->DateTimePicker1->setDate(QDate(2025, 12, 1));
    dialogs->expectMessage(QStringLiteral("日期范围不能跨年度！"), ui::Button::Ok);
    w->tbHZClick();
    // The refused run leaves an empty result, not the rows of the earlier one.
    EXPECT_EQ(w->shown().rowCount(), 0);
    dialogs->verifyAllConsumed();
    w->close();
}

TEST_P(StockReportWindows, AmountModeNeedsTheCostRight)
{
    ScopedScriptedDialogs dialogs;
    TFormKc007 *w = open<TFormKc007>("KC_ZJBDB");
    ASSERT_TRUE(w);
    w->DateTimePicker1->setDate(QDate(2026, 3, 1));
    w->tbHZ->click();
    EXPECT_EQ(w->DBGridEh1->gridColumn(w->DBGridEh1->columnOfField(QStringLiteral("QC"))).column.title, QStringLiteral("期初数量"));
    const int rows = w->shown().rowCount();
    // More than one row is needed for the later check that a refused run keeps the result; an
    // empty grid would prove nothing.
    ASSERT_GT(rows, 1);
    // Changed while the window is open: the same window refuses the next run and accepts the one
    // after, so the right is looked at on each run.
    dm->Rights.HideCost = true;
    w->RB_JE->setChecked(true);
    dialogs->expectMessage(QStringLiteral("不好意思，您没有[成本查看权],不能查看[按金额汇总]的数据！"), ui::Button::Ok);
    w->tbHZ->click();
    EXPECT_EQ(w->shown().rowCount(), rows) << "the previous result stays";
    dm->Rights.HideCost = false;
    // The amount button is still checked, so this run is the one just refused, and the column
    // title changes from quantity to balance.
    w->tbHZ->click();
    EXPECT_EQ(w->DBGridEh1->gridColumn(w->DBGridEh1->columnOfField(QStringLiteral("QM"))).column.title, QStringLiteral("期末余额"));
    dialogs->verifyAllConsumed();
    w->close();
}

TEST_P(StockReportWindows, TransferReportOffersEveryDepartmentOnBothSides)
{
    dm->Login.LoginName = QStringLiteral("zhang");
    // The list holds quoted codes. With 01 alone, the operator has a right to the sending side of
    // D1 but not to the receiving side.
    dm->Rights.DeptRights = QStringLiteral("'01'");
    transfer("D1", "2026-05-02 10:00:00", "01", "02", true, {{"A", 3, 30, 24}});
    TFormKc109 *w = open<TFormKc109>("KC_DBMXB");
    ASSERT_TRUE(w);
    EXPECT_GE(w->DBLookupComboboxEh_DR->findData(QStringLiteral("02")), 0) << "not limited by the operator's rights";
    w->DateTimePicker1->setDate(QDate(2026, 5, 1));
    w->tbHZClick();
    EXPECT_EQ(column(*w, "SPBM"), (QStringList{QString()})) << "02 is not the operator's: the totals row alone";
    // With both departments chosen explicitly, the transfer appears. The totals row comes last in
    // this report, unlike in the stock analysis.
    w->DBLookupComboboxEh_DC->setCurrentIndex(w->DBLookupComboboxEh_DC->findData(QStringLiteral("01")));
    w->DBLookupComboboxEh_DR->setCurrentIndex(w->DBLookupComboboxEh_DR->findData(QStringLiteral("02")));
    w->tbHZClick();
    EXPECT_EQ(column(*w, "SPBM"), (QStringList{QStringLiteral("A"), QString()}));
    w->close();
}

// Every test above runs once on SQLite and once on PostgreSQL, so expected rows and their order
// must hold on both.
INSTANTIATE_TEST_SUITE_P(Kinds, StockReportWindows, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
