#include "CellEditors.h"

#include "DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/text/Gbk.h"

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
#include <climits>
#include <cmath>

namespace ui {

int gbkBytes(const QString &text)
{
    return text::gbkBytes(text);
}

QValidator::State GbkBytesValidator::validate(QString &input, int &) const
{
    return gbkBytes(input) <= m_max ? Acceptable : Invalid;
}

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
        if (t.isEmpty())
            return Acceptable;
        if (t == QLatin1String("-") || t == QLatin1String("+") || t == QLatin1String(".") || t.endsWith(QLatin1Char('.')))
            return Intermediate;
        QVariant stored;
        return db::fitValue(m_spec, t, stored) == db::Misfit::None ? Acceptable : Invalid;
    }
    default:
        return Acceptable;
    }
}

void limitTypedInput(QWidget *editor, const db::ColumnSpec &spec)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (!line->validator())
            line->setValidator(new ColumnInputValidator(spec, line));
        return;
    }
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor); box && spec.type == db::ColumnSpec::Type::Decimal) {
        if (spec.scale >= 0)
            box->setDecimals(spec.scale);
        if (spec.precision > 0) {
            const double top = std::pow(10.0, spec.precision - qMax(0, spec.scale)) - std::pow(10.0, -qMax(0, spec.scale));
            box->setRange(-top, top);
        }
        return;
    }
    if (auto *box = qobject_cast<QSpinBox *>(editor); box && spec.type == db::ColumnSpec::Type::Integer)
        box->setRange(int(qMax<qint64>(spec.minimum, INT_MIN)), int(qMin<qint64>(spec.maximum, INT_MAX)));
}

namespace {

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
        if (!name.isEmpty())
            for (QObject *o : pick->associatedObjects())
                if (auto *b = qobject_cast<QToolButton *>(o))
                    b->setObjectName(name);
    }
    QAction *pick;
};

} // namespace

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

int CellEditors::rowOf(const QModelIndex &index) const
{
    return m_grid ? m_grid->datasetRow(index.row()) : index.row();
}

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

void CellEditors::setButton(const QString &field, std::function<void(int)> pressed, ButtonCell cell)
{
    Editor e;
    e.kind = Kind::Button;
    e.pressed = std::move(pressed);
    e.button = std::move(cell);
    m_editors[field.toUpper()] = std::move(e);
}

bool CellEditors::press(const QString &field, int row) const
{
    const auto it = m_editors.find(field.toUpper());
    if (it == m_editors.end() || it->second.kind != Kind::Button || !it->second.pressed)
        return false;
    it->second.pressed(row);
    return true;
}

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

const CellEditors::Editor *CellEditors::editorOf(const QModelIndex &index) const
{
    const auto it = m_editors.find(fieldOf(index.column()).toUpper());
    return it == m_editors.end() ? nullptr : &it->second;
}

std::vector<CellEditors::Item> CellEditors::itemsOf(const Editor &e) const
{
    return e.items ? e.items() : std::vector<Item>{};
}

QWidget *CellEditors::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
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
        auto *box = new QComboBox(parent);
        if (e->kind == Kind::PickList)
            for (const QString &t : e->texts)
                box->addItem(t, t);
        else
            for (const Item &i : itemsOf(*e))
                box->addItem(i.caption, i.code);
        // A choice from the list is the cell's value at once.
        connect(box, &QComboBox::activated, this, [this, box] {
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
    case Kind::Button: {
        auto *w = new ButtonEditor(parent, e->button.name);
        if (e->button.maxBytes > 0)
            w->setValidator(new GbkBytesValidator(e->button.maxBytes, w));
        const int row = rowOf(index);
        const QString field = fieldOf(index.column());
        const bool keepTyped = e->button.keepTyped;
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
    if (auto *box = qobject_cast<QComboBox *>(editor); box && e) {
        int at = -1;
        for (int i = 0; i < box->count() && at < 0; ++i)
            if (box->itemData(i).toString() == v.toString())
                at = i;
        box->setCurrentIndex(at);
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        const QDateTime dt = db::toDateTime(v);
        date->setDate(dt.isValid() ? dt.date() : QDate::currentDate());
        return;
    }
    if (auto *w = dynamic_cast<ButtonEditor *>(editor)) {
        w->setText(v.toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void CellEditors::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const Editor *e = editorOf(index);
    if (auto *box = qobject_cast<QComboBox *>(editor); box && e) {
        const QVariant chosen = box->currentIndex() >= 0 ? box->itemData(box->currentIndex()) : QVariant();
        // Unchanged is no edit: the window's rules run on real choices only.
        if (chosen.toString() != index.data(Qt::EditRole).toString())
            model->setData(index, chosen.toString().isEmpty() ? QVariant() : chosen, Qt::EditRole);
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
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
