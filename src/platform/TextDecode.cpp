#include "TextDecode.h"

#include "GbkCodec.h"

#include <QStringDecoder>

namespace TextDecode {

namespace {

bool hasNonAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// Length of an unfinished UTF-8 sequence at the end of the bytes (0 when the
// last character is whole): a lead byte followed by fewer continuation bytes
// than it announces.
qsizetype cutTail(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes.at(n - back));
        if ((c & 0xC0) == 0x80)
            continue;   // continuation byte: look further back
        const int need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

QString fromUtf16(const QByteArray &bytes, bool bigEndian)
{
    QStringDecoder dec(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    return dec(bytes);
}

// How many leading bytes to read as UTF-8 (all, or all but a cut last
// character), or -1 when the bytes are not UTF-8 text with a non-ASCII character.
qsizetype utf8Length(const QByteArray &bytes)
{
    if (!hasNonAscii(bytes))
        return -1;
    if (Gbk::isValidUtf8(bytes))
        return bytes.size();
    const qsizetype tail = cutTail(bytes);
    if (tail > 0 && tail < bytes.size() && Gbk::isValidUtf8(bytes.left(bytes.size() - tail)) &&
        hasNonAscii(bytes.left(bytes.size() - tail)))
        return bytes.size() - tail;
    return -1;
}

}  // namespace

QString decodeLine(const QByteArray &line)
{
    const qsizetype n = utf8Length(line);
    return n >= 0 ? QString::fromUtf8(line.left(n)) : Gbk::decodeGb18030(line);
}

Decoded decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.mid(3)), Encoding::Utf8Bom, false};
    if (bytes.startsWith("\xFF\xFE"))
        return {fromUtf16(bytes.mid(2), false), Encoding::Utf16Le, false};
    if (bytes.startsWith("\xFE\xFF"))
        return {fromUtf16(bytes.mid(2), true), Encoding::Utf16Be, false};
    const qsizetype n = utf8Length(bytes);
    if (n >= 0)
        return {QString::fromUtf8(bytes.left(n)), Encoding::Utf8, true};
    return {Gbk::decodeGb18030(bytes), Encoding::Gb18030, true};
}

QString decodeText(const QByteArray &bytes)
{
    return decode(bytes).text;
}

}  // namespace TextDecode
