// The goods register on real books opened as the program opens them.
#include "RegCargo.h"

#include "BookState.h"
#include "GbkCodec.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "TavuBasePyCode.h"
#include "TavuPartsDBGrid.h"
#include "TempProgramDir.h"
#include "OpenedBook.h"
#include "RegisterBook.h"

#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// This message contains "\r". The CSV import test expects it as a space in the error file.
const QString kSeriesMessage =
    QStringLiteral("每个货号都必须指定正确的尺码系列！\r否则，单据表格头部无法显示正确的尺码名称。");

}  // namespace

class TestRegCargo : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    OpenedBook m_opened;
    // m_book borrows the book owned by m_opened and is cleared in cleanup() when that book is
    // reset.
    TBookState *m_book = nullptr;

    void open(TIndustry industry, const QStringList &series = {}, const std::function<void(TBookState &)> &before = {})
    {
        QVERIFY(m_opened.open(industry, series, before));
        m_book = m_opened.book.get();
    }
    std::unique_ptr<TFrmRegCargo> reg()
    {
        // Deleting on close is turned off so the unique_ptr stays the window's only owner. Tests
        // that close the window create it with new and watch its deletion through a QPointer
        // instead.
        auto w = std::make_unique<TFrmRegCargo>(*m_book);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }
    QString storedValue(const QString &column, const QString &cargo)
    {
        DbStatement st(m_book->cnMain, QStringLiteral("SELECT %1 FROM tCargo WHERE cargo=:c").arg(column));
        st.bind(QStringLiteral(":c"), cargo);
        return st.next() ? BookFixture::text(st, 0) : QStringLiteral("<none>");
    }
    int goodsCount() { return m_book->cnMain.scalar(QStringLiteral("SELECT count(*) FROM tCargo")).toInt(); }
    void set(TFrmRegCargo &w, const char *field, const QString &value)
    {
        // Values are written straight into the dataset field, bypassing the grid, its editors and
        // its key handling.
        w.tdMain.FieldByName(QLatin1String(field)).setAsString(value);
    }
    // Types into the grid's current cell as a user does: the first key opens
    // the editor, the others go to the focused editor.
    static void typeInto(DataGrid *grid, const QString &text)
    {
        for (const QChar c : text) {
            // QTest::keyClick sends only the Latin-1 form of each character, so this helper suits
            // ASCII text. commitEditor() then writes the editor's text into the field so the test
            // can read it.
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
            QTest::keyClick(to, c.toLatin1());
        }
        grid->commitEditor();
    }

private slots:
    void initTestCase()
    {
        AppDir = m_programDir.path() + u'/';
        AppIniFile = AppDir + QStringLiteral("MhQeSet.ini");
    }
    // The register's ini file is removed before each test so saved column widths do not carry from
    // one test into the next.
    void init() { QFile::remove(TFrmAncReg::iniPath()); }
    void cleanup()
    {
        m_opened.reset();
        m_book = nullptr;
    }

    void fieldsAndColumnsByTrade_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<bool>("setPrice");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("firstTitle");
        // These columns follow the trade's own columns in every trade.
        const QString tail = QStringLiteral("newPrice retPrice lotPrice attr1 attr2 attr3 attr4 attr5 attr6");
        QTest::newRow("Garment") << int(TIndustry::Garment) << false << "登记货品资料"
                                 << "cargo cgName unit sizeType " + tail << "货号";
        QTest::newRow("Food, tag prices") << int(TIndustry::Food) << true << "登记商品资料"
                                          << "cargo barcode cgName unit safeDays setPrice " + tail << "商品名称";
        QTest::newRow("general") << int(TIndustry::Spares) << false << "登记商品资料"
                                 << "cargo barcode cgName unit " + tail << "商品名称";
    }
    void fieldsAndColumnsByTrade()
    {
        QFETCH(int, industry);
        QFETCH(bool, setPrice);
        QFETCH(QString, caption);
        QFETCH(QString, columns);
        QFETCH(QString, firstTitle);
        open(TIndustry(industry), {QStringLiteral("S1")}, [&](TBookState &b) {
            b.FUseSetPrice = setPrice;
            // Three price decimals make newPrice 2.5 display as "2.500".
            b.FPriceDots = 3;
            b.FAttrs[0] = QStringLiteral("季节");
        });
        // The second goods row is stopped (stopp = 1), so the register loads only "A01".
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tCargo(cargo, newPrice, stopp) VALUES('A01', 2.5, 0), "
                                              "('注销0123456789ABCDEF', 1, 1)"));
        auto w = reg();
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->objectName(), QStringLiteral("FrmRegCargo"));
        QStringList fields;
        for (int c = 0; c < w->GrdMain->ColumnCount(); ++c)
            fields << w->GrdMain->Column(c).fieldName;
        QCOMPARE(fields.join(u' '), columns);
        QCOMPARE(w->GrdMain->columnTitle(0), firstTitle);
        const int attr = w->GrdMain->columnOfField(QStringLiteral("attr1"));
        // The attribute column's title is a group caption and FAttrs[0] joined by '|'.
        QCOMPARE(w->GrdMain->columnTitle(attr), QStringLiteral("自定义分类角度|季节"));
        QCOMPARE(w->GrdMain->Column(0).width, 150);
        QCOMPARE(w->GrdMain->Column(attr).width, 60);
        QCOMPARE(w->tdMain.RecordCount(), 1);   // active goods only
        const int price = w->GrdMain->columnOfField(QStringLiteral("newPrice"));
        QCOMPARE(w->GrdMain->cellText(0, price), QStringLiteral("2.500"));
        // pyCode and stopp are dataset fields even though no grid column shows them.
        QVERIFY(w->tdMain.FindField(QStringLiteral("pyCode")) && w->tdMain.FindField(QStringLiteral("stopp")));
        QCOMPARE(w->findChild<QAction *>(QStringLiteral("popToolCheckReadyPYcode"))->text(),
                 QStringLiteral("检查整理") + m_book->FColNameCargo + QStringLiteral("拼音代码"));
        QCOMPARE(w->popOptnAllowLowercase->text(), m_book->FColNameCargo + QStringLiteral("中允许小写字母"));
    }

    void pricesRounded_data()
    {
        QTest::addColumn<int>("dots");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");
        // Prices are rounded half to even on the decimal digits as entered. 2.345 → 2.34 and 2.355
        // → 2.36 go to the even last digit, and 2.3451 lies above half so it rounds up. The sign
        // does not change this: −2.345 → −2.34. At 0 places, 2.5 → 2 and 3.5 → 4. Empty text
        // stores 0.
        QTest::newRow("2.345 at 2") << 2 << "2.345" << "2.34";
        QTest::newRow("2.355 at 2") << 2 << "2.355" << "2.36";
        QTest::newRow("2.675 at 2") << 2 << "2.675" << "2.68";
        QTest::newRow("2.3451 at 2") << 2 << "2.3451" << "2.35";
        QTest::newRow("-2.345 at 2") << 2 << "-2.345" << "-2.34";
        QTest::newRow("2.5 at 0") << 0 << "2.5" << "2";
        QTest::newRow("3.5 at 0") << 0 << "3.5" << "4";
        QTest::newRow("empty") << 2 << "" << "0";
    }
    void pricesRounded()
    {
        QFETCH(int, dots);
        QFETCH(QString, input);
        QFETCH(QString, stored);
        open(TIndustry::Spares, {}, [&](TBookState &b) {
            b.FPriceDots = uint8_t(dots);
            b.FUseSetPrice = true;
        });
        ScriptedMessageSink sink;
        auto w = reg();
        w->tdMain.Append();
        set(*w, "cargo", QStringLiteral("A01"));
        // FUseSetPrice is on, so setPrice exists and is rounded like the other three.
        for (const char *f : {"setPrice", "newPrice", "retPrice", "lotPrice"})
            set(*w, f, input);
        w->tdMain.Post();
        for (const char *f : {"setPrice", "newPrice", "retPrice", "lotPrice"})
            QCOMPARE(storedValue(QLatin1String(f), QStringLiteral("A01")), stored);
        QCOMPARE(sink.texts(), QStringList());
    }

    void quickSearchCode_data()
    {
        QTest::addColumn<QString>("cargo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        // The code is the goods code, the initials of 红衣, then the code again: A01 + HY + A01.
        QTest::newRow("code and name") << "A01" << "红衣" << "A01HYA01";
        // With no name, the expected code is PyCode of the goods code with true, followed by the
        // goods code.
        QTest::newRow("empty name") << "B-02" << "" << PyCode(QStringLiteral("B-02"), true) + QStringLiteral("B-02");
        const QString longCode = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
        // A 20-character code plus 30 initials already makes 50 characters, so the copy of the
        // code that would follow is cut off.
        QTest::newRow("cut to 50") << longCode << QString(30, u'红') << longCode + QString(30, u'H');
    }
    void quickSearchCode()
    {
        QFETCH(QString, cargo);
        QFETCH(QString, name);
        QFETCH(QString, code);
        open(TIndustry::Spares);
        ScriptedMessageSink sink;
        auto w = reg();
        w->tdMain.Append();
        set(*w, "cargo", cargo);
        set(*w, "cgName", name);
        w->tdMain.Post();
        QCOMPARE(storedValue(QStringLiteral("pyCode"), cargo), code);
        QVERIFY(code.size() <= 50);
    }

    void seriesCheck_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a series") << "S1" << true;
        // Only an exact match of a listed series is accepted. A trailing blank, other case, a
        // blank, empty text and an unknown name are all refused.
        QTest::newRow("trailing blank") << "S1 " << false;
        QTest::newRow("other case") << "s1" << false;
        QTest::newRow("blank") << " " << false;
        QTest::newRow("none") << "" << false;
        QTest::newRow("unknown") << "S9" << false;
    }
    void seriesCheck()
    {
        QFETCH(QString, series);
        QFETCH(bool, accepted);
        open(TIndustry::Garment, {QStringLiteral("S1"), QStringLiteral("S2")});
        ScriptedMessageSink sink;
        auto w = reg();
        w->tdMain.Append();
        set(*w, "cargo", QStringLiteral("A01"));
        set(*w, "sizeType", series);
        // The row is posted through the grid, where the series check and its message run.
        w->GrdMain->postRow();
        QCOMPARE(sink.texts(), accepted ? QStringList() : QStringList{kSeriesMessage});
        QCOMPARE(storedValue(QStringLiteral("sizeType"), QStringLiteral("A01")), accepted ? series : QStringLiteral("<none>"));
        if (!accepted) {
            // A refused row stays in Insert with its series emptied, and the grid's selection
            // moves to the series column.
            QCOMPARE(w->tdMain.State(), DatasetState::Insert);
            QVERIFY(w->tdMain.FieldByName(QStringLiteral("sizeType")).IsNull());   // emptied for a new choice
            QCOMPARE(w->GrdMain->SelectedIndex(), w->sizeTypeColumn());
        }
    }

    // The chooser: the chosen series goes into a row being edited; the pick
    // list is read again, so a series deleted there is refused afterwards.
    void sizeChooser()
    {
        open(TIndustry::Garment, {QStringLiteral("S1"), QStringLiteral("S2")});
        ScriptedMessageSink sink;
        auto w = reg();
        int calls = 0;
        QWidget *owner = nullptr;
        // The chooser is replaced by a lambda that also edits sysSizeType, adding S3 and deleting
        // S2. This shows the pick list is read again after the chooser returns.
        w->ChooseSizeSeries = [&](QWidget *parent, QString *chosen) {
            ++calls;
            owner = parent;
            m_book->cnMain.execute(QStringLiteral("INSERT INTO sysSizeType(sizeType) VALUES('S3')"));
            m_book->cnMain.execute(QStringLiteral("DELETE FROM sysSizeType WHERE sizeType='S2'"));
            *chosen = QStringLiteral("S3");
            return true;
        };
        w->tdMain.Append();
        set(*w, "cargo", QStringLiteral("A01"));
        set(*w, "sizeType", QStringLiteral("S2"));
        w->BtnSizeFloater->click();
        QCOMPARE(calls, 1);
        // The register itself is passed as the chooser's parent.
        QCOMPARE(owner, w.get());
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("sizeType")).AsString(), QStringLiteral("S3"));
        QCOMPARE(w->GrdMain->Column(w->sizeTypeColumn()).pickList, (QStringList{QStringLiteral("S1"), QStringLiteral("S3")}));
        set(*w, "sizeType", QStringLiteral("S2"));   // deleted meanwhile
        // S2 is refused because it was deleted during the chooser.
        w->GrdMain->postRow();
        QCOMPARE(sink.texts(), QStringList{kSeriesMessage});
        set(*w, "sizeType", QStringLiteral("S3"));
        w->GrdMain->postRow();
        QCOMPARE(storedValue(QStringLiteral("sizeType"), QStringLiteral("A01")), QStringLiteral("S3"));

        // A row not being edited keeps its series.
        w->ChooseSizeSeries = [](QWidget *, QString *chosen) {
            *chosen = QStringLiteral("S1");
            return true;
        };
        // "A01" is posted, so the row is in Browse. Choosing S1 now changes neither the state nor
        // the stored series.
        w->BtnSizeFloater->click();
        QCOMPARE(w->tdMain.State(), DatasetState::Browse);
        QCOMPARE(storedValue(QStringLiteral("sizeType"), QStringLiteral("A01")), QStringLiteral("S3"));
    }

    void csvImportRefusesBadRows()
    {
        open(TIndustry::Garment, {QStringLiteral("S1")}, [](TBookState &b) { b.FUseSetPrice = false; });
        // Three prices followed by six empty attribute columns complete each 13-column line.
        const QString tail = QStringLiteral(",1,2,3,,,,,,");
        // Rows are counted from the first data line after the header: ",无号" is row 2 and "A03" row
        // 3.
        const QString text = QStringLiteral("货号,品名,单位,尺码系列,参考进货价,参考零售价,参考批发价,a,b,c,d,e,f\r\n") +
                             QStringLiteral("A01,红衣,件,S1") + tail + QStringLiteral("\r\n") +
                             QStringLiteral(",无号,件,S1") + tail + QStringLiteral("\r\n") +
                             QStringLiteral("A03,坏系列,件,S7") + tail + QStringLiteral("\r\n") +
                             QStringLiteral("A04,蓝衣,件,S1") + tail + QStringLiteral("\r\n");
        // The file is written in GBK, the encoding the importer reads.
        QVERIFY(writeFileBytes(m_programDir.file(QStringLiteral("in.csv")), Gbk::encode(text)));
        ScriptedMessageSink sink;
        auto w = reg();
        w->importTextFile(m_programDir.file(QStringLiteral("in.csv")));
        // One summary, no box per refused row; the list names each row's reason.
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("导入完成，但有2行未导入，未导入行被记录在“导入错误记录.txt”文件中。")});
        // Each refused row's line is "第N行错误或重复登记：", the CSV line as read, a tab and the reason.
        // The series reason has its "\r" turned into a space.
        QCOMPARE(readFileBytes(m_programDir.file(QStringLiteral("导入错误记录.txt"))),
                 Gbk::encode(QStringLiteral("第2行错误或重复登记：,无号,件,S1") + tail +
                             QStringLiteral("\t货号必填！（或者取消本行编辑）\r\n第3行错误或重复登记：A03,坏系列,件,S7") + tail +
                             QStringLiteral("\t每个货号都必须指定正确的尺码系列！ 否则，单据表格头部无法显示正确的尺码名称。\r\n")));
        QCOMPARE(m_book->cnMain.scalar(QStringLiteral("SELECT group_concat(cargo) FROM tCargo")).toString(),
                 QStringLiteral("A01,A04"));
        // FCargoUpdated marks that goods changed.
        QVERIFY(w->FCargoUpdated);
    }

    void copyLastRow()
    {
        open(TIndustry::Garment, {QStringLiteral("S1")});
        ScriptedMessageSink sink;
        auto w = reg();
        // With this option ticked, a post keeps the row's values in FLastLine for the next append.
        w->popOptnInheriteInfo->setChecked(true);
        w->tdMain.Append();
        set(*w, "cargo", QStringLiteral("A01"));
        set(*w, "cgName", QStringLiteral("红衣"));
        set(*w, "sizeType", QStringLiteral("S1"));
        set(*w, "retPrice", QStringLiteral("9.9"));
        set(*w, "attr6", QStringLiteral("春"));
        // The post records this row, apart from its code, for copying.
        w->tdMain.Post();

        w->AcMainAppend->trigger();   // the first new row takes the posted values, not its key
        QVERIFY(w->tdMain.FieldByName(QStringLiteral("cargo")).IsNull());
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("cgName")).AsString(), QStringLiteral("红衣"));
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("sizeType")).AsString(), QStringLiteral("S1"));
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("retPrice")).AsCurrency(), Currency::parse(QStringLiteral("9.9")).value());
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("attr6")).AsString(), QStringLiteral("春"));
        w->tdMain.Cancel();
        w->AcMainAppend->trigger();   // a second one without a post between starts empty
        QVERIFY(w->tdMain.FieldByName(QStringLiteral("cgName")).IsNull());
        w->tdMain.Cancel();

        w->FLastLine = QStringLiteral("红衣,件");   // a wrong field count copies nothing
        w->AcMainAppend->trigger();
        QVERIFY(w->tdMain.FieldByName(QStringLiteral("cgName")).IsNull());
        // A line with the wrong field count is left in FLastLine unchanged.
        QCOMPARE(w->FLastLine, QStringLiteral("红衣,件"));
        w->tdMain.Cancel();

        w->popOptnInheriteInfo->setChecked(false);   // unticked: nothing kept, nothing copied
        w->FLastLine.clear();
        w->tdMain.Append();
        set(*w, "cargo", QStringLiteral("A02"));
        set(*w, "sizeType", QStringLiteral("S1"));
        w->tdMain.Post();
        QVERIFY(w->FLastLine.isEmpty());
        QCOMPARE(sink.texts(), QStringList());
    }

    void codeColumnUpperCase_data()
    {
        QTest::addColumn<bool>("allowLower");
        QTest::addColumn<QString>("code");
        QTest::newRow("capitals") << false << "AB1X";
        QTest::newRow("lower case allowed") << true << "ab1x";
    }
    void codeColumnUpperCase()
    {
        QFETCH(bool, allowLower);
        QFETCH(QString, code);
        open(TIndustry::Spares);
        ScriptedMessageSink sink;
        // The window deletes itself on close; the QPointer shows when that has happened.
        auto *w = new TFrmRegCargo(*m_book);
        QPointer<TFrmRegCargo> alive(w);
        w->popOptnAllowLowercase->setChecked(allowLower);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        TMhDBGrid *grid = w->GrdMain;
        grid->setFocus();
        w->AcMainAppend->trigger();
        // After the append the grid is on the code column, so the typed keys go to cargo.
        typeInto(grid, QStringLiteral("ab1x"));
        // The code is upper-cased unless lower case is allowed.
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("cargo")).AsString(), code);
        grid->setSelectedIndex(grid->columnOfField(QStringLiteral("cgName")));
        grid->setFocus();
        typeInto(grid, QStringLiteral("xy"));
        // The name column is never upper-cased.
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("cgName")).AsString(), QStringLiteral("xy"));
        QCOMPARE(sink.texts(), QStringList());
        w->tdMain.Cancel();
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    // The series cell takes no typed character; a key opens its list.
    void seriesKeysOpenTheList()
    {
        open(TIndustry::Garment, {QStringLiteral("S1"), QStringLiteral("S2")});
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tCargo(cargo, sizeType) VALUES('A01', 'S1')"));
        ScriptedMessageSink sink;
        auto *w = new TFrmRegCargo(*m_book);
        QPointer<TFrmRegCargo> alive(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        TMhDBGrid *grid = w->GrdMain;
        grid->setFocus();
        // logicalOfColumn maps the grid's column number to the model column for the index.
        grid->setCurrentIndex(grid->model()->index(0, grid->logicalOfColumn(w->sizeTypeColumn())));
        // A letter key on the series cell opens the combo box's list and leaves the value at S1.
        QTest::keyClick(grid, 'x');
        auto *combo = qobject_cast<QComboBox *>(grid->indexWidget(grid->currentIndex()));
        QVERIFY(combo);
        QTRY_VERIFY(combo->view()->isVisible());
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("sizeType")).AsString(), QStringLiteral("S1"));
        combo->hidePopup();
        QChar typed(u'k');
        // The key handler is given the character by reference and nulls it for the series column,
        // so it is never typed.
        w->EvtGrdMainOnKeyPress(typed);
        QVERIFY(typed.isNull());
        QCOMPARE(sink.texts(), QStringList());
        w->tdMain.Cancel();
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    void garmentWithoutSeriesRefusesNew()
    {
        open(TIndustry::Garment);
        ScriptedMessageSink sink;
        auto w = reg();
        w->AcMainAppend->trigger();
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("　　您尚未进行“尺码设置”工作，无法开始登记货品资料。\r\r"
                                                          "　　请到“基础”菜单中打开“尺码设置”窗口，规划并设置好尺码方案。")});
        // With no size series, the append is refused after the message and no row is added.
        QCOMPARE(w->tdMain.State(), DatasetState::Browse);
        QCOMPARE(w->tdMain.RecordCount(), 0);
    }

    void chooserFollowsRightAndColumn_data()
    {
        QTest::addColumn<bool>("editRight");
        QTest::newRow("editable") << true;
        QTest::newRow("read-only") << false;
    }
    void chooserFollowsRightAndColumn()
    {
        QFETCH(bool, editRight);
        // The edit right decides whether the series chooser button appears.
        open(TIndustry::Garment, {QStringLiteral("S1")}, [&](TBookState &b) { b.FRightCargoEdit = editRight; });
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tCargo(cargo, sizeType) VALUES('A01', 'S1'), ('A02', 'S1')"));
        ScriptedMessageSink sink;
        auto *w = new TFrmRegCargo(*m_book);
        QPointer<TFrmRegCargo> alive(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        TMhDBGrid *grid = w->GrdMain;
        const int sc = w->sizeTypeColumn();
        // Selects row 1 in the series column, where the chooser panel should appear.
        grid->setCurrentIndex(grid->model()->index(1, grid->logicalOfColumn(sc)));
        QCOMPARE(w->PnlSizeFloater->isVisible(), editRight);
        if (editRight) {
            const QRect cell = grid->visualRect(grid->currentIndex());
            QCOMPARE(w->PnlSizeFloater->parentWidget(), grid->viewport());
            // The panel sits inside the grid's viewport, right-aligned to the current cell and
            // level with its top. Its width equals its height, so its left edge is cell.right() +
            // 1 − width.
            QCOMPARE(w->PnlSizeFloater->geometry().left(), cell.right() + 1 - w->PnlSizeFloater->width());
            QVERIFY(w->PnlSizeFloater->geometry().right() <= cell.right());   // the next column stays uncovered
            QCOMPARE(w->PnlSizeFloater->geometry().top(), cell.top());
            QCOMPARE(w->PnlSizeFloater->width(), w->PnlSizeFloater->height());
            QCOMPARE(w->BtnSizeFloater->toolTip(), QStringLiteral("添加新尺码系列"));
        }
        // Moving to another column hides the panel.
        grid->setSelectedIndex(1);
        QVERIFY(!w->PnlSizeFloater->isVisible());
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    // The rights decide over the two prices whatever the saved widths say.
    void priceColumnsFollowRights_data()
    {
        QTest::addColumn<bool>("rights");
        QTest::addColumn<int>("savedWidth");
        // A saved width of 90 means a shown column and −90 a hidden one. In both cases the width
        // is 90, and only the rights decide visibility.
        QTest::newRow("no rights, saved shown") << false << 90;
        QTest::newRow("rights, saved hidden") << true << -90;
    }
    void priceColumnsFollowRights()
    {
        QFETCH(bool, rights);
        QFETCH(int, savedWidth);
        open(TIndustry::Garment, {QStringLiteral("S1")}, [&](TBookState &b) {
            b.FRightNewPriceRead = rights;
            b.FRightlotPriceRead = rights;
        });
        IniFile ini(TFrmAncReg::iniPath());
        for (const char *title : {"参考进货价", "参考批发价"})
            ini.writeInt(QStringLiteral("登记货品资料COLW"), QString::fromUtf8(title), savedWidth);
        QVERIFY(ini.save());
        auto w = reg();
        for (const char *f : {"newPrice", "lotPrice"}) {
            const GridColumn &c = w->GrdMain->Column(w->GrdMain->columnOfField(QLatin1String(f)));
            QCOMPARE(c.visible, rights);
            QCOMPARE(c.width, 90);
        }
        // Showing all columns still leaves the price hidden without the right.
        w->AcToolShowAllColExecute();
        QCOMPARE(w->GrdMain->Column(w->GrdMain->columnOfField(QStringLiteral("newPrice"))).visible, rights);
    }

    // The goods lookup is queried again when the register is left after a change.
    void lookupRequeriedWhenLeft()
    {
        open(TIndustry::Spares);
        ScriptedMessageSink sink;
        auto *w = new TFrmRegCargo(*m_book);
        // The frame hosts the register as the program does. leave() and enter() switch away from
        // it and back.
        RegisterInFrame frame(w);
        QVERIFY(frame.shown);
        w->tdMain.Append();
        set(*w, "cargo", QStringLiteral("A01"));
        w->tdMain.Post();
        QVERIFY(w->FCargoUpdated);
        // The book's goods lookup is not queried again at post time; it still holds no rows until
        // the register is left.
        QCOMPARE(m_book->tdCargo.RecordCount(), 0);
        frame.leave();
        QTRY_COMPARE(m_book->tdCargo.RecordCount(), 1);
        // FCargoUpdated is cleared once the lookup has been queried again.
        QVERIFY(!w->FCargoUpdated);

        frame.enter();
        // With this option ticked, an unused row is deleted without a question.
        w->popOptnDeleteNoConfirm->setChecked(true);   // an unused row goes without the question
        w->tdMain.First();
        w->tdMain.Delete();
        QVERIFY(w->FCargoUpdated);
        QPointer<TFrmRegCargo> alive(w);
        // Closing the register after a change also queries the lookup again, which now holds no
        // rows.
        frame.reg->close();
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(m_book->tdCargo.RecordCount(), 0);
    }

    void pinyinTool()
    {
        open(TIndustry::Garment, {QStringLiteral("S1")});
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES('A01', '红衣')"));
        QStringList shown;
        // Job messages are captured instead of shown.
        m_book->ShowJobMessage = [&](const QString &text) { shown << text; };
        auto w = reg();
        // The pinyin tool runs as a book job. The test waits for pyCodeDone, whose second argument
        // must be true, and the end message may come afterwards.
        QSignalSpy done(&m_book->jobs, &TBookJobs::pyCodeDone);
        w->popToolReadyPycode->trigger();
        QVERIFY(done.wait(15000));
        QCOMPARE(done.at(0).at(1).toBool(), true);
        QTRY_COMPARE(shown, QStringList{QStringLiteral("检查整理结束！")});
        // The tool rebuilds the quick-search code as code, name initials, code.
        QCOMPARE(storedValue(QStringLiteral("pyCode"), QStringLiteral("A01")), QStringLiteral("A01HYA01"));
    }
};

QTEST_MAIN(TestRegCargo)
#include "tst_regcargo.moc"
