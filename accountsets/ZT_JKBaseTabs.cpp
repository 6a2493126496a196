// Tabs 2 and 4 of the exchange window: the head office's base data and
// price adjustments going down to the stores.
#include "ZT_JKForm.h"

#include "platform/ui/Dialogs.h"

bool TFormZT_JK::BitBtn21Click()
{
    ui::showWarning(this, QStringLiteral("基础数据导出还没有安装！"));
    return false;
}

bool TFormZT_JK::BitBtn41Click()
{
    ui::showWarning(this, QStringLiteral("基础数据接收还没有安装！"));
    return false;
}

bool TFormZT_JK::BitBtn42Click()
{
    ui::showWarning(this, QStringLiteral("基础数据下载还没有安装！"));
    return false;
}
