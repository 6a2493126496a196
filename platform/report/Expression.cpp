/*
 * Expands template text in two stages: compiled() cuts a text into literal pieces and bracketed
 * expressions, Parser turns each expression into a tree of Node, and eval walks that tree against
 * the caller's EvalContext. Trees depend on the source string alone, so they are cached by it and
 * reused while rows, scopes and pages change. A syntax error throws out of Parser; expand() ends
 * up printing the brackets as text, while evaluate() and check() pass the exception on.
 */
#include "Expression.h"

#include "platform/text/Decimal.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace report {

// Case is ignored, and of names differing only in case the first wins.
int DataSource::fieldIndex(const QString &name) const
{
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString displayText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Negative zero compares equal to 0 and is replaced, so "-0" is not printed. The 'f'
        // format keeps large values out of exponent form.
        return QString::number(d == 0 ? 0.0 : d, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return v.toString();
    }
}

// Only two things in the pattern matter: how many characters follow the first dot, and whether
// there is a comma. '#,##0.00' turns 1234.5 into 1,234.50.
QString formatNumber(double v, const QString &pattern)
{
    const int dot = pattern.indexOf(QLatin1Char('.'));
    const int places = dot < 0 ? 0 : int(pattern.size() - dot - 1);
    const bool grouping = pattern.contains(QLatin1Char(','));
    const double r = text::roundHalfAway(v, places);
    QString s = QString::number(r, 'f', places);
    if (grouping) {
        QLocale c = QLocale::c();
        // The C locale leaves out group separators by default; resetting the options turns them
        // on.
        c.setNumberOptions(QLocale::DefaultNumberOptions);
        s = c.toString(r, 'f', places);
    }
    return s;
}

namespace {

enum class Op { Number, String, Name, Neg, Add, Sub, Mul, Div, Call, Page, TotalPages, Line };

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::LongLong:
    case QMetaType::UInt: case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Text that is not wholly a number counts as 0: " 12 " gives 12, "12 kg" and empty text give 0.
double toNumber(const QVariant &v)
{
    if (isNumeric(v))
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

} // namespace

// The op decides which members count: Neg has one argument and the arithmetic ops two, Call keeps
// its upper-case function name in value, and Name fills field, with table set only for dotted
// names.
struct Node {
    Op op = Op::Number;
    QVariant value;   // literal, or the name text
    QString table;    // "SQL_MX", "SQL_ZB" or another table for dotted names
    QString field;
    std::vector<std::shared_ptr<Node>> args;
};

namespace {

// Recursive descent, one method per precedence level from additive() down to primary(), all
// advancing m_i. 1+2*3 becomes Add(1, Mul(2, 3)) because multiplicative() takes the product before
// additive() sees it.
class Parser {
public:
    explicit Parser(const QString &s) : m_s(s) {}

    std::shared_ptr<Node> parseAll()
    {
        auto n = additive();
        // Only spaces may remain here, so "1 2" is an error and not a silent 1.
        skip();
        if (m_i < m_s.size())
            fail(QStringLiteral("多余的字符"));
        return n;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw std::runtime_error(QStringLiteral("表达式[%1]有误：%2").arg(m_s, why).toStdString());
    }
    void skip()
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
    }
    // Leading spaces are consumed even when the character does not match.
    bool eat(QChar c)
    {
        skip();
        if (m_i < m_s.size() && m_s.at(m_i) == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    static std::shared_ptr<Node> binary(Op op, std::shared_ptr<Node> a, std::shared_ptr<Node> b)
    {
        auto n = std::make_shared<Node>();
        n->op = op;
        n->args = {std::move(a), std::move(b)};
        return n;
    }
    std::shared_ptr<Node> additive()
    {
        auto n = multiplicative();
        // Looping with n as the left operand makes operators left-associative: 10-3-2 is (10-3)-2
        // = 5.
        for (;;) {
            if (eat(QLatin1Char('+')))
                n = binary(Op::Add, n, multiplicative());
            else if (eat(QLatin1Char('-')))
                n = binary(Op::Sub, n, multiplicative());
            else
                return n;
        }
    }
    std::shared_ptr<Node> multiplicative()
    {
        auto n = unary();
        for (;;) {
            if (eat(QLatin1Char('*')))
                n = binary(Op::Mul, n, unary());
            else if (eat(QLatin1Char('/')))
                n = binary(Op::Div, n, unary());
            else
                return n;
        }
    }
    std::shared_ptr<Node> unary()
    {
        // The minus binds tighter than * and /, and the recursion accepts it after an operator, as
        // in 2*-3, or repeated.
        if (eat(QLatin1Char('-'))) {
            auto n = std::make_shared<Node>();
            n->op = Op::Neg;
            n->args = {unary()};
            return n;
        }
        return primary();
    }
    // Expects the opening quote to be consumed already. A doubled quote stands for one, so 'it''s'
    // yields it's.
    QString quoted(QChar q)
    {
        QString out;
        for (;;) {
            if (m_i >= m_s.size())
                fail(QStringLiteral("引号不配对"));
            const QChar c = m_s.at(m_i++);
            if (c == q) {
                if (m_i < m_s.size() && m_s.at(m_i) == q) {
                    out += q;
                    ++m_i;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }
    static bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
    std::shared_ptr<Node> primary()
    {
        skip();
        if (m_i >= m_s.size())
            fail(QStringLiteral("缺少内容"));
        auto n = std::make_shared<Node>();
        const QChar c = m_s.at(m_i);
        if (c == QLatin1Char('(')) {
            ++m_i;
            n = additive();
            if (!eat(QLatin1Char(')')))
                fail(QStringLiteral("括号不配对"));
            return n;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++m_i;
            n->op = Op::String;
            n->value = quoted(c);
            return n;
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            const int start = m_i;
            while (m_i < m_s.size() && (m_s.at(m_i).isDigit() || m_s.at(m_i) == QLatin1Char('.')))
                ++m_i;
            bool ok = false;
            n->op = Op::Number;
            n->value = m_s.mid(start, m_i - start).toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("数字有误"));
            return n;
        }
        if (!identChar(c))
            fail(QStringLiteral("无法识别的字符 ") + c);
        const int start = m_i;
        while (m_i < m_s.size() && identChar(m_s.at(m_i)))
            ++m_i;
        const QString ident = m_s.mid(start, m_i - start);
        // The # must touch the name; "PAGE #" would parse as a name with leftover text and fail.
        if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('#')) {
            ++m_i;
            const QString up = ident.toUpper();
            if (up == QLatin1String("PAGE"))
                n->op = Op::Page;
            else if (up == QLatin1String("TOTALPAGES"))
                n->op = Op::TotalPages;
            else if (up == QLatin1String("LINE"))
                n->op = Op::Line;
            else
                fail(QStringLiteral("未知的系统变量 ") + ident + QLatin1Char('#'));
            return n;
        }
        // This eat() also skips spaces when no parenthesis follows, so a space before the dot of a
        // dotted name is accepted.
        if (eat(QLatin1Char('('))) {
            n->op = Op::Call;
            n->value = ident.toUpper();
            skip();
            if (!eat(QLatin1Char(')'))) {
                do
                    n->args.push_back(additive());
                while (eat(QLatin1Char(',')));
                if (!eat(QLatin1Char(')')))
                    fail(QStringLiteral("括号不配对"));
            }
            static const QStringList known{QStringLiteral("SUM"), QStringLiteral("COUNT"), QStringLiteral("AVG"),
                                           QStringLiteral("MIN"), QStringLiteral("MAX"), QStringLiteral("FORMAT"),
                                           QStringLiteral("ROUND")};
            // Only the function name is checked; argument counts are left to aggregate(), which
            // returns null when too few are given.
            if (!known.contains(n->value.toString()))
                fail(QStringLiteral("未知的函数 ") + ident);
            return n;
        }
        n->op = Op::Name;
        if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('.')) {
            ++m_i;
            QString field;
            if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('"')) {
                ++m_i;
                field = quoted(QLatin1Char('"'));
            } else {
                const int fs = m_i;
                while (m_i < m_s.size() && identChar(m_s.at(m_i)))
                    ++m_i;
                field = m_s.mid(fs, m_i - fs);
            }
            if (field.isEmpty())
                fail(QStringLiteral("缺少字段名"));
            n->table = ident.toUpper();
            n->field = field;
            // Rebuilt with quotes so the variable callback gets one spelling: T.DH and T."DH" both
            // arrive as T."DH". The table part keeps its typed case here, unlike n->table.
            n->value = ident + QStringLiteral(".\"") + field + QLatin1Char('"');
        } else {
            n->field = ident;
            n->value = ident;
        }
        return n;
    }

    // A reference, so the string must outlive the parser.
    const QString &m_s;
    int m_i = 0;
};

// Sets found only when both row and column exist. A null cell still counts as found, which lets
// the caller tell it from a missing field.
QVariant fieldOf(const DataSource *src, int row, const QString &field, bool *found)
{
    if (!src || row < 0 || row >= src->rowCount())
        return {};
    const int f = src->fieldIndex(field);
    if (f < 0)
        return {};
    *found = true;
    return src->value(row, f);
}

QVariant eval(const Node &n, const EvalContext &ctx);

QVariant aggregate(const Node &n, const EvalContext &ctx)
{
    const QString fn = n.value.toString();
    if (fn == QLatin1String("FORMAT")) {
        if (n.args.size() != 2)
            return {};
        const QVariant v = eval(*n.args[0], ctx);
        const QString pattern = eval(*n.args[1], ctx).toString();
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return v.toDateTime().toString(pattern);
        // A y or d in the pattern marks text as a date. "2024-03-05" fails the 19-character
        // date-time form and is then read as a plain date; unreadable text gives an empty string.
        if (pattern.contains(QLatin1Char('y')) || pattern.contains(QLatin1Char('d'))) {
            const QDateTime dt = QDateTime::fromString(v.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const QDate d = dt.isValid() ? dt.date() : QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
            return dt.isValid() ? dt.toString(pattern) : d.toString(pattern);
        }
        // Blank values print as nothing instead of 0.00.
        if (v.isNull() || (!isNumeric(v) && v.toString().trimmed().isEmpty()))
            return QString();
        return formatNumber(toNumber(v), pattern);
    }
    if (fn == QLatin1String("ROUND")) {
        if (n.args.empty())
            return {};
        const int places = n.args.size() > 1 ? int(toNumber(eval(*n.args[1], ctx))) : 0;
        // Two places build the pattern "0.00"; zero or negative places round to a whole number.
        // The formatted text is read back so the result stays numeric.
        return formatNumber(toNumber(eval(*n.args[0], ctx)), places > 0 ? QStringLiteral("0.") + QString(places, QLatin1Char('0')) : QStringLiteral("0")).toDouble();
    }
    // scopeEnd is exclusive. COUNT ignores its arguments and counts lines, blank values included.
    const int count = std::max(0, ctx.scopeEnd - ctx.scopeBegin);
    if (fn == QLatin1String("COUNT"))
        return count;
    if (n.args.empty())
        return {};
    // Only the row changes in the copy, so the argument is evaluated afresh for each line in
    // scope. Blank values enter as 0: for 4, blank and 8, AVG is 4 and MIN is 0.
    EvalContext rowCtx = ctx;
    double sum = 0, lo = 0, hi = 0;
    for (int r = ctx.scopeBegin; r < ctx.scopeEnd; ++r) {
        rowCtx.row = r;
        const double v = toNumber(eval(*n.args[0], rowCtx));
        sum += v;
        // The first line seeds both bounds; starting from 0 would make MIN of positive values 0.
        // An empty scope leaves 0.
        lo = r == ctx.scopeBegin ? v : std::min(lo, v);
        hi = r == ctx.scopeBegin ? v : std::max(hi, v);
    }
    if (fn == QLatin1String("SUM"))
        return sum;
    if (fn == QLatin1String("AVG"))
        return count ? sum / count : 0.0;
    return fn == QLatin1String("MIN") ? lo : hi;
}

QVariant arith(Op op, const QVariant &a, const QVariant &b)
{
    // Addition needs both sides numeric by type; otherwise it joins text, so '1'+2 gives "12"
    // while '3'*2 gives 6. A null side joins as empty text.
    if (op == Op::Add && !(isNumeric(a) && isNumeric(b)))
        return displayText(a) + displayText(b);
    const double x = toNumber(a), y = toNumber(b);
    switch (op) {
    case Op::Add: return x + y;
    case Op::Sub: return x - y;
    case Op::Mul: return x * y;
    // Division by zero yields 0, keeping infinity and NaN off the page.
    default: return y == 0 ? 0.0 : x / y;
    }
}

QVariant eval(const Node &n, const EvalContext &ctx)
{
    switch (n.op) {
    case Op::Number:
    case Op::String:
        return n.value;
    case Op::Page:
        return ctx.page;
    case Op::TotalPages:
        // This is text, not a number, so + joins to it and other arithmetic takes it as 0.
        return totalPagesMark();
    case Op::Line:
        // Rows count from 0, so the first line prints 1 and a row of -1 prints 0.
        return ctx.row + 1;
    case Op::Neg:
        return -toNumber(eval(*n.args[0], ctx));
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Div:
        return arith(n.op, eval(*n.args[0], ctx), eval(*n.args[1], ctx));
    case Op::Call:
        return aggregate(n, ctx);
    case Op::Name: {
        bool found = false;
        if (n.table == QLatin1String("SQL_MX") || n.table == QLatin1String("MX"))
            return fieldOf(ctx.lines, ctx.row, n.field, &found);
        if (n.table == QLatin1String("SQL_ZB") || n.table == QLatin1String("ZB"))
            return fieldOf(ctx.header, 0, n.field, &found);
        // Variables come before untabled fields and can hide a field of the same name; the line
        // and header tables above never reach the callback.
        if (ctx.variable) {
            if (std::optional<QString> v = ctx.variable(n.value.toString(), ctx.row))
                return *v;
        }
        if (!n.table.isEmpty())
            return {};
        QVariant v = fieldOf(ctx.lines, ctx.row, n.field, &found);
        // Tests found, not null, so an empty cell in the line is not replaced by a header field of
        // the same name.
        if (found)
            return v;
        return fieldOf(ctx.header, 0, n.field, &found);
    }
    }
    return {};
}

} // namespace

struct Evaluator::Compiled {
    // The literal comes before the expression: "No [ID] x" gives {"No ", ID} and {" x", null}.
    struct Part { QString literal; std::shared_ptr<Node> expr; };
    std::vector<Part> parts;
};

Evaluator::Evaluator() = default;
Evaluator::~Evaluator() = default;

// The returned object is owned by a shared_ptr in the cache, so the reference survives later
// inserts that rehash the table.
const Evaluator::Compiled &Evaluator::compiled(const QString &text)
{
    auto it = m_cache.constFind(text);
    if (it != m_cache.constEnd())
        return **it;
    auto c = std::make_shared<Compiled>();
    int pos = 0;
    QString literal;
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), pos);
        const bool escaped = open >= 0 && open + 1 < text.size() && text.at(open + 1) == QLatin1Char('[');
        // For "[[" close is set to open, so an escape with no "]" after it is not mistaken for an
        // unclosed bracket.
        const int close = open < 0 || escaped ? open : text.indexOf(QLatin1Char(']'), open + 1);
        if (open < 0 || close < 0) {
            literal += text.mid(pos);
            break;
        }
        literal += text.mid(pos, open - pos);
        if (open + 1 < text.size() && text.at(open + 1) == QLatin1Char('[')) {
            literal += QLatin1Char('[');
            pos = open + 2;
            continue;
        }
        const QString inner = text.mid(open + 1, close - open - 1);
        try {
            // Parsing comes before the push and the clear, so on failure the pending literal is
            // intact and the bracketed text is appended to it.
            auto node = Parser(inner).parseAll();
            c->parts.push_back({literal, node});
            literal.clear();
        } catch (const std::runtime_error &) {
            // Text that merely holds brackets prints as it stands.
            literal += text.mid(open, close - open + 1);
        }
        pos = close + 1;
    }
    if (!literal.isEmpty())
        c->parts.push_back({literal, nullptr});
    return **m_cache.insert(text, c);
}

QString Evaluator::expand(const QString &text, const EvalContext &ctx)
{
    QString out;
    for (const Compiled::Part &p : compiled(text).parts) {
        out += p.literal;
        if (p.expr)
            out += displayText(eval(*p.expr, ctx));
    }
    return out;
}

QVariant Evaluator::evaluate(const QString &expression, const EvalContext &ctx)
{
    auto it = m_exprCache.constFind(expression);
    // Parsing finishes before the insert, so a bad expression throws without leaving a cache
    // entry.
    if (it == m_exprCache.constEnd())
        it = m_exprCache.insert(expression, Parser(expression).parseAll());
    return eval(**it, ctx);
}

// Only "[" needs doubling, since a "]" outside an expression is plain text: a[b] becomes a[[b] and
// expands back to a[b].
QString literalText(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('['), QStringLiteral("[["));
}

// Covers syntax and function names only; unknown fields and wrong argument counts pass.
void Evaluator::check(const QString &expression)
{
    Parser(expression).parseAll();
}

} // namespace report
