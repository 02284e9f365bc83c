#pragma once
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>

// Fixed-point amount with four decimals (int64 x 10^4), as Jet's currency.
// Also carries NUMERIC(p,s) values with s <= 4 (quantities, discount rates).
// A book keeps amounts up to +-99,999,999,999.9999 exactly (a REAL holds 15
// significant digits); larger values are refused by the database layer.
class Currency {
public:
    static constexpr int64_t Scale = 10000;
    static constexpr int64_t MaxStorableUnits = 999999999999999LL;  // 99,999,999,999.9999

    constexpr Currency() = default;
    static constexpr Currency fromUnits(int64_t units) { Currency c; c.m_units = units; return c; }
    static constexpr Currency fromInt(int64_t whole) { return fromUnits(whole * Scale); }
    // Rounded half away from zero to four decimals.
    static Currency fromDouble(double v);
    // "12.5", "-0.0001", "1,234.50" (thousands separators allowed); nullopt when not a number
    // or out of the int64 range.
    static std::optional<Currency> parse(const QString &text);

    constexpr int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / double(Scale); }
    // Fixed decimals (0..4), rounded half away from zero; no thousands separators.
    QString toString(int decimals = 4) const;
    // Shortest text without trailing zeros ("12.5", "3").
    QString toPlainString() const;
    // Rounded to the given decimals (0..4), half away from zero.
    Currency rounded(int decimals) const;
    // Rounded to the given decimals (0..4), an exact half to the even neighbour.
    Currency roundedHalfEven(int decimals) const;
    bool isStorable() const { return m_units >= -MaxStorableUnits && m_units <= MaxStorableUnits; }

    friend constexpr bool operator==(Currency a, Currency b) { return a.m_units == b.m_units; }
    friend constexpr auto operator<=>(Currency a, Currency b) { return a.m_units <=> b.m_units; }
    friend constexpr Currency operator+(Currency a, Currency b) { return fromUnits(a.m_units + b.m_units); }
    friend constexpr Currency operator-(Currency a, Currency b) { return fromUnits(a.m_units - b.m_units); }
    friend constexpr Currency operator-(Currency a) { return fromUnits(-a.m_units); }
    Currency &operator+=(Currency b) { m_units += b.m_units; return *this; }
    Currency &operator-=(Currency b) { m_units -= b.m_units; return *this; }
    // Product rounded to four decimals, half away from zero.
    friend Currency operator*(Currency a, Currency b);

private:
    int64_t m_units = 0;
};

Q_DECLARE_METATYPE(Currency)
