// Business dates as text, the period selector of the report windows and
// file times.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class QComboBox;
class QDateEdit;

namespace core {

// "yyyymmdd"
QString DateText(const QDate &d);
// "时段选择" first, then the named periods.
const QStringList &periodNames();
// From and to of a named period around the day d; none for "时段选择" and
// any unknown text. Weeks run Monday to Sunday.
std::optional<std::pair<QDate, QDate>> periodRange(const QString &name, const QDate &d);
void FillPeriodCombo(QComboBox *combo);
// Sets both pickers; an unknown period leaves them.
void ApplyPeriod(const QString &name, QDateEdit *from, QDateEdit *to, const QDate &d);
// 0 creation, 1 last write, 2 last access; invalid when the file is missing.
QDateTime GetFileTime(const QString &path, int kind);
// False when the target exists; otherwise copies the source there.
bool CopyFileIfMissing(const QString &source, const QString &target);

} // namespace core
