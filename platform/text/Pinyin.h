// Pinyin initials (简拼) of names, worked out on the GBK bytes of the text:
// ASCII is copied, GB2312 Chinese characters are answered from built-in
// tables, and every other two-byte character is handed to a lookup (the
// account set's own table of characters and letters).
#pragma once

#include <QString>
#include <functional>

namespace text {

// What the built-in tables say about one two-byte GBK character.
struct PinyinAnswer {
    enum Kind { Letter, None, AskTable } kind = None;
    char letter = 0; // Letter: 'A'..'Z', or ' ' for a level-2 character without a reading
};

PinyinAnswer pinyinInitial(unsigned char lead, unsigned char trail);

// The letter of one character that the built-in tables do not know (its
// first letter is used); empty when the lookup has none.
using PinyinLookup = std::function<QString(const QString &character)>;

// The initials of a text: "青霉素" gives "QMS", "ABC青" gives "ABCQ".
QString pinyinInitials(const QString &text, const PinyinLookup &lookup = {});

} // namespace text
