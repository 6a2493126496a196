/*
 * Gives date and time values one fixed look by two routes. applyDateFormats installs an
 * application-wide event filter that reacts when a widget is polished and swaps the display format
 * of a date editor or the delegate of an item view. Cells drawn later through that delegate get
 * their text from formatDateValue, which other code can also call directly.
 */
#include "DateFormats.h"

#include "StartUp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QStyledItemDelegate>

namespace core {

namespace {

class DateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        switch (value.typeId()) {
        case QMetaType::QDate:
        case QMetaType::QDateTime:
        case QMetaType::QTime:
            return formatDateValue(value);
        default:
            return QStyledItemDelegate::displayText(value, locale);
        }
    }
};

class DateFormatFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Qt sends Polish before a widget is first shown, so formats and delegates chosen while
        // its window was being built are already in place to compare with.
        if (e->type() != QEvent::Polish)
            return false;
        if (auto *edit = qobject_cast<QDateTimeEdit *>(o))
            applyTo(edit);
        else if (auto *view = qobject_cast<QAbstractItemView *>(o))
            applyTo(view);
        // The event is only watched; returning true would keep it from the widget.
        return false;
    }

private:
    static void applyTo(QDateTimeEdit *edit)
    {
        const QLocale l = edit->locale();
        const QString f = edit->displayFormat();
        // A format equal to the locale's short one counts as untouched. An editor set to
        // "MM/yyyy", for instance, normally matches none of the three and stays as it is.
        if (f == l.dateFormat(QLocale::ShortFormat))
            edit->setDisplayFormat(QString::fromLatin1(DateFormat));
        else if (f == l.dateTimeFormat(QLocale::ShortFormat))
            edit->setDisplayFormat(QString::fromLatin1(DateTimeFormat));
        else if (f == l.timeFormat(QLocale::ShortFormat))
            edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    }
    static void applyTo(QAbstractItemView *view)
    {
        QAbstractItemDelegate *d = view->itemDelegate();
        // Only the view's own default delegate; chosen delegates stay.
        if (d && d->metaObject() == &QStyledItemDelegate::staticMetaObject && d->parent() == view)
            view->setItemDelegate(new DateDelegate(view));
    }
};

} // namespace

QString formatDateValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QString::fromLatin1(DateFormat));
    case QMetaType::QDateTime: return v.toDateTime().toString(QString::fromLatin1(DateTimeFormat));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default: return v.toString();
    }
}

void applyDateFormats()
{
    static DateFormatFilter *filter = nullptr;
    // Repeated calls install nothing more. A call before the application object exists leaves the
    // pointer null, so a later call can still do the work.
    if (filter || !qApp)
        return;
    filter = new DateFormatFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace core
