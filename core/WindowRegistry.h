// Windows that core opens but a subsystem library builds (the account-set
// window is opened from the login): each library registers its factories
// once; core asks for them by code.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace core {

using DialogFactory = std::function<QDialog *(QWidget *parent)>;

void registerDialog(const QString &code, DialogFactory factory);
// A new dialog of the code (owned by the caller), or null when none is registered.
QDialog *createDialog(const QString &code, QWidget *parent);

} // namespace core
