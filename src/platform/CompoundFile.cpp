/*
 * Reads a compound file held in memory. The constructor checks the header, gathers the allocation
 * table from the header's slots and the DIFAT chain, reads the directory, the mini stream and the
 * mini table, and lists the root's direct children; later calls only look things up. stream()
 * reads a child through chain() or miniChain(), which follow the main or the mini table, and any
 * inconsistency reaches bad(), which does not return.
 */
#include "CompoundFile.h"

#include "ExcelReaders.h"

#include <QtEndian>
#include <unordered_set>

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifat = 109;

}  // namespace

void CompoundFile::bad(const QString &detail) const
{
    ExcelRead::damaged(m_path, detail);
}

// Every header and DIFAT field is read here, so an offset past the end reaches bad() instead of
// reading outside m_bytes.
quint32 CompoundFile::u32(qint64 offset) const
{
    if (offset < 0 || offset + 4 > m_bytes.size())
        bad(QStringLiteral("复合文件的数据超出文件末尾"));
    return qFromLittleEndian<quint32>(m_bytes.constData() + offset);
}

CompoundFile::CompoundFile(const QString &path, const QByteArray &bytes) : m_path(path), m_bytes(bytes)
{
    if (m_bytes.size() < 512)
        bad(QStringLiteral("复合文件的文件头不完整"));
    const uchar *h = reinterpret_cast<const uchar *>(m_bytes.constData());
    const quint16 major = qFromLittleEndian<quint16>(h + 0x1A);
    const quint16 shift = qFromLittleEndian<quint16>(h + 0x1E);
    // Accepts only byte order 0xFFFE, version 3 with 512-byte or version 4 with 4096-byte sectors,
    // and 64-byte mini sectors (shift 6), the size miniChain assumes.
    if (qFromLittleEndian<quint16>(h + 0x1C) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
        qFromLittleEndian<quint16>(h + 0x20) != 6)
        bad(QStringLiteral("复合文件的文件头无效"));
    m_sectorSize = 1 << shift;
    // Counts the sectors after the header sector, a partial last one included: with 512-byte
    // sectors a 1300-byte file gives (1300 - 512 + 511) / 512 = 2.
    const qint64 sectorsInFile = (qint64(m_bytes.size()) - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    const quint32 fatSectors = u32(0x2C);
    const quint32 firstDir = u32(0x30);
    m_miniCutoff = u32(0x38);
    const quint32 firstMiniFat = u32(0x3C);
    const quint32 miniFatSectors = u32(0x40);
    quint32 difat = u32(0x44);
    const quint32 difatSectors = u32(0x48);
    if (fatSectors > quint64(sectorsInFile) || difatSectors > quint64(sectorsInFile) ||
        miniFatSectors > quint64(sectorsInFile))
        bad(QStringLiteral("复合文件的分配表大小无效"));

    // The sectors of the allocation table: 109 in the header, the rest in a
    // chain of DIFAT sectors, each ending with the next one's number.
    std::vector<quint32> fatList;
    for (int i = 0; i < kHeaderDifat && fatList.size() < fatSectors; ++i)
        fatList.push_back(u32(0x4C + 4 * i));
    // A DIFAT sector holds sector numbers in every slot but its last, which links the next one:
    // 127 slots with 512-byte sectors.
    const int perDifat = m_sectorSize / 4 - 1;
    for (quint32 n = 0; n < difatSectors && fatList.size() < fatSectors; ++n) {
        if (difat >= quint64(sectorsInFile))
            bad(QStringLiteral("复合文件的分配表链断开"));
        // Sector n starts at (n + 1) * sector size, past the header: sector 0 of a 512-byte-sector
        // file starts at byte 512.
        const qint64 base = qint64(difat + 1) * m_sectorSize;
        for (int i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(base + 4 * i));
        difat = u32(base + 4 * perDifat);
    }
    if (fatList.size() < fatSectors)
        bad(QStringLiteral("复合文件的分配表不完整"));
    m_fat.reserve(size_t(fatSectors) * (m_sectorSize / 4));
    for (quint32 s : fatList) {
        if (s >= quint64(sectorsInFile))
            bad(QStringLiteral("复合文件的分配表超出文件末尾"));
        const qint64 base = qint64(s + 1) * m_sectorSize;
        for (int i = 0; i < m_sectorSize / 4; ++i)
            m_fat.push_back(base + 4 * i + 4 <= m_bytes.size() ? u32(base + 4 * i) : kFree);
    }

    // The directory's length is not in the header, so its chain is read to the end marker, one
    // entry per 128 bytes.
    const QByteArray dir = chain(firstDir, -1);
    const bool v3 = major == 3;
    for (qint64 off = 0; off + 128 <= dir.size(); off += 128) {
        const uchar *e = reinterpret_cast<const uchar *>(dir.constData() + off);
        Entry entry;
        // The stored length counts bytes with the closing null, capped at the 64-byte field: a
        // length of 18 gives 18 / 2 - 1 = 8 characters.
        const int nameBytes = qMin<int>(qFromLittleEndian<quint16>(e + 0x40), 64);
        entry.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(e), qMax(0, nameBytes / 2 - 1));
        entry.type = e[0x42];
        entry.left = qFromLittleEndian<quint32>(e + 0x44);
        entry.right = qFromLittleEndian<quint32>(e + 0x48);
        entry.child = qFromLittleEndian<quint32>(e + 0x4C);
        entry.start = qFromLittleEndian<quint32>(e + 0x74);
        entry.size = qFromLittleEndian<quint64>(e + 0x78);
        if (v3)
            entry.size &= 0xFFFFFFFFu;   // the high half is undefined in version 3
        m_entries.push_back(entry);
    }
    if (m_entries.empty() || m_entries.front().type != 5)
        bad(QStringLiteral("复合文件没有根目录"));
    const Entry &root = m_entries.front();
    if (root.size > quint64(m_bytes.size()))
        bad(QStringLiteral("复合文件的小数据区超出文件末尾"));
    // The mini stream lives in the root's chain of the main table; it and the mini table are read
    // once here for miniChain.
    if (root.size > 0)
        m_miniStream = chain(root.start, qint64(root.size));
    if (miniFatSectors > 0) {
        const QByteArray mf = chain(firstMiniFat, -1);
        for (qint64 i = 0; i + 4 <= mf.size(); i += 4)
            m_miniFat.push_back(qFromLittleEndian<quint32>(mf.constData() + i));
    }

    // The root's children form a tree of siblings; walked without recursion,
    // each entry once, so a cycle in a damaged file ends.
    std::vector<quint32> todo{root.child};
    std::unordered_set<quint32> seen;
    while (!todo.empty()) {
        const quint32 i = todo.back();
        todo.pop_back();
        if (i == kNoStream)
            continue;
        if (i >= m_entries.size() || !seen.insert(i).second)
            bad(QStringLiteral("复合文件的目录有误"));
        m_rootChildren.push_back(int(i));
        // Only left and right links are followed, never child, so storages' contents stay out;
        // lookups filter these entries to streams.
        todo.push_back(m_entries[i].left);
        todo.push_back(m_entries[i].right);
    }
}

QByteArray CompoundFile::chain(quint32 start, qint64 size) const
{
    QByteArray out;
    if (size >= 0)
        out.reserve(qsizetype(size));
    quint32 s = start;
    std::vector<bool> seen(m_fat.size());
    // A non-negative size stops the walk once enough bytes are in; a chain that reaches the end
    // marker short of it goes to bad() below.
    while (s != kEndOfChain && (size < 0 || out.size() < size)) {
        // A sector met twice is a cycle in a damaged file.
        if (s >= m_fat.size() || seen[s])
            bad(QStringLiteral("复合文件的数据链断开"));
        seen[s] = true;
        const qint64 base = qint64(s + 1) * m_sectorSize;
        if (base >= m_bytes.size())
            bad(QStringLiteral("复合文件的数据超出文件末尾"));
        out.append(m_bytes.constData() + base, qsizetype(qMin<qint64>(m_sectorSize, m_bytes.size() - base)));
        s = m_fat[s];
    }
    if (size >= 0) {
        if (out.size() < size)
            bad(QStringLiteral("复合文件的数据流不完整"));
        out.truncate(qsizetype(size));
    }
    return out;
}

QByteArray CompoundFile::miniChain(quint32 start, qint64 size) const
{
    constexpr int mini = 64;
    QByteArray out;
    out.reserve(qsizetype(size));
    quint32 s = start;
    std::vector<bool> seen(m_miniFat.size());
    // Mini sectors are 64-byte slices of m_miniStream with no header before them; the walk runs by
    // size alone, so a size of 0 returns empty.
    while (out.size() < size) {
        if (s >= m_miniFat.size() || seen[s] || qint64(s + 1) * mini > m_miniStream.size())
            bad(QStringLiteral("复合文件的小数据链断开"));
        seen[s] = true;
        out.append(m_miniStream.constData() + qint64(s) * mini, mini);
        s = m_miniFat[s];
    }
    out.truncate(qsizetype(size));
    return out;
}

const CompoundFile::Entry *CompoundFile::rootChild(const QString &name) const
{
    for (int i : m_rootChildren) {
        const Entry &e = m_entries[size_t(i)];
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

QStringList CompoundFile::rootStreams() const
{
    QStringList out;
    for (int i : m_rootChildren)
        if (m_entries[size_t(i)].type == 2)
            out << m_entries[size_t(i)].name;
    return out;
}

bool CompoundFile::hasStream(const QString &name) const
{
    return rootChild(name) != nullptr;
}

QByteArray CompoundFile::stream(const QString &name) const
{
    const Entry *e = rootChild(name);
    if (!e)
        return {};
    // The size is bounded by the file before either chain reserves memory for it.
    if (e->size > quint64(m_bytes.size()))
        bad(QStringLiteral("数据流“%1”超出文件末尾").arg(name));
    // Streams below the header's cutoff live in the mini stream: with a cutoff of 4096, a
    // 4095-byte stream is read in mini sectors, a 4096-byte one in full sectors.
    if (e->size < m_miniCutoff)
        return miniChain(e->start, qint64(e->size));
    return chain(e->start, qint64(e->size));
}
