/*
 * Answers the variables a ticket's print format asks for. The constructor adds up JE per block of
 * lines and copies the settlement amounts, so value() only looks figures up. value() also
 * remembers the last line row it was asked with, so the order of calls matters: a request with a
 * negative row gets the subtotal of the page just walked.
 */
#include "TicketPrint.h"

#include "core/PrintVariables.h"
#include "platform/db/Dataset.h"

namespace sales {

int TicketRowsPerPage(int allRows)
{
    // The result is used as a divisor, so it must stay above zero.
    return allRows > 0 ? allRows : 7;
}

TicketPrintVariables::TicketPrintVariables(const db::Dataset &lines, const db::Dataset *settlement, int rowsPerPage,
                                           QString cardNumber)
    : m_rowsPerPage(TicketRowsPerPage(rowsPerPage)), m_card(std::move(cardNumber))
{
    for (int r = 0; r < lines.rowCount(); ++r) {
        // With 7 lines per page, rows 0 to 6 add to block 0 and row 7 opens block 1.
        const std::size_t block = std::size_t(r / m_rowsPerPage);
        if (m_blockSums.size() <= block)
            m_blockSums.resize(block + 1, 0.0);
        m_blockSums[block] += lines.value(r, "JE").toDouble();
    }
    if (settlement)
        for (int r = 0; r < settlement->rowCount(); ++r)
            m_methods.emplace_back(settlement->value(r, "BM").toString().trimmed(),
                                   settlement->value(r, "JSJE").toDouble());
}

std::optional<QString> TicketPrintVariables::value(const QString &name, int row)
{
    if (row >= 0)
        m_lastRow = row;
    if (name.compare(QLatin1String("AllRows"), Qt::CaseInsensitive) == 0)
        return QString::number(m_rowsPerPage);
    if (name.compare(QLatin1String("CurrentXJ"), Qt::CaseInsensitive) == 0) {
        const int at = row >= 0 ? row : m_lastRow;
        // Before a line has been walked this takes block 0, and without lines the sum is 0.
        const std::size_t block = at < 0 ? 0 : std::size_t(at / m_rowsPerPage);
        return core::variableNumber(block < m_blockSums.size() ? m_blockSums[block] : 0.0);
    }
    if (name.compare(QLatin1String("HYKH"), Qt::CaseInsensitive) == 0 && !m_card.isEmpty())
        return m_card;
    if (name.startsWith(QLatin1String("JSFS#"), Qt::CaseInsensitive)) {
        // "JSFS#" takes five characters, so "JSFS#01" asks for code "01".
        const QString code = name.mid(5, 2);
        double amount = 0;
        for (const auto &[bm, jsje] : m_methods)
            if (bm == code) {
                amount = jsje;
                break;
            }
        return core::variableNumber(amount);
    }
    return std::nullopt;
}

} // namespace sales
