// The stored forms of passwords. Operator, administrator and member-card
// passwords are kept one-way (argon2id behind its "$argon2id$" marker);
// a login remembered on this computer is kept reversibly, sealed with the
// local user's key ("sb1:" marker). Values stored by older versions (plain
// passwords, scrambled remembered logins) are still accepted.
#pragma once

#include <QString>

QString ProtectPassword(const QString &plain);
// Typed password against a stored value: the one-way form, or an older plain
// value that must match exactly (an empty stored value accepts only "").
bool PasswordMatches(const QString &typed, const QString &stored);
// True when a stored value is an older plain one that should be protected again.
bool IsPlainPassword(const QString &stored);

QString ProtectRemembered(const QString &plain);
// The remembered password; an older scrambled value is read back through
// ScrambleText; a value that cannot be read gives the empty text.
QString UnprotectRemembered(const QString &stored);

// The reversible scrambling older versions used: each byte (GBK) XOR the low
// eight bits of its position from 1. Direction 0 and 1 do the same; any
// other direction gives the empty text.
QString ScrambleText(const QString &text, int direction);

// MD5 of the text's bytes (GBK) as 32 upper-case hexadecimal digits; with
// mode "Q" quoted as an SQL literal.
QString MD5Upper(const QString &text, const QString &mode = QStringLiteral("N"));
