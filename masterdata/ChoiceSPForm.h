// TFormChoiceSP "<<商品资料>>选择": the goods list by category for one or
// several goods; the chosen codes go back in the caller's list.
#pragma once

#include <QDialog>
#include <QStringList>

namespace masterdata {

class GoodsList;

class TFormChoiceSP : public QDialog {
    Q_OBJECT
public:
    // Reads the parameters (supplier or "@@AddNewCode@@", "0" for a single
    // choice) and clears the list; on OK it holds the chosen codes.
    TFormChoiceSP(QStringList &parameters, QWidget *parent = nullptr);

    GoodsList &list() { return *m_list; }
    // 选中: the ticked codes, or the current row's; true when closed with OK.
    bool choose();
    void toggle(int row);
    const QStringList &chosen() const { return m_chosen; }

private:
    QStringList &m_out;
    QStringList m_chosen;
    bool m_single = false;
    GoodsList *m_list = nullptr;
};

} // namespace masterdata
