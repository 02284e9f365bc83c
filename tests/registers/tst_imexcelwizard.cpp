// The Excel import wizard under offscreen: its steps, the pairing texts and an
// import into a grid's in-memory dataset.
#include "FixtureScript.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "ImExcelMatch.h"
#include "MessageSink.h"
#include "ModGuideImExcel.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

// Tests the Excel import wizard against generated workbooks, importing into a dataset that each
// test rebuilds. initTestCase writes the fixture files into a temporary folder once, and init
// rebuilds the empty target dataset before every test so none sees rows from another. Each test
// opens a wizard on a file with prepare, walks the steps and pairings, and checks the messages
// caught by a ScriptedMessageSink. Where a test calls finish, the sink's scripted answers decide
// it, and the test then checks the posted rows and the dialog result.
class TestImExcelWizard : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    TempProgramDir m_programDir;
    Dataset m_ds;
    DataGrid m_grid;

    // Resolves a fixture name inside the temporary folder; the name is taken as UTF-8 so Chinese
    // file names work.
    QString file(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // Called from init, so each test starts with the same five fields and no records; closing
    // first lets the field list be cleared and rebuilt.
    void makeTarget()
    {
        m_ds.Close();
        m_ds.clearFields();
        const auto field = [this](const char *name, const char *label, DbType t) {
            DataFieldDef d(QString::fromLatin1(name), t);
            d.displayLabel = QString::fromUtf8(label);
            return d;
        };
        m_ds.addField(field("cargo", "货号", DbType::Text));
        m_ds.addField(field("name", "品名", DbType::Text));
        // The label holds a "|"; same-name pairing must still match it whole against the sheet
        // title.
        m_ds.addField(field("style", "自定义分类角度|款式", DbType::Text));
        m_ds.addField(field("qty", "数量", DbType::Integer));
        DataFieldDef calc = field("total", "合计", DbType::Float);
        // A calculated field stays in the wizard's field list but is shown as not imported, as
        // stepsPairingAndImport checks at index 4.
        calc.kind = FieldKind::Calculated;
        m_ds.addField(calc);
        m_ds.CreateDataSet();
        // The grid is what the wizard is handed through FGrid; binding it here makes the import
        // land in m_ds.
        m_grid.setDataset(&m_ds);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Both scripts write into the same folder; any non-empty failure text aborts the whole
        // test case with that text.
        for (const char *script : {MH_IMPORT_FIXTURES, MH_EXCEL_FIXTURES}) {
            const QString failed = runFixtureScript(QString::fromUtf8(script), m_dir.path());
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
    }
    void init() { makeTarget(); }

    // PadCaption fills with dashes to a total of 19 characters, e.g. 2 letters plus 17 dashes;
    // input already 20 long still gets one dash.
    void padCaption()
    {
        QCOMPARE(PadCaption(QStringLiteral("沐禾数据列")), QStringLiteral("沐禾数据列-") + QString(13, u'—'));
        QCOMPARE(PadCaption(QStringLiteral("沐禾数据列")).size(), 19);
        QCOMPARE(PadCaption(QStringLiteral("ab")), QStringLiteral("ab") + QString(17, u'—'));
        QCOMPARE(PadCaption(QString(20, u'x')), QString(20, u'x') + u'—');   // at least once
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("html named .xls") << "page.xls";
        QTest::newRow("missing") << "none.xlsx";
    }
    // Each file must be refused in prepare with exactly one warning that names it, and with
    // nothing posted.
    void unreadableFiles()
    {
        QFETCH(QString, name);
        ScriptedMessageSink sink;
        TFrmModGuideImExcel w;
        w.FFile = m_dir.filePath(name);
        w.FGrid = &m_grid;
        QVERIFY(!w.prepare());
        QCOMPARE(sink.count(MessageSink::Warning), 1);
        QVERIFY(sink.texts().first().contains(name));
        QCOMPARE(w.FPostRows, 0);
    }

    // Read lazily, a sheet damaged below its sample opens; the import says why
    // it cannot start and takes nothing.
    void damagedBelowTheSample()
    {
        ScriptedMessageSink sink;
        TFrmModGuideImExcel w;
        w.FFile = file("late_damage.xlsx");
        w.FGrid = &m_grid;
        QVERIFY(w.prepare());
        // Row 0 of the sample holds column letters and column 0 row numbers, so item(10, 1) is
        // cell A10.
        QCOMPARE(w.sampleGrid()->item(10, 1)->text(), QStringLiteral("B009"));
        w.ShowStep(1);
        w.dataFrom()->setValue(1);
        // Moving the data start from 1 to 2 makes row 1 the title row, which same-name pairing
        // needs.
        w.dataFrom()->setValue(2);
        w.ShowStep(2);
        w.sameNamePairing();
        QCOMPARE(w.pairing(0), 1);
        sink.clear();
        // The damage at B30 lies below the sample, so it surfaces only now: one warning, no
        // confirming question, and no rows taken.
        w.finish();
        QCOMPARE(sink.count(MessageSink::Question), 0);
        QCOMPARE(sink.count(MessageSink::Warning), 1);
        QVERIFY2(sink.texts().first().contains(QStringLiteral("单元格B30的值无效")), qPrintable(sink.texts().first()));
        QCOMPARE(w.FPostRows, 0);
        QCOMPARE(m_ds.RecordCount(), 0);
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void stepsPairingAndImport()
    {
        ScriptedMessageSink sink;
        TFrmModGuideImExcel w;
        w.FFile = file("wizard.xlsx");
        w.FGrid = &m_grid;
        QVERIFY(w.prepare());
        QCOMPARE(w.sheetCount(), 2);
        QCOMPARE(w.currentStep(), 0);
        // Six columns: the row-number column plus A to E, so sheet column E is sample column 5.
        QCOMPARE(w.sampleGrid()->columnCount(), 6);   // row numbers and A to E
        QCOMPARE(w.sampleGrid()->item(0, 3)->text(), QStringLiteral("C"));
        // E4 keeps its embedded line break in the sample text.
        QCOMPARE(w.sampleGrid()->item(4, 5)->text(), QStringLiteral("多\n行"));
        QCOMPARE(w.fieldList()->item(4)->text(), QStringLiteral("合计（不用导入）"));
        // Screenshots are saved only when MH_SHOTS names a folder; otherwise the steps run without
        // grabbing.
        const QString shots = qEnvironmentVariable("MH_SHOTS");
        w.show();
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QStringLiteral("imexcel_step1.png")));

        // Same-name pairing needs a title row.
        w.ShowStep(1);
        w.dataFrom()->setValue(1);
        // With data starting at row 1 there is no title row, so pairing is refused with a message
        // and field 0 stays unpaired (0).
        w.sameNamePairing();
        QCOMPARE(sink.texts().last(),
                 QStringLiteral("电子表格中没有列标题行，不能进行同名自动配对！\r\r请回到上一步，确认第一行是数据还是列标题。"));
        QCOMPARE(w.pairing(0), 0);
        w.dataFrom()->setValue(2);
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QStringLiteral("imexcel_step2.png")));
        w.ShowStep(2);

        // The first column unpaired: "完成" refuses.
        sink.clear();
        w.finish();
        // An unpaired first field makes finish stop with one Info message before any question is
        // asked.
        QCOMPARE(sink.count(MessageSink::Info), 1);
        QCOMPARE(sink.count(MessageSink::Question), 0);

        w.sameNamePairing();   // trimmed exact titles, "|" included
        // Fields 0 to 3 pair with columns A to D (1 to 4) by exact trimmed title.
        QCOMPARE(w.pairing(0), 1);
        QCOMPARE(w.pairing(1), 2);
        QCOMPARE(w.pairing(2), 3);
        QCOMPARE(w.pairing(3), 4);
        // A click in the sample pairs the selected field.
        w.fieldList()->setCurrentRow(1);
        const QRect cell = w.sampleGrid()->visualItemRect(w.sampleGrid()->item(2, 5));
        // Clicking a cell in column E pairs the selected field 1 with sample column 5, overriding
        // its same-name pairing.
        QTest::mouseClick(w.sampleGrid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(w.pairing(1), 5);
        w.PickSampleColumn(2);
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QStringLiteral("imexcel_step3.png")));

        // No keeps step 3; the question names every pairing.
        sink.clear();
        sink.answers = {MessageSink::No};
        // Answering No leaves the wizard on step index 2 and the dialog rejected, so the pairings
        // can still be changed.
        w.finish();
        QCOMPARE(w.currentStep(), 2);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        const QString question = sink.texts().first();
        QVERIFY(question.startsWith(PadCaption(QStringLiteral("沐禾数据列")) + QStringLiteral("电子表格列\r")));
        // Each line is the padded field label, then the column letter with its title; the
        // calculated field reads as not imported and is followed by blank lines.
        QVERIFY(question.contains(PadCaption(QStringLiteral("货号")) + QStringLiteral("A列 :货号\r")));
        QVERIFY(question.contains(PadCaption(QStringLiteral("合计")) + QStringLiteral("（不用导入）\r\r\r")));
        // The question ends by naming the failure file that rows which cannot be imported would go
        // to.
        QVERIFY(question.endsWith(w.failFile() + QStringLiteral("中。")));

        sink.answers = {MessageSink::Yes};
        w.finish();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // Three rows posted and none failed; the last record carries the style and quantity values
        // read from the sheet.
        QCOMPARE(w.FPostRows, 3);
        QCOMPARE(w.FFailRows, 0);
        QCOMPARE(m_ds.RecordCount(), 3);
        m_ds.Last();
        QCOMPARE(m_ds.FieldByName(QStringLiteral("style")).AsString(), QStringLiteral("连帽"));
        QCOMPARE(m_ds.FieldByName(QStringLiteral("qty")).AsInteger(), 2);
    }

    // Workbooks of other programs as the wizard offers them: the sheets it
    // lists ("sheets"), the text a sample cell shows (a cell of the first
    // sheet), or the warning that refuses the file ("refused").
    void otherProgramsFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        struct Row {
            const char *name, *what, *expected;
        };
        const char *old = "是EXCEL 95或更早的格式，无法读取。请在EXCEL中另存为.xlsx后再导入。";
        // Each row names a fixture, what to check ("sheets", "refused" or a cell such as A10) and
        // the expected text.
        const Row rows[] = {
            // BIFF8 in a stream named "BOOK" is read; BIFF5 there is old, and so are BIFF2 to 4
            {"book_stream.xls", "sheets", "货品,隐藏,深藏,空"},
            {"book_stream.xls", "A1", "货号"},
            {"book_stream.xls", "B1", "12.5"},
            {"book_biff5.xls", "refused", old},
            {"biff2.xls", "refused", old},
            {"biff3.xls", "refused", old},
            {"biff4.xls", "refused", old},
            // built-in formats by the file's country: 56 a month and day in Japan, a time in China
            {"japan.xls", "A1", "2024-01-05"},
            {"japan.xls", "A3", "2024-01-05"},
            {"china.xls", "A1", "2024-01-05"},   // shown as a time, the date is kept
            {"china.xls", "A2", "12:00:00"},
            {"china.xls", "A3", "2024-01-05 18:00:00"},
            // large numbers as Excel writes them
            {"japan.xls", "A4", "2E+19"},
            {"japan.xls", "A5", "1.23456789012346E+19"},
            {"japan.xls", "A6", "-2.5E+20"},
            {"serials.xlsx", "A1", "2E+19"},
            // only worksheets are offered
            {"sheet_kinds.xls", "sheets", "数据"},
            {"sheet_kinds.xlsx", "sheets", "数据"},
            // serials below a day are times of day; dates stay dates
            {"japan.xls", "A2", "12:00:00"},
            {"japan.xls", "A7", "0:00:00"},
            {"japan.xls", "A8", "6:00:00"},
            {"japan.xls", "A9", "2024-01-05"},
            {"japan.xls", "A10", "2024-01-05 12:00:00"},
            {"serials.xlsx", "A2", "0:00:00"},
            {"serials.xlsx", "A3", "6:00:00"},
            {"serials.xlsx", "A4", "2024-01-05"},
            {"serials.xlsx", "A5", "2024-01-05 12:00:00"},
        };
        // Row names join file and check, e.g. "japan.xls A4", so each case is told apart in the
        // test output.
        for (const Row &r : rows)
            QTest::addRow("%s %s", r.name, r.what) << QString::fromUtf8(r.name) << QString::fromLatin1(r.what)
                                                  << QString::fromUtf8(r.expected);
    }
    void otherProgramsFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        ScriptedMessageSink sink;
        TFrmModGuideImExcel w;
        w.FFile = m_dir.filePath(name);
        w.FGrid = &m_grid;
        if (what == QLatin1String("refused")) {
            QVERIFY(!w.prepare());
            QCOMPARE(sink.count(MessageSink::Warning), 1);
            // The refusal text is the quoted file name followed by the expected sentence, compared
            // exactly.
            QCOMPARE(sink.texts().first(), QStringLiteral("文件“%1”").arg(name) + expected);
            return;
        }
        QVERIFY(w.prepare());
        QCOMPARE(sink.count(MessageSink::Warning), 0);
        if (what == QLatin1String("sheets")) {
            QStringList names;
            for (int i = 0; i < w.sheetList()->count(); ++i)
                names << w.sheetList()->item(i)->text();
            // Sheet names are listed in the wizard's order and joined with commas, so order and
            // the hidden sheets count.
            QCOMPARE(names.join(u','), expected);
            return;
        }
        // Only single-letter columns are parsed: "A10" gives column 1 and row 10, matching the
        // sample's layout of letters in row 0 and numbers in column 0.
        const int column = what.at(0).unicode() - 'A' + 1;
        const int row = what.mid(1).toInt();
        QVERIFY(w.sampleGrid()->item(row, column));
        QCOMPARE(w.sampleGrid()->item(row, column)->text(), expected);
    }

    void unpairedTexts()
    {
        Dataset &ds = m_ds;
        ImportTarget t{&ds, {{QStringLiteral("cargo"), QStringLiteral("货号"), {}, false, 1},
                             {QStringLiteral("name"), QStringLiteral("品名"), {}, false, 0},
                             {QStringLiteral("qty"), QStringLiteral("数量"), {}, false, 0}}, {}};
        // Built with a default ExcelSheet, so the text comes from the target's pairings alone.
        const QString text = DoBuildMatchText(t, ExcelSheet(), 0, QStringLiteral("E.txt"));
        // An unpaired text field is reported as left blank, while the unpaired integer field is
        // reported as filled with 0.
        QVERIFY(text.contains(PadCaption(QStringLiteral("品名")) + QStringLiteral("（未指定，填空）\r")));
        QVERIFY(text.contains(PadCaption(QStringLiteral("数量")) + QStringLiteral("（未指定，填0）\r")));
    }
};

QTEST_MAIN(TestImExcelWizard)
#include "tst_imexcelwizard.moc"
