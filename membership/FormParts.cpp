/*
 * Builds one tool bar button, wires its click to the given action and appends it to the layout.
 */
#include "FormParts.h"

#include <QBoxLayout>
#include <QPushButton>

namespace membership {

QPushButton *toolButton(QWidget *owner, QBoxLayout *layout, const QString &caption, std::function<void()> action,
                        const QString &name)
{
    auto *b = new QPushButton(caption, owner);
    if (!name.isEmpty())
        b->setObjectName(name);
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    b->setAutoDefault(false);
    // With owner as the context object, the connection ends when owner is destroyed.
    QObject::connect(b, &QPushButton::clicked, owner, std::move(action));
    layout->addWidget(b);
    return b;
}

} // namespace membership
