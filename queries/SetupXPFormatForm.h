// The receipt-printer format editor: the port, the blank lines before and
// after, the paper cut and the three areas of template lines of one .qvf file.
#pragma once

#include "platform/ini/IniFile.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class TFormSetupXPFormat : public QDialog {
    Q_OBJECT
public:
    TFormSetupXPFormat(QWidget *owner, const QString &fileName);
    ~TFormSetupXPFormat() override;

    void btSaveClick();

    // The lines of a text area as the file counts them.
    static QStringList areaLines(const QString &text);

private:
    void load();

    std::unique_ptr<ini::IniFile> m_ini;
    QComboBox *m_port = nullptr;
    QLineEdit *m_before = nullptr, *m_after = nullptr;
    QCheckBox *m_cut = nullptr;
    QPlainTextEdit *m_title = nullptr, *m_data = nullptr, *m_footer = nullptr;
};
