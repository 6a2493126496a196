// The print format of one document kind or report: the file, preview,
// lines and copies, with browse and design; closing keeps the values.
#pragma once

#include "PrintFormatService.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class TFormPrintFormat_ALL : public QDialog {
    Q_OBJECT
public:
    TFormPrintFormat_ALL(QWidget *owner, const QString &code, const QString &group);

    queries::PrintFormatSetup &setup() { return m_setup; }
    queries::SetupValues shownValues() const;

    void btBrowseClick();
    void btDesignClick();
    // Keeps the values (also on Escape and the close box).
    void done(int r) override;

private:
    core::FormatGroup m_group;
    queries::PrintFormatSetup m_setup;
    QLineEdit *m_file = nullptr;
    QCheckBox *m_preview = nullptr;
    QLineEdit *m_rows = nullptr, *m_copies = nullptr;
    bool m_stored = false;
};

namespace queries {
// Opens the setup dialog modally (the data module's print-format entry).
void editPrintFormat(QWidget *parent, core::FormatGroup g, const QString &code);
} // namespace queries
