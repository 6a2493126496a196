// The captions of the account set's columns (its dictionary copy GG_TB_MX),
// handed to the connection so that a write it refuses names the field as
// the operator knows it.
#pragma once

namespace db {
class Connection;
}

namespace core {

// Reads the captions once; a set without its dictionary keeps the column
// names in its messages.
void InstallFieldCaptions(db::Connection &c);

} // namespace core
