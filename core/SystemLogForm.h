// The system log viewer "系统日志" over GG_LOG: a day range, a local filter
// by field, and the clearing of the whole log.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableView;
class QSortFilterProxyModel;
namespace db {
class Connection;
class Dataset;
class DatasetModel;
} // namespace db

namespace core {

// Filter fields in list order: 全部, 员工编码, 员工名称, 操作内容, 计算机名称, 计算机IP.
enum class LogField { All, Code, Name, Content, Computer, Address };

struct LogRow {
    QString code, name, content, computer, address;
};
// The local filter: the staff code matches as a prefix, the other fields
// anywhere, ignoring case; 全部 matches any of the five; empty text matches all.
bool logRowMatches(const LogRow &row, LogField field, const QString &text);

// The rows of the days from..to (whole days), newest first.
void loadLog(db::Dataset &rows, const QDate &from, const QDate &to);
void clearLog(db::Connection &c);

} // namespace core

class TFormSystemLog : public QWidget {
    Q_OBJECT
public:
    explicit TFormSystemLog(QWidget *parent = nullptr);
    ~TFormSystemLog() override;

    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    QComboBox *filterField() const { return m_field; }
    QLineEdit *filterText() const { return m_text; }
    QTableView *grid() const { return m_grid; }
    bool isOpen() const { return m_open; }

public slots:
    void btHZClick();
    void btPrintClick();
    void btExportClick();
    void btClearClick();
    void ApplyFilter();

private:
    std::unique_ptr<db::Dataset> m_rows;
    db::DatasetModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_field = nullptr;
    QLineEdit *m_text = nullptr;
    QTableView *m_grid = nullptr;
    bool m_open = false;
    QString m_fromText, m_toText; // the range of the last 汇总
};
