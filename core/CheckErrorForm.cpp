/*
 * Searches the database for goods codes without a goods row and for barcodes used more than once,
 * and shows the findings as text. CheckGoodsData does the queries and appends lines to a list,
 * reporting its position through a callback, so it needs no window. The dialog runs it on the
 * window's own thread, moves the progress bar from the callback and puts the joined lines into
 * Memo1, which is also what gets printed.
 */
#include "CheckErrorForm.h"

#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace core {

// Lines are appended to the report without clearing it first. Database errors are not caught here,
// so the caller keeps the lines gathered before the failure.
void CheckGoodsData(db::Connection &c, QStringList &report, const std::function<void(int, int)> &progress)
{
    // Table names go into the SQL as text because a bound parameter cannot stand for a table. A
    // name with anything but letters, digits and underscores, or starting with a digit, is
    // skipped.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList tables;
    {
        db::Rows r = c.query(QStringLiteral("select distinct TableName from GG_TB_MX where MC='SPBM' order by TableName"));
        while (r.next())
            tables << r.value(0).toString().trimmed();
    }
    for (int i = 0; i < tables.size(); ++i) {
        const QString &table = tables.at(i);
        // Tables the dictionary lists but this account set never created hold nothing.
        if (identifier.match(table).hasMatch() && c.tableExists(table)) {
            // Not each table has to carry the goods name, and selecting a missing column would
            // fail the query.
            const bool hasName = c.columnNames(table).contains(QStringLiteral("SPMC"), Qt::CaseInsensitive);
            // DISTINCT covers code and name together, so a code stored with two different names
            // gives two lines.
            db::Rows r = c.query(QStringLiteral("select distinct SPBM%1\nfrom %2 where SPBM not in (select BM from BM_SP) "
                                                "order by SPBM")
                                     .arg(hasName ? QStringLiteral(",SPMC") : QString(), table));
            bool first = true;
            while (r.next()) {
                // The heading waits for the first hit, so a table without findings adds nothing to
                // the report and its display name is not looked up.
                if (first) {
                    const QString display =
                        c.scalar(QStringLiteral("select DisplayName from GG_TB_ZB where TableName=?"), {table}).toString();
                    report << QStringLiteral(" ") << QStringLiteral("=>在[%1]有，在[商品编码表]不存在的商品：").arg(display);
                    first = false;
                }
                QString line = QStringLiteral("商品编码：") + r.text(QStringLiteral("SPBM"));
                if (hasName)
                    line += QStringLiteral(" 商品名称：") + r.text(QStringLiteral("SPMC"));
                report << line;
            }
        }
        // Skipped tables count as well, so the position reaches the total at the end of the loop.
        if (progress)
            progress(i + 1, int(tables.size()));
    }

    // The inner query finds the barcodes that occur more than once, and the join brings back the
    // goods carrying them. Three goods with one barcode give three lines, next to each other
    // through the sort by barcode.
    db::Rows r = c.query(QStringLiteral("select BM,MC,T.TM from BM_SP\n"
                                        "inner join (select TM,count(*) as SL from BM_SP where TM is not null group by TM "
                                        "having count(*)>1) T on BM_SP.TM=T.TM\n"
                                        "order by T.TM,BM"));
    bool first = true;
    while (r.next()) {
        if (first) {
            report << QString() << QStringLiteral("=>在[商品编码表]中[条码]重复的商品：");
            first = false;
        }
        report << QStringLiteral("商品编码：%1  商品名称：%2  商品条码：%3")
                      .arg(r.text(QStringLiteral("BM")), r.text(QStringLiteral("MC")), r.text(QStringLiteral("TM")));
    }
}

} // namespace core

TFormCheckError::TFormCheckError(db::Connection &connection, QWidget *parent)
    : QDialog(parent), m_c(connection)
{
    setObjectName(QStringLiteral("TFormCheckError"));
    setWindowTitle(QStringLiteral("商品资料检测"));
    auto *bar = new QToolBar(this);
    // Creates a button on the toolbar and connects its click. The object names match the member
    // names.
    const auto button = [&](const char *name, const QString &text, void (TFormCheckError::*slot)()) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    tbCheck = button("tbCheck", QStringLiteral("检验[&J]"), &TFormCheckError::tbCheckClick);
    tbPrint = button("tbPrint", QStringLiteral("打印[&P]"), &TFormCheckError::tbPrintClick);
    tbExit = button("tbExit", QStringLiteral("退出[&E]"), &TFormCheckError::tbExitClick);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(Memo1, 1);
    layout->addWidget(ProgressBar1);
    resize(640, 480);
}

void TFormCheckError::tbCheckClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Memo1->clear();
    QStringList report;
    QString failure;
    try {
        core::CheckGoodsData(m_c, report, [this](int position, int count) {
            ProgressBar1->setRange(1, qMax(1, count));
            ProgressBar1->setValue(position);
            // Lets the bar repaint during the check. User input is held back, so a second click
            // cannot start another check inside this one.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const db::DbError &e) {
        // The message is kept until the partial report is on screen and the cursor is back to
        // normal.
        failure = e.message();
    }
    Memo1->setPlainText(report.join(QLatin1Char('\n')));
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        ui::showWarning(this, failure);
        return;
    }
    ui::dialogs().message(this, {QStringLiteral("检测完成！"), QStringLiteral("提示："), ui::Icon::Information});
}

// Prints what Memo1 shows with the default printer settings and without asking first; the window
// title becomes the name of the print job.
void TFormCheckError::tbPrintClick()
{
    QPrinter printer;
    printer.setDocName(windowTitle());
    QTextDocument doc(Memo1->toPlainText());
    doc.print(&printer);
}
