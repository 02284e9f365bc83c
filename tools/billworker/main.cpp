// Takes bill numbers in a process of its own, for the test that two computers
// never get the same number.
//   billworker <book> <bill code> <count>
// Prints "ready", waits for a line on standard input, then takes count numbers
// one after the other, printing each on a line; "error: ..." and exit 1 on a failure.
#include "AncDatRules.h"
#include "DbConnection.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: billworker <book> <bill code> <count>\n");
        return 2;
    }
    try {
        DbConnection conn;
        conn.open(args[1]);
        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 2;
        const int count = args[3].toInt();
        for (int i = 0; i < count; ++i)
            std::printf("%d\n", TakeNewBillID(conn, args[2]));
        std::fflush(stdout);
    } catch (const DbError &e) {
        std::printf("error: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
