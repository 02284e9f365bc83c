#pragma once
#include <QColor>
#include <cstdint>

// Windows colour values are 00BBGGRR: red in the lowest byte.
namespace WinColor {

constexpr int red(uint32_t c) { return int(c & 0xFF); }
constexpr int green(uint32_t c) { return int((c >> 8) & 0xFF); }
constexpr int blue(uint32_t c) { return int((c >> 16) & 0xFF); }

// Components are taken modulo 256.
constexpr uint32_t fromRgb(int r, int g, int b)
{
    return uint32_t(r & 0xFF) | (uint32_t(g & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16);
}

inline QColor toQColor(uint32_t c)
{
    return QColor(red(c), green(c), blue(c));
}

inline uint32_t fromQColor(const QColor &c)
{
    return fromRgb(c.red(), c.green(), c.blue());
}

}  // namespace WinColor
