// Registers the account-set windows that core opens by code.
#pragma once

namespace zt {
void registerWindows();
}
