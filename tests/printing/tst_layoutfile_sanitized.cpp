// Damaged layout files, read by the codec built with AddressSanitizer and
// UBSan: every case ends in a clean error (or a readable layout), never a
// crash, a read past the end or an allocation from an unchecked length.
#include "AdtgBuilder.h"
#include "AdtgFile.h"
#include "DbError.h"
#include "LayoutTestRows.h"
#include "PrintLayout.h"
#include "TestFiles.h"

#include <QDir>
#include <QTest>
#include <QtEndian>
#include <random>

namespace {

QString fixtureDir()
{
    // sampleFiles reads every *.adtg file in this directory, and samplesRead expects 19 of them.
    return qEnvironmentVariable("MH_FIXTURES") + QStringLiteral("/adtg");
}

// A layout file as ours are written.
QByteArray ourLayoutFile()
{
    Layout l;
    // Row 0 is the page row, with a 210 × 297 size and a printer name in its text.
    l.rows.push_back(makeRow(0, QStringLiteral("旋转横打"), QStringLiteral("Page"), 210, 297, QStringLiteral("未知打印机")));
    for (int id = 1; id <= 5; ++id)
        l.rows.push_back(makeRow(id, QStringLiteral("Page"), QStringLiteral("Section"), 0, 10 + id, {}));
    // A 120-character text, so the file holds a text length well past a few bytes.
    l.rows.push_back(makeRow(6, QStringLiteral("Header"), QStringLiteral("LabelText"), 0, 0, QString(120, u'进')));
    l.rows.push_back(makeRow(7, QStringLiteral("Before"), QStringLiteral("ValueText"), 0, 0, QStringLiteral("[日期]")));
    l.rows.push_back(makeRow(8, QStringLiteral("Grid"), QStringLiteral("Column"), 25, 1, QStringLiteral("[货号]")));
    // The name given is the one the encoder writes for this layout.
    return encodeLayoutFile(l, QStringLiteral("ours.rpt"));
}

// The same kind of layout in the other framings: committed, changed and
// deleted rows, fixed-length ANSI texts, wide texts as BSTR, NULLs.
QByteArray otherWritersFile()
{
    using namespace TgBuild;
    std::vector<Col> cols = layoutCols();
    // The parent column becomes fixed length, and the print text is given the same unlimited
    // length and flags that oneText uses for its 4-byte-length case.
    cols[LfParent].flags |= Fixed;
    cols[LfPrintText].maxLength = 0xFFFFFFFF;
    cols[LfPrintText].flags = 0xA4;
    // N is a null QVariant, so each cell given it is written as NULL.
    const QVariant N;
    std::vector<Row> rows;
    // A deleted row, and then one row of each of the other kinds: original, inserted and changed.
    rows.push_back({RowKind::Deleted, {9, QStringLiteral("Header"), QStringLiteral("LabelText"), N, N, 1, 1, N, N,
                                       QStringLiteral("旧"), N}, {}});
    rows.push_back({RowKind::Original, {0, QStringLiteral("正常直打"), QStringLiteral("Page"), 210, 297, N, N, N, N,
                                        QStringLiteral("未知打印机"), QStringLiteral("喷墨或激光")}, {}});
    for (int id = 1; id <= 5; ++id)
        rows.push_back({RowKind::Inserted, {id, QStringLiteral("Page"), QStringLiteral("Section"), N, 12, N, N, N, N,
                                            N, N}, {}});
    Row changed{RowKind::Changed, {6, QStringLiteral("Header"), QStringLiteral("LabelText"), N, N, 3, 4,
                                   QStringLiteral("宋体"), 20, QStringLiteral("[货品]"), N}, {}};
    // One optional entry per column. Only print text and left are given, and left is given as
    // NULL.
    changed.changes.assign(cols.size(), std::nullopt);
    changed.changes[LfPrintText] = QStringLiteral("[商品]");
    changed.changes[LfLeft] = QVariant();
    rows.push_back(changed);
    return build(cols, rows);
}

// The codec's own answer and the layout reader's: empty when read, else the
// message. Any other exception fails the test; a crash or a bad read stops
// it under the sanitizers.
// Reads from a copy of exactly the file's size, so the sanitizer flags a
// read of even one byte past the end.
QString recordSetError(QByteArrayView bytes)
{
    // The caller's view may point into a larger buffer; in everyTruncationIsAnError it is a prefix
    // of a whole file. Without this copy, a read past the view's end would stay inside valid
    // memory, and the sanitizer would not see it.
    const std::vector<char> exact(bytes.begin(), bytes.end());
    try {
        Adtg::read(QByteArrayView(exact.data(), qsizetype(exact.size())));
        return {};
    } catch (const Adtg::AdtgError &e) {
        // An empty message becomes a text starting with '(', which the tests reject.
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
}

QString layoutError(QByteArrayView bytes)
{
    const std::vector<char> exact(bytes.begin(), bytes.end());
    try {
        // The path is given so that error messages can name the file.
        decodeLayoutFile(QByteArrayView(exact.data(), qsizetype(exact.size())), QStringLiteral("/books/SETOFA/JHD.rpt"));
        return {};
    } catch (const DbError &e) {
        if (!e.message().contains(QStringLiteral("/books/SETOFA/JHD.rpt")))
            return QStringLiteral("(message does not name the file) ") + e.message();
        return e.message();
    }
}

QList<QByteArray> sampleFiles()
{
    // The two built files come first, followed by the fixture files sorted by name.
    QList<QByteArray> files = {ourLayoutFile(), otherWritersFile()};
    const QDir dir(fixtureDir());
    for (const QString &f : dir.entryList({QStringLiteral("*.adtg")}, QDir::Files, QDir::Name))
        files << readFileBytes(dir.filePath(f));
    return files;
}

QByteArray patched(QByteArray bytes, qsizetype at, QByteArrayView with)
{
    // Overwrites with.size() bytes at the offset, so the file keeps its length.
    bytes.replace(at, with.size(), with.toByteArray());
    return bytes;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    // Writes v as little-endian, the byte order the patched fields use, whatever the host's order.
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Drops the reader's warnings about odd but readable files for the life of
// the object: damaged files give thousands.
class QuietWarnings {
public:
    // Keeps the handler it replaces and puts it back in the destructor. The pointer is static, so
    // only one instance should live at a time.
    QuietWarnings() { s_previous = qInstallMessageHandler(&drop); }
    ~QuietWarnings() { qInstallMessageHandler(s_previous); }
    QuietWarnings(const QuietWarnings &) = delete;
    QuietWarnings &operator=(const QuietWarnings &) = delete;

private:
    static void drop(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Drops warning messages only; other message types go on to the previous handler when
        // there is one.
        if (type != QtWarningMsg && s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

}  // namespace

class TstLayoutFileSanitized : public QObject {
    Q_OBJECT
private slots:
    void samplesRead()
    {
        // The two files built above plus the 19 fixture files.
        QCOMPARE(sampleFiles().size(), 2 + 19);
        QCOMPARE(layoutError(ourLayoutFile()), QString());
        QCOMPARE(layoutError(otherWritersFile()), QString());
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        using namespace TgBuild;
        const QByteArray ours = ourLayoutFile();
        // Offset of the first column element in ours. The rows patch relative to it: +1 is the
        // element size, +6 the ordinal, +8 the name length and +14 the type.
        const qsizetype firstColumn = 270;

        // Each row gives the file bytes and a fragment that the error message must contain.
        QTest::newRow("empty") << QByteArray() << "文件是空的";
        QTest::newRow("one byte") << QByteArray("\x01", 1) << "文件不完整";
        QTest::newRow("not a tablegram") << QByteArray("MZ\x90\x00", 4) << "缺少文件头";
        QTest::newRow("wrong signature") << patched(ours, 2, "TX!") << "“TG!”";
        QTest::newRow("header size too small") << patched(ours, 1, "\x03") << "文件头长度";
        QTest::newRow("big-endian") << patched(ours, 7, "\x01") << "大端";
        QTest::newRow("ADO's XML format") << QByteArray("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1'>") << "XML";
        QTest::newRow("UTF-8 text") << QByteArray("\xEF\xBB\xBF<xml") << "XML";
        QTest::newRow("element size past the end") << patched(ours, firstColumn + 1, le16(0xFFFF)) << "文件不完整";
        QTest::newRow("name length past the element")
            << patched(ours, firstColumn + 8, le16(0x7FFF)) << "文件不完整";
        QTest::newRow("column count does not match") << patched(ours, 61, le16(0xFFFF)) << "声明 65535 个字段";
        QTest::newRow("unknown column type") << patched(ours, firstColumn + 14, le16(0x0099)) << "类型 0x0099";
        QTest::newRow("chapter column") << patched(ours, firstColumn + 14, le16(0x0088)) << "分层";
        QTest::newRow("ordinal out of order") << patched(ours, firstColumn + 6, le16(2)) << "序号 2 不连续";
        QTest::newRow("child rows") << patched(ours, firstColumn, "\x80") << "分层";
        QTest::newRow("two unknown elements") << patched(patched(ours, 37, "\x33"), 143, "\x34") << "无法识别";
        // chopped(1) drops the last byte, the end token. The next row instead replaces that byte
        // with 0x0B.
        QTest::newRow("end token missing") << ours.chopped(1) << "缺少结束标记";
        QTest::newRow("unknown row token") << patched(ours, ours.size() - 1, "\x0B") << "记录标记 0x0B";

        // One wide text column, one row "ab": the last bytes are the length and the value.
        auto oneText = [](quint32 maxLength, quint32 flags) {
            // A single WSTR column and a single inserted row holding "ab".
            return build({Col{QStringLiteral("printText"), WSTR, maxLength, flags}},
                         {Row{RowKind::Inserted, {QStringLiteral("ab")}, {}}});
        };
        const QByteArray bstr = oneText(0xFFFFFFFF, 0xA4);
        // The last 9 bytes are a 4-byte length, "ab" as 4 bytes of UTF-16 and the 1-byte end
        // token, so size − 9 is where the length starts.
        QTest::newRow("4-byte length past the end") << patched(bstr, bstr.size() - 9, le32(0xFFFFFFF0)) << "文件不完整";
        QTest::newRow("4-byte length of 2 GB") << patched(bstr, bstr.size() - 9, le32(0x7FFFFFFF)) << "文件不完整";
        const QByteArray shortText = oneText(10, 0x24);
        // With a 1-byte length, the tail is length (1) + value (4) + end token (1) = 6 bytes.
        QTest::newRow("1-byte length past the end") << patched(shortText, shortText.size() - 6, "\xFF") << "文件不完整";
        // A length of 3 cannot hold a whole number of 2-byte characters.
        QTest::newRow("odd wide-text length") << patched(shortText, shortText.size() - 6, "\x03") << "不是偶数";

        QTest::newRow("no columns") << build({}, {}) << "没有字段";
        // "id" and "ID" clash, so names are compared without regard to case.
        QTest::newRow("same name twice")
            << build({Col{QStringLiteral("id")}, Col{QStringLiteral("ID")}}, {}) << "“ID”重复";
        // One column more than the limit. Each gets a distinct number as its name so that the
        // duplicate check does not refuse the file first.
        std::vector<Col> many(Adtg::MaxColumns + 1, Col{});
        for (size_t i = 0; i < many.size(); ++i)
            many[i].name = QString::number(i);
        QTest::newRow("huge column count") << build(many, {}) << "超过 4096 个";
        // One row more than the limit; each row holds id 1.
        std::vector<Row> rows(Adtg::MaxRows + 1, Row{RowKind::Original, {1}, {}});
        QTest::newRow("huge row count") << build({Col{QStringLiteral("id"), I4, 4, 0x14}}, rows) << "超过 100000 条";
        // One byte more than the size limit; the message must state that limit.
        QTest::newRow("over 4 MB") << QByteArray(Adtg::MaxFileSize + 1, '\x01') << "超过 4194304 字节";

        std::vector<Row> noPage;
        // Five section rows and no row with id 0, which is the page row in ourLayoutFile.
        for (int id = 1; id <= 5; ++id)
            noPage.push_back(Row{RowKind::Inserted, {id, QStringLiteral("Page"), QStringLiteral("Section"), 0, 5, 0, 0,
                                                     QString(), 0, QString(), QString()}, {}});
        QTest::newRow("no row 0") << build(layoutCols(), noPage) << "编号 0";
    }
    void badFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString error = layoutError(bytes);
        QVERIFY2(error.contains(message), qPrintable(error));
        // Rejects the helpers' '(' markers: an empty codec message, or a message that does not
        // name the file.
        QVERIFY(!error.startsWith(u'('));
    }

    // A file cut anywhere lacks its end token: always an error.
    void everyTruncationIsAnError()
    {
        QuietWarnings quiet;
        int cases = 0;
        for (const QByteArray &file : sampleFiles()) {
            // Every prefix from 0 to size − 1 bytes. The whole file itself is never tried here.
            for (qsizetype n = 0; n < file.size(); ++n) {
                const QByteArrayView cut(file.constData(), n);
                const QString error = recordSetError(cut);
                // The codec must refuse each prefix.
                QVERIFY2(!error.isEmpty(), qPrintable(QStringLiteral("cut at %1 read").arg(n)));
                // The layout reader's message must name the file.
                QVERIFY(!layoutError(cut).startsWith(u'('));
                ++cases;
            }
        }
        // Guards against the loop running over too few files or bytes.
        QVERIFY(cases > 5000);
    }

    // Every byte of the two layout files raised by one and by 0xFF: each
    // size, length, count, map and token in turn.
    void everyByteRaised()
    {
        QuietWarnings quiet;
        int refused = 0, read = 0;
        for (const QByteArray &file : {ourLayoutFile(), otherWritersFile()}) {
            for (qsizetype i = 0; i < file.size(); ++i) {
                for (int delta : {1, 0xFF}) {
                    QByteArray changed = file;
                    // quint8 addition wraps, so adding 0xFF lowers the byte by one: 0x10 becomes
                    // 0x0F, and 0x00 becomes 0xFF.
                    changed[i] = char(quint8(changed[i]) + delta);
                    const QString error = layoutError(changed);
                    QVERIFY2(!error.startsWith(u'('), qPrintable(error));
                    // A changed file may still be readable; each outcome is counted.
                    ++(error.isEmpty() ? read : refused);
                }
            }
        }
        // Both outcomes must occur across all the changes.
        QVERIFY(refused > 0 && read > 0);
    }

    // A seeded run of byte flips over the samples.
    void seededByteFlips()
    {
        QuietWarnings quiet;
        // A fixed seed, so a failing run repeats exactly.
        std::mt19937 rng(20240522);
        const QList<QByteArray> files = sampleFiles();
        int runs = 0;
        for (int round = 0; round < 300; ++round) {
            for (const QByteArray &file : files) {
                QByteArray changed = file;
                // Between 1 and 4 flips per file.
                const int flips = 1 + int(rng() % 4);
                for (int k = 0; k < flips; ++k)
                    changed[qsizetype(rng() % quint32(changed.size()))] ^= char(1 + rng() % 255);
                // The result is ignored; only a sanitizer report or a crash counts here.
                recordSetError(changed);
                const QString error = layoutError(changed);
                QVERIFY2(!error.startsWith(u'('), qPrintable(error));
                ++runs;
            }
        }
        // Every round reached every file; no iteration returned early.
        QCOMPARE(runs, 300 * files.size());
    }
};

QTEST_GUILESS_MAIN(TstLayoutFileSanitized)
#include "tst_layoutfile_sanitized.moc"
