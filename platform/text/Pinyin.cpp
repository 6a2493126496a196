#include "Pinyin.h"
#include "PinyinTables.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace text {

namespace {

// First code of each letter in GB2312 level 1 (pinyin order).
struct Boundary {
    unsigned short code;
    char letter;
};
constexpr Boundary kBoundaries[] = {
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
};

// Lead bytes on which a letter boundary falls: only these look at the trail byte.
bool leadHasBoundary(unsigned char lead)
{
    for (const Boundary &b : kBoundaries)
        if ((b.code >> 8) == lead && (b.code & 0xFF) != 0xA1)
            return true;
    return false;
}

char level1Letter(unsigned short code)
{
    char letter = 'A';
    for (const Boundary &b : kBoundaries) {
        if (code < b.code)
            break;
        letter = b.letter;
    }
    return letter;
}

} // namespace

PinyinAnswer pinyinInitial(unsigned char lead, unsigned char trail)
{
    // Only GB2312 (both bytes A1..FE) is in the built-in tables. The GBK
    // extension shares the lead bytes B0..F7 with trail bytes below A1; those
    // characters (說, 絲, 襪 …) read nothing like their neighbours, so the
    // account set's table answers for them.
    if (lead < 0xB0 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE)
        return {PinyinAnswer::AskTable, 0};
    if (lead <= 0xD7) {
        if (lead == 0xB2 && trail == 0xCE)
            return {PinyinAnswer::Letter, 'S'}; // 参: read as shen here
        if (!leadHasBoundary(lead))
            return {PinyinAnswer::Letter, level1Letter(static_cast<unsigned short>(lead << 8 | 0xA1))};
        return {PinyinAnswer::Letter, level1Letter(static_cast<unsigned short>(lead << 8 | trail))};
    }
    return {PinyinAnswer::Letter, detail::kLevel2Initials[lead - 0xD8][trail - 0xA1]};
}

QString pinyinInitials(const QString &text, const PinyinLookup &lookup)
{
    // Opening the converter costs more than encoding a name: one per thread.
    thread_local QStringEncoder toGbk("GBK");
    toGbk.resetState();
    const QByteArray bytes = toGbk.encode(text);
    QString out;
    out.reserve(bytes.size());

    const auto askTable = [&](int at) {
        if (!lookup)
            return;
        QStringDecoder fromGbk("GBK");
        const QString ch = fromGbk.decode(bytes.mid(at, 2));
        const QString letters = lookup(ch);
        if (!letters.isEmpty())
            out += letters.at(0);
    };

    qsizetype i = 0;
    while (i + 1 < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += QLatin1Char(char(lead));
            ++i;
            continue;
        }
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (lead >= 0xA0) {
            const PinyinAnswer a = pinyinInitial(lead, trail);
            if (a.kind == PinyinAnswer::Letter)
                out += QLatin1Char(a.letter);
            else if (a.kind == PinyinAnswer::AskTable)
                askTable(int(i));
        } else {
            askTable(int(i));
        }
        i += 2;
    }
    if (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        out += QLatin1Char(bytes[i]);
    return out;
}

} // namespace text
