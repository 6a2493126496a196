// "账套启用状态设置": enables the account set (the books start) or cancels
// the enabling, with the accounting year and first month.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TFormZT_QY : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_QY(QWidget *parent = nullptr);

    void loadState();
    // True when the change was written.
    bool btActionClick();
    bool shownEnabled() const { return m_enabled; }

private:
    QTabWidget *m_tabs = nullptr;
    QLabel *m_state = nullptr;
    QSpinBox *m_year = nullptr;
    QSpinBox *m_firstMonth = nullptr;
    QSpinBox *m_currentMonth = nullptr;
    QPushButton *m_action = nullptr;
    bool m_enabled = false;
};
