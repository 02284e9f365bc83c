// A new shop's first hour through the program's own main window and windows:
// each step checks what the user sees and what the book holds.
#include "TempProgramDir.h"

#include "AppForms.h"
#include "BookState.h"
#include "DbConnection.h"
#include "FormRegistry.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "TavuDBSQL.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"
#include "qeFile.h"
#include "qeFileBooks.h"
#include "ModLogin.h"
#include "ModSetPass.h"
#include "PasswordEdit.h"
#include "SetSizecodeBar.h"
#include "SetUserRights.h"
#include "Users.h"
#include "qeMain.h"

#include <QComboBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QAction>
#include <QTableWidget>

#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// Screenshots for the notes when MH_SHOTS names a folder, else into the build folder.
void shot(QWidget &w, const char *name)
{
    QString shots = qEnvironmentVariable("MH_SHOTS");
    if (shots.isEmpty())
        shots = QCoreApplication::applicationDirPath();
    QCoreApplication::processEvents();
    w.grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
}

// Runs fill on the next modal dialog of class D once it shows.
template <class D>
void onModal(const std::function<void(D *)> &fill)
{
    QTimer::singleShot(0, [fill] {
        QTRY_VERIFY(qobject_cast<D *>(QApplication::activeModalWidget()));
        fill(qobject_cast<D *>(QApplication::activeModalWidget()));
    });
}

}  // namespace

class TstWalk : public QObject {
    Q_OBJECT

    TempProgramDir m_dir;
    ScriptedMessageSink m_sink;
    TFormRegistry m_registry;
    std::unique_ptr<TFrmMain> m_main;
    QString m_food, m_garment;

    // The program's start after the splash: samples made, the main window with its file page.
    void startProgram()
    {
        AppDir = m_dir.path() + u'/';
        AppIniFile = m_dir.file(QStringLiteral("MhQeSet.ini"));
        CurDBFile.clear();
        QVERIFY(FileBooks::EnsureSampleBooks(GetDataDir()));
        m_main = std::make_unique<TFrmMain>(m_registry);
        PrepareBookState(m_main->book);
        m_main->resize(1100, 720);
        m_main->show();
        m_main->ShowFilePage(true);
    }
    void stopProgram()
    {
        if (m_main)
            m_main->book.jobs.stopAll();
        m_main.reset();
    }
    TFrqeFile *page() { return qobject_cast<TFrqeFile *>(m_main->filePage()); }
    int rowOf(const QString &path)
    {
        for (int i = 0; i < page()->DBFileDtls.size(); ++i)
            if (page()->DBFileDtls.at(i).FileName == path)
                return i;
        return -1;
    }
    void openListed(const QString &path)
    {
        page()->ShowPage(TFrqeFile::tabOpen);  // 登录账册
        const int row = rowOf(path);
        QVERIFY(row >= 0);
        page()->DoListDoubleClick(row);
        QVERIFY(m_main->book.isOpen());
        QTRY_VERIFY(!m_main->filePage());
    }
    void closeBook()
    {
        m_main->AcFileExecute();
        QVERIFY(!m_main->book.isOpen());
        QVERIFY(page());
    }
    void openAsAdmin(const QString &path)
    {
        onModal<TFrmModLogin>([](TFrmModLogin *dlg) {
            dlg->CbbUser->setCurrentIndex(dlg->CbbUser->findText(AdminName));
            QTest::keyClicks(dlg->EdtPassword, QStringLiteral("Kq9adm"));
            dlg->BtnLogin->click();
        });
        openListed(path);
        QCOMPARE(m_main->book.FLoginer, AdminName);
    }
    // A new book made on the new-book page, then opened from the list.
    void makeAndOpen(int trade, const QString &path, int sizes, const QString &tradeText)
    {
        TFrqeFile *p = page();
        QVERIFY(p);
        p->ShowPage(TFrqeFile::tabNew);
        p->ChooseTrade(trade);
        p->SetNewFileName(path);
        p->edtSizes->setValue(sizes);
        p->ExecuteNew();
        QCOMPARE(m_sink.texts().last(), QStringLiteral("文件已经生成，新账册创建成功，您可以登录使用了。"));
        const int row = rowOf(path);
        QVERIFY(row >= 0);
        p->DoListDoubleClick(row);
        QVERIFY(m_main->book.isOpen());
        QCOMPARE(CurDBFile, path);
        QTRY_VERIFY(!m_main->filePage());  // the page goes once the open is done
        // Back to the file page: the summary of the open book.
        m_main->AcFileExecute();
        QVERIFY(!m_main->book.isOpen());
        p = page();
        QVERIFY(p);
        QCOMPARE(p->currentPage(), TFrqeFile::tabFileInfo);
        QCOMPARE(p->LblInfoName->text(), path);
        const QString details = p->LblInfoDetails->text();
        QVERIFY2(details.startsWith(QStringLiteral("账册数据类型　：") + tradeText), qPrintable(details));
        for (const char *bill : {"进货单", "调拨单", "销售单", "付款单", "收支单", "收款单"})
            QVERIFY2(details.contains(QStringLiteral("最新%1日期：无").arg(QString::fromUtf8(bill))), qPrintable(details));
    }

private slots:
    void initTestCase()
    {
        RegisterViewColumnTypes();
        FillFormRegistry(m_registry);
        m_food = m_dir.file(QStringLiteral("Data/food.MHTV"));
        m_garment = m_dir.file(QStringLiteral("Data/garment.MHTV"));
        QDir().mkpath(m_dir.file(QStringLiteral("Data")));
        startProgram();
    }
    void cleanupTestCase() { stopProgram(); }

    void firstStart()
    {
        TFrqeFile *p = page();
        QVERIFY(p);
        QCOMPARE(p->currentPage(), TFrqeFile::tabOpen);
        QCOMPARE(p->DBFileDtls.size(), 3);
        QCOMPARE(p->LstFiles->count(), 4);
        QCOMPARE(p->LstFiles->item(3)->text(), QStringLiteral("双击打开其它文件……"));
        for (const TDBFileDtl &d : std::as_const(p->DBFileDtls))
            QVERIFY(d.Exists && !d.Damaged);
        shot(*m_main, "walk_1_first_start.png");
        // A text file chosen there is listed as a book that cannot be used.
        const QString text = m_dir.file(QStringLiteral("notes.txt"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("这不是账册\n");
        f.close();
        p->AddOtherFile(text);
        const int row = rowOf(text);
        QVERIFY(row >= 0);
        QVERIFY(p->DBFileDtls.at(row).Damaged);
        p->DoListDoubleClick(row);
        QVERIFY(!m_main->book.isOpen());
        p = page();
        p->RemoveName(rowOf(text));
        QCOMPARE(p->DBFileDtls.size(), 3);
    }

    void newBooks()
    {
        makeAndOpen(1, m_food, 1, QStringLiteral("食品"));
        makeAndOpen(0, m_garment, 6, QStringLiteral("服装鞋帽"));
        DbConnection c;
        c.open(m_garment);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('sysSizeType') WHERE name LIKE 'SZ%'")).toInt(), 6);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM JHDdtl")).toInt(), 0);
    }

    // Multi-user with a password for the administrator; a clerk without price rights.
    void usersAndRights()
    {
        const QString clerk = QStringLiteral("店员");
        const QString password = QStringLiteral("Kq9adm");
        openListed(m_garment);
        m_sink.clear();
        m_sink.answers = {MessageSink::Yes};
        m_main->action(QStringLiteral("AcBasePassword"))->trigger();
        QCOMPARE(m_sink.texts().last(),
                 QStringLiteral("多用户功能已经启用。管理员初始密码为空（即不填），重新登录后可以设置新密码。"));
        onModal<TFrmModSetPass>([password](TFrmModSetPass *dlg) {
            QTest::keyClicks(dlg->EdtPassword, password);
            dlg->BtnOK->click();
        });
        m_main->action(QStringLiteral("AcBasePassword"))->trigger();
        QVERIFY(m_main->book.FHasPassword);
        onModal<TFrmSetUserRights>([clerk](TFrmSetUserRights *dlg) {
            dlg->AddUserNamed(clerk);
            // The options of new and wholesale price reading.
            dlg->PgcRights->setCurrentIndex(2);
            dlg->GrdOpts->item(4, 1)->setCheckState(Qt::Unchecked);
            dlg->GrdOpts->item(5, 1)->setCheckState(Qt::Unchecked);
            dlg->close();
        });
        m_main->action(QStringLiteral("AcBaseRight"))->trigger();
        QCOMPARE(EditableUsers(m_main->book.cnMain), QStringList{clerk});
        closeBook();

        // Opened again: the login; a wrong password is refused, the right one opens.
        onModal<TFrmModLogin>([this, password](TFrmModLogin *dlg) {
            dlg->CbbUser->setCurrentIndex(dlg->CbbUser->findText(AdminName));
            QTest::keyClicks(dlg->EdtPassword, QStringLiteral("wrong"));
            shot(*dlg, "walk_3_login.png");
            dlg->BtnLogin->click();
            QCOMPARE(m_sink.texts().last(), QStringLiteral("密码不对！"));
            QVERIFY(dlg->isVisible());
            QTest::keyClicks(dlg->EdtPassword, password);
            dlg->BtnLogin->click();
        });
        openListed(m_garment);
        QCOMPARE(m_main->book.FLoginer, AdminName);
        QVERIFY(m_main->book.FAdminn && m_main->book.FRightNewPriceRead);
        closeBook();

        onModal<TFrmModLogin>([clerk](TFrmModLogin *dlg) {
            dlg->CbbUser->setCurrentIndex(dlg->CbbUser->findText(clerk));
            dlg->BtnLogin->click();
        });
        openListed(m_garment);
        QCOMPARE(m_main->book.FLoginer, clerk);
        QVERIFY(!m_main->book.FAdminn);
        QVERIFY(!m_main->book.FRightNewPriceRead && !m_main->book.FRightlotPriceRead);
        QVERIFY(m_main->book.FRightNeterRead);
        QVERIFY(!m_main->action(QStringLiteral("AcBaseRight"))->isEnabled());
        QVERIFY(m_main->action(QStringLiteral("AcBaseNeter"))->isEnabled());
        m_main->action(QStringLiteral("AcBaseNeter"))->trigger();
        QCOMPARE(m_main->client()->subWindowList().size(), 1);
        shot(*m_main, "walk_3_clerk.png");
        for (QMdiSubWindow *sub : m_main->client()->subWindowList())
            delete sub;
        closeBook();
    }

    // A size column added (7) and removed (6) from the main menu; the book is opened again after each.
    void sizeColumns()
    {
        openAsAdmin(m_garment);
        QCOMPARE(m_main->book.FSizes, 6);
        for (const int expected : {7, 6}) {
            m_sink.clear();
            m_sink.answers = {MessageSink::Yes};
            onModal<TFrmSetSizecodeBar>([expected](TFrmSetSizecodeBar *w) {
                (expected == 7 ? w->AcAddCol : w->AcDelCol)->trigger();
                w->reject();
            });
            m_main->action(QStringLiteral("AcBaseSize"))->trigger();
            QCOMPARE(m_sink.count(MessageSink::Question), 1);
            QCOMPARE(m_main->book.FSizes, expected);
            QVERIFY(m_main->book.isOpen() && m_main->book.tdCargo.Active());
            QCOMPARE(bool(m_main->book.tdSize.FindField(QStringLiteral("BC07"))), expected == 7);
        }
        closeBook();
    }

    // Backup, compaction and restore from the file page: the book opens after
    // each, sound, with what was entered.
    void maintenance()
    {
        const auto checkBook = [this] {
            openAsAdmin(m_garment);
            QCOMPARE(m_main->book.cnMain.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            QCOMPARE(EditableUsers(m_main->book.cnMain), QStringList{QStringLiteral("店员")});
            closeBook();
        };
        openAsAdmin(m_garment);
        closeBook();
        TFrqeFile *p = page();
        QSignalSpy saved(p, &TFrqeFile::maintenanceReported);
        p->saveasDelayMs = 0;
        p->ShowPage(TFrqeFile::tabSaveas);
        p->ExecuteSaveas();
        QVERIFY(saved.wait(10000));
        QCOMPARE(saved.first().first().toString(),
                 QStringLiteral("文件复制成功。更安全备份，请再将文件复制到其它移动存储设备中。"));
        QVERIFY(QFileInfo::exists(BackupPath(m_garment)));
        shot(*m_main, "walk_8_backup.png");
        checkBook();

        p = page();
        QSignalSpy compacted(p, &TFrqeFile::maintenanceReported);
        p->compressDelayMs = 0;
        p->ShowPage(TFrqeFile::tabCompress);
        p->ExecuteCompress();
        QVERIFY(compacted.wait(10000));
        QCOMPARE(p->LblCompress->text(), QStringLiteral("压缩优化成功，数据库文件状态良好。建议现在执行另存备份操作。"));
        shot(*m_main, "walk_8_compacted.png");
        checkBook();

        p = page();
        p->ShowPage(TFrqeFile::tabOpen);
        m_sink.answers = {MessageSink::Yes, MessageSink::Yes};
        p->RestoreData(rowOf(m_garment), BackupPath(m_garment));
        QVERIFY(!p->DBFileDtls.at(rowOf(m_garment)).Damaged);
        shot(*m_main, "walk_8_restored.png");
        checkBook();
    }

    // Started again: the two new books come first, with their dates.
    void restart()
    {
        stopProgram();
        startProgram();
        TFrqeFile *p = page();
        QVERIFY(p);
        // Samples first (the oldest keys), then the new books in the order they were made.
        QCOMPARE(p->DBFileDtls.size(), 5);
        QCOMPARE(p->DBFileDtls.at(3).FileName, m_food);
        QCOMPARE(p->DBFileDtls.at(4).FileName, m_garment);
        const QStringList keys = IniFile(AppIniFile).keys(QStringLiteral("DBFILE"));
        QCOMPARE(keys.size(), 5);
        for (const QString &key : keys.mid(3))
            QVERIFY2(QDateTime::fromString(key, QStringLiteral("yyyy-MM-dd H:mm:ss")).isValid(), qPrintable(key));
        shot(*m_main, "walk_9_restart.png");
    }
};

QTEST_MAIN(TstWalk)
#include "tst_walk.moc"
