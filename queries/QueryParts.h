// Pieces the query windows share: a tool-bar button, the period and date
// row, and the typed partner lookup with its match list.
#pragma once

#include <QString>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QToolButton;
class QWidget;

namespace queries {

QToolButton *addToolButton(QWidget *parent, QHBoxLayout *bar, const char *name, const QString &caption);

// The period chooser and the two dates (both the business date) in the row:
// choosing a period sets the dates.
struct DateRow {
    QComboBox *period = nullptr;
    QDateEdit *from = nullptr, *to = nullptr;
};
DateRow addDateRow(QWidget *parent, QHBoxLayout *row, const QString &label);

struct PartnerFound {
    bool found = false;
    QString code, name;
};
// The enabled partner of a typed code, or of the pinyin initials (and, with
// phones, the telephone numbers) containing the text; several are offered
// in the match list. Nothing found or none chosen: the warning
// "无符合条件的往来单位！" has been shown when nothing matched.
PartnerFound lookupPartner(QWidget *owner, const QString &text, bool phones);

} // namespace queries
