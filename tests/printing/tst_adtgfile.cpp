// The ADTG codec against record sets that ADO saved on Windows (each with its
// XML twin), against the two-row layout file written out by hand, and the
// layout reader against files in the variations other writers produce.
#include "AdtgBuilder.h"
#include "AdtgFile.h"
#include "DbError.h"
#include "GbkCodec.h"
#include "LayoutTestRows.h"
#include "PrintLayout.h"
#include "TestFiles.h"

#include <QDir>
#include <QTest>
#include <QXmlStreamReader>
#include <unicode/ucnv.h>

namespace {

// The fixtures live under the folder named by MH_FIXTURES; the test environment has to set it
// before any test reads a file.
QString fixtureDir()
{
    return qEnvironmentVariable("MH_FIXTURES") + QStringLiteral("/adtg");
}

// What ADO's XML twin of a record set says: the columns and the surviving rows.
struct XmlTwin {
    // type is the XML's dt:type, dbtype its rs:dbtype and maxLength its dt:maxLength, read as
    // given by the s:datatype element of the column.
    struct Col {
        QString name, type, dbtype;
        quint32 maxLength = 0;
        bool fixed = false, isLong = false;
    };
    std::vector<Col> cols;
    // One QVariant per column, in column order; a present value is kept as the attribute's text,
    // and an absent or forced-null one is a null QVariant.
    std::vector<std::vector<QVariant>> rows;
};

// Walks the XML once. Each s:AttributeType opens a column that the s:datatype after it fills in.
// Every rs: element is pushed on a stack so that a z:row knows what it sits in. Rows under
// rs:delete are dropped, an rs:original row becomes the base that the next rs:update row overlays,
// and any other row is taken as it stands.
XmlTwin readXmlTwin(const QString &path)
{
    XmlTwin twin;
    QXmlStreamReader xml(readFileBytes(path));
    // Takes its base row by value, either empty or the last original, and overwrites only the
    // attributes present. For example, original {1, "a"} and an update carrying only the second
    // column "b" give {1, "b"}.
    auto rowOf = [&](const QXmlStreamAttributes &a, std::vector<QVariant> row) {
        row.resize(twin.cols.size());
        for (size_t i = 0; i < twin.cols.size(); ++i) {
            if (a.hasAttribute(twin.cols[i].name))
                row[i] = a.value(twin.cols[i].name).toString();
        }
        // Applied after the attributes so that rs:forcenull wins: an update naming the second
        // column there turns {1, "a"} into {1, null}, even though the attribute itself is absent.
        const QStringList forced = a.value(QStringLiteral("rs:forcenull")).toString().split(u' ', Qt::SkipEmptyParts);
        for (size_t i = 0; i < twin.cols.size(); ++i)
            if (forced.contains(twin.cols[i].name))
                row[i] = QVariant();
        return row;
    };
    QStringList open;   // rs:update, rs:original, rs:insert, rs:delete
    std::vector<QVariant> original;
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.qualifiedName().toString();
        // Every end of an rs: element pops the innermost one, which relies on each rs: start
        // having its matching end; z:row is not an rs: element and so never pops.
        if (xml.isEndElement() && name.startsWith(QLatin1String("rs:")))
            open.removeLast();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (name == u"s:AttributeType") {
            // The column starts with empty types and no flags; the s:datatype that follows within
            // the element sets them.
            twin.cols.push_back({a.value(QStringLiteral("name")).toString(), {}, {}, 0, false, false});
        } else if (name == u"s:datatype") {
            // Assumes the s:datatype element comes after an s:AttributeType, so that a column
            // exists to fill.
            XmlTwin::Col &c = twin.cols.back();
            c.type = a.value(QStringLiteral("dt:type")).toString();
            c.dbtype = a.value(QStringLiteral("rs:dbtype")).toString();
            c.maxLength = a.value(QStringLiteral("dt:maxLength")).toUInt();
            c.fixed = a.value(QStringLiteral("rs:fixedlength")) == u"true";
            c.isLong = a.value(QStringLiteral("rs:long")) == u"true";
        } else if (name.startsWith(QLatin1String("rs:"))) {
            open << name;
        } else if (name == u"z:row") {
            // A z:row outside every rs: element, as in a record set saved without pending changes,
            // is read as a plain row.
            const QString in = open.isEmpty() ? QString() : open.last();
            if (in == u"rs:delete")
                continue;
            // The original is kept until the next one replaces it, so an rs:update row takes its
            // unchanged values from the rs:original before it.
            if (in == u"rs:original")
                original = rowOf(a, {});
            else if (in == u"rs:update")
                twin.rows.push_back(rowOf(a, original));
            else
                twin.rows.push_back(rowOf(a, {}));
        }
    }
    return twin;
}

// The bytes a Korean Windows machine stores for a text in an ANSI column.
QByteArray cp949(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Twice the UTF-8 size plus a margin is ample: Hangul takes three bytes in UTF-8 and two in
    // CP949, and ASCII takes one byte in each.
    QByteArray out(utf8.size() * 2 + 8, '\0');
    UErrorCode err = U_ZERO_ERROR;
    const int n = ucnv_convert("windows-949", "UTF-8", out.data(), out.size(), utf8.constData(), utf8.size(), &err);
    // ucnv_convert returns the length it wrote; on failure the result is empty instead of holding
    // a partly filled buffer.
    out.resize(U_SUCCESS(err) ? n : 0);
    return out;
}

// The layout rows used by the variation table; nulls where the designer
// leaves fields unset.
std::vector<TgBuild::Row> sampleRows()
{
    // A null QVariant marks each field the designer leaves unset, so these rows check that nulls
    // survive every variation.
    const QVariant N;
    // Rows start as pending inserts with no changes; the variations relabel or edit copies of
    // them.
    auto row = [](std::vector<QVariant> v) { return TgBuild::Row{TgBuild::RowKind::Inserted, std::move(v), {}}; };
    const QString page = QStringLiteral("Page"), section = QStringLiteral("Section");
    // Ids 0 to 5 are the page and section rows the layout reader requires, 6 and 7 are text items
    // and 8 and 9 are grid columns; each row has eleven values in field order.
    return {
        row({0, QStringLiteral("旋转横打"), page, 210, 297, N, N, N, N, QStringLiteral("未知打印机"),
             QStringLiteral("喷墨或激光")}),
        row({1, page, section, N, 22, N, N, N, N, N, N}),
        row({2, page, section, N, 5, N, N, N, N, N, N}),
        row({3, page, section, N, 15, N, N, N, N, N, N}),
        row({4, page, section, N, 12, N, N, N, N, N, N}),
        row({5, page, section, N, 5, 3, N, QStringLiteral("宋体"), 11, N, QStringLiteral("对位套打")}),
        row({6, QStringLiteral("Header"), QStringLiteral("LabelText"), N, N, 90, 14, QStringLiteral("宋体"), 20,
             QStringLiteral("进货单"), N}),
        row({7, QStringLiteral("Before"), QStringLiteral("ValueText"), N, N, 15, 0, QStringLiteral("微软雅黑"), 11,
             QStringLiteral("[日期]"), QStringLiteral("")}),
        row({8, QStringLiteral("Grid"), QStringLiteral("Column"), 25, 1, N, N, N, N, QStringLiteral("[货号]"), N}),
        row({9, QStringLiteral("Grid"), QStringLiteral("Column"), 40, 1, N, N, N, N, QStringLiteral("[品名]"), N}),
    };
}

// Copies each value into its field by position, which needs at least LayoutFieldCount values per
// row. It gives the layout every variation must decode to, however the file that carries it was
// built.
Layout expectedLayout(const std::vector<TgBuild::Row> &rows)
{
    Layout layout;
    for (const TgBuild::Row &r : rows) {
        LayoutRow row;
        for (int f = 0; f < LayoutFieldCount; ++f)
            row.setValue(f, r.values[size_t(f)]);
        layout.rows.push_back(row);
    }
    return layout;
}

}  // namespace

// These declarations let QTest::addColumn and QFETCH carry the builder's column, row and option
// types through the data tables.
Q_DECLARE_METATYPE(std::vector<TgBuild::Col>)
Q_DECLARE_METATYPE(std::vector<TgBuild::Row>)
Q_DECLARE_METATYPE(TgBuild::Options)

class TstAdtgFile : public QObject {
    Q_OBJECT
private slots:
    // Every sample file reads, and gives the columns and rows of its XML twin.
    void samplesMatchTheirXmlTwin_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList files = QDir(fixtureDir()).entryList({QStringLiteral("flat_*.adtg")}, QDir::Files, QDir::Name);
        // Exactly eighteen fixtures are expected, so a missing or stray file fails here rather
        // than silently shrinking the table.
        QCOMPARE(files.size(), 18);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << f.chopped(5);
    }
    void samplesMatchTheirXmlTwin()
    {
        QFETCH(QString, name);
        const XmlTwin twin = readXmlTwin(fixtureDir() + u'/' + name + QStringLiteral(".xml"));
        QCOMPARE(twin.cols.size(), size_t(2));
        const Adtg::RecordSet rs = Adtg::read(readFileBytes(fixtureDir() + u'/' + name + QStringLiteral(".adtg")));
        // Any warning fails the row, so these saved files must read without the reader noting
        // anything unexpected.
        QVERIFY2(rs.warnings.isEmpty(), qPrintable(rs.warnings.join(u'\n')));

        QCOMPARE(rs.columns.size(), twin.cols.size());
        for (size_t i = 0; i < rs.columns.size(); ++i) {
            const Adtg::Column &c = rs.columns[i];
            const XmlTwin::Col &x = twin.cols[i];
            QCOMPARE(c.name, x.name);
            // An "int" dt:type maps to I4, an rs:dbtype of "str" to the ANSI STR, and every other
            // text to WSTR.
            const quint16 type = x.type == u"int" ? Adtg::I4 : x.dbtype == u"str" ? Adtg::STR : Adtg::WSTR;
            QCOMPARE(c.type, type);
            QCOMPARE(c.maxLength, x.maxLength);
            QCOMPARE(bool(c.flags & Adtg::FixedLength), x.fixed);
            QCOMPARE(bool(c.flags & Adtg::Long), x.isLong);
        }

        QCOMPARE(rs.rows.size(), twin.rows.size());
        for (size_t r = 0; r < rs.rows.size(); ++r) {
            for (size_t i = 0; i < rs.columns.size(); ++i) {
                const Adtg::Column &c = rs.columns[i];
                const QVariant &xv = twin.rows[r][i];
                QVariant expected;
                if (xv.isNull()) {
                    expected = QVariant();
                } else if (c.type == Adtg::I4) {
                    // The XML holds integers as text, so the expected value is parsed from it
                    // before comparison.
                    expected = xv.toString().toLongLong();
                } else {
                    QString text = xv.toString();
                    if (c.flags & Adtg::FixedLength)   // the reader drops the padding
                        while (text.endsWith(u' '))
                            text.chop(1);
                    // The file does not say its code page: Korean bytes of an
                    // ANSI column read as GBK, as every ANSI text here does.
                    if (c.type == Adtg::STR)
                        text = Gbk::decode(cp949(text));
                    expected = text;
                }
                // Nullness is compared on its own as well as the value, so a null must read back
                // as null and never as an empty or zero value.
                QVERIFY2(rs.rows[r][i].isNull() == expected.isNull() && rs.rows[r][i] == expected,
                         qPrintable(QStringLiteral("row %1 column %2: %3 instead of %4")
                                        .arg(r)
                                        .arg(c.name, rs.rows[r][i].toString(), expected.toString())));
            }
        }
    }

    // For the column kinds ours can write, the metadata is ADO's byte for
    // byte: the fixed prefix with the counts patched and the descriptors.
    void writerMetadataIsAdosOwn_data()
    {
        QTest::addColumn<QString>("name");
        // Three column types by three value sets make nine rows, each naming a fixture pair.
        for (const char *type : {"Integer", "VarChar", "VarWChar"})
            for (const char *kind : {"boundaries", "states", "null_states"})
                QTest::newRow(qPrintable(QStringLiteral("flat_%1_%2").arg(QLatin1String(type), QLatin1String(kind))))
                    << QStringLiteral("flat_%1_%2").arg(QLatin1String(type), QLatin1String(kind));
    }
    void writerMetadataIsAdosOwn()
    {
        QFETCH(QString, name);
        const QByteArray file = readFileBytes(fixtureDir() + u'/' + name + QStringLiteral(".adtg"));
        Adtg::RecordSet rs = Adtg::read(file);
        // The row count is taken from the little-endian 32-bit value at offset 69 of the fixture,
        // so the counts that the writer patches into its prefix match ADO's. The values themselves
        // are irrelevant, since only the metadata is compared.
        rs.rows.assign(qFromLittleEndian<quint32>(file.constData() + 69), std::vector<QVariant>(2));
        for (auto &row : rs.rows)
            row[0] = 1;
        const QByteArray written = Adtg::write(rs);
        qsizetype end = 270;   // past the two column descriptors
        // Each of the two elements must start with byte 0x06, followed by a little-endian 16-bit
        // body length; a length of 40 at end + 1 moves end forward by 43.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(file[end], '\x06');
            end += 3 + qFromLittleEndian<quint16>(file.constData() + end + 1);
        }
        // The hex form with spaces shows the first differing byte readably when the metadata
        // differs.
        QCOMPARE(written.left(end).toHex(' '), file.left(end).toHex(' '));
    }

    // The page row and the header band row as the designer saves them, unset
    // fields NULL: 840 bytes, written out by hand.
    void writerMatchesTheTwoRowLayoutFile()
    {
        Adtg::RecordSet rs;
        // The columns are built from the layout's own field table: integers as four-byte I4 with
        // flags 0x34, and text as STR or WSTR with the field's width and flags 0x24.
        for (const LayoutFieldDef &def : LayoutFields) {
            Adtg::Column c;
            c.name = def.name.toString();
            c.type = def.kind == LayoutFieldKind::Integer ? Adtg::I4
                     : def.kind == LayoutFieldKind::AnsiText ? Adtg::STR
                                                             : Adtg::WSTR;
            c.maxLength = def.kind == LayoutFieldKind::Integer ? 4 : quint32(def.width);
            c.flags = def.kind == LayoutFieldKind::Integer ? 0x34 : 0x24;
            rs.columns.push_back(c);
        }
        const QVariant N;
        rs.rows.push_back({0, QStringLiteral("正常直打"), QStringLiteral("Page"), 210, 297, N, N, N, N,
                           QStringLiteral("未知打印机"), QStringLiteral("喷墨或激光")});
        rs.rows.push_back({1, QStringLiteral("Page"), QStringLiteral("Section"), N, 22, N, N, N, N, N, N});
        const QByteArray golden = readFileBytes(fixtureDir() + QStringLiteral("/layout_two_rows.adtg"));
        // The size is checked first so that a damaged or replaced fixture fails plainly before the
        // byte comparison.
        QCOMPARE(golden.size(), 840);
        QCOMPARE(Adtg::write(rs).toHex(' '), golden.toHex(' '));

        // The reverse direction: the golden bytes must read back into the same two rows.
        const Adtg::RecordSet back = Adtg::read(golden);
        QCOMPARE(back.rows.size(), size_t(2));
        QCOMPARE(back.rows[0], rs.rows[0]);
        QCOMPARE(back.rows[1], rs.rows[1]);
        // The unset width of the section row has to come back as null and not as 0.
        QVERIFY(back.rows[1][3].isNull());

        // The layout reader relies on all six fixed rows.
        try {
            // Only ids 0 and 1 are present, so the reader must throw, naming the file and the
            // missing ids 2 to 5.
            decodeLayoutFile(golden, QStringLiteral("JHD.rpt"));
            QFAIL("a layout without the rows 2 to 5 was taken");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("JHD.rpt")) && e.message().contains(QStringLiteral("2、3、4、5")),
                     qPrintable(e.message()));
        }
    }

    // Files made from the format's layout in the variations other writers
    // produce give the same layout.
    void variationsGiveTheSameLayout_data()
    {
        QTest::addColumn<std::vector<TgBuild::Col>>("cols");
        QTest::addColumn<std::vector<TgBuild::Row>>("rows");
        QTest::addColumn<TgBuild::Options>("options");
        using namespace TgBuild;
        const std::vector<Col> cols = layoutCols();
        const std::vector<Row> rows = sampleRows();
        // Both helpers work on copies, so every data row starts from the same unmodified columns
        // and rows.
        auto kind = [](std::vector<Row> rs, RowKind k) {
            for (Row &r : rs)
                r.kind = k;
            return rs;
        };
        auto withFlags = [&](auto change) {
            std::vector<Col> cs = cols;
            for (Col &c : cs)
                change(c);
            return cs;
        };

        // The row labels give the marker byte each row kind is written with.
        QTest::newRow("pending inserts (0D)") << cols << rows << Options{};
        QTest::newRow("committed rows (07)") << cols << kind(rows, RowKind::Original) << Options{};
        Options pad0;
        pad0.padBitsOne = false;
        QTest::newRow("07 rows, unused bits 0") << cols << kind(rows, RowKind::Original) << pad0;
        Options unassigned;
        unassigned.nullAsUnassigned = true;
        QTest::newRow("0D rows, NULL as never assigned") << cols << rows << unassigned;

        // Not nullable: every value present; the NULLs become 0 and "".
        std::vector<Row> full = rows;
        for (Row &r : full)
            for (size_t i = 0; i < r.values.size(); ++i)
                if (r.values[i].isNull())
                    r.values[i] = cols[i].type == I4 ? QVariant(0) : QVariant(QStringLiteral(""));
        const auto notNull = withFlags([](Col &c) { c.flags &= ~quint32(Nullable); });
        QTest::newRow("not nullable, 07") << notNull << kind(full, RowKind::Original) << Options{};
        QTest::newRow("not nullable, 0D") << notNull << full << Options{};
        // Drops the Nullable flag and sets MayBeNull in its place, leaving the other flag bits as
        // they are.
        QTest::newRow("may be null") << withFlags([](Col &c) { c.flags = (c.flags & ~quint32(Nullable)) | MayBeNull; })
                                     << kind(rows, RowKind::Original) << Options{};

        QTest::newRow("fixed-length texts (adChar, adWChar)")
            << withFlags([](Col &c) { if (c.type != I4) c.flags |= Fixed; }) << kind(rows, RowKind::Original) << Options{};
        QTest::newRow("wide texts as BSTR")
            << withFlags([](Col &c) { if (c.type == WSTR) { c.maxLength = 0xFFFFFFFF; c.flags = 0xA4; } }) << rows
            << Options{};
        QTest::newRow("long texts (adLongVarChar, adLongVarWChar)")
            << withFlags([](Col &c) { if (c.type != I4) c.flags |= Long; }) << rows << Options{};
        QTest::newRow("wide texts over 255 bytes")
            << withFlags([](Col &c) { if (c.type == WSTR) c.maxLength = 200; }) << rows << Options{};

        // Re-saved after an edit: originals, then the changes.
        std::vector<Row> changed = kind(rows, RowKind::Original);
        for (Row &r : changed)
            r.changes.assign(cols.size(), std::nullopt);
        // Row 0's field 5 was 7 and is changed to NULL, which matches the null in sampleRows only
        // if the change is applied.
        changed[0].values[5] = 7;
        changed[0].changes[5] = QVariant();   // set NULL
        changed[6].values[LfPrintText] = QStringLiteral("旧标题");
        changed[6].changes[LfPrintText] = QStringLiteral("进货单");
        changed[5].values[LfFontName] = QVariant();
        changed[5].changes[LfFontName] = QStringLiteral("宋体");
        // A change to the same value, 25, must leave the width as it is.
        changed[8].changes[LfWidth] = 25;   // the same value again
        for (int i : {0, 5, 6, 8})
            changed[size_t(i)].kind = RowKind::Changed;
        QTest::newRow("changed rows (07 + 0A)") << cols << changed << Options{};

        std::vector<Row> deleted = rows;
        // Two deleted rows are added, a copy of row 6 with id 99 at the front and a copy of row 1
        // at index 4. The reader must drop both and keep the ten live rows.
        deleted.insert(deleted.begin(), Row{RowKind::Deleted, rows[6].values, {}});
        deleted[0].values[0] = 99;
        deleted.insert(deleted.begin() + 4, Row{RowKind::Deleted, rows[1].values, {}});
        QTest::newRow("deleted rows (07 + 0C)") << cols << deleted << Options{};

        // The columns and every row's values are reversed together, so the reader has to match
        // fields by name rather than by position.
        std::vector<Col> reversed(cols.rbegin(), cols.rend());
        std::vector<Row> reversedRows = rows;
        for (Row &r : reversedRows)
            std::reverse(r.values.begin(), r.values.end());
        QTest::newRow("columns in another order") << reversed << reversedRows << Options{};

        std::vector<Col> extra = cols;
        // A text column is inserted at position 3 and an integer column appended, with values in
        // every row; the layout must ignore both.
        extra.insert(extra.begin() + 3, Col{QStringLiteral("remark"), WSTR, 50, 0x24});
        extra.push_back(Col{QStringLiteral("flag"), I4, 4, 0x14});
        std::vector<Row> extraRows = rows;
        for (Row &r : extraRows) {
            r.values.insert(r.values.begin() + 3, QStringLiteral("额外的列"));
            r.values.push_back(1);
        }
        QTest::newRow("unknown extra columns") << extra << extraRows << Options{};

        // Upper-cased names must still map to the layout fields.
        std::vector<Col> renamed = withFlags([](Col &c) { c.name = c.name.toUpper(); });
        QTest::newRow("field names in another case") << renamed << rows << Options{};

        Options query;
        query.tableDescriptor = true;
        QTest::newRow("query result: table descriptor, base columns")
            << withFlags([](Col &c) { c.baseInfo = true; }) << rows << query;
        Options odd;
        // Version 1, an element the reader does not know, a stated count of 3 rows for ten, and
        // two trailing zero bytes must all still yield the full layout.
        odd.versionMajor = 1;
        odd.unknownElement = true;
        odd.rowCount = 3;
        odd.trailing = QByteArray("\0\0", 2);
        QTest::newRow("version 1.0, unknown element, wrong row count, trailing bytes") << cols << rows << odd;
    }
    void variationsGiveTheSameLayout()
    {
        QFETCH(std::vector<TgBuild::Col>, cols);
        QFETCH(std::vector<TgBuild::Row>, rows);
        QFETCH(TgBuild::Options, options);
        // The file name only appears in error messages; a variation that decodes at all must match
        // sampleRows field for field.
        const Layout layout = decodeLayoutFile(TgBuild::build(cols, rows, options), QStringLiteral("XSD.rpt"));
        const Layout expected = expectedLayout(sampleRows());
        QCOMPARE(layout.rows.size(), expected.rows.size());
        for (size_t i = 0; i < layout.rows.size(); ++i)
            QCOMPARE(rowText(layout.rows[i]), rowText(expected.rows[i]));
        QVERIFY(layout == expected);
    }

    // What the layout record cannot hold is refused, naming the file and the field.
    void layoutReaderRefuses_data()
    {
        QTest::addColumn<std::vector<TgBuild::Col>>("cols");
        QTest::addColumn<std::vector<TgBuild::Row>>("rows");
        QTest::addColumn<QString>("expected");
        using namespace TgBuild;
        const std::vector<Row> rows = sampleRows();

        std::vector<Col> intParent = layoutCols();
        // An integer Parent column cannot fill the text field, even though every value is present.
        intParent[LfParent] = Col{QStringLiteral("Parent"), I4, 4, 0x34};
        std::vector<Row> intRows = rows;
        for (Row &r : intRows)
            r.values[LfParent] = 1;
        QTest::newRow("Parent as a number") << intParent << intRows << QStringLiteral("“Parent”的类型不对");

        std::vector<Col> wide = layoutCols();
        wide[LfPrintText].maxLength = 200;
        std::vector<Row> longText = rows;
        // The widened column can hold 121 characters, but the layout field allows 120.
        longText[6].values[LfPrintText] = QStringLiteral("长").repeated(121);
        QTest::newRow("printText over 120 characters") << wide << longText << QStringLiteral("“printText”的内容超过 120 个字符");

        std::vector<Col> wideParent = layoutCols();
        wideParent[LfParent].maxLength = 20;
        std::vector<Row> longParent = rows;
        // Six two-byte characters exceed the ten bytes the field allows, even though the column is
        // declared twenty wide.
        longParent[6].values[LfParent] = QStringLiteral("页头页头页头");
        QTest::newRow("Parent over 10 bytes") << wideParent << longParent << QStringLiteral("“Parent”的内容“页头页头页头”超过 10 个字节");

        // Dropping the first row removes id 0, the page row.
        std::vector<Row> noPage(rows.begin() + 1, rows.end());
        QTest::newRow("no page row") << layoutCols() << noPage << QStringLiteral("缺少页面或区域记录（编号 0）");

        std::vector<Row> noIds = rows;
        std::vector<Col> noIdCols = layoutCols();
        // Without an id column every row reads id 0, so ids 1 to 5 are the ones reported missing.
        noIdCols[LfId].name = QStringLiteral("ident");
        QTest::newRow("no id field: every id reads as 0") << noIdCols << noIds << QStringLiteral("（编号 1、2、3、4、5）");
    }
    void layoutReaderRefuses()
    {
        QFETCH(std::vector<TgBuild::Col>, cols);
        QFETCH(std::vector<TgBuild::Row>, rows);
        QFETCH(QString, expected);
        const QByteArray bytes = TgBuild::build(cols, rows);
        // The bytes must first read as a valid ADTG file, so each refusal comes from the layout
        // rules and not from the codec.
        QVERIFY(!Adtg::read(bytes).rows.empty());   // the file itself is sound
        try {
            // A path with folders checks that the message carries the whole path given.
            decodeLayoutFile(bytes, QStringLiteral("/books/SETOFX/DBD.rpt"));
            QFAIL("refusal expected");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("/books/SETOFX/DBD.rpt")) && e.message().contains(expected),
                     qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TstAdtgFile)
#include "tst_adtgfile.moc"
