// The opening stock document and the opening partner balances on the shared
// document window: the audit of the first posts its lines into stock, of the
// second adds each line to its partner's balances.
#pragma once

#include "business/DocumentForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class QLineEdit;
namespace ui {
class CellEditors;
}

namespace masterdata {

const business::DocumentKindInfo &openingStockDef();
const business::DocumentKindInfo &openingBalanceDef();

class OpeningStockService : public business::DocumentService {
public:
    explicit OpeningStockService(business::DocumentSession &session);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    void setSummary(const QString &goodsName) override;
    std::vector<business::StockStep> stockSteps(const business::StoredBill &bill, bool audit) override;
    void beforeWrite() override;
};

class OpeningBalanceService : public business::DocumentService {
public:
    explicit OpeningBalanceService(business::DocumentSession &session);

protected:
    void fillNewLine(int row) override;
    std::optional<business::Refusal> checkLines() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;
    QString unauditCondition(QVariantList &params) const override;
};

class TFormQC_KCD : public business::TFormDocument {
public:
    explicit TFormQC_KCD(QWidget *parent = nullptr);
    // The number box: the number field with the list of stored numbers.
    QComboBox *ComboBox1 = nullptr;
    // Goods typed into the goods-code cell (mode 2) or chosen (mode 1).
    bool AddGoods(const QString &text, int mode);
    void lineEdited(int row, const QString &field) override;
    // The goods picker (button, hot key 402): every code chosen is added.
    void ChooseGoodsClick();
    // 导入: rows from a workbook appended to the lines, completed from the goods.
    void tbImportClick();

protected:
    void afterOpen() override;
    void afterSave(bool wasNew) override;
    void RecalcTotals() override;
    void setButtonsAndEditors() override;
    bool kindHotKey(int action) override;
    // The barcode box: other text than "+n" (quantity) or a number with a
    // point (unit cost) adds goods (mode 3).
    bool addScannedGoods(const QString &text) override;

private:
    void completeImported();

    QComboBox *DBLookupComboboxEh_BM = nullptr;
    QLineEdit *DBEdit_BZ = nullptr;
    QLabel *Label_SPMC = nullptr;
    QCheckBox *CheckBoxAddUp = nullptr;
    QToolButton *tbChooseGoods = nullptr, *tbImport = nullptr;
    bool m_appendTaken = false; // the picker's next codes go to their own lines
    QLabel *Label_ZDR = nullptr, *Label_SHR = nullptr;
};

class TFormQC_WLD : public business::TFormDocument {
public:
    explicit TFormQC_WLD(QWidget *parent = nullptr);
    QComboBox *ComboBox1 = nullptr;
    void lineEdited(int row, const QString &field) override;
    // The partner of a line from a typed text, or from the picker's code
    // (looked up by code only, silent when it is gone).
    void SetPartner(int row, const QString &text, bool picked);
    // The partner picker (button, hot key 401) for the current line.
    void ChoosePartnerClick();
    // The cell buttons of 部门编码 and 经办人: the department picker, and
    // the staff picker of the line's department without a filter.
    void ChooseDepartmentClick(int row);
    void ChooseHandlerClick(int row);
    ui::CellEditors *cellEditors() const { return m_cells; }

protected:
    void afterOpen() override;
    void afterSave(bool wasNew) override;
    void RecalcTotals() override;
    void setButtonsAndEditors() override;
    bool kindHotKey(int action) override;

private:
    int currentLine() const;
    void backToCell(int row, const QString &field);
    void restoreBefore(int row);
    void SetDepartment(int row, const QString &text);
    void SetHandler(int row, const QString &text);

    // The line's values before a typed code, kept for a lookup given up.
    struct Before {
        int row = -1;
        QString field;
        QVariant code, name;
    } m_before;
    ui::CellEditors *m_cells = nullptr;
    QLineEdit *DBEdit_BZ = nullptr;
    QToolButton *tbChoosePartner = nullptr;
    QLabel *Label_ZDR = nullptr, *Label_SHR = nullptr;
};

void registerOpeningDocuments();

} // namespace masterdata
