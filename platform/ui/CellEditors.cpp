/*
 * Gives the cells of a grid or plain table their editors and carries values between model and
 * editor. The set calls file one entry per upper-case field in m_editors, and the delegate's
 * methods look it up when a cell is edited, painted or clicked; a cell without an entry is limited
 * by the dataset's column spec, if there is one. The view calls createEditor, then setEditorData,
 * then setModelData on commit. A number cell takes its own path: a plain box whose text
 * takeTypedNumber judges at the commit.
 */
#include "CellEditors.h"

#include "DataGrid.h"
#include "Dialogs.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/text/Gbk.h"
#include "platform/text/NumberText.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace ui {

// Counts the bytes as they are sent: "€" is one, and a character GBK lacks counts one for the "?"
// that replaces it.
int gbkBytes(const QString &text)
{
    return text::gbkBytes(text);
}

// Invalid makes a line edit drop the keystroke. With a limit of 4, "苹果" fits and "苹果a", at 5
// bytes, cannot be typed.
QValidator::State GbkBytesValidator::validate(QString &input, int &) const
{
    return gbkBytes(input) <= m_max ? Acceptable : Invalid;
}

// Runs at every change of the text, so it must let through the beginnings of a number as well as
// finished ones. A negative width means a text of unlimited length.
QValidator::State ColumnInputValidator::validate(QString &input, int &) const
{
    switch (m_spec.type) {
    case db::ColumnSpec::Type::Text:
        return m_spec.width < 0 || db::characterCount(input) <= m_spec.width ? Acceptable : Invalid;
    case db::ColumnSpec::Type::Decimal:
    case db::ColumnSpec::Type::Integer: {
        const QString t = input.trimmed();
        if (!db::isNumberPrefix(m_spec, t))
            return Invalid;
        // An empty text must pass, or the user could not clear the box.
        if (t.isEmpty())
            return Acceptable;
        // A lone sign or point, or "12.", is not yet a number but can become one. Intermediate
        // lets typing go on without accepting the text as finished.
        if (t == QLatin1String("-") || t == QLatin1String("+") || t == QLatin1String(".") || t.endsWith(QLatin1Char('.')))
            return Intermediate;
        // Only the verdict counts here; the converted value is thrown away.
        QVariant stored;
        return db::fitValue(m_spec, t, stored) == db::Misfit::None ? Acceptable : Invalid;
    }
    default:
        return Acceptable;
    }
}

// Works on the editor's actual class and leaves other widgets alone. The spin boxes are limited
// only when the column's type matches them.
void limitTypedInput(QWidget *editor, const db::ColumnSpec &spec)
{
    // A validator already set is kept. The new one belongs to the line edit and is deleted with
    // it.
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (!line->validator())
            line->setValidator(new ColumnInputValidator(spec, line));
        return;
    }
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor); box && spec.type == db::ColumnSpec::Type::Decimal) {
        if (spec.scale >= 0)
            box->setDecimals(spec.scale);
        // The largest value the digits can hold: precision 6 with scale 2 gives 10^4 - 10^-2 =
        // 9999.99. Without a precision the box keeps its range.
        if (spec.precision > 0) {
            const double top = std::pow(10.0, spec.precision - qMax(0, spec.scale)) - std::pow(10.0, -qMax(0, spec.scale));
            box->setRange(-top, top);
        }
        return;
    }
    // A QSpinBox holds an int, so 64-bit limits are cut to that range: a maximum of 9999999999
    // becomes 2147483647.
    if (auto *box = qobject_cast<QSpinBox *>(editor); box && spec.type == db::ColumnSpec::Type::Integer)
        box->setRange(int(qMax<qint64>(spec.minimum, INT_MIN)), int(qMin<qint64>(spec.maximum, INT_MAX)));
}

// A column out of range gives an empty caption.
QString columnCaption(const DataGrid &grid, int column)
{
    if (column < 0 || column >= grid.columnCountShown())
        return {};
    const db::GridColumn &c = grid.gridColumn(column).column;
    const QString title = c.title.section(QLatin1Char('|'), -1).trimmed();
    return title.isEmpty() ? c.field : title;
}

// On a refusal the message is shown here and value stays untouched, so callers need only stop.
// Integers are checked for form first and then for the column's range; other columns are checked
// for places and digits.
bool takeTypedNumber(QWidget *owner, const db::ColumnSpec &spec, const QString &text, const QString &caption,
                     QVariant &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value = QVariant();
        return true;
    }
    QString refusal;
    if (spec.type == db::ColumnSpec::Type::Integer) {
        qlonglong n = 0;
        const text::IntegerCheck c = text::checkIntegerText(t, &n);
        if (c == text::IntegerCheck::Good && (n < spec.minimum || n > spec.maximum))
            refusal = text::integerCheckText(text::IntegerCheck::OutOfRange, caption, t);
        else if (c != text::IntegerCheck::Good)
            refusal = text::integerCheckText(c, caption, t);
        else
            value = n;
    } else {
        // A column without a scale takes 4 places. The digits passed on are at most 12: a
        // precision of 6 stays 6, while 18 or none gives 12.
        const int scale = spec.scale < 0 ? 4 : spec.scale;
        const text::NumberCheck c = text::checkNumberText(t, scale, spec.precision > 0 ? std::min(12, spec.precision) : 12);
        double v = 0;
        if (c != text::NumberCheck::Good)
            refusal = text::numberCheckText(c, caption, t);
        else if (text::parsePlainDecimal(t, &v))
            value = v;
    }
    if (refusal.isEmpty())
        return true;
    dialogs().message(owner, Message{refusal, QStringLiteral("提示"), Icon::Warning, Buttons::Ok, Button::Ok});
    return false;
}

// QVariant's own text of a double may use an exponent, which would then be judged as typed text,
// so doubles are written in fixed form.
QString numberEditText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Fixed form needs room: the largest double has 309 digits before the point, and the
        // smallest has over 320 places after it.
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toDouble(), std::chars_format::fixed);
        return QString::fromLatin1(buf, int(r.ptr - buf));
    }
    default: return v.toString();
    }
}

namespace {

// The plain box of a number cell: whatever is typed stays as typed until
// the commit judges it.
class NumberCellEdit : public QLineEdit {
public:
    // The class has no Q_OBJECT, so it is recognised with dynamic_cast; qobject_cast cannot be
    // used for it. It carries its spec so that the commit judges by the one it was opened with.
    NumberCellEdit(QWidget *parent, const db::ColumnSpec &spec) : QLineEdit(parent), spec(spec) { setFrame(false); }
    db::ColumnSpec spec;
    QString shown; // the cell's value as the box opened on it
};

bool isNumberColumn(const std::optional<db::ColumnSpec> &spec)
{
    return spec && (spec->type == db::ColumnSpec::Type::Decimal || spec->type == db::ColumnSpec::Type::Integer);
}

// Draws three small dots in a row near the bottom of a transparent 16 by 16 image. Both the typing
// editor and the painted cell button use it.
QIcon ellipsisIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    for (int x : {3, 7, 11})
        p.drawEllipse(QRectF(x, 10, 2.2, 2.2));
    return QIcon(pm);
}

// The typed text with the picker's button at its end.
class ButtonEditor : public QLineEdit {
public:
    explicit ButtonEditor(QWidget *parent, const QString &name) : QLineEdit(parent)
    {
        setFrame(false);
        pick = addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
        pick->setText(QStringLiteral("..."));
        pick->setToolTip(QStringLiteral("选择"));
        // The line edit makes a tool button for the action, and that button, not the action, must
        // carry the name to be found as a widget.
        if (!name.isEmpty())
            for (QObject *o : pick->associatedObjects())
                if (auto *b = qobject_cast<QToolButton *>(o))
                    b->setObjectName(name);
    }
    QAction *pick;
};

} // namespace

// The view is the parent and so owns the delegate, which setItemDelegate would not arrange. m_grid
// stays null for a view that is no DataGrid, and later code tests it.
CellEditors::CellEditors(QAbstractItemView *view)
    : QStyledItemDelegate(view), m_view(view), m_grid(qobject_cast<DataGrid *>(view))
{
    view->setItemDelegate(this);
}

QString CellEditors::fieldOf(int column) const
{
    if (m_grid)
        return m_grid->fieldName(column);
    return m_view->model() ? m_view->model()->headerData(column, Qt::Horizontal).toString() : QString();
}

// Handlers are given dataset rows, which the grid may number differently from its view rows.
int CellEditors::rowOf(const QModelIndex &index) const
{
    return m_grid ? m_grid->datasetRow(index.row()) : index.row();
}

// Like the other set calls, this replaces the field's whole entry, so the last call decides the
// kind. The upper-case key makes field names match in any case.
void CellEditors::setPickList(const QString &field, const QStringList &texts)
{
    Editor e;
    e.kind = Kind::PickList;
    e.texts = texts;
    m_editors[field.toUpper()] = std::move(e);
}

void CellEditors::setLookup(const QString &field, std::function<std::vector<Item>()> items)
{
    Editor e;
    e.kind = Kind::Lookup;
    e.items = std::move(items);
    m_editors[field.toUpper()] = std::move(e);
}

void CellEditors::setDate(const QString &field)
{
    Editor e;
    e.kind = Kind::Date;
    m_editors[field.toUpper()] = std::move(e);
}

void CellEditors::setNumber(const QString &field, const db::ColumnSpec &spec)
{
    Editor e;
    e.kind = Kind::Number;
    e.spec = spec;
    m_editors[field.toUpper()] = std::move(e);
}

// An entry set for the field wins over the dataset. A pick list on a decimal column therefore
// gives no spec here, and the cell opens its drop-down instead of the number box.
std::optional<db::ColumnSpec> CellEditors::numberSpec(const QModelIndex &index) const
{
    if (const Editor *e = editorOf(index))
        return e->kind == Kind::Number ? std::optional<db::ColumnSpec>(e->spec) : std::nullopt;
    if (db::Dataset *ds = m_grid ? m_grid->dataset() : nullptr)
        if (std::optional<db::ColumnSpec> spec = ds->columnSpec(fieldOf(index.column())); isNumberColumn(spec))
            return spec;
    return std::nullopt;
}

QWidget *CellEditors::numberEditor(QWidget *parent, const db::ColumnSpec &spec)
{
    return new NumberCellEdit(parent, spec);
}

// False means only that the editor is no number box, so the caller goes on to the other kinds.
// True means the commit is dealt with, even when the text was refused and the cell kept its value.
bool CellEditors::commitNumber(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *number = dynamic_cast<NumberCellEdit *>(editor);
    if (!number)
        return false;
    // Text left as shown is not judged, so merely opening and leaving a cell brings no refusal,
    // even if its stored value has more places than the column takes.
    const QString typed = number->text().trimmed();
    if (typed == number->shown)
        return true; // left as it was: no entry
    QVariant value;
    const QString caption = m_grid ? columnCaption(*m_grid, index.column()) : fieldOf(index.column());
    if (takeTypedNumber(m_view->window(), number->spec, typed, caption, value))
        model->setData(index, value, Qt::EditRole);
    return true;
}

void CellEditors::setButton(const QString &field, std::function<void(int)> pressed, ButtonCell cell)
{
    Editor e;
    e.kind = Kind::Button;
    e.pressed = std::move(pressed);
    e.button = std::move(cell);
    m_editors[field.toUpper()] = std::move(e);
}

// False when the field has no button entry or its handler is empty; true once the handler has
// returned.
bool CellEditors::press(const QString &field, int row) const
{
    const auto it = m_editors.find(field.toUpper());
    if (it == m_editors.end() || it->second.kind != Kind::Button || !it->second.pressed)
        return false;
    it->second.pressed(row);
    return true;
}

// A lookup is asked afresh, so its captions are those of this moment. Other kinds give an empty
// list.
QStringList CellEditors::choices(const QString &field) const
{
    const auto it = m_editors.find(field.toUpper());
    if (it == m_editors.end())
        return {};
    if (it->second.kind == Kind::PickList)
        return it->second.texts;
    QStringList out;
    if (it->second.kind == Kind::Lookup)
        for (const Item &i : itemsOf(it->second))
            out << i.caption;
    return out;
}

// The pointer leads into the map and is meant for use within the call. Null means the default
// editor.
const CellEditors::Editor *CellEditors::editorOf(const QModelIndex &index) const
{
    const auto it = m_editors.find(fieldOf(index.column()).toUpper());
    return it == m_editors.end() ? nullptr : &it->second;
}

std::vector<CellEditors::Item> CellEditors::itemsOf(const Editor &e) const
{
    return e.items ? e.items() : std::vector<Item>{};
}

// The number spec is asked first, so number cells never reach the default editor, whose spin box
// could alter what was typed.
QWidget *CellEditors::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (const std::optional<db::ColumnSpec> spec = numberSpec(index))
        return numberEditor(parent, *spec);
    const Editor *e = editorOf(index);
    if (!e) {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (db::Dataset *ds = m_grid ? m_grid->dataset() : nullptr; ds && w)
            if (const std::optional<db::ColumnSpec> spec = ds->columnSpec(fieldOf(index.column())))
                limitTypedInput(w, *spec);
        return w;
    }
    switch (e->kind) {
    case Kind::PickList:
    case Kind::Lookup: {
        // Each line keeps its value as item data: the text itself in a pick list, the code in a
        // lookup. setEditorData and setModelData read that data, not the visible text.
        auto *box = new QComboBox(parent);
        if (e->kind == Kind::PickList)
            for (const QString &t : e->texts)
                box->addItem(t, t);
        else
            for (const Item &i : itemsOf(*e))
                box->addItem(i.caption, i.code);
        // A choice from the list is the cell's value at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            // The signal fires for the user's choice only, not when setEditorData sets the index.
            // The cast is needed because this method is const and the delegate's signals are not.
            auto *self = const_cast<CellEditors *>(this);
            emit self->commitData(box);
            emit self->closeEditor(box, QAbstractItemDelegate::NoHint);
        });
        return box;
    }
    case Kind::Date: {
        auto *date = new QDateEdit(parent);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
        return date;
    }
    // numberSpec has already answered for this kind above.
    case Kind::Number: break;
    case Kind::Button: {
        auto *w = new ButtonEditor(parent, e->button.name);
        if (e->button.maxBytes > 0)
            w->setValidator(new GbkBytesValidator(e->button.maxBytes, w));
        // Row and field are taken now because the click comes later, when the index may no longer
        // be valid.
        const int row = rowOf(index);
        const QString field = fieldOf(index.column());
        const bool keepTyped = e->button.keepTyped;
        // Committing or closing can delete the editor, so the guard is tested before it is used.
        QPointer<ButtonEditor> guard(w);
        connect(w->pick, &QAction::triggered, this, [this, guard, row, field, keepTyped] {
            auto *self = const_cast<CellEditors *>(this);
            if (keepTyped) {
                // What was typed is kept before the picker replaces it.
                if (guard) {
                    emit self->commitData(guard);
                    emit self->closeEditor(guard, QAbstractItemDelegate::NoHint);
                }
                self->press(field, row);
                return;
            }
            // The typed text is left; the picker decides the cell once the
            // button's click has returned.
            if (guard)
                emit self->closeEditor(guard, QAbstractItemDelegate::NoHint);
            // With self as context, the call is dropped if the delegate is gone by then.
            QTimer::singleShot(0, self, [self, field, row] { self->press(field, row); });
        });
        return w;
    }
    }
    return nullptr;
}

void CellEditors::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const Editor *e = editorOf(index);
    const QVariant v = index.data(Qt::EditRole);
    // The shown text is remembered before editing starts; commitNumber compares with it to tell an
    // edit from none.
    if (auto *number = dynamic_cast<NumberCellEdit *>(editor)) {
        number->shown = numberEditText(v);
        number->setText(number->shown);
        return;
    }
    if (auto *box = qobject_cast<QComboBox *>(editor); box && e) {
        // Values are compared as text, so a code 3 matches a stored "3". The first match wins, and
        // -1 leaves the box without a choice.
        int at = -1;
        for (int i = 0; i < box->count() && at < 0; ++i)
            if (box->itemData(i).toString() == v.toString())
                at = i;
        box->setCurrentIndex(at);
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        const QDateTime dt = db::toDateTime(v);
        // A value that gives no valid date opens on today.
        date->setDate(dt.isValid() ? dt.date() : QDate::currentDate());
        return;
    }
    if (auto *w = dynamic_cast<ButtonEditor *>(editor)) {
        w->setText(v.toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

// Each branch compares with the model first and writes only a difference, since every setData
// counts as an edit.
void CellEditors::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (commitNumber(editor, model, index))
        return;
    const Editor *e = editorOf(index);
    if (auto *box = qobject_cast<QComboBox *>(editor); box && e) {
        // An entry with an empty code is stored as null, which is how a list clears its cell.
        const QVariant chosen = box->currentIndex() >= 0 ? box->itemData(box->currentIndex()) : QVariant();
        // Unchanged is no edit: the window's rules run on real choices only.
        if (chosen.toString() != index.data(Qt::EditRole).toString())
            model->setData(index, chosen.toString().isEmpty() ? QVariant() : chosen, Qt::EditRole);
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        // A date is stored as a date-time at midnight.
        const QDateTime dt(date->date(), QTime(0, 0));
        if (db::toDateTime(index.data(Qt::EditRole)) != dt)
            model->setData(index, dt, Qt::EditRole);
        return;
    }
    if (auto *w = dynamic_cast<ButtonEditor *>(editor)) {
        if (w->text() != index.data(Qt::EditRole).toString())
            model->setData(index, w->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// The button is as wide as the cell is high, within 16 to 24 pixels. QRect's right is the last
// pixel inside, hence the + 1: a cell from 0 to 99 and 20 high gets a button from 80 to 99.
// Painting and clicks must share this rectangle.
QRect CellEditors::buttonRect(const QRect &cell)
{
    const int w = qBound(16, cell.height(), 24);
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

void CellEditors::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Editor *e = editorOf(index);
    if (!e || e->kind != Kind::Button || !e->button.shown) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The text is drawn in a copy of the option that ends one pixel before the button, so long
    // text is not hidden under it.
    QStyleOptionViewItem text(option);
    text.rect.setRight(buttonRect(option.rect).left() - 1);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton b;
    b.rect = buttonRect(option.rect);
    b.state = option.state | QStyle::State_Raised;
    b.icon = ellipsisIcon();
    b.iconSize = QSize(16, 16);
    const QWidget *w = option.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &b, painter, w);
}

bool CellEditors::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                              const QModelIndex &index)
{
    const Editor *e = editorOf(index);
    // A left press or double click on the button is consumed too, so it does not go on to the
    // default handling. The handler runs on the release only.
    if (e && e->kind == Kind::Button && e->button.shown
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)) {
        const auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton && buttonRect(option.rect).contains(m->position().toPoint())) {
            if (event->type() == QEvent::MouseButtonRelease)
                press(fieldOf(index.column()), rowOf(index));
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QString CellEditors::displayText(const QVariant &value, const QLocale &locale) const
{
    // The grid's own date forms (a chosen delegate replaces the default one).
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default: return QStyledItemDelegate::displayText(value, locale);
    }
}

} // namespace ui
