// Small pieces the membership windows build their tool bars from.
#pragma once

#include <QString>
#include <functional>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace membership {

// A push button of the tool bar (no default button; named for the tests
// and accessibility by its caption without "&" unless a name is given).
QPushButton *toolButton(QWidget *owner, QBoxLayout *layout, const QString &caption, std::function<void()> action,
                        const QString &name = {});

} // namespace membership
