// Holds an account book open until its standard input closes or it is killed,
// so that tests can see another program on the book's roster.
//   bookholder <book file> [--exclusive]
// Prints "ready" once the book is open, or "error: ..." and exits with 1.
#include "DbConnection.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bookholder <book file> [--exclusive]\n");
        return 2;
    }
    DbConnection book;
    try {
        book.open(args.at(1), args.contains(QStringLiteral("--exclusive")) ? DbConnection::Mode::Exclusive
                                                                           : DbConnection::Mode::Shared);
        book.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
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
