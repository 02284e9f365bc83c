#pragma once
// The compound-file container of .xls workbooks (and of password-protected
// .xlsx files): a small file system of sectors, read from the file's bytes.
// Every chain is checked against the file, so a damaged or cut file is an
// error, never a loop or a read beyond the bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class CompoundFile {
public:
    // Parses the header, the allocation tables and the directory. Throws
    // ExcelError (damaged) for anything that does not hold together.
    CompoundFile(const QString &path, const QByteArray &bytes);

    // The names of the streams directly under the root.
    QStringList rootStreams() const;
    // The stream of that name under the root (without regard to case);
    // an empty array when there is none.
    bool hasStream(const QString &name) const;
    QByteArray stream(const QString &name) const;

private:
    struct Entry {
        QString name;
        int type = 0;   // 1 storage, 2 stream, 5 root
        quint32 left = 0, right = 0, child = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    quint32 u32(qint64 offset) const;
    // The bytes of a chain of sectors in the main allocation table, cut to size
    // (all of the chain when size is negative).
    QByteArray chain(quint32 start, qint64 size) const;
    QByteArray miniChain(quint32 start, qint64 size) const;
    const Entry *rootChild(const QString &name) const;
    [[noreturn]] void bad(const QString &detail) const;

    QString m_path;
    QByteArray m_bytes;
    int m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    QByteArray m_miniStream;
    std::vector<Entry> m_entries;
    std::vector<int> m_rootChildren;
};
