// TFormSetupPosCS "参数配置": the counter's machine settings (input method,
// default settlement method, the five counter options, cash drawer,
// customer display, card reader) written to Default.ini. The drawer test
// tries the shown port and code without writing them; closing reloads the
// settings from the file, so a value only tried is dropped again.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ini {
class IniFile;
}

namespace pos {
// The counter options of [POS] with their captions and defaults.
struct CounterOption {
    const char *key;
    const char *caption;
    bool def;
};
const std::vector<CounterOption> &counterOptions();
// The kick codes offered for [Public] QXSTR.
const QStringList &drawerKickCodes();
const QStringList &drawerPorts();
// The input methods this machine has for Qt programs (platform input
// contexts), with none first; the setting is only stored.
QStringList installedInputMethods();
} // namespace pos

class TFormSetupPosCS : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetupPosCS(QWidget *parent = nullptr);
    ~TFormSetupPosCS() override;

    QComboBox *ComboBox_srf = nullptr, *DBLookupComboboxEh_JSFS = nullptr, *ComboBox_QX_FS = nullptr,
              *ComboBox_QX_BTL = nullptr, *ComboBox_QX_KZF = nullptr, *ComboBox_GX_XH = nullptr,
              *ComboBox_GX_DK = nullptr, *ComboBox_Card_XH = nullptr, *ComboBox_Card_DK = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr,
              *CheckBox5 = nullptr;
    QLabel *st_jsfsmc = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn_Test = nullptr, *BitBtn2 = nullptr;

public slots:
    void BitBtn1Click();
    void BitBtn_TestClick();
    void DBLookupComboboxEh_JSFSKeyValueChanged();

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void FormCreate();
    void FormClose();
    QCheckBox *optionBox(int i) const;
    bool m_closed = false;
};
