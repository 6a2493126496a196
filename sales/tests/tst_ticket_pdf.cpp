// A sales ticket printed through its window as a new user prints it: the
// preview's PDF, read back by pdftotext, holds the ticket's number, its goods
// names and its amounts as printed.
#include "TicketFixture.h"
#include "core/DMForm.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "sales/XS_XSDForm.h"
#include "testing/ScriptedDialogs.h"

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Takes a ticket from scanned barcodes to printed text on each database kind. SetUp connects a
// TFormDM to the account set and fills in the company details, login and bill rights; the test
// then adds two goods in the ticket window and prints. A scripted handler catches the preview
// dialog and writes its document to a temporary PDF, which the external pdftotext program turns
// back into text to search. The handler has to be registered before the print click that opens the
// preview.
class TicketPdf : public TicketFixture<TicketPdf> {
protected:
    void SetUp() override
    {
        TicketFixture<TicketPdf>::SetUp();
        // A fatal failure or a skip inside the base SetUp returns from that call alone, so it is
        // checked here before set and session are used.
        if (HasFatalFailure() || IsSkipped())
            return;
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.OperatorDept = QStringLiteral("01");
        session.options.CompanyFullName = QStringLiteral("演示商店");
        session.options.CompanyShortName = QStringLiteral("演示");
        session.options.CompanyAddress = QStringLiteral("中山路1号");
        session.options.CompanyPhone = QStringLiteral("5551234");
        session.rights.BillRights = QStringLiteral("'XSD1','XSD2','XSD5'");
    }

    // Declared before dm, so it is destroyed after it: dm is built on this directory's path.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The exit status is not looked at. If the program fails to start, the returned text is empty
    // and the caller's checks fail on it.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_P(TicketPdf, PrintedTicketReadsBackFromItsPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    sales::TFormXS_XSD w(session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    ASSERT_TRUE(w.bill().isOpen());
    const auto customers = w.bill().findCustomers(QStringLiteral("K1"), false);
    ASSERT_EQ(customers.size(), 1u);
    w.bill().takeCustomer(customers.front());
    ASSERT_EQ(w.bill().headerValue(QStringLiteral("BMBM")).toString(), QStringLiteral("01"));
    for (const char *code : {"8800000000001", "8800000000003"}) {
        w.Edit_TM->setText(QString::fromLatin1(code));
        w.barcodeEntered();
    }
    ASSERT_EQ(w.bill().lines()->rowCount(), 2);
    w.bill().setMethod(QStringLiteral("1"));
    const QString number = w.bill().headerValue(QStringLiteral("ID")).toString();
    ASSERT_FALSE(number.isEmpty());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ticket.pdf"));
    dialogs->expectModal(QStringLiteral("TFormReportPreview"), [&](QDialog &d) {
        // Written inside the handler, while the dialog that supplies the document is still open.
        report::writePdf(static_cast<report::PreviewWindow &>(d).document(), pdf);
        return 0;
    });
    w.tbPrintClick();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("单据编号：") + number)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("往来单位：客户乙")));
    // 40.00 is the total of the two scanned goods at 10.00 and 30.00.
    for (const char *s : {"测试商品1", "测试商品3", "10.00", "30.00", "40.00", "合计", "日期：2026-05-04"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, TicketPdf, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);
