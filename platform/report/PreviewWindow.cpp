/*
 * Shows a laid-out document in a dialog where the user can page, zoom, print and export it. The
 * paging and zoom buttons end in showPage or setZoom, which bring the new value into range and
 * then call refresh, where label and image are updated. Printing and export paint from the
 * document again and do not use the screen image. showPreview wraps the dialog in a modal call,
 * while printDirect skips it altogether.
 */
#include "PreviewWindow.h"

#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <stdexcept>

namespace report {

PreviewWindow::PreviewWindow(Document doc, const QString &title, QWidget *parent, int copies)
    : QDialog(parent), m_doc(std::move(doc)), m_title(title), m_copies(copies)
{
    setObjectName(QStringLiteral("TFormReportPreview"));
    setWindowTitle(QStringLiteral("打印预览 - ") + title);
    auto *bar = new QHBoxLayout;
    const auto button = [&](const QString &name, const QString &text, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // Otherwise Enter could press one of these buttons, as push buttons in a dialog are
        // auto-default.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("btZoomIn"), QStringLiteral("放大"), [this] { setZoom(m_zoom * 1.25); });
    button(QStringLiteral("btZoomOut"), QStringLiteral("缩小"), [this] { setZoom(m_zoom / 1.25); });
    button(QStringLiteral("btFirst"), QStringLiteral("首页"), [this] { showPage(0); });
    button(QStringLiteral("btPrior"), QStringLiteral("上页"), [this] { showPage(m_page - 1); });
    button(QStringLiteral("btNext"), QStringLiteral("下页"), [this] { showPage(m_page + 1); });
    button(QStringLiteral("btLast"), QStringLiteral("末页"), [this] { showPage(m_doc.pageCount() - 1); });
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lbPage"));
    bar->addWidget(m_pageLabel);
    bar->addStretch();
    button(QStringLiteral("btPrint"), QStringLiteral("打印[&P]"), [this] { printClick(); });
    button(QStringLiteral("btPdf"), QStringLiteral("导出PDF"), [this] { pdfClick(); });
    button(QStringLiteral("btClose"), QStringLiteral("关闭[&C]"), [this] { reject(); });
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("lbImage"));
    // The scroll area takes ownership of the label, which was created without a parent.
    m_scroll->setWidget(m_image);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);
    resize(900, 1000);
    refresh();
}

void PreviewWindow::showPage(int page)
{
    // With 3 pages, index 3 becomes 2 and -1 becomes 0, so the paging buttons need no checks. The
    // inner max keeps the upper bound at 0 for an empty document, as clamp needs low ≤ high.
    m_page = std::clamp(page, 0, std::max(0, m_doc.pageCount() - 1));
    refresh();
}

void PreviewWindow::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    refresh();
}

void PreviewWindow::refresh()
{
    const int pages = m_doc.pageCount();
    m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(pages ? m_page + 1 : 0).arg(pages));
    // Without pages there is no index that pageImage could use.
    if (pages == 0) {
        m_image->clear();
        return;
    }
    // The page is painted anew at the zoomed resolution, 120 dpi at 1.25, so text stays sharp
    // instead of being stretched.
    m_image->setPixmap(QPixmap::fromImage(pageImage(m_doc, m_page, 96 * m_zoom)));
    m_image->adjustSize();
}

void PreviewWindow::printClick()
{
    QPrinter printer;
    printer.setCopyCount(m_copies);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, std::max(1, m_doc.pageCount()));
    if (ui::dialogs().runModal(dialog) != QDialog::Accepted)
        return;
    try {
        // The copy count is read back from the printer because the user may have changed it in the
        // dialog.
        printDocument(m_doc, printer, printer.copyCount());
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("打印"), QString::fromUtf8(e.what()));
    }
}

void PreviewWindow::pdfClick()
{
    const QString file = ui::dialogs().chooseFile(this, true, QStringLiteral("导出PDF"), QDir::homePath(),
                                                  QStringLiteral("PDF文件 (*.pdf)|*.pdf"), m_title + QStringLiteral(".pdf"));
    if (file.isEmpty())
        return;
    try {
        writePdf(m_doc, file);
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("导出PDF"), QString::fromUtf8(e.what()));
    }
}

void showPreview(QWidget *parent, const Document &doc, const QString &title, int copies)
{
    PreviewWindow w(doc, title, parent, copies);
    ui::dialogs().runModal(w);
}

// No page range is set, so the whole document prints. Failures reach the caller as exceptions.
void printDirect(const Document &doc, int copies)
{
    QPrinter printer;
    printDocument(doc, printer, copies);
}

} // namespace report
