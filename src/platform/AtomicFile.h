#pragma once
#include <QByteArray>
#include <QString>

// Replaces the file by these bytes in one step: written beside it and renamed
// over it only when every byte is on disk, so a failed write (a full disk, a
// size limit) leaves the old file as it was. False with *error set otherwise.
bool SaveFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
