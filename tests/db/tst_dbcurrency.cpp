/*
 * Unit-tests the Currency fixed-point type, which holds a value as a signed 64-bit count of units
 * with four decimal places, so 12.5 is 125000 units. Each data-driven pair builds a table with
 * QTest::addColumn and newRow, and the matching slot fetches those columns by name to check one
 * behaviour: parsing text, formatting, conversion from double, half-even rounding, and
 * multiplication with the storable range. The types given to QFETCH must match the column types
 * exactly, or the fetch fails.
 */
#include "Currency.h"

#include <QTest>

class TstDbCurrency : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        // Rows where ok is false expect no value, so their units column is never compared and 0
        // only fills it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qlonglong>("units");
        QTest::newRow("whole") << "12" << true << 120000LL;
        QTest::newRow("decimals") << "12.5" << true << 125000LL;
        QTest::newRow("smallest") << "0.0001" << true << 1LL;
        QTest::newRow("negative") << "-12345.6789" << true << -123456789LL;
        QTest::newRow("thousands") << "1,234.50" << true << 12345000LL;
        // Parsing keeps four decimals and rounds the fifth half away from zero: 0.00005 becomes 1
        // unit and -0.00005 becomes -1, while 0.00004 drops to 0.
        QTest::newRow("fifth decimal rounds up") << "0.00005" << true << 1LL;
        QTest::newRow("fifth decimal rounds away, negative") << "-0.00005" << true << -1LL;
        QTest::newRow("fifth decimal rounds down") << "0.00004" << true << 0LL;
        QTest::newRow("leading point") << ".5" << true << 5000LL;
        QTest::newRow("spaces") << "  7 " << true << 70000LL;
        QTest::newRow("empty") << "" << false << 0LL;
        QTest::newRow("letters") << "12a" << false << 0LL;
        QTest::newRow("two points") << "1.2.3" << false << 0LL;
        QTest::newRow("sign only") << "-" << false << 0LL;
        // 922337203685478 times 10000 is 9223372036854780000, just above the int64 maximum of
        // 9223372036854775807, so scaling overflows and parsing must fail rather than wrap.
        QTest::newRow("beyond int64") << "922337203685478" << false << 0LL;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qlonglong, units);
        const std::optional<Currency> c = Currency::parse(text);
        QCOMPARE(c.has_value(), ok);
        // Only a successful parse is dereferenced, because reading units from an empty optional
        // would be undefined.
        if (ok)
            QCOMPARE(c->units(), units);
    }

    void format_data()
    {
        // text is toString at the requested decimals, rounded half away from zero; plain is
        // toPlainString, which keeps up to four decimals but drops trailing zeros, so 125000 gives
        // 12.5.
        QTest::addColumn<qlonglong>("units");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::newRow("four") << 123456789LL << 4 << "12345.6789" << "12345.6789";
        QTest::newRow("two, half up") << 123455LL << 2 << "12.35" << "12.3455";
        QTest::newRow("two, negative half away") << -123450LL << 2 << "-12.35" << "-12.345";
        QTest::newRow("none") << 125000LL << 0 << "13" << "12.5";
        QTest::newRow("small negative") << -1LL << 4 << "-0.0001" << "-0.0001";
        // -1 unit is -0.0001, which rounds to zero at two decimals, and the expected text carries
        // no minus sign.
        QTest::newRow("rounds to zero") << -1LL << 2 << "0.00" << "-0.0001";
        // 99999999999.9999 times 10000 is 999999999999999, so this row needs MaxStorableUnits to
        // have that value.
        QTest::newRow("largest storable") << qlonglong(Currency::MaxStorableUnits) << 4 << "99999999999.9999" << "99999999999.9999";
    }
    void format()
    {
        QFETCH(qlonglong, units);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QCOMPARE(Currency::fromUnits(units).toString(decimals), text);
        QCOMPARE(Currency::fromUnits(units).toPlainString(), plain);
    }

    void fromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qlonglong>("units");
        QTest::newRow("tenth") << 0.1 << 1000LL;
        QTest::newRow("binary half below") << 1.00005 << 10001LL;  // stored as 1.0000499999...
        // The expected 10001 rather than 10000 means fromDouble rounds as though the value were
        // the written decimal 1.00005, and negatives mirror this away from zero.
        QTest::newRow("negative half") << -2.00005 << -20001LL;
        QTest::newRow("largest") << 99999999999.9999 << qlonglong(Currency::MaxStorableUnits);
        // NaN converts to zero units instead of failing.
        QTest::newRow("nan") << qQNaN() << 0LL;
    }
    void fromDouble()
    {
        QFETCH(double, value);
        QFETCH(qlonglong, units);
        QCOMPARE(Currency::fromDouble(value).units(), units);
    }

    // Units in, decimals, units out: halves to the even neighbour, the rest to the nearest.
    void roundedHalfEven_data()
    {
        QTest::addColumn<qlonglong>("units");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<qlonglong>("rounded");
        // 2.345 at two decimals keeps the even 4 and gives 23400, while 2.355 goes up to the even
        // 6; 2.3451 is past the half, so it rounds up whatever the parity.
        QTest::newRow("2.345 at 2") << 23450LL << 2 << 23400LL;
        QTest::newRow("2.355 at 2") << 23550LL << 2 << 23600LL;
        QTest::newRow("2.3451 at 2") << 23451LL << 2 << 23500LL;
        QTest::newRow("-2.345 at 2") << -23450LL << 2 << -23400LL;
        QTest::newRow("-2.355 at 2") << -23550LL << 2 << -23600LL;
        QTest::newRow("2.5 at 0") << 25000LL << 0 << 20000LL;
        QTest::newRow("3.5 at 0") << 35000LL << 0 << 40000LL;
        // -0.5 at zero decimals goes to the even neighbour 0, not -1.
        QTest::newRow("-0.5 at 0") << -5000LL << 0 << 0LL;
        QTest::newRow("at 4 unchanged") << 12345LL << 4 << 12345LL;
        // Decimals above four are clamped to four, so a value already at full precision stays the
        // same.
        QTest::newRow("decimals clamped") << 12345LL << 9 << 12345LL;
    }
    void roundedHalfEven()
    {
        QFETCH(qlonglong, units);
        QFETCH(int, decimals);
        QFETCH(qlonglong, rounded);
        QCOMPARE(Currency::fromUnits(units).roundedHalfEven(decimals).units(), rounded);
    }

    void multiplyRoundsHalfAway()
    {
        // 1.2345 * 0.5 = 0.61725 -> 0.6173; the negative the same away from zero.
        QCOMPARE((Currency::fromUnits(12345) * Currency::fromUnits(5000)).units(), 6173);
        // Unlike roundedHalfEven, the product rounds half away from zero, so -0.61725 becomes
        // -6173 units, not -6172.
        QCOMPARE((Currency::fromUnits(-12345) * Currency::fromUnits(5000)).units(), -6173);
        // isStorable is true at MaxStorableUnits and false one unit beyond it, so a Currency can
        // hold a value past the storable bound.
        QVERIFY(Currency::fromUnits(Currency::MaxStorableUnits).isStorable());
        QVERIFY(!Currency::fromUnits(Currency::MaxStorableUnits + 1).isStorable());
    }
};

// QTEST_GUILESS_MAIN provides main with a QCoreApplication; the moc include is required because
// this .cpp file declares the Q_OBJECT class.
QTEST_GUILESS_MAIN(TstDbCurrency)
#include "tst_dbcurrency.moc"
