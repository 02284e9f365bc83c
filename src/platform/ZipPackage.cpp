/*
 * Opens a zip package with minizip, records where each part sits in the central directory under
 * its case-folded name, and later inflates one part at a time. The constructor walks the directory
 * once through listParts, and read seeks straight to a recorded position instead of scanning
 * again. Every byte inflated by any read is added to m_read, so one budget covers the whole
 * package, and a later read can fail after earlier ones succeeded. Failures are reported through
 * ExcelRead, which throws.
 */
#include "ZipPackage.h"

#include "ExcelReaders.h"

#include <QFile>
#include <unzip.h>

namespace {

// A package of more parts than this is no workbook a shop sends.
constexpr quint64 kMaxParts = 100000;
// Size of the stack buffer in read; each unzReadCurrentFile call returns at most this many bytes.
constexpr int kChunk = 64 * 1024;

unzFile zipOf(void *p)
{
    return static_cast<unzFile>(p);
}

}  // namespace

ZipPackage::ZipPackage(const QString &path, const ExcelLimits &limits) : m_path(path), m_limits(limits)
{
    const QByteArray name = QFile::encodeName(path);
    m_zip = unzOpen64(name.constData());
    if (!m_zip)
        ExcelRead::damaged(m_path, QStringLiteral("找不到压缩包目录"));
    // A constructor that throws gets no destructor call, so the handle is closed here before the
    // error is passed on.
    try {
        listParts();
    } catch (...) {
        unzClose(zipOf(m_zip));
        throw;
    }
}

void ZipPackage::listParts()
{
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zipOf(m_zip), &global) != UNZ_OK)
        ExcelRead::damaged(m_path, QStringLiteral("压缩包目录无法读取"));
    // The part count is checked before the walk, so an oversized directory is never hashed.
    if (global.number_entry > kMaxParts)
        ExcelRead::tooLarge(m_path, QStringLiteral("包含%1个部件").arg(global.number_entry));
    int rc = unzGoToFirstFile(zipOf(m_zip));
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        char fileName[1024];
        if (unzGetCurrentFileInfo64(zipOf(m_zip), &info, fileName, sizeof fileName, nullptr, 0, nullptr, 0) != UNZ_OK)
            ExcelRead::damaged(m_path, QStringLiteral("压缩包目录无法读取"));
        unz64_file_pos pos{};
        unzGetFilePos64(zipOf(m_zip), &pos);
        // A name longer than the buffer is cut: a 1500-byte name keeps its first 1023 bytes.
        const qsizetype len = qsizetype(qMin<uLong>(info.size_filename, sizeof fileName - 1));
        const QString partName = QString::fromUtf8(fileName, len).toCaseFolded();
        // QHash::insert replaces an existing entry, so two names that are equal after case folding
        // leave only the later one. Bit 0 of the flag is the zip encryption bit.
        m_parts.insert(partName, Part{pos.pos_in_zip_directory, pos.num_of_file, (info.flag & 1) != 0});
        rc = unzGoToNextFile(zipOf(m_zip));
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        ExcelRead::damaged(m_path, QStringLiteral("压缩包目录不完整"));
}

ZipPackage::~ZipPackage()
{
    if (m_zip)
        unzClose(zipOf(m_zip));
}

bool ZipPackage::contains(const QString &name) const
{
    return m_parts.contains(name.toCaseFolded());
}

QByteArray ZipPackage::read(const QString &name, bool required)
{
    const auto it = m_parts.constFind(name.toCaseFolded());
    if (it == m_parts.constEnd()) {
        if (required)
            ExcelRead::damaged(m_path, QStringLiteral("缺少部件%1").arg(name));
        return {};
    }
    if (it->encrypted)
        ExcelRead::passwordProtected(m_path);
    unz64_file_pos pos{it->posInCentralDir, it->numFile};
    if (unzGoToFilePos64(zipOf(m_zip), &pos) != UNZ_OK || unzOpenCurrentFile(zipOf(m_zip)) != UNZ_OK)
        ExcelRead::damaged(m_path, QStringLiteral("部件%1无法解压").arg(name));
    // The sizes in the package may lie: the budget counts what is inflated.
    QByteArray out;
    char buf[kChunk];
    int n = 0;
    while ((n = unzReadCurrentFile(zipOf(m_zip), buf, kChunk)) > 0) {
        // Example: with a 100 MB budget and two 60 MB parts, the first part reads and the second
        // fails partway through.
        m_read += n;
        if (m_read > m_limits.maxUncompressedBytes) {
            unzCloseCurrentFile(zipOf(m_zip));
            ExcelRead::tooLarge(m_path, QStringLiteral("解压后超过%1MB").arg(m_limits.maxUncompressedBytes >> 20));
        }
        out.append(buf, n);
    }
    const int closed = unzCloseCurrentFile(zipOf(m_zip));
    if (n < 0 || closed != UNZ_OK)
        ExcelRead::damaged(m_path, QStringLiteral("部件%1数据有误").arg(name));
    return out;
}
