/*
 * Turns hidden texts into plain texts and back. Encoding makes the text GBK bytes, writes them as
 * Base64 in 76-character lines, and runs the keyed chained scrambler over that, which gives pairs
 * of hexadecimal digits; decoding runs the same steps backwards. Every step reports bad input by
 * throwing; HiddenTextCodec catches it, records the input in the index file, shows a message and
 * returns an empty text.
 */
#include "TavuHiddenText.h"

#include "GbkCodec.h"
#include "TavuFunctions.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <stdexcept>

namespace {

// Only ASCII digits and A to F in either case are accepted; "1G" or an empty view throws.
int hexValue(QStringView digits)
{
    if (digits.isEmpty())
        throw std::invalid_argument("missing hexadecimal pair");
    int v = 0;
    for (QChar c : digits) {
        const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                      : (c >= u'A' && c <= u'F')       ? c.unicode() - 'A' + 10
                      : (c >= u'a' && c <= u'f')       ? c.unicode() - 'a' + 10
                                                       : -1;
        if (d < 0)
            throw std::invalid_argument("not a hexadecimal pair");
        v = v * 16 + d;
    }
    return v;
}

QString hexPair(int v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

QString toBase64Lines(const QByteArray &bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QString out;
    // The Base64 text is cut into lines of 76 characters joined by CR LF; the last line may be
    // shorter.
    for (qsizetype at = 0; at < b64.size(); at += 76) {
        if (at > 0)
            out += QStringLiteral("\r\n");
        out += QString::fromLatin1(b64.mid(at, 76));
    }
    return out;
}

QByteArray fromBase64Lines(const QString &text)
{
    QByteArray b64;
    for (QChar c : text) {
        // White space, the CR LF between lines included, is dropped before decoding.
        if (c.isSpace())
            continue;
        if (c.unicode() > 127)
            throw std::invalid_argument("not Base64");
        b64 += char(c.unicode());
    }
    // A single character past the last group holds less than one byte.
    if (b64.size() % 4 == 1)
        throw std::invalid_argument("Base64 cut short");
    auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::invalid_argument("not Base64");
    return *decoded;
}

}  // namespace

QString HiddenTextKey()
{
    return QStringLiteral("Mh7qTavu2kR9wXe4LpZ8sN3cV6bJ1yGd");
}

QString ScrambleText(const QString &text, const QString &key, bool encode, std::optional<int> seed)
{
    if (key.isEmpty())
        throw std::invalid_argument("empty key");
    qsizetype k = 0;
    auto nextKeyCode = [&]() {
        // The key is used in a cycle: k runs 1, 2, …, key.size(), then starts again at 1, and
        // key[k - 1] is the code used.
        k = k >= key.size() ? 1 : k + 1;
        return int(key[k - 1].unicode());
    };

    if (encode) {
        // A given seed is cut to 0..255; without one a random value in that range starts the
        // chain, so the same text encodes differently each time.
        int prev = seed ? (*seed & 0xFF) : int(QRandomGenerator::global()->bounded(256));
        QString out = hexPair(prev);
        for (QChar c : text) {
            // Each pair depends on the previous pair: with prev 16, the character 'A' (65) and a
            // key code of 3, (16 + 65) % 255 = 81, 81 XOR 3 = 82, written "52", and 82 becomes
            // prev.
            const int v = ((prev + c.unicode()) % 255) ^ nextKeyCode();
            out += hexPair(v);
            prev = v;
        }
        return out;
    }

    if (text.size() < 3)
        throw std::invalid_argument("hidden text too short");
    // The first pair is the seed, the prev of the first character.
    int prev = hexValue(QStringView(text).left(2));
    QString out;
    // 1-based position as in the stored format; runs at least once.
    qsizetype pos = 3;
    do {
        const int v = hexValue(QStringView(text).mid(pos - 1, 2));
        const int d = v ^ nextKeyCode();
        // The inverse of the encoding step: with v 82 and key code 3, d is 81, and prev 16 gives
        // 81 - 16 = 65, 'A'; when d is not above prev, 255 is added to undo the modulo.
        out += QChar(char16_t(prev < d ? d - prev : d - prev + 255));
        prev = v;
        pos += 2;
    } while (pos < text.size());
    return out;
}

QString HiddenTextCodec(const QString &text, bool encode, std::optional<int> seed)
{
    try {
        if (encode)
            return ScrambleText(toBase64Lines(Gbk::encode(text)), HiddenTextKey(), true, seed);
        return Gbk::decode(fromBase64Lines(ScrambleText(text, HiddenTextKey(), false)));
    } catch (const std::exception &) {
        try {
            // A failure to write the record is ignored so that the message below is still shown.
            IniWriteString(GetIndexIni(), QStringLiteral("ErrLog"), QStringLiteral("ende"), text);
        } catch (const FileWriteError &) {
            // The record is for the developer only; the message below still tells.
        }
        ShowInfoBox(QStringLiteral("ENorDEerror!"));
        return {};
    }
}
