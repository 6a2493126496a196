// Editors of a data grid's cells by field: a drop-down of fixed texts, a
// drop-down of coded rows (shows the caption, stores the code), a date, and
// a button beside the typed text that runs the column's picker. Values go
// back through the grid's model, so the window's set-text and edited hooks
// see them as typed values. A plain table names its fields by column caption.
#pragma once

#include "platform/db/ColumnFit.h"

#include <QStyledItemDelegate>
#include <QValidator>
#include <functional>
#include <map>
#include <vector>

namespace ui {

class DataGrid;

// Bytes of a text in GBK (a Chinese character counts two).
int gbkBytes(const QString &text);

// Refuses input longer than the given number of GBK bytes.
class GbkBytesValidator : public QValidator {
public:
    GbkBytesValidator(int maxBytes, QObject *parent) : QValidator(parent), m_max(maxBytes) {}
    State validate(QString &input, int &pos) const override;

private:
    int m_max;
};

// Typed input held to what the column takes (see db::fitValue): a text at
// most its width in characters, a number only digits, a point and a sign
// within its digits and places, an integer within its range.
class ColumnInputValidator : public QValidator {
public:
    ColumnInputValidator(const db::ColumnSpec &spec, QObject *parent) : QValidator(parent), m_spec(spec) {}
    State validate(QString &input, int &pos) const override;

private:
    db::ColumnSpec m_spec;
};
// Limits a cell editor of the default kinds (line edit, spin boxes) to the column.
void limitTypedInput(QWidget *editor, const db::ColumnSpec &spec);

// The caption a refusal gives a grid column: the lower part of a two-level
// title ("应发项目|基本工资" gives 基本工资), the field when it has none.
QString columnCaption(const DataGrid &grid, int column);
// The typed-number rule of a number column: a text that fits gives its
// value (null for an empty text); any other is refused with the rule's
// message (caption "提示") naming the caption, and false.
bool takeTypedNumber(QWidget *owner, const db::ColumnSpec &spec, const QString &text, const QString &caption,
                     QVariant &value);
// A number column's value as its cell editor shows it: every digit, no
// exponent, nothing for null.
QString numberEditText(const QVariant &v);

// How a button cell's typed text and button behave.
struct ButtonCell {
    int maxBytes = 0;       // typed text limited in GBK bytes (0: none)
    bool keepTyped = false; // the typed text is taken and the picker runs within the click
    QString name;           // the button's object name
    // Drawn in every cell of the column, not only while typing, and pressed
    // by a click on it, in a read-only grid too.
    bool shown = false;
};

class CellEditors : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Item {
        QVariant code;
        QString caption;
    };
    // Becomes the view's delegate. A data grid has one from the start, so
    // the typed input of every cell is limited to its column: a number
    // column takes its text in a plain box and judges it on commit by the
    // typed-number rule, so nothing typed turns into another number.
    explicit CellEditors(QAbstractItemView *view);

    void setPickList(const QString &field, const QStringList &texts);
    // items is asked each time the editor opens (the list may change); an
    // empty first entry lets the cell be cleared.
    void setLookup(const QString &field, std::function<std::vector<Item>()> items);
    void setDate(const QString &field);
    // A number field the dataset's table does not describe (or describes
    // otherwise): typed text is judged against this spec.
    void setNumber(const QString &field, const db::ColumnSpec &spec);
    void setButton(const QString &field, std::function<void(int row)> pressed, ButtonCell cell = {});
    // What the cell's button does, for the dataset row (keys and tests).
    bool press(const QString &field, int row) const;
    // The texts or captions a field's drop-down offers now.
    QStringList choices(const QString &field) const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString displayText(const QVariant &value, const QLocale &locale) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // Where a shown button lies in a cell.
    static QRect buttonRect(const QRect &cell);

protected:
    // The number spec of a cell: a field set as a number, or a number
    // column of the grid's dataset; empty for any other cell.
    std::optional<db::ColumnSpec> numberSpec(const QModelIndex &index) const;
    // The plain box of a number cell, and its commit by the typed-number rule.
    static QWidget *numberEditor(QWidget *parent, const db::ColumnSpec &spec);
    bool commitNumber(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;
    QString fieldOf(int column) const;
    DataGrid *grid() const { return m_grid; }

private:
    enum class Kind { PickList, Lookup, Date, Button, Number };
    struct Editor {
        Kind kind = Kind::PickList;
        db::ColumnSpec spec;
        QStringList texts;
        std::function<std::vector<Item>()> items;
        std::function<void(int)> pressed;
        ButtonCell button;
    };
    int rowOf(const QModelIndex &index) const;
    const Editor *editorOf(const QModelIndex &index) const;
    std::vector<Item> itemsOf(const Editor &e) const;

    QAbstractItemView *m_view;
    DataGrid *m_grid; // null for a plain table
    std::map<QString, Editor> m_editors; // by upper-case field
};

} // namespace ui
