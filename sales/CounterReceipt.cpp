#include "CounterReceipt.h"

#include "core/DMForm.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Dialogs.h"

#include <algorithm>

namespace sales {

bool CounterReceipt::mayPrePrint(QWidget *window)
{
    return !m_dm.LacksRight(window, QStringLiteral("POS_PrePrint"));
}

bool CounterReceipt::printBill(QWidget *window, db::Dataset &header, const db::Dataset &lines, ini::IniFile &format,
                               int copies)
{
    if (header.rowCount() == 0)
        return false;
    if (isTrueFlag(header.value(0, QStringLiteral("DY"))) && m_dm.LacksRight(nullptr, QStringLiteral("POS_RepeatPrint"))) {
        ui::showWarning(window, QStringLiteral("该销售单已经打印过,您无权重复打印！"));
        return false;
    }
    int printed = 0;
    for (int i = 0; i < std::max(1, copies); ++i) {
        if (!m_dm.PrintReceipt(header, lines, format, window))
            break; // the reason was shown; no more copies
        ++printed;
    }
    // A receipt that never came out does not count as printed.
    if (printed == 0)
        return false;
    try {
        markPrinted(header);
    } catch (const db::DbError &e) {
        ui::showFailure(window, QStringLiteral("保存"), e.message());
    }
    return true;
}

void markPrinted(db::Dataset &header)
{
    if (header.rowCount() == 0)
        return;
    // Without other edits the dataset writes the one changed column and the
    // row is as stored again; with them only DY goes to the database, and
    // the mark rides along with the window's next save.
    if (!header.hasChanges()) {
        header.setValue(0, QStringLiteral("DY"), QStringLiteral("T"));
        header.applyChanges();
        return;
    }
    header.connection().exec(QStringLiteral("update ") + header.table() + QStringLiteral(" set DY='T' where ID=?"),
                             {header.value(0, QStringLiteral("ID"))});
    header.setValue(0, QStringLiteral("DY"), QStringLiteral("T"));
}

} // namespace sales
