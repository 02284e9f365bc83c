// The account-book file page: the known books in [DBFILE], the open dialog's
// refusals, the probe of a listed book, the new-book page, compaction, backup
// and restore from the page, and the main window's file menu.
#include "TempProgramDir.h"
#include "common/BookFixture.h"
#include "db/tst_dbholder.h"

#include "IniFile.h"
#include "MessageSink.h"
#include "TavuBook.h"
#include "TavuFunctions.h"
#include "qeFile.h"
#include "qeFileThreads.h"
#include "qeMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

namespace {

// A file that cannot be opened is skipped silently, and a later check on its contents then fails.
void writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// Returns an empty array when the file cannot be read, so a comparison with it fails rather than
// crashing.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program folder of one test, with the globals that point into it.
struct Program {
    TempProgramDir dir;
    // Points AppDir and AppIniFile into a fresh temporary folder and clears CurDBFile, so each
    // test starts without the book or settings of an earlier one. A Program must exist before any
    // IniFile(AppIniFile) is made.
    Program()
    {
        AppDir = dir.path() + u'/';
        AppIniFile = dir.file(QStringLiteral("MhQeSet.ini"));
        CurDBFile.clear();
    }
    // keys and value open the ini anew on each call, so they show what was saved to disk, not what
    // another IniFile still holds in memory.
    QStringList keys() const { return IniFile(AppIniFile).keys(QStringLiteral("DBFILE")); }
    QString value(const QString &key) const { return IniFile(AppIniFile).readString(QStringLiteral("DBFILE"), key); }
};

// Screenshots for the notes when MH_SHOTS names a folder.
void shot(QWidget &w, const char *name)
{
    const QString shots = qEnvironmentVariable("MH_SHOTS");
    if (shots.isEmpty())
        return;
    // The fixed size keeps the pictures alike. Without MH_SHOTS nothing is shown or resized, so
    // the tests behave the same either way.
    w.resize(1100, 720);
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
}

// Registers only TFrmDatXSD, built as a bare QWidget, so OpenForm has a child window to open for
// the file-menu test without any real form.
TFormRegistry emptyRegistry()
{
    TFormRegistry r;
    r.registerChild(QStringLiteral("TFrmDatXSD"), [](QWidget *) { return new QWidget; });
    return r;
}

}  // namespace

class TstQeFile : public QObject {
    Q_OBJECT

private slots:
    void dbfileSection()
    {
        Program program;
        IniFile ini(AppIniFile);
        // Empty, no sample book: only the fixed item.
        QVERIFY(FileBooks::LoadBookList(ini, GetDataDir()).isEmpty());
        {
            // With no books, the list holds only the fixed item that leads to the file dialog.
            TFrqeFile page(nullptr);
            page.LoadBookList();
            QCOMPARE(page.LstFiles->count(), 1);
            QCOMPARE(page.LstFiles->item(0)->text(), QStringLiteral("双击打开其它文件……"));
            QCOMPARE(page.LblListHint->text(), QStringLiteral("鼠标双击执行"));
        }
        // Eleven keys: the first goes, the others stay in file order (not text order).
        QStringList paths;
        // Keys 0 to 9 are "2024-05-01 10:00:00" to "19:00:00", and key 10 falls on the next day,
        // so the first key written is the oldest. LoadBookList keeps the last ten, drops b0 and
        // writes the trimmed section back to disk, as the ten keys read from the file show.
        for (int i = 0; i < 11; ++i) {
            const QString key = i == 10 ? QStringLiteral("2024-05-02 9:05:00")
                                        : QStringLiteral("2024-05-01 1%1:00:00").arg(i);
            paths << QStringLiteral("/books/b%1.MHTV").arg(i);
            ini.writeString(QStringLiteral("DBFILE"), key, paths.last());
        }
        ini.save();
        QCOMPARE(FileBooks::LoadBookList(ini, GetDataDir()), paths.mid(1));
        QCOMPARE(program.keys().size(), 10);
        QCOMPARE(program.keys().last(), QStringLiteral("2024-05-02 9:05:00"));
        // Recording keeps ten, drops the oldest, and never lists a book twice.
        FileBooks::AddRecentBook(ini, QStringLiteral("/books/new.MHTV"), QStringLiteral("2024-06-01 8:00:00"));
        QCOMPARE(program.keys().size(), 10);
        // The eleventh entry drops the oldest one left, b1, so b2 is now first.
        QCOMPARE(program.value(program.keys().first()), paths.at(2));
        // The same path under a new key makes no second entry, since the last key stays the
        // earlier one. The count still falls to nine, because the oldest, b2, goes as it would for
        // any add.
        FileBooks::AddRecentBook(ini, QStringLiteral("/books/new.MHTV"), QStringLiteral("2024-06-02 8:00:00"));
        QCOMPARE(program.keys().last(), QStringLiteral("2024-06-01 8:00:00"));
        QCOMPARE(program.keys().size(), 9);  // room for the next is made all the same
        // RemoveRecentBook returns true when it found the path and removed it.
        QVERIFY(FileBooks::RemoveRecentBook(ini, QStringLiteral("/books/new.MHTV")));
        QCOMPARE(program.keys().size(), 8);
        // Two books added in one second both stay.
        FileBooks::AddRecentBook(ini, QStringLiteral("/books/x.MHTV"), QStringLiteral("2024-06-03 8:00:00"));
        // The same key twice: the second add is moved on by one second, to 8:00:01, so neither
        // entry overwrites the other.
        FileBooks::AddRecentBook(ini, QStringLiteral("/books/y.MHTV"), QStringLiteral("2024-06-03 8:00:00"));
        QCOMPARE(program.keys().mid(program.keys().size() - 2),
                 (QStringList{"2024-06-03 8:00:00", "2024-06-03 8:00:01"}));
        QCOMPARE(program.value(QStringLiteral("2024-06-03 8:00:01")), QStringLiteral("/books/y.MHTV"));
    }

    // A click on a half-visible book selects it without scrolling, so the
    // second click of a double-click lands on the same book.
    void clickOnHalfVisibleBookDoesNotScroll()
    {
        Program program;
        IniFile ini(AppIniFile);
        for (int i = 0; i < 10; ++i)
            ini.writeString(QStringLiteral("DBFILE"), QStringLiteral("2024-05-01 1%1:00:00").arg(i),
                            QStringLiteral("/books/b%1.MHTV").arg(i));
        ini.save();
        TFrqeFile page(nullptr);
        page.LoadBookList();
        QListWidget *list = page.LstFiles;
        // Three and a half rows tall, so some row is cut by the bottom edge of the viewport.
        list->setFixedHeight(list->sizeHintForRow(0) * 3 + list->sizeHintForRow(0) / 2);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const int bottom = list->viewport()->height();
        int row = -1;
        // Finds the first row that starts above the viewport bottom and ends on or below it: the
        // half-visible one.
        for (int r = 0; r < list->count() && row < 0; ++r) {
            const QRect rect = list->visualItemRect(list->item(r));
            if (rect.top() < bottom && rect.bottom() >= bottom)
                row = r;
        }
        // A cut row must exist, and it must not be the first row.
        QVERIFY(row > 0);
        const int scrolled = list->verticalScrollBar()->value();
        const QRect rect = list->visualItemRect(list->item(row));
        // Clicks halfway between the row's top and the viewport bottom, so the click lands on the
        // visible part of the item.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.center().x(), (rect.top() + bottom) / 2));
        QCOMPARE(list->currentRow(), row);
        // An unchanged scroll value shows that the selection did not scroll the cut row fully into
        // view.
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
        // The program's own choice still brings the book into view.
        list->setCurrentRow(list->count() - 1);
        QVERIFY(list->verticalScrollBar()->value() > scrolled);
    }

    // The sample books made on a first start and listed under their keys.
    void sampleBooks()
    {
        Program program;
        // After this call the three books appear in [DBFILE] under fixed names rather than time
        // keys.
        QVERIFY(FileBooks::EnsureSampleBooks(GetDataDir()));
        IniFile ini(AppIniFile);
        const QStringList books = FileBooks::LoadBookList(ini, GetDataDir());
        QCOMPARE(books.size(), 3);
        QCOMPARE(program.keys(), (QStringList{"SampleApparel", "SampleFood", "SampleCommon"}));
        // Same order as the keys: apparel is a garment book, food a food book, and common a spares
        // book.
        const TIndustry trades[] = {TIndustry::Garment, TIndustry::Food, TIndustry::Spares};
        for (int i = 0; i < 3; ++i) {
            const TDBFileDtl d = FileBooks::DescribeBook(books.at(i));
            QVERIFY(d.Exists && !d.Damaged);
            QCOMPARE(int(d.Industry), int(trades[i]));
            for (const QDate &date : d.Dates)
                QVERIFY(!date.isValid());  // no business data
        }
        TFrqeFile page(nullptr);
        page.LoadBookList();
        // The three books plus the fixed item.
        QCOMPARE(page.LstFiles->count(), 4);
        page.LstFiles->setCurrentRow(1);
        shot(page, "filepage_file_samples.png");
        DbConnection garment;
        garment.open(books.at(0));
        QCOMPARE(garment.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('JHDdtl') WHERE name LIKE 'SZ%'")).toInt(), 5);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        const QString tmpText = QStringLiteral("该文件是临时文件，不是账册文件。");
        // Suffixes are matched without regard to case, so ".bak" and ".Tmp" are refused like .BAK
        // and .TMP. The 不可用 marker is found after the extension or before it. .LDB is refused but
        // .LDBX is not, so a suffix must end the name. An empty refusal means the file may be
        // opened.
        QTest::newRow("bak") << "shop.mhtv.bak" << "该文件是备份文件，不能直接打开使用。如果一定要打开，请先将文件名的.BAK后缀改掉。";
        QTest::newRow("tmp") << "shop.Tmp" << "该文件是压缩临时文件，不能直接打开使用。如果一定要打开，请先将文件名的.TMP后缀改掉。";
        QTest::newRow("moved aside") << "shop.MHTV.不可用2024-05-01" << "该文件不可用，不能打开。";
        QTest::newRow("moved aside inside") << "shop.不可用.MHTV" << "该文件不可用，不能打开。";
        QTest::newRow("ldb") << "shop.LDB" << tmpText;
        QTest::newRow("journal") << "shop.MHTV-journal" << tmpText;
        QTest::newRow("wal") << "shop.MHTV-wal" << tmpText;
        QTest::newRow("shm") << "shop.MHTV-shm" << tmpText;
        QTest::newRow("ldbx") << "shop.LDBX" << "";
        QTest::newRow("book") << "shop.MHTV" << "";
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        // The listed set holds only one other file, so none of these names is refused as already
        // listed.
        QCOMPARE(FileBooks::RefuseBookFile(QStringLiteral("/data/") + name, {QStringLiteral("/data/other.MHTV")}), refusal);
    }

    // Listed already: the same file by a link; another case is another file here.
    void listedBookByLink()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("shop.MHTV"));
        writeBytes(book, "x");
        const QString link = dir.filePath(QStringLiteral("link.MHTV"));
        // The refusal must resolve the link to the file it points to, which is the listed book.
        QVERIFY(QFile::link(book, link));
        const QString listed = QStringLiteral("该文件已经打开在列表中了，要登录请双击它。");
        QCOMPARE(FileBooks::RefuseBookFile(link, {book}), listed);
        QCOMPARE(FileBooks::RefuseBookFile(dir.filePath(QStringLiteral("SHOP.MHTV")), {book}), QString());
    }

    void probeStates()
    {
        Program program;
        // A text file: damaged, and "恢复数据" is offered for it.
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("text.MHTV"));
        writeBytes(text, "not a book at all");
        TDBFileDtl d = FileBooks::DescribeBook(text);
        // Damaged alone: neither UACBlock nor Busy is set for a file that is merely not a book.
        QVERIFY(d.Exists && d.Damaged && !d.UACBlock && !d.Busy);
        // Missing.
        d = FileBooks::DescribeBook(dir.filePath(QStringLiteral("none.MHTV")));
        QVERIFY(!d.Exists && !d.Damaged);
        // Without SZD: healthy, its line says "无".
        BookFixture old(TIndustry::Food);
        QVERIFY(old.ok);
        // The JHD head is the only bill written, so it alone sets Dates[0] and the other dates
        // stay invalid.
        old.conn.execute(QStringLiteral("INSERT INTO JHD(billID, dateD) VALUES('JH1', '2024-05-03')"));
        // A new book has no SZD until its first open upgrades it, as an old book had none.
        QVERIFY(!old.conn.scalar(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name='SZD'")).isValid());
        old.conn.close();
        d = FileBooks::DescribeBook(old.path());
        QVERIFY(d.Exists && !d.Damaged);
        QCOMPARE(int(d.Industry), int(TIndustry::Food));
        QCOMPARE(d.Dates[0], QDate(2024, 5, 3));
        // LastBillText takes a bill index. Index 4, the SZD line, gives 无, and index 0 gives the
        // JHD date written above.
        QCOMPARE(FileBooks::LastBillText(d, 4), QStringLiteral("最后一单日期：无"));
        QCOMPARE(FileBooks::LastBillText(d, 0), QStringLiteral("最后一单日期：2024-05-03"));
        // Another program inside a write: live, not damaged, dates unknown.
        BookFixture live(TIndustry::Garment, 5);
        QVERIFY(live.ok);
        live.conn.close();
        // The holder is a separate process working on the closed book. DescribeBook then reports
        // Busy and reads no dates, so LastBillText says 未知.
        auto holder = startBookHolder(live.path(), {QStringLiteral("--write")});
        QVERIFY(holder);
        d = FileBooks::DescribeBook(live.path());
        QVERIFY(d.Exists && !d.Damaged && d.Busy);
        QCOMPARE(FileBooks::LastBillText(d, 2), QStringLiteral("最后一单日期：未知"));
        // The writer died: its journal waits for the next open; still no damaged book.
        killHard(*holder);
        QVERIFY(QFileInfo::exists(live.path() + QStringLiteral("-journal")));
        d = FileBooks::DescribeBook(live.path());
        QVERIFY(d.Exists && !d.Damaged);
        // Access denied, as the file system says it.
        d = FileBooks::DescribeBook(old.path(), [](const QString &) { return false; });
        QVERIFY(d.Exists && d.Damaged && d.UACBlock);

        // The page offers the restore only for the damaged book.
        IniFile ini(AppIniFile);
        FileBooks::AddRecentBook(ini, text, QStringLiteral("2024-01-01 8:00:00"));
        FileBooks::AddRecentBook(ini, old.path(), QStringLiteral("2024-01-01 8:00:01"));
        TFrqeFile page(nullptr);
        page.LoadBookList();
        // Two books plus the fixed item. Only row 0, the text file, is damaged, and row 2 is the
        // fixed item.
        QCOMPARE(page.LstFiles->count(), 3);
        QVERIFY(page.offersRestore(0));
        QVERIFY(!page.offersRestore(1));
        QVERIFY(!page.offersRestore(2));
    }

    void displayNames()
    {
        QCOMPARE(FileBooks::BookDisplayName(QStringLiteral("\\\\srv\\s\\店.MHTV")), QStringLiteral("网络文件：店.MHTV"));
        QCOMPARE(FileBooks::BookDisplayName(QStringLiteral("//srv/s/店.MHTV")), QStringLiteral("网络文件：店.MHTV"));
        QCOMPARE(FileBooks::BookDisplayName(QStringLiteral("/home/a/店.MHTV")), QStringLiteral("/home/a/店.MHTV"));
        TDBFileDtl d;
        d.Industry = TIndustry::Garment;
        d.Dates[2] = QDate(2024, 5, 1);
        // Seven lines, split on '\r': the trade, then the six bill dates in fixed order. Only
        // Dates[2], the sale date, is set, so the other date lines say 无.
        QCOMPARE(FileBooks::BookDetailsText(d).split(u'\r'),
                 (QStringList{"账册数据类型　：服装鞋帽", "最新进货单日期：无", "最新调拨单日期：无", "最新销售单日期：2024-05-01",
                              "最新付款单日期：无", "最新收支单日期：无", "最新收款单日期：无"}));
    }

    // The open dialog's choices on the page: refusals, the eleventh book.
    void addOtherFiles()
    {
        Program program;
        ScriptedMessageSink sink;
        QTemporaryDir dir;
        TFrqeFile page(nullptr);
        page.LoadBookList();
        // A refused file is told through the sink and is not added to the list.
        page.AddOtherFile(dir.filePath(QStringLiteral("a.MHTV.BAK")));
        QCOMPARE(sink.texts().last(), QStringLiteral("该文件是备份文件，不能直接打开使用。如果一定要打开，请先将文件名的.BAK后缀改掉。"));
        QCOMPARE(page.DBFileDtls.size(), 0);
        IniFile ini(AppIniFile);
        for (int i = 0; i < 10; ++i)
            FileBooks::AddRecentBook(ini, dir.filePath(QStringLiteral("b%1.MHTV").arg(i)),
                                     QStringLiteral("2024-05-01 %1:00:00").arg(i));
        page.LoadBookList();
        QCOMPARE(page.DBFileDtls.size(), 10);
        // An already listed path gives the listed message and changes nothing.
        page.AddOtherFile(dir.filePath(QStringLiteral("b3.MHTV")));
        QCOMPARE(sink.texts().last(), QStringLiteral("该文件已经打开在列表中了，要登录请双击它。"));
        // The eleventh book drops the oldest, b0, from both the list and [DBFILE], and becomes the
        // current last row. None of these files was ever written, so listing a book does not need
        // the file to exist.
        page.AddOtherFile(dir.filePath(QStringLiteral("new.MHTV")));
        QCOMPARE(page.DBFileDtls.size(), 10);
        QCOMPARE(page.DBFileDtls.first().FileName, dir.filePath(QStringLiteral("b1.MHTV")));
        QCOMPARE(page.DBFileDtls.last().FileName, dir.filePath(QStringLiteral("new.MHTV")));
        QCOMPARE(page.LstFiles->currentRow(), 9);
        QCOMPARE(program.keys().size(), 10);
        QCOMPARE(program.value(program.keys().first()), dir.filePath(QStringLiteral("b1.MHTV")));
        // Removing a name leaves the file alone.
        page.RemoveName(0);
        QCOMPARE(page.DBFileDtls.size(), 9);
        QCOMPARE(program.keys().size(), 9);
    }

    void newBookPage()
    {
        Program program;
        ScriptedMessageSink sink;
        TFrqeFile page(nullptr);
        page.ShowPage(TFrqeFile::tabNew);
        // The sizes spin box starts at 5.
        QCOMPARE(page.edtSizes->value(), 5);
        // Each ExecuteNew stops at the first missing input and tells it: first the trade, then the
        // file name.
        page.ExecuteNew();
        QCOMPARE(sink.texts().last(), QStringLiteral("请选择一个账册类型！"));
        page.ChooseTrade(0);
        shot(page, "filepage_new_book.png");
        page.ExecuteNew();
        QCOMPARE(sink.texts().last(), QStringLiteral("请为新文件设置存放位置及命名！"));
        const QString taken = program.dir.file(QStringLiteral("taken.MHTV"));
        writeBytes(taken, "x");
        // A name already in use is refused at once and the field is cleared, before ExecuteNew
        // runs.
        page.SetNewFileName(taken);
        QCOMPARE(sink.texts().last(), QStringLiteral("该文件名已经被使用，请另外命名！"));
        QVERIFY(page.edtFile->text().isEmpty());
        // A folder that does not exist: the failure is told, with where to look.
        page.SetNewFileName(program.dir.file(QStringLiteral("none/shop.MHTV")));
        // Creating the book inside a missing folder fails, and the message points to Errlog.txt.
        page.ExecuteNew();
        QVERIFY(sink.texts().last().contains(QStringLiteral("Errlog.txt")));
        const QString book = program.dir.file(QStringLiteral("shop.MHTV"));
        page.SetNewFileName(book);
        // Seven sizes give a column SZ07 in sysSizeType and no SZ08, as the checks below read.
        page.edtSizes->setValue(7);
        page.ExecuteNew();
        QCOMPARE(sink.texts().last(), QStringLiteral("文件已经生成，新账册创建成功，您可以登录使用了。"));
        // On success the page switches to the open tab, with the new book listed and chosen.
        // ChooseTrade(0) made it a garment book.
        QCOMPARE(page.currentPage(), TFrqeFile::tabOpen);
        QCOMPARE(page.DBFileDtls.size(), 1);
        QCOMPARE(page.LstFiles->currentRow(), 0);
        QCOMPARE(int(page.DBFileDtls.first().Industry), int(TIndustry::Garment));
        DbConnection c;
        c.open(book);
        QVERIFY(c.scalar(QStringLiteral("SELECT 1 FROM pragma_table_info('sysSizeType') WHERE name='SZ07'")).isValid());
        QVERIFY(!c.scalar(QStringLiteral("SELECT 1 FROM pragma_table_info('sysSizeType') WHERE name='SZ08'")).isValid());
    }

    // Opening from the list, the file menu back to the page, a refused open.
    void openFromPageAndFileMenu()
    {
        Program program;
        ScriptedMessageSink sink;
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        fx.conn.close();
        IniFile ini(AppIniFile);
        FileBooks::AddRecentBook(ini, fx.path(), QStringLiteral("2024-05-01 8:00:00"));
        const TFormRegistry reg = emptyRegistry();
        TFrmMain main(reg);
        main.show();
        // The compress button is hidden at first and only appears after an open has been refused
        // for a book held elsewhere.
        main.ShowFilePage(true);
        QPointer<TFrqeFile> page = qobject_cast<TFrqeFile *>(main.filePage());
        QVERIFY(page);
        QCOMPARE(page->currentPage(), TFrqeFile::tabOpen);
        QVERIFY(!page->menuButtonVisible(TFrqeFile::tabCompress));

        // Held exclusively elsewhere (as a compaction holds it): refused, the page stays.
        auto holder = startBookHolder(fx.path(), {QStringLiteral("--exclusive")});
        QVERIFY(holder);
        page->DoListDoubleClick(0);
        // Exactly one warning is shown, and its text mentions 维护.
        QCOMPARE(sink.count(ScriptedMessageSink::Warning), 1);
        QVERIFY(sink.texts().last().contains(QStringLiteral("维护")));
        QVERIFY(!main.book.isOpen());
        // The wait lets queued events run; the QPointer shows that the refusal did not delete the
        // page.
        QTest::qWait(200);
        QVERIFY(page);
        QVERIFY(page->menuButtonVisible(TFrqeFile::tabCompress));
        killHard(*holder);

        page->DoListDoubleClick(0);
        QVERIFY(main.book.isOpen());
        QCOMPARE(CurDBFile, fx.path());
        // A successful open deletes the page later, so QTRY waits until the QPointer clears.
        QTRY_VERIFY(page.isNull());

        // The file menu is refused while a child window is open.
        main.OpenForm(QStringLiteral("TFrmDatXSD"));
        main.AcFileExecute();
        QCOMPARE(sink.texts().last(), QStringLiteral("请先关闭所有子窗口！"));
        QVERIFY(main.book.isOpen());
        for (QMdiSubWindow *sub : main.client()->subWindowList())
            delete sub;
        // With no child windows left, the file menu closes the book and shows the current-book tab
        // naming it.
        main.AcFileExecute();
        QVERIFY(!main.book.isOpen());
        page = qobject_cast<TFrqeFile *>(main.filePage());
        QVERIFY(page);
        QCOMPARE(page->currentPage(), TFrqeFile::tabFileInfo);
        QCOMPARE(page->LblInfoName->text(), fx.path());
        QVERIFY(page->LblInfoDetails->text().startsWith(QStringLiteral("账册数据类型　：综合商贸")));
        shot(main, "filepage_current_book.png");
        main.book.jobs.stopAll();
    }

    // Compaction from the page: busy while another program has the book, then
    // done; the page then says it was done today.
    void compactionFromPage()
    {
        Program program;
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        fx.conn.close();
        const TFormRegistry reg = emptyRegistry();
        TFrmMain main(reg);
        // As the user gets there: the book opened, then the file menu.
        QVERIFY(main.DoOpenDB(fx.path(), true));
        main.AcFileExecute();
        auto *page = qobject_cast<TFrqeFile *>(main.filePage());
        QVERIFY(page && page->menuButtonVisible(TFrqeFile::tabCompress));
        // A delay of 0 lets the compaction run without pause. Screenshot runs use 2000 ms instead,
        // so the running frame can be captured.
        page->compressDelayMs = 0;
        page->ShowPage(TFrqeFile::tabCompress);
        QCOMPARE(page->LblCompress->text(), QStringLiteral("压缩优化数据库，可提高数据库运行性能。切忌长期不执行。"));

        // An earlier file at CompactTempPath must survive a busy run untouched.
        writeBytes(CompactTempPath(fx.path()), "earlier copy");
        const QByteArray book = bytes(fx.path());
        // With no flags, the holder only keeps the book open in another process. That is enough
        // for compaction to report BookBusyText and leave both files unchanged.
        auto holder = startBookHolder(fx.path());
        QVERIFY(holder);
        QSignalSpy reported(page, &TFrqeFile::maintenanceReported);
        page->ExecuteCompress();
        // While the run is going, the execute button is hidden and the label says it is working.
        QVERIFY(page->BtnExecCompress->isHidden());
        QCOMPARE(page->LblCompress->text(), QStringLiteral("正在整理压缩，请稍候……"));
        QVERIFY(reported.wait(10000));
        QCOMPARE(page->LblCompress->text(), BookBusyText);
        QCOMPARE(bytes(fx.path()), book);
        QCOMPARE(bytes(CompactTempPath(fx.path())), QByteArray("earlier copy"));
        killHard(*holder);

        page->ShowPage(TFrqeFile::tabCompress);
        QVERIFY(!page->BtnExecCompress->isHidden());
        const bool shots = !qEnvironmentVariableIsEmpty("MH_SHOTS");
        page->compressDelayMs = shots ? 2000 : 0;
        page->ExecuteCompress();
        if (shots) {
            QTest::qWait(1200);
            shot(main, "filepage_compacting.png");
        }
        QVERIFY(reported.wait(10000));
        QCOMPARE(page->LblCompress->text(), QStringLiteral("压缩优化成功，数据库文件状态良好。建议现在执行另存备份操作。"));
        // After a successful compaction, the main connection is closed.
        QVERIFY(!main.book.cnMain.isOpen());
        // The COMPREC entry for the book path is written after the report, hence QTRY. With that
        // entry present, the tab says compaction was done today.
        QTRY_VERIFY(IniFile(AppIniFile).valueExists(QStringLiteral("COMPREC"), fx.path()));
        page->ShowPage(TFrqeFile::tabCompress);
        QCOMPARE(page->LblCompress->text(), QStringLiteral("今天已经执行过压缩优化操作，您可以执行备份操作了。"));
    }

    void backupAndRestoreFromPage()
    {
        Program program;
        ScriptedMessageSink sink;
        BookFixture fx(TIndustry::Food);
        QVERIFY(fx.ok);
        fx.conn.close();
        TFrqeFile page(nullptr);
        // No delay before the copy starts.
        page.saveasDelayMs = 0;
        // The backup copies CurDBFile, so it must name the book before ExecuteSaveas runs.
        CurDBFile = fx.path();
        page.ShowPage(TFrqeFile::tabSaveas);
        QSignalSpy reported(&page, &TFrqeFile::maintenanceReported);
        page.ExecuteSaveas();
        QVERIFY(reported.wait(10000));
        QCOMPARE(reported.first().first().toString(),
                 QStringLiteral("文件复制成功。更安全备份，请再将文件复制到其它移动存储设备中。"));
        // The result label appears only after the report, so QTRY waits for it.
        QTRY_VERIFY(!page.LblSaveResult->isHidden());
        QVERIFY(!page.LblSaveTarget->isHidden());
        shot(page, "filepage_backup_done.png");
        QVERIFY(QFileInfo::exists(BackupPath(fx.path())));

        // The book is damaged; restoring it from the backup.
        writeBytes(fx.path(), "damaged");
        IniFile ini(AppIniFile);
        FileBooks::AddRecentBook(ini, fx.path(), QStringLiteral("2024-05-01 8:00:00"));
        page.ShowPage(TFrqeFile::tabOpen);
        QVERIFY(page.offersRestore(0));
        // A path that does not exist is refused as not being a backup file.
        page.RestoreData(0, fx.path() + QStringLiteral(".none"));
        QCOMPARE(sink.texts().last(), QStringLiteral("该文件不是沐禾Tavu备份文件或文件损坏！"));
        // A good backup restores the book: its entry is no longer damaged and stays chosen. The
        // damaged file is kept beside it, renamed with .不可用 and today's date.
        page.RestoreData(0, BackupPath(fx.path()));
        QVERIFY(!page.DBFileDtls.first().Damaged);
        QCOMPARE(page.LstFiles->currentRow(), 0);
        QVERIFY(QFileInfo::exists(fx.path() + QStringLiteral(".不可用") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    }

    // More books than the list shows at once: each way that chooses a book
    // (made new, added from the open dialog, restored) leaves it in view, and
    // the items fit the list's width.
    void chosenBookInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest main window") << QSize(800, 560);
        QTest::newRow("1100x720") << QSize(1100, 720);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void chosenBookInView()
    {
        QFETCH(QSize, size);
        Program program;
        ScriptedMessageSink sink;
        IniFile ini(AppIniFile);
        const auto book = [&](int i) { return program.dir.file(QStringLiteral("shop%1.MHTV").arg(i)); };
        for (int i = 0; i < 4; ++i) {
            // Keys 8:00:00 to 8:00:03 keep these books in rows 0 to 3.
            QVERIFY(CreateAccountBook(book(i), TIndustry::Spares, 1));
            FileBooks::AddRecentBook(ini, book(i), QStringLiteral("2024-05-01 8:00:0%1").arg(i));
        }
        TFrqeFile page(nullptr);
        page.resize(size);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QListWidget *list = page.LstFiles;
        // Runs pending events first, so scrolling and layout have happened. It then requires the
        // current item's whole rect to lie inside the viewport, not just part of it.
        const auto chosenInView = [list] {
            QCoreApplication::processEvents();
            const QRect item = list->visualItemRect(list->currentItem());
            return !item.isEmpty() && list->viewport()->rect().contains(item);
        };

        page.ShowPage(TFrqeFile::tabNew);
        page.ChooseTrade(2);
        page.SetNewFileName(book(4));
        page.ExecuteNew();
        QCOMPARE(sink.texts().last(), QStringLiteral("文件已经生成，新账册创建成功，您可以登录使用了。"));
        // The new book takes row 4, after the four listed before.
        QCOMPARE(list->currentRow(), 4);
        QVERIFY(chosenInView());
        QVERIFY(!list->horizontalScrollBar()->isVisible());

        QVERIFY(CreateAccountBook(book(5), TIndustry::Food, 1));
        // Scrolling to the top first means AddOtherFile must bring row 5 back into view itself.
        list->scrollToTop();
        page.AddOtherFile(book(5));
        QCOMPARE(list->currentRow(), 5);
        QVERIFY(chosenInView());

        // BackupBookFile writes the backup that RestoreData then reads from BackupPath.
        BackupBookFile(book(5));
        writeBytes(book(5), "damaged");
        page.ShowPage(TFrqeFile::tabOpen);
        QVERIFY(page.offersRestore(5));
        page.RestoreData(5, BackupPath(book(5)));
        QVERIFY(!page.DBFileDtls.at(5).Damaged);
        QCOMPARE(list->currentRow(), 5);
        QVERIFY(chosenInView());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
    }

    // The current-book page centres its picture and texts, and they keep still
    // when the pointer shows the hint in place of the details.
    void currentBookPageCentred_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest main window") << QSize(800, 560);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void currentBookPageCentred()
    {
        QFETCH(QSize, size);
        Program program;
        BookFixture fx(TIndustry::Food);
        QVERIFY(fx.ok);
        fx.conn.close();
        CurDBFile = fx.path();
        TFrqeFile page(nullptr);
        page.resize(size);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.ShowPage(TFrqeFile::tabFileInfo);
        QWidget *info = page.LblInfoName->parentWidget();
        auto *picture = info->findChild<QLabel *>(QStringLiteral("ImgFileInfo"));
        QVERIFY(picture);
        const auto block = [&] {
            QCoreApplication::processEvents();
            // Where the texts end, not the labels: a label may be wider than its text.
            const int right = page.LblInfoName->x() - 1 +
                              std::max(page.LblInfoName->sizeHint().width(), page.LblInfoDetails->sizeHint().width());
            // Returns the picture's left edge and the texts' right edge.
            return QPair<int, int>(picture->geometry().left(), right);
        };
        const QPair<int, int> shown = block();
        // Centred means the left margin, shown.first, equals the right one, width-1-right, to
        // within a pixel. In a width of 800, a left edge of 100 balances a right edge of 699.
        QVERIFY2(std::abs(shown.first - (info->width() - 1 - shown.second)) <= 1,
                 qPrintable(QStringLiteral("%1..%2 in %3").arg(shown.first).arg(shown.second).arg(info->width())));
        QEvent enter(QEvent::Enter);
        // Sending Enter directly, with no pointer moved, swaps the details for the hint text;
        // block must then stay the same.
        QCoreApplication::sendEvent(page.LblInfoDetails, &enter);
        QVERIFY(page.LblInfoDetails->text().startsWith(QStringLiteral("您每天记录的单据数据")));
        QCOMPARE(block(), shown);
    }

    void compactFrames()
    {
        // Samples 64 cells of a 16-pixel grid, eight per row: cell i sits at column i%8 and row
        // i/8, and is read 8 pixels across and 2 down inside the cell. Non-white cells are
        // counted. Cell 17, for example, is column 1, row 2, read at pixel (24, 34).
        const auto blocks = [](const QPixmap &pm) {
            const QImage img = pm.toImage();
            int n = 0;
            for (int i = 0; i < 64; ++i)
                n += img.pixelColor((i % 8) * 16 + 8, (i / 8) * 16 + 2) != QColor(Qt::white);
            return n;
        };
        // The count is 52 for settled 0, 12 and 36, so the blocks move without any being added or
        // lost.
        for (int settled : {0, 12, 36})
            QCOMPARE(blocks(TFrqeFile::DrawCompactFrame(settled)), 16 + 36);
        // DrawCompactFrame is called on the class, so frames are checked without any page.
        const QImage tidy = TFrqeFile::DrawCompactFrame(36).toImage();
        for (int i = 16; i < 64; ++i)  // rows 2 to 7 filled from the bottom: the top two rows stay empty
            QVERIFY(tidy.pixelColor((i % 8) * 16 + 8, (i / 8) * 16 + 2) != QColor(Qt::white));
    }
};

QTEST_MAIN(TstQeFile)
#include "tst_qefile.moc"
