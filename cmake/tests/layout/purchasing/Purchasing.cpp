// Returns the constant 6 without including a header.
int purchasingFn() { return 6; }
