// Printing a counter bill on its receipt format: the pre-print right for a
// bill not posted yet, the repeat-print right for a bill printed before,
// the copies, and the printed mark DY written at once on its own.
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
    // is refused without POS_RepeatPrint. DY becomes 'T' only when a receipt
    // came out. True when printed.
    bool printBill(QWidget *window, db::Dataset &header, const db::Dataset &lines, ini::IniFile &format, int copies);

private:
    TFormDM &m_dm;
};

// Marks the header's stored bill printed by its DY column alone: an
// audited bill refuses the guarded save, and edits pending in the window
// are not the printer's to write. The header row takes DY as stored.
void markPrinted(db::Dataset &header);

} // namespace sales
