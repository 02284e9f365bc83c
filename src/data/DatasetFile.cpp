// Saving and loading a dataset in a file format of the program's own: the data
// fields with their looks, then the rows shown, each value typed.
#include "AtomicFile.h"
#include "Dataset.h"

#include <QDataStream>
#include <QFile>

namespace {

constexpr quint32 Magic = 0x4D484453;   // "MHDS"
constexpr quint16 Version = 1;

// The one error for any file whose header, field list or values cannot be read as this format; it
// names only the path.
DbError badFile(const QString &path)
{
    return DbError(DbError::Generic, QStringLiteral("“%1”不是有效的数据文件。").arg(path));
}

// Each value is a null flag byte, followed by a payload only when the value is not null. The
// payload depends on the field's type: a string for text and untyped fields, a byte array for
// blobs, and for every other type the 64-bit raw integer the column keeps. Storing the value into
// a one-row column of that type first gives the same encoding the dataset's own columns use.
// readValue puts it back with setRawInt, so the two must change together.
void writeValue(QDataStream &out, DbType type, const QVariant &v)
{
    out << quint8(v.isNull() ? 1 : 0);
    if (v.isNull())
        return;
    DatasetColumn one(type);
    one.appendNull();
    one.set(0, v);
    switch (type) {
    case DbType::Null:
    case DbType::Text:
        out << v.toString();
        break;
    case DbType::Blob:
        out << v.toByteArray();
        break;
    default:
        out << qint64(one.rawInt(0));
        break;
    }
}

// Reads what writeValue wrote into an existing row of the column. For a null nothing follows the
// flag, and the cell is left as the column already holds it.
void readValue(QDataStream &in, DatasetColumn &col, int row)
{
    quint8 isNull = 1;
    in >> isNull;
    if (isNull)
        return;
    switch (col.type()) {
    case DbType::Null:
    case DbType::Text: {
        QString s;
        in >> s;
        col.setRawText(row, s);
        break;
    }
    case DbType::Blob: {
        QByteArray b;
        in >> b;
        col.set(row, b);
        break;
    }
    default: {
        qint64 v = 0;
        in >> v;
        col.setRawInt(row, v);
        break;
    }
    }
}

}  // namespace

// Only data fields are written, in field order; calculated and lookup fields are not stored. The
// rows are the shown ones, in the current filter and sort order. The layout is the magic number,
// the version and the field count, then each field's definition, then the row count, then the
// values row by row.
void Dataset::SaveToFile(const QString &path) const
{
    checkActive();
    std::vector<int> saved;
    for (const auto &f : m_fields)
        if (f->fieldKind() == FieldKind::Data)
            saved.push_back(f->index());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << Magic << Version << quint32(saved.size());
    for (int i : saved) {
        const DataFieldDef &d = m_fields[size_t(i)]->def();
        out << d.name << qint32(d.type) << qint32(d.width) << qint32(d.precision) << qint32(d.scale)
            << d.displayLabel << d.displayFormat << d.visible << d.readOnly;
    }
    out << quint32(m_view.size());
    for (int id : m_view)
        for (int i : saved)
            writeValue(out, fieldType(i), valueAt(id, i));
    // The whole file is built in memory first. A stream error or a failed save throws a DbError
    // carrying the save's reason.
    QString why;
    if (out.status() != QDataStream::Ok || !SaveFileAtomically(path, bytes, &why))
        throw DbError(DbError::Generic, QStringLiteral("无法写入文件“%1”：%2").arg(path, why));
}

// Everything up to the row count is checked before the dataset is touched. A wrong magic or
// version, more than 4096 fields, a type outside the DbType range or an empty name throws, leaving
// the dataset as it was.
void Dataset::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(DbError::Generic, QStringLiteral("无法打开文件“%1”：%2").arg(path, file.errorString()));
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, count = 0;
    quint16 version = 0;
    in >> magic >> version >> count;
    if (in.status() != QDataStream::Ok || magic != Magic || version != Version || count > 4096)
        throw badFile(path);
    QList<DataFieldDef> defs;
    for (quint32 i = 0; i < count; ++i) {
        DataFieldDef d;
        qint32 type = 0, width = 0, precision = 0, scale = 0;
        in >> d.name >> type >> width >> precision >> scale >> d.displayLabel >> d.displayFormat >> d.visible >>
            d.readOnly;
        if (type < int(DbType::Null) || type > int(DbType::AutoInc) || d.name.isEmpty())
            throw badFile(path);
        d.type = DbType(type);
        d.width = width;
        d.precision = precision;
        d.scale = scale;
        defs << d;
    }
    quint32 rows = 0;
    in >> rows;
    if (in.status() != QDataStream::Ok)
        throw badFile(path);

    // Views are told once, when the file's rows are there.
    const bool wasActive = Active();
    closeForReopen();
    try {
        // The writer is dropped, since the loaded rows did not come from a book.
        m_writer.reset();
        resetStorage();
        // Persistent fields keep their objects; the file's columns are matched by name.
        if (m_persistentFields) {
            // A persistent data field takes the file's type, so its column is made in the encoding
            // the file holds.
            for (const DataFieldDef &d : defs) {
                DataField *f = FindField(d.name);
                if (f && f->fieldKind() == FieldKind::Data)
                    f->m_def.type = d.type;
            }
        }
        openWith(defs);
        std::vector<DatasetColumn *> target;
        // Each file column goes to the stored column of the data field with the same name. A
        // column with no such field, or whose name belongs to a calculated or lookup field, gets
        // nullptr.
        for (const DataFieldDef &d : defs) {
            DataField *f = FindField(d.name);
            target.push_back(f && storeIndex(f->index()) >= 0 && f->fieldKind() == FieldKind::Data
                                 ? &m_columns[size_t(storeIndex(f->index()))]
                                 : nullptr);
        }
        DatasetColumn scratch;
        for (quint32 r = 0; r < rows && in.status() == QDataStream::Ok; ++r) {
            const int id = appendStorageRow();
            m_base.push_back(id);
            for (qsizetype c = 0; c < defs.size(); ++c) {
                DatasetColumn *col = target[size_t(c)];
                // Values with no target are still read, into a one-row scratch column of the
                // file's type, so the stream stays in step for the columns after it.
                if (!col) {
                    scratch = DatasetColumn(defs[c].type);
                    scratch.appendNull();
                    readValue(in, scratch, 0);
                } else {
                    readValue(in, *col, id);
                }
            }
        }
        if (in.status() != QDataStream::Ok)
            throw badFile(path);
    } catch (...) {
        resetStorage();
        if (wasActive)
            notify(DatasetChange::Reset);
        throw;
    }
    finishOpen();
}
