// The settlement report windows opened from their menu items: the summary's
// grouping and its month choice, the detail's double click analysing one
// method, the balance list's pages and footers, its open items and its
// statement of the current partner, the statement's typed partner and its
// refusal after the run, and the analysis exported (read back by openpyxl).
#include "SettlementReportFixture.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "settlement/JS_ReportForms.h"
#include "settlement/Windows.h"
#include "testing/MenuWindows.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestDb.h"
#include "testing/WorkbookReader.h"

using namespace settlement;

namespace {

// Adds to the report fixture what a window needs to run: a data module with its own connection and
// login, and the registry from which windows are opened by menu name or by code.
class SettlementReportWindows : public SettlementReportFixture<SettlementReportWindows> {
protected:
    void SetUp() override
    {
        SettlementReportFixture::SetUp();
        // A skip or a failed set-up in the base returns from the base's function alone, so this
        // function has to look for itself before it uses set and c.
        if (IsSkipped() || !c)
            return;
        dm = std::make_unique<TFormDM>(home.path());
        // The windows read through this connection while the test writes its rows through c; both
        // have to reach the same database, so the connection takes the set's own parameters.
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        // The windows derive their default dates from this day. The statement's start of 1 April
        // 2026, expected further down, is the first of this date's month, so changing the date
        // breaks that check.
        dm->Login.ServerDate = QDate(2026, 4, 30);
        // The registry is shared by the whole process, so it is emptied before the windows are
        // registered and again in TearDown, which keeps one test's entries out of the next.
        core::clearRegistry();
        settlement::registerWindows();
    }
    void TearDown() override { core::clearRegistry(); }

    // Gives one field's values in the dataset's row order. A null comes out as an empty string,
    // which is how a total row without a code or number appears in the expected lists.
    static QStringList column(const db::Dataset &ds, const char *field)
    {
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.value(r, QString::fromLatin1(field)).toString();
        return out;
    }
    // Makes the first row holding the value the grid's current row. The dataset row goes through
    // viewRow, because the index belongs to the grid's own order. A missing value is recorded as a
    // failure, but the test carries on.
    static void goToRow(ui::DataGrid *grid, const db::Dataset &ds, const char *field, const QString &value)
    {
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.value(r, QString::fromLatin1(field)).toString() == value) {
                grid->setCurrentIndex(grid->model()->index(grid->viewRow(r), 0));
                return;
            }
        ADD_FAILURE() << "no row " << value.toStdString();
    }

    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

TEST_P(SettlementReportWindows, SummaryGroupingsAndTheDetailsDrillDown)
{
    head("XSD", "Q1", "2026-04-02 10:00:00", "P1");
    money("XSD", "Q1", 1, "1", "现金", 100);
    head("SKD", "Q2", "2026-04-03 11:00:00", "P1");
    money("SKD", "Q2", 1, "2", "银行", 30);
    head("RKD", "Q3", "2026-04-03 09:00:00", "P1");
    money("RKD", "Q3", 1, "1", "现金", 40);
    // The two methods are deleted and written anew, so that their codes carry known names whatever
    // the database was set up with.
    c->exec(QStringLiteral("delete from BM_JSFS where BM in ('1','2')"));
    c->exec(QStringLiteral("insert into BM_JSFS(BM,MC,LX,QY_FLAG) values('1','现金',0,'T'),('2','银行',1,'T')"));

    TFormJS101 *sum = rtest::openMenuWindow<TFormJS101>("JS_SFKHZB");
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->ComboBox1->currentText(), QStringLiteral("日期"));
    // Only the start is set. The end stays as the window chose it and has to reach 3 April, or the
    // second day would be missing from the list.
    sum->DateTimePicker1->setDate(QDate(2026, 4, 1));
    sum->tbHZClick();
    EXPECT_EQ(column(sum->shown(), "MC"), (QStringList{QStringLiteral("合  计"), QStringLiteral("2026-04-02"), QStringLiteral("2026-04-03")}));
    EXPECT_EQ(sum->shown().value(2, QStringLiteral("SFKJE")).toDouble(), -10) << "30 in, 40 out";
    sum->ComboBox1->setCurrentText(QStringLiteral("年月"));
    EXPECT_EQ(sum->shown().rowCount(), 0) << "a new grouping empties the result";
    EXPECT_EQ(sum->DateTimePicker1->date(), QDate(2026, 4, 1)) << "上旬";
    EXPECT_EQ(sum->DateTimePicker2->date(), QDate(2026, 4, 10));
    // The new range of 1 to 10 April still holds all three documents, so grouping by month folds
    // the two days into one row below the total.
    sum->tbHZClick();
    EXPECT_EQ(column(sum->shown(), "MC"), (QStringList{QStringLiteral("合  计"), QStringLiteral("2026-04")}));

    TFormJS102 *detail = rtest::openMenuWindow<TFormJS102>("JS_SFKMXB");
    ASSERT_TRUE(detail);
    detail->DateTimePicker1->setDate(QDate(2026, 4, 1));
    detail->tbHZClick();
    EXPECT_EQ(column(detail->shown(), "BM"), (QStringList{QString(), QStringLiteral("1"), QStringLiteral("2")}));
    // The double click works on the current row, and row 0 is the total, which has no code; the
    // row of method 1 is therefore made current first.
    goToRow(detail->DBGridEh1, detail->shown(), "BM", QStringLiteral("1"));
    detail->DBGridEh1DblClick();
    auto *analysis = qobject_cast<TFormJS107 *>(core::livingWindow(QStringLiteral("JS107")));
    ASSERT_TRUE(analysis) << "the analysis opens on the method";
    EXPECT_EQ(analysis->DBLookupComboBox_JSFS->currentData().toString(), QStringLiteral("1"));
    EXPECT_EQ(analysis->DateTimePicker1->date(), QDate(2026, 4, 1));
    // Q2 was paid by method 2 and is left out. Q1 and Q3 follow, and the total, which has no
    // number, comes last here although it comes first in the summary and the detail.
    EXPECT_EQ(column(analysis->shown(), "ID"), (QStringList{QStringLiteral("Q1"), QStringLiteral("Q3"), QString()}));

    if (rtest::workbookReaderPresent()) {
        ScopedScriptedDialogs dialogs;
        const QString file = home.file(QStringLiteral("分析.xlsx"));
        // The answer to the file box is queued before the click, because the export asks for its
        // file inside tbDCClick.
        dialogs->expectFile(file);
        analysis->tbDCClick();
        const rtest::WorkbookRead book = rtest::readWorkbook(file);
        ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
        ASSERT_GE(book.rows.size(), 4u);
        EXPECT_EQ(book.rows[0][0].value, QStringLiteral("收款付款情况分析表"));
        // Q3 is looked for in all cells rather than at a fixed place, so the check holds when
        // columns or heading rows are moved.
        bool q3 = false;
        for (const auto &row : book.rows)
            for (const auto &cell : row)
                q3 = q3 || cell.value == QStringLiteral("Q3");
        EXPECT_TRUE(q3);
    }
    sum->close();
    detail->close();
    analysis->close();
}

TEST_P(SettlementReportWindows, BalanceListPagesItsOpenItemsAndTheStatement)
{
    partnerYear();
    c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,YINSYE,YINFYE,YUSYE,YUFYE,WLYE) values"
                           "('P3','客户三',4,5,0,0,0,5),('P4','客户四',4,0,0,0,0,null)"));
    ScopedScriptedDialogs dialogs;
    TFormJS103 *list = rtest::openMenuWindow<TFormJS103>("JS_YSYFKMXB");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->kinds[1]->isChecked()) << "suppliers first for the administrator";
    EXPECT_EQ(column(list->list(), "BM"), (QStringList{QStringLiteral("P2")}));
    list->kinds[0]->setChecked(true);
    list->Edit_PageSize->setText(QStringLiteral("-1"));
    // Setting the text from code does not make a line edit signal that editing has finished, so
    // the signal is sent by hand to let the window take the new size.
    emit list->Edit_PageSize->editingFinished();
    EXPECT_EQ(list->Edit_PageSize->text(), QStringLiteral("0")) << "a negative size does not page";
    EXPECT_EQ(column(list->list(), "BM"), (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P4")}));
    list->Edit_PageSize->setText(QStringLiteral("2"));
    emit list->Edit_PageSize->editingFinished();
    list->spNext->click();
    EXPECT_EQ(column(list->list(), "BM"), (QStringList{QStringLiteral("P3"), QStringLiteral("P4")}));
    EXPECT_EQ(list->lbPageTotal->text(), QStringLiteral("第2页 共2页 记录总数：4"));
    EXPECT_FALSE(list->spNext->isEnabled());
    // Footers on page 2 sum all four partners; an empty balance shows nothing.
    ui::DataGrid *g = list->DBGridEh1;
    g->refreshFooters();
    // P1 has 36 and P3 has 5, which gives 41. In the net column P1's -47, P2's -7 and P3's 5 give
    // -49, and P4's null adds nothing. Summing page 2 alone would give 5 in both.
    EXPECT_EQ(g->footerText(g->columnOfField(QStringLiteral("YINSYE"))), QStringLiteral("41.00"));
    EXPECT_EQ(g->footerText(g->columnOfField(QStringLiteral("HJYE"))), QStringLiteral("-49.00"));
    EXPECT_EQ(g->footerText(g->columnOfField(QStringLiteral("MC"))), QStringLiteral("合 计"));
    EXPECT_EQ(column(list->list(), "HJYE"), (QStringList{QStringLiteral("5.00"), QString()}));

    // P1 stands on the first page, so the list goes back there before the row is looked up.
    list->spFirst->click();
    goToRow(g, list->list(), "BM", QStringLiteral("P1"));
    bool itemsShown = false;
    // The handler is queued before the click because the modal window runs inside it. It writes to
    // itemsShown by reference, and the flag then proves that the checks in the handler were
    // reached.
    dialogs->expectModal(QStringLiteral("TFormJS303"), [&](QDialog &d) {
        auto &w = static_cast<TFormOpenItems &>(d);
        itemsShown = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("预收账款分析-客户一"));
        EXPECT_EQ(w.report->table().rowCount(), 4) << "the total, C1, K2 and D1";
        return 0;
    });
    list->BitBtn3->click();
    EXPECT_TRUE(itemsShown);

    list->DBGridEh1DblClick();
    auto *statement = qobject_cast<TFormJS106 *>(core::livingWindow(QStringLiteral("JS106")));
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->Edit_WLDW->text(), QStringLiteral("P1"));
    EXPECT_EQ(statement->DateTimePicker1->date(), QDate(2026, 4, 1)) << "本月";
    // Receivable 36 plus advance paid 128, less payable 45 and advance received 166, gives -47.
    EXPECT_NEAR(statement->netBalance(), -47, 1e-9) << "the partner's WLYE";

    // A typed code that matches nothing is refused and emptied.
    dialogs->expectMessage(QStringLiteral("无符合条件的往来单位！"), ui::Button::Ok);
    statement->Edit_WLDW->setText(QStringLiteral("NOBODY"));
    statement->stWLDW->clear();
    statement->Edit_WLDWExit();
    EXPECT_TRUE(statement->Edit_WLDW->text().isEmpty());
    // A code typed and run at once (汇总 by its key) is looked up before the
    // run: the statement of that partner, not of every one.
    statement->Edit_WLDW->setText(QStringLiteral("P1"));
    statement->tbHZClick();
    EXPECT_EQ(statement->stWLDW->text(), QStringLiteral("客户一"));
    EXPECT_NEAR(statement->netBalance(), -47, 1e-9) << "P1's WLYE alone";
    dialogs->expectMessage(QStringLiteral("无符合条件的往来单位！"), ui::Button::Ok);
    statement->Edit_WLDW->setText(QStringLiteral("NOBODY"));
    // Text set from code does not send textEdited, so the signal is sent by hand. It clears the
    // name left by P1, and the run then has to look the new code up.
    emit statement->Edit_WLDW->textEdited(QStringLiteral("NOBODY")); // as typed: the name goes
    statement->tbHZClick();
    EXPECT_TRUE(statement->Edit_WLDW->text().isEmpty()) << "refused, no run";
    // A range across years with an opening document of the end year: refused after the run.
    c->exec(QStringLiteral("insert into QCWLD_ZB(ID,RQ,SH) values('W1','2026-01-01 00:00:00','T')"));
    // Only the start moves, into 2025. The end stays in 2026, the year of the opening document W1,
    // and that combination is what the run refuses.
    statement->DateTimePicker1->setDate(QDate(2025, 12, 1));
    dialogs->expectMessage(QStringLiteral("日期范围不能跨年度！"), ui::Button::Ok);
    statement->tbHZClick();
    // The rows of the earlier run for P1 must be gone as well, or old figures would stand under
    // the refused range.
    EXPECT_EQ(statement->shown().rowCount(), 0);
    dialogs->verifyAllConsumed();
    statement->close();
    list->close();
}

// Runs each test above once for each database kind, with kindName supplying the suffix that tells
// the two runs apart in the results.
INSTANTIATE_TEST_SUITE_P(Kinds, SettlementReportWindows, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
