#include "AtomicFile.h"

#include <QSaveFile>

bool SaveFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Unbuffered: a buffered flush takes a short write for success, and the
    // cut file would be renamed over the old one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(f.errorString());
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = f.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            return fail(QStringLiteral("%1 of %2 bytes written: %3")
                            .arg(QString::number(written), QString::number(bytes.size()), f.errorString()));
        written += n;
    }
    if (!f.commit())
        return fail(f.errorString());
    return true;
}
