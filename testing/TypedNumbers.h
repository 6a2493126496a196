// Number entry as the operator does it: keys sent to the focused editor of
// a grid cell or to a focused box, and the table of typed texts every number
// field is tried with. Each text is stored exactly as typed or refused with
// the number-entry rule's message naming the field's caption, the field
// keeping its value; never a different number.
#pragma once

#include "testing/ScriptedDialogs.h"

#include <QLineEdit>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace ui {
class DataGrid;
}

namespace rtest {

// Opens the cell's editor in the grid (its window shown and active), sends
// the text key by key to the focused editor over whatever it showed, then
// Enter.
void keyIntoCell(ui::DataGrid &grid, int row, const char *field, const QString &text);
// The same for a box: focused, its text selected, the keys, then Enter.
void keyIntoBox(QLineEdit *box, const QString &text);

// What a typed text must come to in a field of two or four places.
enum class Typed { Taken, NotNumber, IntegerPart, DecimalPart };
struct TypedRow {
    QString text;
    Typed atTwo, atFour;
    double value; // stored when taken
};
// 1e300, seventeen and eleven nines, abc, -5, 1.234 and full-width １２３.
const std::vector<TypedRow> &typedNumberRows();
// The rule's message for a refusal ("[caption]的值[text]不是合法的数字！" …).
QString typedRefusal(Typed t, const QString &caption, const QString &text);

// Runs the table on one field of `scale` places (2 or 4): `type` enters a
// text as the operator does, `stored` reads what the field holds.
void expectTypedNumbers(ScriptedDialogs &dialogs, const QString &caption, int scale,
                        const std::function<void(const QString &)> &type, const std::function<QVariant()> &stored);

} // namespace rtest
