#pragma once
// Runs a Python script that writes fixture files into a folder (with the
// system's /usr/bin/python3, which has openpyxl and xlwt). Empty on success,
// else what went wrong and the script's output.
#include <QProcess>
#include <QString>

inline QString runFixtureScript(const QString &script, const QString &folder)
{
    QProcess py;
    py.setProcessChannelMode(QProcess::MergedChannels);
    py.start(QStringLiteral("/usr/bin/python3"), {script, folder});
    if (!py.waitForFinished(120000))
        return QStringLiteral("fixture script did not finish");
    if (py.exitCode() != 0)
        return QString::fromUtf8(py.readAll());
    return {};
}
