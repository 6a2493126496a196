/*
 * A small SQL console: statements are typed in the upper pane and results collect in the lower
 * one. Enter or the run button leads to tbRunClick(), which classifies the text, requires the
 * admin login and a single statement, and then executes it on the main connection. Selected rows
 * are turned into text, padded into columns by formatConsoleResult() and appended to the output.
 * Opening and saving work on the upper pane and share m_file, the file it belongs to.
 */
#include "FxqForm.h"

#include "core/DMForm.h"
#include "platform/ui/Dialogs.h"

#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSqlField>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QVBoxLayout>

namespace zt {

// Decides by the first letters of the trimmed, lower-cased text. Whatever starts with none of the
// listed words counts as an expression, such as 1+2, which the run puts behind a "select".
ConsoleText classifyConsoleText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return ConsoleText::Empty;
    if (t.startsWith(QLatin1String("select")))
        return ConsoleText::Select;
    for (const char *w : {"update", "delete", "insert", "alter", "drop"})
        if (t.startsWith(QLatin1String(w)))
            return ConsoleText::Change;
    return ConsoleText::Expression;
}

// Scans character by character and steps over comments and quoted parts, so a ';' inside them ends
// nothing: "select ';' ; -- x" is one statement, "select 1; select 2" is two. Unclosed quotes are
// let through for the server to report.
bool isSingleStatement(const QString &text)
{
    const qsizetype n = text.size();
    bool ended = false; // a ';' was met: only blanks and comments may follow
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch.isSpace())
            continue;
        if (ch == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
            // Stops on the line break itself; the loop's ++i then moves past it.
            while (i < n && text.at(i) != u'\n')
                ++i;
            continue;
        }
        if (ch == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed comment swallows the rest of the text, and passes only if no ';' came
            // before it.
            if (end < 0)
                return !ended;
            // Lands on the closing '/', so the loop goes on right behind the comment.
            i = end + 1;
            continue;
        }
        // The first character after the ';' that is neither blank nor comment starts something
        // new, even if it is another ';'.
        if (ended)
            return false;
        if (ch == u';') {
            ended = true;
        } else if (ch == u'\'' || ch == u'"' || ch == u'`' || ch == u'[') {
            // E'..' texts take backslash escapes; a doubled quote is one quote.
            const QChar close = ch == u'[' ? QChar(u']') : ch;
            const bool escapes = ch == u'\'' && i > 0 && text.at(i - 1).toLower() == u'e';
            for (++i; i < n; ++i) {
                if (escapes && text.at(i) == u'\\') {
                    // Skips the escaped character, so the quote in E'it\'s' does not close the
                    // text.
                    ++i;
                } else if (text.at(i) == close) {
                    // In 'a''b' the first inner quote sees its twin and both are skipped. Square
                    // brackets have no such doubling here and end at the first ']'.
                    if (close != u']' && i + 1 < n && text.at(i + 1) == close)
                        ++i;
                    else
                        break;
                }
            }
        } else if (ch == u'$') {
            // $tag$ … $tag$ (a bare $1 is a parameter, not a quote).
            qsizetype j = i + 1;
            // For $a1$ this stops at the second '$' and the tag is "$a1$"; for $$ it stops at once
            // and the tag is "$$". For $1 the leading digit stops it with no '$' found, and the
            // scan simply goes on.
            while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == u'_') && !(j == i + 1 && text.at(j).isDigit()))
                ++j;
            if (j < n && text.at(j) == u'$') {
                const QString tag = text.mid(i, j - i + 1);
                const qsizetype end = text.indexOf(tag, j + 1);
                if (end < 0)
                    return true; // the server reports the open quote
                i = end + tag.size() - 1;
            }
        }
    }
    return true;
}

// Counts bytes in GBK, where a Chinese character takes two and an ASCII letter one. That matches
// the cells they fill in a fixed-width font, which QString::size() would not.
int gbkLength(const QString &text)
{
    QStringEncoder gbk("GBK");
    return int(QByteArray(gbk.encode(text)).size());
}

QStringList formatConsoleResult(const std::vector<ConsoleColumn> &columns, const std::vector<QStringList> &rows, int seconds)
{
    auto line = [&](const QStringList &cells) {
        QString out;
        // Runs over the columns, not the cells, so a short row is filled up with blanks.
        for (size_t i = 0; i < columns.size(); ++i) {
            const QString cell = i < size_t(cells.size()) ? cells.at(int(i)) : QString();
            // Pads to the width plus one separating blank: at width 10, "abc" gets 8 blanks and
            // "部门", four bytes, gets 7. A longer cell is not cut; it gets no blank and pushes the
            // rest of its line to the right.
            out += cell + QString(qMax(0, columns[i].width + 1 - gbkLength(cell)), QLatin1Char(' '));
        }
        return out;
    };
    QStringList titles;
    for (const ConsoleColumn &c : columns)
        titles << c.title;
    const QString header = line(titles);
    const QString dashes(gbkLength(header), QLatin1Char('-'));
    QStringList out{dashes, header, dashes};
    QString last = header;
    for (const QStringList &r : rows) {
        last = line(r);
        out << last;
    }
    // The closing rule follows the last line printed, which an overlong cell can make longer than
    // the header. Without rows it follows the header.
    out << QString(gbkLength(last), QLatin1Char('-'));
    out << QStringLiteral("本次查询耗时%1秒,共%2条记录").arg(seconds).arg(rows.size());
    return out;
}

} // namespace zt

namespace {

// Texts use the length the driver reports for the field; without one they fall to the default of
// 20. The other widths depend on the type alone.
int displayWidth(const QSqlField &f)
{
    if (f.length() > 0 && f.metaType().id() == QMetaType::QString)
        return f.length();
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return 10;
    case QMetaType::Double:
        return 15;
    case QMetaType::QDate:
        return 10;
    case QMetaType::QDateTime:
        // The length of yyyy-MM-dd HH:mm:ss, the format cellText() writes.
        return 19;
    default:
        return 20;
    }
}

QString cellText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // 15 digits hide binary rounding: 0.1 shows as 0.1, where 17 digits would give
    // 0.10000000000000001.
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QPushButton *tool(QWidget *parent, QHBoxLayout *bar, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus); // the pane that had the focus keeps it
    bar->addWidget(b);
    return b;
}

} // namespace

TFormFxq::TFormFxq(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormFxq"));
    setWindowTitle(QStringLiteral("迷你分析器"));
    // Closing destroys the window, so it must be created with new and no pointer to it may be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *top = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    QPushButton *open = tool(this, bar, QStringLiteral("打开[&O]"), "tbOpen");
    QPushButton *save = tool(this, bar, QStringLiteral("保存[&S]"), "tbSave");
    QPushButton *run = tool(this, bar, QStringLiteral("执行[&R]"), "tbRun");
    QPushButton *del = tool(this, bar, QStringLiteral("删除[&D]"), "tbDelete");
    QPushButton *exit = tool(this, bar, QStringLiteral("退出[&E]"), "tbExit");
    bar->addStretch();
    top->addLayout(bar);
    auto *split = new QSplitter(Qt::Vertical, this);
    m_input = new QPlainTextEdit(split);
    m_input->setObjectName(QStringLiteral("Memo1"));
    m_output = new QPlainTextEdit(split);
    m_output->setObjectName(QStringLiteral("Memo2"));
    // Wrapped lines would break the columns, which also need the fixed font set below.
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    split->setStretchFactor(1, 3);
    top->addWidget(split);
    // The statement pane takes the focus whenever the window does.
    setFocusProxy(m_input);
    // The panes receive keys before the window does, so without the filter Enter would put a line
    // break into the statement.
    m_input->installEventFilter(this);
    m_output->installEventFilter(this);
    connect(open, &QPushButton::clicked, this, &TFormFxq::tbOpenClick);
    connect(save, &QPushButton::clicked, this, &TFormFxq::tbSaveClick);
    connect(run, &QPushButton::clicked, this, &TFormFxq::tbRunClick);
    connect(del, &QPushButton::clicked, this, &TFormFxq::tbDeleteClick);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

// Sees the keys of both panes. Returning true consumes Enter, the main or the keypad one; other
// keys reach the editor unchanged.
bool TFormFxq::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tbRunClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gets the keys the focused child did not use, which is how Escape closes the window.
void TFormFxq::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        tbRunClick();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Puts one blank line between results and rewrites the whole pane, so earlier results stay above
// the new one.
void TFormFxq::append(const QStringList &lines)
{
    QString text = m_output->toPlainText();
    if (!text.isEmpty())
        text += QStringLiteral("\n\n");
    m_output->setPlainText(text + lines.join(QLatin1Char('\n')));
}

// The checks run in order: blank text ends quietly, then the login name is compared without regard
// to case, then the statement count. Nothing reaches the database before all three have passed,
// and a database error shows one general message.
void TFormFxq::tbRunClick()
{
    const QString text = m_input->toPlainText();
    const zt::ConsoleText kind = zt::classifyConsoleText(text);
    if (kind == zt::ConsoleText::Empty)
        return;
    TFormDM &dm = DM();
    if (dm.Login.LoginName.toLower() != QLatin1String("admin")) {
        ui::showWarning(this, QStringLiteral("您不是[系统管理员]，不能执行此项操作！"));
        return;
    }
    db::Connection &c = dm.MainConnection;
    // One statement per run on both kinds.
    if (!zt::isSingleStatement(text)) {
        ui::showWarning(this, QStringLiteral("命令有误！"));
        return;
    }
    try {
        const QDateTime started = QDateTime::currentDateTime();
        if (kind == zt::ConsoleText::Change) {
            c.exec(text);
            const qint64 seconds = started.secsTo(QDateTime::currentDateTime());
            ui::showInfo(this, QStringLiteral("操作成功(耗时%1秒)！").arg(seconds));
            return;
        }
        if (kind == zt::ConsoleText::Expression) {
            // For the text 1+2 this runs "select 1+2" and appends "1+2=3".
            append({text.trimmed() + QLatin1Char('=') + cellText(c.scalar(QStringLiteral("select ") + text))});
            return;
        }
        db::Rows r = c.query(text);
        std::vector<QStringList> rows;
        while (r.next()) {
            QStringList cells;
            for (int i = 0; i < r.columnCount(); ++i)
                cells << cellText(r.value(i));
            rows.push_back(cells);
        }
        // Tested before anything is appended, so an empty result only brings a message and leaves
        // the output as it was.
        if (rows.empty()) {
            ui::showInfo(this, QStringLiteral("无符合条件的数据！"));
            return;
        }
        std::vector<zt::ConsoleColumn> columns;
        const QSqlRecord rec = r.record();
        for (int i = 0; i < rec.count(); ++i)
            columns.push_back({rec.fieldName(i), displayWidth(rec.field(i))});
        append(zt::formatConsoleResult(columns, rows, int(started.secsTo(QDateTime::currentDateTime()))));
    } catch (const db::DbError &) {
        ui::showWarning(this, QStringLiteral("命令有误！"));
    }
}

// Clears the pane that has the focus, or the output when the input does not have it. This relies
// on the buttons not taking the focus when clicked.
void TFormFxq::tbDeleteClick()
{
    (m_input->hasFocus() ? m_input : m_output)->clear();
}

void TFormFxq::tbOpenClick()
{
    const QString file = ui::dialogs().chooseFile(this, false, QStringLiteral("打开"), DM().programFolder(),
                                                  QStringLiteral("文本文件 (*.txt)|*.txt"), QString());
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ui::showWarning(this, QStringLiteral("文件[") + file + QStringLiteral("]无法打开！"));
        return;
    }
    m_input->setPlainText(QString::fromUtf8(f.readAll()));
    // Set only after a successful read, so a failed open leaves the next save with the earlier
    // file.
    m_file = file;
}

void TFormFxq::tbSaveClick()
{
    // Asks for a name only while none is known; after an open or a first save, the same file is
    // overwritten without a question.
    if (m_file.isEmpty()) {
        QString file = ui::dialogs().chooseFile(this, true, QStringLiteral("保存为"), DM().programFolder(),
                                                QStringLiteral("文本文件 (*.txt)|*.txt"), QString());
        if (file.isEmpty())
            return;
        if (!file.contains(QLatin1Char('.')))
            file += QStringLiteral(".txt");
        m_file = file;
    }
    QFile f(m_file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ui::showWarning(this, QStringLiteral("文件[") + m_file + QStringLiteral("]无法写入！"));
        return;
    }
    f.write(m_input->toPlainText().toUtf8());
}
