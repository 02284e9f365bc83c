/*
 * Registers the program's SQL functions and the ZH collation on a connection. sum is a window
 * aggregate: its step and inverse feed a DbExactSum kept in SQLite's aggregate memory, and
 * sumResult reports it. round and CLNG break ties to even through DbRounding. Year, Month and Day
 * read a stored date text or a julian day number, and date() gives today. registerAll stops at the
 * first failing registration and returns its code.
 */
#include "SqlFunctions.h"

#include "Clock.h"
#include "DbExactSum.h"
#include "DbRounding.h"
#include "DbTypes.h"
#include "ZhCollation.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Deterministic lets SQLite use these functions in index expressions, CHECK constraints and
// generated columns; the date() registration below leaves that flag out.
constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

// --- exact sum ---------------------------------------------------------------

// SQLite's aggregate memory is zeroed but only 8-byte aligned; __int128 wants
// 16. The same block comes back at every call, so the aligned place is stable.
DbExactSum *sumState(sqlite3_context *ctx, bool create)
{
    constexpr size_t room = sizeof(DbExactSum) + alignof(DbExactSum);
    void *raw = sqlite3_aggregate_context(ctx, create ? int(room) : 0);
    if (!raw)
        return nullptr;
    size_t space = room;
    // std::align moves raw forward to the next boundary inside the block, and the extra alignof
    // bytes in room leave space for that shift.
    return static_cast<DbExactSum *>(std::align(alignof(DbExactSum), sizeof(DbExactSum), raw, space));
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (DbExactSum *s = sumState(ctx, true))
        s->add(argv[0], 1);
}

void sumInverse(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Called when a row leaves a window frame: adding it with sign -1 undoes its step, so a moving
    // SUM stays exact for INTEGER and four-decimal values.
    if (DbExactSum *s = sumState(ctx, true))
        s->add(argv[0], -1);
}

void sumResult(sqlite3_context *ctx)
{
    // With create false, SQLite returns null when no step has run, and that reports NULL just as
    // an empty sum does.
    const DbExactSum *s = sumState(ctx, false);
    sqlite3_int64 i = 0;
    double d = 0;
    switch (s ? s->result(i, d) : DbExactSum::Kind::Null) {
    case DbExactSum::Kind::Null:
        sqlite3_result_null(ctx);
        break;
    case DbExactSum::Kind::Integer:
        sqlite3_result_int64(ctx, i);
        break;
    case DbExactSum::Kind::Real:
        sqlite3_result_double(ctx, d);
        break;
    case DbExactSum::Kind::Overflow:
        sqlite3_result_error(ctx, "integer overflow", -1);
        break;
    }
}

// --- round, CLNG ---------------------------------------------------------------

void roundFunc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc == 2 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    int digits = argc == 2 ? sqlite3_value_int(argv[1]) : 0;
    // Negative digits count as 0, and with more than 15 decimals x comes back unchanged.
    digits = digits < 0 ? 0 : digits;
    const double x = sqlite3_value_double(argv[0]);
    if (digits > 15) {
        sqlite3_result_double(ctx, x);
        return;
    }
    const double scale = std::pow(10.0, digits);
    const double y = x * scale;
    // For round(2.675, 2), y is 267.49999999999997, a tie, so halfEven gives 268 and the result is
    // 2.68. From 2^52 up, y is already whole and x is returned as it is. The result is REAL even
    // for an INTEGER argument.
    sqlite3_result_double(ctx, std::fabs(y) >= 4503599627370496.0 ? x : DbRounding::halfEven(y) / scale);
}

void clngFunc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Numeric affinity is applied, so text such as '12' counts as INTEGER, while non-numeric text
    // or a BLOB is a type mismatch.
    const int t = sqlite3_value_numeric_type(argv[0]);
    if (t == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) {
        sqlite3_result_error(ctx, "CLNG: 类型不匹配", -1);
        return;
    }
    const double r = t == SQLITE_INTEGER ? double(sqlite3_value_int64(argv[0]))
                                         : DbRounding::halfEven(sqlite3_value_double(argv[0]));
    // The test is negated so that a NaN, which fails both comparisons, also reports overflow;
    // CLNG(2147483647.5) rounds to the even 2147483648 and overflows.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) {
        sqlite3_result_error(ctx, "CLNG: 溢出", -1);
        return;
    }
    sqlite3_result_int64(ctx, sqlite3_int64(r));
}

// --- dates ---------------------------------------------------------------------

QDate argDate(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_TEXT: {
        const QVariant d = DbTypes::parseStoredDate(
            QByteArrayView(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
        // A value with a time of day still yields its date; unreadable text gives an invalid
        // QDate, and so NULL.
        return d.typeId() == QMetaType::QDateTime ? d.toDateTime().date() : d.toDate();
    }
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const QVariant d = DbTypes::dateFromJulian(sqlite3_value_double(v));
        return d.typeId() == QMetaType::QDateTime ? d.toDateTime().date() : d.toDate();
    }
    default:
        return {};
    }
}

template <int Part>
void datePartFunc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const QDate d = argDate(argv[0]);
    if (!d.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, Part == 0 ? d.year() : Part == 1 ? d.month() : d.day());
}

void todayFunc(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QByteArray s = DbTypes::dateText(Clock::today()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text before the local QByteArray is freed.
    sqlite3_result_text(ctx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
}

// --- ZH collation ----------------------------------------------------------------

int zhCompare(void *arg, int na, const void *a, int nb, const void *b)
{
    return ZhCollation::compareUtf8(static_cast<const UCollator *>(arg), static_cast<const char *>(a), na,
                                    static_cast<const char *>(b), nb);
}

void zhDestroy(void *arg) { ucol_close(static_cast<UCollator *>(arg)); }

}  // namespace

namespace SqlFunctions {

int registerAll(sqlite3 *db)
{
    // Registered for one argument only, it replaces the built-in sum; sumResult serves as both the
    // final and the current-value callback.
    int rc = sqlite3_create_window_function(db, "sum", 1, kFlags, nullptr, sumStep, sumResult, sumResult, sumInverse,
                                            nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "round", 1, kFlags, nullptr, roundFunc, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "round", 2, kFlags, nullptr, roundFunc, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "CLNG", 1, kFlags, nullptr, clngFunc, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "Year", 1, kFlags, nullptr, datePartFunc<0>, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "Month", 1, kFlags, nullptr, datePartFunc<1>, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "Day", 1, kFlags, nullptr, datePartFunc<2>, nullptr, nullptr);
    // Only the form without arguments: date('now'), date(x, ...) stay built in.
    // Not deterministic: today changes, so it must never reach a CHECK, an index
    // or a generated column (SQLite refuses it there only without the flag). A
    // range such as dateD >= date() still searches an index.
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "date", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, todayFunc, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    UCollator *coll = ZhCollation::open();
    if (!coll)
        return SQLITE_ERROR;
    // On success SQLite owns coll and calls zhDestroy when the collation is dropped or the
    // connection closes.
    rc = sqlite3_create_collation_v2(db, "ZH", SQLITE_UTF8, coll, zhCompare, zhDestroy);
    if (rc != SQLITE_OK)
        ucol_close(coll);  // not handed over on failure
    return rc;
}

}  // namespace SqlFunctions
