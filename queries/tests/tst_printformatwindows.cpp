/*
 * Drives the print-format windows through their named buttons and fields, then checks what lands
 * in GG_PZ, PrintFormat.ini and the format files. The fixture opens an account set of the
 * parameter's database kind, empties the stored formats and registers the windows, so the
 * parameterised tests start from a catalogue without file data. Modal dialogs and messages are
 * scripted before the click that raises them, because that click does not return until the dialog
 * has been answered. The last test needs no account set: it works on one receipt file in a
 * temporary home.
 */
#include "business/DocumentForm.h"
#include "business/StockDocumentService.h"
#include "core/DMForm.h"
#include "core/PrintVariables.h"
#include "core/WindowRegistry.h"
#include "platform/report/Designer.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "queries/PrintFormat_ALLForm.h"
#include "queries/PrintFormat_DJForm.h"
#include "queries/SetupXPFormatForm.h"
#include "queries/Windows.h"
#include "testing/KeyPress.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

using db::Kind;
using core::FormatGroup;

namespace {

// The ASSERT leaves this helper, not the test that called it: a missing button is recorded as a
// failure under its name, nothing is clicked, and the caller carries on with its next line.
void click(QWidget &w, const char *name)
{
    auto *b = w.findChild<QPushButton *>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    b->click();
}

// Scans from the top and returns the first row whose ShortName equals the kind exactly, or -1 when
// none does, so a caller must check for a negative result before using it as a row.
int rowOf(db::Dataset &rows, const QString &kind)
{
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, QStringLiteral("ShortName")).toString() == kind)
            return r;
    return -1;
}

} // namespace

// Account sets are cleared once, when the whole suite is done, so SetUp itself has to put the rows
// the tests look at back to a known state.
class PrintFormatWindows : public ::testing::TestWithParam<Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<PrintFormatWindows>;
    static void TearDownTestSuite() { Sets::clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(Sets::get(GetParam()).params());
        // The tests take a non-null FileData or AddDate as proof that a save has just stored a
        // file, which holds only if both start as null.
        dm->MainConnection.exec(QStringLiteral("update GG_PZ set FileData=null,AddDate=null"));
        // Deleting first lets SetUp run again on a set that already holds PW1 without adding the
        // employee twice.
        dm->MainConnection.exec(QStringLiteral("delete from BM_YG where BM='PW1'"));
        dm->MainConnection.exec(QStringLiteral("insert into BM_YG(BM,ID,MC,DLMC,PrintFormatDJ,PrintFormatBB) values('PW1','91','自选','pw1','1','1')"));
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Options.CompanyShortName = QStringLiteral("演示");
        // Clearing before registering keeps entries left by other tests out of the registry.
        core::clearRegistry();
        queries::registerWindows();
    }
    // GoogleTest calls TearDown even when SetUp stopped early, so this uses the registry alone and
    // not dm, which may still be null.
    void TearDown() override { core::clearRegistry(); }

    // Declared before dm so that it is destroyed after it: dm is built on this directory's path.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

// As a new user would: 单据格式 from the menu, the default format of the
// sales ticket in the designer, one field moved and saved, the catalogue
// saved, and the print preview of a document shows the field moved.
TEST_P(PrintFormatWindows, MoveAFieldAndSeeItInThePreview)
{
    const core::WindowEntry *entry = core::windowForMenu(QStringLiteral("XT_DJGS"));
    ASSERT_TRUE(entry);
    const core::OpenResult opened = core::openWindow(entry->code);
    ASSERT_TRUE(opened.opened());
    // A QPointer turns null when its widget is deleted, which is how the end of the test sees that
    // closing really destroyed the window.
    QPointer<QWidget> window = opened.window;
    auto *catalogue = qobject_cast<TFormPrintFormat_DJ *>(window.data());
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->windowTitle(), QStringLiteral("单据打印格式设置 ( 全局打印格式 )"));
    const int row = rowOf(catalogue->rows(), QStringLiteral("XSD"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(catalogue->rows().value(row, QStringLiteral("DJMC")).toString(), QStringLiteral("销售出库单－后台"));
    // The current row matters twice: it is the format the designer opens, and the later save loads
    // files from this row on.
    catalogue->setCurrentRow(row);

    // Stays -1 if the designer script never runs; the ASSERT_GE after the block catches that
    // before oldX is used in a position.
    double oldX = -1;
    {
        // The block ends this script before the preview sets up its own.
        ScopedScriptedDialogs dialogs;
        dialogs->expectModal(QStringLiteral("TFormReportDesigner"), [&](QDialog &d) {
            auto &designer = static_cast<report::DesignerWindow &>(d);
            EXPECT_TRUE(designer.selectObject(QStringLiteral("D_商品名称")));
            auto *x = designer.findChild<QDoubleSpinBox *>(QStringLiteral("edX"));
            oldX = x->value();
            x->setValue(oldX + 12);
            click(designer, "btSave");
            return 0;
        });
        click(*catalogue, "btDesign");
        // Scripted after the designer has closed, so this message belongs to the catalogue's save
        // and not to the designer's.
        dialogs->expectMessage(QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Button::Ok);
        click(*catalogue, "btSave");
    }
    ASSERT_GE(oldX, 0);
    EXPECT_FALSE(dm->MainConnection.scalar(QStringLiteral("select FileData from GG_PZ where ShortName='XSD'")).isNull());

    // Print time on this computer: the global copy of the stored format.
    const core::PrintFormatFile f = dm->GetBillPrintFile(QStringLiteral("XSD"));
    ASSERT_FALSE(f.path.isEmpty());
    const report::Template t = report::Template::load(f.path);
    // One header row and one line held in memory stand for a sales ticket, so no document has to
    // be in the database. The product name 苹果 is the text by which the moved field is found on the
    // page.
    const report::MemorySource header({QStringLiteral("ID"), QStringLiteral("DWMC")},
                                      {{QStringLiteral("XSD0001"), QStringLiteral("华联超市")}});
    const report::MemorySource lines({QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("SL")},
                                     {{QStringLiteral("SP1"), QStringLiteral("苹果"), 2.0}});
    core::PrintVariables vars(*dm, header, lines, 5, QStringLiteral("销售出库单"));
    report::RenderInput in;
    in.header = &header;
    in.lines = &lines;
    // Variables in the format are resolved through vars. The heading expected below joins the
    // company short name 演示 from SetUp with the title 销售出库单 given to vars.
    in.variable = vars.function();
    ScopedScriptedDialogs dialogs;
    dialogs->expectModal(QStringLiteral("TFormReportPreview"), [&](QDialog &d) {
        const report::Document &doc = static_cast<report::PreviewWindow &>(d).document();
        bool found = false;
        for (const report::PageItem &i : doc.pages.at(0).items)
            if (i.text == QStringLiteral("苹果")) {
                found = true;
                // A field's X counts from the page margin, while the item's rectangle counts from
                // the page edge. With a left margin of 10 and an old X of 30, the item must start
                // at 10 + 30 + 12 = 52.
                EXPECT_DOUBLE_EQ(i.rect.left(), t.page.left + oldX + 12);
            }
        EXPECT_TRUE(found) << doc.pages.at(0).text().toStdString();
        EXPECT_TRUE(doc.pages.at(0).text().contains(QStringLiteral("演示销售出库单")));
        return 0;
    });
    report::showPreview(nullptr, report::render(t, in), QStringLiteral("销售出库单"));

    window->close();
    // Closing only posts the deletion. No event loop runs here to carry it out, so it is delivered
    // by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// Saving the catalogue loads files only from the current row to the last.
TEST_P(PrintFormatWindows, SaveLoadsFilesFromTheCurrentRowOn)
{
    TFormPrintFormat_DJ w;
    // At least six rows leave two or more from row 4 on, so the test sees that saving goes past
    // the current row.
    ASSERT_GE(w.rows().rowCount(), 6);
    w.setCurrentRow(4);
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    w.btSaveClick();
    // The counter below stands for the catalogue's row number, so this filter and order must give
    // the same sequence as the window. With row 4 current, rows 0 to 3 stay null and row 4 onwards
    // are filled.
    db::Rows r = dm->MainConnection.query(QStringLiteral("select ID,FileData,AddDate from GG_PZ where IsPrint='T' order by ID"));
    int i = 0;
    while (r.next()) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.value(1).isNull(), i < 4);
        EXPECT_EQ(r.value(2).isNull(), i < 4);
        ++i;
    }
}

// The per-kind dialog: an operator's choices go to PrintFormat.ini, the
// administrator's into the catalogue row with the file's bytes.
TEST_P(PrintFormatWindows, SetupDialogKeepsValuesWhereTheyBelong)
{
    ScopedScriptedDialogs dialogs;
    // The login is the employee PW1 inserted in SetUp. Being no administrator, it gets the title
    // for custom formats, and its choices go to the ini file.
    dm->Login.LoginName = QStringLiteral("pw1");
    dm->Login.OperatorCode = QStringLiteral("PW1");
    {
        TFormPrintFormat_ALL w(nullptr, QStringLiteral("XSD"), QStringLiteral("DJ"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("<<销售出库单>>打印格式设置 ( 自定义打印格式 )"));
        EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("edFileName"))->text(), QStringLiteral("销售出库单.rpt"));
        EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("edAllCopies"))->text(), QStringLiteral("1"));
        w.findChild<QLineEdit *>(QStringLiteral("edFileName"))->setText(QStringLiteral("小票.qvf"));
        w.findChild<QLineEdit *>(QStringLiteral("edAllRows"))->setText(QStringLiteral("20"));
        w.findChild<QCheckBox *>(QStringLiteral("cbPreview"))->setChecked(false);
        // Leaving is what saves: no separate save button is pressed before the ini file is
        // checked.
        click(w, "btExit");
    }
    ini::IniFile &ini = *dm->PrintFormatIni;
    EXPECT_EQ(ini.readString(QStringLiteral("XSD"), QStringLiteral("FileName")), QStringLiteral("小票.qvf"));
    EXPECT_EQ(ini.readString(QStringLiteral("XSD"), QStringLiteral("Preview")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("XSD"), QStringLiteral("AllRows")), QStringLiteral("20"));
    {
        // Designing a receipt format not made yet starts it as a copy of the
        // counter's, in the receipt editor.
        TFormPrintFormat_ALL w(nullptr, QStringLiteral("XSD"), QStringLiteral("DJ"));
        const QString made = w.setup().designFile(QStringLiteral("小票.qvf"));
        QString editorTitle;
        dialogs->expectModal(QStringLiteral("TFormSetupXPFormat"), [&](QDialog &d) {
            editorTitle = d.windowTitle();
            // The editor is rejected, yet the file is read successfully below, so the copy is made
            // before the editor opens and does not depend on saving there.
            return int(QDialog::Rejected);
        });
        click(w, "btDesign");
        EXPECT_EQ(editorTitle, QStringLiteral("小票打印格式设计 - ") + made);
        const ini::IniFile receipt(made);
        EXPECT_EQ(receipt.readString(QStringLiteral("Data"), QStringLiteral("D0")), QStringLiteral("[spmc,32]"));
        // The default of 0 makes a missing key fail as well, so this shows that the copy has a
        // footer with lines in it.
        EXPECT_GT(receipt.readInteger(QStringLiteral("Footer"), QStringLiteral("Count"), 0), 0);
        // A page format still has to exist: the message, nothing created.
        w.findChild<QLineEdit *>(QStringLiteral("edFileName"))->setText(QStringLiteral("没有的格式.rpt"));
        dialogs->expectMessage(QStringLiteral("销售出库单格式文件("), QStringLiteral("提示："), ui::Button::Ok);
        click(w, "btDesign");
        EXPECT_FALSE(QFile::exists(w.setup().designFile(QStringLiteral("没有的格式.rpt"))));
        // Puts the receipt name back so that the name without a file is not what the dialog holds
        // when it goes out of scope.
        w.findChild<QLineEdit *>(QStringLiteral("edFileName"))->setText(QStringLiteral("小票.qvf"));
    }
    EXPECT_TRUE(ini.valueExists(QStringLiteral("XSD"), QStringLiteral("FileName")));

    // Written with a capital here and in lower case in SetUp; both get the global formats, so the
    // case of the name does not matter.
    dm->Login.LoginName = QStringLiteral("Admin");
    {
        TFormPrintFormat_ALL w(nullptr, QStringLiteral("XSD"), QStringLiteral("DJ"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("<<销售出库单>>打印格式设置 ( 全局打印格式 )"));
        // The operator's ini file still says 小票.qvf at this point, so the administrator's value
        // does not come from there.
        EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("edFileName"))->text(), QStringLiteral("销售出库单.rpt"));
        w.findChild<QLineEdit *>(QStringLiteral("edAllCopies"))->setText(QStringLiteral("2"));
        // Rejecting the dialog saves too: the 2 copies are expected in the catalogue row.
        w.reject();
    }
    db::Rows r = dm->MainConnection.query(QStringLiteral("select AllCopies,FileData,AddDate from GG_PZ where ShortName='XSD'"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toInt(), 2);
    EXPECT_FALSE(r.value(1).isNull()) << "the default format is stored";
    EXPECT_FALSE(r.value(2).isNull());
}

// Hot key 421 (Shift+F2) pressed in a document window's number field opens
// the print-format setup of the window's kind.
TEST_P(PrintFormatWindows, HotKeyOfADocumentWindowOpensItsPrintFormat)
{
    ScopedScriptedDialogs dialogs;
    // The window gets its service from this factory, here one for damage reports (报损单), and that
    // kind must then show in the title of the setup dialog.
    business::TFormDocument w([](business::DocumentSession &s) {
        return std::make_unique<business::StockDocumentService>(*business::documentKindInfo(QStringLiteral("TFormKC_BSD")), s,
                                                                business::StockSide::Outbound);
    });
    QString shownFor;
    dialogs->expectModal(QStringLiteral("TFormPrintFormat_ALL"), [&](QDialog &d) {
        shownFor = d.windowTitle();
        return int(QDialog::Rejected);
    });
    // The key press goes to whichever widget has the focus, so without this it would not start
    // from the number field.
    ASSERT_TRUE(rtest::focusOn(w.Edit_ID));
    rtest::pressOnFocus(Qt::Key_F2, Qt::ShiftModifier);
    // Checked first, because an unopened dialog would otherwise show up merely as an empty title.
    dialogs->verifyAllConsumed();
    EXPECT_TRUE(shownFor.contains(QStringLiteral("报损单"))) << shownFor.toStdString();
    EXPECT_TRUE(w.Edit_ID->text().isEmpty()) << "nothing typed into the field";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrintFormatWindows, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

// The receipt-format editor reads and writes the keys the receipt printer
// reads; a save drops other keys of [Public] and writes empty areas as 0.
TEST(ReceiptFormatEditor, LoadsAndSavesTheFile)
{
    rtest::TempHome home;
    const QString file = home.file(QStringLiteral("小票.qvf"));
    {
        ini::IniFile ini(file);
        ini.writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QStringLiteral("驱动"));
        ini.writeString(QStringLiteral("Public"), QStringLiteral("XPPrinter"), QStringLiteral("前台"));
        // KH_BT is given and KH_BW is left out on purpose: the editor must show 2 for the first
        // and fall back to 0 for the second.
        ini.writeString(QStringLiteral("Public"), QStringLiteral("KH_BT"), QStringLiteral("2"));
        ini.writeInteger(QStringLiteral("Title"), QStringLiteral("Count"), 2);
        ini.writeString(QStringLiteral("Title"), QStringLiteral("T0"), QStringLiteral("[id]"));
        ini.writeString(QStringLiteral("Title"), QStringLiteral("T1"), QStringLiteral("欢迎光临"));
        ini.writeInteger(QStringLiteral("Data"), QStringLiteral("Count"), 1);
        ini.writeString(QStringLiteral("Data"), QStringLiteral("D0"), QStringLiteral("[spmc,10][sl,6]"));
    }
    ScopedScriptedDialogs dialogs;
    {
        TFormSetupXPFormat w(nullptr, file);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("小票打印格式设计 - ") + file);
        EXPECT_EQ(w.findChild<QComboBox *>(QStringLiteral("cbPort"))->currentText(), QStringLiteral("驱动"));
        EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("edKH_BT"))->text(), QStringLiteral("2"));
        EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("edKH_BW"))->text(), QStringLiteral("0"));
        // The numbered keys T0 and T1 come back as one text, one line for each key.
        EXPECT_EQ(w.findChild<QPlainTextEdit *>(QStringLiteral("mmTitle"))->toPlainText(), QStringLiteral("[id]\n欢迎光临"));
        // Not a number, and expected in the file just as typed: the editor does not check this
        // field.
        w.findChild<QLineEdit *>(QStringLiteral("edKH_BW"))->setText(QStringLiteral("x"));
        w.findChild<QCheckBox *>(QStringLiteral("cbQZ_Auto"))->setChecked(true);
        // The text ends in a line break, which must not count as a third line: Count, D0 and D1
        // are expected, and no D2.
        w.findChild<QPlainTextEdit *>(QStringLiteral("mmData"))->setPlainText(QStringLiteral("[spmc,20]\n[je,8]\n"));
        dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        click(w, "btSave");
    }
    ini::IniFile ini(file);
    // XPPrinter was in the file before and is gone now, while KH_BT was not touched and is kept.
    EXPECT_EQ(ini.readSection(QStringLiteral("Public")),
              (QStringList{QStringLiteral("XPPort"), QStringLiteral("KH_BT"), QStringLiteral("KH_BW"), QStringLiteral("QZ_Auto")}));
    EXPECT_EQ(ini.readString(QStringLiteral("Public"), QStringLiteral("KH_BW")), QStringLiteral("x"));
    EXPECT_TRUE(ini.readBool(QStringLiteral("Public"), QStringLiteral("QZ_Auto")));
    EXPECT_EQ(ini.readSection(QStringLiteral("Data")), (QStringList{QStringLiteral("Count"), QStringLiteral("D0"), QStringLiteral("D1")}));
    EXPECT_EQ(ini.readString(QStringLiteral("Data"), QStringLiteral("D1")), QStringLiteral("[je,8]"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Title"), QStringLiteral("Count")), 2);
    EXPECT_EQ(ini.readSection(QStringLiteral("Footer")), QStringList{QStringLiteral("Count")});
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(ini.readInteger(QStringLiteral("Footer"), QStringLiteral("Count"), -1), 0);
}
