// Printing a counter bill on its receipt format: the pre-print right for a
// bill not posted yet, the repeat-print right for a bill printed before,
// the copies, and the printed mark DY written with the header at once.
#pragma once

class QWidget;
class TFormDM;
namespace db {
class Dataset;
}
namespace ini {
class IniFile;
}

namespace sales {

class CounterReceipt {
public:
    explicit CounterReceipt(TFormDM &dm) : m_dm(dm) {}

    // The print button on a bill not posted yet needs POS_PrePrint (the
    // refusal is shown).
    bool mayPrePrint(QWidget *window);
    // Prints copies receipts (1 when 0) of the bill. A bill marked printed
    // is refused without POS_RepeatPrint. DY becomes 'T' and the header is
    // written only when a receipt came out. True when printed.
    bool printBill(QWidget *window, db::Dataset &header, const db::Dataset &lines, ini::IniFile &format, int copies);

private:
    TFormDM &m_dm;
};

} // namespace sales
