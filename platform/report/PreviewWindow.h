// The print preview: pages at a chosen zoom, paging, printing and PDF export.
#pragma once

#include "Renderer.h"

#include <QDialog>

class QLabel;
class QScrollArea;

namespace report {

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(Document doc, const QString &title, QWidget *parent = nullptr, int copies = 1);

    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }
    const Document &document() const { return m_doc; }

    void showPage(int page);
    void setZoom(double zoom);
    void printClick();
    void pdfClick();

private:
    void refresh();

    Document m_doc;
    QString m_title;
    int m_copies;
    int m_page = 0;
    double m_zoom = 1.0;
    QLabel *m_image = nullptr;
    QLabel *m_pageLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
};

// Shows the preview modally (through the dialog layer).
void showPreview(QWidget *parent, const Document &doc, const QString &title, int copies = 1);
// Prints every page on the default printer without a dialog.
void printDirect(const Document &doc, int copies = 1);

} // namespace report
