// Small pieces the accounting windows share: grid columns (blue titles
// mark the editable ones), the keys of their dialogs, the registry entry of
// a child window, and the date variables of their print formats.
#pragma once

#include "business/ReportFrame.h"
#include "platform/ui/DataGrid.h"

#include <QDate>
#include <QString>
#include <functional>

class QDialog;
class QKeyEvent;
class QWidget;

namespace accounting {

ui::DataGridColumn gridColumn(const char *field, const char *title, bool editable, int decimals = -1,
                              ui::FooterKind footer = ui::FooterKind::None, int width = 0);
// Esc closes the dialog, Enter moves to the next control; true when the key was taken.
bool dialogKey(QDialog &dialog, QKeyEvent *e);
// A child window opened by its menu item (the code in capitals).
void registerChild(const char *code, const char *caption, std::function<QWidget *(QWidget *)> factory);
// A report of the accounting: run, export, print with its format, format, exit; no department.
business::ReportDef accountingReport(const char *code, const char *caption, bool dates = true);
// "yyyy-MM-dd"
QString dateText(const QDate &d);
// "起始日期" and "截止日期" of a run; empty for any other name.
QString dateVariable(const QString &name, const QDate &from, const QDate &to);

} // namespace accounting
