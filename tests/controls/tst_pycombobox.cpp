/*
 * Qt Test cases check TPYComboBox's choice of items by typed pinyin initials. ReadyPYString builds
 * a comma-joined code per item in item order; with its flag set the last item gets no code. Typed
 * letters are lowered and collected in pyKeys, and the first item whose code contains them becomes
 * current. A key that matches nothing, Backspace or Esc clears both the keys and the choice. The
 * box is never editable, so the letters never show.
 */
#include "TavuPartsPYComboBox.h"

#include <QSignalSpy>
#include <QTest>

class TstPYComboBox : public QObject {
    Q_OBJECT
private slots:
    void keysChooseByPinyin_data()
    {
        QTest::addColumn<bool>("registerBox");
        QTest::addColumn<QString>("keys");   // "<" stands for Backspace, "!" for Esc
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("collected");
        QTest::newRow("h p") << false << QStringLiteral("hp") << 0 << QStringLiteral("hp");
        QTest::newRow("capitals lowered") << false << QStringLiteral("HP") << 0 << QStringLiteral("hp");
        QTest::newRow("c m") << false << QStringLiteral("cm") << 1 << QStringLiteral("cm");
        QTest::newRow("inside a code") << false << QStringLiteral("p") << 0 << QStringLiteral("p");
        // hpx matches no code, so the choice and keys clear; the next key c then starts afresh and
        // picks the second item, whose code is cm.
        QTest::newRow("no match clears") << false << QStringLiteral("hpx") << -1 << QString();
        QTest::newRow("and starts again") << false << QStringLiteral("hpxc") << 1 << QStringLiteral("c");
        // Backspace clears all collected keys, not just the last one, so hp followed by Backspace
        // leaves nothing chosen.
        QTest::newRow("backspace") << false << QStringLiteral("hp<") << -1 << QString();
        QTest::newRow("escape") << false << QStringLiteral("cm!") << -1 << QString();
        QTest::newRow("other characters do nothing") << false << QStringLiteral("h, p") << 0 << QStringLiteral("hp");
        QTest::newRow("last item without the flag") << false << QStringLiteral("tj") << 2 << QStringLiteral("tj");
        QTest::newRow("last item with the flag") << true << QStringLiteral("tj") << -1 << QString();
        QTest::newRow("others with the flag") << true << QStringLiteral("cm") << 1 << QStringLiteral("cm");
    }

    void keysChooseByPinyin()
    {
        QFETCH(bool, registerBox);
        QFETCH(QString, keys);
        QFETCH(int, index);
        QFETCH(QString, collected);
        TPYComboBox box;
        box.addItems({QStringLiteral("货品"), QStringLiteral("尺码"), QStringLiteral("<添加或删除……>")});
        box.ReadyPYString(registerBox);
        QCOMPARE(box.pyString(), registerBox ? QStringLiteral("hp,cm") : QStringLiteral("hp,cm,tjhsc"));
        // Starts with no item current so each row's index comes only from the keys.
        box.setCurrentIndex(-1);
        for (const QChar c : keys) {
            if (c == QLatin1Char('<'))
                QTest::keyClick(&box, Qt::Key_Backspace);
            else if (c == QLatin1Char('!'))
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                QTest::keyClick(&box, char(c.unicode()));
        }
        QCOMPARE(box.currentIndex(), index);
        QCOMPARE(box.pyKeys(), collected);
        QVERIFY(!box.isEditable());   // typed characters never show
    }

    // activated is emitted only when the keys choose a different item: h picks item 0, p keeps it,
    // x and Backspace clear, c picks item 1, giving two signals.
    void keysActivateTheItemTheyChoose()
    {
        TPYComboBox box;
        box.addItems({QStringLiteral("货品"), QStringLiteral("尺码")});
        box.ReadyPYString(false);
        box.setCurrentIndex(-1);
        QSignalSpy activated(&box, &QComboBox::activated);
        QTest::keyClick(&box, 'h');
        QTest::keyClick(&box, 'p');   // the same item: no second time
        QTest::keyClick(&box, 'x');   // nothing chosen
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClick(&box, 'c');
        QCOMPARE(activated.size(), 2);
        QCOMPARE(activated.at(0).at(0).toInt(), 0);
        QCOMPARE(activated.at(1).at(0).toInt(), 1);
    }

    // The single item is the one the flag leaves without a code, so no code exists and no key can
    // choose anything.
    void oneItemRegisterListHasNoCodes()
    {
        TPYComboBox box;
        box.addItem(QStringLiteral("<添加或删除……>"));
        box.ReadyPYString(true);
        QCOMPARE(box.pyString(), QString());
        QTest::keyClick(&box, 't');
        QCOMPARE(box.currentIndex(), -1);
    }

    // A focus-in clears the collected keys but keeps the item they chose.
    void enteringClearsTheKeys()
    {
        TPYComboBox box;
        box.addItems({QStringLiteral("货品"), QStringLiteral("尺码")});
        box.ReadyPYString(false);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(&box, 'h');
        QCOMPARE(box.pyKeys(), QStringLiteral("h"));
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(&box, &in);
        QCOMPARE(box.pyKeys(), QString());
        QCOMPARE(box.currentIndex(), 0);   // the choice stays
    }
};

QTEST_MAIN(TstPYComboBox)
#include "tst_pycombobox.moc"
