// Opening a window of the main menu in a window test, as the main window
// does: through core's registry by the menu item's code.
#pragma once

#include "core/WindowRegistry.h"

#include <QString>
#include <gtest/gtest.h>

namespace rtest {

// The window of the menu item as a W; null, with a failed expectation, when
// the item has no window or it did not open.
template <class W>
W *openMenuWindow(const char *menu)
{
    const core::WindowEntry *e = core::windowForMenu(QString::fromLatin1(menu));
    EXPECT_TRUE(e) << menu;
    if (!e)
        return nullptr;
    const core::OpenResult r = core::openWindow(e->code, nullptr, core::RightCheck::CheckedByCaller);
    EXPECT_TRUE(r.opened()) << menu;
    return qobject_cast<W *>(r.window);
}

} // namespace rtest
