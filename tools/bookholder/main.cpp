// Another program on a book, for the tests of the roster and of SQLite's locks.
//   bookholder <book file>                   holds the book open (shared)
//   bookholder <book file> --exclusive       holds it exclusively
//   bookholder <book file> --write           holds it inside an unfinished write
//                                            transaction that has reached the file
//   bookholder <book file> --begin-exclusive tries SQLite's BEGIN EXCLUSIVE once, without
//                                            waiting, prints "granted" or "busy" and exits
// The holding forms print "ready" once the book is held, then wait until their
// standard input closes or they are killed. Any failure prints "error: ..."
// and exits with 1.
#include "DbConnection.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bookholder <book file> [--exclusive | --write | --begin-exclusive]\n");
        return 2;
    }
    DbConnection book;
    try {
        book.open(args.at(1), args.contains(QStringLiteral("--exclusive")) ? DbConnection::Mode::Exclusive
                                                                           : DbConnection::Mode::Shared);
        book.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        if (args.contains(QStringLiteral("--begin-exclusive"))) {
            book.setBusyTimeout(0);
            try {
                book.execute(QStringLiteral("BEGIN EXCLUSIVE"));
            } catch (const DbError &e) {
                if (!e.isBusy())
                    throw;
                std::printf("busy\n");
                return 0;
            }
            std::printf("granted\n");
            return 0;
        }
        if (args.contains(QStringLiteral("--write"))) {
            // A tiny page cache makes SQLite write changed pages into the book
            // before the commit, so that a kill leaves a journal that must be rolled back.
            book.execute(QStringLiteral("PRAGMA cache_size=1"));
            book.beginTrans();
            book.execute(QStringLiteral("CREATE TABLE bookholder_scratch(x TEXT)"));
            for (int i = 0; i < 200; ++i)
                book.execute(QStringLiteral("INSERT INTO bookholder_scratch VALUES(:x)"), {{":x", QString(500, QChar(u'a' + i % 26))}});
        }
    } catch (const DbError &e) {
        std::printf("error: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
