// The find-a-bill dialog on a real book: the period's edges, the rows' sums,
// money bills, picking, the period kept, and a long period read one month per
// statement that the user may stop.
#include "ModSheetOpen.h"

#include "BookState.h"
#include "Clock.h"
#include "MessageSink.h"
#include "ModSheetOpenRules.h"
#include "TavuPartsQGrid.h"
#include "registers/RegisterBook.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Statements of the find that the connection ran.
int traceStatements(unsigned, void *ctx, void *p, void *)
{
    // The trace fires as each statement starts; only statements with the find's period filter are
    // counted, so other reads on the connection do not change the count.
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
    if (sql && std::strstr(sql, "a.dateD >= "))
        ++*static_cast<int *>(ctx);
    // A trace callback must return zero.
    return 0;
}

// With MH_SHOTS set, a picture of the window goes into that folder.
void shoot(QWidget *w, const QString &name)
{
    // Unset and empty both give an empty string, so no picture is taken in either case.
    const QString shots = qEnvironmentVariable("MH_SHOTS");
    if (!shots.isEmpty())
        w->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
}

}  // namespace

// init fixes the clock so the default period is always the same month, and cleanup restores the
// real clock after the dialog and book are gone.
class TestModSheetOpen : public QObject {
    Q_OBJECT

    std::unique_ptr<RegisterBook> m_rb;
    TBookState *m_book = nullptr;
    std::unique_ptr<TFrmModSheetOpen> m_dlg;

    void head(const QString &code, int id, const QString &date)
    {
        // The bill code is formatted into the table name while id and date are bound; stock and
        // trader are fixed for every header.
        m_book->cnMain.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader) VALUES(:i, :d, '总店', '客户甲')").arg(code),
                               {{":i", id}, {":d", date}});
    }
    void row(int id, const QVariant &qty, const QString &money)
    {
        // Detail rows always go to XSDdtl; a null QVariant stores a null quantity, and the money
        // text must parse.
        m_book->cnMain.execute(QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, actMoney) VALUES(:i, 'A1', :q, :m)"),
                               {{":i", id}, {":q", DbValue::fromVariant(qty)}, {":m", *Currency::parse(money)}});
    }
    // Runs the query to its end.
    void query(const QString &code, const QDate &b, const QDate &e)
    {
        // The titles feed the stock and trader columns. The find runs in steps on the event loop,
        // so QTRY_VERIFY waits until querying turns false.
        m_dlg->FOpenTable = code;
        m_dlg->FStockTitle = QStringLiteral("仓库");
        m_dlg->FTraderTitle = QStringLiteral("客户");
        m_dlg->cbbDateB->setDate(b);
        m_dlg->cbbDateE->setDate(e);
        m_dlg->BtnQueryClick();
        QTRY_VERIFY(!m_dlg->querying());
    }
    // billID qty actMoney of every listed row.
    QStringList listed()
    {
        QStringList out;
        Dataset &ds = m_dlg->tdFind;
        // An inactive dataset, as after a stop or a refused table, lists nothing.
        if (!ds.Active())
            return out;
        // A null sum of money shows as "-", any other as two decimals, so a bill without detail
        // rows reads "id 0 -".
        for (ds.First(); !ds.Eof(); ds.Next())
            out << QStringLiteral("%1 %2 %3")
                       .arg(ds.FieldByName("billID").AsString(), ds.FieldByName("qty").AsString(),
                            ds.FieldByName("actMoney").IsNull() ? QStringLiteral("-")
                                                                : ds.FieldByName("actMoney").AsCurrency().toString(2));
        return out;
    }

private slots:
    void init()
    {
        Clock::setNow(QDateTime(QDate(2026, 3, 31), QTime(9, 0)));
        m_rb = std::make_unique<RegisterBook>(TIndustry::Spares);
        QVERIFY(m_rb->ok);
        m_book = &m_rb->book;
        m_dlg = std::make_unique<TFrmModSheetOpen>(*m_book);
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    void cleanup()
    {
        m_dlg.reset();
        m_rb.reset();
        Clock::reset();
    }

    void form()
    {
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("查找单据"));
        QCOMPARE(m_dlg->size(), QSize(647, 423));
        // The default period runs from the first to the last day of the clock's month.
        QCOMPARE(m_dlg->cbbDateB->date(), QDate(2026, 3, 1));
        QCOMPARE(m_dlg->cbbDateE->date(), QDate(2026, 3, 31));
        QVERIFY(!m_dlg->BtnOpen->isEnabled());
        QVERIFY(m_dlg->GrdFind->ReadOnly());
        QVERIFY(m_dlg->GrdFind->NoIndicator());
        QCOMPARE(m_dlg->GrdFind->FooterRowCount(), 0);
        // The gap layout: equal gaps before, between and after the pairs.
        const int g = m_dlg->LblDateB->x();
        QCOMPARE(m_dlg->LblDateE->x() - (m_dlg->cbbDateB->x() + m_dlg->cbbDateB->width()), g);
        QCOMPARE(m_dlg->BtnQuery->x() - (m_dlg->cbbDateE->x() + m_dlg->cbbDateE->width()), g);
        QCOMPARE(m_dlg->BtnCancel->x() - (m_dlg->BtnOpen->x() + m_dlg->BtnOpen->width()), 5);
    }

    void goodsBillsOfThePeriod()
    {
        // The period's first day is included without a time, and a time on the last day still
        // counts because the find's end is the day after the last one, exclusive; the days just
        // outside are left out.
        head("XSD", 1, "2026-03-01");            // first day, no rows
        head("XSD", 2, "2026-03-31 18:00:00");   // last day, with a time
        head("XSD", 3, "2026-04-01");            // the day after
        head("XSD", 4, "2026-02-28");            // the day before
        head("XSD", 5, "2026-03-15");
        // Bill 2 sums 2.5 and a null taken as 0, and lists 2; bill 5 lists 4 for 3.5, so the
        // quantity total is rounded to a whole number with halves going to the even neighbour.
        // Money sums 0.1 + 0.2 = 0.30.
        row(2, 2.5, "0.1");
        row(2, QVariant(), "0.2");
        row(5, 3.5, "1");
        query("XSD", QDate(2026, 3, 1), QDate(2026, 3, 31));
        QCOMPARE(listed(), QStringList({"1 0 -", "2 2 0.30", "5 4 1.00"}));
        QVERIFY(m_dlg->BtnOpen->isEnabled());
        TQGridEx *g = m_dlg->GrdFind;
        QStringList titles;
        for (int c = 0; c < g->ColumnCount(); ++c)
            titles << g->columnTitle(c) + (g->Column(c).visible ? QString() : QStringLiteral("(hidden)"));
        QCOMPARE(titles, QStringList({"单据号", "日期", "仓库", "客户", "数量", "金额"}));
        // Row 2, column 3 is the trader of the second listed bill.
        QCOMPARE(g->cellText(2, 3), QStringLiteral("客户甲"));
        shoot(m_dlg.get(), QStringLiteral("sheetopen"));

        // The grouped form over the same period gives the same list.
        const QString grouped = QStringLiteral(
            "SELECT a.billID, a.dateD, a.stock, a.trader, CLNG(SUM(IIF(b.qty IS NULL, 0, b.qty))) AS qty, "
            "SUM(b.actMoney) AS actMoney FROM XSD a LEFT JOIN XSDdtl b ON a.billID = b.billID "
            "WHERE a.dateD >= :b AND a.dateD < date(:e, '+1 day') GROUP BY a.billID, a.dateD, a.stock, a.trader ORDER BY a.billID");
        const DbParams period{{":b", QDate(2026, 3, 1)}, {":e", QDate(2026, 3, 31)}};
        // The statement run per month must give exactly the grouped single statement's rows over
        // the same period.
        QCOMPARE(m_rb->fx.rows(grouped, period), m_rb->fx.rows(SheetOpenSql("XSD"), period));
    }

    void moneyBillsHaveNoQuantity()
    {
        m_book->cnMain.execute(QStringLiteral("INSERT INTO FKD(billID, dateD, stock, trader, actMoney) VALUES(7, '2026-03-10', '现金', '供应商甲', 12.5)"));
        query("FKD", QDate(2026, 3, 1), QDate(2026, 3, 31));
        // A money bill has no detail quantity: it lists 0, the quantity column is hidden and the
        // money column shown.
        QCOMPARE(listed(), QStringList({"7 0 12.50"}));
        QVERIFY(!m_dlg->GrdFind->Column(4).visible);
        QVERIFY(m_dlg->GrdFind->Column(5).visible);
    }

    void typedWithoutRows()
    {
        query("XSD", QDate(2026, 3, 1), QDate(2026, 3, 31));
        // Even with no rows the result is active and typed, integer for quantity and currency for
        // money; Open stays disabled without a row.
        QVERIFY(m_dlg->tdFind.Active());
        QCOMPARE(m_dlg->tdFind.FieldByName("qty").dataType(), DbType::Integer);
        QCOMPARE(m_dlg->tdFind.FieldByName("actMoney").dataType(), DbType::Currency);
        QVERIFY(!m_dlg->BtnOpen->isEnabled());
    }

    void refusesAnotherTable()
    {
        ScriptedMessageSink sink;
        // A name that is not a bill table is refused with one warning before any query starts, and
        // nothing is opened.
        m_dlg->FOpenTable = QStringLiteral("tStaff; DROP TABLE tNeter");
        m_dlg->BtnQueryClick();
        QVERIFY(!m_dlg->querying());
        QCOMPARE(sink.count(MessageSink::Warning), 1);
        QVERIFY(!m_dlg->tdFind.Active());
    }

    void picking()
    {
        head("XSD", 11, "2026-03-05");
        head("XSD", 12, "2026-03-06");
        // Cancel over an empty period: no pick.
        query("XSD", QDate(2025, 1, 1), QDate(2025, 1, 31));
        // exec shows the dialog itself; the zero-delay timer runs inside exec's loop. Each
        // fallback closes with the opposite result, so a button that failed to close the dialog
        // shows up in the QCOMPARE.
        m_dlg->hide();
        QTimer::singleShot(0, this, [this] {
            m_dlg->BtnCancel->click();
            if (m_dlg->isVisible())
                m_dlg->accept();
        });
        QCOMPARE(m_dlg->exec(), int(QDialog::Rejected));
        // A cancel leaves no pick.
        QCOMPARE(m_dlg->FPickID, 0);

        // A double click on the second row picks it.
        QTimer::singleShot(0, this, [this] {
            query("XSD", QDate(2026, 3, 1), QDate(2026, 3, 31));
            // The current record and the clicked cell are both the second row, model index 1,
            // which is bill 12.
            m_dlg->tdFind.setRecNo(2);
            TQGridEx *g = m_dlg->GrdFind;
            const QRect cell = g->visualRect(g->model()->index(1, 0));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            if (m_dlg->isVisible())
                m_dlg->reject();
        });
        QCOMPARE(m_dlg->exec(), int(QDialog::Accepted));
        QCOMPARE(m_dlg->FPickID, 12);
        // After a pick the list is closed.
        QVERIFY(!m_dlg->tdFind.Active());

        // "打开" takes the current row; the period chosen stays for the next showing.
        QTimer::singleShot(0, this, [this] {
            // The narrowed period holds only bill 11, so the current row is that bill.
            query("XSD", QDate(2026, 3, 2), QDate(2026, 3, 5));
            m_dlg->BtnOpen->click();
            if (m_dlg->isVisible())
                m_dlg->reject();
        });
        QCOMPARE(m_dlg->exec(), int(QDialog::Accepted));
        QCOMPARE(m_dlg->FPickID, 11);
        // Showing again keeps the period last chosen but not the closed list, so Open is disabled.
        m_dlg->show();
        QCOMPARE(m_dlg->cbbDateB->date(), QDate(2026, 3, 2));
        QCOMPARE(m_dlg->cbbDateE->date(), QDate(2026, 3, 5));
        QVERIFY(!m_dlg->BtnOpen->isEnabled());
    }

    void longPeriodOneMonthPerStatement()
    {
        // The period is cut into calendar months: the first piece starts at the period's start,
        // the last ends at its end, and every month between is whole, 14 pieces here.
        QCOMPARE(SheetOpenMonths(QDate(2025, 1, 15), QDate(2026, 2, 10)).size(), 14);
        QCOMPARE(SheetOpenMonths(QDate(2025, 1, 15), QDate(2026, 2, 10)).first(),
                 std::make_pair(QDate(2025, 1, 15), QDate(2025, 1, 31)));
        QCOMPARE(SheetOpenMonths(QDate(2025, 1, 15), QDate(2026, 2, 10)).last(),
                 std::make_pair(QDate(2026, 2, 1), QDate(2026, 2, 10)));
        // Numbers out of date order: the list is by number at the end.
        head("XSD", 30, "2025-01-20");
        // A time late on a month's last day still falls in that month's piece.
        head("XSD", 10, "2025-06-30 23:59:00");
        head("XSD", 20, "2026-02-10");
        int statements = 0;
        // The trace is installed on the book's own connection and removed right after the query.
        sqlite3_trace_v2(m_book->cnMain.handle(), SQLITE_TRACE_STMT, traceStatements, &statements);
        query("XSD", QDate(2025, 1, 15), QDate(2026, 2, 10));
        sqlite3_trace_v2(m_book->cnMain.handle(), 0, nullptr, nullptr);
        // One statement per monthly piece.
        QCOMPARE(statements, 14);
        QCOMPARE(listed(), QStringList({"10 0 -", "20 0 -", "30 0 -"}));
    }

    void stopAfterTheFirstMonth()
    {
        head("XSD", 1, "2025-01-20");
        int statements = 0;
        sqlite3_trace_v2(m_book->cnMain.handle(), SQLITE_TRACE_STMT, traceStatements, &statements);
        m_dlg->FOpenTable = QStringLiteral("XSD");
        m_dlg->cbbDateB->setDate(QDate(2025, 1, 1));
        m_dlg->cbbDateE->setDate(QDate(2026, 2, 28));
        // A real click starts the stepped find; the same button then reads 停止 and stops it.
        m_dlg->BtnQuery->click();
        QVERIFY(m_dlg->querying());
        QCOMPARE(m_dlg->BtnQuery->text(), QStringLiteral("停止"));
        // Waits until at least the first month has been read, so the stop comes mid-run.
        QTRY_VERIFY(statements >= 1);
        m_dlg->BtnQuery->click();
        sqlite3_trace_v2(m_book->cnMain.handle(), 0, nullptr, nullptr);
        QVERIFY(!m_dlg->querying());
        // Stopped before all 14 months were read, and no partial rows are kept.
        QVERIFY(statements < 14);
        QCOMPARE(m_dlg->BtnQuery->text(), QStringLiteral("查找"));
        QCOMPARE(listed(), QStringList());
        QVERIFY(!m_dlg->BtnOpen->isEnabled());
        // A step already queued at the stop must not reopen the list.
        QTest::qWait(20);   // a step left queued does nothing
        QVERIFY(!m_dlg->tdFind.Active());
        // Usable again.
        query("XSD", QDate(2025, 1, 1), QDate(2025, 1, 31));
        QCOMPARE(listed(), QStringList({"1 0 -"}));
    }
};

QTEST_MAIN(TestModSheetOpen)
#include "tst_modsheetopen.moc"
