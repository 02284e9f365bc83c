#pragma once
// The text of a PDF as pdftotext (poppler-utils) lays it out, page by page;
// empty when the tool is missing or fails.
#include <QProcess>
#include <QString>

inline QString pdfLayoutText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
