// The layout property list and the print-layout designer on real books: the
// checks of every row kind, the item lists a book offers, the typing rules of
// the row editors, and the designer's file work (default, save, cancel,
// restore, the question on closing, two designers, a designer that outlives
// its book) and its help page from a server of the test's own.
#include "PrintRunTestRows.h"

#include "BookState.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "MuheHelp.h"
#include "PrintDesign.h"
#include "PrintLayoutFile.h"
#include "TavuConsts.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"
#include "TavuReport.h"
#include "registers/OpenedBook.h"
#include "shell/TestWebServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

using namespace TavuReportRules;

namespace {

// Yields an empty array when the file cannot be opened, so comparing a missing file gives empty
// bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Columns are found by their data item, not by position, because edits to order and width move
// them; nullptr when none matches.
TLyColumn *columnOf(TLyPage *page, const QString &item)
{
    for (TLyColumn *c : page->grid()->columns())
        if (c->ColValue() == item)
            return c;
    return nullptr;
}

// The element a case of the checks works on, in the default garment sales layout.
QWidget *elementOf(TLyPage *page, const QString &which)
{
    // The names map to the cases in checks_data and typingRules_data; each returns a widget of the
    // page just built.
    if (which == u"page")
        return page;
    if (which == u"table")
        return page->grid();
    if (which == u"footer")
        return page->band(BandFooter);
    if (which == u"column")
        return columnOf(page, QStringLiteral("[数量]"));
    if (which == u"text")
        return page->band(BandFooter)->elements().first();
    // Each call adds a fresh logo to the header band and returns it as the band's last element.
    if (which == u"logo") {
        page->band(BandHeader)->DoAddLogo();
        return page->band(BandHeader)->elements().last();
    }
    // An unknown name gives nullptr, which checks stops at with QVERIFY.
    return nullptr;
}

// The x of the first printed text, as RecordingCanvas logs it.
int textX(const QStringList &log, const QString &text)
{
    // Anchored to the whole line and with the text escaped, so "单价" does not also match a longer
    // text; the first match's x is taken, -1 when no line matches.
    const QRegularExpression re(QStringLiteral("^text (\\d+),(\\d+) %1$").arg(QRegularExpression::escape(text)));
    for (const QString &line : log)
        if (const auto m = re.match(line); m.hasMatch())
            return m.captured(1).toInt();
    return -1;
}

}  // namespace

// A temporary folder takes the app's files, one scripted message sink records every message and
// supplies answers, and the book is opened afresh for each case by init and reset by cleanup.
class TstPrintDesign : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Created in init and deleted in cleanup; texts() lists the messages shown, answers scripts
    // the replies to questions.
    ScriptedMessageSink *m_sink = nullptr;
    OpenedBook m_book;

    // A designer on the book, shown as the bill's action shows it.
    std::unique_ptr<TFrmPrintDesign> designer(const QString &code, TBookState *book = nullptr)
    {
        // With no book given the designer opens on the fixture's book; it is sized and shown so
        // clicks and geometry checks have real widgets.
        auto w = std::make_unique<TFrmPrintDesign>(book ? *book : *m_book.book);
        w->DesignBill = code;
        w->resize(1100, 800);
        w->show();
        return w;
    }
    // Selects an element as a click does and returns the list.
    static void select(TFrmPrintDesign &w, QWidget *e)
    {
        // The page and bands are selected through their own calls; any other element by a left
        // click at (2, 2) inside it.
        if (e == w.LyPage)
            w.LyPage->SelectPage();
        else if (auto *band = qobject_cast<TLySection *>(e))
            band->DoSelectSection();
        else
            QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(2, 2));
        // Selection must reach the property list, or the rows shown would belong to another
        // element.
        QCOMPARE(w.LyList->LyControl.data(), e);
    }
    // Types a value into a row and presses Enter on it.
    static void enter(TLyVList &list, const QString &key, const QString &text)
    {
        // RowOfKey gives -1 for an unknown key; the check fails and prints that key.
        const int row = list.RowOfKey(key);
        QVERIFY2(row >= 0, qPrintable(key));
        // The value column is made current before the text is set, so the Return below applies
        // that row.
        list.setCurrentCell(row, 1);
        list.item(row, 1)->setText(text);
        QTest::keyClick(&list, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // AppDir and AppIniFile point into the temporary folder, so layout files and the ini
        // written by the designer go there.
        AppDir = m_tmp.path() + u'/';
        AppIniFile = m_tmp.filePath(QStringLiteral("MhQeSet.ini"));
    }
    void init()
    {
        // The PDF target takes any paper: margins 0, no printer messages.
        SetPdfTarget(m_tmp.filePath(QStringLiteral("out.pdf")));
        m_sink = new ScriptedMessageSink;
        // Each case gets its own garment book, shop.MHTV, with nothing carried over from earlier
        // cases.
        QVERIFY(m_book.open(TIndustry::Garment, {}, {}, 2, QStringLiteral("shop.MHTV")));
        // The sales layout is removed, so each case starts from the default layout.
        QFile::remove(LayoutFilePath(QStringLiteral("XSD")));
    }
    void cleanup()
    {
        m_book.reset();
        delete m_sink;
        m_sink = nullptr;
    }

    // ------------------------------------------------------------ checks

    void checks_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");   // empty: taken
        // Columns 187 mm wide in all, the widest text ends at 138 mm, paper 210 mm, margins 0.
        QTest::newRow("paper width below the content") << "page" << "纸宽（mm）" << "186" << "根据页面里内容，最小宽度为：187";
        QTest::newRow("paper width the content's least") << "page" << "纸宽（mm）" << "187" << "";
        // Past its bound the range message wins, whatever the content needs.
        QTest::newRow("paper width 501") << "page" << "纸宽（mm）" << "501" << "数据允许范围：50~500";
        // An empty width is refused with the content message, as a value under 187 would be.
        QTest::newRow("paper width empty") << "page" << "纸宽（mm）" << "" << "根据页面里内容，最小宽度为：187";
        // The band heights add up to 95, the least paper height taken.
        QTest::newRow("paper height below the bands") << "page" << "纸高（mm）" << "94" << "根据页面各区域高度之和，最小高度为：95";
        QTest::newRow("paper height 501") << "page" << "纸高（mm）" << "501" << "数据允许范围：50~500";
        QTest::newRow("paper height 120") << "page" << "纸高（mm）" << "120" << "";
        // Printable width 210; the quantity column is 12 of the 187, so 187 − 12 + 35 = 210 fits
        // and 36 is 1 over.
        QTest::newRow("column width past the printable width") << "column" << "列宽（mm）" << "36" << "总列宽超出打印区域宽！";
        QTest::newRow("column width filling it") << "column" << "列宽（mm）" << "35" << "";
        QTest::newRow("column width 2") << "column" << "列宽（mm）" << "2" << "数据允许范围：3~99";
        // The default sales table has 8 columns, so orders run 1 to 8.
        QTest::newRow("column order 0") << "column" << "列顺序" << "0" << "合法的列顺序为：1~8";
        QTest::newRow("column order count + 1") << "column" << "列顺序" << "9" << "合法的列顺序为：1~8";
        QTest::newRow("column order first") << "column" << "列顺序" << "1" << "";
        QTest::newRow("row height 1") << "table" << "行高（mm）" << "1" << "数据允许范围：2~50";
        QTest::newRow("row height 51") << "table" << "行高（mm）" << "51" << "数据允许范围：2~50";
        QTest::newRow("row height 50") << "table" << "行高（mm）" << "50" << "";
        QTest::newRow("table font size 4") << "table" << "字体大小" << "4" << "数据允许范围：5~100";
        // The room to the left is 210 − 187 = 23.
        QTest::newRow("table left past the room") << "table" << "距左（mm）" << "24" << "数据允许范围：0~23";
        QTest::newRow("table left in the room") << "table" << "距左（mm）" << "23" << "";
        // A band must reach 3 past its lowest text top; texts at 1 need 4.
        QTest::newRow("band over its texts at 1") << "footer" << "区域高（mm）" << "3" << "区域太小不能完全遮盖其内容文字！";
        QTest::newRow("band just holding them") << "footer" << "区域高（mm）" << "4" << "";
        // 5 + 297 − (22 + 15 + 12 + 4 rows × 5) = 233
        QTest::newRow("band past the paper") << "footer" << "区域高（mm）" << "234" << "数据允许范围：0~233";
        // A text may start at most 2 short of the paper width: 210 − 2 = 208.
        QTest::newRow("text left past the width − 2") << "text" << "距左（mm）" << "209" << "超出所在区域范围！";
        QTest::newRow("text left at the width − 2") << "text" << "距左（mm）" << "208" << "";
        // The footer is 5 high, so a text top may be at most 5 − 2 = 3.
        QTest::newRow("text top past the band − 2") << "text" << "距顶（mm）" << "4" << "超出所在区域范围！";
        QTest::newRow("text top at the band − 2") << "text" << "距顶（mm）" << "3" << "";
        QTest::newRow("text font size 101") << "text" << "字体大小" << "101" << "数据允许范围：5~100";
        // A logo may start at most 8 short of the width: 210 − 8 = 202, so 203 is refused.
        QTest::newRow("logo left past the width − 8") << "logo" << "距左（mm）" << "203" << "超出所在区域范围！";
        // The header band is 22 high, so a logo top may be at most 22 − 3 = 19.
        QTest::newRow("logo top past the band − 3") << "logo" << "距顶（mm）" << "20" << "超出所在区域范围！";
        QTest::newRow("logo top at the band − 3") << "logo" << "距顶（mm）" << "19" << "";
    }
    void checks()
    {
        QFETCH(QString, which);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, message);
        auto w = designer(QStringLiteral("XSD"));
        QWidget *e = elementOf(w->LyPage, which);
        QVERIFY(e);
        select(*w, e);
        TLyVList &list = *w->LyList;
        // The row's value before the entry, which a refused entry must leave on show.
        const QString before = list.rowValue(list.RowOfKey(key));
        // Cleared first, so the check below shows that this entry set the flag.
        list.DesignChangedd = false;
        m_sink->clear();

        enter(list, key, text);

        // The flag is set by any entry, taken or refused.
        QVERIFY(list.DesignChangedd);
        // A refused entry shows exactly one message, a taken one none.
        QCOMPARE(m_sink->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // The row shows what the element holds: the old value when refused.
        list.ShowValueOf(e);
        QCOMPARE(list.rowValue(list.RowOfKey(key)), message.isEmpty() ? text : before);
    }

    // The lowest top of a band's texts decides how low it may go; all at 0: 0 mm.
    void bandHeightFollowsItsTexts()
    {
        auto w = designer(QStringLiteral("XSD"));
        TLySection *footer = w->LyPage->band(BandFooter);
        const QList<TLyItem *> texts = footer->elements();
        // All tops at 0 first, so the least height is 0.
        for (TLyItem *t : texts)
            static_cast<TLyPlaced *>(t)->SetDisTop(0);
        select(*w, footer);
        enter(*w->LyList, "区域高（mm）", "0");
        QCOMPARE(footer->SecHeight(), 0);
        QVERIFY(m_sink->texts().isEmpty());

        // Back to 10, then one text moved down to 5: 5 + 3 = 8 is the least height, so 7 is
        // refused and the height stays 10.
        enter(*w->LyList, "区域高（mm）", "10");
        static_cast<TLyPlaced *>(texts.first())->SetDisTop(5);
        enter(*w->LyList, "区域高（mm）", "7");
        QCOMPARE(m_sink->texts(), QStringList{"区域太小不能完全遮盖其内容文字！"});
        QCOMPARE(footer->SecHeight(), 10);
        enter(*w->LyList, "区域高（mm）", "8");
        QCOMPARE(footer->SecHeight(), 8);
    }

    // Taken values reach the elements through their setters.
    void takenValuesReachTheElements()
    {
        auto w = designer(QStringLiteral("XSD"));
        TLyColumn *qty = columnOf(w->LyPage, "[数量]");
        select(*w, qty);
        // Order 1 moves the quantity column to the table's left edge, x 0.
        enter(*w->LyList, "列顺序", "1");
        QCOMPARE(qty->ColOrder(), 1);
        QCOMPARE(qty->x(), 0);
        enter(*w->LyList, "列数据", "[单价]");
        QCOMPARE(qty->ColValue(), QStringLiteral("[单价]"));

        select(*w, w->LyPage);
        // Choosing the dot-matrix type turns HolePaper on.
        enter(*w->LyList, "打印机类型", "针式打印");
        QVERIFY(w->LyPage->HolePaper());
        enter(*w->LyList, "纸宽（mm）", "241");
        // The page is drawn at 4 pixels per mm plus 24: 241 × 4 + 24 = 988.
        QCOMPARE(w->LyPage->width(), 241 * 4 + 24);
        m_sink->clear();
        // A network printer path is taken but shows one notice first.
        enter(*w->LyList, "指定打印机", "//server/printer");
        QCOMPARE(w->LyPage->UsePrinter, QStringLiteral("//server/printer"));
        QCOMPARE(m_sink->texts().size(), 1);
        QVERIFY(m_sink->texts().first().startsWith("使用网络打印机注意："));
    }

    // ------------------------------------------------------------ lists

    void itemLists_data()
    {
        QTest::addColumn<int>("trade");
        QTest::addColumn<bool>("tagPrice");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("values");    // value items offered (all of them when exact)
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QStringList>("absent");    // items of either list not offered
        // The till ticket offers exactly these six items and neither row notes nor tag amounts.
        QTest::newRow("till ticket") << int(TIndustry::Garment) << false << "POS"
                                     << QStringList{"[日期]", "[大写总金额]", "[第几页]", "[总页数]", "[打印时间]", "[电脑操作员]"}
                                     << true << QStringList{"[行备注]", "[标价金额]"};
        // Each bill kind offers only its own partner item among 应付户, 调入点 and 应收户.
        QTest::newRow("purchase") << int(TIndustry::Garment) << false << "JHD" << QStringList{"[应付户]"} << false
                                  << QStringList{"[调入点]", "[应收户]"};
        QTest::newRow("transfer") << int(TIndustry::Garment) << false << "DBD" << QStringList{"[调入点]"} << false
                                  << QStringList{"[应付户]", "[应收户]"};
        QTest::newRow("sale") << int(TIndustry::Garment) << false << "XSD" << QStringList{"[应收户]"} << false
                              << QStringList{"[应付户]", "[调入点]"};
        // A food book without tag prices offers neither tag price, size detail, discount nor tag
        // amount.
        QTest::newRow("food without tag prices") << int(TIndustry::Food) << false << "XSD" << QStringList{"[单据号]"}
                                                 << false
                                                 << QStringList{"[标牌价]", "[尺码明细]", "[折扣]", "[标价金额]"};
    }
    void itemLists()
    {
        QFETCH(int, trade);
        QFETCH(bool, tagPrice);
        QFETCH(QString, code);
        QFETCH(QStringList, values);
        QFETCH(bool, exact);
        QFETCH(QStringList, absent);
        OpenedBook nb;
        // A separate book file, so changing FUseSetPrice and the trade does not touch the
        // fixture's book.
        QVERIFY(nb.open(TIndustry(trade), {}, [&](TBookState &b) { b.FUseSetPrice = tagPrice; }, 2,
                        QStringLiteral("lists.MHTV")));
        TFrmPrintDesign w(*nb.book);
        // The lists depend only on BillName and the book, so the designer is never shown here.
        w.LyList->BillName = code;
        const QStringList offered = w.LyList->ValueItems();
        if (exact)
            QCOMPARE(offered, values);
        for (const QString &v : values)
            QVERIFY2(offered.contains(v), qPrintable(v));
        const QStringList columns = w.LyList->ColumnItems();
        QVERIFY(!columns.isEmpty());
        for (const QString &a : absent)
            QVERIFY2(!offered.contains(a) && !columns.contains(a), qPrintable(a));
        if (TIndustry(trade) == TIndustry::Food)
            QCOMPARE(columns.first(), "[" + nb.book->FColNameCargo + "]");
    }

    void fontsTheWriterTakes()
    {
        QStringList fonts = TLyVList::FontItems();
        // The first two fonts are fixed; each name is at most 20 characters and none is listed
        // twice, since removeDuplicates returns the count it dropped.
        QCOMPARE(fonts.mid(0, 2), (QStringList{"宋体", "微软雅黑"}));
        for (const QString &f : fonts)
            QVERIFY2(f.size() <= 20, qPrintable(f));
        QCOMPARE(fonts.removeDuplicates(), 0);
    }

    // ------------------------------------------------------------ keys

    void pickListRowOpensOnAKey()
    {
        auto w = designer(QStringLiteral("XSD"));
        TLyVList &list = *w->LyList;
        list.setFocus();
        // The key column is current, not the value column, so the letter goes to the list itself.
        list.setCurrentCell(list.RowOfKey("打印机类型"), 0);
        // A letter on a pick-list row opens its combo box and drops the list without picking.
        QTest::keyClick(&list, Qt::Key_A);
        auto *combo = qobject_cast<QComboBox *>(list.indexWidget(list.currentIndex()));
        QVERIFY(combo);
        QTRY_VERIFY(combo->view()->isVisible());
        QCOMPARE(combo->currentText(), QStringLiteral("喷墨或激光"));
        // The drop-down shows up to 20 items at once.
        QCOMPARE(combo->maxVisibleItems(), 20);
        combo->hidePopup();
        // A letter in the open editor drops the list again and picks nothing.
        QTest::keyClick(combo, Qt::Key_Z);
        QTRY_VERIFY(combo->view()->isVisible());
        QCOMPARE(combo->currentText(), QStringLiteral("喷墨或激光"));
        combo->hidePopup();
        QCOMPARE(list.rowValue(list.RowOfKey("打印机类型")), QStringLiteral("喷墨或激光"));
        // Nothing was picked, so the design stays unchanged.
        QVERIFY(!list.DesignChangedd);
    }

    void typingRules_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("way");           // 0 keys, 1 paste, 2 input method
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("barMessage");
        // A vertical bar is removed however it arrives, with one message each time.
        QTest::newRow("bar typed") << "label" << "打印文字" << 0 << "1|2" << "12" << true;
        QTest::newRow("bar pasted") << "label" << "打印文字" << 1 << "1|2" << "12" << true;
        QTest::newRow("bar composed") << "label" << "打印文字" << 2 << "1|2" << "12" << true;
        QTest::newRow("other text typed") << "label" << "打印文字" << 0 << "a-b" << "a-b" << false;
        // Millimetre rows take digits only; letters are dropped whichever way they come.
        QTest::newRow("letter typed in mm") << "table" << "行高（mm）" << 0 << "x" << "" << false;
        QTest::newRow("letters pasted in mm") << "table" << "行高（mm）" << 1 << "1x" << "1" << false;
        QTest::newRow("letters composed in mm") << "table" << "行高（mm）" << 2 << "2y" << "2" << false;
        QTest::newRow("order pasted") << "column" << "列顺序" << 1 << "3a" << "3" << false;
        // The font size row drops the dot, so 1.2 becomes 12.
        QTest::newRow("font size typed") << "table" << "字体大小" << 0 << "1.2" << "12" << false;
    }
    void typingRules()
    {
        QFETCH(QString, which);
        QFETCH(QString, key);
        QFETCH(int, way);
        QFETCH(QString, input);
        QFETCH(QString, result);
        QFETCH(bool, barMessage);
        auto w = designer(QStringLiteral("XSD"));
        w->activateWindow();
        // "label" is the footer's second element, a text whose print text can be edited.
        QWidget *e = which == u"label" ? w->LyPage->band(BandFooter)->elements().at(1) : elementOf(w->LyPage, which);
        select(*w, e);
        TLyVList &list = *w->LyList;
        list.setCurrentCell(list.RowOfKey(key), 1);
        // The editor is opened explicitly so the line edit exists before typing.
        list.edit(list.currentIndex());
        auto *edit = qobject_cast<QLineEdit *>(list.indexWidget(list.currentIndex()));
        QVERIFY(edit);
        // Cleared so the result is only what the input leaves.
        edit->clear();
        m_sink->clear();
        if (way == 0) {
            QTest::keyClicks(edit, input);
        } else if (way == 1) {
            QApplication::clipboard()->setText(input);
            edit->paste();
        } else {
            // Only a commit string is sent, as an input method does when it finishes composing.
            QInputMethodEvent ime;
            ime.setCommitString(input);
            QCoreApplication::sendEvent(edit, &ime);
        }
        QCOMPARE(edit->text(), result);
        QCOMPARE(m_sink->texts(), barMessage ? QStringList{"禁止使用竖线符！"} : QStringList());
    }

    // Not editing: a letter in a number row types nothing, a digit starts the edit.
    void numberRowKeysBeforeEditing()
    {
        auto w = designer(QStringLiteral("XSD"));
        select(*w, w->LyPage->grid());
        TLyVList &list = *w->LyList;
        list.setFocus();
        list.setCurrentCell(list.RowOfKey("行高（mm）"), 0);
        QTest::keyClick(&list, Qt::Key_X);
        // The letter opens no editor.
        QVERIFY(!list.indexWidget(list.currentIndex()));
        QTest::keyClick(&list, Qt::Key_7);
        // A digit opens the editor with that digit already in it.
        auto *edit = qobject_cast<QLineEdit *>(list.indexWidget(list.currentIndex()));
        QVERIFY(edit);
        QCOMPARE(edit->text(), QStringLiteral("7"));
        // The row height editor takes 2 characters, enough for the 2 to 50 range.
        QCOMPARE(edit->maxLength(), 2);
        QTest::keyClick(edit, Qt::Key_Return);
        // The value reaches the grid after Return; QTRY_COMPARE waits for it.
        QTRY_COMPARE(w->LyPage->grid()->RowHeight(), 7);
    }

    // Leaving an edited row applies it; an untouched row left changes nothing.
    void leavingAnEditedRowAppliesIt()
    {
        auto w = designer(QStringLiteral("XSD"));
        TLyColumn *qty = columnOf(w->LyPage, "[数量]");
        select(*w, qty);
        TLyVList &list = *w->LyList;
        list.setCurrentCell(list.RowOfKey("列顺序"), 1);
        // The order editor is opened and left untouched, so moving away must not mark the design
        // changed.
        list.edit(list.currentIndex());
        list.setCurrentCell(list.RowOfKey("列宽（mm）"), 1);
        QVERIFY(!list.DesignChangedd);
        list.edit(list.currentIndex());
        auto *edit = qobject_cast<QLineEdit *>(list.indexWidget(list.currentIndex()));
        QVERIFY(edit);
        edit->setText(QStringLiteral("30"));
        // Moving to another row applies the width typed in the editor left behind.
        list.setCurrentCell(list.RowOfKey("列顺序"), 1);
        QCOMPARE(qty->ColWidth(), 30);
        QVERIFY(list.DesignChangedd);

        // Selecting another element applies the open edit to the one it belongs to.
        list.edit(list.currentIndex());
        edit = qobject_cast<QLineEdit *>(list.indexWidget(list.currentIndex()));
        QVERIFY(edit);
        edit->setText(QStringLiteral("2"));
        // Selecting the page applies the open edit to the column it belongs to, not to the page
        // now selected.
        select(*w, w->LyPage);
        QCOMPARE(qty->ColOrder(), 2);
    }

    // ------------------------------------------------------------ the designer

    void defaultWrittenBeforeShowing()
    {
        const QString path = LayoutFilePath("XSD");
        // Open writes the default layout before showing the designer.
        QPointer<TFrmPrintDesign> w = TFrmPrintDesign::Open(*m_book.book, "XSD");
        QVERIFY(QFile::exists(path));
        QCOMPARE(w->layoutFile(), path);
        QCOMPARE(w->windowTitle(), QStringLiteral("打印样式设计"));
        QVERIFY(w->isMaximized() || w->windowState() & Qt::WindowMaximized);
        // The designer has no close button.
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(LoadLayoutFile(path), defaultLayout("XSD", TIndustry::Garment, *w->LyList));
        QCOMPARE(w->LblSelect->text(), QStringLiteral("基本页面"));
        QVERIFY(w->close());
        // Closing deletes the designer, so the guarded pointer turns null; the file stays.
        QTRY_VERIFY(w.isNull());
        QVERIFY(QFile::exists(path));
        QVERIFY(m_sink->texts().isEmpty());
    }

    void tools()
    {
        auto w = designer("XSD");
        QCOMPARE(w->BtnSave->geometry(), QRect(5, 3, 90, 36));
        QCOMPARE(w->BtnCancel->x(), 98);
        QCOMPARE(w->BtnRestore->geometry(), QRect(191, 3, 135, 36));
        QVERIFY(w->BtnRestore->font().bold());
        QCOMPARE(w->BtnHelp->x(), 329);
        // The exit button ends 5 pixels short of the tool panel's right edge.
        QCOMPARE(w->BtnExit->x() + w->BtnExit->width() + 5, w->PnlTool->width());
        QCOMPARE(w->PnlProperty->width(), 240);
        // The list is as tall as six default rows.
        QCOMPARE(w->LyList->height(), (5 + 1) * w->LyList->verticalHeader()->defaultSectionSize());
        // A click beside the page selects it.
        select(*w, w->LyPage->grid());
        // A click in the scroll area outside the page selects the page.
        QTest::mouseClick(w->scbMain->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(w->LyList->LyControl.data(), w->LyPage);
        QCOMPARE(w->LblSelect->text(), QStringLiteral("基本页面"));
    }

    void restoreThenCancelKeepsTheDefault()
    {
        const QString path = LayoutFilePath("XSD");
        {
            // The first designer saves width 20 and is destroyed at the end of the block.
            auto w = designer("XSD");
            select(*w, columnOf(w->LyPage, "[数量]"));
            enter(*w->LyList, "列宽（mm）", "20");
            w->AcSave->trigger();
        }
        const QByteArray edited = fileBytes(path);
        auto w = designer("XSD");
        // A new designer reads the saved 20.
        QCOMPARE(columnOf(w->LyPage, "[数量]")->ColWidth(), 20);
        // Restore writes the default file and resets the column to 12 on screen.
        w->AcRestore->trigger();
        QVERIFY(fileBytes(path) != edited);
        const QByteArray restored = fileBytes(path);
        QCOMPARE(columnOf(w->LyPage, "[数量]")->ColWidth(), 12);
        // Cancel reloads the file just restored: same bytes, same 12, no pending change.
        w->AcCancel->trigger();
        QCOMPARE(fileBytes(path), restored);
        QCOMPARE(columnOf(w->LyPage, "[数量]")->ColWidth(), 12);
        QVERIFY(!w->LyList->DesignChangedd);
        QVERIFY(m_sink->texts().isEmpty());
    }

    // A file the designer cannot read: its message, no save over it, the defaults mend it.
    void damagedFile()
    {
        const QString path = LayoutFilePath("XSD");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Text that is not a layout stands in the file before the designer opens it.
            f.write("not a layout");
        }
        auto w = designer("XSD");
        // The load message names the file, XSD.rpt.
        QCOMPARE(m_sink->texts().size(), 1);
        QVERIFY2(m_sink->texts().first().contains("XSD.rpt"), qPrintable(m_sink->texts().first()));
        QCOMPARE(w->LblSelect->text(), QStringLiteral("无选中对象"));
        m_sink->clear();
        w->AcSave->trigger();
        // Saving is refused while the file is unread, leaving its bytes as they were.
        QCOMPARE(m_sink->texts(), QStringList{"打印样式未能打开，不能保存。可先恢复默认设置。"});
        QCOMPARE(fileBytes(path), QByteArray("not a layout"));
        // Restore writes the default layout and rebuilds the page, grid included.
        w->AcRestore->trigger();
        QCOMPARE(LoadLayoutFile(path), defaultLayout("XSD", TIndustry::Garment, *w->LyList));
        QVERIFY(w->LyPage->grid());
        QVERIFY(w->close());
    }

    void closeAsksOnlyAfterEdits_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("answer");
        // The answer is unused when the edit was saved first.
        QTest::newRow("saved first") << true << 0;
        QTest::newRow("yes") << false << int(MessageSink::Yes);
        QTest::newRow("no") << false << int(MessageSink::No);
    }
    void closeAsksOnlyAfterEdits()
    {
        QFETCH(bool, save);
        QFETCH(int, answer);
        const QString path = LayoutFilePath("XSD");
        auto w = designer("XSD");
        const QByteArray before = fileBytes(path);
        select(*w, columnOf(w->LyPage, "[数量]"));
        enter(*w->LyList, "列宽（mm）", "22");
        // A save clears the change, so closing asks nothing.
        if (save)
            w->AcSave->trigger();
        m_sink->clear();
        // The one scripted reply to the save question.
        m_sink->answers = {answer};
        QVERIFY(w->close());
        if (save) {
            QVERIFY(m_sink->texts().isEmpty());
            return;
        }
        QCOMPARE(m_sink->texts(), QStringList{"设计有改动，要保存更改吗？"});
        if (answer == MessageSink::No) {
            // No leaves the file as it was before the edit.
            QCOMPARE(fileBytes(path), before);
            return;
        }
        // Yes saves the edit: the quantity column's row holds 22.
        for (const LayoutRow &r : LoadLayoutFile(path).rows)
            if (r.printText == u"[数量]")
                QCOMPARE(r.width, 22);
    }

    // The saved width is what the print run prints: the next column starts that much further right.
    void savedWidthIsPrinted()
    {
        auto w = designer("XSD");
        // Prints the layout file as saved through a forwarding canvas onto a recording one and
        // returns the x of the "单价" title.
        const auto titleX = [&] {
            RecordingCanvas canvas;
            TestBillRows rows = garmentBill(2);
            rows.settings = *w->LyList;
            TestBillValues values = billValues(rows);
            PrintLayoutOnPrinter(LoadLayoutFile(w->layoutFile()), &rows, values, nullptr,
                                 [&] { return std::make_unique<ForwardCanvas>(canvas); });
            return textX(canvas.log, "单价");
        };
        const int before = titleX();
        QVERIFY(before > 0);
        select(*w, columnOf(w->LyPage, "[数量]"));
        enter(*w->LyList, "列宽（mm）", "32");
        w->AcSave->trigger();
        QVERIFY(m_sink->texts().isEmpty());
        // Each width is rounded to canvas pixels separately; the check allows 1 pixel for that
        // rounding.
        const int shift = qRound(32 * RecordingCanvas::DpiX / 25.4) - qRound(12 * RecordingCanvas::DpiX / 25.4);
        QVERIFY2(qAbs(titleX() - before - shift) <= 1, qPrintable(QString::number(titleX() - before)));
    }

    void twoDesignersLastSaveWins()
    {
        auto a = designer("XSD");
        auto b = designer("XSD");
        select(*a, columnOf(a->LyPage, "[数量]"));
        // Each designer edits a different column.
        enter(*a->LyList, "列宽（mm）", "18");
        select(*b, columnOf(b->LyPage, "[金额]"));
        enter(*b->LyList, "列宽（mm）", "25");
        a->AcSave->trigger();
        // Each save writes the whole layout, so b's save overwrites a's: 数量 back at 12, 金额 at 25.
        b->AcSave->trigger();
        Layout saved = LoadLayoutFile(b->layoutFile());
        QHash<QString, int> widths;
        for (const LayoutRow &r : saved.rows)
            widths.insert(r.printText, r.width);
        QCOMPARE(widths.value("[数量]"), 12);
        QCOMPARE(widths.value("[金额]"), 25);
        // Cancel reloads the file into a, which then shows b's 25.
        a->AcCancel->trigger();
        QCOMPARE(columnOf(a->LyPage, "[金额]")->ColWidth(), 25);
        QVERIFY(m_sink->texts().isEmpty());
    }

    // The designer keeps the file and trade of the book it opened on.
    void designerOutlivesItsBook()
    {
        auto w = designer("XSD");
        const QString fileA = w->layoutFile();
        // The program's one book state, closed by the file menu and opened on another book.
        m_book.book->DoCloseDB();
        BookFixture other(TIndustry::Food, 2, BookFixture::Opened, QStringLiteral("other.MHTV"));
        QVERIFY(other.ok);
        other.conn.close();
        // Opens the food book on the same book state the designer was built on.
        QVERIFY(m_book.book->DoOpenDB(other.path(), false) == TBookState::OpenResult::Opened);
        // The book's jobs are stopped before its fields are checked.
        m_book.book->jobs.stopAll();
        QCOMPARE(m_book.book->FIndustry, TIndustry::Food);
        const QString fileB = LayoutFilePath("XSD");
        // A food book's sales layout lives at another path.
        QVERIFY(fileB != fileA);
        // Removed, so the checks below can see that nothing is written there.
        QFile::remove(fileB);

        select(*w, columnOf(w->LyPage, "[数量]"));
        enter(*w->LyList, "列宽（mm）", "14");
        // The save goes to the garment file the designer opened on.
        w->AcSave->trigger();
        QVERIFY(!QFile::exists(fileB));
        bool saved = false;
        for (const LayoutRow &r : LoadLayoutFile(fileA).rows)
            saved |= r.printText == u"[数量]" && r.width == 14;
        QVERIFY(saved);
        // Restore writes the garment default, size detail column included, to that same file.
        w->AcRestore->trigger();
        QVERIFY(!QFile::exists(fileB));
        QCOMPARE(LoadLayoutFile(fileA), defaultLayout("XSD", TIndustry::Garment, *w->LyList));
        QVERIFY(columnOf(w->LyPage, "[尺码明细]"));
        QVERIFY(m_sink->texts().isEmpty());
        // The book is closed before cleanup resets the fixture.
        m_book.book->DoCloseDB();
    }

    void helpFromTheSite()
    {
        TestWebServer server(TestWebServer::Http);
        // The test server answers the help page's path with a page holding a known text.
        server.replies.insert("/TavuHelp/CFdyyssj.htm", TestReply{200, "<html><body>打印样式设计帮助</body></html>"});
        IniFile ini(AppIniFile);
        // The site base is written to the ini's RUN section, where the help action reads it.
        ini.writeString("RUN", "webSite", server.base().toString());
        ini.save();
        auto w = designer("XSD");
        w->AcHelp->trigger();
        TFrmMuheHelp *help = nullptr;
        // The help window is a top-level window of its own, found by its type.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *h = qobject_cast<TFrmMuheHelp *>(top))
                help = h;
        QVERIFY(help);
        QTRY_VERIFY(help->WebBrowser1->toPlainText().contains("打印样式设计帮助"));
        // Exactly one request, for that page.
        QCOMPARE(server.paths(), QList<QByteArray>{"/TavuHelp/CFdyyssj.htm"});
        help->close();
        // Deleted outright so the window does not outlive the case.
        delete help;
    }

    // Pictures for the notes: MH_SCREENSHOTS names the folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("MH_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("MH_SCREENSHOTS not set");
        auto w = designer("XSD");
        w->resize(1280, 800);
        select(*w, columnOf(w->LyPage, "[数量]"));
        QVERIFY(w->grab().save(dir + "/designer-column-selected.png"));
        TLyVList &list = *w->LyList;
        // A letter on the data row, with its key column current, opens the item combo box for the
        // second picture.
        list.setCurrentCell(list.RowOfKey("列数据"), 0);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_A);
        auto *combo = qobject_cast<QComboBox *>(list.indexWidget(list.currentIndex()));
        QVERIFY(combo);
        QTRY_VERIFY(combo->view()->isVisible());
        QPixmap shot = w->grab();
        {
            // The drop-down is a window of its own, placed on the small offscreen
            // screen: drawn onto the shot below its box, as a real screen shows it.
            QPainter p(&shot);
            p.drawPixmap(combo->mapTo(w.get(), QPoint(0, combo->height())), combo->view()->window()->grab());
        }
        QVERIFY(shot.save(dir + "/designer-pick-list-open.png"));
        combo->hidePopup();
    }
};

QTEST_MAIN(TstPrintDesign)
#include "tst_printdesign.moc"
