#pragma once
// Another program that holds a book open: tools/bookholder started with QProcess.
#include <QProcess>
#include <QTest>

#include <memory>

inline std::unique_ptr<QProcess> startBookHolder(const QString &book, bool exclusive = false)
{
    auto p = std::make_unique<QProcess>();
    QStringList args{book};
    if (exclusive)
        args << QStringLiteral("--exclusive");
    p->start(QStringLiteral(BOOKHOLDER_PATH), args);
    if (!p->waitForStarted(10000))
        return nullptr;
    QByteArray out;
    while (!out.contains('\n') && p->waitForReadyRead(10000))
        out += p->readAllStandardOutput();
    if (!out.startsWith("ready")) {
        qWarning("bookholder: %s", out.constData());
        p->kill();
        p->waitForFinished();
        return nullptr;
    }
    return p;
}

inline void killHard(QProcess &p)
{
    p.kill();  // SIGKILL: no clean-up in the helper
    p.waitForFinished(10000);
}
