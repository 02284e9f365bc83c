/*
 * Exercises the in-memory Dataset through Qt Test slots: field lookup by name, typed reading and
 * converting assignment, navigation, bookmarks, Locate and Lookup, edit states with their event
 * order, computed fields, display formats, view notifications, batch changes, and saving and
 * loading files. Most slots fill a dataset with makeGoods, whose five rows sort as A01, a02, B01,
 * b10, C5 with qty 5, 10, 0, -2 and 7; the expected values below follow from that data. EventLog
 * and ViewCounter plug into the dataset's handler members and observer list so a slot can compare,
 * as plain text, what the dataset reported and in what order.
 */
#include "tst_dataset_fixture.h"
#include "db/tst_dbfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records the events of a dataset by name.
struct EventLog {
    QStringList calls;
    void attach(Dataset &ds)
    {
        // rec is a factory: for each name it returns a handler that captures this and that name,
        // so the nine assignments below share one body.
        const auto rec = [this](const char *name) { return [this, name](Dataset &) { calls << name; }; };
        ds.BeforeEdit = rec("BeforeEdit");
        ds.BeforeInsert = rec("BeforeInsert");
        ds.AfterInsert = rec("AfterInsert");
        ds.BeforePost = rec("BeforePost");
        ds.AfterPost = rec("AfterPost");
        ds.AfterCancel = rec("AfterCancel");
        ds.BeforeDelete = rec("BeforeDelete");
        ds.AfterDelete = rec("AfterDelete");
        ds.AfterScroll = rec("AfterScroll");
        // OnPostError takes the error as a second argument, so it cannot come from rec; it is
        // logged under the shorter name "PostError".
        ds.OnPostError = [this](Dataset &, const DbError &) { calls << "PostError"; };
    }
    // Returns the names logged since the last take, joined with commas, and empties the log so the
    // next check starts fresh; slots also call it only to discard earlier events.
    QString take()
    {
        const QString s = calls.join(QLatin1Char(','));
        calls.clear();
        return s;
    }
};

// Counts what the views are told.
struct ViewCounter : DatasetObserver {
    QList<DatasetChange::Kind> kinds;
    void datasetChanged(Dataset &, const DatasetChange &c) override { kinds << c.kind; }
    void datasetDestroyed(Dataset &) override {}
};

}  // namespace

// Each private slot is one independent test that builds its own Dataset; slots ending in _data
// supply rows for the slot of the same name without that suffix.
class TstDataset : public QObject {
    Q_OBJECT
private slots:
    void fieldsByNameWithoutCase()
    {
        Dataset ds;
        makeGoods(ds);
        QCOMPARE(ds.FieldCount(), 9);
        // Field names match without regard to case: "CARGO" and "CgName" find the fields the other
        // slots call cargo and cgName.
        QCOMPARE(ds.FieldByName(QStringLiteral("CARGO")).index(), 0);
        QCOMPARE(ds.FieldByName(QStringLiteral("CgName")).size(), 30);
        // FindField reports a missing name without throwing, while FieldByName throws a DbError
        // whose message carries the name asked for.
        QVERIFY(!ds.FindField(QStringLiteral("nosuch")));
        {
            const DbError e = thrownBy([&] { ds.FieldByName(QStringLiteral("nosuch")); });
            QVERIFY(e.message().contains(QStringLiteral("nosuch")));
        }
        // Once makeGoods has run, the field list is closed, and adding a field throws.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.addField({QStringLiteral("late"), DbType::Text}));
    }

    void typedAccess()
    {
        Dataset ds;
        makeGoods(ds);
        QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("C5")));
        // price stays bound to the field, not to a row, so after each Locate below it reads the
        // newly current record.
        const DataField &price = ds.FieldByName(QStringLiteral("price"));
        // fromUnits(1) is the smallest currency step, shown as 0.0001, so Currency keeps four
        // decimals.
        QCOMPARE(price.AsCurrency(), Currency::fromUnits(1));
        QCOMPARE(price.AsString(), QStringLiteral("0.0001"));
        QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsInteger(), 7);
        QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsString(), QStringLiteral("7"));
        QCOMPARE(ds.FieldByName(QStringLiteral("dateD")).AsDateTime(), QDateTime(QDate(2026, 1, 5), QTime(8, 30)));
        // The hour is written without a leading zero, so 08:30 reads as 8:30:00.
        QCOMPARE(ds.FieldByName(QStringLiteral("dateD")).AsString(), QStringLiteral("2026-01-05 8:30:00"));
        QVERIFY(ds.FieldByName(QStringLiteral("ok")).AsBoolean());
        QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("B01")));
        QVERIFY(price.IsNull());
        // A NULL currency reads as a default Currency and as an empty string, not as an error.
        QCOMPARE(price.AsCurrency(), Currency());
        QCOMPARE(price.AsString(), QString());
        QVERIFY(!ds.FieldByName(QStringLiteral("dateD")).AsDateTime().isValid());
        QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("A01")));
        // For A01 the raw value is a QDate, not a QDateTime, while C5 above returns a time of day
        // as well.
        QCOMPARE(ds.FieldByName(QStringLiteral("dateD")).value(), QVariant(QDate(2026, 1, 5)));
    }

    void assignmentConverts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("input");
        // An empty expected text marks a row whose assignment must throw and leave the field NULL.
        QTest::addColumn<QString>("text");   // empty = refused
        QTest::newRow("money from text") << int(DbType::Currency) << QVariant("1,234.5678") << "1234.5678";
        // 0.1 + 0.2 is 0.30000000000000004 as a double; rounding to four decimals gives exactly
        // 0.3.
        QTest::newRow("money from double") << int(DbType::Currency) << QVariant(0.1 + 0.2) << "0.3";
        QTest::newRow("money from bad text") << int(DbType::Currency) << QVariant("abc") << "";
        // Surrounding blanks are dropped before the text is parsed as an integer.
        QTest::newRow("integer from text") << int(DbType::Integer) << QVariant(" 42 ") << "42";
        QTest::newRow("integer from bad text") << int(DbType::Integer) << QVariant("4x") << "";
        QTest::newRow("Boolean from text") << int(DbType::Boolean) << QVariant("true") << "True";
        // A Boolean field turns NULL and empty text into False instead of refusing them.
        QTest::newRow("Boolean from NULL is No") << int(DbType::Boolean) << QVariant() << "False";
        QTest::newRow("Boolean from empty text is No") << int(DbType::Boolean) << QVariant("") << "False";
        QTest::newRow("date from text") << int(DbType::DateTime) << QVariant("2026-03-04") << "2026-03-04";
        QTest::newRow("date from bad text") << int(DbType::DateTime) << QVariant("2026-13-40") << "";
        QTest::newRow("date-time as stored") << int(DbType::DateTime) << QVariant(" 2026-03-04 08:05:09 ")
                                             << "2026-03-04 8:05:09";
        // A time of exactly midnight reads back as a bare date.
        QTest::newRow("midnight reads as a date") << int(DbType::DateTime) << QVariant("2026-03-04 00:00:00")
                                                  << "2026-03-04";
        QTest::newRow("date-time without seconds") << int(DbType::DateTime) << QVariant("2026-03-04 08:05")
                                                   << "2026-03-04 8:05:00";
        QTest::newRow("date typed loosely") << int(DbType::DateTime) << QVariant("2026/3/4 8:05:09")
                                            << "2026-03-04 8:05:09";
        QTest::newRow("single-digit hour") << int(DbType::DateTime) << QVariant("2026-03-04 8:05:09")
                                           << "2026-03-04 8:05:09";
        QTest::newRow("date with junk after") << int(DbType::DateTime) << QVariant("2026-03-04 08:05xyz") << "";
        QTest::newRow("time out of range") << int(DbType::DateTime) << QVariant("2026-03-04 25:00:00") << "";
        QTest::newRow("29 February of a common year") << int(DbType::DateTime) << QVariant("2026-02-29") << "";
        QTest::newRow("29 February of a leap year") << int(DbType::DateTime) << QVariant("2024-02-29") << "2024-02-29";
        // 1900 divides by 100 but not by 400, so it has no 29 February; 2000 divides by 400, so it
        // has one.
        QTest::newRow("1900 was no leap year") << int(DbType::DateTime) << QVariant("1900-02-29") << "";
        QTest::newRow("2000 was a leap year") << int(DbType::DateTime) << QVariant("2000-02-29 23:59:59")
                                              << "2000-02-29 23:59:59";
        QTest::newRow("month 13") << int(DbType::DateTime) << QVariant("2026-13-01 08:00:00") << "";
        // fromUnits(12500) is 1.2500, which as text loses its trailing zeros and becomes "1.25".
        QTest::newRow("text from money") << int(DbType::Text) << QVariant::fromValue(Currency::fromUnits(12500))
                                         << "1.25";
    }
    void assignmentConverts()
    {
        QFETCH(int, type);
        QFETCH(QVariant, input);
        QFETCH(QString, text);
        Dataset ds;
        ds.addField({QStringLiteral("f"), DbType(type)});
        // A single field named f of the row's type is created, and one appended row puts the
        // dataset in Insert state so setValue is allowed.
        ds.CreateDataSet();
        ds.Append();
        DataField &f = ds.Fields(0);
        if (text.isEmpty()) {
            const DbError e = thrownBy([&] { f.setValue(input); });
            // The refusal names the field in curly quotes, and the failed assignment leaves no
            // partial value behind.
            QVERIFY(e.message().contains(QStringLiteral("“f”")));
            QVERIFY(f.IsNull());
        } else {
            f.setValue(input);
            QCOMPARE(f.AsString(), text);
        }
    }

    void navigation()
    {
        Dataset ds;
        // Moving before the dataset is created is an error, not a no-op.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.First());
        makeGoods(ds);
        QStringList seen;
        for (ds.First(); !ds.Eof(); ds.Next())
            seen << ds.FieldByName(QStringLiteral("cargo")).AsString();
        QCOMPARE(seen.join(QLatin1Char(',')), QStringLiteral("A01,a02,B01,b10,C5"));
        // Next past the end sets Eof without leaving the last row, so RecNo stays at 5 rather than
        // 6.
        QCOMPARE(ds.RecNo(), 5);   // Eof stays on the last row
        seen.clear();
        for (ds.Last(); !ds.Bof(); ds.Prior())
            seen << ds.FieldByName(QStringLiteral("cargo")).AsString();
        QCOMPARE(seen.join(QLatin1Char(',')), QStringLiteral("C5,b10,B01,a02,A01"));
        QCOMPARE(ds.RecNo(), 1);
        ds.setRecNo(3);
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("B01"));
        // From row 3, moving by 10 would reach row 13; the move stops at the last row, 5.
        ds.MoveBy(10);
        QCOMPARE(ds.RecNo(), 5);
        QCOMPARE(ds.RecordCount(), 5);

        // An empty but created dataset is at both Eof and Bof with RecNo 0, and its fields read as
        // NULL.
        Dataset empty;
        empty.addField({QStringLiteral("a"), DbType::Integer});
        empty.CreateDataSet();
        QVERIFY(empty.Eof() && empty.Bof() && empty.IsEmpty());
        empty.Next();
        QVERIFY(empty.Eof());
        QCOMPARE(empty.RecNo(), 0);
        QVERIFY(empty.Fields(0).IsNull());
        QVERIFY_THROWS_EXCEPTION(DbError, empty.Delete());
        // Edit with no current row starts an insert instead, adding one row to the count.
        empty.Edit();   // nothing to edit: a new row
        QCOMPARE(empty.State(), DatasetState::Insert);
        QCOMPARE(empty.RecordCount(), 1);
    }

    void bookmarks()
    {
        Dataset ds;
        makeGoods(ds);
        // Row 4 in the default order is b10.
        ds.setRecNo(4);
        const Dataset::Bookmark b10 = ds.GetBookmark();
        // Sorting by qty descending gives a02, C5, A01, B01, b10, so the bookmark lands on b10 at
        // RecNo 5 in the new order.
        ds.setSort(QStringLiteral("qty DESC"));
        ds.First();
        QVERIFY(ds.GotoBookmark(b10));
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("b10"));
        QCOMPARE(ds.RecNo(), 5);
        // A row the filter hides cannot be reached; the position stays.
        ds.setFilter(QStringLiteral("qty > 0"));
        ds.setFiltered(true);
        QVERIFY(!ds.BookmarkValid(b10));
        ds.Last();
        QVERIFY(!ds.GotoBookmark(b10));
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("A01"));
        ds.setFiltered(false);
        QVERIFY(ds.BookmarkValid(b10));
        // Deleting another row, here the current A01, does not invalidate the bookmark to b10.
        ds.Delete();   // A01
        QVERIFY(ds.GotoBookmark(b10));
    }

    void locate_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<bool>("noCase");
        QTest::addColumn<bool>("partial");
        // An empty found means the search must fail and the cursor must stay where it was.
        QTest::addColumn<QString>("found");   // empty = not found
        QTest::newRow("exact text") << "cargo" << QVariant("B01") << false << false << "B01";
        QTest::newRow("case differs, case kept") << "cargo" << QVariant("b01") << false << false << "";
        QTest::newRow("case differs, without case") << "cargo" << QVariant("b01") << true << false << "B01";
        QTest::newRow("partial key") << "cargo" << QVariant("a0") << true << true << "A01";
        // The text "10" is converted to the integer type of qty and matches a02.
        QTest::newRow("integer by text") << "qty" << QVariant("10") << false << false << "a02";
        // An integer is accepted for a currency field; 100 matches b10's price.
        QTest::newRow("money") << "price" << QVariant(100) << false << false << "b10";
        // An empty QVariant searches for NULL, and B01 is the row whose price is NULL.
        QTest::newRow("NULL") << "price" << QVariant() << false << false << "B01";
        // Several fields are separated by semicolons, and the values come as a list in the same
        // order.
        QTest::newRow("two fields") << "ok;qty" << QVariant(QVariantList{true, 7}) << false << false << "C5";
        QTest::newRow("two fields, no row") << "ok;qty" << QVariant(QVariantList{false, 7}) << false << false << "";
        // A value the field type cannot hold is a miss, not an error, unlike the argument errors
        // in locateWrongArgumentsIsAnError.
        QTest::newRow("value the type cannot hold") << "qty" << QVariant("many") << false << false << "";
    }
    void locate()
    {
        QFETCH(QString, fields);
        QFETCH(QVariant, values);
        QFETCH(bool, noCase);
        QFETCH(bool, partial);
        QFETCH(QString, found);
        Dataset ds;
        makeGoods(ds);
        // Row 2 is a02, which is where a failed Locate must leave the cursor.
        ds.setRecNo(2);
        const bool hit = ds.Locate(fields, values, LocateOptions{noCase, partial});
        QCOMPARE(hit, !found.isEmpty());
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), hit ? found : QStringLiteral("a02"));
    }

    void locateWrongArgumentsIsAnError()
    {
        Dataset ds;
        makeGoods(ds);
        // An unknown field name, or a value list shorter than the field list, throws instead of
        // returning false.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Locate(QStringLiteral("nosuch"), 1));
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Locate(QStringLiteral("ok;qty"), QVariantList{true}));
    }

    void eventOrder()
    {
        Dataset ds;
        makeGoods(ds);
        EventLog log;
        log.attach(ds);

        // Append inserts at the end and makes the new row current, so after the post there are six
        // rows and the cursor is on row 6.
        ds.Append();
        QCOMPARE(ds.State(), DatasetState::Insert);
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("D1"));
        ds.Post();
        // The scroll to the new row fires between AfterInsert and BeforePost.
        QCOMPARE(log.take(), QStringLiteral("BeforeInsert,AfterInsert,AfterScroll,BeforePost,AfterPost"));
        QCOMPARE(ds.RecordCount(), 6);
        QCOMPARE(ds.RecNo(), 6);

        ds.First();
        log.take();
        ds.Edit();
        ds.FieldByName(QStringLiteral("qty")).setAsInteger(99);
        ds.Cancel();
        // Cancel after Edit fires no BeforePost and restores A01's qty of 5.
        QCOMPARE(log.take(), QStringLiteral("BeforeEdit,AfterCancel"));
        QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsInteger(), 5);

        ds.Delete();
        // After deleting the first row, the cursor moves to the row that followed it, a02, and
        // AfterScroll fires.
        QCOMPARE(log.take(), QStringLiteral("BeforeDelete,AfterDelete,AfterScroll"));
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("a02"));

        // Moving away posts a changed row and cancels an unchanged one.
        ds.Edit();
        ds.FieldByName(QStringLiteral("qty")).setAsInteger(11);
        ds.Next();
        QCOMPARE(log.take(), QStringLiteral("BeforeEdit,BeforePost,AfterPost,AfterScroll"));
        ds.Edit();
        ds.Prior();
        QCOMPARE(log.take(), QStringLiteral("BeforeEdit,AfterCancel,AfterScroll"));
        // The earlier move away posted 11 into a02, and moving back after an unchanged Edit
        // cancels without losing it.
        QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsInteger(), 11);

        // Insert puts the new row before the current one; cancelling it takes it away.
        ds.Insert();
        // a02 is first after the deletion, so inserting before it gives the new row RecNo 1.
        QCOMPARE(ds.RecNo(), 1);
        QCOMPARE(ds.RecordCount(), 6);
        ds.Cancel();
        QCOMPARE(log.take(), QStringLiteral("BeforeInsert,AfterInsert,AfterScroll,AfterCancel"));
        QCOMPARE(ds.RecordCount(), 5);
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("a02"));
    }

    void refusingHandlersLeaveTheDatasetAsItWas_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("before post") << "BeforePost";
        QTest::newRow("before edit") << "BeforeEdit";
        QTest::newRow("before insert") << "BeforeInsert";
        QTest::newRow("before delete") << "BeforeDelete";
    }
    void refusingHandlersLeaveTheDatasetAsItWas()
    {
        QFETCH(QString, event);
        Dataset ds;
        makeGoods(ds);
        // Each case starts on a02 (qty 10), and the checks after the branches confirm that cursor,
        // values and order are as before.
        ds.setRecNo(2);
        // A handler refuses an operation by throwing StopSilently, which reaches the caller
        // unchanged.
        const auto refuse = [](Dataset &) { throw StopSilently(); };
        if (event == QLatin1String("BeforePost")) {
            ds.BeforePost = refuse;
            ds.Edit();
            ds.FieldByName(QStringLiteral("qty")).setAsInteger(77);
            QVERIFY_THROWS_EXCEPTION(StopSilently, ds.Post());
            // A refused Post keeps the Edit state and the typed value, so the user can correct it;
            // Cancel then returns to Browse for the shared checks.
            QCOMPARE(ds.State(), DatasetState::Edit);
            QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsInteger(), 77);
            QVERIFY(ds.Modified());
            ds.Cancel();
        } else if (event == QLatin1String("BeforeEdit")) {
            ds.BeforeEdit = refuse;
            QVERIFY_THROWS_EXCEPTION(StopSilently, ds.Edit());
        } else if (event == QLatin1String("BeforeInsert")) {
            ds.BeforeInsert = refuse;
            QVERIFY_THROWS_EXCEPTION(StopSilently, ds.Append());
        } else {
            ds.BeforeDelete = refuse;
            QVERIFY_THROWS_EXCEPTION(StopSilently, ds.Delete());
        }
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(ds.RecordCount(), 5);
        QCOMPARE(ds.RecNo(), 2);
        QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsInteger(), 10);
        QCOMPARE(column(ds), QStringLiteral("A01,a02,B01,b10,C5"));
    }

    void tooLongTextFailsWithTheFieldName()
    {
        Dataset ds;
        makeGoods(ds);
        EventLog log;
        log.attach(ds);
        ds.Edit();
        // cargo is ten characters wide; eleven digits exceed it by one.
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("12345678901"));
        {
            const DbError e = thrownBy([&] { ds.Post(); });
            QCOMPARE(e.kind(), DbError::TooLong);
            QVERIFY(e.message().contains(QStringLiteral("cargo")));
        }
        // OnPostError runs after BeforePost; because this handler does not throw, the original
        // DbError still reaches the caller and the row stays in Edit.
        QCOMPARE(log.take(), QStringLiteral("BeforeEdit,BeforePost,PostError"));
        QCOMPARE(ds.State(), DatasetState::Edit);
        // Exactly at the width, Chinese characters count as one each.
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("一二三四五六七八九十"));
        ds.Post();
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("一二三四五六七八九十"));
    }

    void postErrorHandlerMayAbortSilently()
    {
        Dataset ds;
        makeGoods(ds);
        // Cancelling inside the handler and then throwing StopSilently replaces the DbError, and
        // the appended row is dropped, leaving five rows.
        ds.OnPostError = [](Dataset &d, const DbError &) {
            d.Cancel();
            throw StopSilently();
        };
        ds.Append();
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("far too long a code"));
        QVERIFY_THROWS_EXCEPTION(StopSilently, ds.Post());
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(ds.RecordCount(), 5);
    }

    void modifyingNeedsEditStateAndWritableFields()
    {
        Dataset ds;
        makeGoods(ds);
        // A field cannot be set in Browse state.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.FieldByName(QStringLiteral("qty")).setAsInteger(1));
        // A read-only field refuses values even in Edit state.
        ds.FieldByName(QStringLiteral("qty")).setReadOnly(true);
        ds.Edit();
        QVERIFY_THROWS_EXCEPTION(DbError, ds.FieldByName(QStringLiteral("qty")).setAsInteger(1));
        ds.Cancel();
        // With a read-only lock, every operation that would change rows throws and the row count
        // stays five.
        ds.setLockType(LockType::ReadOnly);
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Edit());
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Append());
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Delete());
        QCOMPARE(ds.RecordCount(), 5);
    }

    void fieldChangeAndDataChangeNotifications()
    {
        Dataset ds;
        makeGoods(ds);
        QStringList seen;
        ds.FieldByName(QStringLiteral("qty")).OnChange = [&](DataField &f) { seen << "change " + f.AsString(); };
        ds.OnDataChange = [&](Dataset &, DataField *f) { seen << (f ? "data " + f->fieldName() : "data all"); };
        ds.Edit();
        ds.FieldByName(QStringLiteral("qty")).setAsInteger(3);
        ds.Post();
        // The field's OnChange fires first, then OnDataChange names the field; Post fires
        // OnDataChange again with a null field.
        QCOMPARE(seen.join(QLatin1Char('|')), QStringLiteral("change 3|data qty|data all"));
    }

    // Keys compare without case, as book keys do, in every script the codes use.
    void lookupKeysWithoutCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("sought");
        QTest::addColumn<bool>("found");
        QTest::newRow("ASCII other case") << "Ab01" << QVariant(QStringLiteral("aB01")) << true;
        QTest::newRow("ASCII same") << "Ab01" << QVariant(QStringLiteral("Ab01")) << true;
        // A trailing blank is not trimmed, so the longer key does not match.
        QTest::newRow("ASCII longer") << "Ab01" << QVariant(QStringLiteral("Ab01 ")) << false;
        QTest::newRow("ASCII neighbour") << "Ab01" << QVariant(QStringLiteral("Ab02")) << false;
        // The code points of @ [ and ` { differ by the same amount as upper- and lower-case ASCII
        // letters, yet they must not match, because case folding applies only to letters.
        QTest::newRow("punctuation is not a letter") << "A@[" << QVariant(QStringLiteral("a`{")) << false;
        QTest::newRow("Latin letters") << QStringLiteral("ÄÖ1") << QVariant(QStringLiteral("äö1")) << true;
        QTest::newRow("Chinese with a Latin letter") << QStringLiteral("货A") << QVariant(QStringLiteral("货a")) << true;
        QTest::newRow("full-width letters") << QStringLiteral("ＡＢ") << QVariant(QStringLiteral("ａｂ")) << true;
        // A number sought is compared as text against a text key.
        QTest::newRow("a number sought") << "12" << QVariant(qint64(12)) << true;
        QTest::newRow("empty") << "" << QVariant(QStringLiteral("")) << true;
    }
    void lookupKeysWithoutCase()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, sought);
        QFETCH(bool, found);
        Dataset goods;
        goods.addField({QStringLiteral("cargo"), DbType::Text, 10});
        goods.addField({QStringLiteral("cgName"), DbType::Text, 10});
        goods.CreateDataSet();
        for (const QString &code : {QStringLiteral("ZZ"), stored}) {
            goods.Append();
            goods.FieldByName(QStringLiteral("cargo")).setAsString(code);
            goods.FieldByName(QStringLiteral("cgName")).setAsString(QStringLiteral("名") + code);
            goods.Post();
        }
        // Lookup gives the result field's value for the first matching key, or an invalid QVariant
        // when no row matches.
        QCOMPARE(goods.Lookup(QStringLiteral("cargo"), sought, QStringLiteral("cgName")),
                 found ? QVariant(QStringLiteral("名") + stored) : QVariant());
        // A second probe goes through the index already built.
        QCOMPARE(goods.LookupRow(QStringLiteral("CARGO"), sought) >= 0, found);
    }

    void calculatedAndLookupFields()
    {
        Dataset goods;
        makeGoods(goods);
        Dataset body;
        body.addField({QStringLiteral("cargo"), DbType::Text, 10});
        body.addField({QStringLiteral("qty"), DbType::Integer});
        // Both lookup fields use body's cargo as key into goods' cargo; setPrice is a copy of the
        // cgName definition with a different result field and type.
        DataFieldDef name(QStringLiteral("cgName"), DbType::Text, 30);
        name.kind = FieldKind::Lookup;
        name.lookupDataset = &goods;
        name.keyField = QStringLiteral("cargo");
        name.lookupKeyField = QStringLiteral("cargo");
        name.lookupResultField = QStringLiteral("cgName");
        body.addField(name);
        DataFieldDef setPrice = name;
        setPrice.name = QStringLiteral("setPrice");
        setPrice.type = DbType::Currency;
        setPrice.lookupResultField = QStringLiteral("price");
        body.addField(setPrice);
        DataFieldDef money(QStringLiteral("setMoney"), DbType::Currency);
        money.kind = FieldKind::Calculated;
        money.displayFormat = QStringLiteral("0.00");
        body.addField(money);
        // setMoney is qty times the looked-up price; for A01, whose price is 12.50, a quantity of
        // 3 gives the 37.50 checked below.
        body.OnCalcFields = [](Dataset &d) {
            d.FieldByName(QStringLiteral("setMoney"))
                .setAsCurrency(Currency::fromInt(d.FieldByName(QStringLiteral("qty")).AsInteger()) *
                               d.FieldByName(QStringLiteral("setPrice")).AsCurrency());
        };
        body.CreateDataSet();
        body.Append();
        body.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("a01"));   // other case still found
        body.FieldByName(QStringLiteral("qty")).setAsInteger(3);
        // Lookups and calculated fields are evaluated for the row being edited before it is
        // posted.
        QCOMPARE(body.FieldByName(QStringLiteral("cgName")).AsString(), QStringLiteral("红衫"));
        QCOMPARE(body.FieldByName(QStringLiteral("setMoney")).DisplayText(), QStringLiteral("37.50"));
        body.Post();
        body.Append();
        body.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("ZZ"));
        body.FieldByName(QStringLiteral("qty")).setAsInteger(1);
        body.Post();
        // ZZ has no row in goods, so both lookups are NULL, and a NULL price makes setMoney a zero
        // Currency rather than NULL.
        QVERIFY(body.FieldByName(QStringLiteral("cgName")).IsNull());
        QCOMPARE(body.FieldByName(QStringLiteral("setMoney")).AsCurrency(), Currency());
        // Computed fields can neither be typed into nor hold what another row computed.
        body.Edit();
        QVERIFY_THROWS_EXCEPTION(DbError, body.FieldByName(QStringLiteral("cgName")).setAsString(QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(DbError, body.FieldByName(QStringLiteral("setMoney")).setAsInteger(1));
        body.Cancel();
        body.First();
        // displayTextAt computes setMoney for the stored row it is given, not for the current one,
        // so row 0 still shows 37.50.
        QCOMPARE(body.displayTextAt(body.rowIdAt(0), body.FieldByName(QStringLiteral("setMoney")).index()),
                 QStringLiteral("37.50"));
        // The lookup follows changes of the goods list.
        goods.First();
        goods.Edit();
        goods.FieldByName(QStringLiteral("cgName")).setAsString(QStringLiteral("白衫"));
        goods.Post();
        // Renaming A01 in goods changes what body shows, with no reload of body.
        QCOMPARE(body.FieldByName(QStringLiteral("cgName")).AsString(), QStringLiteral("白衫"));
        // Filter and sort on a lookup field.
        body.setSort(QStringLiteral("cgName DESC"));
        // In descending order a NULL name sorts after a non-NULL one.
        QCOMPARE(column(body), QStringLiteral("a01,ZZ"));
        body.setFilter(QStringLiteral("cgName = NULL"));
        body.setFiltered(true);
        QCOMPARE(column(body), QStringLiteral("ZZ"));
        // A looked-up text compares without case, as a stored one does.
        body.setFiltered(false);
        // With true, postRow appends a new row and posts the given field values.
        postRow(body, true, {{"cargo", QStringLiteral("b01")}, {"qty", 1}});
        // The doubled quote inside the quoted filter text stands for one quote character.
        body.setFilter(QStringLiteral("cgName = 'o''NEIL 衫'"));
        body.setFiltered(true);
        QCOMPARE(column(body), QStringLiteral("b01"));
    }

    void displayText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        // 12345678 units at four decimals is 1234.5678, which rounds to 1234.57 under two-decimal
        // formats.
        const QVariant money = QVariant::fromValue(Currency::fromUnits(12345678));   // 1234.5678
        const QVariant zero = QVariant::fromValue(Currency());
        QTest::newRow("two decimals") << int(DbType::Currency) << money << "0.00" << "1234.57";
        QTest::newRow("thousands") << int(DbType::Currency) << money << "#,##0.00" << "1,234.57";
        QTest::newRow("no format") << int(DbType::Currency) << money << "" << "1234.5678";
        // "#" requires no digits, so zero displays as nothing while 12 displays normally.
        QTest::newRow("hash hides zero") << int(DbType::Integer) << QVariant(0) << "#" << "";
        QTest::newRow("hash shows number") << int(DbType::Integer) << QVariant(12) << "#" << "12";
        QTest::newRow("negative") << int(DbType::Currency) << QVariant::fromValue(-Currency::fromUnits(5000))
                                  << "0.00" << "-0.50";
        // The three sections are for positive, negative and zero values; the quoted dash is
        // printed literally for zero.
        QTest::newRow("zero section") << int(DbType::Currency) << zero << "0.00;-0.00;'-'" << "-";
        QTest::newRow("optional decimals") << int(DbType::Float) << QVariant(2.5) << "0.##" << "2.5";
        // In these formats MM is read as minutes next to HH and SS, while mm is read as month in a
        // date pattern.
        QTest::newRow("time") << int(DbType::DateTime) << QVariant(QDateTime(QDate(2026, 1, 2), QTime(9, 5, 7)))
                              << "HH:MM:SS" << "09:05:07";
        QTest::newRow("date") << int(DbType::DateTime) << QVariant(QDate(2026, 1, 2)) << "yyyy-mm-dd"
                              << "2026-01-02";
        // A NULL value shows as empty under any format.
        QTest::newRow("null") << int(DbType::Currency) << QVariant() << "0.00" << "";
    }
    void displayText()
    {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QCOMPARE(formatFieldValue(DbType(type), value, format), shown);
    }

    void getTextHook()
    {
        Dataset ds;
        makeGoods(ds);
        DataField &qty = ds.FieldByName(QStringLiteral("qty"));
        // The display flag separates DisplayText, where a zero qty is blanked, from Text, which
        // shows the stored 0.
        qty.OnGetText = [](DataField &f, QString &text, bool display) {
            if (display && f.AsInteger() == 0)
                text.clear();
        };
        // Row 3 is B01 with qty 0; row 1 is A01 with qty 5.
        ds.setRecNo(3);
        QCOMPARE(qty.DisplayText(), QString());
        QCOMPARE(qty.Text(), QStringLiteral("0"));
        ds.setRecNo(1);
        QCOMPARE(qty.DisplayText(), QStringLiteral("5"));
    }

    void disableControlsHoldsViewChanges()
    {
        Dataset ds;
        makeGoods(ds);
        ViewCounter views;
        ds.addObserver(&views);
        int dataChanges = 0;
        ds.OnDataChange = [&](Dataset &, DataField *) { ++dataChanges; };
        int scrolls = 0;
        ds.AfterScroll = [&](Dataset &) { ++scrolls; };
        // Disabling is counted: two calls need two EnableControls before views and OnDataChange
        // hear anything.
        ds.DisableControls();
        ds.DisableControls();
        QVERIFY(ds.ControlsDisabled());
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ds.Edit();
            ds.FieldByName(QStringLiteral("qty")).setAsInteger(1);
            ds.Post();
        }
        ds.setSort(QStringLiteral("cargo DESC"));
        ds.EnableControls();
        // After the first EnableControls the count is still one, so nothing has been released yet.
        QVERIFY(views.kinds.isEmpty());
        QCOMPARE(dataChanges, 0);
        ds.EnableControls();
        QVERIFY(!ds.ControlsDisabled());
        // All posts and the re-sort are reported together as a single Reset, and OnDataChange
        // fires once.
        QCOMPARE(views.kinds, QList<DatasetChange::Kind>{DatasetChange::Reset});
        QCOMPARE(dataChanges, 1);
        QVERIFY(scrolls >= 5);   // the dataset's own events still run
        ds.EnableControls();     // one too many does no harm
        QVERIFY(!ds.ControlsDisabled());
        // views is destroyed before ds, so it is removed first; ds must not keep a pointer to it.
        ds.removeObserver(&views);
    }

    void inMemoryBatchKeepsAndCancelsChanges()
    {
        Dataset ds;
        // The lock type is set before filling, and UpdateBatch then accepts makeGoods' rows as the
        // baseline, so none of them count as pending.
        ds.setLockType(LockType::BatchOptimistic);
        makeGoods(ds);
        ds.UpdateBatch();
        QVERIFY(!ds.UpdatesPending());
        ds.First();
        ds.Edit();
        ds.FieldByName(QStringLiteral("qty")).setAsInteger(50);
        ds.Post();
        ds.Next();
        // Next moved to a02, so it is a02 that is deleted.
        ds.Delete();
        ds.Append();
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("N1"));
        ds.Post();
        QVERIFY(ds.UpdatesPending());
        // rowIdAt(0) is A01's row id, and field 2 is qty, whose original value 5 is kept beside
        // the new 50, while field 0 is unchanged.
        const int first = ds.rowIdAt(0);
        QCOMPARE(ds.rowStatus(first), RowStatus::Modified);
        QCOMPARE(ds.originalValueAt(first, 2), QVariant(qint64(5)));
        QVERIFY(ds.fieldChanged(first, 2));
        QVERIFY(!ds.fieldChanged(first, 0));
        // The deleted a02 no longer appears, and N1 comes last.
        QCOMPARE(column(ds), QStringLiteral("A01,B01,b10,C5,N1"));
        // CancelBatch restores the baseline: a02 returns, N1 goes, and A01's qty is 5 again.
        ds.CancelBatch();
        QVERIFY(!ds.UpdatesPending());
        QCOMPARE(column(ds), QStringLiteral("A01,a02,B01,b10,C5"));
        QCOMPARE(column(ds, QStringLiteral("qty")), QStringLiteral("5,10,0,-2,7"));
    }

    void saveAndLoad()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ds.tmp"));
        Dataset ds;
        makeGoods(ds);
        ds.FieldByName(QStringLiteral("price")).setDisplayFormat(QStringLiteral("0.00"));
        ds.FieldByName(QStringLiteral("cgName")).setDisplayLabel(QStringLiteral("品名"));
        // The filter hides a02 (qty 10), and only visible rows are written, so the file holds four
        // rows.
        ds.setFilter(QStringLiteral("qty <> 10"));
        ds.setFiltered(true);
        ds.SaveToFile(path);

        Dataset back;
        back.LoadFromFile(path);
        QCOMPARE(back.FieldCount(), 9);
        QCOMPARE(back.RecordCount(), 4);   // the rows shown
        QCOMPARE(back.FieldByName(QStringLiteral("cgName")).displayLabel(), QStringLiteral("品名"));
        QCOMPARE(back.FieldByName(QStringLiteral("cgName")).size(), 30);
        for (const QString &f : {QStringLiteral("cargo"), QStringLiteral("cgName"), QStringLiteral("qty"),
                                 QStringLiteral("price"), QStringLiteral("dateD"), QStringLiteral("ok"),
                                 QStringLiteral("remark"), QStringLiteral("<M>")})
            QCOMPARE(column(back, f), column(ds, f));
        QVERIFY(back.Locate(QStringLiteral("cargo"), QStringLiteral("C5")));
        QCOMPARE(back.FieldByName(QStringLiteral("price")).AsCurrency(), Currency::fromUnits(1));
        QCOMPARE(back.FieldByName(QStringLiteral("price")).DisplayText(), QStringLiteral("0.00"));
        QCOMPARE(back.FieldByName(QStringLiteral("dateD")).AsDateTime(), QDateTime(QDate(2026, 1, 5), QTime(8, 30)));
        QVERIFY(back.Locate(QStringLiteral("cargo"), QStringLiteral("B01")));
        QVERIFY(back.FieldByName(QStringLiteral("price")).IsNull());
        QVERIFY(back.Locate(QStringLiteral("cargo"), QStringLiteral("b10")));
        // b10's remark is an empty text, which survives the round trip as a value, not as NULL.
        QVERIFY(!back.FieldByName(QStringLiteral("remark")).IsNull());   // empty is not NULL
        QVERIFY(back.FieldByName(QStringLiteral("cgName")).IsNull());

        // Persistent fields keep their objects; the file's rows replace the old ones.
        Dataset print;
        DataField &cargo = print.addField({QStringLiteral("cargo"), DbType::Text, 10});
        print.addField({QStringLiteral("extra"), DbType::Integer});
        print.CreateDataSet();
        print.Append();
        cargo.setAsString(QStringLiteral("old"));
        print.Post();
        print.LoadFromFile(path);
        QCOMPARE(print.FieldCount(), 2);
        QCOMPARE(column(print), QStringLiteral("A01,B01,b10,C5"));
        QVERIFY(print.FieldByName(QStringLiteral("extra")).IsNull());
        // The same DataField object remains after the load, so references taken earlier stay
        // valid.
        QCOMPARE(&print.FieldByName(QStringLiteral("cargo")), &cargo);
    }

    // Texts of every length, many of them, edited in place: each reads back as written.
    void manyAndLongTexts()
    {
        Dataset ds;
        ds.addField({QStringLiteral("t"), DbType::Text});
        ds.CreateDataSet();
        QStringList written;
        // Lengths vary: for i = 10 the text "货品10-" is repeated 1 + 10 % 7 = 4 times; very long
        // ones and an empty one follow.
        for (int i = 0; i < 3000; ++i)
            written << QStringLiteral("货品%1-").arg(i).repeated(1 + i % 7);
        written << QString(40000, u'x') << QString(9000, u'衫') << QString();
        for (const QString &t : written)
            postRow(ds, true, {{"t", t}});
        ds.First();
        // With false, postRow edits the current row; the first text is replaced by a shorter one
        // and must read back without traces of the old text.
        postRow(ds, false, {{"t", QStringLiteral("改")}});
        written[0] = QStringLiteral("改");
        for (int i = 0; i < ds.RecordCount(); ++i)
            QCOMPARE(ds.textAt(ds.rowIdAt(i), 0), written.at(i));
    }

    void saveAndLoadFailures()
    {
        QTemporaryDir dir;
        Dataset ds;
        makeGoods(ds);
        // A folder under a regular file cannot be written, even by root.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
        blocker.close();
        // The path's parent is a regular file, so the save must throw rather than write anything.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.SaveToFile(dir.filePath(QStringLiteral("file/ds.tmp"))));

        const QString good = dir.filePath(QStringLiteral("good.tmp"));
        ds.SaveToFile(good);
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        const QString cut = dir.filePath(QStringLiteral("cut.tmp"));
        QFile c(cut);
        QVERIFY(c.open(QIODevice::WriteOnly));
        // The file is cut 7 bytes short of its end, giving an incomplete file to load.
        c.write(bytes.left(bytes.size() - 7));
        c.close();
        // A truncated file, a file holding only "x", and a missing file each throw, and the
        // dataset is left inactive.
        for (const QString &bad : {cut, blocker.fileName(), dir.filePath(QStringLiteral("missing.tmp"))}) {
            Dataset back;
            QVERIFY_THROWS_EXCEPTION(DbError, back.LoadFromFile(bad));
            QVERIFY(!back.Active());
        }
    }
};

// Runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(TstDataset)
#include "tst_dataset.moc"
