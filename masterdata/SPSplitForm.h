// TFormSPSplit ("商品拆零定义"): the parts one pack goods item breaks into,
// how many of each, and each part's share of the pack's cost; modal, for
// one pack code. The pack split documents read what it saves.
#pragma once

#include "MasterWindow.h"

namespace masterdata {

// How a goods line's code cell finds its goods item: typed text through
// typedSelect (bound: code, pinyin pattern), a picked code through
// pickedSelect (bound: code); the one match, or the one chosen among
// several (TFormShowSP), fills the code and name fields, SX01-SX04, JLDW
// and quantity 1. Nothing changes after "无符合条件的商品！" or a cancelled
// choice (false).
struct LineGoods {
    QString typedSelect;
    QString pickedSelect;
    const char *codeField;
    const char *nameField;
    const char *quantityField;
};
bool putLineGoods(QWidget *owner, const LineGoods &how, db::Dataset &lines, int row, const QString &text, bool typed);
// The goods picker for one goods item: its code, or empty.
QString pickOneGoods();

class TFormSPSplit : public MasterWindow {
    Q_OBJECT
public:
    TFormSPSplit(const QString &packCode, QWidget *parent = nullptr);
    const QString &packCode() const { return m_pack; }
    // A part code typed into the row (or picked: looked up by code alone);
    // false when the row was left as it was.
    bool setPart(int row, const QString &text, bool typed = true);
    // The pick button and Ctrl+Enter on the current row.
    void pickPart();

protected:
    bool prepareSave() override;
    void writeFirst() override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString m_pack;
};

void installGoodsSplit();

} // namespace masterdata
