#pragma once
#include <QColor>
#include <cstdint>

// Windows colour values are 00BBGGRR: red in the lowest byte.
namespace WinColor {

inline QColor toQColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline uint32_t fromQColor(const QColor &c)
{
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

}  // namespace WinColor
