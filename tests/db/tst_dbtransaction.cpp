// The transaction guard, and the failing statement kept in DbError.
#include "DbTransaction.h"
#include "tst_dbfixture.h"

#include <QtTest>

// Each slot builds its own TestBook and DbConnection, opens the connection at the book's path and
// creates table t before exercising the guards.
class TstDbTransaction : public QObject {
    Q_OBJECT

    static qint64 rows(DbConnection &c) { return c.scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(); }

private slots:
    // Own transaction and savepoint inside the caller's: committed work stays,
    // work left by an exception is gone, and an outer transaction survives an
    // inner rollback.
    void commitAndRollBack()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE t(x INT)"));
        {
            // With no transaction open on c, the guard must start one and own it; committing
            // before the scope ends keeps row 1 when the guard is destroyed.
            DbTransaction tx(c);
            QVERIFY(tx.ownsTransaction());
            c.execute(QStringLiteral("INSERT INTO t VALUES(1)"));
            tx.commit();
        }
        QVERIFY(!c.inTransaction());
        // The second insert fails because table nowhere does not exist; the DbError leaves through
        // tx's destructor, which must undo row 2, so the count stays 1 and no transaction is left
        // open.
        try {
            DbTransaction tx(c);
            c.execute(QStringLiteral("INSERT INTO t VALUES(2)"));
            c.execute(QStringLiteral("INSERT INTO nowhere VALUES(3)"));
            tx.commit();
        } catch (const DbError &) {
        }
        QVERIFY(!c.inTransaction());
        QCOMPARE(rows(c), 1);

        {
            // Nested guards: the outer one owns the transaction, while a guard made inside it must
            // not own one and works on a savepoint instead.
            DbTransaction outer(c);
            {
                // Left without commit, this inner guard undoes only row 4, and the outer
                // transaction has to be still open afterwards.
                DbTransaction inner(c);
                QVERIFY(!inner.ownsTransaction());
                c.execute(QStringLiteral("INSERT INTO t VALUES(4)"));
            }  // rolled back to its savepoint
            QVERIFY(c.inTransaction());
            {
                DbTransaction inner(c);
                c.execute(QStringLiteral("INSERT INTO t VALUES(5)"));
                {
                    // The explicit rollback drops row 6 alone; inner then commits row 5 into the
                    // outer transaction, and only outer's commit makes it permanent.
                    DbTransaction innermost(c);
                    c.execute(QStringLiteral("INSERT INTO t VALUES(6)"));
                    innermost.rollback();
                }
                inner.commit();
            }
            outer.commit();
        }
        // Sorted concatenation of every x: rows 2, 3, 4 and 6 must all be gone, which leaves
        // exactly 1 and 5.
        QCOMPARE(c.scalar(QStringLiteral("SELECT group_concat(x) FROM (SELECT x FROM t ORDER BY x)")).toString(),
                 QStringLiteral("1,5"));
    }

    // The error names the statement that failed, without its parameter values.
    void errorKeepsTheStatement()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        // UNIQUE makes a second insert of 1 fail when it runs, not when it is prepared.
        c.execute(QStringLiteral("CREATE TABLE t(x INT UNIQUE)"));
        c.execute(QStringLiteral("INSERT INTO t VALUES(1)"));

        const QString bound = QStringLiteral("INSERT INTO t VALUES(:x)");
        // The bound insert repeats 1 and breaks UNIQUE; the error must carry the SQL with its :x
        // placeholder, and the log text must not show the value put in its place.
        DbError e = thrownBy([&] { c.execute(bound, {{":x", 1}}); });
        QCOMPARE(e.sql(), bound);
        QVERIFY(e.logText().contains(bound));
        QVERIFY(!e.logText().contains(QStringLiteral("VALUES(1)")));

        // For text holding several statements, sql() must be only the failing piece: here the
        // misspelt SELEC with its semicolon, after CREATE TABLE u has already run.
        e = thrownBy([&] { c.execute(QStringLiteral("CREATE TABLE u(y); SELEC 2; SELECT 3")); });
        QCOMPARE(e.sql(), QStringLiteral("SELEC 2;"));
        // Here the failing statement is the last one, which has no trailing semicolon, and it must
        // be kept as written.
        e = thrownBy([&] { c.execute(QStringLiteral("SELECT 1; INSERT INTO t VALUES(1)")); });
        QCOMPARE(e.sql(), QStringLiteral("INSERT INTO t VALUES(1)"));
        // Building a DbStatement prepares it, so the unknown column fails in the constructor and
        // the whole statement is reported.
        e = thrownBy([&] { DbStatement st(c, QStringLiteral("SELECT nothing FROM t")); });
        QCOMPARE(e.sql(), QStringLiteral("SELECT nothing FROM t"));
        // What the user sees stays the engine's message.
        QVERIFY(!e.message().contains(QStringLiteral("SELECT")));
    }
};

QTEST_GUILESS_MAIN(TstDbTransaction)
#include "tst_dbtransaction.moc"
