/*
 * Declares one constant array of 32 strings for including sources.
 */
#pragma once

namespace text::detail {
extern const char *const kLevel2Initials[32];
}
