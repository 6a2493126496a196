// The member, card, points and coupon windows in the registry, and the card
// input dialog as core's entry point.
#pragma once

namespace membership {
void registerMemberWindows();
}
