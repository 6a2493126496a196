// First start on an empty program folder: the system database is built
// from the dictionary and one demonstration SQLite account set is
// registered and created, so a new user can log in at once.
#pragma once

class TFormDM;

namespace zt {

// Does nothing when data/zt.db exists. False (after a message) on failure.
bool ensureFirstStart(TFormDM &dm);

} // namespace zt
