/*
 * Keeps one running sum in two parts. add turns each INTEGER value, and each REAL value that
 * onGrid accepts, into exact 1/10000 units, and puts any other REAL value into a Kahan-compensated
 * double. result picks NULL, INTEGER or REAL from count and anyReal.
 */
#include "DbExactSum.h"

#include <cmath>
#include <limits>

DbExactSum DbExactSum::ofUnits(__int128 units, long long count, bool anyReal)
{
    DbExactSum s{};
    s.units = units;
    s.count = count;
    s.anyReal = anyReal;
    return s;
}

bool DbExactSum::onGrid(double v, __int128 &u)
{
    if (!std::isfinite(v))
        return false;
    const double y = v * 10000.0;
    // Values beyond 9e17 units are off the grid, which keeps the cast to long long below within
    // its range.
    if (std::fabs(y) > 9.0e17)
        return false;
    const double r = std::nearbyint(y);
    const double a = std::fabs(v);
    const double ulp = std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
    // 0.1 * 3 gives 0.30000000000000004: r is 3000, and 3000 / 10000 differs from v by about one
    // ulp, so u becomes 3000.
    if (std::fabs(r / 10000.0 - v) > 4 * ulp)
        return false;
    u = __int128(static_cast<long long>(r));
    return true;
}

void DbExactSum::add(sqlite3_value *v, int sign)
{
    const int t = sqlite3_value_numeric_type(v);
    if (t == SQLITE_NULL)
        return;
    count += sign;
    if (t == SQLITE_INTEGER) {
        units += __int128(sqlite3_value_int64(v)) * 10000 * sign;
        return;
    }
    anyReal = true;
    const double d = sqlite3_value_double(v);
    __int128 u;
    if (onGrid(d, u)) {
        units += u * sign;
        return;
    }
    // In this Kahan step, restC carries the low bits lost when y was added to rest, and the next
    // value has them subtracted first.
    const double y = d * sign - restC;
    const double t2 = rest + y;
    restC = (t2 - rest) - y;
    rest = t2;
}

DbExactSum::Kind DbExactSum::result(sqlite3_int64 &i, double &d) const
{
    if (count == 0)
        return Kind::Null;
    if (!anyReal) {
        // Only INTEGER values: units holds whole numbers times 10000.
        const __int128 whole = units / 10000;
        if (whole > std::numeric_limits<sqlite3_int64>::max() || whole < std::numeric_limits<sqlite3_int64>::min())
            return Kind::Overflow;
        i = sqlite3_int64(whole);
        return Kind::Integer;
    }
    d = double(units) / 10000.0 + rest;
    return Kind::Real;
}
