// The ticket's own print variables, asked before the general ones: lines
// per page, the page subtotal, the member card read at the counter and the
// amount of one settlement method.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace db {
class Dataset;
}

namespace sales {

// Lines per page of a ticket format: the catalogue's, 7 when it says 0.
int TicketRowsPerPage(int allRows);

class TicketPrintVariables {
public:
    // The lines and settlement rows as they print; cardNumber: the card read
    // with hot key 408 (empty: none).
    TicketPrintVariables(const db::Dataset &lines, const db::Dataset *settlement, int rowsPerPage, QString cardNumber);

    // "AllRows"; "CurrentXJ": the sum of JE over the block of rowsPerPage
    // lines of the row, outside the lines that of the last line walked (the
    // page footer follows its page's last line); "HYKH" when a card was
    // read; "JSFS#" + method code: that method's JSJE, 0 without a row.
    // Nothing for any other name.
    std::optional<QString> value(const QString &name, int row);

private:
    int m_rowsPerPage;
    QString m_card;
    std::vector<double> m_blockSums;
    std::vector<std::pair<QString, double>> m_methods;
    int m_lastRow = -1;
};

} // namespace sales
