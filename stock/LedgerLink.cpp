#include "LedgerLink.h"

#include "core/WindowRegistry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMetaObject>

namespace stock {

bool ledgerAllowed()
{
    // Silent, as the report's ledger button is: without the ledger's menu
    // right it does nothing.
    return core::holdsMenuRight(QStringLiteral("KC_TZ"));
}

void showGoodsLedger(const QString &goodsCode, const QString &dept, const QDate &from, const QDate &to)
{
    if (goodsCode.isEmpty() || !ledgerAllowed())
        return;
    QWidget *w = core::openWindow(QStringLiteral("CX_TZ"), nullptr, core::RightCheck::CheckedByCaller).window;
    if (!w)
        return;
    if (auto *box = w->findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_BM")); box && dept != QLatin1String("%")) {
        const int i = box->findData(dept);
        if (i >= 0)
            box->setCurrentIndex(i);
    }
    if (auto *d1 = w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1")); d1 && from.isValid())
        d1->setDate(from);
    if (auto *d2 = w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2")); d2 && to.isValid())
        d2->setDate(to);
    if (auto *field = w->findChild<QComboBox *>(QStringLiteral("ComboBox_FilterItems")); field && field->findText(QStringLiteral("编码")) >= 0)
        field->setCurrentIndex(field->findText(QStringLiteral("编码")));
    if (auto *text = w->findChild<QLineEdit *>(QStringLiteral("Edit_FilterContent")))
        text->setText(goodsCode);
    // The goods list follows its text only when not paging: load it for the code.
    QMetaObject::invokeMethod(w, "Edit_FilterContentChange");
    QMetaObject::invokeMethod(w, "tbHZClick");
}

} // namespace stock
