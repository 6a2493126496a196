// The initials of the characters the built-in pinyin tables do not know.
#pragma once

#include "MasterWindow.h"

namespace masterdata {

class TFormZL_PY : public MasterWindow {
    Q_OBJECT
public:
    explicit TFormZL_PY(QWidget *parent = nullptr);
};

} // namespace masterdata
