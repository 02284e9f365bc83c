#include "TavuDatabase.h"

#include "BookFiles.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kAside = QStringLiteral(".不可用");

// The check after a failed write-back: only a book that passes it is "unaffected".
bool passesQuickCheck(DbConnection &book)
{
    try {
        return book.scalar(QStringLiteral("PRAGMA quick_check")).toString() == u"ok";
    } catch (const DbError &) {
        return false;
    }
}

// A free name for the damaged book: the day's name, then "(2)", "(3)" ...
QString freeAsideName(const QString &book, const QDate &today)
{
    const QString base = book + kAside + today.toString(QStringLiteral("yyyy-MM-dd"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(BookFiles::journalPath(name)); ++n)
        name = base + QStringLiteral("(%1)").arg(n);
    return name;
}

// Writes a copy under a temporary name beside target and puts it in target's
// place once complete, so a failure leaves whatever target held.
void writeThenPlace(const QString &target, const std::function<void(const QString &part)> &write)
{
    const QString part = target + QStringLiteral(".part");
    BookFiles::deleteBook(part);
    write(part);
    try {
        BookFiles::replaceBook(part, target);
    } catch (const DbError &) {
        BookFiles::deleteBook(part);
        throw;
    }
}

}  // namespace

QString CompactTempPath(const QString &book) { return book + QStringLiteral(".TMP"); }

QString BackupPath(const QString &book) { return book + QStringLiteral(".BAK"); }

bool SameBookPath(const QString &a, const QString &b)
{
    const auto resolved = [](const QString &p) {
        const QFileInfo fi(p);
        const QString canonical = fi.canonicalFilePath();
        return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
    };
    return resolved(a) == resolved(b);
}

CompactResult CompactBookFile(const QString &book)
{
    CompactResult result;
    // The gate stays taken from here to the end of the write-back.
    DbConnection exclusive;
    try {
        exclusive.open(book, DbConnection::Mode::Exclusive);
    } catch (const DbError &e) {
        result.outcome = e.kind() == DbError::Exclusive ? CompactOutcome::Busy : CompactOutcome::CompactFailed;
        result.error = e.message();
        return result;
    }
    const QString tmp = CompactTempPath(book);
    try {
        BookFiles::deleteBook(tmp);
        BookFiles::compactInto(exclusive, tmp);
    } catch (const DbError &e) {
        result.outcome = CompactOutcome::CompactFailed;
        result.error = e.logText();
        return result;
    }
    try {
        BookFiles::writeBack(tmp, exclusive);
        exclusive.syncFile();
    } catch (const DbError &e) {
        // SQLite rolls a failed backup step back through the book's journal;
        // the check tells whether that left the book sound.
        result.outcome = passesQuickCheck(exclusive) ? CompactOutcome::CopyBackFailed : CompactOutcome::MayBeDamaged;
        result.error = e.logText();
    }
    return result;
}

void BackupBookFile(const QString &book)
{
    DbConnection source;
    JetConnString(book).applyTo(source);
    writeThenPlace(BackupPath(book), [&](const QString &part) {
        BookFiles::compactInto(source, part);
        source.close();
    });
}

RestoreResult RestoreBookFile(const QString &damaged, const QString &chosen, const QDate &today,
                              const std::function<bool(const QString &)> &probe)
{
    RestoreResult result;
    if (SameBookPath(damaged, chosen)) {
        result.outcome = RestoreOutcome::SameFile;
        return result;
    }
    if (!probe(chosen)) {
        result.outcome = RestoreOutcome::NotABook;
        return result;
    }
    // The copy is made whole and flushed beside the book first; only then is
    // it swapped in, so the book's name always holds the damaged book or the copy.
    const QString part = damaged + QStringLiteral(".part");
    try {
        BookFiles::deleteBook(part);
        DbConnection source;
        source.open(chosen, DbConnection::Mode::Probe);
        BookFiles::backupTo(source, part);
        source.close();
        const QString aside = freeAsideName(damaged, today);
        BookFiles::swapIn(part, damaged, aside);
        if (QFileInfo::exists(aside))
            result.movedAside = aside;
    } catch (const DbError &e) {
        try {
            BookFiles::deleteBook(part);
        } catch (const DbError &) {
        }
        result.outcome = e.kind() == DbError::Exclusive ? RestoreOutcome::Busy : RestoreOutcome::Failed;
        result.error = e.message();
    }
    return result;
}
