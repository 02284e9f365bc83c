/*
 * Exercises IniFile on real files in temporary folders. It checks lookups and file order through
 * save, and reading files in any of several encodings. Saves must be written as UTF-8 without a
 * mark, with a .bak copy only for guessed readings. A save must replace the file rather than
 * rewrite it, and a failed write must leave the old file. Loads and saves on folders, pipes and
 * devices must fail with a message instead of hanging.
 */
#include "IniFile.h"

#include "GbkCodec.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds a comment line, a key repeated in another case, blanks around a value, and text after a
// section's closing bracket. It also has a comment between keys, a key holding '/' and ':', and a
// value holding '='.
const char *kSample =
    "; 程序设置\r\n"
    "[RUN]\r\n"
    "WriteTest=1\r\n"
    "Version = 3.2 \r\n"
    "version=9\r\n"
    "\r\n"
    "[货品] ; 登记表\r\n"
    "列宽=80\r\n"
    "Zeta=1\r\n"
    "alpha=2\r\n"
    "; 说明\r\n"
    "Mid=3\r\n"
    "[COMPREC]\r\n"
    "D:/账册/店1.MHTV=2026-01-05\r\n"
    "SQL=a=b\r\n";

}  // namespace

class TstIniFile : public QObject {
    Q_OBJECT
private slots:
    void lookups_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("exact") << "RUN" << "WriteTest" << "1";
        QTest::newRow("case of section and key") << "run" << "WRITETEST" << "1";
        // Both "Version = 3.2 " and "version=9" match, and the expected "3.2" shows the first
        // wins, with blanks trimmed.
        QTest::newRow("blanks trimmed, first of a repeated key") << "Run" << "version" << "3.2";
        QTest::newRow("chinese section with trailing text") << "货品" << "列宽" << "80";
        QTest::newRow("key with slash and colon") << "comprec" << "d:/账册/店1.mhtv" << "2026-01-05";
        QTest::newRow("value holding =") << "COMPREC" << "SQL" << "a=b";
        // The third argument of readString comes back whenever the key or the section is absent.
        QTest::newRow("missing key") << "RUN" << "none" << "默认";
        QTest::newRow("missing section") << "POS" << "colw" << "默认";
    }
    void lookups()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("MhQeSet.ini");
        QVERIFY(writeFileBytes(path, kSample));
        QCOMPARE(IniFile(path).readString(section, key, QStringLiteral("默认")), value);
    }

    void fileOrderKeptThroughSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("MhQeSet.ini");
        QVERIFY(writeFileBytes(path, kSample));
        IniFile ini(path);
        // sections() and keys() return names in file order and in their stored case, not sorted.
        QCOMPARE(ini.sections(), QStringList({"RUN", "货品", "COMPREC"}));
        QCOMPARE(ini.keys("货品"), QStringList({"列宽", "Zeta", "alpha", "Mid"}));
        ini.writeString("货品", "beta", "4");
        // "ZETA" must update the existing "Zeta" in place: the reloaded key list still spells it
        // "Zeta" and gains no second entry.
        ini.writeString("货品", "ZETA", "5");
        ini.writeString("COMPREC", "E:/新/店2.MHTV", "2026-02-01");
        QVERIFY(ini.save());

        const IniFile again(path);
        QCOMPARE(again.keys("货品"), QStringList({"列宽", "Zeta", "alpha", "Mid", "beta"}));
        QCOMPARE(again.readString("货品", "zeta"), QStringLiteral("5"));
        QCOMPARE(again.readString("COMPREC", "E:/新/店2.MHTV"), QStringLiteral("2026-02-01"));
        const QString text = QString::fromUtf8(readFileBytes(path));
        // CRLF endings come back as "\n", and the leading comment stays above [RUN].
        QVERIFY(text.startsWith(QStringLiteral("; 程序设置\n[RUN]\n")));
        // A new key goes after the section's last key, Mid, which stays below its comment.
        QVERIFY(text.contains(QStringLiteral("; 说明\nMid=3\nbeta=4\n")));
    }

    void gbkFileFromWindows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("DBSet.ini");
        QVERIFY(writeFileBytes(path, Gbk::encode(QStringLiteral("[进货单]\r\n货号=120\r\n备注=到货后付款\r\n"))));
        IniFile ini(path);
        QCOMPARE(ini.readString("进货单", "备注"), QStringLiteral("到货后付款"));
        QCOMPARE(ini.readInt("进货单", "货号"), 120);
        QVERIFY(ini.save());
        // A file read as GBK is written back as UTF-8, and still reads the same afterwards.
        QVERIFY(Gbk::isValidUtf8(readFileBytes(path)));
        QCOMPARE(IniFile(path).readString("进货单", "备注"), QStringLiteral("到货后付款"));
    }

    // Every encoding the file may come in, through load and save: each key
    // and value that was readable survives, a guessed reading keeps a copy.
    void encodingsThroughLoadAndSave_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("guessed");
        // The three sections are mixed per row in UTF-8, GBK and UTF-16 so each mix is read, saved
        // and reread.
        const QString books = QStringLiteral("[DBFILE]\r\n2024-01-05 9:30:00=/home/店长/账册/服装店.MHTV\r\n");
        const QString widths = QStringLiteral("[FrmRegCargo]\r\n货号=80\r\n");
        const QString ticket = QStringLiteral("[TICKET]\r\n标题=欢迎光临本店\r\n");
        const auto utf8 = [](const QString &t) { return t.toUtf8(); };
        QTest::newRow("UTF-8") << utf8(books + widths + ticket) << false;
        QTest::newRow("UTF-8 with a BOM") << QByteArray("\xEF\xBB\xBF") + utf8(books + widths + ticket) << false;
        QTest::newRow("UTF-8 with one GBK line")
            << utf8(books + widths) + Gbk::encode(QStringLiteral("[TICKET]\r\n")) + Gbk::encode(QStringLiteral("标题=欢迎光临本店\r\n"))
            << true;
        QTest::newRow("UTF-8 and a GBK line, with a BOM")
            << QByteArray("\xEF\xBB\xBF") + utf8(books) + Gbk::encode(widths) + utf8(ticket) << true;
        QTest::newRow("GBK, from Windows") << Gbk::encode(books + widths + ticket) << true;
        // The source literal "坏=" is UTF-8, then only the first 2 of the 3 UTF-8 bytes of 中
        // follow, so the last line is not valid UTF-8.
        QTest::newRow("a cut UTF-8 character")
            << utf8(books + widths + ticket) + QByteArray("坏=") + utf8(QStringLiteral("中")).left(2) + "\r\n" << true;
        QTest::newRow("UTF-16 LE with its BOM") << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>((books + widths + ticket).utf16()), (books + widths + ticket).size() * 2) << true;
        QStringEncoder be(QStringEncoder::Utf16BE);
        QTest::newRow("UTF-16 BE with its BOM") << QByteArray("\xFE\xFF") + QByteArray(be(books + widths + ticket)) << true;
    }
    void encodingsThroughLoadAndSave()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, guessed);
        QTemporaryDir dir;
        const QString path = dir.filePath("MhQeSet.ini");
        QVERIFY(writeFileBytes(path, bytes));
        // Runs twice, on the loaded file and on the saved one, so every value must survive the
        // rewrite.
        const auto check = [](const IniFile &ini) {
            QCOMPARE(ini.readString("DBFILE", "2024-01-05 9:30:00"), QStringLiteral("/home/店长/账册/服装店.MHTV"));
            QCOMPARE(ini.readInt("FrmRegCargo", "货号"), 80);
            QCOMPARE(ini.readString("TICKET", "标题"), QStringLiteral("欢迎光临本店"));
        };
        IniFile ini(path);
        check(ini);
        ini.writeString("RUN", "writetest", "1");
        QVERIFY(ini.save());
        const QByteArray written = readFileBytes(path);
        QVERIFY(Gbk::isValidUtf8(written));
        // Saves carry no UTF-8 mark, even when the input had one.
        QVERIFY(!written.startsWith("\xEF\xBB\xBF"));
        check(IniFile(path));
        QCOMPARE(IniFile(path).readString("RUN", "writetest"), QStringLiteral("1"));
        // The copy holds the file as it was; a later save of the now plain file leaves it.
        QCOMPARE(QFile::exists(ini.backupPath()), guessed);
        if (guessed) {
            QCOMPARE(ini.backupPath(), path + QStringLiteral(".bak"));
            QCOMPARE(readFileBytes(ini.backupPath()), bytes);
            IniFile again(path);
            again.writeInt("RUN", "n", 2);
            QVERIFY(again.save());
            // The second save starts from the UTF-8 file the first save wrote, so the .bak must
            // still hold the bytes of the first file.
            QCOMPARE(readFileBytes(ini.backupPath()), bytes);
        }
    }

    void utf8WithBom()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.ini");
        QVERIFY(writeFileBytes(path, "\xEF\xBB\xBF[POS]\ncolw=5\n"));
        QCOMPARE(IniFile(path).readInt("POS", "colw"), 5);
    }

    void atomicSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("MhQeSet.ini");
        QVERIFY(writeFileBytes(path, kSample));
        // A second name for the old file: an in-place rewrite would change it too.
        const QString oldName = dir.filePath("old.ini");
        // A hard link keeps the old inode reachable. If save rewrote the file in place, old.ini
        // would change too.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(oldName).constData()), 0);
        IniFile ini(path);
        ini.writeBool("RUN", "WriteTest", false);
        QVERIFY(ini.save());
        QCOMPARE(readFileBytes(oldName), QByteArray(kSample));
        QCOMPARE(IniFile(path).readBool("RUN", "WriteTest", true), false);
        // QDir::Hidden makes the listing show dot-named files too, so it proves save left no
        // temporary or backup file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"MhQeSet.ini", "old.ini"}));
    }

    // A write cut short (a full disk, a size limit) is a failure and leaves the old file.
    void shortWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("MhQeSet.ini");
        QVERIFY(writeFileBytes(path, kSample));
        IniFile ini(path);
        // 3000 characters push the saved file well past the 512-byte limit used below.
        ini.writeString("RUN", "long", QString(3000, u'x'));
        QString error;
        {
            // The limit lives only for this scope, so reading the file afterwards is not limited.
            FileSizeLimit limit(512);
            QVERIFY(!ini.save(&error));
        }
        QVERIFY2(error.contains("write to"), qPrintable(error));
        QCOMPARE(readFileBytes(path), QByteArray(kSample));
        // Besides the untouched file, no partly written temporary file may remain.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"MhQeSet.ini"});
    }

    void unwritablePlaces_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("a folder where the file should be") << "folder.ini";
        QTest::newRow("parent is a regular file") << "plain/a.ini";
        QTest::newRow("missing folder") << "none/a.ini";
        QTest::newRow("a named pipe") << "pipe.ini";
    }
    void unwritablePlaces()
    {
        QFETCH(QString, where);
        QTemporaryDir dir;
        // All three obstacles are made in every row. Only the row's path picks which one the save
        // meets.
        QVERIFY(QDir(dir.path()).mkdir("folder.ini"));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.ini")).constData(), 0600), 0);
        QVERIFY(writeFileBytes(dir.filePath("plain"), "x"));
        // Built without a file and given only a path, so save is attempted with nothing loaded.
        IniFile ini;
        ini.setPath(dir.filePath(where));
        ini.writeBool("RUN", "writetest", true);
        QString error;
        QVERIFY(!ini.save(&error));
        QVERIFY2(error.contains("write to"), qPrintable(error));
    }

    // Only regular files are read: a pipe would hang the read, a device never end it.
    void unreadableFileReported_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("a folder") << "folder.ini";
        QTest::newRow("a named pipe") << "pipe.ini";
        QTest::newRow("a device") << "/dev/zero";
    }
    void unreadableFileReported()
    {
        QFETCH(QString, where);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder.ini"));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.ini")).constData(), 0600), 0);
        // /dev/zero is absolute. Other rows are names inside the temporary folder.
        const QString path = where.startsWith(u'/') ? where : dir.filePath(where);
        QElapsedTimer timer;
        timer.start();
        IniFile ini;
        ini.setPath(path);
        QString error;
        QVERIFY(!ini.load(&error));
        QVERIFY2(error.contains(path), qPrintable(error));
        // Constructing from such a path must also load nothing.
        QVERIFY(IniFile(path).sections().isEmpty());
        // A one-second bound catches a load that waits for a pipe writer or keeps reading a
        // device.
        QVERIFY(timer.elapsed() < 1000);
    }

    void eraseAndDelete()
    {
        IniFile ini;
        // parse fills the object from bytes with no file involved.
        ini.parse(kSample);
        ini.deleteKey("货品", "ALPHA");
        // Both names differ in case from the file ("ALPHA", "run"), so deleting and erasing match
        // case-insensitively.
        ini.eraseSection("run");
        QCOMPARE(ini.sections(), QStringList({"货品", "COMPREC"}));
        QCOMPARE(ini.keys("货品"), QStringList({"列宽", "Zeta", "Mid"}));
        QVERIFY(!ini.valueExists("货品", "alpha"));
    }
};

QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
