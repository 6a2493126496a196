// The shell's small windows: the notice text "公告信息", the one-line input
// dialog, the about box, the tips window "日积月累" and the operation guide.
#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>

class QCheckBox;
namespace db { class Connection; }
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
namespace ui {
class NavigatorBar;
}
namespace db {
class Dataset;
class DatasetModel;
} // namespace db

namespace core {
// The notice text of the account set (GG_XTBL.MSG).
QString readNotice(db::Connection &c);
// Writes it in one unit.
void saveNotice(db::Connection &c, const QString &text);
} // namespace core

class TFormMsg : public QDialog {
    Q_OBJECT
public:
    explicit TFormMsg(QWidget *parent = nullptr);
    QPlainTextEdit *memo() const { return m_memo; }
public slots:
    void btSaveClick();
    void btClearClick();

private:
    QPlainTextEdit *m_memo = nullptr;
};

// Mode 1 masks the text; mode 2 shows OK alone, in the cancel button's place.
class TFormInputQuery : public QDialog {
    Q_OBJECT
public:
    TFormInputQuery(const QString &caption, const QString &prompt, const QString &text, int mode, QWidget *parent = nullptr);
    QString text() const;
    QLineEdit *edit() const { return m_edit; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLineEdit *m_edit = nullptr;
    QPushButton *m_cancel = nullptr;
};

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *parent = nullptr);
};

class TFormRjyl : public QWidget {
    Q_OBJECT
public:
    explicit TFormRjyl(QWidget *parent = nullptr);
    ~TFormRjyl() override;
    db::Dataset &rows() { return *m_rows; }
    QTableView *grid() const { return m_grid; }
    QPlainTextEdit *answer() const { return m_answer; }
public slots:
    void Refresh();
    void Append();
    void DeleteCurrent();
    // The navigator's edit, post and cancel of the current row.
    void Edit();
    void Post();
    void Cancel();

private:
    void post();
    void showAnswer();
    int currentRow() const;

    std::unique_ptr<db::Dataset> m_rows;
    db::DatasetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QPlainTextEdit *m_answer = nullptr;
    ui::NavigatorBar *m_navigator = nullptr;
    bool m_loading = false;
};

class TFormOperationGuide : public QDialog {
    Q_OBJECT
public:
    explicit TFormOperationGuide(QWidget *parent = nullptr);
    QCheckBox *dontShowAgain() const { return m_dontShow; }
    // Shows the page of step 1..10.
    void ShowStep(int step);
    int currentStep() const;
    QString pageCaption() const;

    void done(int r) override;

private:
    QStackedWidget *m_pages = nullptr;
    QLabel *m_pageCaption = nullptr;
    QCheckBox *m_dontShow = nullptr;
    QStringList m_buttons;
};
