// The navigator page on the main window's first tab: the program folder's
// Navigator/index.htm with the business flows of each area. A link whose
// address holds "ShowForm" and ends in a four-digit code runs the menu
// command of that code, under the same menu rights as the menu.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QTextBrowser;

namespace core {

// The menu code a navigator code runs; empty for a code not in the table.
QString navigatorCommand(int code);
// The code of a link: its last four characters as a number, 0 when they are none.
int navigatorCode(const QString &address);
// Writes the pages the program carries into `folder` where they are missing,
// or, with overwrite, also where they differ. Returns the file that could not
// be written (empty when all were).
QString ExtractNavigatorPages(const QString &folder, bool overwrite = false);

} // namespace core

class TFormNavigator : public QWidget {
    Q_OBJECT
public:
    // `run` is the main window's menu handler for a code.
    TFormNavigator(std::function<void(const QString &)> run, QWidget *parent = nullptr);

    QTextBrowser *browser() const { return m_browser; }
    // What a click on the link does.
    void WebBrowser1BeforeNavigate2(const QUrl &url);
    QString currentPage() const { return m_page; }

private:
    void loadPage(const QString &file);

    std::function<void(const QString &)> m_run;
    QTextBrowser *m_browser = nullptr;
    QString m_page;
};
