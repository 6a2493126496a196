// The main window's tab strip of child windows and the placement of a child
// window over the main window's client area. Page 0 is the navigator's; a
// child window's page is named "ts_" + the window's object name, shows its
// caption and carries the window (its "handle") as the page's tag.
#pragma once

#include <QString>

class QTabWidget;
class QWidget;

namespace ui {

// Main-window metrics captured when the main window is created.
struct MainMetrics {
    int clientWidth = 0;
    int clientHeight = 0;
    int fillHeight = 0; // client height less the top panel, the status bar and 4 pixels
    int topPanelHeight = 0;
};

void addFormTab(QTabWidget *pc, QWidget *window);
// Drops the window's page (searching from the last), selects the page before
// the one that was active and brings that page's window to the front.
void removeFormTab(QTabWidget *pc, QWidget *window);
// Selects the last page whose caption is the window's caption.
void activateFormTab(QTabWidget *pc, QWidget *window);
// The window whose page this is (none for the navigator's page).
QWidget *formOfTab(QTabWidget *pc, int index);

// Mode "C" centred, "L" centred at the top, "F" filling the client area,
// "LT" top left; style "N" drops the caption bar.
void placeForm(QWidget *window, const QString &mode, const QString &style, const MainMetrics &m);

} // namespace ui
