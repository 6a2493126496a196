// The back office's main window. For now it carries the caption with the
// account set and the operator; its menu and navigator come with their own
// windows.
#pragma once

#include <QMainWindow>

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    void ShowLoginInfo();

protected:
    void closeEvent(QCloseEvent *e) override;
};
