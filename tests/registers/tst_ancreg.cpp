// The register base on real books: small registers over tNeter and tCargo made
// here, as the concrete registers will make theirs.
#include "AncReg.h"
#include "AncRegImport.h"
#include "BookState.h"
#include "Clock.h"
#include "GbkCodec.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "QtMessageSink.h"
#include "common/BoxAnswerer.h"
#include "ModGuideImExcel.h"
#include "ControlBitmaps.h"
#include "TavuPartsButtons.h"
#include "TavuPartsDBGrid.h"
#include "TempProgramDir.h"
#include "OpenpyxlView.h"
#include "FileDialogAnswer.h"
#include "WizardDrive.h"
#include "common/BookFixture.h"

#include <QClipboard>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QSpinBox>
#include <QtTest>

namespace {

// Builds a field definition and gives it the label the grid shows. The same labels name the
// export's header fields and the keys of kept column widths, as later tests read them. Labels are
// decoded as UTF-8 because they hold Chinese text, while the ASCII field names need only Latin-1.
DataFieldDef labelled(const char *name, DbType type, const char *label)
{
    DataFieldDef d(QString::fromLatin1(name), type);
    d.displayLabel = QString::fromUtf8(label);
    return d;
}

// Partners: key, address, a two-level title, a type.
class NeterReg : public TFrmAncReg {
public:
    // Declares the four fields on tdMain, then opens the query and finishes creation. The key
    // field neter comes first, so grid column 0 is the key column that later tests lock and refuse
    // to hide. With `editable` false, the register is opened read-only through DoOpenMain.
    explicit NeterReg(TBookState &book, bool editable = true) : TFrmAncReg(book, QStringLiteral("FrmRegNeter"))
    {
        // The window title doubles as the register's section name in the settings file, which is
        // how iniRoundTrip finds the kept sizes and options.
        setWindowTitle(QStringLiteral("登记往来单位资料"));
        tdMain.addField(labelled("neter", DbType::Text, "单位名称"));
        tdMain.addField(labelled("tAdd", DbType::Text, "地址"));
        tdMain.addField(labelled("tTel", DbType::Text, "联系|电话"));
        tdMain.addField(labelled("defType", DbType::Integer, "类型"));
        // Rows with stopp set are never loaded, so a stopped row counts in the table but not in
        // RecordCount (clearAll: three rows stored, two shown). Ordering by neter makes row 0 the
        // smallest key, and the tests address rows by position.
        DoOpenMain(QStringLiteral("SELECT neter, tAdd, tTel, defType FROM tNeter WHERE stopp = 0 ORDER BY neter"),
                   editable);
        DoFinishCreate();
    }
};

// Goods: key, name, two prices the rights may hide.
class CargoReg : public TFrmAncReg {
public:
    // Goods register whose three currency columns sit at grid columns 2, 3 and 4. The book's price
    // rights act on newPrice and lotPrice, as priceColumnsFollowRights checks.
    explicit CargoReg(TBookState &book) : TFrmAncReg(book, QStringLiteral("FrmRegCargo"))
    {
        // This title, with "COLW" appended, is the section under which the goods register's column
        // widths are kept.
        setWindowTitle(QStringLiteral("登记货品资料"));
        tdMain.addField(labelled("cargo", DbType::Text, "货号"));
        tdMain.addField(labelled("cgName", DbType::Text, "品名"));
        tdMain.addField(labelled("newPrice", DbType::Currency, "进货价"));
        tdMain.addField(labelled("retPrice", DbType::Currency, "零售价"));
        tdMain.addField(labelled("lotPrice", DbType::Currency, "批发价"));
        // Stopped goods are skipped, and rows come in cargo order, so copy and paste tests can
        // index the single row as row 0.
        DoOpenMain(QStringLiteral("SELECT cargo, cgName, newPrice, retPrice, lotPrice FROM tCargo WHERE stopp = 0 "
                                  "ORDER BY cargo"),
                   true);
        DoFinishCreate();
    }
};

}  // namespace

// Each test runs on a fresh garment book made in init and dropped in cleanup. The temporary
// program folder holds the settings file, the import error list, exported files and pictures
// across one test run.
class TestAncReg : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // The fixture owns the book file. m_book opens its own connection on that file after the
    // fixture's connection is closed.
    std::unique_ptr<BookFixture> m_fx;
    std::unique_ptr<TBookState> m_book;

    // Inserts straight into the table, bypassing any register. The address is always 'x', so such
    // a row reads back as "key/x" through neters(). `stopped` sets stopp, which hides the row from
    // the register's query.
    void addNeter(const char *key, bool stopped = false)
    {
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tNeter(neter, tAdd, stopp) VALUES(:k, 'x', :s)"),
                               {{":k", QString::fromUtf8(key)}, {":s", stopped}});
    }
    // Lists every partner row, stopped ones included, as "key/address", with a null address shown
    // as nothing: a row B02 with no address reads "B02/".
    QStringList neters()
    {
        QStringList out;
        DbStatement st(m_book->cnMain, QStringLiteral("SELECT neter || '/' || ifnull(tAdd,'') FROM tNeter ORDER BY neter"));
        while (st.next())
            out << st.value(0).toString();
        return out;
    }
    // cargo, cgName and newPrice of every goods row.
    QStringList cargos()
    {
        // Each goods row becomes its three texts joined by spaces, for example "A01 红衣 12.5".
        QStringList out;
        DbStatement st(m_book->cnMain, QStringLiteral("SELECT cargo, cgName, newPrice FROM tCargo ORDER BY cargo"));
        while (st.next())
            out << QStringList{BookFixture::text(st, 0), BookFixture::text(st, 1), BookFixture::text(st, 2)}.join(u' ');
        return out;
    }
    // Resolves a name inside the temporary program folder.
    QString file(const QString &name) const { return m_programDir.file(name); }
    // Files for the text import are written GBK-encoded, the encoding the export also produces.
    void writeText(const QString &name, const QString &text) { QVERIFY(writeFileBytes(file(name), Gbk::encode(text))); }
    // The import's error list is read as GBK, so tests can compare its exact lines, each ending in
    // CR LF.
    QString errorFile() const
    {
        return Gbk::decode(readFileBytes(m_programDir.file(QStringLiteral("导入错误记录.txt"))));
    }

private slots:
    // The fixture's own connection is closed so that the book state alone holds the file. FAdminn
    // starts true so admin-only actions pass unless a test clears it. FCargoOral is the trade word
    // for goods that texts such as the picture question carry.
    void init()
    {
        m_fx = std::make_unique<BookFixture>(TIndustry::Garment, 1, BookFixture::Opened);
        QVERIFY(m_fx->ok);
        m_fx->conn.close();
        m_book = std::make_unique<TBookState>();
        m_book->cnMain.open(m_fx->path());
        m_book->FAdminn = true;
        m_book->FCargoOral = QStringLiteral("货品");
        // Deleting the settings file makes every window start from defaults; iniRoundTrip relies
        // on this for its minimum size. Deleting the error list makes errorFile() show only what
        // this test's import wrote.
        QFile::remove(TFrmAncReg::iniPath());
        QFile::remove(m_programDir.file(QStringLiteral("导入错误记录.txt")));
    }
    // The book state, which holds a connection on the fixture's file, is released before the
    // fixture.
    void cleanup()
    {
        m_book.reset();
        m_fx.reset();
    }

    // Matching ignores case and looks for the word anywhere in the name. The order of checks
    // decides between several words: cargo wins over VIP, and VIP wins over neter. A name with
    // none of them yields empty table and key.
    void tableFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::newRow("goods") << "FrmRegCargo" << "tCargo" << "cargo";
        QTest::newRow("members") << "FrmRegVIP" << "tVIP" << "VIP";
        QTest::newRow("partners") << "FrmRegNeter" << "tNeter" << "neter";
        QTest::newRow("no case") << "frmregCARGO" << "tCargo" << "cargo";
        QTest::newRow("cargo before vip") << "VipNeterCargo" << "tCargo" << "cargo";
        QTest::newRow("vip before neter") << "NeterVip" << "tVIP" << "VIP";
        QTest::newRow("other") << "FrmSetSizecodeBar" << "" << "";
    }
    void tableFromName()
    {
        QFETCH(QString, name);
        QFETCH(QString, table);
        QFETCH(QString, key);
        const AncRegTable t = AncRegTableOf(name);
        QCOMPARE(t.table, table);
        QCOMPARE(t.keyField, key);
    }

    // editable, open, editing, rows, column, clip empty, allow delete -> enabled actions
    void actionStates_data()
    {
        // Each row gives seven ints in the order of the comment above; column -1 means no column.
        // Worked example: "browse, column 2, clip" has rows and a non-empty clip, so copy and
        // paste join append, the exports and the imports. The same row on column 0 loses both copy
        // and paste, and with no rows only append and the two imports stay. While editing, post
        // and cancel replace append and delete.
        QTest::addColumn<QList<int>>("in");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("closed") << QList<int>{1, 0, 0, 0, -1, 1, 0} << "";
        QTest::newRow("read-only, rows, column 1") << QList<int>{0, 1, 0, 3, 1, 0, 1} << "copy export excel";
        QTest::newRow("browse, no rows") << QList<int>{1, 1, 0, 0, -1, 1, 0} << "append import imexcel";
        QTest::newRow("browse, key column") << QList<int>{1, 1, 0, 2, 0, 0, 0}
                                           << "append export excel import imexcel";
        QTest::newRow("browse, column 2, clip") << QList<int>{1, 1, 0, 2, 2, 0, 0}
                                               << "append copy paste export excel import imexcel";
        QTest::newRow("browse, clip empty") << QList<int>{1, 1, 0, 2, 2, 1, 0}
                                           << "append copy export excel import imexcel";
        QTest::newRow("delete allowed") << QList<int>{1, 1, 0, 2, 2, 1, 1}
                                       << "append delete copy export excel import imexcel";
        QTest::newRow("delete allowed, no rows") << QList<int>{1, 1, 0, 0, 2, 1, 1} << "append import imexcel";
        QTest::newRow("editing") << QList<int>{1, 1, 1, 2, 1, 0, 1}
                                 << "post cancel copy paste export excel import imexcel";
    }
    // Names are gathered in a fixed order, so each expected string must list its actions in that
    // same order.
    void actionStates()
    {
        QFETCH(QList<int>, in);
        QFETCH(QString, enabled);
        const AncRegActionStates s = AncRegActionStatesOf(
            AncRegActionInput{bool(in[0]), bool(in[1]), bool(in[2]), in[3], in[4], bool(in[5]), bool(in[6])});
        QStringList on;
        const std::pair<bool, const char *> all[] = {
            {s.append, "append"}, {s.remove, "delete"}, {s.post, "post"}, {s.cancel, "cancel"},
            {s.cellCopy, "copy"}, {s.cellPaste, "paste"}, {s.exportText, "export"}, {s.exportExcel, "excel"},
            {s.importText, "import"}, {s.importExcel, "imexcel"}};
        for (const auto &[flag, name] : all)
            if (flag)
                on << QString::fromLatin1(name);
        QCOMPARE(on.join(u' '), enabled);
    }

    // Text loses blanks, commas and both quote kinds before it is cut to the field width. For
    // example, "a b c d" with width 3 becomes "abcd", then "abc". Null date, date-time, Boolean,
    // integer and money fields get a default value, while null text and float stay null.
    void beforePost_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("stored");
        // This day must match the one Clock::setNow fixes in beforePost. The date-time default is
        // that day at midnight, not the clock's time of day.
        const QDate today(2026, 4, 1);
        QTest::newRow("text cleaned") << int(DbType::Text) << 20 << QVariant(QStringLiteral("a b,c'd\"e"))
                                      << QVariant(QStringLiteral("abcde"));
        QTest::newRow("text cut") << int(DbType::Text) << 20 << QVariant(QString(25, u'x')) << QVariant(QString(20, u'x'));
        QTest::newRow("cleaned, then cut") << int(DbType::Text) << 3 << QVariant(QStringLiteral("a b c d"))
                                           << QVariant(QStringLiteral("abc"));
        QTest::newRow("null text") << int(DbType::Text) << 20 << QVariant() << QVariant();
        QTest::newRow("null date") << int(DbType::Date) << 0 << QVariant() << QVariant(today);
        QTest::newRow("null date-time") << int(DbType::DateTime) << 0 << QVariant() << QVariant(QDateTime(today, QTime(0, 0)));
        QTest::newRow("null Boolean") << int(DbType::Boolean) << 0 << QVariant() << QVariant(false);
        QTest::newRow("null integer") << int(DbType::Integer) << 0 << QVariant() << QVariant(qint64(0));
        QTest::newRow("null money") << int(DbType::Currency) << 0 << QVariant() << QVariant::fromValue(Currency());
        QTest::newRow("null float") << int(DbType::Float) << 0 << QVariant() << QVariant();
        QTest::newRow("integer kept") << int(DbType::Integer) << 0 << QVariant(qint64(7)) << QVariant(qint64(7));
    }
    void beforePost()
    {
        QFETCH(int, type);
        QFETCH(int, width);
        QFETCH(QVariant, input);
        QFETCH(QVariant, stored);
        // The clock is fixed at mid-afternoon so the test can show that a null date-time is filled
        // with the day alone. Clock::reset follows the fill at once, so the fixed time does not
        // reach the other tests.
        Clock::setNow(QDateTime(QDate(2026, 4, 1), QTime(15, 30)));
        // A single field of the row's type and width, appended so the row is in insert state, as a
        // new grid row would be before posting.
        Dataset ds;
        ds.addField(DataFieldDef(QStringLiteral("f"), DbType(type), width));
        ds.CreateDataSet();
        ds.Append();
        ds.Fields(0).setValue(input);
        AncRegFillRow(ds, Clock::today());
        Clock::reset();
        const QVariant got = ds.Fields(0).value();
        // Null-ness is compared first, because two null QVariants of different types would not
        // compare equal.
        QCOMPARE(got.isNull(), stored.isNull());
        if (stored.metaType() == QMetaType::fromType<QDateTime>())
            QCOMPARE(got.toDateTime(), stored.toDateTime());   // a date-time field may keep a whole day as a date
        else if (!stored.isNull())
            QCOMPARE(got, stored);
    }

    // A duplicate is found regardless of case, so "a01" clashes with the stored "A01". A key of
    // blanks counts as empty, since the blanks are cleaned away before the check.
    void postErrors_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("duplicate") << "A01" << "该单位名称已经登记过，不能重复登记！";
        QTest::newRow("case variant") << "a01" << "该单位名称已经登记过，不能重复登记！";
        QTest::newRow("empty key") << "" << "单位名称必填！（或者取消本行编辑）";
        QTest::newRow("key of blanks") << "  " << "单位名称必填！（或者取消本行编辑）";
    }
    void postErrors()
    {
        QFETCH(QString, key);
        QFETCH(QString, message);
        // A01 is the stored row that the duplicate cases clash with. The neters() check at the end
        // proves that nothing else was written.
        addNeter("A01");
        ScriptedMessageSink sink;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.tdMain.Append();
        // Column 2 is selected before posting so that the move back to the key column can be seen.
        w.GrdMain->setSelectedIndex(2);
        // For the empty-key case the field is left unset, so the post meets a null key.
        if (!key.isEmpty())
            w.tdMain.FieldByName(QStringLiteral("neter")).setAsString(key);
        w.tdMain.FieldByName(QStringLiteral("tAdd")).setAsString(QStringLiteral("addr"));
        // The post is refused with one message. The row stays in insert state and the selection
        // jumps to column 0, the field the message names.
        w.GrdMain->postRow();
        QCOMPARE(sink.texts(), QStringList{message});
        QCOMPARE(w.tdMain.State(), DatasetState::Insert);   // the row stays for the user to mend
        QCOMPARE(w.GrdMain->SelectedIndex(), 0);
        QCOMPARE(neters(), QStringList{QStringLiteral("A01/x")});
    }

    // A row appended and posted with nothing typed is dropped without a message, leaving no record
    // and no stored row.
    void untouchedNewRowVanishes()
    {
        ScriptedMessageSink sink;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.AcMainAppend->trigger();
        QCOMPARE(w.tdMain.State(), DatasetState::Insert);
        w.GrdMain->postRow();
        QCOMPARE(sink.texts(), QStringList());
        QCOMPARE(w.tdMain.State(), DatasetState::Browse);
        QCOMPARE(w.tdMain.RecordCount(), 0);
        QCOMPARE(neters(), QStringList());
    }

    // In bulk mode a refused post raises DbError instead of showing a box. Edit on a stored row
    // asks nothing, even with the confirm option checked. Bulk mode is switched back off before
    // the sink's texts are checked.
    void bulkModeIsSilent()
    {
        addNeter("A01");
        ScriptedMessageSink sink;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.popOptnConfirmHitKey->setChecked(true);
        w.setBulkMode(true);
        w.tdMain.Append();
        // Lower case still clashes with the stored "A01", as in postErrors.
        w.tdMain.FieldByName(QStringLiteral("neter")).setAsString(QStringLiteral("a01"));
        // No box: the book's error goes on to the import, whose list names it.
        QVERIFY_THROWS_EXCEPTION(DbError, w.tdMain.Post());
        w.tdMain.Cancel();
        w.tdMain.First();
        w.tdMain.Edit();   // no question while an import runs
        w.tdMain.Cancel();
        w.setBulkMode(false);
        QCOMPARE(sink.texts(), QStringList());
    }

    // The sink's reply to the confirmation decides whether the changed address is stored.
    void beforeEditAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no") << int(MessageSink::No) << "A01/x";
        QTest::newRow("yes") << int(MessageSink::Yes) << "A01/new";
    }
    void beforeEditAsks()
    {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        addNeter("A01");
        ScriptedMessageSink sink;
        sink.answers << answer;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        // The option that asks before a stored row is changed; without it the edit would post
        // without a question.
        w.popOptnConfirmHitKey->setChecked(true);
        QAbstractItemModel *model = w.GrdMain->model();
        // Model column 1 is tAdd, so the edit turns "A01/x" into "A01/new" when the answer is yes.
        model->setData(model->index(0, 1), QStringLiteral("new"));
        w.GrdMain->postRow();
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("要改动该行数据吗？")});
        QCOMPARE(neters(), QStringList{stored});
    }

    // A comma typed on a cell gives the forbidden-characters warning and starts no edit, so the
    // dataset stays in browse state.
    void keyFilter()
    {
        addNeter("A01");
        ScriptedMessageSink sink;
        // Made on the heap and left to delete itself on close. The QPointer turns null once that
        // happens, which QTRY_VERIFY waits for, because the deletion is deferred.
        auto *w = new NeterReg(*m_book);
        QPointer<TFrmAncReg> alive(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        DataGrid *grid = w->GrdMain;
        QAbstractItemModel *model = grid->model();
        grid->setFocus();
        grid->setCurrentIndex(model->index(0, 1));
        QTest::keyClicks(grid, QStringLiteral(","));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("登记数据中，禁止逗号、空格、单引号、双引号")});
        QCOMPARE(w->tdMain.State(), DatasetState::Browse);
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    // A refused key in a real box: the box closes, the editor is still open
    // with its text; pasted refused characters go, the rest stays.
    void refusedKeysKeepTheAddress()
    {
        // Real message boxes are shown here. BoxAnswerer closes each one and records its text, and
        // the previous sink is put back before the stored row is checked.
        addNeter("A01");
        QtMessageSink boxes;
        MessageSink *before = MessageSink::install(&boxes);
        BoxAnswerer answerer;
        auto *w = new NeterReg(*m_book);
        QPointer<TFrmAncReg> alive(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        DataGrid *grid = w->GrdMain;
        grid->setFocus();
        // The field's grid column is translated into the model's column before the index is built.
        grid->setCurrentIndex(grid->model()->index(0, grid->logicalOfColumn(grid->columnOfField(QStringLiteral("tAdd")))));
        QTest::keyClick(grid, Qt::Key_F2);
        // F2 opens the line editor and gives it focus. The QPointer makes an editor closed by a
        // warning read as null instead of dangling.
        QPointer<QLineEdit> editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        // The typed text holds five refused characters: two double quotes, two commas and one
        // blank. That is why five warnings are expected, and why the editor keeps the rest.
        for (const QChar c : QStringLiteral("上海市\"南京路\",100号, 3楼")) {
            QVERIFY(editor && editor->isVisible() && grid->editorOpen());   // the warning closed nothing
            // Each character is sent as text with no key code, so it reaches the editor as typed
            // input whatever the keyboard.
            QTest::sendKeyEvent(QTest::Click, editor.data(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(answerer.texts.size(), 5);
        QCOMPARE(answerer.texts.first(), QStringLiteral("登记数据中，禁止逗号、空格、单引号、双引号"));
        QVERIFY(editor && grid->editorOpen());
        QCOMPARE(editor->text(), QStringLiteral("上海市南京路100号3楼"));
        // The pasted text loses its comma, apostrophe, double quote and blank, so only "7栋2" is
        // appended.
        QApplication::clipboard()->setText(QStringLiteral(",7'栋\" 2"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("上海市南京路100号3楼7栋2"));
        // The editor's text is written into the row first, then the row is stored.
        grid->commitEditor();
        grid->postRow();
        MessageSink::install(before);
        QCOMPARE(neters(), QStringList{QStringLiteral("A01/上海市南京路100号3楼7栋2")});
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    // A stored key never changes in place, however the text comes.
    void keyLock()
    {
        // A stored key refuses every route to change: typed keys, model writes, F2, a clipboard
        // paste and the register's own paste tool. A new row's key stays writable only until it is
        // posted.
        addNeter("A01");
        ScriptedMessageSink sink;
        auto *w = new NeterReg(*m_book);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        TMhDBGrid *grid = w->GrdMain;
        QAbstractItemModel *model = grid->model();
        const QModelIndex key = model->index(0, 0);
        grid->setFocus();
        grid->setCurrentIndex(key);

        // Typing on the stored key shows the key-value message instead of opening an editor.
        QTest::keyClicks(grid, QStringLiteral("B"));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("“单位名称”是关联值，一旦完成登记，禁止更改。\r"
                                                          "如果你确定没有录入过相关单据，您可以删除一整行，重新登记。")});
        QVERIFY(!(model->flags(key) & Qt::ItemIsEditable));
        QVERIFY(!model->setData(key, QStringLiteral("B02")));
        // No editor opens on it, so a clipboard paste has nowhere to go.
        QApplication::clipboard()->setText(QStringLiteral("C03"));
        // F2 opens no editor on the locked key, so the Ctrl+V that follows has no target.
        QTest::keyClick(grid, Qt::Key_F2);
        QVERIFY(!grid->editorOpen());
        QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
        // The paste tool is off on the key column, and does nothing when run.
        grid->setCurrentIndex(model->index(0, 1));
        // Copying from column 1 fills the register's own clip, so the paste tool is disabled here
        // for the key column, not for an empty clip.
        w->AcToolCellCopy->trigger();
        grid->setCurrentIndex(key);
        w->EvtAclstMainOnUpdate();
        QVERIFY(!w->AcToolCellPaste->isEnabled());
        // Running the paste handler directly, past its disabled action, also leaves the key
        // unchanged.
        w->AcToolCellPasteExecute();
        grid->postRow();
        QCOMPARE(w->tdMain.State(), DatasetState::Browse);
        QCOMPARE(neters(), QStringList{QStringLiteral("A01/x")});

        // A new row takes its key.
        w->AcMainAppend->trigger();
        // Appending moves the selection to the key column of the new row.
        QCOMPARE(grid->SelectedIndex(), 0);
        const QModelIndex fresh = model->index(1, 0);
        QVERIFY(model->flags(fresh) & Qt::ItemIsEditable);
        QVERIFY(model->setData(fresh, QStringLiteral("B02")));
        grid->postRow();
        QCOMPARE(neters(), (QStringList{QStringLiteral("A01/x"), QStringLiteral("B02/")}));
        // The same model index loses its editable flag as soon as the row is stored.
        QVERIFY(!(model->flags(fresh) & Qt::ItemIsEditable));   // stored now
        QPointer<TFrmAncReg> alive(w);
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    // Copy and paste use the register's own clip, MhCellClip, not the system clipboard. The paste
    // action's enabled state does not depend on the clip's type, so a text clip is allowed onto a
    // price column and only the paste itself refuses it.
    void cellCopyAndPaste()
    {
        ScriptedMessageSink sink;
        CargoReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        // The row is inserted after the register has opened, so Requery is needed before the grid
        // shows it.
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName, retPrice) VALUES('A01', '红衣', 12.5)"));
        w.tdMain.Requery();
        TMhDBGrid *grid = w.GrdMain;
        grid->setCurrentIndex(grid->model()->index(0, 1));
        w.AcToolCellCopy->trigger();
        QCOMPARE(w.MhCellClip, QStringLiteral("红衣"));
        grid->setCurrentIndex(grid->model()->index(0, 3));   // the text into a price
        w.EvtAclstMainOnUpdate();
        QVERIFY(w.AcToolCellPaste->isEnabled());
        w.AcToolCellPaste->trigger();
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("剪贴板数据类型不兼容！")});
        // After a refused paste the row stays in edit; the test cancels it before the second
        // paste.
        QCOMPARE(w.tdMain.State(), DatasetState::Edit);   // the row stays in edit
        w.tdMain.Cancel();
        grid->setCurrentIndex(grid->model()->index(0, 3));
        // The retail price 12.5 is copied into the purchase price column 2, which cargos() reports
        // as the third text.
        w.AcToolCellCopy->trigger();
        grid->setCurrentIndex(grid->model()->index(0, 2));
        w.AcToolCellPaste->trigger();
        grid->postRow();
        QCOMPARE(cargos(), QStringList{QStringLiteral("A01 红衣 12.5")});
    }

    void textImport_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QStringList>("stored");
        const QString fine = QStringLiteral("导入完成！");
        const QString one = QStringLiteral("导入完成，但有1行未导入，未导入行被记录在“导入错误记录.txt”文件中。");
        const QStringList a01{QStringLiteral("A01/x")};
        QTest::newRow("header only") << "" << fine << "" << a01;
        QTest::newRow("short line") << "B01,addr\r\n" << one << "第1行逗号数不一致，请用记事本打开该文件查看。\r\n" << a01;
        QTest::newRow("refused line, then its row filled")
            << "a01,dup,,0\r\nB01,ok,,0\r\n" << one
            << "第1行错误或重复登记：a01,dup,,0\t已经有相同的“单位名称”：a01，不能重复。\r\n"
            << QStringList{QStringLiteral("A01/x"), QStringLiteral("B01/ok")};
        QTest::newRow("quoted comma") << "B01,\"Road 1, No 2\",,1\r\n" << fine << ""
                                      << QStringList{QStringLiteral("A01/x"), QStringLiteral("B01/Road1No2")};
        QTest::newRow("extra fields ignored") << "B01,addr,123,1,more,fields" << fine << ""
                                              << QStringList{QStringLiteral("A01/x"), QStringLiteral("B01/addr")};
        QTest::newRow("blanks removed, LF ends") << "B 01, ad dr ,,1\n" << fine << ""
                                                 << QStringList{QStringLiteral("A01/x"), QStringLiteral("B01/addr")};
        QTest::newRow("not a number") << "B01,addr,,x1\r\n" << one
                                      << "第1行错误或重复登记：B01,addr,,x1\t“x1”不是“类型”的有效值。\r\n" << a01;
        // Codes and names with control characters cannot be typed, shown or printed.
        QTest::newRow("control characters")
            << QStringLiteral("B\u000701,addr,,1\r\nC01,a\u001Bb,,1\r\nD01,a\u0000b,,1\r\nE01,ok,,1\r\n") << QStringLiteral("导入完成，但有3行未导入，未导入行被记录在“导入错误记录.txt”文件中。")
            << QStringLiteral("第1行含有控制字符，不能导入：B^G01,addr,,1\r\n第2行含有控制字符，不能导入：C01,a^[b,,1\r\n"
                              "第3行含有控制字符，不能导入：D01,a^@b,,1\r\n")
            << QStringList{QStringLiteral("A01/x"), QStringLiteral("E01/ok")};
    }
    // A01 is stored first so the duplicate case has something to clash with. After any import the
    // dataset is back in browse state, and its record count matches the stored rows.
    void textImport()
    {
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(QString, errors);
        QFETCH(QStringList, stored);
        addNeter("A01");
        writeText(QStringLiteral("in.csv"), QStringLiteral("单位名称,地址,联系|电话,类型\r\n") + body);
        ScriptedMessageSink sink;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.importTextFile(file(QStringLiteral("in.csv")));
        QCOMPARE(sink.texts(), QStringList{message});
        QCOMPARE(errorFile(), errors);
        QCOMPARE(neters(), stored);
        QCOMPARE(w.tdMain.State(), DatasetState::Browse);
        QCOMPARE(w.tdMain.RecordCount(), stored.size());
    }

    // "abc" is no valid price, so the first line is refused. The second line, A02, fills that row
    // and is the only one stored.
    void textImportIntoPrice()
    {
        writeText(QStringLiteral("in.csv"), QStringLiteral("货号,品名,进货价,零售价,批发价\r\nA01,红衣,abc,1,1\r\nA02,蓝衣,2,3,4\r\n"));
        ScriptedMessageSink sink;
        CargoReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.importTextFile(file(QStringLiteral("in.csv")));
        QCOMPARE(errorFile(), QStringLiteral("第1行错误或重复登记：A01,红衣,abc,1,1\t“abc”不是“进货价”的有效值。\r\n"));
        // The refused line's row was filled by the next line.
        QCOMPARE(cargos(), QStringList{QStringLiteral("A02 蓝衣 2")});
    }

    // Files from Windows programs, Linux editors and spreadsheets, and Windows
    // "Unicode" saves all read as written.
    void textImportEncodings_data()
    {
        // Each row holds the same header and one partner line, so every encoding must store
        // "华联/北京", except the GB18030 row, whose expected text is given there.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("stored");
        const QString text = QStringLiteral("单位名称,地址,联系|电话,类型\r\n华联,北京,,0\r\n");
        const QString fine = QStringLiteral("华联/北京");
        QTest::newRow("GBK") << Gbk::encode(text) << fine;
        // The byte-order marks tell UTF-8 and UTF-16 apart. Text without a mark must be recognised
        // as UTF-8 or GBK by its content.
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << fine;
        QTest::newRow("UTF-8 without a mark") << text.toUtf8() << fine;
        QTest::newRow("UTF-16 with a mark")
            << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)
            << fine;
        // A character outside GBK, as GB18030's four bytes: it round-trips.
        QTest::newRow("GB18030 four-byte") << Gbk::encode(text).replace(Gbk::encode(QStringLiteral("北京")),
                                                                        QByteArray::fromHex("9534b235") + "A")
                                           << QStringLiteral("华联/\U00020BB7A");
    }
    void textImportEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, stored);
        QVERIFY(writeFileBytes(file(QStringLiteral("in.csv")), bytes));
        ScriptedMessageSink sink;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.importTextFile(file(QStringLiteral("in.csv")));
        // Every encoding ends in a plain completion message, so no line was refused.
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("导入完成！")});
        QCOMPARE(neters(), QStringList{stored});
    }

    // The export writes the visible columns, the import wants them all.
    void exportWithHiddenColumnThenImport()
    {
        // Hiding tTel makes the export write three fields per line. The import needs all four, so
        // each exported line fails the comma count, and the emptied table stays empty.
        addNeter("A01");
        addNeter("B02");
        ScriptedMessageSink sink;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.GrdMain->setCurrentIndex(w.GrdMain->model()->index(0, 2));
        w.AcToolHideSelectCol->trigger();
        QVERIFY(!w.GrdMain->Column(2).visible);
        DialogSeen seen;
        // The next file dialog is answered with this path, and its title is recorded in `seen`.
        answerDialog(seen, file(QStringLiteral("out.csv")));
        w.AcToolExport->trigger();
        QCOMPARE(seen.title, QStringLiteral("导出到文本文件"));
        QCOMPARE(readFileBytes(file(QStringLiteral("out.csv"))),
                 Gbk::encode(QStringLiteral("单位名称,地址,类型\r\nA01,x,\r\nB02,x,\r\n")));
        m_book->cnMain.execute(QStringLiteral("DELETE FROM tNeter"));
        w.tdMain.Requery();
        w.importTextFile(file(QStringLiteral("out.csv")));
        QCOMPARE(errorFile(), QStringLiteral("第1行逗号数不一致，请用记事本打开该文件查看。\r\n"
                                             "第2行逗号数不一致，请用记事本打开该文件查看。\r\n"));
        QCOMPARE(sink.texts().last(),
                 QStringLiteral("导入完成，但有2行未导入，未导入行被记录在“导入错误记录.txt”文件中。"));
        QCOMPARE(neters(), QStringList());
    }

    // Formula-like texts go out with a leading apostrophe, so that a
    // spreadsheet shows them as text, and come back in as they were.
    void formulaLikeTextsRoundTrip()
    {
        // Keys that begin with =, +, @ and - are written with a leading apostrophe, as is an
        // address beginning with "=". A plain key is written unchanged. The import removes the
        // apostrophe again, so the rows read back equal the ones read before.
        for (const char *key : {"=cmd|/Ccalc!A0", "+SUM(1;2)", "@SUM(A1)", "-5", "A01"})
            addNeter(key);
        m_book->cnMain.execute(QStringLiteral("UPDATE tNeter SET tAdd='=1+1' WHERE neter='A01'"));
        const QStringList before = neters();
        ScriptedMessageSink sink;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        DialogSeen seen;
        answerDialog(seen, file(QStringLiteral("formulas.csv")));
        w.AcToolExport->trigger();
        const QString text = Gbk::decode(readFileBytes(file(QStringLiteral("formulas.csv"))));
        for (const char *cell : {"\r\n'+SUM(1;2),", "\r\n'-5,", "\r\n'=cmd|/Ccalc!A0,", "\r\n'@SUM(A1),", "\r\nA01,'=1+1,"})
            QVERIFY2(text.contains(QString::fromUtf8(cell)), qPrintable(text));
        m_book->cnMain.execute(QStringLiteral("DELETE FROM tNeter"));
        w.tdMain.Requery();
        w.importTextFile(file(QStringLiteral("formulas.csv")));
        QCOMPARE(sink.texts().last(), QStringLiteral("导入完成！"));
        QCOMPARE(neters(), before);
    }

    // The tool and option boxes find their pictures: without one the caption
    // and arrow drop to the middle of the bar and the arrow is cut off.
    void dropButtonsHaveTheirPictures()
    {
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        // Both drop buttons need a 16 by 16 picture under their icon name.
        for (TMhDropButton *b : {w.BtnMainTools, w.BtnMainOption}) {
            const QPixmap icon = LoadBitmapResource(b->IconName());
            QVERIFY2(!icon.isNull(), qPrintable(b->IconName()));
            QCOMPARE(icon.size(), QSize(16, 16));
        }
    }

    // Column 0, the key, and column 3 are refused with the key-column and required-column
    // messages, so only column 1 is hidden. Show-all brings it back.
    void hideAndShowColumns()
    {
        ScriptedMessageSink sink;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        // Column 3 gets a pick list, and the grid's columns are reapplied before the hide
        // attempts.
        w.GrdMain->Column(3).pickList = QStringList{QStringLiteral("供应商"), QStringLiteral("客户")};
        w.GrdMain->applyColumns();
        w.tdMain.Append();
        w.tdMain.Cancel();
        for (int col : {0, 3, 1}) {
            w.GrdMain->setSelectedIndex(col);
            w.AcToolHideSelectCol->trigger();
        }
        QCOMPARE(sink.texts(), (QStringList{QStringLiteral("主值列，禁止隐藏。"), QStringLiteral("必填列，禁止隐藏。")}));
        QCOMPARE(w.GrdMain->Column(0).visible, true);
        QCOMPARE(w.GrdMain->Column(3).visible, true);
        QCOMPARE(w.GrdMain->Column(1).visible, false);
        w.AcToolShowAllCol->trigger();
        QCOMPARE(w.GrdMain->Column(1).visible, true);
    }

    // Closing the register writes its size, column widths and options under sections named after
    // the title. A hidden column's width is kept negated: width 77 hidden is stored as -77. A new
    // register reads it back as width 77, hidden.
    void iniRoundTrip()
    {
        ScriptedMessageSink sink;
        auto *w = new NeterReg(*m_book);
        QPointer<TFrmAncReg> alive(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // With no settings kept, the window opens at its minimum size.
        QCOMPARE(w->size(), QSize(750, 550));   // nothing kept yet: the minimum
        w->resize(900, 640);
        // The header works on model columns, so grid column 1 is mapped first.
        w->GrdMain->horizontalHeader()->resizeSection(w->GrdMain->logicalOfColumn(1), 150);
        w->GrdMain->Column(2).width = 77;
        w->GrdMain->Column(2).visible = false;
        w->GrdMain->applyColumns();
        w->popOptnConfirmHitKey->setChecked(true);
        w->close();
        QTRY_VERIFY(alive.isNull());

        const IniFile ini(TFrmAncReg::iniPath());
        const QString section = QStringLiteral("登记往来单位资料");
        QCOMPARE(ini.readInt(section, QStringLiteral("formw")), 900);
        QCOMPARE(ini.readInt(section, QStringLiteral("formh")), 640);
        QCOMPARE(ini.readInt(section + QStringLiteral("COLW"), QStringLiteral("地址")), 150);
        // Widths are keyed by the column's label, here the two-level one with its bar.
        QCOMPARE(ini.readInt(section + QStringLiteral("COLW"), QStringLiteral("联系|电话")), -77);
        QCOMPARE(ini.readString(section + QStringLiteral("OPBOX"), QStringLiteral("HitKeyConfirm")), QStringLiteral("1"));
        QCOMPARE(ini.readString(section + QStringLiteral("OPBOX"), QStringLiteral("DeleteNoConfirm")), QStringLiteral("0"));

        NeterReg again(*m_book);
        again.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(again.size(), QSize(900, 640));
        QCOMPARE(again.GrdMain->Column(1).width, 150);
        QCOMPARE(again.GrdMain->Column(1).visible, true);
        QCOMPARE(again.GrdMain->Column(2).width, 77);
        QCOMPARE(again.GrdMain->Column(2).visible, false);
        QVERIFY(again.popOptnConfirmHitKey->isChecked());
        QVERIFY(!again.popOptnDeleteNoConfirm->isChecked());
    }

    // Without the read right for the purchase price, column 2 stays hidden even though a positive
    // width is kept, and show-all leaves it hidden. The wholesale price is allowed but kept hidden
    // through its negative width, so show-all brings it back.
    void priceColumnsFollowRights()
    {
        m_book->FRightNewPriceRead = false;
        m_book->FRightlotPriceRead = true;
        IniFile ini(TFrmAncReg::iniPath());
        ini.writeInt(QStringLiteral("登记货品资料COLW"), QStringLiteral("进货价"), 90);
        ini.writeInt(QStringLiteral("登记货品资料COLW"), QStringLiteral("批发价"), -60);
        QVERIFY(ini.save());
        ScriptedMessageSink sink;
        CargoReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(w.GrdMain->Column(2).visible, false);   // a kept width does not show it
        QCOMPARE(w.GrdMain->Column(4).visible, false);   // kept hidden
        w.AcToolShowAllCol->trigger();
        QCOMPARE(w.GrdMain->Column(2).visible, false);
        QCOMPARE(w.GrdMain->Column(4).visible, true);
    }

    // A non-administrator gets the rights message and is asked nothing. An administrator who
    // answers no keeps all three rows, and one who answers yes clears them all, the stopped row
    // included.
    void clearAll_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");
        const QString ask = QStringLiteral("清空通常是为了重新导入。本操作不可撤消，确定要清空本登记资料吗？");
        QTest::newRow("not the administrator") << false << int(MessageSink::Yes) << "您没有执行此项操作的权限！" << 3;
        QTest::newRow("administrator, no") << true << int(MessageSink::No) << ask << 3;
        QTest::newRow("administrator, yes") << true << int(MessageSink::Yes) << ask << 0;
    }
    void clearAll()
    {
        QFETCH(bool, admin);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(int, left);
        addNeter("A01");
        addNeter("B02");
        // This stopped row is counted by neters() but not loaded by the register.
        addNeter("注销0123456789ABCDEF", true);
        m_book->FAdminn = admin;
        ScriptedMessageSink sink;
        sink.answers << answer;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(w.tdMain.RecordCount(), 2);   // active rows only
        w.AcToolClearAll->trigger();
        QCOMPARE(sink.texts(), QStringList{message});
        QCOMPARE(neters().size(), left);
        // A cleared table leaves no rows; otherwise the register still shows its two active rows.
        QCOMPARE(w.tdMain.RecordCount(), left == 0 ? 0 : 2);
    }

    void excelExportPictureQuestion_data()
    {
        QTest::addColumn<bool>("goods");
        QTest::addColumn<int>("answer");
        // Empty cells show as "-". Goods answered yes get a new first column for pictures with an
        // empty header: A01's row holds its picture, and A02's row, which has no picture file,
        // shows "无图". Answered no, or for partners, column A keeps the keys and there are no
        // pictures.
        QTest::addColumn<QString>("column");   // the first column's cells from row 1 on, the pictures' rows
        QTest::newRow("goods, yes") << true << int(MessageSink::Yes) << "- - 无图 | 1";
        QTest::newRow("goods, no") << true << int(MessageSink::No) << "货号 A01 A02 | ";
        QTest::newRow("partners") << false << int(MessageSink::Yes) << "单位名称 A01 B02 | ";
    }
    // The picture question after the goods register's export, and the picture column it adds.
    void excelExportPictureQuestion()
    {
        QFETCH(bool, goods);
        QFETCH(int, answer);
        QFETCH(QString, column);
        addNeter("A01");
        addNeter("B02");
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tCargo(cargo) VALUES('A01'), ('A02')"));
        // The export's picture width. A picture is found by the key's file name in the images
        // folder, and only A01 has one.
        m_book->FExImageW = 60;
        QDir().mkpath(file(QStringLiteral("images")));
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(file(QStringLiteral("images/A01.jpg")), "JPEG"));
        ScriptedMessageSink sink;
        sink.answers << answer;
        // Held through the base type so one export call serves both registers; only the goods
        // register asks the picture question.
        std::unique_ptr<TFrmAncReg> w;
        if (goods)
            w = std::make_unique<CargoReg>(*m_book);
        else
            w = std::make_unique<NeterReg>(*m_book);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        const QString out = file(QStringLiteral("out.xlsx"));
        w->exportExcelFile(out);
        QCOMPARE(sink.texts(), goods ? QStringList{QStringLiteral("导出完成！是否需要向EXCEL中插入货品小图片？\r\r"
                                                                  "提示：如果货品较多，而且网速又慢，可能需要很长时间。")}
                                     : QStringList());
        // The workbook is read back by an outside reader as JSON. A cell is an array whose second
        // element is its value, and a picture is an array whose first element is its anchor row.
        const QJsonObject view = openpyxlView(out);
        QVERIFY2(!view.contains(QStringLiteral("error")), qPrintable(view.value(QStringLiteral("error")).toString()));
        QStringList cells;
        for (const char *ref : {"A1", "A2", "A3"}) {
            const QJsonArray cell = view.value(QStringLiteral("cells")).toObject().value(QLatin1String(ref)).toArray();
            cells << (cell.isEmpty() ? QStringLiteral("-") : cell.at(1).toString());
        }
        QStringList pictureRows;
        for (const QJsonValue &p : view.value(QStringLiteral("pictures")).toArray())
            pictureRows << QString::number(p.toArray().at(0).toInt());
        // With pictures the new column's header stays empty and A01's picture fills its cell (anchor row 1).
        QCOMPARE(cells.join(u' ') + QStringLiteral(" | ") + pictureRows.join(u' '), column);
    }

    // An import's posts are committed in groups; a refused row fails alone.
    void importCommitsInGroups()
    {
        QString text = QStringLiteral("单位名称,地址,联系|电话,类型\r\n");
        const int lines = AncRegBulkPosts::kRows * 2 + 50;
        for (int i = 1; i <= lines; ++i)
            text += QStringLiteral("N%1,a,,0\r\n").arg(i == 400 ? 5 : i);   // line 400 repeats N5
        writeText(QStringLiteral("in.csv"), text);
        ScriptedMessageSink sink;
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.importTextFile(file(QStringLiteral("in.csv")));
        QCOMPARE(errorFile(), QStringLiteral("第400行错误或重复登记：N5,a,,0\t已经有相同的“单位名称”：N5，不能重复。\r\n"));
        QCOMPARE(w.tdMain.RecordCount(), lines - 1);
        // Everything is committed: another connection reads it all.
        DbConnection other;
        other.open(m_fx->path());
        QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM tNeter")).toInt(), lines - 1);
    }

    // A long import tells how far it has come, every hundred lines.
    void importReportsProgress()
    {
        // The lines include the header, so the progress callback's total is 251 while 250 rows are
        // posted. Progress is reported at 100 and 200 done, not at the end.
        QStringList lines{QStringLiteral("单位名称,地址,联系|电话,类型")};
        for (int i = 1; i <= 250; ++i)
            lines << QStringLiteral("P%1,a,,0").arg(i);
        NeterReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QStringList heard;
        // The import core is called directly with the field names in column order, bypassing the
        // file reading.
        const AncRegTextResult r = AncRegImportLines(w.tdMain, {"neter", "tAdd", "tTel", "defType"}, lines,
                                                     [&](int done, int all) { heard << QStringLiteral("%1/%2").arg(done).arg(all); });
        QCOMPARE(r.posted, 250);
        QCOMPARE(heard, (QStringList{"100/251", "200/251"}));
    }

    // Ctrl+F pastes while the paste is enabled, else opens the find.
    void ctrlFPastesOrFinds()
    {
        // Ctrl+D copies A01's address "x" into the clip. With the clip filled and a column other
        // than the key selected, Ctrl+F pastes it into tTel. The row is cancelled afterwards so
        // that nothing is stored.
        addNeter("A01");
        addNeter("B02");
        m_book->cnMain.execute(QStringLiteral("UPDATE tNeter SET tTel = '0571' WHERE neter = 'B02'"));
        ScriptedMessageSink sink;
        auto *w = new NeterReg(*m_book);
        QPointer<TFrmAncReg> alive(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        TMhDBGrid *grid = w->GrdMain;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 1));
        QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(w->MhCellClip, QStringLiteral("x"));
        grid->setCurrentIndex(grid->model()->index(0, 2));
        QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(w->tdMain.State(), DatasetState::Edit);
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("tTel")).AsString(), QStringLiteral("x"));
        grid->cancelRow();

        // On the key column the paste is off: the key opens the find.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        bool dialogSeen = false;
        // Ctrl+F on the key column opens a modal input dialog and blocks the key click. A
        // zero-delay timer fires inside the dialog's own event loop, types "0571" and accepts.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            dialogSeen = true;
            dlg->setTextValue(QStringLiteral("0571"));
            dlg->accept();
        });
        QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(dialogSeen);
        // The search finds "0571" in B02's tTel, so the current row becomes B02 and the selection
        // moves to column 2, where the text was found.
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("neter")).AsString(), QStringLiteral("B02"));
        QCOMPARE(grid->SelectedIndex(), 2);
        // A search that finds nothing returns false and shows no message, as the empty sink
        // confirms.
        QVERIFY(!w->findNext(QStringLiteral("none such")));
        QCOMPARE(sink.texts(), QStringList());
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    void tradeWordsInMenus()
    {
        // A food book with its own column names and goods word. Menu texts that mention the
        // garment words are rewritten to the book's words once the window shows.
        m_book->FIndustry = TIndustry::Food;
        m_book->FColNameCargo = QStringLiteral("商品");
        m_book->FColNameCgName = QStringLiteral("规格说明");
        m_book->FCargoOral = QStringLiteral("商品");
        auto *w = new CargoReg(*m_book);
        QPointer<TFrmAncReg> alive(w);
        // The action is added before show and checked after, so the rewrite takes in actions added
        // by the register itself.
        QAction *extra = w->PopupTools->addAction(QStringLiteral("按货号和品名复制上一行货品"));
        w->show();
        QCOMPARE(extra->text(), QStringLiteral("按商品和规格说明复制上一行商品"));
        QCOMPARE(w->AcToolExport->text(), QStringLiteral("导出到文本文件"));
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    // The register's own Excel export read back through the wizard, one row a duplicate.
    void excelRoundTripThroughWizard()
    {
        // Both price rights are on, so the export holds every column. A02 is deleted after the
        // export. The wizard import then refuses A01 as a duplicate and adds A02 back: one row
        // imported and one failed.
        m_book->cnMain.execute(
            QStringLiteral("INSERT INTO tCargo(cargo, cgName, newPrice) VALUES('A01', '红衣', 5), ('A02', '蓝衣', 7.5)"));
        m_book->FRightNewPriceRead = m_book->FRightlotPriceRead = true;
        ScriptedMessageSink sink;
        CargoReg w(*m_book);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.exportExcelFile(file(QStringLiteral("goods.xlsx")));
        m_book->cnMain.execute(QStringLiteral("DELETE FROM tCargo WHERE cargo = 'A02'"));
        w.tdMain.Requery();

        DialogSeen seen;
        // The file chooser is answered first, and WizardDrive then drives the wizard that opens
        // after it.
        answerDialog(seen, file(QStringLiteral("goods.xlsx")));
        // WizardDrive polls every 20 ms, so it acts from within the wizard's modal loop while the
        // trigger is still blocked.
        WizardDrive drive;
        sink.answers << MessageSink::Yes;   // the wizard's pairing question
        w.AcToolImExcel->trigger();
        QVERIFY(drive.driven);
        QCOMPARE(seen.title, QStringLiteral("选择文件"));
        // The completion message names the error list by its full path in the program folder.
        QCOMPARE(sink.texts().last(),
                 QStringLiteral("导入完成！共导入1行数据。另有1行数据导入不成功。\r\r未导入数据保存在%1文件中。")
                     .arg(m_programDir.file(QStringLiteral("导入错误记录.txt"))));
        QCOMPARE(cargos(), (QStringList{QStringLiteral("A01 红衣 5"), QStringLiteral("A02 蓝衣 7.5")}));
        // Bulk mode is off again once the import has finished.
        QVERIFY(!w.bulkMode());
    }
};

// Creates the application the widget tests need and runs each private slot, with init and cleanup
// around every test and once per data row.
QTEST_MAIN(TestAncReg)
#include "tst_ancreg.moc"
