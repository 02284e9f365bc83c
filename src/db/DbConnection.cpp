#include "DbConnection.h"

#include "DbEngine.h"
#include "DbTypes.h"
#include "Roster.h"
#include "SqlFunctions.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QReadWriteLock>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

// ----- DbValue -------------------------------------------------------------------

DbValue DbValue::fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QString:
        return DbValue(v.toString());
    case QMetaType::Bool:
        return DbValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return DbValue(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return DbValue(qint64(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return DbValue(v.toDouble());
    case QMetaType::QDate:
        return DbValue(v.toDate());
    case QMetaType::QDateTime:
        return DbValue(v.toDateTime());
    case QMetaType::QByteArray:
        return DbValue(v.toByteArray());
    default:
        break;
    }
    if (v.typeId() == qMetaTypeId<Currency>())
        return DbValue(v.value<Currency>());
    return DbValue(v.toString());
}

// ----- expression types ----------------------------------------------------------

namespace {

QReadWriteLock gExprLock;
QHash<QString, QString> gExprTypes;  // lower-case result name -> declared type

std::optional<QString> expressionType(const QString &name)
{
    QReadLocker lock(&gExprLock);
    const auto it = gExprTypes.constFind(name.toLower());
    if (it == gExprTypes.constEnd())
        return std::nullopt;
    return *it;
}

constexpr int kDefaultBusyMs = 10000;

// SQLite keeps memory statistics under one global lock taken at every
// allocation, and the program reads none of them: off before the process
// makes its first connection (it may be set only before SQLite starts).
[[maybe_unused]] const int gMemoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// Waiting for a book another connection writes: short even steps up to the
// time-out. SQLite's own wait backs off to 100 ms sleeps, and a till that
// looks that seldom misses every gap between a busy second computer's saves
// (it waited seconds while the other saved a bill every 25 ms).
struct BusyWait {
    int ms = kDefaultBusyMs;
    QElapsedTimer since;
};

int onBusy(void *arg, int tries)
{
    auto *wait = static_cast<BusyWait *>(arg);
    if (tries == 0)
        wait->since.start();
    if (wait->since.elapsed() >= wait->ms)
        return 0;
    sqlite3_sleep(2);
    return 1;
}

// "yyyy-MM-dd" as DbTypes::dateText writes it, for the years 1 to 9999.
bool isoDate(const QDate &d, char (&out)[10])
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 1 || y > 9999)
        return false;
    const int parts[] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, -1, m / 10, m % 10, -1, day / 10, day % 10};
    for (int i = 0; i < 10; ++i)
        out[i] = parts[i] < 0 ? '-' : char('0' + parts[i]);
    return true;
}

// Reads the book file's header without SQLite, so that a file that is not a
// book is refused before anything could write to it. Through the program's
// descriptor: a file object of its own would drop SQLite's locks when closed.
void checkHeader(const RosterLock &file)
{
    const QString path = file.path();
    const qint64 size = file.size();
    const QByteArray h = file.read(0, 100);
    auto u32 = [&h](int at) {
        return (quint32(uchar(h[at])) << 24) | (quint32(uchar(h[at + 1])) << 16) | (quint32(uchar(h[at + 2])) << 8)
               | quint32(uchar(h[at + 3]));
    };
    const QString base = QStringLiteral("该文件无法使用！\n%1\n").arg(path);
    if (size == 0)
        throw DbError(DbError::NotABook, base + QStringLiteral("文件是空的。"));
    if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16))
        || qint32(u32(68)) != DbConnection::ApplicationId)
        throw DbError(DbError::NotABook, base + QStringLiteral("不是账本文件。"));
    // A truncated book is told inside the first read transaction, under
    // SQLite's lock: a book another computer is saving can look truncated
    // for a moment to anyone reading it without that lock.
}

RosterLock::Kind rosterKind(DbConnection::Mode mode)
{
    switch (mode) {
    case DbConnection::Mode::Shared: return RosterLock::Kind::Shared;
    case DbConnection::Mode::Exclusive: return RosterLock::Kind::Exclusive;
    case DbConnection::Mode::Probe: break;
    }
    return RosterLock::Kind::Attach;
}

QString damaged(const QString &path, const QString &reason)
{
    return QStringLiteral("该文件无法使用！\n%1\n%2").arg(path, reason);
}

// The checks of the first read transaction, which holds SQLite's shared lock
// so that no one can be writing the file meanwhile. Returns the SQLite code of
// a failed step (SQLITE_OK when every check passed); throws for a check that
// failed.
int firstRead(sqlite3 *db, const RosterLock &file, const QStringList &requiredTables)
{
    const QString path = file.path();
    int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // The header may have been rolled back from a hot journal: ask SQLite as well.
    qint64 values[3] = {0, 0, 0};
    const char *const pragmas[3] = {"PRAGMA application_id", "PRAGMA page_size", "PRAGMA page_count"};
    for (int i = 0; i < 3 && rc == SQLITE_OK; ++i) {
        sqlite3_stmt *st = nullptr;
        rc = sqlite3_prepare_v2(db, pragmas[i], -1, &st, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            values[i] = sqlite3_column_int64(st, 0);
            rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
    }
    if ((rc & 0xff) == SQLITE_CORRUPT)
        throw DbError(DbError::NotABook,
                      damaged(path, QStringLiteral("文件不完整或已损坏。(%1)").arg(QString::fromUtf8(sqlite3_errmsg(db)))), rc);
    if (rc == SQLITE_READONLY_ROLLBACK)
        throw DbError(DbError::CannotOpen,
                      QStringLiteral("账本有一次没有完成的保存需要恢复，只读查看时打不开：%1\n正常打开账本时会自动恢复。").arg(path), rc);
    if (rc != SQLITE_OK)
        return rc;
    if (values[0] != DbConnection::ApplicationId)
        throw DbError(DbError::NotABook, damaged(path, QStringLiteral("不是账本文件。")));
    // SQLite reads the missing end of a last page cut short as zeros.
    if (file.size() != values[1] * values[2])
        throw DbError(DbError::NotABook, damaged(path, QStringLiteral("文件不完整或已损坏（文件长度不对）。")));
    QStringList missing;
    for (const QString &table : requiredTables) {
        sqlite3_stmt *st = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE", -1, &st,
                                nullptr);
        const QByteArray name = table.toUtf8();
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc == SQLITE_DONE)
            missing << table;
        else if (rc != SQLITE_ROW)
            return rc;
    }
    if (!missing.isEmpty())
        throw DbError(DbError::NotABook,
                      damaged(path, QStringLiteral("账本没有建成，缺少数据表 %1（可能是建立账本时被中断）。")
                                        .arg(missing.join(QStringLiteral("、")))));
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace

// ----- DbStatement ---------------------------------------------------------------

struct DbStatement::Impl {
    DbConnection *conn = nullptr;
    sqlite3_stmt *stmt = nullptr;
    QString sql;  // for the error log
    QList<DbColumnInfo> columns;
    std::vector<bool> declared;      // by column: SQLite gave a declared type
    mutable QHash<QString, int> paramIndex;  // name as the caller writes it -> SQLite index
    std::vector<bool> bound;         // by SQLite index - 1
    int boundCount = 0;
    int changes = 0;

    sqlite3 *db() const;
    sqlite3_stmt *live() const
    {
        if (!stmt)
            throw DbError(DbError::Generic, QStringLiteral("连接已关闭，语句不能再用。"));
        return stmt;
    }
    void finalize()
    {
        if (stmt)
            sqlite3_finalize(stmt);
        stmt = nullptr;
    }
};

struct DbConnection::Impl {
    sqlite3 *db = nullptr;
    QString path;
    Mode mode = Mode::Shared;
    bool hasTarget = false;
    BusyWait busy;
    QStringList requiredTables;
    RosterLock roster;  // released only after the SQLite connection is closed
    std::set<DbStatement *> statements;  // finalized when the connection closes
    QList<std::pair<int, std::function<void()>>> closeListeners;
    int nextListener = 1;
    std::vector<std::function<void()>> commitWork;   // afterCommit of the open transaction

    // Before a write transaction: a book moved away or replaced under the
    // connection must not be written (the old file is no longer the book, and
    // a journal made beside the new file would be rolled into it).
    void guardWrite() const
    {
        if (sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE && !roster.stillAtPath())
            throw replaced();
    }
    DbError replaced() const
    {
        return DbError(DbError::CannotOpen,
                       QStringLiteral("账本文件已被移走或替换：%1\n这次修改没有保存，请重新打开账本。").arg(path));
    }
};

sqlite3 *DbStatement::Impl::db() const { return conn ? conn->d->db : nullptr; }

DbStatement::DbStatement(DbConnection &conn, const QString &sql) : d(std::make_unique<Impl>())
{
    sqlite3 *db = conn.handle();
    d->conn = &conn;
    d->sql = sql;
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()), 0, &d->stmt, &tail);
    if (rc != SQLITE_OK) {
        d->finalize();
        throw DbEngine::error(db, rc, sql);
    }
    if (!d->stmt)
        throw DbError(DbError::Generic, QStringLiteral("SQL 语句是空的。"));
    if (tail && *tail) {
        // Only white space and comments may follow.
        sqlite3_stmt *more = nullptr;
        const int tailRc = sqlite3_prepare_v2(db, tail, -1, &more, nullptr);
        if (tailRc != SQLITE_OK || more) {
            sqlite3_finalize(more);
            d->finalize();
            throw DbError(DbError::Generic, QStringLiteral("一次只能执行一条带参数的 SQL 语句。"));
        }
    }
    conn.d->statements.insert(this);
    d->bound.assign(size_t(sqlite3_bind_parameter_count(d->stmt)), false);
    const int n = sqlite3_column_count(d->stmt);
    d->columns.resize(n);
    d->declared.assign(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        DbColumnInfo &c = d->columns[i];
        c.name = QString::fromUtf8(sqlite3_column_name(d->stmt, i));
        if (const char *t = sqlite3_column_table_name(d->stmt, i))
            c.originTable = QString::fromUtf8(t);
        if (const char *o = sqlite3_column_origin_name(d->stmt, i))
            c.originColumn = QString::fromUtf8(o);
        if (const char *decl = sqlite3_column_decltype(d->stmt, i)) {
            DbTypes::parseDeclType(QString::fromUtf8(decl), c);
            d->declared[size_t(i)] = true;
        } else if (const std::optional<QString> t = expressionType(c.name)) {
            DbTypes::parseDeclType(*t, c);
            c.declType.clear();  // an expression has no declared type of its own
        }
    }
}

DbStatement::~DbStatement()
{
    if (d->conn && d->stmt)
        d->conn->d->statements.erase(this);
    d->finalize();
}

void DbStatement::registerExpressionType(const QString &columnName, const QString &declType)
{
    QWriteLocker lock(&gExprLock);
    gExprTypes.insert(columnName.toLower(), declType);
}

void DbStatement::declareColumnType(const QString &columnName, const QString &declType)
{
    for (qsizetype i = 0; i < d->columns.size(); ++i) {
        DbColumnInfo &c = d->columns[i];
        if (d->declared[size_t(i)] || c.name.compare(columnName, Qt::CaseInsensitive) != 0)
            continue;
        DbTypes::parseDeclType(declType, c);
        c.declType.clear();
    }
}

int DbStatement::parameterIndex(const QString &name) const
{
    const auto cached = d->paramIndex.constFind(name);
    if (cached != d->paramIndex.constEnd())
        return *cached;
    const QString key = name.startsWith(u':') || name.startsWith(u'@') || name.startsWith(u'$') ? name : u':' + name;
    const int idx = sqlite3_bind_parameter_index(d->live(), key.toUtf8().constData());
    if (idx == 0)
        throw DbError(DbError::Generic, QStringLiteral("SQL 语句中没有参数 %1。").arg(key));
    d->paramIndex.insert(name, idx);
    return idx;
}

int DbStatement::parameterCount() const { return int(d->bound.size()); }

void DbStatement::bind(const QString &name, const DbValue &value) { bind(parameterIndex(name), value); }

void DbStatement::bind(int idx, const DbValue &value)
{
    sqlite3_stmt *st = d->live();
    if (idx < 1 || idx > int(d->bound.size()))
        throw DbError(DbError::Generic, QStringLiteral("SQL 语句中没有第 %1 个参数。").arg(idx));
    if (sqlite3_stmt_busy(st))
        sqlite3_reset(st);
    if (!d->bound[size_t(idx - 1)]) {
        d->bound[size_t(idx - 1)] = true;
        ++d->boundCount;
    }
    auto bindText = [&](const QString &s) {
        const QByteArray b = s.toUtf8();
        return sqlite3_bind_text64(st, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    };
    int rc = SQLITE_OK;
    switch (value.type) {
    case DbType::Null:
        rc = sqlite3_bind_null(st, idx);
        break;
    case DbType::Text:
        rc = bindText(value.value.toString());
        break;
    case DbType::Integer:
    case DbType::AutoInc:
        rc = sqlite3_bind_int64(st, idx, value.value.toLongLong());
        break;
    case DbType::Boolean:
        rc = sqlite3_bind_int(st, idx, value.value.toBool() ? 1 : 0);
        break;
    case DbType::Float:
        rc = sqlite3_bind_double(st, idx, value.value.toDouble());
        break;
    case DbType::Currency:
    case DbType::Bcd: {
        const Currency c = value.value.typeId() == qMetaTypeId<Currency>() ? value.value.value<Currency>()
                                                                            : Currency::fromDouble(value.value.toDouble());
        if (!c.isStorable())
            throw DbError(DbError::OutOfRange,
                          QStringLiteral("金额 %1 超出了账本能准确保存的范围（±99,999,999,999.9999）。").arg(c.toPlainString()));
        rc = sqlite3_bind_double(st, idx, c.toDouble());
        break;
    }
    case DbType::Date: {
        const QDate dt = value.value.typeId() == QMetaType::QDateTime ? value.value.toDateTime().date() : value.value.toDate();
        char text[10];
        if (!dt.isValid())
            rc = sqlite3_bind_null(st, idx);
        else if (isoDate(dt, text))   // the usual case, without a QString on the way
            rc = sqlite3_bind_text(st, idx, text, int(sizeof text), SQLITE_TRANSIENT);
        else
            rc = bindText(DbTypes::dateText(dt));
        break;
    }
    case DbType::DateTime: {
        const QDateTime t = value.value.toDateTime();
        rc = t.isValid() ? bindText(DbTypes::dateTimeText(t)) : sqlite3_bind_null(st, idx);
        break;
    }
    case DbType::Blob: {
        const QByteArray b = value.value.toByteArray();
        rc = sqlite3_bind_blob64(st, idx, b.isNull() ? "" : b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    DbEngine::check(d->db(), rc);
}

void DbStatement::bindAll(const DbParams &params)
{
    for (const auto &[name, value] : params)
        bind(name, value);
}

void DbStatement::markBound()
{
    std::fill(d->bound.begin(), d->bound.end(), true);
    d->boundCount = int(d->bound.size());
}

bool DbStatement::next()
{
    sqlite3_stmt *st = d->live();
    // SQLite reads a parameter without a value as NULL: "WHERE id=:id" would
    // quietly match nothing and "SET x=:x" clear a column.
    if (d->boundCount < int(d->bound.size()) && !sqlite3_stmt_busy(st)) {
        const auto missing = std::find(d->bound.begin(), d->bound.end(), false) - d->bound.begin();
        throw DbError(DbError::Generic, QStringLiteral("SQL 语句的参数 %1 没有给值。")
                                            .arg(QString::fromUtf8(sqlite3_bind_parameter_name(st, int(missing) + 1))));
    }
    if (!sqlite3_stmt_busy(st) && !sqlite3_stmt_readonly(st))
        d->conn->d->guardWrite();
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        d->changes = sqlite3_changes(d->db());
        return false;
    }
    const DbError e = DbEngine::error(d->db(), rc, d->sql);
    sqlite3_reset(st);
    throw e;
}

void DbStatement::reset()
{
    if (d->stmt)
        sqlite3_reset(d->stmt);
}

void DbStatement::clearBindings()
{
    sqlite3_stmt *st = d->live();
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    d->bound.assign(d->bound.size(), false);
    d->boundCount = 0;
}

int DbStatement::columnCount() const { return int(d->columns.size()); }

const DbColumnInfo &DbStatement::column(int i) const { return d->columns.at(i); }

bool DbStatement::isNull(int i) const { return sqlite3_column_type(d->live(), i) == SQLITE_NULL; }

int DbStatement::changes() const { return d->changes; }

bool DbStatement::isReadOnly() const { return sqlite3_stmt_readonly(d->live()) != 0; }

sqlite3_stmt *DbStatement::handle() const { return d->stmt; }

QString DbStatement::sql() const { return d->sql; }

QVariant DbStatement::value(int i) const
{
    sqlite3_stmt *st = d->live();
    const int storage = sqlite3_column_type(st, i);
    if (storage == SQLITE_NULL)
        return {};
    auto text = [st, i] {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
    };
    const DbColumnInfo &c = d->columns.at(i);
    switch (c.type) {
    case DbType::Text:
        return text();
    case DbType::Integer:
    case DbType::AutoInc:
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case DbType::Boolean:
        return QVariant(sqlite3_column_int64(st, i) != 0);
    case DbType::Float:
        return QVariant(sqlite3_column_double(st, i));
    case DbType::Currency:
    case DbType::Bcd: {
        Currency v;
        if (storage == SQLITE_INTEGER) {
            const sqlite3_int64 n = sqlite3_column_int64(st, i);
            // Sums may pass the storable range; they only must fit a Currency.
            if (n > INT64_MAX / Currency::Scale || n < INT64_MIN / Currency::Scale)
                throw DbError(DbError::OutOfRange, QStringLiteral("“%1”的数值 %2 超出了金额范围。").arg(c.name).arg(n));
            v = Currency::fromInt(n);
        } else {
            const double x = sqlite3_column_double(st, i);
            if (!(x > -9.2e14 && x < 9.2e14))
                throw DbError(DbError::OutOfRange, QStringLiteral("“%1”的数值 %2 超出了金额范围。").arg(c.name).arg(x));
            v = Currency::fromDouble(x);
        }
        return QVariant::fromValue(c.type == DbType::Bcd && c.scale < 4 ? v.rounded(c.scale) : v);
    }
    case DbType::Date:
    case DbType::DateTime: {
        const QVariant v = storage == SQLITE_TEXT
                               ? DbTypes::parseStoredDate(QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                                                         sqlite3_column_bytes(st, i)))
                                                  : DbTypes::dateFromJulian(sqlite3_column_double(st, i));
        if (c.type == DbType::Date && v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date();
        return v;
    }
    case DbType::Blob:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    case DbType::Null:
        break;
    }
    switch (storage) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    default:
        return text();
    }
}

// ----- DbConnection --------------------------------------------------------------

DbConnection::DbConnection() : d(std::make_unique<Impl>()) {}

DbConnection::~DbConnection() { close(); }

void DbConnection::createBookFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (QFileInfo::exists(path))
        throw DbError(DbError::CannotOpen, QStringLiteral("文件已经存在：%1").arg(path));
    QFile f(path);
    // NewOnly: never take over a file that appeared meanwhile.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DbError(DbError::CannotOpen, QStringLiteral("无法建立账本文件：%1\n%2").arg(path, f.errorString()));
    f.close();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray sql = QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; "
                                              "PRAGMA application_id=%1;")
                                   .arg(ApplicationId)
                                   .toUtf8();
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        const DbError e = DbEngine::error(db, rc);
        sqlite3_close_v2(db);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        throw e;
    }
    sqlite3_close_v2(db);
}

void DbConnection::open(const QString &path, Mode mode)
{
    close();
    d->path = path;
    d->mode = mode;
    d->hasTarget = true;

    // The program's descriptor of the book: regular files only; the roster
    // joined (a probe only attaches).
    RosterLock roster = RosterLock::join(path, rosterKind(mode));
    const QString canonical = roster.path();
    checkHeader(roster);

    sqlite3 *db = nullptr;
    // NOMUTEX: a connection serves one thread at a time (its statements are
    // not shared either), so SQLite's per-call mutex buys nothing.
    const int flags = (mode == Mode::Probe ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_EXRESCODE
                      | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(QFile::encodeName(canonical).constData(), &db, flags, nullptr);
    // The SQLite connection is closed before the roster share goes (declared first, released last).
    auto fail = [&](const DbError &e) {
        sqlite3_close_v2(db);
        throw e;
    };
    if (rc != SQLITE_OK)
        fail(DbEngine::error(db, rc));
    if (mode != Mode::Probe && sqlite3_db_readonly(db, "main") == 1)
        fail(DbError(DbError::CannotOpen, QStringLiteral("账本文件是只读的，不能使用：%1").arg(canonical)));
    rc = SqlFunctions::registerAll(db);
    if (rc != SQLITE_OK)
        fail(DbEngine::error(db, rc));
    sqlite3_busy_handler(db, onBusy, &d->busy);
    try {
        rc = firstRead(db, roster, d->requiredTables);
    } catch (const DbError &e) {
        fail(e);
    }
    if (rc != SQLITE_OK)
        fail(DbEngine::error(db, rc));
    // SQLite opened the file by its name: it must be the one our share is in.
    if (!roster.stillAtPath())
        fail(DbError(DbError::CannotOpen, QStringLiteral("账本文件在打开时被移走或替换：%1").arg(canonical)));
    if (mode != Mode::Probe) {
        // Recursive triggers: a row that INSERT OR REPLACE deletes then fires its
        // delete triggers (the book's stock table counts on them).
        rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA recursive_triggers=ON;", nullptr,
                          nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(DbEngine::error(db, rc));
    }
    // A large sort (a stock list grouped over millions of bill rows) may use a
    // second core; small statements never start a helper thread.
    sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, 2);
    d->db = db;
    d->path = canonical;
    d->roster = std::move(roster);
}

void DbConnection::setRequiredTables(const QStringList &tables) { d->requiredTables = tables; }

void DbConnection::setTarget(const QString &path, Mode mode)
{
    close();
    d->path = path;
    d->mode = mode;
    d->hasTarget = true;
}

void DbConnection::close()
{
    if (!d->db) {
        d->roster.release();
        return;
    }
    const auto listeners = d->closeListeners;
    for (const auto &l : listeners)
        l.second();
    for (DbStatement *s : d->statements)
        s->d->finalize();
    d->statements.clear();
    d->commitWork.clear();
    sqlite3_close_v2(d->db);  // rolls back an open transaction
    d->db = nullptr;
    d->roster.release();
}

bool DbConnection::isOpen() const { return d->db != nullptr; }

QString DbConnection::path() const { return d->path; }

DbConnection::Mode DbConnection::mode() const { return d->mode; }

sqlite3 *DbConnection::handle()
{
    if (!d->db) {
        if (!d->hasTarget)
            throw DbError(DbError::CannotOpen, QStringLiteral("连接还没有指定账本文件。"));
        open(d->path, d->mode);
    }
    return d->db;
}

int DbConnection::execute(const QString &sql, const DbParams &params)
{
    if (!params.isEmpty()) {
        DbStatement st(*this, sql);
        st.bindAll(params);
        while (st.next()) {
        }
        return st.changes();
    }
    sqlite3 *db = handle();
    const QByteArray text = sql.toUtf8();
    const char *p = text.constData();
    const char *end = p + text.size();
    int changed = 0;
    while (p < end) {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        int rc = sqlite3_prepare_v2(db, p, int(end - p), &st, &tail);
        const char *start = p;
        auto failed = [&] { return QString::fromUtf8(start, int((tail ? tail : end) - start)).trimmed(); };
        if (rc != SQLITE_OK) {
            // The parser stops inside the statement: the log gets it up to its ";".
            tail = tail ? std::find(tail, end, ';') : end;
            tail = tail == end ? end : tail + 1;
            throw DbEngine::error(db, rc, failed());
        }
        p = tail;
        if (!st)
            continue;  // white space or a comment
        if (sqlite3_bind_parameter_count(st) > 0) {
            const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(st, 1));
            sqlite3_finalize(st);
            throw DbError(DbError::Generic, QStringLiteral("SQL 语句的参数 %1 没有给值。").arg(name));
        }
        if (!sqlite3_stmt_readonly(st)) {
            try {
                d->guardWrite();
            } catch (const DbError &) {
                sqlite3_finalize(st);
                throw;
            }
        }
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const DbError e = DbEngine::error(db, rc, failed());
            sqlite3_finalize(st);
            throw e;
        }
        changed = sqlite3_changes(db);
        sqlite3_finalize(st);
    }
    return changed;
}

QVariant DbConnection::scalar(const QString &sql, const DbParams &params)
{
    DbStatement st(*this, sql);
    st.bindAll(params);
    return st.next() ? st.value(0) : QVariant();
}

qint64 DbConnection::lastInsertId() const { return d->db ? sqlite3_last_insert_rowid(d->db) : 0; }

void DbConnection::beginTrans()
{
    sqlite3 *db = handle();
    if (!sqlite3_get_autocommit(db))
        throw DbError(DbError::Generic, QStringLiteral("事务已经开始，不能再开始一个。"));
    // Work left by a transaction the engine ended by itself is not this one's.
    d->commitWork.clear();
    // IMMEDIATE: the write lock is taken now, so a busy book shows at the start.
    DbEngine::check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    // Nothing is written yet: a book replaced meanwhile is refused here.
    if (!d->roster.stillAtPath()) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw d->replaced();
    }
}

void DbConnection::commitTrans()
{
    sqlite3 *db = handle();
    if (sqlite3_get_autocommit(db))
        throw DbError(DbError::Generic, QStringLiteral("没有开始的事务可以提交。"));
    // A COMMIT refused (busy) leaves the transaction open, and its work waiting.
    DbEngine::check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    const std::vector<std::function<void()>> work = std::move(d->commitWork);
    d->commitWork.clear();
    for (const auto &w : work)
        w();
}

void DbConnection::rollbackTrans()
{
    // SQLite ends a transaction by itself on some errors (disk full, busy in a
    // commit ...): rolling back then is no error.
    d->commitWork.clear();
    if (d->db && !sqlite3_get_autocommit(d->db))
        DbEngine::check(d->db, sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr));
}

bool DbConnection::inTransaction() const { return d->db && !sqlite3_get_autocommit(d->db); }

bool DbConnection::holdsBook() const { return d->db && sqlite3_txn_state(d->db, "main") >= SQLITE_TXN_READ; }

void DbConnection::afterCommit(std::function<void()> work)
{
    if (!inTransaction())
        throw DbError(DbError::Generic, QStringLiteral("没有开始的事务，无法等待提交。"));
    d->commitWork.push_back(std::move(work));
}

void DbConnection::setBusyTimeout(int ms)
{
    d->busy.ms = ms;
}

int DbConnection::onClose(std::function<void()> listener)
{
    const int id = d->nextListener++;
    d->closeListeners.append({id, std::move(listener)});
    return id;
}

void DbConnection::removeCloseListener(int id)
{
    d->closeListeners.removeIf([id](const auto &l) { return l.first == id; });
}

int DbConnection::rosterSlot() const { return d->roster.slot(); }

int DbConnection::rosterUsers() const { return d->db ? d->roster.countUsers() : -1; }

void DbConnection::syncFile() const
{
    if (!d->db)
        throw DbError(DbError::CannotOpen, QStringLiteral("连接没有打开，无法把账本写入磁盘。"));
    d->roster.sync();
}
