// The message and input helpers every window calls: the system's boxes with
// caption "提示：", the checks of typed values, record stepping and the small
// text helpers for SQL conditions.
#pragma once

#include "platform/ui/Dialogs.h"

#include <QString>

class QWidget;
class QAbstractButton;
class QAbstractItemView;

namespace BLL_2 {

ui::Button ShowMsg(QWidget *owner, const QString &text, const QString &caption = QStringLiteral("提示："),
                   ui::Icon icon = ui::Icon::Warning, ui::Buttons buttons = ui::Buttons::Ok,
                   ui::Button defaultButton = ui::Button::Ok);
// text + "原因：" + reason.
ui::Button ShowMsgReason(QWidget *owner, const QString &text, const QString &reason,
                         ui::Icon icon = ui::Icon::Warning, ui::Buttons buttons = ui::Buttons::Ok,
                         const QString &caption = QStringLiteral("提示："));
// 1 after "请先填写[caption]！" when value is empty, else 0.
int RequireText(QWidget *owner, const QString &value, const QString &caption);
// True after "[caption]不能为零！" when number is 0.
bool RequireNonZero(QWidget *owner, const QString &caption, double number);
// Shows text when condition holds; returns condition.
bool WarnIf(QWidget *owner, bool condition, const QString &text);
// False for an empty or invalid text, after a message when a caption is given.
bool TryStrToInt(QWidget *owner, const QString &text, const QString &caption, int &value);
bool TryStrToFloat(QWidget *owner, const QString &text, const QString &caption, double &value);
// Moves the grid's current row back ("P") or forward ("N") and enables the
// buttons by the new position; without a grid both buttons are hidden.
void StepRecord(QAbstractButton *prior, QAbstractButton *next, QAbstractItemView *grid, const QString &direction);
QString IfThenStr(bool condition, const QString &whenTrue, const QString &whenFalse);
// " where " + the condition without a leading "and"; empty for empty.
QString MakeWhere(const QString &condition);

} // namespace BLL_2
