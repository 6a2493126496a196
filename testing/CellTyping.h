// A line grid's cell typed into as the operator does: the editor its
// delegate opens, the text, then the commit through the delegate.
#pragma once

#include "platform/ui/DataGrid.h"
#include "testing/ScriptedDialogs.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>
#include <memory>

namespace rtest {

inline QModelIndex cellOf(ui::DataGrid &g, int row, const char *field)
{
    return g.model()->index(g.viewRow(row), g.columnOfField(QLatin1String(field)));
}

// The editor of the cell, showing the cell's value.
inline std::unique_ptr<QWidget> openCell(ui::DataGrid &g, int row, const char *field)
{
    const QModelIndex at = cellOf(g, row, field);
    std::unique_ptr<QWidget> e(g.itemDelegate()->createEditor(g.viewport(), QStyleOptionViewItem(), at));
    g.itemDelegate()->setEditorData(e.get(), at);
    return e;
}

// Clicks the button of the cell's editor (the column's own delegate opens
// it as the operator's click would), then lets the picker run.
inline void pressCellButton(ui::DataGrid &g, int row, const char *field, const QString &buttonName)
{
    const QModelIndex at = cellOf(g, row, field);
    g.setCurrentIndex(at);
    std::unique_ptr<QWidget> e(g.itemDelegateForIndex(at)->createEditor(g.viewport(), QStyleOptionViewItem(), at));
    auto *button = e ? e->findChild<QToolButton *>(buttonName) : nullptr;
    ASSERT_TRUE(button) << field << " has no button " << buttonName.toStdString();
    button->click();
    QCoreApplication::processEvents(); // the picker runs once the click has returned
}

inline QLineEdit *textBoxOf(QWidget *editor)
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    return e ? e : editor->findChild<QLineEdit *>();
}

inline void commitCell(ui::DataGrid &g, int row, const char *field, QWidget *editor)
{
    g.itemDelegate()->setModelData(editor, g.model(), cellOf(g, row, field));
}

inline void typeIntoCell(ui::DataGrid &g, int row, const char *field, const QString &text)
{
    const auto e = openCell(g, row, field);
    textBoxOf(e.get())->setText(text);
    commitCell(g, row, field, e.get());
}

// Presses the up/down buttons of the cell's box the given steps and commits.
inline void stepCell(ui::DataGrid &g, int row, const char *field, int steps)
{
    const auto e = openCell(g, row, field);
    auto *box = qobject_cast<QAbstractSpinBox *>(e.get());
    ASSERT_NE(box, nullptr) << field << " has no up/down buttons";
    box->stepBy(steps);
    commitCell(g, row, field, e.get());
}

// A text the cell refuses with the message, keeping its value.
struct RefusedText {
    int row;
    const char *field;
    QString text, message;
};

inline void expectRefused(ScriptedDialogs &dialogs, ui::DataGrid &g, std::initializer_list<RefusedText> cases)
{
    db::Dataset &lines = *g.dataset();
    for (const RefusedText &r : cases) {
        const QVariant before = lines.value(r.row, QLatin1String(r.field));
        dialogs.expectMessage(r.message, ui::Button::Ok);
        typeIntoCell(g, r.row, r.field, r.text);
        EXPECT_EQ(lines.value(r.row, QLatin1String(r.field)), before) << r.field << " " << r.text.toStdString();
    }
}

} // namespace rtest
