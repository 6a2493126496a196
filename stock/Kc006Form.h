// TFormKc006 ("商品库存分布"): the stock of one goods item in each
// department, limited to the operator's departments without SEE_ALL_KC.
#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace db {
class Connection;
class Dataset;
} // namespace db
namespace ui {
class DataGrid;
}

namespace stock {

// The goods item's stock summed per department (BM, MC, SL), by department
// code; deptCondition is the operator's restriction on K.BMBM (empty: none).
void openDistribution(db::Dataset &list, const QString &goodsCode, const QString &deptCondition);

class TFormKc006 : public QDialog {
    Q_OBJECT
public:
    explicit TFormKc006(QWidget *parent = nullptr);
    ~TFormKc006() override;
    // A new window listing the goods code (looked up by code alone).
    static TFormKc006 *CreateForGoods(QWidget *owner, const QString &goodsCode);

    QLineEdit *Edit_SPBM = nullptr;
    QLineEdit *Edit_SPMC = nullptr;
    QLabel *Label_Info = nullptr;
    QPushButton *btTS = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Dataset &list() { return *m_list; }

    // Lists the code: typed text also matches barcodes and pinyin initials.
    // False when no goods item was listed.
    bool ListGoods(const QString &code, bool typed);
    void Edit_SPBMExit();
    void btTSClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    std::unique_ptr<db::Dataset> m_list;
};

} // namespace stock
