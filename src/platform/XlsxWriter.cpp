/*
 * Turns in-memory sheet models into an .xlsx file with libxlsxwriter, and implements
 * ExcelSheetModel. Each model stores ragged rows of QVariant values, plus column widths, row
 * heights and pictures that insertColumn can shift. WriteXlsxFile writes every model into a
 * temporary file beside the target, with the cell type chosen from each value's type. It then
 * copies the target's permissions, or the umask default, and renames the file over the target.
 */
#include "XlsxWriter.h"

#include "ExcelBook.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <xlsxwriter.h>

namespace {

constexpr int kMaxText = 32767;   // the longest text a cell holds

QString stepError(const QString &path, lxw_error err)
{
    return QStringLiteral("无法写入文件“%1”：%2。").arg(path, QString::fromUtf8(lxw_strerror(err)));
}

class Workbook {
public:
    // workbook_new returns null when it cannot start the workbook, and WriteXlsxFile checks get()
    // for that.
    explicit Workbook(const QByteArray &file) : m_wb(workbook_new(file.constData())) {}
    ~Workbook()
    {
        if (m_wb)
            lxw_workbook_free(m_wb);   // a failure before close(): nothing is written
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;
    lxw_workbook *get() const { return m_wb; }
    lxw_error close()
    {
        lxw_workbook *wb = m_wb;
        // The pointer is cleared first because workbook_close both writes and frees the workbook,
        // so the destructor must not free it again.
        m_wb = nullptr;
        return workbook_close(wb);
    }

private:
    lxw_workbook *m_wb;
};

// Read, not set: umask() would change it for every thread for a moment.
mode_t processUmask()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The line holds the mask in octal, such as "Umask:\t0022".
                const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(m);
            }
    // This default is used when the proc file is absent or gives no umask line.
    return 022;
}

}  // namespace

void ExcelSheetModel::setValue(int row, int column, const QVariant &value)
{
    if (row < 0 || column < 0)
        return;
    // Clearing a cell never grows the rows. A cell past the end is already null.
    if (value.isNull()) {
        if (size_t(row) < m_rows.size() && size_t(column) < m_rows[size_t(row)].size())
            m_rows[size_t(row)][size_t(column)] = QVariant();
        return;
    }
    // Rows are ragged: each row is only as long as its last value ever set, and rows in between
    // are left empty.
    if (size_t(row) >= m_rows.size())
        m_rows.resize(size_t(row) + 1);
    std::vector<QVariant> &r = m_rows[size_t(row)];
    if (size_t(column) >= r.size())
        r.resize(size_t(column) + 1);
    r[size_t(column)] = value;
}

QVariant ExcelSheetModel::value(int row, int column) const
{
    if (row < 0 || column < 0 || size_t(row) >= m_rows.size() || size_t(column) >= m_rows[size_t(row)].size())
        return {};
    return m_rows[size_t(row)][size_t(column)];
}

int ExcelSheetModel::columnCount() const
{
    // The widest row gives the column count. It is 0 when there are no rows.
    size_t n = 0;
    for (const auto &r : m_rows)
        n = std::max(n, r.size());
    return int(n);
}

void ExcelSheetModel::setColumnWidth(int column, double width)
{
    // A negative width removes the entry, so columnWidth returns -1 again and the writer uses the
    // sheet's default.
    if (width < 0)
        m_widths.remove(column);
    else
        m_widths.insert(column, width);
}

void ExcelSheetModel::setRowHeight(int row, double height)
{
    if (height < 0)
        m_heights.remove(row);
    else
        m_heights.insert(row, height);
}

void ExcelSheetModel::insertColumn(int column)
{
    // Rows shorter than or equal to the column have nothing to move and are left as they are.
    for (auto &r : m_rows)
        if (size_t(column) < r.size())
            r.insert(r.begin() + column, QVariant());
    QMap<int, double> widths;
    // Widths are rebuilt into a new map, because changing keys in place could move an entry onto a
    // key not yet shifted. For example, widths at 2 and 3 become 3 and 4 when a column is inserted
    // at 2. Row heights do not change.
    for (auto it = m_widths.cbegin(); it != m_widths.cend(); ++it)
        widths.insert(it.key() >= column ? it.key() + 1 : it.key(), it.value());
    m_widths = widths;
    for (Picture &p : m_pictures)
        if (p.column >= column)
            ++p.column;
}

void WriteXlsxFile(const QString &path, const QList<ExcelSheetModel> &sheets)
{
    // Written beside the target under a name of its own, then put in its place,
    // so that a failure never leaves half a workbook under the user's name.
    const QFileInfo target(path);
    // The temporary file is in the target's folder, so the final rename stays on one filesystem.
    // Its name starts with "." followed by the target name.
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        throw ExcelError(QStringLiteral("无法写入文件“%1”：%2。").arg(path, temp.errorString()));
    // The file is closed so that libxlsxwriter can open it by path. QTemporaryFile still deletes
    // it on any exception below.
    temp.close();
    const QString tempPath = temp.fileName();
    {
        Workbook wb(QFile::encodeName(tempPath));
        if (!wb.get())
            throw ExcelError(QStringLiteral("无法写入文件“%1”。").arg(path));
        // Two formats, added once per workbook, are shared by every date and date-time cell on all
        // sheets.
        lxw_format *dateFormat = workbook_add_format(wb.get());
        format_set_num_format(dateFormat, "yyyy-mm-dd");
        lxw_format *dateTimeFormat = workbook_add_format(wb.get());
        format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
        for (const ExcelSheetModel &sheet : sheets) {
            // Sheet names are cut to 31 characters, the longest name a sheet can have.
            lxw_worksheet *ws = workbook_add_worksheet(wb.get(), sheet.name().left(31).toUtf8().constData());
            if (!ws)
                throw ExcelError(QStringLiteral("无法写入文件“%1”：工作表名“%2”无效。").arg(path, sheet.name()));
            const auto check = [&](lxw_error err) {
                if (err != LXW_NO_ERROR)
                    throw ExcelError(stepError(path, err));
            };
            for (int c = 0; c < sheet.columnCount() + 1; ++c)
                if (sheet.columnWidth(c) >= 0)
                    check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), sheet.columnWidth(c), nullptr));
            for (int r = 0; r < sheet.rowCount(); ++r) {
                if (sheet.rowHeight(r) >= 0)
                    check(worksheet_set_row(ws, lxw_row_t(r), sheet.rowHeight(r), nullptr));
                for (int c = 0; c < sheet.columnCount(); ++c) {
                    const QVariant v = sheet.value(r, c);
                    if (v.isNull())
                        continue;
                    switch (v.metaType().id()) {
                    case QMetaType::QString:
                        // Text goes in as a string, so "0012" stays text. It is cut to kMaxText
                        // characters.
                        check(worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c),
                                                     v.toString().left(kMaxText).toUtf8().constData(), nullptr));
                        break;
                    case QMetaType::Bool:
                        check(worksheet_write_boolean(ws, lxw_row_t(r), lxw_col_t(c), v.toBool(), nullptr));
                        break;
                    case QMetaType::QDate:
                    case QMetaType::QDateTime: {
                        const QDateTime dt = v.metaType().id() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0))
                                                                                   : v.toDateTime();
                        // Dates before 1900 cannot be stored as a serial, so they are written as
                        // text.
                        if (dt.date().year() < 1900) {
                            // Before the sheet's first day: kept as the text the program shows.
                            check(worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c),
                                                         dt.toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData(),
                                                         nullptr));
                            break;
                        }
                        lxw_datetime d{dt.date().year(), dt.date().month(), dt.date().day(),
                                       dt.time().hour(),  dt.time().minute(), double(dt.time().second())};
                        check(worksheet_write_datetime(ws, lxw_row_t(r), lxw_col_t(c), &d,
                                                       v.metaType().id() == QMetaType::QDate ? dateFormat
                                                                                            : dateTimeFormat));
                        break;
                    }
                    default:
                        check(worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr));
                        break;
                    }
                }
            }
            for (const ExcelSheetModel::Picture &p : sheet.pictures()) {
                lxw_image_options o{};
                o.x_offset = p.xOffset;
                o.y_offset = p.yOffset;
                o.x_scale = p.xScale;
                o.y_scale = p.yScale;
                check(worksheet_insert_image_buffer_opt(ws, lxw_row_t(p.row), lxw_col_t(p.column),
                                                        reinterpret_cast<const unsigned char *>(p.image.constData()),
                                                        size_t(p.image.size()), &o));
            }
        }
        // Nothing is written to the file until close(), so errors in layout or images often show
        // up only here.
        const lxw_error err = wb.close();
        if (err != LXW_NO_ERROR)
            throw ExcelError(stepError(path, err));
    }
    // The temporary file is private to its owner; the workbook gets the
    // permissions of the file it replaces, or those of a new file.
    mode_t mode;
    struct stat st {};
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &st) == 0) {
        // Only the permission bits are kept, including setuid, setgid and sticky; the file type
        // bits are dropped.
        mode = st.st_mode & 07777;
    } else {
        // For a new file, the mode is what a plain create would give. For example, umask 022 gives
        // 0644.
        mode = 0666 & ~processUmask();
    }
    ::chmod(QFile::encodeName(tempPath).constData(), mode);
    // rename() replaces an existing file in one step.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw ExcelError(QStringLiteral("无法写入文件“%1”：%2。").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // After the rename the temporary name no longer exists, so the file must not be auto-removed.
    temp.setAutoRemove(false);
}
