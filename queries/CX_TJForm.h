// 设置查询.检索.汇总条件: the condition dialog of the reports, journals and
// lists. The caller names its report code, shows the dialog and, on OK,
// takes conditionText() with its bound values.
#pragma once

#include "CX_TJRules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

namespace queries {

class TFormCX_TJ : public QDialog {
    Q_OBJECT
public:
    TFormCX_TJ(QWidget *owner, const QString &reportCode, db::Dataset *dataset = nullptr);

    // After OK: the conditions joined by " and " with '?' placeholders, and their values.
    const BuiltCondition &conditionText() const { return m_condition; }
    const std::vector<ConditionItem> &items() const { return m_items; }
    const std::vector<ConditionRow> &conditions() const { return m_rows; }

    // Controls tests fill.
    QListWidget *ListItems = nullptr;
    QComboBox *ComboLookup = nullptr;
    QLineEdit *EditPartner = nullptr, *EditGoods = nullptr, *EditNumber = nullptr, *EditText = nullptr;
    QLabel *LabelPartner = nullptr, *LabelGoods = nullptr;
    QRadioButton *rbEq = nullptr, *rbLt = nullptr, *rbGt = nullptr;
    QDateEdit *DateFrom = nullptr, *DateTo = nullptr;
    QComboBox *ComboBox_sd = nullptr;
    QTableWidget *GridConditions = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *btAdd = nullptr, *btDelete = nullptr, *btClear = nullptr, *btCancel = nullptr, *btOK = nullptr;

public slots:
    void ListItemsChange();
    void btAddClick();
    void btDeleteClick();
    void btClearClick();
    void btOKClick();
    void EditPartnerExit();
    void EditGoodsExit();
    void btPartnerClick();
    void btGoodsClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    const ConditionItem *currentItem() const;
    void showRows();

    QString m_code;
    std::vector<ConditionItem> m_items;
    std::vector<ConditionRow> m_rows;
    BuiltCondition m_condition;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_caption = nullptr;
    QString m_partnerName, m_goodsName;
};

} // namespace queries
