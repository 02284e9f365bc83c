#pragma once
// The file page's compaction and backup threads. Each frees itself when it
// ends and reports once through a queued signal; a page that is gone by then
// simply gets nothing, while the compaction date is recorded all the same.
#include "TavuDatabase.h"

#include <QString>
#include <QThread>

// The page's text for the end of a compaction.
QString CompactReportText(CompactOutcome outcome, bool countRaised);
// The text when another program has the book.
extern const QString BookBusyText;

class TCompressTH : public QThread {
    Q_OBJECT
public:
    // users: the programs counted on the main connection; countRaised: the
    // count failed. reportDelayMs: the pause before the report, so the
    // animation is seen.
    static TCompressTH *CreateToStart(const QString &ADBFile, int users, bool countRaised, int reportDelayMs = 4000);

    QString FDBFile;

signals:
    void reported(const QString &text, bool tidy);

protected:
    void run() override;

private:
    TCompressTH(const QString &file, int users, bool countRaised, int delayMs);
    int m_users;
    bool m_countRaised;
    int m_delayMs;
};

class TSavebakTH : public QThread {
    Q_OBJECT
public:
    static TSavebakTH *CreateToStart(const QString &ADBFile, int reportDelayMs = 3000);

    QString FDBFile;

signals:
    void reported(const QString &text, bool ok);

protected:
    void run() override;

private:
    TSavebakTH(const QString &file, int delayMs);
    int m_delayMs;
};
