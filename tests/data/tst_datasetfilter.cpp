/*
 * Qt Test cases for a dataset's filter text, its row hook and its sort order. Most cases build the
 * goods rows from the shared fixture, or a one-field dataset of their own, set a filter or sort,
 * and read the rows then shown through column(), which follows RecordCount and rowIdAt. The
 * `_data` slots supply the rows that the slot of the same name runs. The error cases check that a
 * refused filter or sort throws DbError and leaves the earlier setting and the shown rows
 * unchanged. One case checks the in-memory sort against ORDER BY ... COLLATE ZH on a test book's
 * table.
 */
#include "RandomTexts.h"
#include "tst_dataset_fixture.h"
#include "db/tst_dbfixture.h"

#include <QTest>

class TstDatasetFilter : public QObject {
    Q_OBJECT
private slots:
    void keepsRows_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("kept");
        // Each expected list gives the cargo of the kept rows in the fixture's order: A01, a02,
        // B01, b10, C5.
        QTest::newRow("text equal") << "cargo = 'A01'" << "A01";
        QTest::newRow("text equal ignores case") << "cargo = 'a01'" << "A01";
        QTest::newRow("text unequal") << "cargo <> 'a01'" << "a02,B01,b10,C5";
        QTest::newRow("doubled quote") << "cgName = 'O''Neil 衫'" << "B01";
        QTest::newRow("like star at start") << "cgName LIKE '*衫'" << "A01,B01,C5";
        QTest::newRow("like percent both ends") << "cgName LIKE '%ne%'" << "B01";
        QTest::newRow("like prefix, no case") << "cargo like 'b*'" << "B01,b10";
        QTest::newRow("like bracketed character") << "remark LIKE '[i]t*'" << "A01";
        // The bracket makes the star literal, and no name holds a star, so nothing is kept.
        QTest::newRow("like bracketed star") << "cgName LIKE '*[*]*'" << "";
        // No row is kept, so a bracket holding two characters does not act as a choice between a
        // and b.
        QTest::newRow("like brackets of more") << "cargo LIKE '[ab]*'" << "";
        QTest::newRow("like middle wildcard") << "cgName LIKE 'O*衫'" << "B01";
        QTest::newRow("integer greater") << "qty > 4" << "A01,a02,C5";
        QTest::newRow("range with AND") << "qty >= 5 AND qty <= 7" << "A01,C5";
        QTest::newRow("negative number") << "qty < -1" << "b10";
        // AND is applied first: qty = 10 AND ok = True fails for a02, whose ok is false, so only
        // B01 (qty 0) passes.
        QTest::newRow("AND binds before OR") << "qty = 0 OR qty = 10 AND ok = True" << "B01";
        QTest::newRow("parentheses first") << "(qty = 0 OR qty = 10) AND ok = False" << "a02";
        QTest::newRow("OR of ANDs") << "cargo = 'A01' AND ok = True OR cargo = 'b10' AND qty < 0" << "A01,b10";
        QTest::newRow("nested parentheses") << "((qty > 0) AND (price > 5 OR remark = 'x'))" << "A01";
        QTest::newRow("text is NULL") << "remark = NULL" << "a02";
        QTest::newRow("text is not NULL") << "remark <> NULL" << "A01,B01,b10,C5";
        QTest::newRow("empty text is not NULL") << "remark = ''" << "b10";
        QTest::newRow("NULL money") << "price = NULL" << "B01";
        // B01's NULL price fails even against 1000, so a comparison with NULL is false and not
        // merely "less".
        QTest::newRow("NULL fails comparisons") << "price < 1000" << "A01,a02,b10,C5";
        QTest::newRow("money exact") << "price = 0.0001" << "C5";
        QTest::newRow("money against quoted text") << "price = '12.50'" << "A01";
        QTest::newRow("text against a number") << "remark = 50" << "C5";
        // Compared as text, "50" comes after "4" and "x" and "it's" do too, while the empty remark
        // and the NULL one fail.
        QTest::newRow("texts order as text") << "remark > '4'" << "A01,B01,C5";
        // <M> holds qty, so the 10 of a02 and the 7 of C5 pass.
        QTest::newRow("bracketed <v> name") << "[<M>] >= 7" << "a02,C5";
        QTest::newRow("Chinese name bare") << "数量 = 10" << "a02";
        QTest::newRow("Chinese name bracketed") << "[数量] = 10" << "a02";
        QTest::newRow("date as text") << "dateD = '2026-01-05'" << "A01";
        // C5's time of 08:30 falls inside the day, so a date with a time is compared as a full
        // value, not by its day alone.
        QTest::newRow("date with time") << "dateD >= '2026-01-05' AND dateD < '2026-01-06'" << "A01,C5";
        QTest::newRow("date in hashes") << "dateD < #2026-01-01#" << "b10";
        QTest::newRow("Boolean") << "ok = true" << "A01,B01,C5";
        QTest::newRow("Boolean as number") << "ok = 0" << "a02,b10";
        // Lower-case and and or still bind as AND before OR: C5 passes the first part, and a02
        // passes only through the cargo test.
        QTest::newRow("keywords any case") << "qty > 6 and ok = 1 or cargo = 'a02'" << "a02,C5";
        // A filter of blanks alone is no condition and keeps every row.
        QTest::newRow("blank keeps all") << "   " << "A01,a02,B01,b10,C5";
    }
    void keepsRows()
    {
        QFETCH(QString, filter);
        QFETCH(QString, kept);
        Dataset ds;
        makeGoods(ds);
        // setFilter only stores the text here; setFiltered(true) applies it, and
        // setFiltered(false) below brings all five rows back.
        ds.setFilter(filter);
        ds.setFiltered(true);
        QCOMPARE(column(ds), kept);
        ds.setFiltered(false);
        QCOMPARE(ds.RecordCount(), 5);
    }

    void malformedIsAnError_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("no value") << "cargo =";
        QTest::newRow("no operator") << "cargo 'A01'";
        QTest::newRow("open quote") << "cargo = 'A01";
        QTest::newRow("open bracket") << "[cargo = 'A01'";
        QTest::newRow("stray bracket") << "cargo] = 'A01'";
        QTest::newRow("open parenthesis") << "(cargo = 'A01'";
        QTest::newRow("extra parenthesis") << "cargo = 'A01')";
        QTest::newRow("unknown field") << "nosuch = 1";
        QTest::newRow("word as value") << "cargo = A01";
        QTest::newRow("text for a number") << "qty = 'abc'";
        QTest::newRow("text for money") << "price > 'lots'";
        QTest::newRow("not a date") << "dateD = 'tomorrow'";
        QTest::newRow("dangling AND") << "cargo = 'A' AND";
        QTest::newRow("double equals") << "cargo == 'A'";
        QTest::newRow("LIKE without quotes") << "qty LIKE 5";
        QTest::newRow("NULL with less") << "price < NULL";
        QTest::newRow("keyword alone") << "AND";
        QTest::newRow("two conditions, no joiner") << "qty = 1 qty = 2";
        QTest::newRow("empty parentheses") << "()";
        QTest::newRow("lone quote") << "'";
        QTest::newRow("lone bracket") << "[";
        QTest::newRow("lone hash") << "dateD = #2026-01-01";
        QTest::newRow("operator at the end") << "qty >";
        QTest::newRow("dangling OR") << "qty = 1 OR";
        QTest::newRow("closing parenthesis first") << ")qty = 1(";
        QTest::newRow("unbalanced nested") << "((qty = 1) OR (qty = 2)";
        // A nesting of 100000 levels must be refused with the usual error rather than exhaust the
        // stack.
        QTest::newRow("nesting too deep") << QString(100000, QLatin1Char('(')) + QStringLiteral("qty = 1") +
                                                 QString(100000, QLatin1Char(')'));
        QTest::newRow("deep and unclosed") << QString(100000, QLatin1Char('('));
    }
    void malformedIsAnError()
    {
        QFETCH(QString, filter);
        Dataset ds;
        makeGoods(ds);
        ds.setFilter(QStringLiteral("qty > 4"));
        ds.setFiltered(true);
        {
            // thrownBy comes from the db fixture. The new text is refused while a filter is on, so
            // it is checked at setFilter, not later.
            const DbError e = thrownBy([&] { ds.setFilter(filter); });
            QVERIFY(e.message().startsWith(QStringLiteral("筛选条件有误")));
        }
        // The old filter stays in force.
        QCOMPARE(ds.Filter(), QStringLiteral("qty > 4"));
        // The rows still match qty > 4, so the refused text replaced neither the stored filter nor
        // the applied one.
        QCOMPARE(column(ds), QStringLiteral("A01,a02,C5"));
    }

    // Long chains and moderate nesting work; neither recurses without bound.
    void longAndNestedTexts()
    {
        Dataset ds;
        makeGoods(ds);
        // This builds 100000 terms that match nothing, then one that matches a02, joined by OR, so
        // a long flat chain must be handled.
        QStringList terms(100000, QStringLiteral("qty = 99"));
        terms << QStringLiteral("qty = 10");
        ds.setFilter(terms.join(QStringLiteral(" OR ")));
        ds.setFiltered(true);
        QCOMPARE(column(ds), QStringLiteral("a02"));
        // Setting a new text while filtered reapplies it at once. Forty levels of parentheses are
        // within the allowed depth.
        ds.setFilter(QString(40, QLatin1Char('(')) + QStringLiteral("qty > 4") + QString(40, QLatin1Char(')')));
        QCOMPARE(column(ds), QStringLiteral("A01,a02,C5"));
    }

    // A filter switched off is only kept; switching it on checks it.
    void switchingOnAMalformedFilterIsRefused()
    {
        Dataset ds;
        makeGoods(ds);
        ds.setFiltered(false);
        // While unfiltered, the malformed text is stored without being checked, and Filter()
        // returns it as typed.
        ds.setFilter(QStringLiteral("qty >"));
        QCOMPARE(ds.Filter(), QStringLiteral("qty >"));
        // Switching on parses the stored text. The failure leaves the switch off and all five rows
        // shown.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setFiltered(true));
        QVERIFY(!ds.Filtered());
        QCOMPARE(ds.RecordCount(), 5);
        ds.setFilter(QStringLiteral("qty > 4"));
        ds.setFiltered(true);
        QCOMPARE(column(ds), QStringLiteral("A01,a02,C5"));
    }

    // What a user types into a search box is searched for as it stands, by the
    // helper's condition and by a row hook alike.
    void typedTermsAreFoundLiterally_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::newRow("star") << "A*B" << "A*B";
        QTest::newRow("percent") << "50%" << "50%";
        QTest::newRow("quote") << "O'Neil" << "O'Neil";
        // The test is case-insensitive and literal, so "[x]" finds both "[x]" and "[X]y" but not
        // "x".
        QTest::newRow("brackets") << "[x]" << "[x],[X]y";
        QTest::newRow("lone bracket") << "[" << "[x],[X]y";
        QTest::newRow("closing bracket") << "]" << "[x],[X]y";
        QTest::newRow("lone star") << "*" << "A*B,红衫*";
        // Two typed quotes are looked for as two quotes, not read as one escaped quote, so only
        // "it''s" matches.
        QTest::newRow("two quotes") << "''" << "it''s";
        QTest::newRow("no case") << "o'NEIL" << "O'Neil";
        QTest::newRow("Chinese") << "衫" << "红衫*";
        QTest::newRow("nothing matches") << "A*C" << "";
    }
    void typedTermsAreFoundLiterally()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        Dataset ds;
        ds.addField({QStringLiteral("t"), DbType::Text});
        ds.CreateDataSet();
        for (const char *t : {"A*B", "AxB", "AB", "50%", "500", "O'Neil", "ONeil", "[x]", "x", "[X]y", "it''s", "红衫*"})
            postRow(ds, true, {{"t", QString::fromUtf8(t)}});
        // containsTerm builds a filter text that must treat stars, percents, quotes and brackets
        // in the typed term as plain characters.
        ds.setFilter(DatasetFilter::containsTerm(QStringLiteral("t"), typed));
        ds.setFiltered(true);
        QCOMPARE(column(ds, QStringLiteral("t")), found);

        // Clearing the text leaves the hook as the only test. Its plain contains() gives the list
        // that the built condition must match.
        ds.setFilter(QString());
        ds.OnFilterRecord = [&typed](Dataset &d) {
            return d.FieldByName(QStringLiteral("t")).AsString().contains(typed, Qt::CaseInsensitive);
        };
        ds.Refilter();
        QCOMPARE(column(ds, QStringLiteral("t")), found);
    }

    // The row hook and the filter text both apply, only while filtered, and
    // the hook is asked again when the dataset refilters.
    void filterRecordHookWithAFilterText()
    {
        Dataset ds;
        makeGoods(ds);
        int least = 4;
        // The hook reads least by reference, but the shown rows keep the answers it gave at the
        // last filtering.
        ds.OnFilterRecord = [&least](Dataset &d) { return d.FieldByName(QStringLiteral("qty")).AsInteger() > least; };
        QCOMPARE(ds.RecordCount(), 5);   // not filtered yet
        ds.setFilter(QStringLiteral("ok = True"));
        ds.setFiltered(true);
        QCOMPARE(column(ds), QStringLiteral("A01,C5"));
        least = 5;
        QCOMPARE(column(ds), QStringLiteral("A01,C5"));   // until told
        ds.Refilter();
        QCOMPARE(column(ds), QStringLiteral("C5"));
        // With the text cleared, only the hook (qty > 5) decides: a02 with 10 and C5 with 7.
        // Clearing the text refilters at once.
        ds.setFilter(QString());
        QCOMPARE(column(ds), QStringLiteral("a02,C5"));
        ds.setFiltered(false);
        QCOMPARE(ds.RecordCount(), 5);

        // A hook that fails leaves the rows and the switch as they were.
        ds.OnFilterRecord = [](Dataset &) -> bool { throw DbError(DbError::Generic, QStringLiteral("hook")); };
        // The throwing hook runs while switching on. The switch is then left off and no row is
        // hidden.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setFiltered(true));
        QVERIFY(!ds.Filtered());
        QCOMPARE(ds.RecordCount(), 5);
        // With no hook and an empty text, filtering on keeps every row.
        ds.OnFilterRecord = nullptr;
        ds.setFiltered(true);
        QCOMPARE(ds.RecordCount(), 5);
    }

    void sortOrders_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("order");
        // qty ascending: b10 -2, B01 0, A01 5, C5 7, a02 10.
        QTest::newRow("integer ascending") << "qty" << "cargo" << "b10,B01,A01,C5,a02";
        QTest::newRow("integer descending") << "qty DESC" << "cargo" << "a02,C5,A01,B01,b10";
        QTest::newRow("text ignores case") << "cargo ASC" << "cargo" << "A01,a02,B01,b10,C5";
        QTest::newRow("text descending") << "cargo DESC" << "cargo" << "C5,b10,B01,a02,A01";
        // B01's NULL price sorts before C5's 0.0001 and a02's 3.
        QTest::newRow("nulls first") << "price" << "cargo" << "B01,C5,a02,A01,b10";
        // Descending, C5's 2026-01-05 08:30 comes before A01's plain 2026-01-05, and B01's NULL
        // date comes last.
        QTest::newRow("dates with times") << "dateD DESC" << "cargo" << "a02,C5,A01,b10,B01";
        // The false rows a02 and b10, then the true rows A01, B01 and C5, each keep their fixture
        // order.
        QTest::newRow("stable on ties") << "ok" << "cargo" << "a02,b10,A01,B01,C5";
        // The true rows come first, by qty descending: C5 7, A01 5, B01 0. Then come the false
        // rows: a02 10, b10 -2.
        QTest::newRow("two keys") << "ok DESC, qty DESC" << "cargo" << "C5,A01,B01,a02,b10";
        QTest::newRow("bracketed name") << "[<M>] DESC" << "cargo" << "a02,C5,A01,B01,b10";
        QTest::newRow("empty keeps order") << "" << "cargo" << "A01,a02,B01,b10,C5";
        // Pinyin: 红 hong, 蓝 lan, 长 zhang; Chinese before Latin.
        QTest::newRow("Chinese texts") << "cgName" << "cargo" << "b10,A01,a02,C5,B01";
    }
    void sortOrders()
    {
        QFETCH(QString, sort);
        QFETCH(QString, field);
        QFETCH(QString, order);
        Dataset ds;
        makeGoods(ds);
        ds.setSort(sort);
        QCOMPARE(column(ds, field), order);
    }

    // Long texts, ASCII or not, order by all their characters, case deciding last.
    void sortLongTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("sorted");
        // "abcdefgh" is a prefix of the others, so it comes first. "abcdefghiY" and "ABCDEFGHIY"
        // differ only in case, and the lower case goes first.
        QTest::newRow("ASCII") << QStringList{"ABCDEFGHIz", "abcdefghiY", "ABCDEFGHIx", "abcdefgh", "ABCDEFGHIY"}
                               << QStringList{"abcdefgh", "ABCDEFGHIx", "abcdefghiY", "ABCDEFGHIY", "ABCDEFGHIz"};
        QTest::newRow("Chinese") << QStringList{"货品名称Bz", "货品名称bY", "货品名称", "货品名称BX", "货品名称by"}
                                 << QStringList{"货品名称", "货品名称BX", "货品名称by", "货品名称bY", "货品名称Bz"};
    }
    void sortLongTexts()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, sorted);
        Dataset ds;
        ds.addField({QStringLiteral("t"), DbType::Text});
        ds.CreateDataSet();
        for (const QString &t : texts) {
            ds.Append();
            ds.Fields(0).setAsString(t);
            ds.Post();
        }
        ds.setSort(QStringLiteral("t"));
        QCOMPARE(column(ds, QStringLiteral("t")), sorted.join(QLatin1Char(',')));
    }

    // Many texts drawn from small alphabets (so that prefixes, lengths and case
    // collide often) sort in memory exactly as ORDER BY ... COLLATE ZH sorts them.
    void sortMatchesTheZhCollation_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<QString>("lead");
        QTest::newRow("ASCII codes") << "aAbB0-_ " << "";
        QTest::newRow("long common lead") << "xXyY" << "CARGO-0000";
        QTest::newRow("names, Latin and digits") << "张三李四王五陈六白七阿明aZ09" << "";
        QTest::newRow("Chinese after a lead") << "衫裤长行aA" << "货品";
        QTest::newRow("Greek case") << "σΣςαΑ" << "";
        QTest::newRow("full width and accents") << "aａAÁá1１" << "";
    }
    void sortMatchesTheZhCollation()
    {
        QFETCH(QString, alphabet);
        QFETCH(QString, lead);
        // Each row's n below is its index in this list. The SQL query orders ties by n, which
        // matches a stable in-memory sort.
        const QStringList texts = randomTexts(alphabet, 3000, 7, 12345, lead);
        TestBook book;
        DbConnection conn;
        conn.open(book.path);
        conn.execute(QStringLiteral("CREATE TABLE t (t TEXT, n INT)"));
        // The inserts run inside one transaction, and commitTrans ends it before the table is read
        // back.
        conn.beginTrans();
        Dataset ds;
        ds.addField({QStringLiteral("t"), DbType::Text});
        ds.addField({QStringLiteral("n"), DbType::Integer});
        ds.CreateDataSet();
        for (int i = 0; i < texts.size(); ++i) {
            postRow(ds, true, {{"t", texts.at(i)}, {"n", i}});
            conn.execute(QStringLiteral("INSERT INTO t VALUES (:t, :n)"), {{":t", texts.at(i)}, {":n", i}});
        }
        conn.commitTrans();
        for (const char *dir : {"ASC", "DESC"}) {
            ds.setSort(QStringLiteral("t %1").arg(QLatin1String(dir)));
            QList<int> got;
            // Column 1 is n, so got lists the original indexes in the in-memory order.
            for (int i = 0; i < ds.RecordCount(); ++i)
                got << int(ds.valueAt(ds.rowIdAt(i), 1).toLongLong());
            // Equal texts keep their order, as a stable sort does.
            DbStatement st(conn, QStringLiteral("SELECT n FROM t ORDER BY t COLLATE ZH %1, n").arg(QLatin1String(dir)));
            // Rows come from the SQL statement, which uses the same direction with n as a
            // tiebreak.
            QList<int> expected;
            while (st.next())
                expected << int(st.value(0).toLongLong());
            QCOMPARE(got, expected);
        }
    }

    // Names in pinyin order, as a grid sorted by name shows them.
    void chineseNamesSortByPinyin()
    {
        Dataset ds;
        ds.addField({QStringLiteral("name"), DbType::Text});
        ds.CreateDataSet();
        for (const char *name : {"张三", "李四", "王五", "陈六", "白七", "阿明"})
            postRow(ds, true, {{"name", QString::fromUtf8(name)}});
        ds.setSort(QStringLiteral("name"));
        // Pinyin order is a, bai, chen, li, wang, zhang.
        QCOMPARE(column(ds, QStringLiteral("name")), QStringLiteral("阿明,白七,陈六,李四,王五,张三"));
        ds.setSort(QStringLiteral("name DESC"));
        QCOMPARE(column(ds, QStringLiteral("name")), QStringLiteral("张三,王五,李四,陈六,白七,阿明"));
    }

    void malformedSortIsAnError_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("unknown field") << "nosuch";
        QTest::newRow("bad direction") << "qty UP";
        QTest::newRow("empty item") << "qty,,cargo";
        QTest::newRow("open bracket") << "[qty";
    }
    void malformedSortIsAnError()
    {
        QFETCH(QString, sort);
        Dataset ds;
        makeGoods(ds);
        ds.setSort(QStringLiteral("qty"));
        // An unknown field, an unknown direction, an empty item or an open bracket each throw, and
        // the earlier "qty" order stays in force.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setSort(sort));
        QCOMPARE(ds.Sort(), QStringLiteral("qty"));
        QCOMPARE(column(ds), QStringLiteral("b10,B01,A01,C5,a02"));
    }

    void filterAndSortTogether()
    {
        Dataset ds;
        makeGoods(ds);
        ds.setSort(QStringLiteral("qty DESC"));
        ds.setFilter(QStringLiteral("ok = True"));
        ds.setFiltered(true);
        // The sort and the filter apply together: the ok rows by qty descending.
        QCOMPARE(column(ds), QStringLiteral("C5,A01,B01"));
        // A filter set before the open applies at the open.
        Dataset later;
        // This filter is switched on before the dataset has fields or rows. It is applied when the
        // dataset opens, while it is still empty.
        later.setFilter(QStringLiteral("qty > 5"));
        later.setFiltered(true);
        makeGoods(later);
        QCOMPARE(later.RecordCount(), 5);   // rows appended after the open are shown until refiltered
        // Setting the same text again refilters, so the rows appended by makeGoods are now tested:
        // a02 and C5 pass qty > 5.
        later.setFilter(QStringLiteral("qty > 5"));
        QCOMPARE(column(later), QStringLiteral("a02,C5"));
    }
};

// No widget is used here, so a GUI-less application is enough for the run.
QTEST_GUILESS_MAIN(TstDatasetFilter)
#include "tst_datasetfilter.moc"
