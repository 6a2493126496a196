#include "WindowRegistry.h"

#include <QHash>

namespace core {

namespace {
QHash<QString, DialogFactory> &factories()
{
    static QHash<QString, DialogFactory> f;
    return f;
}
} // namespace

void registerDialog(const QString &code, DialogFactory factory)
{
    factories().insert(code, std::move(factory));
}

QDialog *createDialog(const QString &code, QWidget *parent)
{
    const auto it = factories().constFind(code);
    return it == factories().cend() ? nullptr : (*it)(parent);
}

} // namespace core
