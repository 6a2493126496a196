// TFormZL_SP "商品资料": goods listed by category, paged and searched,
// edited under the goods record rules and saved in one unit of work;
// imported from Excel, exported and printed.
#pragma once

#include <QHash>
#include <QVariantList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
namespace db {
class Dataset;
}

namespace masterdata {

class GoodsList;

class TFormZL_SP : public QWidget {
    Q_OBJECT
public:
    explicit TFormZL_SP(QWidget *parent = nullptr);

    GoodsList &list() { return *m_list; }
    // The tool bar's commands (also for tests).
    bool save();
    void importFromExcel();
    void rebuildPinyin();
    // 整行复制 / 整行粘贴: every field but the code.
    void copyRow();
    void pasteRow();
    void exportList();
    void printList();
    // The attribute tabs ("显示更多属性").
    QTabWidget *moreTabs() const { return m_tabs; }
    QLineEdit *attributeEdit(const QString &field) const;
    QLabel *schemeName() const { return m_schemeName; }

protected:
    void closeEvent(QCloseEvent *e) override;
    // F1 focuses the search text; Esc closes.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildMoreTabs();
    void showRowAttributes();
    void typeAttribute(const QString &field);
    void pickScheme();
    void pickSupplier();
    QHash<QString, QString> columnLabels() const;

    GoodsList *m_list = nullptr;
    QCheckBox *m_hideDisabled = nullptr;
    QCheckBox *m_more = nullptr;
    QTabWidget *m_tabs = nullptr;
    QHash<QString, QLineEdit *> m_attrs;
    QLabel *m_schemeName = nullptr;
    QLabel *m_supplierName = nullptr;
    QPushButton *m_paste = nullptr;
    QVariantList m_copied;
    bool m_showing = false;
};

// Fills empty barcodes from ISBN-10s and empty ISBNs from barcodes after an import.
void fillBarcodesAfterImport(db::Dataset &goods, int fromRow);

} // namespace masterdata
