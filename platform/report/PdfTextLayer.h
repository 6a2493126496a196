// The text layer of the PDF files Qt writes. Qt names each embedded glyph by
// the lowest code point that the font maps to it, so an ideograph whose
// glyph a radical shares reads back as that radical (日 as ⽇, 页 as ⻚), and
// a space may read as a tab. The writer knows the characters it drew; the
// PDF's character maps are rewritten to name those instead.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace report {

struct Document;

// For each code point that stands for a drawn character in the fonts the
// document's texts are drawn with: that character.
QHash<char32_t, char32_t> drawnCharacterNames(const Document &doc);

// The PDF with its ToUnicode maps renamed by the table; the PDF unchanged
// when it is not of the plain form Qt writes (one cross-reference table).
QByteArray renameToUnicode(const QByteArray &pdf, const QHash<char32_t, char32_t> &names);

// Rewrites a PDF file written from the document in place.
void mendPdfTextLayer(const Document &doc, const QString &fileName);

} // namespace report
