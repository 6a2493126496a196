// The process-wide date and time formats, whatever the machine's locale:
// dates "yyyy-MM-dd", date-times "yyyy-MM-dd HH:mm:ss", times "HH:mm:ss".
// Applied at start to every date editor that keeps its locale's default
// format and to every view that keeps the default item delegate; a widget
// that chose its own format keeps it.
#pragma once

#include <QString>
#include <QVariant>

namespace core {

void applyDateFormats();
// A date, date-time or time value in the formats above; other values as text.
QString formatDateValue(const QVariant &v);

} // namespace core
