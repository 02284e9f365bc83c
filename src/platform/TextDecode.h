#pragma once
// How the program reads a text file a user hands it (text imports, scanner
// files, comma-separated files, help pages): its bytes may come from a Windows
// program (GBK), a Linux editor or spreadsheet (UTF-8 without a mark) or a
// Windows "Unicode" save (UTF-16 with a mark). One rule for all of them:
//   - a byte-order mark decides: UTF-8, UTF-16 LE or UTF-16 BE (the mark dropped);
//   - else UTF-8 when the bytes are valid UTF-8 and hold a non-ASCII character
//     (a multi-byte sequence cut off at the very end counts as valid; the cut
//     character is dropped);
//   - else GB18030, GBK's superset, so four-byte sequences read too.
// Files the program writes keep their own forms; this is for reading only.
#include <QByteArray>
#include <QString>

namespace TextDecode {

enum class Encoding { Gb18030, Utf8, Utf8Bom, Utf16Le, Utf16Be };

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Gb18030;
    // No mark said it: the encoding was taken from the bytes (an INI file
    // saved back after a guess deserves a copy of the original).
    bool guessed = true;
};

// A whole file's bytes.
Decoded decode(const QByteArray &bytes);
QString decodeText(const QByteArray &bytes);

// One line of a file whose lines may differ (an INI file edited by hand in
// two editors): no mark, UTF-8 or GB18030 by the rule above.
QString decodeLine(const QByteArray &line);

}  // namespace TextDecode
