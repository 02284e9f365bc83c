/*
 * Holds an INI file in memory as a preamble and sections, each a list of lines that are either
 * key=value or kept raw; load reads the bytes, parse decodes and splits them, the read and write
 * methods work on those lists, and save writes them back through serialize. Section and key names
 * are matched without regard to case, with findSection as the one lookup shared by readers and
 * writers. When decoding was a guess, the original bytes are kept until a save has copied them to
 * the backup.
 */
#include "IniFile.h"

#include "AtomicFile.h"
#include "GbkCodec.h"
#include "TextDecode.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>

IniFile::IniFile(const QString &path) : m_path(path)
{
    load();
}

bool IniFile::load(QString *error)
{
    // Cleared before the existence check, so reloading a file that has since gone leaves an empty
    // INI, not the old contents.
    m_preamble.clear();
    m_sections.clear();
    const QFileInfo fi(m_path);
    if (!fi.exists())
        return true;
    // A pipe or a device would hang the read or never end.
    if (!fi.isFile()) {
        if (error)
            *error = QStringLiteral("cannot read ") + m_path + QStringLiteral(": not a regular file");
        return false;
    }
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    parse(f.readAll());
    return true;
}

QString IniFile::backupPath() const { return m_path + QStringLiteral(".bak"); }

namespace {

// The text of the file: a UTF-16 file by its byte-order mark, otherwise line
// by line, so that one stray line does not turn every other one.
QString decodeIni(const QByteArray &bytes, bool *guessed)
{
    // A UTF-16 file is decoded whole: splitting its bytes on '\n' would cut its two-byte units
    // apart.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        *guessed = true;  // written back as UTF-8
        return TextDecode::decodeText(bytes);
    }
    // The UTF-8 byte-order mark is dropped so it is neither tested nor kept as part of the first
    // line.
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QString text;
    text.reserve(body.size());
    qsizetype from = 0;
    // The `<=` runs once more after a final '\n' (or for an empty body), giving an empty last line
    // that parse's trimTail removes. Example: "a\nb\n" yields "a", "b" and "".
    while (from <= body.size()) {
        qsizetype end = body.indexOf('\n', from);
        if (end < 0)
            end = body.size();
        const QByteArray line = body.mid(from, end - from);
        // A single line that is not UTF-8 marks the whole reading as a guess.
        if (!Gbk::isValidUtf8(line))
            *guessed = true;  // read as GB18030 (or a cut character dropped)
        text += TextDecode::decodeLine(line);
        if (end < body.size())
            text += u'\n';
        from = end + 1;
    }
    return text;
}

}  // namespace

void IniFile::parse(const QByteArray &bytes)
{
    m_guessed = false;
    const QString text = decodeIni(bytes, &m_guessed);
    // The bytes are kept only for a guessed reading; save writes them to the backup.
    m_original = m_guessed ? bytes : QByteArray();

    Section *current = nullptr;
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
        const QStringView t = l.trimmed();
        // A section line is "[name]"; Windows ignores whatever follows the "]".
        const qsizetype close = t.startsWith(u'[') ? t.indexOf(u']') : -1;
        if (close > 0) {
            const QString name = t.mid(1, close - 1).trimmed().toString();
            // A repeated section header continues the first section of that name, so its keys join
            // the earlier ones and the header is not written again.
            current = findSection(name);
            if (!current) {
                m_sections.append(Section{name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        Line line;
        const qsizetype eq = l.indexOf(u'=');
        // The key ends at the first '=', so a value may hold '='; a line such as "=x" has an empty
        // key and is kept raw.
        if (t.isEmpty() || t.startsWith(u';') || eq < 0) {
            line.raw = l.toString();
        } else {
            line.key = l.left(eq).trimmed().toString();
            line.value = l.mid(eq + 1).trimmed().toString();
            if (line.key.isEmpty())
                line.raw = l.toString();
        }
        // Lines before any section go to the preamble, repeated keys included; readString never
        // looks there.
        if (current) {
            if (!line.key.isEmpty()) {
                // A repeated key: the first one wins, as on Windows.
                bool dup = false;
                for (const Line &x : current->lines)
                    if (!x.key.isEmpty() && x.key.compare(line.key, Qt::CaseInsensitive) == 0)
                        dup = true;
                // The dropped line does not come back: the next save writes the file without it.
                if (dup)
                    continue;
            }
            current->lines.append(line);
        } else {
            m_preamble.append(line);
        }
    }
    // Drop the empty line that a final line end produces.
    auto trimTail = [](QList<Line> &ls) {
        // Only blank raw lines are removed; a trailing comment stays.
        while (!ls.isEmpty() && ls.last().key.isEmpty() && ls.last().raw.trimmed().isEmpty())
            ls.removeLast();
    };
    trimTail(m_preamble);
    for (Section &s : m_sections)
        trimTail(s.lines);
}

// Each section is followed by a blank line, which trimTail removes again on the next parse, so
// saving repeatedly does not pile up blanks; key lines are rewritten as "key=value" without their
// original spacing.
QByteArray IniFile::serialize() const
{
    QString out;
    auto put = [&out](const Line &l) {
        out += l.key.isEmpty() ? l.raw : l.key + QLatin1Char('=') + l.value;
        out += u'\n';
    };
    for (const Line &l : m_preamble)
        put(l);
    for (const Section &s : m_sections) {
        out += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const Line &l : s.lines)
            put(l);
        out += u'\n';
    }
    // Always UTF-8 without a byte-order mark, whatever the file was read as.
    return out.toUtf8();
}

bool IniFile::save(QString *error) const
{
    const QFileInfo fi(m_path);
    // Every failure text says "write to": start-up tells a blocked INI file by it.
    if (!fi.absoluteDir().exists()) {
        if (error)
            *error = QStringLiteral("cannot write to ") + m_path + QStringLiteral(": the folder does not exist");
        return false;
    }
    if (fi.isDir()) {
        if (error)
            *error = QStringLiteral("cannot write to ") + m_path + QStringLiteral(": it is a folder");
        return false;
    }
    if (fi.exists() && !fi.isFile()) {
        if (error)
            *error = QStringLiteral("cannot write to ") + m_path + QStringLiteral(": not a regular file");
        return false;
    }
    QString why;
    // A file read by a guess (GBK lines, UTF-16) is kept as it was before it
    // is first written over: a wrong guess must not cost the user's entries.
    if (m_guessed && !m_original.isEmpty()) {
        // The backup is written once: the flags are cleared after it, so a later save never
        // overwrites it, even when writing the file itself fails below.
        if (!SaveFileAtomically(backupPath(), m_original, &why)) {
            if (error)
                *error = QStringLiteral("cannot write to ") + backupPath() + QStringLiteral(": ") + why;
            return false;
        }
        m_guessed = false;
        m_original.clear();
    }
    if (!SaveFileAtomically(m_path, serialize(), &why)) {
        if (error)
            *error = QStringLiteral("cannot write to ") + m_path + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    for (Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    // The const overload reuses the other one, which does not change the object.
    return const_cast<IniFile *>(this)->findSection(name);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
                return l.value;
    return def;
}

int IniFile::readInt(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const QString v = readString(section, key);
    // "0x1F" reads as 31; empty, missing or non-numeric text gives def.
    int n = v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? v.mid(2).toInt(&ok, 16) : v.toInt(&ok);
    return ok ? n : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // "2" reads as true; text that is no integer gives def.
    return readInt(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A missing section is created at the end of the file.
    Section *s = findSection(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    for (Line &l : s->lines)
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            l.value = value;
            return;
        }
    // New keys go after the last key, before trailing comments and blanks.
    qsizetype at = s->lines.size();
    // Example: with lines a=1, ";note" and a blank, the new key goes in at index 1, before the
    // comment; a section of only comments gets it at index 0.
    while (at > 0 && s->lines[at - 1].key.isEmpty())
        --at;
    s->lines.insert(at, Line{key, value, {}});
}

void IniFile::writeInt(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out << s.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty())
                out << l.key;
    return out;
}

void IniFile::eraseSection(const QString &section)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            // Only the first match is removed; parse and writeString keep one section per name.
            m_sections.removeAt(i);
            return;
        }
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    if (Section *s = findSection(section))
        for (qsizetype i = 0; i < s->lines.size(); ++i)
            if (!s->lines[i].key.isEmpty() && s->lines[i].key.compare(key, Qt::CaseInsensitive) == 0) {
                // Only the first match is removed; parse drops repeated keys and writeString
                // updates an existing key in place, so a section holds one line per key.
                s->lines.removeAt(i);
                return;
            }
}
