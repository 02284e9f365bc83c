/*
 * Tests how goods pictures are found, sized, shown and pasted into exported workbooks. Each test
 * gets a fresh temporary program folder, whose images and data/images subfolders hold the
 * pictures. The export tests first write a plain goods workbook with ExportGridToExcel and then
 * let PasteCargoImage insert a picture column. They check the result two ways: cell text is read
 * through the openpyxl view, while anchors, row heights and column widths are matched straight out
 * of the package XML.
 */
#include "CargoImageExport.h"
#include "CargoPicture.h"
#include "ExcelBook.h"
#include "MessageSink.h"
#include "ModPicture.h"
#include "OpenpyxlView.h"
#include "TavuFunctionsExport.h"
#include "TempProgramDir.h"
#include "ZipPackage.h"
#include "common/MemoryDataset.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// Makes the parent folder first, because the test rows put pictures in images/, data/images/ or
// deeper folders that do not exist yet. A QVERIFY failure here only returns from this helper; the
// test itself goes on.
void writeJpeg(const QString &path, int w, int h)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path, "JPEG"));
}

// Anchors of the pictures in the first sheet's drawing: "row,col cx x cy" in EMU.
QStringList drawingAnchors(ZipPackage &zip)
{
    // A workbook with no picture has no drawing part, so no anchors is the answer rather than a
    // read error.
    if (!zip.contains(QStringLiteral("xl/drawings/drawing1.xml")))
        return {};
    const QString xml = QString::fromUtf8(zip.read(QStringLiteral("xl/drawings/drawing1.xml")));
    // The match runs non-greedily from each from-element to the next extent, so it pairs every
    // anchor with its own size. The column comes first in the XML, but the output puts the row
    // first, for example "1,0 762000x508000".
    static const QRegularExpression anchor(QStringLiteral(
        R"re(<xdr:from><xdr:col>(\d+)</xdr:col>.*?<xdr:row>(\d+)</xdr:row>.*?<a:ext cx="(\d+)" cy="(\d+)")re"));
    QStringList out;
    for (auto it = anchor.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        out << QStringLiteral("%1,%2 %3x%4").arg(m.captured(2), m.captured(1), m.captured(3), m.captured(4));
    }
    return out;
}

// Heights of rows that have one, "row=points" (1-based as the sheet writes them).
QStringList rowHeights(ZipPackage &zip)
{
    const QString xml = QString::fromUtf8(zip.read(QStringLiteral("xl/worksheets/sheet1.xml")));
    // Only rows that carry an ht attribute match, so rows left at the default height are not
    // listed at all.
    static const QRegularExpression row(QStringLiteral(R"re(<row r="(\d+)"[^>]*\sht="([0-9.]+)")re"));
    QStringList out;
    for (auto it = row.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        out << m.captured(1) + QLatin1Char('=') + m.captured(2);
    }
    return out;
}

// -1 means the sheet has no col element for column A alone, which keeps the width checks from
// reading a missing width as zero.
double columnAWidth(ZipPackage &zip)
{
    const QString xml = QString::fromUtf8(zip.read(QStringLiteral("xl/worksheets/sheet1.xml")));
    const auto m = QRegularExpression(QStringLiteral(R"re(<col min="1" max="1" width="([0-9.]+)")re")).match(xml);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

}  // namespace

// The program folder is made again before every test and dropped after it, so pictures or
// workbooks from one data row never reach the next.
class TstCargoPicture : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program;

    QString images(const QString &name) const { return program->file(QStringLiteral("images/") + name); }

    // A goods register of the given codes exported to a workbook in the program folder.
    QString exportCodes(const QStringList &codes, Dataset &ds)
    {
        // Each code becomes a row of code and "名称" plus the code, and these fill a two-column
        // in-memory register. The excelUsed flag is written by the export but never read here.
        QList<QVariantList> rows;
        for (const QString &c : codes)
            rows << QVariantList{c, QStringLiteral("名称") + c};
        makeMemoryDataset(ds, {{QStringLiteral("cargo"), DbType::Text, 20}, {QStringLiteral("cgName"), DbType::Text, 30}}, rows);
        const QString file = program->file(QStringLiteral("goods.xlsx"));
        bool excelUsed = false;
        ExportGridToExcel(file, QString(), excelUsed, ds, columnsOf(ds));
        return file;
    }

private slots:
    // FindCargoPicture and ShowCargoPicture look in the program folder, so that folder must exist
    // before any picture is written.
    void init() { program = std::make_unique<TempProgramDir>(); }
    void cleanup() { program.reset(); }

    // Three kinds of row. A .jpeg file wins over a .jpg file; the data folder is searched only
    // when asked; any code holding a slash, a backslash or two dots in a row is refused, even when
    // a file with that name exists.
    void lookup_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("dataFolder");
        QTest::addColumn<QString>("found");   // relative to the program folder
        QTest::newRow("only .jpg") << QStringList{"images/A01.jpg"} << "A01" << false << "images/A01.jpg";
        QTest::newRow(".jpeg first") << QStringList{"images/A01.jpg", "images/A01.jpeg"} << "A01" << false << "images/A01.jpeg";
        QTest::newRow("neither") << QStringList{"images/B01.jpg"} << "A01" << false << "";
        QTest::newRow("data folder for the export") << QStringList{"data/images/A01.jpg"} << "A01" << true << "data/images/A01.jpg";
        QTest::newRow("data folder not for the window") << QStringList{"data/images/A01.jpg"} << "A01" << false << "";
        QTest::newRow("slash") << QStringList{"images/x/A01.jpg"} << "x/A01" << false << "";
        QTest::newRow("backslash") << QStringList{"images/A01.jpg"} << "x\\..\\A01" << false << "";
        QTest::newRow("climbing") << QStringList{"A01.jpg"} << "../A01" << false << "";
        QTest::newRow("two dots inside") << QStringList{"images/a..b.jpg"} << "a..b" << false << "";
    }
    void lookup()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, code);
        QFETCH(bool, dataFolder);
        QFETCH(QString, found);
        for (const QString &f : present)
            writeJpeg(program->file(f), 8, 8);
        // An empty expectation means no file is found, and the function returns a null string
        // rather than a path.
        QCOMPARE(FindCargoPicture(code, dataFolder), found.isEmpty() ? QString() : program->file(found));
    }

    // The screen here is 1920x1080, so the limit is two thirds of it, 1280x720. For a wide photo
    // of 3000x2000 the height bounds the scale, 720/2000 = 0.36, giving 1080x720. A panorama of
    // 6000x1000 scales by 1280/6000, giving 1280x213. Pictures already inside the limit keep their
    // size.
    void fit_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("wide photo, wide screen") << QSize(3000, 2000) << QSize(1920, 1080) << QSize(1080, 720);
        QTest::newRow("small keeps its size") << QSize(400, 300) << QSize(1920, 1080) << QSize(400, 300);
        QTest::newRow("width at two thirds is not smaller") << QSize(1280, 100) << QSize(1920, 1080) << QSize(1280, 100);
        QTest::newRow("height at two thirds") << QSize(100, 720) << QSize(1920, 1080) << QSize(100, 720);
        QTest::newRow("tall") << QSize(1000, 3000) << QSize(1920, 1080) << QSize(240, 720);
        QTest::newRow("panorama") << QSize(6000, 1000) << QSize(1920, 1080) << QSize(1280, 213);
    }
    void fit()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, screen);
        QFETCH(QSize, shown);
        QCOMPARE(FitCargoPicture(picture, screen), shown);
    }

    void showFound()
    {
        // At 120x90 the picture is well under two thirds of any normal screen, so it should be
        // shown at its own size.
        writeJpeg(images(QStringLiteral("A01.jpg")), 120, 90);
        ScriptedMessageSink sink;
        ShowCargoPicture(QStringLiteral("A01"), QStringLiteral("货号"));
        QVERIFY(sink.log.isEmpty());
        TFrmModPicture *w = nullptr;
        // ShowCargoPicture returns nothing, so the window is found among the top-level widgets.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TFrmModPicture *>(top))
                w = p;
        QVERIFY(w);
        QCOMPARE(w->LblCargo->text(), QStringLiteral("A01"));
        QCOMPARE(w->ImgCargo->size(), QSize(120, 90));
        QVERIFY(w->isVisible() && !w->isModal());
        w->close();
        // Closing only schedules deletion. Posting the deferred deletes removes the window before
        // the next test looks at the top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void showMissing()
    {
        ScriptedMessageSink sink;
        ShowCargoPicture(QStringLiteral("A01"), QStringLiteral("款号"));
        // The message gives the default folder in native separators, without its trailing
        // separator, and the file name it wanted. The code is labelled with the caller's column
        // title, here 款号.
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("默认图片文件夹：　　%1\r款号同名图片文件：　A01.jpg\r没有找到，无法显示。")
                                               .arg(QDir::toNativeSeparators(images(QString())).chopped(1))});
    }

    // A01 twice, B02 without a picture, A01 again: pictures at the first A01 and
    // after B02, "同上" below the first, "无图" for B02.
    void exportPictures()
    {
        writeJpeg(images(QStringLiteral("A01.jpeg")), 300, 200);
        Dataset ds;
        const QString file = exportCodes({"A01", "A01", "B02", "A01"}, ds);
        // The workbook's grid moves one column to the right, so column A is the new picture
        // column. The header therefore sits in B1 and each name in column C.
        PasteCargoImage(file, 1, 2, 5, 60);
        const QJsonObject view = openpyxlView(file);
        QVERIFY2(!view.contains(QStringLiteral("error")), qPrintable(view.value(QStringLiteral("error")).toString()));
        QCOMPARE(openpyxlCell(view, "B1"), QStringLiteral(R"(["text","cargo"])"));
        QCOMPARE(openpyxlCell(view, "A2"), QStringLiteral("[]"));
        QCOMPARE(openpyxlCell(view, "A3"), QStringLiteral(R"(["text","同上"])"));
        QCOMPARE(openpyxlCell(view, "A4"), QStringLiteral(R"(["text","无图"])"));
        QCOMPARE(openpyxlCell(view, "A5"), QStringLiteral("[]"));
        QCOMPARE(openpyxlCell(view, "B5"), QStringLiteral(R"(["text","A01"])"));
        QCOMPARE(openpyxlCell(view, "C2"), QStringLiteral(R"(["text","名称A01"])"));

        ExcelLimits limits;
        ZipPackage zip(file, limits);
        // 60 points wide (60 x 12700 EMU), 40 high; each later row as high as the picture column is wide.
        QCOMPARE(drawingAnchors(zip), (QStringList{"1,0 762000x508000", "4,0 762000x508000"}));
        // A 300x200 picture at 60 points wide is 40 points high, so rows 2 and 5 get height 40.
        // Rows 3 and 4 hold only text.
        QCOMPARE(rowHeights(zip), (QStringList{"2=40", "3=60", "4=60", "5=40"}));
        // The first tenth of a character that reaches 60 points (80 pixels); the file keeps
        // widths with the cell padding, 7 pixels a character.
        QCOMPARE(qRound(columnAWidth(zip) * 7), 80);
        // The export also leaves this bitmap in the program folder, and the test checks that it is
        // there.
        QVERIFY(QFileInfo(program->file(QStringLiteral("MuheExLogoImg.bmp"))).isFile());
    }

    void exportWithoutAnyPicture()
    {
        Dataset ds;
        const QString file = exportCodes({"B02"}, ds);
        PasteCargoImage(file, 1, 2, 2, 60);
        ExcelLimits limits;
        ZipPackage zip(file, limits);
        QVERIFY(drawingAnchors(zip).isEmpty());
        // The new column's default width is 48 points; the row gets that height, the column one step more.
        QCOMPARE(rowHeights(zip), QStringList{"2=48"});
        // 48 points is 64 pixels, and one step more gives 65 pixels, that is about 9.29 characters
        // at 7 pixels a character.
        QCOMPARE(qRound(columnAWidth(zip) * 7), 65);
        QCOMPARE(openpyxlCell(openpyxlView(file), "A2"), QStringLiteral(R"(["text","无图"])"));
    }

    void failureKeepsThePlainExport()
    {
        // A file with the picture's name but bytes that are not an image makes the paste fail part
        // way through.
        QDir().mkpath(images(QString()));
        QFile bad(images(QStringLiteral("A01.jpg")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        Dataset ds;
        const QString file = exportCodes({"A01"}, ds);
        // The bytes are captured before the paste, so the check below proves a failed paste leaves
        // the plain export exactly as it was.
        const QByteArray before = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QVERIFY_THROWS_EXCEPTION(ExcelError, PasteCargoImage(file, 1, 2, 2, 60));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // The filter matches any name that contains goods.xlsx, so a leftover work file named
        // after the workbook would also show up and fail the check.
        QCOMPARE(QDir(program->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("goods.xlsx")),
                 QStringList{QStringLiteral("goods.xlsx")});
    }
};

QTEST_MAIN(TstCargoPicture)
#include "tst_cargopicture.moc"
