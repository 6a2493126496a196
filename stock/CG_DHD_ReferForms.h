// The three order generators (智能订货) of the purchase order: modal dialogs
// over a result table keyed by goods code, with two-level column titles.
// 生成[&G] runs the rule again with the dialog's filters, 确定[&O] hands the
// rows to the order, 退出[&E] hands nothing. Nothing is written.
#pragma once

#include "OrderGenerators.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;

namespace business {
struct DocumentSession;
}
namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace stock {

class CG_DHD_ReferBase : public QDialog {
public:
    ~CG_DHD_ReferBase() override;
    // The rows of the last 生成, in goods-code order.
    const std::vector<SuggestedLine> &result() const { return m_result; }

    QComboBox *DBLookupComboboxEh_BM = nullptr, *DBLookupComboboxEh_LB = nullptr;
    QToolButton *tbGenerate = nullptr, *tbOK = nullptr, *tbExit = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

    void tbGenerateClick();
    void tbOKClick() { accept(); }
    void tbExitClick() { reject(); }

protected:
    // The kinds of columns the dialog shows besides the goods and the suggestion.
    enum Columns { StockLimits = 1, SalesModel = 2 };
    CG_DHD_ReferBase(QWidget *owner, const QString &objectName, const QString &caption, int columns,
                     business::DocumentSession &session, const QString &supplier, const QString &dept);
    QHBoxLayout *filterRow() const { return m_filters; }
    GeneratorScope scope() const;
    business::DocumentSession &session() { return m_session; }
    virtual std::vector<SuggestedLine> generate() = 0;
    // Closed either way: the setting is written back as typed.
    void done(int result) override;
    // The dialog's setting of Default.ini [DHD] (empty: none) and its editor.
    void remember(const QString &key, QLineEdit *editor, const QString &def);

private:
    void showRows(const std::vector<SuggestedLine> &rows);
    business::DocumentSession &m_session;
    QString m_supplier;
    QHBoxLayout *m_filters = nullptr;
    std::unique_ptr<db::Dataset> m_rows;
    std::vector<SuggestedLine> m_result;
    QString m_key;
    QLineEdit *m_remembered = nullptr;
};

// 根据最高与最低库存设置生成订单
class TFormCG_DHD_ReferKC : public CG_DHD_ReferBase {
public:
    TFormCG_DHD_ReferKC(QWidget *owner, business::DocumentSession &session, const QString &supplier, const QString &dept);

protected:
    std::vector<SuggestedLine> generate() override;
};

// 根据数学模型生成订单
class TFormCG_DHD_ReferMX : public CG_DHD_ReferBase {
public:
    TFormCG_DHD_ReferMX(QWidget *owner, business::DocumentSession &session, const QString &supplier, const QString &dept);
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QComboBox *ComboBox_sd = nullptr;
    QLineEdit *Edit_XS = nullptr;
    QLabel *Label_Model = nullptr;
    void ComboBox_sdChange();

protected:
    std::vector<SuggestedLine> generate() override;
};

// 根据期间销售数量生成订单
class TFormCG_DHD_ReferXS : public CG_DHD_ReferBase {
public:
    TFormCG_DHD_ReferXS(QWidget *owner, business::DocumentSession &session, const QString &supplier, const QString &dept);
    QLineEdit *Edit_Days = nullptr, *Edit_KCSL = nullptr;

protected:
    std::vector<SuggestedLine> generate() override;
};

} // namespace stock
