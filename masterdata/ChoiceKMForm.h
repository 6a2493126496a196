// "<<会计科目>>选择": the chart of accounts as a modal picker that edits the
// same rows under the same rules before an account is chosen.
#pragma once

#include "ZL_KMForm.h"

namespace masterdata {

class TFormChoiceKM : public TFormZL_KM {
    Q_OBJECT
public:
    // classDigit "1".."5" selects that class; a first-level account named
    // initialName is selected when given.
    TFormChoiceKM(QWidget *owner, const QString &classDigit, const QString &initialName);

    // 选中: from the tree's node or from the grid's row (saved rows only).
    bool choose(bool fromTree);
    const QString &chosenPath() const { return m_path; }
    const QString &chosenName() const { return m_name; }
    const QString &chosenAuxKind() const { return m_aux; }

private:
    QString m_path, m_name, m_aux;
};

void installAccountPicker();

} // namespace masterdata
