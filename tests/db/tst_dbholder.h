#pragma once
// Another program on a book: tools/bookholder started with QProcess.
#include <QProcess>
#include <QTest>

#include <memory>

// Starts the helper holding the book (options: "--exclusive", "--write") and
// waits until it says it holds it; nullptr when it could not.
inline std::unique_ptr<QProcess> startBookHolder(const QString &book, const QStringList &options = {})
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(BOOKHOLDER_PATH), QStringList{book} + options);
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

// Runs the helper to its end and returns the first line it printed.
inline QByteArray runBookHolder(const QString &book, const QStringList &options)
{
    QProcess p;
    p.start(QStringLiteral(BOOKHOLDER_PATH), QStringList{book} + options);
    if (!p.waitForFinished(20000))
        return "timed out";
    return p.readAllStandardOutput().trimmed();
}

inline void killHard(QProcess &p)
{
    p.kill();  // SIGKILL: no clean-up in the helper
    p.waitForFinished(10000);
}
