// "迷你分析器": a small SQL console on the connected account set for the
// administrator, with a fixed-width text result (widths in GBK bytes).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QPlainTextEdit;

namespace zt {

enum class ConsoleText { Empty, Select, Change, Expression };
ConsoleText classifyConsoleText(const QString &text);
// True when the text holds at most one statement: a ';' outside quotes,
// quoted names, comments and dollar quotes may only end it. PostgreSQL
// would run every statement of a text sent as it is; SQLite refuses them.
bool isSingleStatement(const QString &text);

struct ConsoleColumn {
    QString title;
    int width = 0; // display width in GBK bytes
};
// The lines a select writes: header between two dashed lines, one line per
// row, a dashed line and the count. Each cell is padded with blanks to its
// column's width + 1; a wider one is written whole.
QStringList formatConsoleResult(const std::vector<ConsoleColumn> &columns, const std::vector<QStringList> &rows, int seconds);
// Length of a text in GBK bytes.
int gbkLength(const QString &text);

} // namespace zt

class TFormFxq : public QWidget {
    Q_OBJECT
public:
    explicit TFormFxq(QWidget *parent = nullptr);

    QPlainTextEdit *input() const { return m_input; }
    QPlainTextEdit *output() const { return m_output; }
    void tbRunClick();
    void tbDeleteClick();
    void tbOpenClick();
    void tbSaveClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void append(const QStringList &lines);

    QPlainTextEdit *m_input = nullptr;
    QPlainTextEdit *m_output = nullptr;
    QString m_file;
};
