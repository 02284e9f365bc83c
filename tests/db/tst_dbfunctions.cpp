/*
 * Tests the SQL functions and collation a book connection provides, through one connection opened
 * on one TestBook in initTestCase and kept for every slot. It covers exact sums over MONEY values,
 * round and CLNG rounding ties to the even neighbour, CLNG's errors, and Year, month and DAY. It
 * also covers a date() that follows Clock and is refused in stored schema, and a ZH collation
 * checked against the ICU collator ZhCollation opens. Slots share the table m and their temporary
 * tables, so each slot clears or recreates what it uses. cleanupTestCase closes the connection
 * before deleting the book and resets Clock.
 */
#include "Clock.h"
#include "RandomTexts.h"
#include "ZhCollation.h"
#include "tst_dbfixture.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <numeric>

class TstDbFunctions : public QObject {
    Q_OBJECT
    TestBook *m_book = nullptr;
    // One connection for all slots, so temporary tables one slot makes stay visible to later
    // slots.
    DbConnection m_c;

    // Shorthand for a one-value query on the shared connection; DbError propagates out of it.
    QVariant sql(const QString &text) { return m_c.scalar(text); }

private slots:
    void initTestCase()
    {
        m_book = new TestBook;
        m_c.open(m_book->path);
        // x is declared through columnDef as MONEY, so the sums below run over the book's currency
        // values.
        m_c.execute(QStringLiteral("CREATE TABLE m(g TEXT, %1)").arg(DbDdl::columnDef(QStringLiteral("x"), QStringLiteral("MONEY"))));
    }
    void cleanupTestCase()
    {
        m_c.close();
        delete m_book;
        // Clears any fixed time a slot left set.
        Clock::reset();
    }

    void exactSum()
    {
        // m is shared, so earlier rows are removed first.
        m_c.execute(QStringLiteral("DELETE FROM m"));
        // As the checks below show, 1000 units read back as 0.1, so group zero sums 0.1+0.2-0.3
        // and group one sums 0.3.
        const QList<std::pair<QString, qint64>> rows = {{"zero", 1000}, {"zero", 2000}, {"zero", -3000},
                                                         {"one", 1000}, {"one", 2000}};
        for (const auto &[g, units] : rows)
            m_c.execute(QStringLiteral("INSERT INTO m VALUES(:g, :x)"), {{":g", g}, {":x", Currency::fromUnits(units)}});
        // 0.1 + 0.2 - 0.3 is not 0 in doubles; the group must drop out.
        DbStatement st(m_c, QStringLiteral("SELECT g, SUM(x) FROM m GROUP BY g HAVING SUM(x)<>0"));
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toString(), QStringLiteral("one"));
        // 3000 units reads back as exactly the double 0.3.
        QCOMPARE(st.value(1).toDouble(), 0.3);
        QVERIFY(!st.next());
        // As a window function too.
        QCOMPARE(sql(QStringLiteral("SELECT s FROM (SELECT g, sum(x) OVER (PARTITION BY g) AS s FROM m) WHERE g='zero' LIMIT 1")).toDouble(), 0.0);
    }

    void sumKeepsBuiltInResultTypes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QVariant>("expected");
        // Integer inputs keep an integer result.
        QTest::newRow("integers stay integer") << "SELECT sum(v) FROM (SELECT 2 AS v UNION ALL SELECT 3)" << QVariant(qint64(5));
        // No rows give NULL, not 0.
        QTest::newRow("no rows is null") << "SELECT sum(v) FROM (SELECT 1 AS v) WHERE v > 1" << QVariant();
        // NULL inputs are skipped, so one 1.5 gives 1.5.
        QTest::newRow("nulls skipped") << "SELECT sum(v) FROM (SELECT NULL AS v UNION ALL SELECT 1.5)" << QVariant(1.5);
        // Three thirds are not on the currency grid; their sum stays a double within 1e-12 of 1.0.
        QTest::newRow("off-grid values") << "SELECT sum(v) FROM (SELECT 1.0/3 AS v UNION ALL SELECT 1.0/3 UNION ALL SELECT 1.0/3)"
                                         << QVariant(1.0);
        QTest::newRow("product of decimals") << "SELECT sum(v) FROM (SELECT 0.1*3 AS v UNION ALL SELECT -0.3)" << QVariant(0.0);
    }
    void sumKeepsBuiltInResultTypes()
    {
        QFETCH(QString, query);
        QFETCH(QVariant, expected);
        const QVariant got = sql(query);
        // Types are compared first, so an integer sum returned as a double fails even when the
        // numbers agree.
        QCOMPARE(got.typeId(), expected.typeId());
        // Doubles are compared within 1e-12; on failure the value received is shown.
        if (expected.typeId() == QMetaType::Double)
            QVERIFY2(qAbs(got.toDouble() - expected.toDouble()) < 1e-12, qPrintable(got.toString()));
        else
            QCOMPARE(got, expected);
        // 9223372036854775807 is the largest 64-bit integer, so adding 1 overflows and the sum
        // must throw.
        QCOMPARE(thrownBy([&] { sql(QStringLiteral("SELECT sum(v) FROM (SELECT 9223372036854775807 AS v UNION ALL SELECT 1)")); }).kind(),
                 DbError::Generic);
    }

    void roundAndClng_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QVariant>("expected");
        // round sends ties to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
        QTest::newRow("round 2.5") << "round(2.5)" << QVariant(2.0);
        QTest::newRow("round 3.5") << "round(3.5)" << QVariant(4.0);
        QTest::newRow("round -2.5") << "round(-2.5)" << QVariant(-2.0);
        QTest::newRow("round 2.6") << "round(2.6)" << QVariant(3.0);
        // With places given, the tie is judged on the decimal as written: 0.125 to 0.12, 2.675 to
        // 2.68, 1.2345 to 1.234.
        QTest::newRow("round 0.125, 2") << "round(0.125, 2)" << QVariant(0.12);
        QTest::newRow("round 2.675, 2 (decimal tie)") << "round(2.675, 2)" << QVariant(2.68);
        QTest::newRow("round 1.2345, 3") << "round(1.2345, 3)" << QVariant(1.234);
        QTest::newRow("round null") << "round(NULL)" << QVariant();
        // CLNG gives an integer with the same even rule, so -0.5 gives 0.
        QTest::newRow("CLNG 2.5") << "CLNG(2.5)" << QVariant(qint64(2));
        QTest::newRow("CLNG 3.5") << "CLNG(3.5)" << QVariant(qint64(4));
        QTest::newRow("CLNG -0.5") << "CLNG(-0.5)" << QVariant(qint64(0));
        // Numeric text is converted, and NULL stays NULL.
        QTest::newRow("CLNG text") << "CLNG('12')" << QVariant(qint64(12));
        QTest::newRow("CLNG null") << "CLNG(NULL)" << QVariant();
    }
    void roundAndClng()
    {
        QFETCH(QString, expr);
        QFETCH(QVariant, expected);
        const QVariant got = sql(QStringLiteral("SELECT ") + expr);
        // Types are compared first: round gives doubles, CLNG gives 64-bit integers.
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
    }

    void clngRefusesWhatJetRefuses()
    {
        // 2147483648 is one above the 32-bit maximum, so CLNG refuses it with an overflow message;
        // 'abc' gets a type-mismatch message.
        QVERIFY(thrownBy([&] { sql(QStringLiteral("SELECT CLNG(2147483648)")); }).message().contains(QStringLiteral("溢出")));
        QVERIFY(thrownBy([&] { sql(QStringLiteral("SELECT CLNG('abc')")); }).message().contains(QStringLiteral("类型不匹配")));
    }

    void dateParts_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QVariant>("year");
        QTest::addColumn<QVariant>("month");
        QTest::addColumn<QVariant>("day");
        // Text dates, date-times and Julian day numbers all give their parts as integers.
        QTest::newRow("date") << "'2026-03-09'" << QVariant(qint64(2026)) << QVariant(qint64(3)) << QVariant(qint64(9));
        QTest::newRow("date and time") << "'2025-12-31 23:59:59'" << QVariant(qint64(2025)) << QVariant(qint64(12)) << QVariant(qint64(31));
        QTest::newRow("julian day") << "julianday('2024-02-29')" << QVariant(qint64(2024)) << QVariant(qint64(2)) << QVariant(qint64(29));
        // NULL and text that is no date give NULL for every part.
        QTest::newRow("null") << "NULL" << QVariant() << QVariant() << QVariant();
        QTest::newRow("not a date") << "'abc'" << QVariant() << QVariant() << QVariant();
    }
    void dateParts()
    {
        QFETCH(QString, arg);
        QFETCH(QVariant, year);
        QFETCH(QVariant, month);
        QFETCH(QVariant, day);
        // Each function is written in another case, so the names are matched without regard to
        // case.
        QCOMPARE(sql(QStringLiteral("SELECT Year(%1)").arg(arg)), year);
        QCOMPARE(sql(QStringLiteral("SELECT month(%1)").arg(arg)), month);
        QCOMPARE(sql(QStringLiteral("SELECT DAY(%1)").arg(arg)), day);
    }

    void dateFollowsTheClock()
    {
        // Just after local midnight: the UTC date may still be the day before.
        Clock::setNow(QDateTime(QDate(2027, 1, 1), QTime(0, 5)));
        QCOMPARE(sql(QStringLiteral("SELECT date()")).toString(), QStringLiteral("2027-01-01"));
        // At 23:55 local time the UTC date may already be the next day, so date() must still give
        // the local date.
        Clock::setNow(QDateTime(QDate(2026, 6, 30), QTime(23, 55)));
        QCOMPARE(sql(QStringLiteral("SELECT date()")).toString(), QStringLiteral("2026-06-30"));
        // Once reset, date() follows the real local date.
        Clock::reset();
        QCOMPARE(sql(QStringLiteral("SELECT date()")).toString(), QDate::currentDate().toString(Qt::ISODate));
        // The forms with arguments stay built in.
        QCOMPARE(sql(QStringLiteral("SELECT date('2026-01-31', '+1 day')")).toString(), QStringLiteral("2026-02-01"));
    }

    // Today changes, so it may never be kept in the schema's stored values.
    void dateNeverStoredInTheSchema_data()
    {
        QTest::addColumn<QString>("ddl");
        // Each form would keep date()'s value in the schema: in an index condition, an index
        // expression or a generated column.
        QTest::newRow("partial index") << "CREATE INDEX dt_i ON dt(d) WHERE d < date()";
        QTest::newRow("index on an expression") << "CREATE INDEX dt_e ON dt(d || date())";
        QTest::newRow("generated column") << "CREATE TABLE dt_g(d TEXT, t TEXT GENERATED ALWAYS AS (date()))";
    }
    void dateNeverStoredInTheSchema()
    {
        QFETCH(QString, ddl);
        // IF NOT EXISTS because this slot runs once per data row on the same connection.
        m_c.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS dt(d TEXT)"));
        const DbError e = thrownBy([&] { m_c.execute(ddl); });
        // SQLite's refusal names non-deterministic functions.
        QVERIFY2(e.message().contains(QStringLiteral("non-deterministic")), qPrintable(e.message()));
    }

    void dateRangeSearchesAnIndex()
    {
        m_c.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS dr(dateD TEXT)"));
        m_c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.dr_date ON dr(dateD)"));
        // Both bounds come from date(), and the plan must still search the dr_date index, as a
        // covering or a plain index.
        DbStatement plan(m_c, QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM dr WHERE dateD >= date() AND dateD < date(date(), '+1 day')"));
        QVERIFY(plan.next());
        // Column 3 of an EXPLAIN QUERY PLAN row is its detail text.
        const QString detail = plan.value(3).toString();
        QVERIFY2(detail.contains(QStringLiteral("USING COVERING INDEX dr_date")) || detail.contains(QStringLiteral("USING INDEX dr_date")),
                 qPrintable(detail));
    }

    void zhSortsByPinyin()
    {
        m_c.execute(QStringLiteral("CREATE TEMP TABLE n(name TEXT)"));
        for (const QString &s : {QStringLiteral("张三"), QStringLiteral("阿明"), QStringLiteral("李四"), QStringLiteral("北京")})
            m_c.execute(QStringLiteral("INSERT INTO n VALUES(:s)"), {{":s", s}});
        DbStatement st(m_c, QStringLiteral("SELECT name FROM n ORDER BY name COLLATE ZH"));
        QStringList order;
        while (st.next())
            order << st.value(0).toString();
        // The expected order follows the names' pinyin readings.
        QCOMPARE(order, (QStringList{"阿明", "北京", "李四", "张三"}));
    }

    // The collation's order is the collator's own, texts it finds equal in
    // the order of their bytes; ASCII codes take a quicker way there, so they
    // are drawn from all of printable ASCII, and among names.
    void zhOrderIsTheCollators_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<int>("longest");
        QString ascii;
        // Codes 0x20 up to 0x7e, all of printable ASCII.
        for (char16_t c = 0x20; c < 0x7f; ++c)
            ascii += QChar(c);
        QTest::newRow("printable ASCII") << ascii << 4;
        QTest::newRow("codes") << "Cc0123-_ ." << 8;
        QTest::newRow("codes and names") << "C0c1-张三货品" << 5;
        // A precomposed é and an e with a combining accent are texts the collator may find equal,
        // so their bytes decide.
        QTest::newRow("controls and accents") << "aA\tb\u0001\u00e9e\u0301" << 4;
    }
    void zhOrderIsTheCollators()
    {
        QFETCH(QString, alphabet);
        QFETCH(int, longest);
        // Row i of zo stores text i with the number i, so the SQL order can be read back as
        // indexes.
        const QStringList texts = randomTexts(alphabet, 4000, longest, 4321);
        // Dropped first because the slot runs once per data row on the same connection.
        m_c.execute(QStringLiteral("DROP TABLE IF EXISTS temp.zo"));
        m_c.execute(QStringLiteral("CREATE TEMP TABLE zo(t TEXT, n INT)"));
        for (int i = 0; i < texts.size(); ++i)
            m_c.execute(QStringLiteral("INSERT INTO zo VALUES(:t, :n)"), {{":t", texts.at(i)}, {":n", i}});
        UCollator *coll = ZhCollation::open();
        QVERIFY(coll);
        QList<QByteArray> utf8;
        for (const QString &t : texts)
            utf8 << t.toUtf8();
        QList<int> expected(texts.size());
        // The expected order starts as the indexes 0 to n-1.
        std::iota(expected.begin(), expected.end(), 0);
        // stable_sort keeps index order among texts with the same bytes, as the SQL's second key n
        // does.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            UErrorCode status = U_ZERO_ERROR;
            const UCollationResult r = ucol_strcollUTF8(coll, utf8.at(a).constData(), int(utf8.at(a).size()),
                                                        utf8.at(b).constData(), int(utf8.at(b).size()), &status);
            // The collator's order decides first; only texts it finds equal fall back to byte
            // order.
            return r == UCOL_EQUAL ? utf8.at(a) < utf8.at(b) : r == UCOL_LESS;
        });
        ucol_close(coll);
        // n as second key orders identical texts by their index, matching the stable sort.
        DbStatement st(m_c, QStringLiteral("SELECT n FROM zo ORDER BY t COLLATE ZH, n"));
        QList<int> got;
        while (st.next())
            got << int(st.value(0).toLongLong());
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TstDbFunctions)
#include "tst_dbfunctions.moc"
