/*
 * Keeps a tab strip in step with a set of child windows. An added window gets an empty page that
 * carries a guarded pointer to it in a dynamic property, and the lookup reads that property back.
 * Removal finds its page through this pointer, activation through the caption, both from the last
 * page down. Placement does not touch the strip: it only moves, sizes or reframes the window.
 */
#include "FormTabs.h"

#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace ui {

namespace {

const char *kFormProperty = "ravelo_form";

} // namespace

QWidget *formOfTab(QTabWidget *pc, int index)
{
    if (!pc || index < 0 || index >= pc->count())
        return nullptr;
    // A page without the property, as the navigator's, gives an empty QPointer and so null; so
    // does a page whose window has since been destroyed.
    return pc->widget(index)->property(kFormProperty).value<QPointer<QWidget>>();
}

void addFormTab(QTabWidget *pc, QWidget *window)
{
    if (!pc || !window)
        return;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ts_") + window->objectName());
    page->setProperty(kFormProperty, QVariant::fromValue(QPointer<QWidget>(window)));
    pc->addTab(page, window->windowTitle());
}

void removeFormTab(QTabWidget *pc, QWidget *window)
{
    if (!pc || !window)
        return;
    const int active = pc->currentIndex();
    for (int i = pc->count() - 1; i >= 0; --i) {
        if (formOfTab(pc, i) != window)
            continue;
        QWidget *page = pc->widget(i);
        // removeTab only takes the page off the strip and leaves it alive, hence the delete.
        pc->removeTab(i);
        delete page;
        // The index was read before the removal: with page 3 active, page 2 is selected.
        pc->setCurrentIndex(std::max(0, active - 1));
        break;
    }
    const int now = pc->currentIndex();
    if (now > 0) {
        if (QWidget *w = formOfTab(pc, now)) {
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->show();
            w->raise();
            w->activateWindow();
        }
    }
}

void activateFormTab(QTabWidget *pc, QWidget *window)
{
    if (!pc || !window)
        return;
    for (int i = pc->count() - 1; i >= 0; --i) {
        if (pc->tabText(i) == window->windowTitle()) {
            pc->setCurrentIndex(i);
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            return;
        }
    }
}

void placeForm(QWidget *window, const QString &mode, const QString &style, const MainMetrics &m)
{
    if (!window)
        return;
    // Changing a window flag hides a visible window, so it has to be shown after this call.
    if (style == QLatin1String("N"))
        window->setWindowFlag(Qt::FramelessWindowHint, true);
    const int w = window->width(), h = window->height();
    // A 300 by 200 window in a 1001 by 700 client area under a 51 pixel panel goes to x = 701 / 2
    // = 350, y = 250 - 51 = 199.
    if (mode == QLatin1String("C"))
        window->move((m.clientWidth - w) / 2, (m.clientHeight - h) / 2 - m.topPanelHeight);
    else if (mode == QLatin1String("L"))
        window->move((m.clientWidth - w) / 2, 0);
    else if (mode == QLatin1String("F"))
        window->setGeometry(0, 0, m.clientWidth, m.fillHeight);
    else if (mode == QLatin1String("LT"))
        window->move(0, 0);
}

} // namespace ui
