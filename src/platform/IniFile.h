#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// INI files as the program uses them (not QSettings, which sorts keys, treats
// "/" as a group separator and escapes keys): sections and keys stay in file
// order, section and key names are found without regard to case, comment and
// blank lines are kept. Files are written as UTF-8 through an atomic save.
// Reading goes line by line through TextDecode::decodeLine: a valid UTF-8 line
// as UTF-8, any other as GB18030, GBK's superset (written on Windows); UTF-8 and
// UTF-16 byte-order marks are honoured. A file
// whose reading was a guess (a GBK line, UTF-16) is copied to "<file>.bak"
// as it was before it is first written over.
class IniFile {
public:
    IniFile() = default;
    // Loads the file when it exists; a missing file is an empty INI.
    explicit IniFile(const QString &path);

    // Reloads from disk. False (with *error set, naming the path) when the file
    // exists but cannot be read or is not a regular file (a pipe, a device).
    bool load(QString *error = nullptr);
    // Writes the whole file atomically. False on any failure, with *error set to a
    // text that contains "write to".
    bool save(QString *error = nullptr) const;

    QString path() const { return m_path; }
    // "<file>.bak": the file as it was before a save wrote over a guessed reading.
    QString backupPath() const;
    void setPath(const QString &path) { m_path = path; }

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInt(const QString &section, const QString &key, int def = 0) const;
    // Booleans are stored as "1" and "0"; any other integer text counts as true when non-zero.
    bool readBool(const QString &section, const QString &key, bool def = false) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInt(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

    // Parses INI text (used by load; public for callers that hold the bytes).
    void parse(const QByteArray &bytes);
    QByteArray serialize() const;

private:
    struct Line {
        QString key;    // empty for a comment or blank line
        QString value;
        QString raw;    // the comment or blank line as read
    };
    struct Section {
        QString name;
        QList<Line> lines;
    };
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;

    QString m_path;
    // The bytes as read, while their reading was a guess and no save has kept them.
    mutable bool m_guessed = false;
    mutable QByteArray m_original;
    QList<Line> m_preamble;   // lines before the first section
    QList<Section> m_sections;
};
