#pragma once
// The program's exact sum, as SQL's SUM gives it on every book connection and
// as code that sums rows itself must give it: INTEGER values exactly; REAL
// values with at most four decimals as whole 1/10000 units, so amounts that
// cancel give 0; other REAL values by a compensated sum. NULL when no value
// was added; INTEGER while every value was; REAL otherwise.
//
// Zeroed memory is an empty sum (SQLite hands an aggregate its state so).
#include <sqlite3.h>

struct DbExactSum {
    __int128 units;   // every INTEGER and four-decimal REAL value, in 1/10000
    double rest;      // the other REAL values (Kahan sum)
    double restC;
    long long count;  // values added, less those taken away
    bool anyReal;

    // A sum of `count` values making `units` (1/10000) in all.
    static DbExactSum ofUnits(__int128 units, long long count, bool anyReal);
    // True when v has at most four decimals, within a few units in the last
    // place (a product such as 0.1 * 3 still counts as 0.3): u is v in 1/10000.
    static bool onGrid(double v, __int128 &u);

    // Adds (sign 1) or takes away (-1) a value; NULL leaves the sum as it is.
    void add(sqlite3_value *v, int sign = 1);

    enum class Kind { Null, Integer, Real, Overflow };
    // The result: i for Integer, d for Real; Overflow when an all-INTEGER sum
    // leaves the 64-bit range.
    Kind result(sqlite3_int64 &i, double &d) const;
};
