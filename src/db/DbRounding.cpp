/*
 * Rounds doubles to whole numbers, and counts any fraction within four ulps of .5 as a tie before
 * either tie rule applies.
 */
#include "DbRounding.h"

#include <cmath>
#include <limits>

namespace {

// A whole-number double needs no rounding; beyond 2^52 every double is whole.
bool isWhole(double y) { return !std::isfinite(y) || std::fabs(y) >= 4503599627370496.0 || y == std::floor(y); }

bool isTie(double y, double fraction)
{
    const double a = std::fabs(y);
    const double ulp = std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
    // 2.675 * 100 = 267.49999999999997, whose fraction is off .5 by about 3e-14, under four ulps
    // (about 2.3e-13), so it counts as a tie.
    return std::fabs(fraction - 0.5) <= 4 * ulp;
}

}  // namespace

namespace DbRounding {

double halfAway(double y)
{
    if (isWhole(y))
        return y;
    const double a = std::fabs(y);
    const double f = std::floor(a);
    const double r = (isTie(a, a - f) || a - f > 0.5) ? f + 1 : f;
    return y < 0 ? -r : r;
}

double halfEven(double y)
{
    if (isWhole(y))
        return y;
    const double a = std::fabs(y);
    const double f = std::floor(a);
    double r;
    // Ties go to the even neighbour: 267.5 becomes 268, and 2.5 becomes 2.
    if (isTie(a, a - f))
        r = std::fmod(f, 2.0) == 0 ? f : f + 1;
    else
        r = a - f > 0.5 ? f + 1 : f;
    return y < 0 ? -r : r;
}

}  // namespace DbRounding
