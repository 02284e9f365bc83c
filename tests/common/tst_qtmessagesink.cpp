// The program's real message boxes: answerable during a long job, and with
// Qt's own texts in Chinese.
#include "BoxAnswerer.h"
#include "QtChinese.h"
#include "QtMessageSink.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

class TestQtMessageSink : public QObject {
    Q_OBJECT
private slots:
    // A job asks while its progress dialog is due: the dialog shows itself
    // window-modal while the box is open, and the box still takes Enter.
    void boxDuringProgressIsAnswerable_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("info") << int(MessageSink::Info);
        QTest::newRow("warning") << int(MessageSink::Warning);
        QTest::newRow("question") << int(MessageSink::Question);
    }
    void boxDuringProgressIsAnswerable()
    {
        QFETCH(int, kind);
        // A shown parent window gives the window-modal progress dialog something to block.
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtMessageSink sink;
        QProgressDialog progress(QStringLiteral("正在导入，请稍候……"), QString(), 0, 10, &window);
        progress.setWindowModality(Qt::WindowModal);
        // setValue(0) starts the 50 ms minimum-duration timer, so the dialog falls due while the
        // box below waits in its own event loop.
        progress.setMinimumDuration(50);
        progress.setValue(0);
        // BoxAnswerer gets the progress dialog's visibility as its condition. Its texts list is
        // checked below to hold exactly one box.
        BoxAnswerer answerer([&progress] { return progress.isVisible(); });
        bool timedOut = false;
        // This is a five-second guard. If the box is never answered, it closes every visible
        // message box with No, so the blocking call returns and the test fails on timedOut instead
        // of hanging.
        QTimer::singleShot(5000, &window, [&] {
            timedOut = true;
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->done(QMessageBox::No);
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    b->done(QMessageBox::No);
        });
        int answer = 0;
        // Each sink call blocks until its box closes.
        if (kind == MessageSink::Info)
            sink.info(QStringLiteral("第1行被拒绝"), &window);
        else if (kind == MessageSink::Warning)
            sink.warning(QStringLiteral("第1行被拒绝"), &window);
        else
            answer = sink.askYesNo(QStringLiteral("继续吗？"), &window);
        QVERIFY2(!timedOut, "the box could not be answered");
        QVERIFY(progress.isVisible());   // the job's dialog went on showing
        // Exactly one box was seen.
        QCOMPARE(answerer.texts.size(), 1);
        if (kind == MessageSink::Question)
            QCOMPARE(answer, int(MessageSink::Yes));   // Enter takes the default
    }

    void qtTextsInChinese()
    {
        QVERIFY(InstallQtChinese(*qApp));
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        // Yes and No may carry a mnemonic ampersand and extra text, so only the first character
        // after removing & is compared.
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&').left(1), QStringLiteral("是"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&').left(1), QStringLiteral("否"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
        QFileDialog dialog(nullptr, QStringLiteral("从文本文件导入"));
        // The Qt-drawn dialog is forced, so its labels exist as QLabel children whose translated
        // texts can be searched.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList labels;
        for (const QLabel *l : dialog.findChildren<QLabel *>())
            labels << l->text();
        QVERIFY2(labels.join(u'|').contains(QStringLiteral("文件名")), qPrintable(labels.join(u'|')));
    }
};

QTEST_MAIN(TestQtMessageSink)
#include "tst_qtmessagesink.moc"
