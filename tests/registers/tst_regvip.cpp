// The member register on a real book: a new member's start values, the
// discount kept within 0..1, the book's member captions, the check box and
// date columns, and the main window's member lookup read again on leaving.
#include "RegVIP.h"

#include "BookState.h"
#include "Clock.h"
#include "MessageSink.h"
#include "RegisterBook.h"
#include "TavuPartsDBGrid.h"
#include "TempProgramDir.h"

#include <QDateEdit>
#include <QPointer>
#include <QtTest>

// Each test gets a fresh garment register book from init and drops it in cleanup; m_book points
// into m_rb, so cleanup clears it before m_rb is reset.
class TestRegVIP : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // Owns the book and the register factory; replaced in each init.
    std::unique_ptr<RegisterBook> m_rb;
    // Non-owning pointer to m_rb->book, valid only between init and cleanup.
    TBookState *m_book = nullptr;

    // VIP, discount, sex, birthday of every member.
    QStringList members()
    {
        QStringList out;
        // Reads tVIP straight through the book's main connection rather than the register's
        // dataset, so it shows only what was really posted, ordered by VIP.
        DbStatement st(m_book->cnMain, QStringLiteral("SELECT VIP, discount, sex, birthday FROM tVIP ORDER BY VIP"));
        // Each row becomes one space-joined string, e.g. "V01 0.9 1 1990-06-01"; a null birthday
        // leaves a trailing blank, as in "V01 0.9 0 ".
        while (st.next())
            out << QStringList{BookFixture::text(st, 0), BookFixture::text(st, 1), BookFixture::text(st, 2),
                               BookFixture::text(st, 3)}
                       .join(u' ');
        return out;
    }
    std::unique_ptr<TFrmRegVIP> makeRegister() { return m_rb->make<TFrmRegVIP>(); }

private slots:
    void init()
    {
        // Every test starts from a new garment book; QVERIFY ends the test at once if it could not
        // be made.
        m_rb = std::make_unique<RegisterBook>(TIndustry::Garment);
        QVERIFY(m_rb->ok);
        m_book = &m_rb->book;
        // The member lookup is opened read-only on qVIPScore, limited to stopp=0, before any
        // member exists; lookupOnEveryLeave counts on it starting empty.
        m_book->RefreshOptions();
        m_book->tdVIP.setLockType(LockType::ReadOnly);
        m_book->tdVIP.Open(QStringLiteral("SELECT VIP, discount FROM qVIPScore WHERE stopp=0 ORDER BY VIP"));
        // Removes the register's ini file so nothing a previous test's register wrote there
        // carries over.
        QFile::remove(TFrmAncReg::iniPath());
        // Fixes the clock so the "today" birthday in the discount data stays the same on every
        // run.
        Clock::setNow(QDateTime(QDate(2026, 5, 20), QTime(10, 0)));
    }
    void cleanup()
    {
        // Restores the real clock for later tests.
        Clock::reset();
        m_book = nullptr;
        m_rb.reset();
    }

    void window()
    {
        // Gives the third member attribute a caption in the book; RefreshOptions rereads it, and
        // it replaces that attribute's default caption in the eighth grid column.
        m_book->cnMain.execute(QStringLiteral("UPDATE sysRunValues SET sysValue='微信' WHERE vlName='attrVip3Name'"));
        m_book->RefreshOptions();
        auto w = makeRegister();
        QCOMPARE(w->objectName(), QStringLiteral("FrmRegVIP"));
        QCOMPARE(w->windowTitle(), QStringLiteral("登记会员资料"));
        TMhDBGrid *grid = w->GrdMain;
        QStringList columns;
        // Collects "title width" pairs in display order, so both captions and widths are compared
        // at once.
        for (int c = 0; c < grid->ColumnCount(); ++c)
            columns << QStringLiteral("%1 %2").arg(grid->columnTitle(c)).arg(grid->Column(c).width);
        QCOMPARE(columns, (QStringList{"VIP号 110", "享受折扣 40", "姓名 66", "男 30", "生日 90", "电话 120", "手机 100",
                                       "微信 90", "MSN 150", "电子邮件 150", "寄件地址 200", "登记人 60"}));
        // The sex column is drawn as a check box, the birthday column uses a date editor and the
        // registrar column cannot be edited.
        QVERIFY(grid->Column(3).checkBox);
        QVERIFY(grid->Column(4).dateEditor);
        QVERIFY(grid->Column(11).readOnly);
        // Empty captions in the book take the defaults.
        std::array<QString, 6> some{QString(), QStringLiteral("B"), QString(), QString(), QString(), QString()};
        // VipAttrCaptions keeps a given caption ("B" at index 1) and fills each empty entry with
        // its default.
        const std::array<QString, 6> got = VipAttrCaptions(some);
        QCOMPARE(QStringList(got.begin(), got.end()), (QStringList{"电话", "B", "QQ", "MSN", "电子邮件", "寄件地址"}));
    }

    void upManNeverEdited()
    {
        // A stored member gives the grid a row 0 to ask about.
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tVIP(VIP, discount, stopp) VALUES('V01', 0.9, 0)"));
        auto w = makeRegister();
        QAbstractItemModel *model = w->GrdMain->model();
        // The registrar column is not editable through the model's flags, while the name column
        // is.
        QVERIFY(!(model->flags(model->index(0, 11)) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
        GridCellLook look;
        look.column = 11;
        // OnDrawColumnCell fills the look passed in; for column 11 it sets the grey background of
        // a read-only column.
        w->GrdMain->OnDrawColumnCell(*w->GrdMain, look);
        QCOMPARE(look.background, QColor(0xEE, 0xEE, 0xEE));
    }

    // discount typed; whether the key column was left; what the book keeps.
    void discount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leftKey");
        QTest::addColumn<QString>("stored");
        // Values outside 0..1 are clamped: 1.5 is stored as 1 and -0.2 as 0, while 0.85 is kept as
        // typed.
        QTest::newRow("1.5") << "1.5" << true << "V01 1 0 2006-01-01";
        QTest::newRow("-0.2") << "-0.2" << true << "V01 0 0 2006-01-01";
        QTest::newRow("0.85") << "0.85" << true << "V01 0.85 0 2006-01-01";
        QTest::newRow("none, key column left") << "" << true << "V01 1 0 2006-01-01";
        // Posted straight from the key column: the base's null default, and today as the birthday.
        QTest::newRow("none, key column not left") << "" << false << "V01 0 0 2026-05-20";
    }
    void discount()
    {
        QFETCH(QString, typed);
        QFETCH(bool, leftKey);
        QFETCH(QString, stored);
        ScriptedMessageSink sink;
        auto w = makeRegister();
        TMhDBGrid *grid = w->GrdMain;
        QAbstractItemModel *model = grid->model();
        // Appending starts a new row with the key column (index 0) selected.
        w->AcMainAppend->trigger();
        QCOMPARE(grid->SelectedIndex(), 0);
        QVERIFY(model->setData(model->index(0, 0), QStringLiteral("V01")));
        if (leftKey) {
            // Moving from column 0 to column 1 leaves the key column, which fills the start
            // values: discount 1 and the default birthday.
            grid->setSelectedIndex(1);
            QCOMPARE(w->tdMain.FieldByName(QStringLiteral("discount")).AsCurrency(), Currency::fromInt(1));
            QCOMPARE(w->tdMain.FieldByName(QStringLiteral("birthday")).AsDateTime().date(), QDate(2006, 1, 1));
        }
        if (!typed.isEmpty())
            QVERIFY(model->setData(model->index(0, 1), typed));
        // Posting must raise no message; the sink is expected to stay empty, and tVIP must then
        // hold exactly the one expected row.
        w->AcMainPost->trigger();
        QCOMPARE(sink.texts(), QStringList());
        QCOMPARE(members(), QStringList{stored});
    }

    // The start values come only to a new row with a key, when its key column is left.
    void startValuesOnlyForNewKey()
    {
        m_book->cnMain.execute(
            QStringLiteral("INSERT INTO tVIP(VIP, discount, sex, birthday, stopp) VALUES('V01', 0.9, 1, '1990-06-01', 0)"));
        auto w = makeRegister();
        TMhDBGrid *grid = w->GrdMain;
        // Editing a stored row and leaving its key column must not overwrite the stored discount
        // 0.9.
        grid->setSelectedIndex(0);
        w->tdMain.Edit();
        grid->setSelectedIndex(1);   // a stored row: nothing changes
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("discount")).AsCurrency(), Currency::fromDouble(0.9));
        w->tdMain.Cancel();
        w->AcMainAppend->trigger();
        // A new row with no key yet gets no start values: the discount stays null.
        grid->setSelectedIndex(1);   // no key yet
        QVERIFY(w->tdMain.FieldByName(QStringLiteral("discount")).IsNull());
        grid->setSelectedIndex(2);
        grid->setSelectedIndex(0);
        // The key is set on the field itself; the next move off column 0 then fills the start
        // values (sex false, discount 1).
        w->tdMain.FieldByName(QStringLiteral("VIP")).setAsString(QStringLiteral("V02"));
        grid->setSelectedIndex(2);
        QVERIFY(!w->tdMain.FieldByName(QStringLiteral("sex")).AsBoolean());
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("discount")).AsCurrency(), Currency::fromInt(1));
        w->AcMainPost->trigger();
        // V01 keeps its stored values and V02 has the start values.
        QCOMPARE(members(), (QStringList{"V01 0.9 1 1990-06-01", "V02 1 0 2006-01-01"}));
    }

    // A click toggles the check box; the date editor sets the birthday.
    void sexAndBirthdayCells()
    {
        m_book->cnMain.execute(
            QStringLiteral("INSERT INTO tVIP(VIP, discount, sex, birthday, stopp) VALUES('V01', 0.9, 0, '1990-06-01', 0)"));
        ScriptedMessageSink sink;
        auto w = makeRegister();
        // The window must be shown and exposed so visualRect and the mouse click land on real cell
        // geometry.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TMhDBGrid *grid = w->GrdMain;
        QAbstractItemModel *model = grid->model();
        // logicalOfColumn maps the displayed column 3 to its model column, which may differ once
        // columns are moved.
        const QRect sex = grid->visualRect(model->index(0, grid->logicalOfColumn(3)));
        // One click on the check box cell puts the dataset into Edit and sets sex to true.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, sex.center());
        QCOMPARE(w->tdMain.State(), DatasetState::Edit);
        QVERIFY(w->tdMain.FieldByName(QStringLiteral("sex")).AsBoolean());
        grid->postRow();

        grid->setFocus();
        grid->setCurrentIndex(model->index(0, grid->logicalOfColumn(4)));
        // F2 opens the date editor as the cell's index widget, which the cast below picks up.
        QTest::keyClick(grid, Qt::Key_F2);
        auto *date = qobject_cast<QDateEdit *>(grid->indexWidget(grid->currentIndex()));
        QVERIFY(date);
        QCOMPARE(date->date(), QDate(1990, 6, 1));
        date->setDate(QDate(1991, 7, 2));
        // commitEditor writes the editor's date back to the field; the postRow after it then
        // stores it.
        grid->commitEditor();
        grid->postRow();
        QCOMPARE(sink.texts(), QStringList());
        QCOMPARE(members(), QStringList{"V01 0.9 1 1991-07-02"});
        w->close();
    }

    // The member lookup is read again every time the window is left.
    void lookupOnEveryLeave()
    {
        // Made with new because RegisterInFrame takes the window; the QPointer shows when it has
        // been destroyed.
        auto *w = new TFrmRegVIP(*m_book);
        QPointer<TFrmRegVIP> alive(w);
        RegisterInFrame frame(w);
        QVERIFY(frame.shown);
        QCOMPARE(m_book->tdVIP.RecordCount(), 0);
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tVIP(VIP, discount, stopp) VALUES('V01', 0.9, 0)"));
        // Leaving the window rereads the lookup, so the member inserted behind its back is now
        // counted.
        frame.leave();
        QCOMPARE(m_book->tdVIP.RecordCount(), 1);
        frame.enter();
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tVIP(VIP, discount, stopp) VALUES('V02', 0.9, 0)"));
        // Closing the window also counts as leaving; V02, inserted after entering, must appear
        // once it is gone.
        frame.reg->close();
        // Polls until the closed window has been destroyed, so the count below is read after its
        // last leave.
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(m_book->tdVIP.RecordCount(), 2);
    }

    void readOnlyWithoutRight()
    {
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tVIP(VIP, discount, stopp) VALUES('V01', 0.9, 0)"));
        // Without the member edit right the whole register becomes read-only.
        m_book->FRightVipEdit = false;
        ScriptedMessageSink sink;
        auto w = makeRegister();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Even with a cell clip present and a cell selected, no row action may be enabled.
        w->MhCellClip = QStringLiteral("x");
        w->GrdMain->setSelectedIndex(2);
        QCOMPARE(enabledRowActions(*w), QStringList());
        QVERIFY(!anyCellEditable(*w));
        // Not even the check box follows a click.
        TMhDBGrid *grid = w->GrdMain;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, grid->logicalOfColumn(3))).center());
        // The click leaves the dataset in Browse, and the stored sex stays 0.
        QCOMPARE(w->tdMain.State(), DatasetState::Browse);
        QCOMPARE(members(), QStringList{"V01 0.9 0 "});
        w->close();
    }
};

QTEST_MAIN(TestRegVIP)
#include "tst_regvip.moc"
