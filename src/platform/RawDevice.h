#pragma once
#include <QByteArray>
#include <QString>

// Raw bytes to a receipt printer's device file (/dev/lp0, /dev/usb/lp0 ...).
namespace RawDevice {

// Opens an existing device file write-only and truncating (it is never
// created), writes all bytes and closes it. Writes do not block: when the
// device takes nothing for timeoutMs (a printer that is off or out of paper),
// the write gives up, so the till never freezes. False with *error set to the
// system's text on any failure (the caller names the path).
bool write(const QString &path, const QByteArray &bytes, int timeoutMs, QString *error);

}  // namespace RawDevice
