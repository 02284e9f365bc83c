#pragma once
// Comma-separated text as the program writes it: GBK with CR LF,
// fields written as they are unless they hold a comma, a double quote or a
// line break, which are quoted in the standard way ("a,b" and "say ""hi""").
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Csv {

QString field(const QString &value);
QString line(const QStringList &fields);

// The lines in GBK, each ended by CR LF.
QByteArray encode(const QStringList &lines);

// A file's text, decoded by the program's rule for files it reads (TextDecode).
QString decode(const QByteArray &bytes);

// The records of a text, each a list of fields. Fields split at commas; a
// field that starts with a double quote runs to its closing quote, commas,
// doubled quotes and line breaks inside included. Lines end with CR LF, LF
// or CR; a last line end adds no record. Malformed quoting is read leniently.
QList<QStringList> parse(const QString &text);

}  // namespace Csv
