// Returns the constant 1 and includes no header at all.
int textFn() { return 1; }
