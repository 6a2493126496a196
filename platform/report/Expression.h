// The closed expression language of templates. A text holds literal parts and
// expressions in brackets; an expression is a field (SPMC, SQL_MX."SPMC",
// SQL_ZB."ID"), a variable answered by the caller (TITLE, BM_WLDW."DH"),
// a number or 'text', arithmetic (+ - * /, + joins texts), the page numbers
// PAGE# and TOTALPAGES#, "[[" for a literal bracket, the line number LINE#, and the functions SUM, COUNT,
// AVG, MIN, MAX over the lines of the current group or report, FORMAT(value,
// '0.00' | '#,##0.00' | 'yyyy-MM-dd') and ROUND(value, places).
#pragma once

#include "DataSource.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace report {

// A variable's value for the line row (-1 outside the lines); none leaves
// the name to the fields of the data.
using VariableFn = std::function<std::optional<QString>(const QString &name, int row)>;

struct EvalContext {
    const DataSource *header = nullptr;
    const DataSource *lines = nullptr;
    int row = -1;                    // current line
    int scopeBegin = 0, scopeEnd = 0; // lines the aggregates run over
    int page = 1;
    VariableFn variable;
};

// Stands for the page count until paging is done.
inline QString totalPagesMark() { return QStringLiteral("\x01TP\x01"); }

struct Node;

// A number rounded half away from zero to the places of a pattern ('0.00',
// '#,##0.00' groups thousands).
QString formatNumber(double v, const QString &pattern);

// Text that prints as it stands (every "[" doubled).
QString literalText(const QString &text);

class Evaluator {
public:
    Evaluator();
    ~Evaluator();
    // The text with every [expression] replaced by its value. An unbalanced
    // "[" is kept as literal text.
    QString expand(const QString &text, const EvalContext &ctx);
    QVariant evaluate(const QString &expression, const EvalContext &ctx);
    // Throws std::runtime_error when the expression does not parse.
    static void check(const QString &expression);

private:
    struct Compiled;
    const Compiled &compiled(const QString &text);
    QHash<QString, std::shared_ptr<Compiled>> m_cache;
    QHash<QString, std::shared_ptr<Node>> m_exprCache;
};

} // namespace report
