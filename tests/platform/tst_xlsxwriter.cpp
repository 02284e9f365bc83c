// The .xlsx writer: a sheet model written and read back by the program's own
// reader and, as an outside check, by openpyxl.
#include "ExcelBook.h"
#include "OpenpyxlView.h"
#include "TestFiles.h"
#include "XlsxWriter.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Encodes a small red 8 by 6 image as PNG in memory, giving the tests picture bytes that can be
// embedded, unlike the plain text bytes used as a bad picture further down.
QByteArray pngBytes()
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

}  // namespace

// Every test writes into m_dir, a temporary folder removed with its contents by QTemporaryDir; the
// file names differ per test, and failedWriteLeavesOldFile counts names in that folder.
class TestXlsxWriter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // One sheet holding each kind of value: header text in row 0; row 1 has text with leading
    // zeros, a fraction, a bool, a date, a leap-day date-time, a negative integer and text
    // starting with an apostrophe; row 2 has text with a line break.
    static ExcelSheetModel sampleSheet()
    {
        ExcelSheetModel s(QStringLiteral("货品"));
        s.setValue(0, 0, QStringLiteral("货号"));
        s.setValue(0, 1, QStringLiteral("数量"));
        // Given as text, so the reader below must return it as Text with its leading zeros rather
        // than as the number 12.
        s.setValue(1, 0, QStringLiteral("0012"));
        s.setValue(1, 1, 3.5);
        s.setValue(1, 2, true);
        s.setValue(1, 3, QDate(2024, 1, 5));
        s.setValue(1, 4, QDateTime(QDate(2024, 2, 29), QTime(13, 30, 5)));
        s.setValue(1, 5, qint64(-12));
        s.setValue(1, 6, QStringLiteral("'A01"));   // an apostrophe the data holds stays
        s.setValue(2, 0, QStringLiteral("第二行\n换行"));
        return s;
    }

private slots:
    // Round trip through ExcelBook::open: the sheet name and each value of sampleSheet must come
    // back with its type, apart from the integer.
    void readBackByOwnReader()
    {
        const QString path = m_dir.filePath(QStringLiteral("own.xlsx"));
        WriteXlsxFile(path, {sampleSheet()});
        const ExcelBook book = ExcelBook::open(path);
        QCOMPARE(book.sheets.size(), 1);
        const ExcelSheet &s = book.sheets.at(0);
        QCOMPARE(s.name, QStringLiteral("货品"));
        QCOMPARE(s.cell(1, 0).kind, ExcelCellKind::Text);
        QCOMPARE(s.cell(1, 0).text(), QStringLiteral("0012"));
        QCOMPARE(s.cell(1, 1).value, QVariant(3.5));
        QCOMPARE(s.cell(1, 2).value, QVariant(true));
        QCOMPARE(s.cell(1, 3).value, QVariant(QDate(2024, 1, 5)));
        QCOMPARE(s.cell(1, 4).value, QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 30, 5))));
        // The qint64 -12 comes back as the double -12.0, so integers are compared as numbers and
        // not by their type.
        QCOMPARE(s.cell(1, 5).value, QVariant(-12.0));
        QCOMPARE(s.cell(1, 6).text(), QStringLiteral("'A01"));
        QCOMPARE(s.cell(2, 0).text(), QStringLiteral("第二行\n换行"));
    }

    // The sample sheet with a width for column A, a height for row 2 and a picture at row 1,
    // column 0, checked through openpyxl's view, where each cell is a JSON array of kind, value
    // and, for dates, the number format.
    void readBackByOpenpyxl()
    {
        const QString path = m_dir.filePath(QStringLiteral("outside.xlsx"));
        ExcelSheetModel s = sampleSheet();
        s.setColumnWidth(0, 20);
        s.setRowHeight(1, 45);
        s.addPicture({1, 0, pngBytes()});
        WriteXlsxFile(path, {s});
        const QJsonObject o = openpyxlView(path);
        // An "error" key means the outside reader could not load the file; its text becomes the
        // failure message.
        QVERIFY2(!o.contains(QStringLiteral("error")), qPrintable(o.value(QStringLiteral("error")).toString()));
        QCOMPARE(o.value(QStringLiteral("sheet")).toString(), QStringLiteral("货品"));
        const auto cell = [&](const char *ref) { return openpyxlCell(o, ref); };
        QCOMPARE(cell("A2"), QStringLiteral("[\"text\",\"0012\"]"));
        QCOMPARE(cell("B2"), QStringLiteral("[\"number\",3.5]"));
        QCOMPARE(cell("C2"), QStringLiteral("[\"bool\",true]"));
        // A plain QDate is stored as a date-time at midnight with a date-only format, while the
        // QDateTime in E2 gets a format with time.
        QCOMPARE(cell("D2"), QStringLiteral("[\"datetime\",\"2024-01-05T00:00:00\",\"yyyy-mm-dd\"]"));
        QCOMPARE(cell("E2"), QStringLiteral("[\"datetime\",\"2024-02-29T13:30:05\",\"yyyy-mm-dd hh:mm:ss\"]"));
        QCOMPARE(cell("G2"), QStringLiteral("[\"text\",\"'A01\"]"));
        QCOMPARE(o.value(QStringLiteral("pictures")).toArray().size(), 1);
        // The anchor comes back as [row, column], matching the {1, 0} given to addPicture.
        QCOMPARE(QJsonDocument(o.value(QStringLiteral("pictures")).toArray().at(0).toArray()).toJson(QJsonDocument::Compact),
                 QByteArray("[1,0]"));
        // The width is accepted within 1 of the requested 20, while the row height must equal 45
        // exactly.
        QVERIFY(qAbs(o.value(QStringLiteral("widthA")).toDouble() - 20) < 1);
        QCOMPARE(o.value(QStringLiteral("height2")).toDouble(), 45.0);
    }

    // The model is written again after a picture column was put in front.
    void insertColumnAndWriteAgain()
    {
        // Inserting column 0 moves the values, the set width and the picture one column right:
        // "0012" to column 1, width 12 from column 1 to 2, the picture from column 1 to 2. The new
        // column 1 held no width before, reported as -1.
        ExcelSheetModel s = sampleSheet();
        s.setColumnWidth(1, 12);
        s.addPicture({1, 1, pngBytes()});
        s.insertColumn(0);
        QCOMPARE(s.value(1, 0), QVariant());
        QCOMPARE(s.value(1, 1), QVariant(QStringLiteral("0012")));
        QCOMPARE(s.columnWidth(2), 12.0);
        QCOMPARE(s.columnWidth(1), -1.0);
        QCOMPARE(s.pictures().at(0).column, 2);
        s.setValue(1, 0, QStringLiteral("无图"));
        const QString path = m_dir.filePath(QStringLiteral("again.xlsx"));
        // The unchanged sample goes to the same path first, so the second write must replace a
        // file whose column 0 of row 1 still holds "0012".
        WriteXlsxFile(path, {sampleSheet()});
        WriteXlsxFile(path, {s});
        const ExcelBook book = ExcelBook::open(path);
        QCOMPARE(book.sheets.at(0).cell(1, 0).text(), QStringLiteral("无图"));
        QCOMPARE(book.sheets.at(0).cell(1, 1).text(), QStringLiteral("0012"));
        QCOMPARE(book.sheets.at(0).cell(0, 1).text(), QStringLiteral("货号"));
    }

    // A picture whose bytes are no image makes the write throw ExcelError. The earlier file must
    // keep its digest, and no second file with keep.xlsx in its name, hidden ones included, may
    // remain in the folder.
    void failedWriteLeavesOldFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("keep.xlsx"));
        WriteXlsxFile(path, {sampleSheet()});
        // Group read is added here so that the check after the successful rewrite can tell these
        // exact permissions were kept.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const QByteArray before = fileDigest(path);
        ExcelSheetModel bad;
        bad.addPicture({0, 0, QByteArray("not a picture")});
        QVERIFY_THROWS_EXCEPTION(ExcelError, WriteXlsxFile(path, {bad}));
        QCOMPARE(fileDigest(path), before);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("keep.xlsx")).size(), 1);
        // A successful rewrite keeps the file's permissions.
        WriteXlsxFile(path, {sampleSheet()});
        const QFile::Permissions p = QFile::permissions(path);
        QVERIFY(p.testFlag(QFile::ReadGroup));
        QVERIFY(!p.testFlag(QFile::ReadOther));
    }

    // A path through folders that do not exist must throw ExcelError with the given text in its
    // message and leave no file; QFAIL catches a write that returns normally.
    void unwritableFolder()
    {
        const QString path = m_dir.filePath(QStringLiteral("no/such/folder/x.xlsx"));
        try {
            WriteXlsxFile(path, {sampleSheet()});
            QFAIL("no error");
        } catch (const ExcelError &e) {
            QVERIFY(e.message().contains(QStringLiteral("无法写入文件")));
        }
        QVERIFY(!QFile::exists(path));
    }
};

// Runs the tests with a core application only, no GUI application object.
QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"
