/*
 * Fixed-point money on a 64-bit unit count with four kept decimals. It converts from double and
 * from text, rounds to 0 to 4 decimals (half away from zero or half to even), prints, and
 * multiplies. Products and parsed magnitudes are held in __int128, so they can be checked or
 * saturated before narrowing to int64.
 */
#include "Currency.h"

#include "DbRounding.h"

#include <cmath>
#include <limits>

namespace {

// kPow10[4 - d] is the number of units dropped when keeping d decimals; for example, two decimals
// use step 100.
constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000};

// units / divisor rounded half away from zero.
int64_t divideHalfAway(__int128 units, int64_t divisor)
{
    // Truncated quotient, then one step away from zero when the remainder is at least half: 25 /
    // 10 gives q 2, r 5, and since 10 ≥ 10 the result is 3; -25 gives -3. The result is clamped to
    // the int64 range.
    __int128 q = units / divisor;
    const __int128 r = units % divisor;
    if ((r < 0 ? -r : r) * 2 >= divisor)
        q += units < 0 ? -1 : 1;
    if (q > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (q < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return int64_t(q);
}

// Keeps 4 - decimals a valid kPow10 index, from 0 to 4.
int clampDecimals(int decimals) { return decimals < 0 ? 0 : decimals > 4 ? 4 : decimals; }

}  // namespace

Currency Currency::fromDouble(double v)
{
    if (!std::isfinite(v))
        return {};
    // A non-finite input gives a default Currency. The 9.2e18 bounds sit just inside the int64
    // range, so the final cast stays defined.
    const double y = DbRounding::halfAway(v * double(Scale));
    // Saturate: such a value is not storable and the layer refuses it.
    if (y >= 9.2e18)
        return fromUnits(std::numeric_limits<int64_t>::max());
    if (y <= -9.2e18)
        return fromUnits(std::numeric_limits<int64_t>::min());
    return fromUnits(int64_t(y));
}

std::optional<Currency> Currency::parse(const QString &text)
{
    const QString s = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    __int128 whole = 0;
    int64_t frac = 0;
    int fracDigits = 0;
    bool digits = false, point = false, roundUp = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        // Commas are skipped only before the point and after a digit, and grouping is not checked,
        // so "1,2,3" reads as 123; a comma anywhere else fails the digit test below.
        if (c == u',' && !point && digits)
            continue;
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits = true;
        const int d = c.unicode() - u'0';
        if (!point) {
            whole = whole * 10 + d;
            // Stops early once the whole part cannot fit; the exact range check waits for the
            // final units.
            if (whole > std::numeric_limits<int64_t>::max() / Scale + 1)
                return std::nullopt;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (fracDigits == 4) {
            roundUp = d >= 5;  // the fifth decimal decides, half away from zero
            ++fracDigits;
        }
    }
    if (!digits)
        return std::nullopt;
    // Pads the fraction to four digits, so ".5" yields frac 5000.
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    // The rounding unit is added to the magnitude before the sign, which rounds half away from
    // zero: "-0.00005" gives 1, then -1.
    __int128 units = whole * Scale + frac + (roundUp ? 1 : 0);
    if (negative)
        units = -units;
    if (units > std::numeric_limits<int64_t>::max() || units < std::numeric_limits<int64_t>::min())
        return std::nullopt;
    return fromUnits(int64_t(units));
}

QString Currency::toString(int decimals) const
{
    decimals = clampDecimals(decimals);
    const Currency r = rounded(decimals);
    const int64_t units = r.m_units;
    // Work on the magnitude as unsigned so that the int64 minimum prints too.
    const uint64_t mag = units < 0 ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    QString out = units < 0 ? QStringLiteral("-") : QString();
    out += QString::number(mag / uint64_t(Scale));
    if (decimals > 0) {
        // Dividing the fractional units by the step keeps the leading decimals, and rightJustified
        // restores their leading zeros: a fraction of 0.05 at two decimals gives 5, printed as
        // "05".
        const uint64_t frac = (mag % uint64_t(Scale)) / uint64_t(kPow10[4 - decimals]);
        out += u'.' + QString::number(frac).rightJustified(decimals, u'0');
    }
    return out;
}

QString Currency::toPlainString() const
{
    QString s = toString(4);
    // toString(4) always prints a point, so trimming stops there and never eats zeros of the whole
    // part: "10.0000" becomes "10." and then "10".
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

Currency Currency::rounded(int decimals) const
{
    const int64_t step = kPow10[4 - clampDecimals(decimals)];
    // Step 1 means four decimals, which the units already hold exactly.
    if (step == 1)
        return *this;
    return fromUnits(int64_t(__int128(divideHalfAway(m_units, step)) * step));
}

Currency Currency::roundedHalfEven(int decimals) const
{
    const int64_t step = kPow10[4 - clampDecimals(decimals)];
    if (step == 1)
        return *this;
    int64_t q = m_units / step;
    const int64_t r = m_units % step;
    const int64_t twice = (r < 0 ? -r : r) * 2;
    // An exact half moves away only when q is odd: with step 100, q 2 and r 50 stays 200, while q
    // 3 and r 50 becomes 400.
    if (twice > step || (twice == step && q % 2 != 0))
        q += m_units < 0 ? -1 : 1;
    return fromUnits(q * step);
}

Currency operator*(Currency a, Currency b)
{
    // The product of two unit counts carries Scale twice. One division by Scale in 128 bits,
    // rounded half away, brings it back to units without an int64 overflow in between.
    return Currency::fromUnits(divideHalfAway(__int128(a.units()) * b.units(), Currency::Scale));
}
