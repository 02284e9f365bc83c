#pragma once
#include <QByteArray>
#include <QString>

// The one converter between our Unicode texts and the GBK code page (ICU's
// "windows-936") that the program's text files, receipt output and byte-based
// rules use. Characters GBK cannot hold become "?". Thread-safe.
namespace Gbk {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
// GB18030, GBK's superset: also its four-byte sequences (characters outside GBK).
QString decodeGb18030(const QByteArray &bytes);

// Length of the text in GBK bytes (a Chinese character counts two).
int byteLength(const QString &text);

// True when the bytes are well-formed UTF-8 (used to tell a GBK file from Windows
// from one of ours).
bool isValidUtf8(const QByteArray &bytes);

}  // namespace Gbk
