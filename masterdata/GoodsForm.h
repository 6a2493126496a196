// TFormZL_SP "商品资料": goods listed by category, paged and searched,
// edited under the goods record rules and saved in one unit of work;
// imported from Excel, exported and printed.
#pragma once

#include <QWidget>

class QCheckBox;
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

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    GoodsList *m_list = nullptr;
    QCheckBox *m_hideDisabled = nullptr;
};

// Fills empty barcodes from ISBN-10s and empty ISBNs from barcodes after an import.
void fillBarcodesAfterImport(db::Dataset &goods, int fromRow);

} // namespace masterdata
