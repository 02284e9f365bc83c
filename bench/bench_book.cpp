// Times the book's heavy readers on a large book (made by genbook) through our
// connection layer, and the same statements in the bare sqlite3 shell in the
// same run: stock of one goods at one place, the whole stock list, one
// customer's receivable balance up to a date, and the member scores.
//
//   bench_book <book file> [--repeat N] [--shell PATH] [--pragma "threads=4" ...]
// --pragma runs the setting on both connections first, to show what it buys.
#include "DbConnection.h"
#include "TavuDBSQL.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

struct Case {
    const char *label;
    QString sql;        // with :parameters
    DbParams params;
};

// The statement with its parameters written as literals, for the shell.
QString literalSql(const Case &c)
{
    QString sql = c.sql;
    for (const auto &[name, value] : c.params) {
        QString lit;
        if (value.type == DbType::Date)
            lit = QLatin1Char('\'') + value.value.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
        else
            lit = QLatin1Char('\'') + value.value.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        sql.replace(QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("\\b")), lit);
    }
    return sql;
}

struct Timing {
    double ms = 0;
    qint64 rows = 0;
    QString first;
};

// A value as printed: amounts without trailing zeros, dates as ISO text.
QString shown(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toPlainString();
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

Timing runOurs(DbConnection &conn, const Case &c)
{
    QElapsedTimer t;
    t.start();
    DbStatement st(conn, c.sql);
    st.bindAll(c.params);
    Timing out;
    while (st.next()) {
        if (out.rows == 0)
            for (int i = 0; i < st.columnCount(); ++i)
                out.first += (i ? QStringLiteral(" | ") : QString()) + (st.isNull(i) ? QStringLiteral("NULL") : shown(st.value(i)));
        ++out.rows;
    }
    out.ms = t.nsecsElapsed() / 1e6;
    return out;
}

// Real time the shell reports for the statement (".timer on"), in ms; -1 when it failed.
QStringList pragmas;

double runShell(const QString &shell, const QString &book, const Case &c)
{
    QProcess p;
    p.start(shell, {QStringLiteral("-batch"), QStringLiteral("-readonly"), book});
    if (!p.waitForStarted())
        return -1;
    // The layer lets large sorts use two threads; the shell gets the same.
    QString script = QStringLiteral("PRAGMA threads=2;\n");
    for (const QString &pragma : pragmas)
        script += QStringLiteral("PRAGMA %1;\n").arg(pragma);
    p.write((script + QStringLiteral(".timer on\n.output /dev/null\n%1;\n").arg(literalSql(c))).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(600000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)")).match(out);
    if (!m.hasMatch()) {
        std::fprintf(stderr, "shell: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return m.captured(1).toDouble() * 1000;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString book, shell = QStringLiteral("sqlite3");
    int repeat = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--repeat") && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--pragma") && i + 1 < args.size())
            pragmas << args[++i];
        else if (args[i] == QLatin1String("--shell") && i + 1 < args.size())
            shell = args[++i];
        else
            book = args[i];
    }
    if (book.isEmpty()) {
        std::fprintf(stderr, "usage: bench_book <book file> [--repeat N] [--shell PATH]\n");
        return 2;
    }
    RegisterViewColumnTypes();
    try {
        DbConnection conn;
        conn.open(book);
        for (const QString &pragma : pragmas)
            conn.execute(QStringLiteral("PRAGMA %1").arg(pragma));
        std::printf("book: %s, %lld bill rows, %lld goods\n", qPrintable(book),
                    conn.scalar(QStringLiteral("SELECT (SELECT count(*) FROM JHDdtl)+(SELECT count(*) FROM DBDdtl)"
                                               "+(SELECT count(*) FROM XSDdtl)")).toLongLong(),
                    conn.scalar(QStringLiteral("SELECT count(*) FROM tCargo")).toLongLong());

        // Goods that every place has moved, so the lookups are not trivially empty.
        QStringList goods;
        {
            DbStatement st(conn, QStringLiteral("SELECT cargo FROM tCargo ORDER BY cargo LIMIT :n"));
            st.bind(":n", repeat);
            while (st.next())
                goods << st.value(0).toString();
        }
        const QString place = QStringLiteral("门店一");
        const QString customer = QStringLiteral("客户001");
        const QDate upTo = QDate::currentDate().addDays(1);

        const QString oneStock = QStringLiteral("SELECT SUM(qty) AS qty FROM qUKCbyDB WHERE cargo=:c AND stock=:s");
        std::vector<double> ours, plain;
        for (const QString &g : goods) {
            const Case c{"", oneStock, {{":c", g}, {":s", place}}};
            ours.push_back(runOurs(conn, c).ms);
            if (plain.size() < 5)
                plain.push_back(runShell(shell, book, c));
        }
        std::printf("%-44s ours median %8.2f ms, max %8.2f ms | shell median %8.2f ms\n",
                    "stock of one goods at one place (qUKCbyDB)", median(ours), *std::max_element(ours.begin(), ours.end()),
                    median(plain));

        const QList<Case> cases = {
            {"whole stock list by goods and place", QStringLiteral("SELECT cargo, stock, SUM(qty) AS qty FROM qUKCbyDB GROUP BY cargo, stock"), {}},
            {"same list from the base tables",
             QStringLiteral("SELECT cargo, stock, SUM(qty) AS qty FROM ("
                            "SELECT d.cargo AS cargo, h.stock AS stock, d.qty AS qty FROM JHD h JOIN JHDdtl d ON d.billID=h.billID "
                            "UNION ALL SELECT d.cargo, h.stock, 0-d.qty FROM XSD h JOIN XSDdtl d ON d.billID=h.billID "
                            "UNION ALL SELECT d.cargo, h.stock, 0-d.qty FROM DBD h JOIN DBDdtl d ON d.billID=h.billID "
                            "UNION ALL SELECT d.cargo, h.trader, d.qty FROM DBD h JOIN DBDdtl d ON d.billID=h.billID) "
                            "GROUP BY cargo, stock"),
             {}},
            {"one customer's balance (qUYS)", QStringLiteral("SELECT SUM(actMoney) AS actMoney FROM qUYS WHERE trader=:t AND dateD<:e"),
             {{":t", customer}, {":e", upTo}}},
            {"same balance from the base tables",
             QStringLiteral(
                 "SELECT coalesce((SELECT SUM(d.actMoney) FROM XSD h JOIN XSDdtl d ON d.billID=h.billID "
                 "LEFT JOIN tNeter n ON n.neter=h.trader WHERE h.trader=:t AND h.dateD<:e AND (n.defType<>4 OR n.defType IS NULL)),0)"
                 " + coalesce((SELECT SUM(d.actMoney) FROM DBD h JOIN DBDdtl d ON d.billID=h.billID "
                 "LEFT JOIN tNeter n ON n.neter=h.trader WHERE h.trader=:t AND h.dateD<:e AND (n.defType=4 OR n.defType IS NULL)),0)"
                 " - coalesce((SELECT SUM(d.actMoney) FROM DBD h JOIN DBDdtl d ON d.billID=h.billID "
                 "LEFT JOIN tNeter n ON n.neter=h.stock WHERE h.stock=:t AND h.dateD<:e AND (n.defType=4 OR n.defType IS NULL)),0)"
                 " - coalesce((SELECT SUM(actMoney) FROM SKD WHERE trader=:t AND dateD<:e),0) AS actMoney"),
             {{":t", customer}, {":e", upTo}}},
            {"member scores (qVIPScore, active members)",
             QStringLiteral("SELECT VIP, vipName, mobile, discount, sumMoney, lastDate FROM qVIPScore WHERE stopp=0"), {}},
        };
        for (const Case &c : cases) {
            const Timing t = runOurs(conn, c);
            const double s = runShell(shell, book, c);
            std::printf("%-44s ours %10.1f ms (%lld rows; %s) | shell %10.1f ms\n", c.label, t.ms, t.rows, qPrintable(t.first), s);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_book: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
