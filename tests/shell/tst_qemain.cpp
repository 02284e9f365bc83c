// The main window: child windows, the About page, the book summary, the menu.
#include "BookInfo.h"
#include "common/BookFixture.h"
#include "MessageSink.h"
#include "TempProgramDir.h"
#include "qeAbout.h"
#include "qeMain.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPainter>
#include <QtTest>

class TstQeMain : public QObject {
    Q_OBJECT

    static TFormRegistry registry()
    {
        TFormRegistry r;
        for (const char *name : {"TFrmDatXSD", "TFrmDatJHD", "TFrmRegCargo"})
            r.registerChild(QString::fromLatin1(name), [](QWidget *) {
                auto *w = new QWidget;
                w->resize(300, 200);
                return w;
            });
        return r;
    }
    // Returns the MDI sub-window hosting a form, or null when the form's parent is not a
    // QMdiSubWindow, since qobject_cast yields null on a type mismatch.
    static QMdiSubWindow *sub(QWidget *w) { return qobject_cast<QMdiSubWindow *>(w->parentWidget()); }

private slots:
    void openFormKeepsOneWindowPerClass()
    {
        // The sink records every message the window shows, so the later empty-log check proves the
        // three registered classes open silently.
        ScriptedMessageSink sink;
        const TFormRegistry reg = registry();
        TFrmMain main(reg);
        main.resize(1000, 700);
        main.show();
        QWidget *a = main.OpenForm(QStringLiteral("TFrmDatXSD"));
        QVERIFY(a);
        QCOMPARE(sub(a)->pos(), QPoint(0, 0));
        // Minimising first makes the second OpenForm prove it restores the existing window, not
        // only activates it.
        sub(a)->showMinimized();
        QWidget *again = main.OpenForm(QStringLiteral("TFrmDatXSD"));
        QCOMPARE(again, a);
        QVERIFY(!sub(a)->isMinimized());
        QCOMPARE(main.client()->activeSubWindow(), sub(a));
        // Still one sub-window: asking again for an open class reuses it and never creates a
        // duplicate.
        QCOMPARE(main.client()->subWindowList().size(), 1);
        QCOMPARE(main.form(QStringLiteral("TFrmDatXSD")), a);

        QWidget *b = main.OpenForm(QStringLiteral("TFrmDatJHD"));
        // Each new child is placed 20 pixels right and down from the one before: the first at
        // (0,0), the second at (20,20), the third at (40,40).
        QCOMPARE(sub(b)->pos(), QPoint(20, 20));
        QWidget *c = main.OpenForm(QStringLiteral("TFrmRegCargo"));
        QCOMPARE(sub(c)->pos(), QPoint(40, 40));
        QVERIFY(sink.log.isEmpty());

        // A class the program does not have yet: told, nothing opens.
        QVERIFY(!main.OpenForm(QStringLiteral("TFrmQrySumXSD")));
        // An unregistered class gives a null form and exactly one notice.
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("此功能暂不可用。")});
        // Triggering this menu action adds exactly one more notice, taking the count from one to
        // two.
        main.action(QStringLiteral("AcQryXSD"))->trigger();
        QCOMPARE(sink.texts().size(), 2);
    }

    void maximisedFirstChildMaximisesTheNext()
    {
        const TFormRegistry reg = registry();
        TFrmMain main(reg);
        main.resize(1000, 700);
        main.show();
        // The third argument opens the child maximised.
        QWidget *a = main.OpenForm(QStringLiteral("TFrmDatXSD"), nullptr, true);
        QVERIFY(sub(a)->isMaximized());
        // The next child is not asked to maximise, yet comes up maximised because the first one
        // is.
        QWidget *b = main.OpenForm(QStringLiteral("TFrmDatJHD"));
        QVERIFY(sub(b)->isMaximized());
    }

    void aboutPageComesAndGoes()
    {
        const TFormRegistry reg = registry();
        TFrmMain main(reg);
        main.resize(1000, 700);
        main.show();
        QWidget *a = main.OpenForm(QStringLiteral("TFrmDatXSD"));
        // Opening the About page minimises the open children, hides the hint panel and sizes the
        // page to the MDI client.
        main.action(QStringLiteral("AcAbout"))->trigger();
        QVERIFY(main.aboutPage());
        QVERIFY(sub(a)->isMinimized());
        QVERIFY(main.PnlHint->isHidden());
        QCOMPARE(main.aboutPage()->size(), main.client()->size());
        // The page is laid out: the name centred, the lines start at its left edge.
        TFrqeAbout *about = main.aboutPage();
        // Centring check: 2x + w - W is zero when both margins are equal; for W = 1000 and w =
        // 200, x = 400 gives 800 + 200 - 1000 = 0. The tolerance of 1 allows for an odd leftover
        // pixel.
        QVERIFY(qAbs(2 * about->LblName->x() + about->LblName->width() - about->width()) <= 1);
        QCOMPARE(about->LblVersion->x(), about->LblName->x());
        QCOMPARE(about->LblContact->x(), about->LblName->x());

        // A double-click on the page dismisses it and brings the minimised children back.
        QTest::mouseDClick(about, Qt::LeftButton);
        QVERIFY(!main.aboutPage());
        QVERIFY(!sub(a)->isMinimized());
    }

    void menuCaptionsAndBookMenus()
    {
        const TFormRegistry reg = registry();
        TFrmMain main(reg);
        QStringList top;
        // Before a book is open only three top entries are visible, the middle one a caption
        // spacer rather than a menu.
        for (QAction *a : main.mmBar->actions())
            if (a->isVisible())
                top << a->text();
        QCOMPARE(top, (QStringList{QStringLiteral("文件(&Y)"), QStringLiteral("　　登录账册后显示内容菜单　"),
                                   QStringLiteral("关于(&Z)")}));
        main.SetBookMenusVisible(true);
        top.clear();
        // This loop lists every action, visible or not, so the eleven entries also show that the
        // hint caption is no longer among the bar's actions and that full-width-space spacers
        // separate the book menus.
        for (QAction *a : main.mmBar->actions())
            top << a->text();
        QCOMPARE(top, (QStringList{QStringLiteral("文件(&Y)"), QStringLiteral("　　　　　　"), QStringLiteral("基础(&U)"),
                                   QStringLiteral("　"), QStringLiteral("进货(&J)"), QStringLiteral("调拨(&D)"),
                                   QStringLiteral("销售(&X)"), QStringLiteral("　"), QStringLiteral("库存(&C)"),
                                   QStringLiteral("　　　　　　"), QStringLiteral("关于(&Z)")}));
        // Captions of single actions, with their accelerator letters.
        QCOMPARE(main.action(QStringLiteral("AcQryFKD"))->text(), QStringLiteral("付款统计(&W)"));
        QCOMPARE(main.action(QStringLiteral("AcDatSZD"))->text(), QStringLiteral("收支单(&X)"));
        QCOMPARE(main.action(QStringLiteral("AcQryYilMoney"))->text(), QStringLiteral("钱款进销存一览(&W)"));
    }

    void settingsRefusedWhileChildrenOpen()
    {
        ScriptedMessageSink sink;
        TFormRegistry reg = registry();
        int runs = 0;
        reg.registerDialog(QStringLiteral("TFrmSetOptions"), [&](QWidget *owner) {
            ++runs;
            auto *d = new QDialog(owner);
            // A zero-delay timer accepts the dialog as soon as the event loop runs, so triggering
            // the action returns without user input.
            QTimer::singleShot(0, d, &QDialog::accept);
            return d;
        });
        TFrmMain main(reg);
        main.show();
        QSignalSpy closed(&main, &TFrmMain::optionsClosed);
        main.OpenForm(QStringLiteral("TFrmDatXSD"));
        main.action(QStringLiteral("AcBaseOption"))->trigger();
        // With a child open the action is refused with a notice and the factory is never called.
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("请先关闭所有子窗口！")});
        QCOMPARE(runs, 0);
        main.client()->closeAllSubWindows();
        // Closing may complete through posted events, so the test waits until the list is empty.
        QTRY_VERIFY(main.client()->subWindowList().isEmpty());
        main.action(QStringLiteral("AcBaseOption"))->trigger();
        QCOMPARE(runs, 1);
        // A successful run emits optionsClosed exactly once.
        QCOMPARE(closed.size(), 1);
    }

    void bookInfoHeadingGrowsToHalfTheClient()
    {
        QImage img(800, 1000, QImage::Format_RGB32);
        const QFont font(QStringLiteral("微软雅黑"));
        // Lays out the summary on an 800x1000 client with the image as the font metrics device.
        const TBookInfoLayout L = LayoutBookInfo(img.size(), font, {1, 22, 333, 0, 0, 0}, &img);
        QFont below = font;
        below.setPointSize(L.S - 1);
        // The point size S is the smallest at which twelve line heights reach half the client
        // height (500); the next check shows one point less falls short.
        QVERIFY2(12 * L.h >= 500, qPrintable(QString::number(L.h)));
        QVERIFY(12 * QFontMetrics(below, &img).height() < 500);
        // Row pitch R is one and a half line heights in integer arithmetic; for h = 42, R = 63.
        QCOMPARE(L.R, 3 * L.h / 2);
        // Seven rows are centred vertically: with R = 63, y0 = (1000 - 441) / 2 = 279.
        QCOMPARE(L.y0, (1000 - 7 * L.R) / 2);
        // The first line sits one row plus h3 below that top margin.
        QCOMPARE(L.firstLineY, L.R + L.h3 + (1000 - 7 * L.R) / 2);
        // The three columns together are centred horizontally.
        QCOMPARE(L.x0, (800 - (L.w1 + L.w2 + L.w3)) / 2);
        // A client of no height does not loop.
        QCOMPARE(LayoutBookInfo(QSize(0, 0), font, {}, &img).S, 3);
    }

    // On the real window the summary's lines run centred across the whole client, whatever its size.
    void bookInfoCentredOnTheClient_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest") << QSize(800, 560);
        QTest::newRow("1100x720") << QSize(1100, 720);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void bookInfoCentredOnTheClient()
    {
        QFETCH(QSize, size);
        const TFormRegistry reg = registry();
        TFrmMain main(reg);
        // Pure red is the one colour searched for, so the scan finds only pixels of the summary,
        // provided nothing else on the viewport is pure red.
        main.book.FBillInfoColor = QColor(255, 0, 0);
        main.resize(size);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QWidget *client = main.client()->viewport();
        const QImage img = client->grab().toImage();
        // Starting left at the width and right at -1 makes "right > left" fail when no red pixel
        // is found.
        int left = img.width(), right = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == QColor(255, 0, 0)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(right > left, "no summary drawn");
        // The layout is recomputed with the viewport's own size, font and counts, so the expected
        // edges match what was drawn.
        const TBookInfoLayout L = LayoutBookInfo(client->size(), client->font(), main.book.FBillCounts, client);
        QCOMPARE(left, L.x0);
        QCOMPARE(right, L.x0 + L.w1 + L.w2 + L.w3);
        // Left and right margins must agree within one pixel.
        QVERIFY2(std::abs(left - (img.width() - 1 - right)) <= 1,
                 qPrintable(QStringLiteral("%1..%2 in %3").arg(left).arg(right).arg(img.width())));
    }

    void bookInfoShowsDashForNoBill()
    {
        TBookState state;
        // Only the first kind has bills and a last date; the other five have a count of zero.
        state.FBillCounts = {3, 0, 0, 0, 0, 0};
        state.FBillLasts[0] = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
        // Texts drawn by the summary, read back by a painter that records them.
        class Recorder : public QPaintEngine {
        public:
            QStringList texts;
            bool begin(QPaintDevice *) override { return true; }
            bool end() override { return true; }
            void updateState(const QPaintEngineState &) override {}
            void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
            void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
            void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
            void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
            Type type() const override { return User; }
        };
        // A device of a fixed 800x600 at 96 dpi, so the text laid out does not depend on any
        // screen.
        class Device : public QPaintDevice {
        public:
            Recorder engine;
            QPaintEngine *paintEngine() const override { return const_cast<Recorder *>(&engine); }
            int metric(PaintDeviceMetric m) const override
            {
                switch (m) {
                case PdmWidth: return 800;
                case PdmHeight: return 600;
                case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
                // Returning the scale factor itself means a device pixel ratio of 1.
                case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
                case PdmDepth: return 32;
                default: return 1;
                }
            }
        } device;
        QPainter rec(&device);
        DrawBookInfo(rec, QSize(800, 600), QFont(QStringLiteral("微软雅黑")), state);
        rec.end();
        const QStringList &t = device.engine.texts;
        QVERIFY(t.contains(QStringLiteral("账册内容")));
        QVERIFY(t.contains(QStringLiteral("2026-12-01")));
        // One dash for each of the five kinds with no bill.
        QCOMPARE(t.count(QStringLiteral("-")), 5);
        QVERIFY(t.contains(QStringLiteral("收款单")));
    }

    // A book opened through the window: its menus, captions and welcome hint;
    // the file page goes; a book that cannot be opened is told and leaves the menus hidden.
    void openAndCloseBook()
    {
        TempProgramDir program;
        // AppDir must end in a slash because paths are built by appending to it.
        AppDir = program.path() + u'/';
        ScriptedMessageSink sink;
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        // The fixture's own connection is closed before the window opens the same file.
        fx.conn.close();
        const TFormRegistry reg = registry();
        TFrmMain main(reg);
        main.show();
        // QPointer becomes null once the page is deleted; QTRY_VERIFY waits because the deletion
        // may be deferred.
        QPointer<QWidget> page = new QWidget;
        main.setFilePage(page);
        QVERIFY(main.DoOpenDB(fx.path(), true));
        QVERIFY(main.action(QStringLiteral("AcBaseCargo"))->text().startsWith(QStringLiteral("商品资料")));
        // For the Spares industry the size menu item is hidden.
        QVERIFY(!main.action(QStringLiteral("AcBaseSize"))->isVisible());
        QCOMPARE(main.action(QStringLiteral("AcBasePassword"))->text(), QStringLiteral("密码与权限"));
        QCOMPARE(main.LblHint->text(), QStringLiteral("您已经登录进入%1，祝您使用愉快！").arg(fx.path()));
        QTRY_VERIFY(page.isNull());
        main.DoCloseDB();
        QVERIFY(!main.book.cnMain.isOpen());
        QVERIFY(sink.log.isEmpty());

        // A path that does not exist is refused with exactly one warning, and the book stays
        // closed.
        QVERIFY(!main.DoOpenDB(fx.path() + QStringLiteral(".none"), true));
        QCOMPARE(sink.count(ScriptedMessageSink::Warning), 1);
        QVERIFY(!main.book.isOpen());
        // Stops the book's jobs before the window goes out of scope.
        main.book.jobs.stopAll();
    }
};

// Creates the application and runs each private slot in the order declared.
QTEST_MAIN(TstQeMain)
#include "tst_qemain.moc"
