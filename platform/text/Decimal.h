// Decimal rounding of amounts held as double. Every rounding in the system
// goes through here so both database kinds and every window agree.
#pragma once

namespace text {

// Rounds half away from zero on the value's shortest decimal text, so a typed
// 2.675 becomes 2.68 and -0.125 becomes -0.13 (binary rounding would send
// both down). scale may be negative (-2 rounds to hundreds). Not-a-number and
// infinities come back unchanged.
double roundHalfAway(double value, int scale);
// The same, but a tie goes to the even last digit (10.125 -> 10.12, 10.135
// -> 10.14): the rule of the payroll's income tax.
double roundHalfEven(double value, int scale);

// The shortest decimal text that reads back as the same double ("0.30000000000000004").
// Used for tests and for values that must not lose digits on the way to text.
const char *shortestText(double value, char *buffer, int size);

} // namespace text
