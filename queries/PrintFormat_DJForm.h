// The catalogue windows of the global print formats: every document kind
// (TFormPrintFormat_DJ) or report (TFormPrintFormat_BB) with its format
// file, preview and, for documents, copies and lines per page.
#pragma once

#include "core/PrintFormats.h"
#include "platform/db/Dataset.h"
#include "platform/db/DatasetModel.h"

#include <QWidget>
#include <memory>

class QTableView;

class PrintFormatCatalogue : public QWidget {
    Q_OBJECT
public:
    PrintFormatCatalogue(QWidget *parent, core::FormatGroup g);

    db::Dataset &rows() { return *m_rows; }
    QTableView *grid() const { return m_grid; }
    int currentRow() const;
    void setCurrentRow(int row);

    void btBrowseClick();
    void btDesignClick();
    void btSaveClick();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    QString rowFullName(int row) const;

    core::FormatGroup m_group;
    std::unique_ptr<db::Dataset> m_rows;
    db::DatasetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
};

class TFormPrintFormat_DJ : public PrintFormatCatalogue {
    Q_OBJECT
public:
    explicit TFormPrintFormat_DJ(QWidget *owner = nullptr);
};

class TFormPrintFormat_BB : public PrintFormatCatalogue {
    Q_OBJECT
public:
    explicit TFormPrintFormat_BB(QWidget *owner = nullptr);
};
