#pragma once
// ADO's persisted record set in the ADTG format (one tablegram): the layout
// files ".rpt" are the layout record saved this way. Files come from earlier
// installations and from outside, so the reader checks every length and count
// against the bytes left and against fixed limits before it uses them, and
// refuses what it cannot place with an AdtgError; it never reads past the end.
// Qt Core and the GBK codec only, so the tests can build it on its own.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>
#include <vector>

namespace Adtg {

// Column types (OLE DB DBTYPE codes) as they stand in the file.
enum TypeCode : quint16 {
    I2 = 0x02, I4 = 0x03, R4 = 0x04, R8 = 0x05, CY = 0x06, DATE = 0x07, BOOL = 0x0B, VARIANT = 0x0C,
    DECIMAL = 0x0E, I1 = 0x10, UI1 = 0x11, UI2 = 0x12, UI4 = 0x13, I8 = 0x14, UI8 = 0x15, FILETIME = 0x40,
    GUID = 0x48, BYTES = 0x80, STR = 0x81, WSTR = 0x82, NUMERIC = 0x83, DBDATE = 0x85, DBTIME = 0x86,
    DBTIMESTAMP = 0x87
};

// Column flags that decide how values are framed.
enum ColumnFlag : quint32 {
    Writable = 0x04, FixedLength = 0x10, Nullable = 0x20, MayBeNull = 0x40, Long = 0x80, Chapter = 0x2000
};

// Limits: a layout is a few KB.
inline constexpr qsizetype MaxFileSize = 4 * 1024 * 1024;
inline constexpr int MaxColumns = 4096;
inline constexpr int MaxRows = 100000;
inline constexpr quint32 Unlimited = 0xFFFFFFFF;

struct Column {
    QString name;
    quint16 type = I4;
    quint32 maxLength = 4;  // characters for WSTR, bytes for STR and BYTES
    quint32 flags = Writable | FixedLength | Nullable;

    bool nullable() const { return flags & (Nullable | MayBeNull); }
};

// Values: integer types as qint64 (UI8 as quint64), BOOL as bool, R4/R8 as
// double, STR (GBK) and WSTR (UTF-16) as QString, fixed-length texts without
// their padding, every other type as its raw bytes; NULL as a null QVariant.
struct RecordSet {
    std::vector<Column> columns;
    std::vector<std::vector<QVariant>> rows;   // surviving rows in file order
    QStringList warnings;                      // what was odd but readable

    int columnIndex(const QString &name) const;   // ignoring case, -1 when absent
};

// A file that is not a readable tablegram, or a record set that cannot be written.
class AdtgError : public std::runtime_error {
public:
    explicit AdtgError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Reads one tablegram. Accepts unchanged (07), changed (07 + 0A), deleted
// (07 + 0C, dropped) and inserted (0D) rows, any header version, and skips
// metadata it does not need by its size.
RecordSet read(QByteArrayView bytes);

// Writes the record set as ADO writes one built from field definitions, rows
// as pending inserts. Columns may be I4, STR or WSTR of variable length; a
// text longer than its column is refused (AdtgError naming the column), never cut.
QByteArray write(const RecordSet &recordSet);

}  // namespace Adtg
