// "商品资料检测": goods codes that documents and stock tables still use but
// the goods table no longer holds, and barcodes several goods share,
// written as a plain-text report. Nothing in the database changes.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace db {
class Connection;
}

namespace core {

// The report lines; progress(position, count) follows the tables checked.
// A database error ends the check: `report` keeps what it holds so far.
void CheckGoodsData(db::Connection &c, QStringList &report,
                    const std::function<void(int position, int count)> &progress = {});

} // namespace core

class TFormCheckError : public QDialog {
    Q_OBJECT
public:
    TFormCheckError(db::Connection &connection, QWidget *parent = nullptr);

    void tbCheckClick();
    void tbPrintClick();
    void tbExitClick() { reject(); }

    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QToolButton *tbCheck = nullptr;
    QToolButton *tbPrint = nullptr;
    QToolButton *tbExit = nullptr;

private:
    db::Connection &m_c;
};
