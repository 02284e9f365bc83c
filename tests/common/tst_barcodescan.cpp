/*
 * Tests the barcode scanner's decoding: a barcode is matched against a special list first, then
 * decoded by size rules (separator fields or fixed positions, picked by expression, field count or
 * length) into a goods code and a size column SZ01–SZ10 found through the series' BC codes. The
 * rules are global state: SetBarcodeRules or LoadBarcodeRules fill a fixed table of slots that
 * ScanBarcode reads, and cleanup empties it after each test. In-memory datasets stand in for the
 * special list and the size series in most tests. Two tests use a real garment book, where the
 * rules come from sysSizeType and the specials from tSPBarcode.
 */
#include "TavuBarcodeScan.h"

#include "Dataset.h"
#include "GbkCodec.h"
#include "BookFixture.h"
#include "TempProgramDir.h"

#include <QFile>
#include <QTest>

namespace {

// One special-list row: a barcode that maps straight to a goods code and a size column number,
// bypassing the rules.
struct Special {
    QString barcode, cargo;
    int sizeCol;
};

// The special list and the size series as in-memory datasets with the book's
// fields: series A (S M L XL) and B (xl, none, 110, NULL).
struct Lookups {
    // The two lookups ScanBarcode takes; rows are added only in the constructor, and both datasets
    // are created even when empty.
    Dataset special, size;

    // withSeries false leaves the size dataset with its fields but no rows, so no size code can be
    // resolved and only specials decode.
    explicit Lookups(const QList<Special> &specials = {}, bool withSeries = true)
    {
        special.addField({QStringLiteral("barcode"), DbType::Text, 30});
        special.addField({QStringLiteral("cargo"), DbType::Text, 20});
        special.addField({QStringLiteral("sizeCol"), DbType::Integer});
        special.CreateDataSet();
        for (const Special &sp : specials)
            addRow(special, {sp.barcode, sp.cargo, sp.sizeCol});

        // The series lookup resolves a decoded size code against BC01–BC04 and reports the
        // matching position as the column (BC02 gives SZ02); SZ names are display sizes only.
        size.addField({QStringLiteral("sizeType"), DbType::Text, 10});
        for (int i = 1; i <= 4; ++i)
            size.addField({QString::asprintf("SZ%.2d", i), DbType::Text, 6});
        size.addField({QStringLiteral("useBarcodee"), DbType::Boolean});
        for (int i = 1; i <= 4; ++i)
            size.addField({QString::asprintf("BC%.2d", i), DbType::Text, 6});
        size.CreateDataSet();
        if (!withSeries)
            return;
        // In series A each display size equals its code, so "M" resolves to SZ02 and "XL" to SZ04.
        addRow(size, {"A", "S", "M", "L", "XL", true, "S", "M", "L", "XL"});
        // Series B stores the code for SZ01 in lower case, holds an empty code in BC02 and a null
        // in BC04; the cases below show that codes compare without case and that an empty code
        // resolves to nothing.
        addRow(size, {"B", "XL", "", "110", QVariant(), true, "xl", "", "110", QVariant()});
    }

    // Values go to fields by position, so each list must follow the dataset's field order; Post
    // stores the row before the next Append.
    static void addRow(Dataset &ds, const QVariantList &values)
    {
        ds.Append();
        for (int i = 0; i < values.size(); ++i)
            ds.Fields(i).setValue(values.at(i));
        ds.Post();
    }
};

// Size series with the rule columns only, as the loader reads them.
void makeRuleSet(Dataset &ds)
{
    // Field order matters: the loader test fills these by position, with idlePos and regExp left
    // null there.
    ds.addField({QStringLiteral("sizeType"), DbType::Text, 10});
    ds.addField({QStringLiteral("wholeLen"), DbType::Integer});
    ds.addField({QStringLiteral("divChar"), DbType::Text, 2});
    for (const char *name : {"sizePos", "sizeLen", "idlePos", "idleLen"})
        ds.addField({QLatin1String(name), DbType::Integer});
    ds.addField({QStringLiteral("regExp"), DbType::Text, 200});
    ds.addField({QStringLiteral("useBarcodee"), DbType::Boolean});
    ds.CreateDataSet();
}

// Builds a separator rule: d splits the barcode into `whole` fields, the size is field sizePos
// (sizeLen fields long, so 2 joins "X-L" into "XL"), and the optional idle field is a serial that
// is dropped from the goods code.
BarcodeRuleRow sep(const char *type, const char *d, int whole, int sizePos, int sizeLen,
                   int idlePos = 0, int idleLen = 0, const char *regExp = "")
{
    return {QString::fromUtf8(type), QString::fromUtf8(d), whole, sizePos, sizeLen, idlePos, idleLen,
            QString::fromUtf8(regExp)};
}

// A positional rule is a separator rule with no separator: whole is the barcode length and the
// positions and lengths count characters from 1.
BarcodeRuleRow pos(const char *type, int whole, int sizePos, int sizeLen, int idlePos = 0,
                   int idleLen = 0, const char *regExp = "")
{
    return sep(type, "", whole, sizePos, sizeLen, idlePos, idleLen, regExp);
}

using Rules = QList<BarcodeRuleRow>;
using Specials = QList<Special>;

}  // namespace

// Registers the list aliases with Qt's meta-type system so they can be QTest data columns and
// QFETCH targets.
Q_DECLARE_METATYPE(Rules)
Q_DECLARE_METATYPE(Specials)

class TstBarcodeScan : public QObject {
    Q_OBJECT
private slots:
    // The rule table is global, so each test function starts from an empty table whatever the
    // previous one loaded.
    void cleanup() { SetBarcodeRules({}); }

    void scan_data()
    {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<Specials>("specials");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<bool>("uniqueBefore");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("unique");
        // ok false leaves goods, column and unique unchecked; uniqueBefore seeds the unique flag
        // to show whether a path writes it at all.
        auto row = [](const char *name, Rules rules, const char *barcode, bool ok, const char *goods = "",
                      const char *column = "", bool unique = false, Specials specials = {},
                      bool uniqueBefore = false) {
            QTest::newRow(name) << rules << specials << QString::fromUtf8(barcode) << uniqueBefore << ok
                                << QString::fromUtf8(goods) << QString::fromUtf8(column) << unique;
        };
        // With dash, "AB-M-12" splits into AB, M, 12; field 2 "M" is series A's BC02, so the
        // column is SZ02 and the other fields rejoin as "AB-12".
        const Rules dash{sep("A", "-", 3, 2, 1)};

        // The worked examples.
        row("separator", dash, "AB-M-12", true, "AB-12", "SZ02");
        // The idle field "0001" is all digits and comes after the size, so the scan reports a
        // unique (serially numbered) item and drops the serial from the goods code.
        row("separator with serial", {sep("A", "-", 3, 2, 1, 3, 1)}, "A123-M-0001", true, "A123", "SZ02", true);
        row("positional with serial", {pos("A", 10, 6, 1, 7, 4)}, "12345M0001", true, "12345", "SZ02", true);
        // Removing the leading size field keeps the separator that followed it, so "M-AB12" yields
        // "-AB12" rather than "AB12".
        row("size part first", {sep("A", "-", 2, 1, 1)}, "M-AB12", true, "-AB12", "SZ02");
        row("two-field size", {sep("A", "-", 4, 2, 2)}, "AB-X-L-12", true, "AB-12", "SZ04");
        // The serial sits between size and goods here, and the unique flag is set only when it
        // follows the size, is full length and is all digits, as the next three rows also show.
        row("discard in the middle is not unique", {sep("A", "-", 3, 1, 1, 2, 1)}, "M-0001-AB", true, "-AB",
            "SZ02", false);
        row("short serial is not unique", {pos("A", 8, 6, 1, 7, 2)}, "12345M01", true, "12345", "SZ02", false);
        row("serial with a letter is not unique", {pos("A", 10, 6, 1, 7, 4)}, "12345M00A1", true, "12345",
            "SZ02", false);
        row("serial before the size is not unique", {pos("A", 10, 5, 1, 1, 4)}, "0001M12345", true, "12345",
            "SZ02", false);

        // Size codes.
        row("size code lower case", dash, "AB-m-12", true, "AB-12", "SZ02");
        // "XL" meets series B's stored "xl" without regard to case and resolves to its first
        // position, SZ01.
        row("stored code lower case", {sep("B", "-", 3, 2, 1)}, "AB-XL-12", true, "AB-12", "SZ01");
        row("unknown size code", dash, "AB-Q-12", false);
        row("unknown series", {sep("C", "-", 3, 2, 1)}, "AB-M-12", false);
        // Position 9 lies beyond the five characters of "AB123", so the code read is empty; series
        // B's empty BC02 does not count as a match.
        row("empty size code names no size", {pos("B", 5, 9, 1, 0, 0, "^AB")}, "AB123", false);

        // Which rule applies.
        row("too short", dash, "AB", false, "", "", false, {{"AB", "X1", 1}});
        // The special match ignores case ("ab-m-12" against "AB-M-12") and leaves a unique flag
        // that was already set as it was.
        row("special beats the rules", dash, "ab-m-12", true, "SP01", "SZ03", true, {{"AB-M-12", "SP01", 3}},
            true);
        // Size column numbers from the special list are not limited to the four BC codes of a
        // series: 11 gives SZ11.
        row("special keeps unique clear", dash, "AB-M-12", true, "SP01", "SZ11", false,
            {{"AB-M-12", "SP01", 11}});
        // With no expression, a separator rule is picked when its field count equals the barcode's
        // (three here), so the two-field rule is skipped.
        row("separator count picks the rule", {sep("A", "-", 2, 2, 1), sep("A", "-", 3, 2, 1)}, "AB-M-12",
            true, "AB-12", "SZ02");
        // Once the field count picks a rule, a failure there ends the scan; the later rule for
        // series A is not tried.
        row("separator count decides even when failing", {sep("C", "-", 3, 2, 1), sep("A", "-", 3, 2, 1)},
            "AB-M-12", false);
        row("one-field separator rule", {sep("A", "-", 1, 1, 1)}, "ABM", false);
        row("separator rule without fields", {sep("A", "-", 0, 1, 1)}, "ABM", false);
        // Positional rules are picked by exact length: the seven-character barcode takes the
        // second rule, whose size is its last character.
        row("length picks the rule", {pos("A", 6, 6, 1), pos("A", 7, 7, 1)}, "ABCDE1M", true, "ABCDE1", "SZ02");
        row("positional rule of length 0", {pos("A", 0, 1, 1)}, "MAB", false);
        row("positional rule without size position", {pos("A", 3, 0, 1)}, "MAB", false);
        row("positional rule without size length", {pos("A", 3, 1, 0)}, "MAB", false);
        // Both rules would fit "AB-M-1S", but separator rules are tried before the length pass, so
        // the result is "AB-1S" and not "AB-M-1" with size S.
        row("separator pass before length pass", {pos("A", 7, 7, 1), sep("A", "-", 3, 2, 1)}, "AB-M-1S", true,
            "AB-1S", "SZ02");

        // The expression pass.
        row("expression beats separator count", {sep("A", "-", 3, 2, 1), sep("A", "-", 3, 3, 1, 0, 0, "^Q")},
            "Q1-AB-M", true, "Q1-AB", "SZ02");
        // A rule whose expression matches is taken first, and its failure (an unknown code at
        // position 1 here) is final.
        row("matching expression decides even when failing",
            {pos("A", 9, 1, 1, 0, 0, "^Z"), sep("A", "-", 3, 2, 1)}, "ZZ-M-12", false);
        // "Z*" matches the empty string at the start of "AB-M-12"; a zero-length match does not
        // select the rule, so the separator rule decodes.
        row("empty match does not count", {pos("A", 99, 1, 1, 0, 0, "Z*"), sep("A", "-", 3, 2, 1)}, "AB-M-12",
            true, "AB-12", "SZ02");
        // Here "Z*" matches the leading "Z", so the length-99 rule is chosen and fails.
        row("non-empty match counts", {pos("A", 99, 1, 1, 0, 0, "Z*"), sep("A", "-", 3, 2, 1)}, "ZB-M-12",
            false);
        row("blank expression is no expression", {pos("A", 99, 1, 1, 0, 0, "  "), sep("A", "-", 3, 2, 1)},
            "AB-M-12", true, "AB-12", "SZ02");
        // Chosen by its expression, this rule decodes by position: "AB号1M234" is eight characters,
        // position 5 is "M", and the remainder joins as "AB号1234".
        row("chinese separator through the expression", {sep("A", "号", 8, 5, 1, 0, 0, "号")}, "AB号1M234", true,
            "AB号1234", "SZ02");
        // Without an expression, a rule whose separator is this Chinese character does not decode
        // the barcode.
        row("chinese separator without expression", {sep("A", "号", 2, 2, 1)}, "AB号M", false);
        row("chinese expression", {pos("A", 0, 4, 1, 0, 0, "^款[0-9]+")}, "款12M", true, "款12", "SZ02");
        // An expression that fails to compile disables only that rule, and the scan falls through
        // to the separator rule.
        row("expression does not compile", {pos("A", 9, 1, 1, 0, 0, "(["), sep("A", "-", 3, 2, 1)}, "AB-M-12",
            true, "AB-12", "SZ02");
        // The nested quantifier on 88 "a"s hits the match limit, which counts as no match, so the
        // "!" separator rule decodes instead of the scan hanging.
        row("runaway expression gives up",
            {pos("A", 9, 1, 1, 0, 0, "(a+)+$"), sep("A", "!", 2, 2, 1)},
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!M", true,
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "SZ02");

        // The decoders' own marks.
        row("question mark refused", dash, "A?-M-12", false);
        // A grave accent anywhere in the barcode stops both the separator and the positional
        // decoders.
        row("grave accent refused", dash, "A`-M-12", false);
        row("grave accent refused by position", {pos("A", 6, 6, 1)}, "AB`CDM", false);
        // The special list is checked before the decoders' refusal, so a listed barcode may
        // contain a question mark.
        row("special may hold a question mark", dash, "A?-M-12", true, "SP02", "SZ01", false,
            {{"A?-M-12", "SP02", 1}});
    }
    void scan()
    {
        QFETCH(Rules, rules);
        QFETCH(Specials, specials);
        QFETCH(QString, barcode);
        QFETCH(bool, uniqueBefore);
        TempProgramDir dir;  // a broken expression is logged there
        SetBarcodeRules(rules);
        Lookups lookups(specials);
        // Outputs start as "<unset>" so a passing case that forgot to write them would not compare
        // equal to an expected empty string.
        QString goods = QStringLiteral("<unset>"), column = QStringLiteral("<unset>");
        bool unique = uniqueBefore;
        QFETCH(bool, ok);
        QCOMPARE(ScanBarcode(barcode, goods, column, lookups.special, lookups.size, unique), ok);
        if (!ok)
            return;
        QTEST(goods, "goods");
        QTEST(column, "column");
        QTEST(unique, "unique");
    }

    void noSizeSeries()
    {
        SetBarcodeRules({sep("A", "-", 3, 2, 1)});
        Lookups lookups({{"AB-M-12", "SP01", 2}}, false);
        QString goods, column;
        bool unique = false;
        QVERIFY(!ScanBarcode(QStringLiteral("AB-L-12"), goods, column, lookups.special, lookups.size, unique));
        QVERIFY(ScanBarcode(QStringLiteral("AB-M-12"), goods, column, lookups.special, lookups.size, unique));
        QCOMPARE(goods, QStringLiteral("SP01"));
    }

    // The loader reads the rule columns of the size series from the first row on
    // and keeps the first 20; a later load clears what it does not fill.
    void loader()
    {
        Dataset sizeSet;
        makeRuleSet(sizeSet);
        Rules rows;
        // Twenty positional rules of lengths 30 to 49 fill every slot, and no test barcode has
        // such a length.
        for (int i = 0; i < 20; ++i)
            rows << pos("A", 30 + i, 1, 1);  // lengths no test barcode has
        // The 21st row would decode "AB-M-12" if it were kept; the scan below fails because it is
        // dropped.
        rows << sep("A", "-", 3, 2, 1);
        for (const BarcodeRuleRow &r : rows)
            Lookups::addRow(sizeSet, {r.sizeType, r.wholeLen, r.divChar.isEmpty() ? QVariant() : r.divChar,
                                      r.sizePos, r.sizeLen, QVariant(), r.idleLen, QVariant(), true});
        // The cursor is moved off the first row to show that the loader starts from row 1 whatever
        // the current record.
        sizeSet.setRecNo(5);
        LoadBarcodeRules(sizeSet);
        // Slot 0 holds the first row (length 30) and slot 19 the twentieth (length 49).
        QCOMPARE(BarcodeRules[0].wholeLen, quint8(30));
        QCOMPARE(BarcodeRules[19].wholeLen, quint8(49));
        Lookups lookups;
        QString goods, column;
        bool unique = false;
        // An empty Lookups is enough because the decode would fail before any size lookup.
        QVERIFY(!ScanBarcode(QStringLiteral("AB-M-12"), goods, column, lookups.special, lookups.size, unique));

        Dataset one;
        makeRuleSet(one);
        // Numbers larger than a byte keep their low 8 bits: 259 becomes 3 and 300 becomes 44; the
        // separator keeps only its first character.
        Lookups::addRow(one, {"男装成人大码系列春夏", 259, "-/", 2, 1, 3, 300, "^[A-Z]", true});
        LoadBarcodeRules(one);
        const TSizeBarcodeRule &r = BarcodeRules[0];
        QCOMPARE(SizeTypeFromArray(r.sizeType), QStringLiteral("男装成人大码系列春夏"));
        QCOMPARE(r.divChar, u'-');
        QCOMPARE(r.wholeLen, quint8(3));  // low 8 bits
        QCOMPARE(r.idlePos, quint8(3));
        QCOMPARE(r.idleLen, quint8(44));
        QCOMPARE(r.regExp, QStringLiteral("^[A-Z]"));
        QVERIFY(r.compiled);
        // Loading one row after twenty must zero every later slot, including the name, expression
        // and compiled form.
        for (int i = 1; i < BarcodeRuleCount; ++i) {
            const TSizeBarcodeRule &c = BarcodeRules[i];
            QVERIFY(c.divChar == 0 && c.wholeLen == 0 && c.sizePos == 0 && c.sizeLen == 0 && c.idlePos == 0
                    && c.idleLen == 0 && c.regExp.isEmpty() && !c.compiled);
            QVERIFY(SizeTypeFromArray(c.sizeType).isEmpty());
        }
    }

    // A garment book's size series and special list, read as the book stores
    // them: rules by the series' names, expressions in Chinese, closed lookups
    // opened by the scan.
    void bookSizeSeries()
    {
        TempProgramDir dir;
        BookFixture book(TIndustry::Garment, 4, BookFixture::Opened);
        QVERIFY(book.ok);
        // Every stock series is removed so the 21 series inserted next are the only rules.
        book.run({QStringLiteral("DELETE FROM sysSizeType")});
        // Inserted last to first: the rules follow the names, not the rows.
        for (int i = 21; i >= 1; --i) {
            // The default row is a positional rule of length 30+i, lengths no test barcode has;
            // S03, S04 and S21 are then given real rules.
            DbParams p{{":t", QString::asprintf("S%02d", i)}, {":w", 30 + i}, {":d", DbValue::null()},
                       {":sp", 1}, {":sl", 1}, {":re", DbValue::null()}};
            if (i == 3)
                p = {{":t", "S03"}, {":w", 3}, {":d", "-"}, {":sp", 2}, {":sl", 1}, {":re", DbValue::null()}};
            if (i == 4)
                p = {{":t", "S04"}, {":w", 0}, {":d", DbValue::null()}, {":sp", 4}, {":sl", 2}, {":re", "^款[0-9]+"}};
            if (i == 21)  // would decode ABCDEFM
                p = {{":t", "S21"}, {":w", 7}, {":d", DbValue::null()}, {":sp", 7}, {":sl", 1}, {":re", DbValue::null()}};
            book.conn.execute(QStringLiteral("INSERT INTO sysSizeType (sizeType, BC01, BC02, BC03, BC04, wholeLen, "
                                             "divChar, sizePos, sizeLen, regExp, useBarcodee) "
                                             "VALUES (:t, 'S', 'M', 'L', 'XL', :w, :d, :sp, :sl, :re, 1)"),
                              p);
        }
        // Column 3 maps this special to SZ03; the scan below finds it from lower-case input.
        book.conn.execute(QStringLiteral("INSERT INTO tSPBarcode (barcode, cargo, sizeCol) VALUES ('SP-M-1', 'G001', 3)"));

        Dataset sizeSet(&book.conn), specialSet(&book.conn);
        sizeSet.setCommandText(QStringLiteral("SELECT * FROM sysSizeType ORDER BY sizeType"));
        specialSet.setCommandText(QStringLiteral("SELECT * FROM tSPBarcode"));
        sizeSet.Open();
        // Ordered by name, S01–S20 fill the 20 slots and S21 is left out, which is why "ABCDEFM"
        // fails below.
        LoadBarcodeRules(sizeSet);
        // The size set is closed after loading; the scans must open both lookups themselves, as
        // the final check confirms.
        sizeSet.Close();
        // Slot 2 is S03 even though it was inserted nineteenth, since the rules follow the ORDER
        // BY and not the insertion order.
        QCOMPARE(SizeTypeFromArray(BarcodeRules[2].sizeType), QStringLiteral("S03"));
        QCOMPARE(BarcodeRules[2].divChar, u'-');

        const struct {
            const char *barcode;
            bool ok;
            const char *goods, *column;
        } cases[] = {
            {"sp-m-1", true, "G001", "SZ03"},
            {"AB-L-12", true, "AB-12", "SZ03"},
            {"款12xl", true, "款12", "SZ04"},
            {"ABCDEFM", false, "", ""},
        };
        // "AB-L-12" decodes through S03 with L as BC03, and "款12xl" through S04's expression, its
        // two-character code "xl" resolving to BC04.
        for (const auto &c : cases) {
            QString goods, column;
            bool unique = false;
            const QString barcode = QString::fromUtf8(c.barcode);
            QVERIFY2(ScanBarcode(barcode, goods, column, specialSet, sizeSet, unique) == c.ok, c.barcode);
            if (c.ok) {
                QCOMPARE(goods, QString::fromUtf8(c.goods));
                QCOMPARE(column, QString::fromUtf8(c.column));
            }
        }
        QVERIFY(sizeSet.Active() && specialSet.Active());
    }

    // A series whose box is unticked has its rule off: it decodes nothing and
    // takes no slot; ticked, the same row decodes.
    void untickedSeriesDecodesNothing()
    {
        TempProgramDir dir;
        BookFixture book(TIndustry::Garment, 4, BookFixture::Opened);
        QVERIFY(book.ok);
        // Series A is the separator rule for "AB-M-12"; series B is a five-character positional
        // rule whose last character is a code "1" or "2" and stays ticked throughout.
        book.run({QStringLiteral("DELETE FROM sysSizeType"),
                  QStringLiteral("INSERT INTO sysSizeType (sizeType, SZ01, SZ02, BC01, BC02, wholeLen, divChar, sizePos, "
                                 "sizeLen, useBarcodee) VALUES ('A', 'S', 'M', 'S', 'M', 3, '-', 2, 1, 0)"),
                  QStringLiteral("INSERT INTO sysSizeType (sizeType, SZ01, SZ02, BC01, BC02, wholeLen, sizePos, "
                                 "sizeLen, useBarcodee) VALUES ('B', 'S', 'M', '1', '2', 5, 5, 1, 1)")});
        Dataset sizeSet(&book.conn), specialSet(&book.conn);
        sizeSet.setCommandText(QStringLiteral("SELECT * FROM sysSizeType ORDER BY sizeType"));
        specialSet.setCommandText(QStringLiteral("SELECT * FROM tSPBarcode"));
        // useBarcodee is switched in the table and the set reopened before each load, so the rules
        // reflect the current tick.
        for (bool ticked : {false, true}) {
            book.conn.execute(QStringLiteral("UPDATE sysSizeType SET useBarcodee=:u WHERE sizeType='A'"), {{":u", ticked}});
            sizeSet.Close();
            sizeSet.Open();
            LoadBarcodeRules(sizeSet);
            // An unticked series takes no slot: with A off, B moves into slot 0.
            QCOMPARE(SizeTypeFromArray(BarcodeRules[0].sizeType), ticked ? QStringLiteral("A") : QStringLiteral("B"));
            QString goods, column;
            bool unique = false;
            QCOMPARE(ScanBarcode(QStringLiteral("AB-M-12"), goods, column, specialSet, sizeSet, unique), ticked);
            if (ticked)
                QCOMPARE(goods + u' ' + column, QStringLiteral("AB-12 SZ02"));
            // The ticked series decodes either way.
            QVERIFY(ScanBarcode(QStringLiteral("ABCD2"), goods, column, specialSet, sizeSet, unique));
            QCOMPARE(goods + u' ' + column, QStringLiteral("ABCD SZ02"));
        }
    }

    void findCargo_data()
    {
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("cargo");  // empty: not found
        QTest::newRow("exact") << QStringLiteral("6901234567890") << QStringLiteral("A01");
        QTest::newRow("other case") << QStringLiteral("ABC123") << QStringLiteral("B02");
        QTest::newRow("part of a barcode") << QStringLiteral("690123") << QString();
        QTest::newRow("unknown") << QStringLiteral("999") << QString();
        QTest::newRow("empty scan") << QString() << QString();
    }
    void findCargo()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, cargo);
        Dataset goodsSet;
        goodsSet.addField({QStringLiteral("cargo"), DbType::Text, 20});
        goodsSet.addField({QStringLiteral("barcode"), DbType::Text, 20});
        goodsSet.CreateDataSet();
        // Rows with an empty and a null barcode show that an empty scan finds neither.
        Lookups::addRow(goodsSet, {"D04", ""});
        Lookups::addRow(goodsSet, {"A01", "6901234567890"});
        Lookups::addRow(goodsSet, {"C03", QVariant()});
        Lookups::addRow(goodsSet, {"B02", "abc123"});
        // found starts as "<unset>" so an untouched output on failure is not mistaken for a
        // result.
        QString found = QStringLiteral("<unset>");
        QCOMPARE(FindCargoByBarcode(barcode, found, goodsSet), !cargo.isEmpty());
        if (!cargo.isEmpty()) {
            QCOMPARE(found, cargo);
            // A successful lookup leaves the dataset positioned on the matching record.
            QCOMPARE(goodsSet.FieldByName(QStringLiteral("cargo")).AsString(), cargo);
        }
    }

    void makeRule()
    {
        // Values above 255 keep their low byte (266 to 10, 258 to 2), the eleven-character series
        // name is cut to its first ten characters, and the separator to its first character.
        const TSizeBarcodeRule r = MakeBarcodeRule(sep("男装成人大码系列春夏款", "-/", 266, 258, 1, 0, 0));
        QCOMPARE(r.divChar, u'-');
        QCOMPARE(r.wholeLen, quint8(10));
        QCOMPARE(r.sizePos, quint8(2));
        QCOMPARE(SizeTypeFromArray(r.sizeType), QStringLiteral("男装成人大码系列春夏"));
        // An empty separator string becomes a zero character, which marks the rule as positional.
        QCOMPARE(MakeBarcodeRule(sep("A", "", 1, 1, 1)).divChar, char16_t(0));
    }

    void sizeTypeArray_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("back");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short") << QStringLiteral("男装") << QStringLiteral("男装");
        QTest::newRow("ten") << QStringLiteral("0123456789") << QStringLiteral("0123456789");
        QTest::newRow("long") << QStringLiteral("0123456789AB") << QStringLiteral("0123456789");
    }
    void sizeTypeArray()
    {
        QFETCH(QString, text);
        // The series name is stored in a fixed ten-unit array, padded with zeros and cut after ten
        // units, as the "long" row shows.
        const std::array<char16_t, 10> a = SizeTypeToArray(text);
        for (qsizetype i = text.size(); i < 10; ++i)
            QCOMPARE(a[i], char16_t(0));
        QTEST(SizeTypeFromArray(a), "back");
    }

    // The expression is kept as Unicode text, cut after 200 characters and never
    // inside one.
    void expressionKeptAsUnicode()
    {
        const QString wide = QString::fromUtf8("\xF0\xA0\x80\x80");  // U+20000, two UTF-16 units
        // The wide character is the 200th character but occupies units 200 and 201, so a cut by
        // UTF-16 units would split it.
        const QString expr = QString(199, u'a') + wide + QStringLiteral("bbb");
        const TSizeBarcodeRule r = MakeBarcodeRule(pos("A", 9, 1, 1, 0, 0, expr.toUtf8().constData()));
        // The cut keeps the whole wide character and drops "bbb", and the kept text still compiles
        // and must match in full.
        QCOMPARE(r.regExp, QString(199, u'a') + wide);
        QVERIFY(r.compiled);
        QVERIFY(r.compiled->matches((QString(199, u'a') + wide).toUtf8()));
        QVERIFY(!r.compiled->matches(QString(199, u'a').toUtf8()));
    }

    // A search that runs into the match limit counts as no match, even where an
    // unlimited one would go on to find "x".
    void matchLimit_data()
    {
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<bool>("matches");
        QTest::newRow("short") << QByteArray("a!x") << true;
        // Twenty "a"s followed by "!" make the first branch backtrack past the limit, and the
        // search gives up before it could try the "x" branch.
        QTest::newRow("runaway") << QByteArray(20, 'a') + "!x" << false;
    }
    void matchLimit()
    {
        QFETCH(QByteArray, subject);
        // A null error pointer is accepted where the caller does not want the message.
        const auto re = BarcodeRegExp::compile(QStringLiteral("(?:(a+)+$)|x"), nullptr);
        QVERIFY(re);
        QTEST(re->matches(subject), "matches");
    }

    // A broken expression is written to the error log once per load, not per scan.
    void brokenExpressionLogged()
    {
        TempProgramDir dir;
        QString error;
        // Compile failure returns no expression and writes a message through the error pointer.
        QVERIFY(!BarcodeRegExp::compile(QStringLiteral("(["), &error));
        QVERIFY(!error.isEmpty());

        // The broken rule comes first so every scan passes it before the separator rule decodes.
        SetBarcodeRules({pos("男装", 9, 1, 1, 0, 0, "(["), sep("A", "-", 3, 2, 1)});
        Lookups lookups;
        QString goods, column;
        bool unique = false;
        // Three scans through the same broken rule must still produce a single log line.
        for (int i = 0; i < 3; ++i)
            QVERIFY(ScanBarcode(QStringLiteral("AB-M-12"), goods, column, lookups.special, lookups.size, unique));
        QFile log(dir.file(QStringLiteral("Errlog.txt")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = Gbk::decode(log.readAll());
        // The log is GBK text with CRLF line ends, so one CRLF means exactly one entry, holding
        // the series name and the expression.
        QCOMPARE(text.count(QStringLiteral("\r\n")), 1);
        QVERIFY(text.contains(QStringLiteral("男装")));
        QVERIFY(text.contains(QStringLiteral("([")));
    }
};

// Runs the test object without a GUI application; the dataset and rule tests need no windows.
QTEST_GUILESS_MAIN(TstBarcodeScan)
#include "tst_barcodescan.moc"
