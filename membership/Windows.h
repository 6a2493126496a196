// The windows of the membership library and the entry points it installs
// (member notices, fingerprint capture and verification).
#pragma once

namespace membership {

void registerWindows();

} // namespace membership
