/*
 * Runs a book's compaction or backup on a worker QThread and turns the outcome into the text the
 * file page shows. Each thread is made and started by CreateToStart and deletes itself when it
 * finishes, so callers must not keep the pointer afterwards. After the work it sleeps for the
 * given delay, then emits reported with the text and a success flag. A successful compaction also
 * queues the day's [COMPREC] record onto the application object's thread.
 */
#include "qeFileThreads.h"

#include "TavuConsts.h"
#include "TavuFunctions.h"
#include "qeFileBooks.h"

#include <QCoreApplication>
#include <QDate>

const QString BookBusyText = QStringLiteral("本机或网络中有多个程序正在使用文件，此时不能执行该操作。");

QString CompactReportText(CompactOutcome outcome, bool countRaised)
{
    switch (outcome) {
    case CompactOutcome::Done:
        return QStringLiteral("压缩优化成功，数据库文件状态良好。建议现在执行另存备份操作。");
    case CompactOutcome::Busy:
        return BookBusyText;
    case CompactOutcome::CompactFailed:
        // countRaised only chooses between two wordings of the same failure.
        return countRaised ? QStringLiteral("系统或文件原因，压缩优化不成功。可尝试重新安装操作系统解决此问题。")
                           : QStringLiteral("系统或文件原因，压缩优化不成功。重新安装操作系统可以解决此问题。");
    case CompactOutcome::CopyBackFailed:
        return QStringLiteral("系统或文件原因，压缩优化不成功。暂不影响使用，以后可再次尝试。");
    case CompactOutcome::MayBeDamaged:
        break;
    }
    // MayBeDamaged breaks out of the switch to reach this text, and so would any outcome value the
    // switch does not list.
    return QStringLiteral("系统或文件原因，压缩优化不成功，账册文件可能已经损坏！"
                          "请先不要使用它，可用“恢复数据”从备份文件恢复，压缩后的副本保留在.TMP文件中。");
}

TCompressTH::TCompressTH(const QString &file, int users, bool countRaised, int delayMs)
    : FDBFile(file), m_users(users), m_countRaised(countRaised), m_delayMs(delayMs)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TCompressTH *TCompressTH::CreateToStart(const QString &ADBFile, int users, bool countRaised, int reportDelayMs)
{
    auto *th = new TCompressTH(ADBFile, users, countRaised, reportDelayMs);
    th->start();
    return th;
}

void TCompressTH::run()
{
    CompactOutcome outcome = CompactOutcome::Busy;
    // With more than one user the compaction is skipped and reported as Busy. Neither Done nor
    // Busy is written to the error log.
    if (m_users <= 1) {
        const CompactResult r = CompactBookFile(FDBFile);
        outcome = r.outcome;
        if (outcome != CompactOutcome::Done && outcome != CompactOutcome::Busy)
            AppendErrLog(r.error);
    }
    // The sleep happens for every outcome, including a skipped compaction.
    msleep(static_cast<unsigned long>(m_delayMs));
    if (outcome == CompactOutcome::Done) {
        // Recorded on the UI thread, which owns the INI file; also when the page is gone.
        const QString book = FDBFile;
        const QDate today = QDate::currentDate();
        // Queued to the application instance with the values captured by copy, so the record is
        // written even after the page is gone. A FileWriteError is dropped there.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [book, today] {
            try {
                FileBooks::RecordCompacted(AppIniFile, book, today);
            } catch (const FileWriteError &) {
                // The date only chooses the page's text; the compaction stands.
            }
        }, Qt::QueuedConnection);
    }
    emit reported(CompactReportText(outcome, m_countRaised), outcome == CompactOutcome::Done);
}

TSavebakTH::TSavebakTH(const QString &file, int delayMs) : FDBFile(file), m_delayMs(delayMs)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TSavebakTH *TSavebakTH::CreateToStart(const QString &ADBFile, int reportDelayMs)
{
    auto *th = new TSavebakTH(ADBFile, reportDelayMs);
    th->start();
    return th;
}

void TSavebakTH::run()
{
    bool ok = true;
    try {
        // Only a DbError counts as failure; any other completion reports success.
        BackupBookFile(FDBFile);
    } catch (const DbError &) {
        ok = false;
    }
    msleep(static_cast<unsigned long>(m_delayMs));
    emit reported(ok ? QStringLiteral("文件复制成功。更安全备份，请再将文件复制到其它移动存储设备中。")
                     : QStringLiteral("文件复制不成功，请尝试手动复制。"),
                  ok);
}
