// Small pieces the shell's windows share.
#pragma once

#include <QKeySequence>
#include <QLayout>
#include <QPushButton>
#include <QShortcut>

namespace core {

// A push button with a stable object name, added to the layout.
inline QPushButton *addButton(QWidget *owner, QLayout *lay, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, owner);
    b->setObjectName(QString::fromLatin1(name));
    lay->addWidget(b);
    return b;
}

// Esc closes the window.
inline void closeOnEscape(QWidget *w)
{
    auto *s = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    s->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(s, &QShortcut::activated, w, &QWidget::close);
}

} // namespace core
