// TFormPosMain: the point of sale's main window, shown modally after the
// login. Ten numbered buttons open the counter windows (each modal, each
// under its menu right); a button whose window no linked library provides
// stays visible and disabled. Closing it ends the program.
#pragma once

#include <QDialog>

class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;

class TFormPosMain : public QDialog {
    Q_OBJECT
public:
    explicit TFormPosMain(QWidget *parent = nullptr);

    // Status bar, birthday reminder and the log row "进入系统(前台)".
    void ShowSystemInfo();
    // True when the operator is refused the menu right (the message shown).
    bool CheckRight(const QString &code, const QString &caption);
    // Runs the button of the number, right check included.
    void runButton(int key);

    QPushButton *button(int key) const;
    QString panelText(int panel) const;
    QMenu *popupMenu() const { return PopupMenu1; }

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn0Click();
    void MXB_DJClick();
    void MXB_SPClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void done(int result) override;

private:
    void FormClose();
    // Opens a registered window modally; its result.
    int openModal(const QString &code);

    QPushButton *m_buttons[10] = {};
    QLabel *m_panels[4] = {};
    QStatusBar *StatusBar1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    bool m_closed = false;
};
