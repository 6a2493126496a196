// 往来单位: suppliers, dealers, members and customers, a category tree per kind.
#pragma once

#include "MasterWindow.h"

#include <map>

class QRadioButton;
class QTreeWidgetItem;

namespace masterdata {

class TFormZL_WLDW : public MasterWindow {
    Q_OBJECT
public:
    explicit TFormZL_WLDW(QWidget *parent = nullptr);
    // Kind 1..4 as its radio button would choose it.
    void chooseKind(int kind);
    int kind() const { return m_kind; }
    bool selectCategory(const QString &code);
    QRadioButton *kindButton(int kind) const { return m_kinds[kind - 1]; }

protected:
    bool canInsert() override;
    void initRow(int row) override;
    bool canDelete(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    void edited(int row, const QString &field) override;
    QString exportTitle() const override;
    void writeFirst() override;
    void afterSave() override;

private:
    void nodeChanged(QTreeWidgetItem *item);
    bool memberKind() const { return m_kind == 2 || m_kind == 3; }
    bool balanceTyped(int row, const QString &field, const QVariant &value);

    // What the administrator changed of stored balances, per partner code
    // and column: written as relative changes so postings meanwhile stay.
    std::map<QString, std::map<QString, double>> m_balanceChanges;

    QRadioButton *m_kinds[4] = {};
    int m_kind = 0;
    QString m_category = QStringLiteral("%");
    QString m_nodeText;
    bool m_leaf = false;
};

} // namespace masterdata
