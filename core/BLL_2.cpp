/*
 * Turns failed input checks into message boxes and keeps record buttons in step with a grid. The
 * checks and the reason variant all go through ShowMsg, which hands one message to the shared
 * dialog service. No state is kept here, so the calls need no order.
 */
#include "BLL_2.h"
#include "NumberEntry.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QLocale>

namespace BLL_2 {

ui::Button ShowMsg(QWidget *owner, const QString &text, const QString &caption, ui::Icon icon, ui::Buttons buttons,
                   ui::Button defaultButton)
{
    return ui::dialogs().message(owner, ui::Message{text, caption, icon, buttons, defaultButton});
}

// The caption comes last here but third in ShowMsg, so the arguments are reordered. The default
// button stays ShowMsg's own, Ok, whatever buttons are asked for.
ui::Button ShowMsgReason(QWidget *owner, const QString &text, const QString &reason, ui::Icon icon, ui::Buttons buttons,
                         const QString &caption)
{
    return ShowMsg(owner, text + QStringLiteral("原因：") + reason, caption, icon, buttons);
}

int RequireText(QWidget *owner, const QString &value, const QString &caption)
{
    // The value is not trimmed, so spaces alone count as filled in.
    if (!value.isEmpty())
        return 0;
    ShowMsg(owner, QStringLiteral("请先填写[") + caption + QStringLiteral("]！"));
    return 1;
}

bool RequireNonZero(QWidget *owner, const QString &caption, double number)
{
    if (number != 0)
        return false;
    ShowMsg(owner, QStringLiteral("[") + caption + QStringLiteral("]不能为零！"));
    return true;
}

bool WarnIf(QWidget *owner, bool condition, const QString &text)
{
    if (condition)
        ShowMsg(owner, text);
    return condition;
}

bool TryStrToInt(QWidget *owner, const QString &text, const QString &caption, int &value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // The result is written only on success, so a failed parse leaves the caller's value as it
    // was. Numbers outside the int range fail as well.
    if (ok) {
        value = v;
        return true;
    }
    // An empty text fails silently even with a caption; blanks alone are not empty and do bring
    // the message.
    if (!text.isEmpty() && !caption.isEmpty())
        ShowMsg(owner, QStringLiteral("[") + caption + QStringLiteral("]不是合法的整数！"));
    return false;
}

bool TryStrToFloat(QWidget *owner, const QString &text, const QString &caption, double &value)
{
    // Parsed into a local first, so the caller's value changes only on success.
    double v = 0;
    if (core::parsePlainDecimal(text, &v)) {
        value = v;
        return true;
    }
    if (!text.isEmpty() && !caption.isEmpty())
        ShowMsg(owner, QStringLiteral("[") + caption + QStringLiteral("]不是合法的小数！"));
    return false;
}

void StepRecord(QAbstractButton *prior, QAbstractButton *next, QAbstractItemView *grid, const QString &direction)
{
    QAbstractItemModel *model = grid ? grid->model() : nullptr;
    if (!model) {
        if (prior)
            prior->setVisible(false);
        if (next)
            next->setVisible(false);
        return;
    }
    // The row is clamped at both ends: with 3 rows, "N" on row 1 goes to row 2 and disables next,
    // and a further "N" stays there. Any other direction keeps the row and just refreshes the
    // buttons.
    const int count = model->rowCount();
    QModelIndex current = grid->currentIndex();
    int row = current.isValid() ? current.row() : 0;
    const int column = current.isValid() ? current.column() : 0;
    if (direction == QLatin1String("P") && row > 0)
        --row;
    else if (direction == QLatin1String("N") && row + 1 < count)
        ++row;
    // An empty model has no row to select, and both buttons end up disabled.
    if (count > 0)
        grid->setCurrentIndex(model->index(row, column));
    if (prior)
        prior->setEnabled(count > 0 && row != 0);
    if (next)
        next->setEnabled(count > 0 && row != count - 1);
}

QString IfThenStr(bool condition, const QString &whenTrue, const QString &whenFalse)
{
    return condition ? whenTrue : whenFalse;
}

QString MakeWhere(const QString &condition)
{
    QString c = condition.trimmed();
    if (c.isEmpty())
        return {};
    // Only the first three characters are compared: a condition written
    // "andx=1" loses its letters too, as callers have always seen.
    if (c.left(3).compare(QLatin1String("and"), Qt::CaseInsensitive) == 0)
        c = c.mid(3);
    // " AND x=1 " becomes " where  x=1"; the blank after the dropped word stays, which SQL
    // ignores.
    return QStringLiteral(" where ") + c;
}

} // namespace BLL_2
