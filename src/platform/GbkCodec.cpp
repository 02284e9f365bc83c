/*
 * Converts between QString and GBK or GB18030 bytes through ICU converters, one per thread for
 * each encoding, each reset before a call so no state carries over from an earlier text. encode,
 * decode and byteLength share the windows-936 converter; decodeGb18030 has its own; isValidUtf8
 * uses Qt's decoder alone.
 */
#include "GbkCodec.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <QStringDecoder>
#include <stdexcept>
#include <string>

namespace {

// One converter per thread: ICU converters are not thread-safe, and opening one
// per call would cost more than the conversion of a short text.
class Converter {
public:
    explicit Converter(const char *name)
    {
        UErrorCode err = U_ZERO_ERROR;
        m_conv = ucnv_open(name, &err);
        if (U_FAILURE(err) || !m_conv)
            throw std::runtime_error(std::string("ICU converter ") + name + " is not available");
        err = U_ZERO_ERROR;
        // Makes encode write "?" for characters GBK cannot hold.
        ucnv_setSubstChars(m_conv, "?", 1, &err);
    }
    ~Converter() { ucnv_close(m_conv); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    UConverter *get() { return m_conv; }

private:
    UConverter *m_conv = nullptr;
};

UConverter *converter()
{
    thread_local Converter conv("windows-936");
    return conv.get();
}

UConverter *gb18030()
{
    thread_local Converter conv("gb18030");
    return conv.get();
}

QString toUnicode(UConverter *conv, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    ucnv_resetToUnicode(conv);
    // A byte decodes to at most one UTF-16 unit here, so the byte count plus slack holds the text;
    // filling it with no room for a terminating zero only gives U_STRING_NOT_TERMINATED_WARNING,
    // accepted below.
    QString out(bytes.size() + 8, Qt::Uninitialized);
    auto *dst = reinterpret_cast<UChar *>(out.data());
    UErrorCode err = U_ZERO_ERROR;
    int n = ucnv_toUChars(conv, dst, out.size(), bytes.constData(), bytes.size(), &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING)
        return {};
    out.resize(n);
    return out;
}

}  // namespace

namespace Gbk {

QByteArray encode(const QString &text)
{
    if (text.isEmpty())
        return {};
    UConverter *conv = converter();
    ucnv_resetFromUnicode(conv);
    const auto *src = reinterpret_cast<const UChar *>(text.utf16());
    // Two bytes per UTF-16 unit plus slack; if ICU still overflows, n is the length it needs, so
    // one retry with n + 1 bytes after a reset fits.
    QByteArray out(text.size() * 2 + 8, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int n = ucnv_fromUChars(conv, out.data(), out.size(), src, text.size(), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(n + 1);
        err = U_ZERO_ERROR;
        ucnv_resetFromUnicode(conv);
        n = ucnv_fromUChars(conv, out.data(), out.size(), src, text.size(), &err);
    }
    if (U_FAILURE(err))
        return QByteArray(text.size(), '?');
    out.resize(n);
    return out;
}

QString decode(const QByteArray &bytes)
{
    return toUnicode(converter(), bytes);
}

QString decodeGb18030(const QByteArray &bytes)
{
    return toUnicode(gb18030(), bytes);
}

int byteLength(const QString &text)
{
    return encode(text).size();
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless so each call judges its bytes alone; the decoded text is thrown away and only the
    // error flag is read.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(dec(bytes));
    return !dec.hasError();
}

}  // namespace Gbk
