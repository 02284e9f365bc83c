// The first trading day of a garment shop, its money and its statistics
// through the program's own windows: a payment and a receipt bill, the
// balances they leave, the day's statistics against the book's own rows, a
// row's bill opened, the export read back, and a second computer selling
// while the statistics run.
#include "FirstDayShop.h"
#include "FileDialogAnswer.h"
#include "OpenpyxlView.h"

#include "AncDatMoney.h"
#include "AncQrySum.h"
#include "Clock.h"
#include "Currency.h"
#include "DatDBD.h"
#include "DatJHD.h"
#include "DatSKD.h"
#include "DatXSD.h"
#include "Dataset.h"
#include "LeftMoney.h"
#include "ModAddNewReg.h"
#include "QryUnnCargo.h"
#include "QryUnnMoney.h"
#include "QryYilCargo.h"
#include "TavuPartsQGrid.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <climits>

namespace {

using namespace FirstDay;

QString u8(const char *s) { return QString::fromUtf8(s); }

// Money as the test writes it: whole fen summed by the book, shown in the shortest form.
QString fen(qint64 f) { return Currency::fromUnits(f * (Currency::Scale / 100)).toPlainString(); }

// Clicks apply and waits for the run to end; true when the result shows.
bool applied(TFrmAncQry &w)
{
    QSignalSpy ended(&w, &TFrmAncQry::queryEnded);
    w.BtnApply->click();
    if (ended.isEmpty() && !ended.wait(30000))
        return false;
    return ended.first().first().toBool();
}

// Exactly the named grouping boxes ticked, as the user leaves them.
void tickOnly(TFrmAncQry &w, const QStringList &names)
{
    for (QCheckBox *b : w.groupBoxes())
        b->setChecked(names.contains(b->objectName()));
}

// The result rows over the given columns, "|" between, sorted.
QStringList resultLines(const TFrmAncQry &w, const QList<int> &columns)
{
    QStringList out;
    Dataset *ds = w.result();
    for (int pos = 0; ds && pos < ds->RecordCount(); ++pos) {
        QStringList row;
        for (int f : columns) {
            // A sum of nothing shows blank.
            const QString text = ds->textAt(ds->rowIdAt(pos), f);
            row << (text.isEmpty() && ds->Fields(f).dataType() != DbType::Text ? QStringLiteral("0") : text);
        }
        out << row.join(u'|');
    }
    out.sort();
    return out;
}

// The columns of the shown result by role: the named ones, then count columns from `from`.
QList<int> roleColumns(std::initializer_list<int> named, int from = -1, int count = 0)
{
    QList<int> out(named);
    for (int k = 0; k < count; ++k)
        out << from + k;
    return out;
}

// Sales by goods as the window shows them: code, quantity, money.
QStringList salesShown(const TFrmAncQry &w)
{
    const TQryAssembly &a = w.lastAssembly();
    return resultLines(w, roleColumns({a.colCargo, a.colQty, a.colMoney}));
}

// Stock as the window shows it: place, goods, quantity and the five sizes.
QStringList stockShown(const TFrmAncQry &w)
{
    const TQryAssembly &a = w.lastAssembly();
    return resultLines(w, roleColumns({a.colStock, a.colCargo, a.colQty}, a.colFirstSize, 5));
}

}  // namespace

class TstFirstDayStats : public QObject, WalkProgram {
    Q_OBJECT

    QString m_book;
    QDate m_today;
    QString m_day;   // today as the book stores it

    DbConnection &conn() { return m_main->book.cnMain; }
    // The rows of a statement on the book, "|" between the columns, sorted.
    QStringList sql(const QString &statement, const DbParams &params = {})
    {
        QStringList out;
        DbStatement st(conn(), statement);
        st.bindAll(params);
        while (st.next()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i) {
                const QVariant v = st.value(i);
                row << (v.typeId() == qMetaTypeId<Currency>() ? v.value<Currency>().toPlainString() : v.toString());
            }
            out << row.join(u'|');
        }
        out.sort();
        return out;
    }
    qint64 fenOf(const QString &statement, const DbParams &params = {})
    {
        const QStringList rows = sql(statement, params);
        return rows.isEmpty() ? 0 : rows.first().toLongLong();
    }

    template <class W>
    W *statistic(const char *action, const char *formClass)
    {
        m_main->action(QLatin1String(action))->trigger();
        auto *w = dynamic_cast<W *>(m_main->form(QLatin1String(formClass)));
        if (w)
            activate(w);
        return w;
    }

    // The sales statistics of today with exactly those grouping boxes, by the actual money.
    TFrmAncQrySum *todaysSales(const QStringList &boxes)
    {
        auto *w = statistic<TFrmAncQrySum>("AcQryXSD", "TFrmQrySumXSD");
        if (!w)
            return nullptr;
        w->QWdateB->setDate(m_today);
        w->QWdateE->setDate(m_today);
        tickOnly(*w, boxes);
        w->box(QStringLiteral("QMact"))->setChecked(true);
        return w;
    }
    // The stock statistics at today by place, goods and size.
    TFrmQryUnnCargo *stockToday()
    {
        auto *w = statistic<TFrmQryUnnCargo>("AcQryUnnCargo", "TFrmQryUnnCargo");
        if (!w)
            return nullptr;
        w->QWdateE->setDate(m_today);
        tickOnly(*w, {"QGstock", "QGcargo", "QGsizer"});
        return w;
    }

    // A new money bill of today from its menu action: the partner (then `look`
    // at the head), the account picked (added from the list first when the
    // book has none), the amount typed; saved.
    TFrmAncDatMoney *saveMoneyBill(const char *action, const char *formClass, const QString &partner,
                                   const QString &account, const char *amount,
                                   const std::function<void(TFrmAncDatMoney &)> &look = {})
    {
        m_main->action(QLatin1String(action))->trigger();
        auto *w = qobject_cast<TFrmAncDatMoney *>(m_main->form(QLatin1String(formClass)));
        if (!w)
            return nullptr;
        activate(w);
        w->AcMainNewBill->trigger();
        pickDay(w->DbfdateD, m_today);
        pick(w->DbfTrader, partner);
        if (look)
            look(*w);
        if (w->DbfStock->findText(account) < 0) {
            onModal<TFrmModAddNewReg>([account](TFrmModAddNewReg *dlg) {
                QCOMPARE(dlg->windowTitle(), QStringLiteral("登记或删除银行账户"));
                dlg->EdtValue->setText(account);
                dlg->PrepareOperate();
                dlg->BtnOperateClick();
                dlg->accept();
            });
            pick(w->DbfStock, QStringLiteral("<添加或删除……>"));
        }
        pick(w->DbfStock, account);
        w->DbfActMoney->setFocus();
        w->DbfActMoney->selectAll();
        QTest::keyClicks(w->DbfActMoney, QLatin1String(amount));
        w->AcMainSave->trigger();
        return w;
    }

    // The customer's reconciliation list: the sale's rows and the receipt; a
    // double-click shows the receipt in its bill window.
    void openReceiptFromList(TFrmQryUnnMoney &w)
    {
        Dataset *ds = w.result();
        for (ds->First(); !ds->Eof() && ds->Fields(0).AsString() != u8(kCustomer); ds->Next()) {
        }
        QVERIFY(!ds->Eof());
        w.GrdMain->grab();   // the button follows the drawn current row
        QVERIFY(w.BtnListY->isVisible());
        QSignalSpy listed(&w, &TFrmAncQryUnn::listYEnded);
        w.BtnListYSelf->click();
        QVERIFY(!listed.isEmpty() || listed.wait(20000));
        QVERIFY(listed.first().first().toBool());
        Dataset *list = w.listY();
        QStringList kinds;
        for (list->First(); !list->Eof(); list->Next())
            kinds << list->FieldByName(QStringLiteral("业务")).DisplayText();
        QCOMPARE(kinds, (QStringList{u8("销售发货"), u8("销售发货"), u8("收款")}));   // one a goods of the bill
        list->Last();
        w.EvtGrdListYOnDblClick();
        auto *skd = qobject_cast<TFrmAncDatMoney *>(m_main->form(QStringLiteral("TFrmDatSKD")));
        QVERIFY(skd);
        QCOMPARE(skd->shownBillID(), 1);
        QVERIFY(!skd->editing());
        QCOMPARE(skd->DbfActMoney->text(), QStringLiteral("100.01"));
        activate(&w);
    }

    // What the partners owe and are owed by the book's own rows, in fen.
    QString payablesSql() const
    {
        return QStringLiteral(
            "SELECT trader, SUM(f) FROM ("
            " SELECT h.trader, CAST(round(d.actMoney * 100) AS INTEGER) AS f FROM JHD h JOIN JHDdtl d ON d.billID = h.billID"
            "  WHERE h.stock <> h.trader AND date(h.dateD) <= :d"
            " UNION ALL SELECT trader, -CAST(round(actMoney * 100) AS INTEGER) FROM FKD WHERE date(dateD) <= :d)"
            " GROUP BY trader HAVING SUM(f) <> 0");
    }
    QString receivablesSql() const
    {
        return QStringLiteral(
            "SELECT trader, SUM(f) FROM ("
            " SELECT h.trader, CAST(round(d.actMoney * 100) AS INTEGER) AS f FROM XSD h JOIN XSDdtl d ON d.billID = h.billID"
            "  LEFT JOIN tNeter n ON n.neter = h.trader WHERE (n.defType <> 4 OR n.defType IS NULL) AND date(h.dateD) <= :d"
            " UNION ALL SELECT trader, -CAST(round(actMoney * 100) AS INTEGER) FROM SKD WHERE date(dateD) <= :d)"
            " GROUP BY trader HAVING SUM(f) <> 0");
    }
    // The rows of a fen statement as the statistics show them: the money in its shortest form.
    QStringList asMoney(const QStringList &rows)
    {
        QStringList out;
        for (const QString &r : rows) {
            const qsizetype bar = r.lastIndexOf(u'|');
            out << r.left(bar + 1) + fen(r.mid(bar + 1).toLongLong());
        }
        out.sort();
        return out;
    }

    // The day's sales by goods: code, quantity and money; the sales bills up to lastXsd only.
    QStringList salesByGoods(qint64 lastXsd = INT_MAX)
    {
        return asMoney(sql(QStringLiteral("SELECT d.cargo, SUM(d.qty), SUM(CAST(round(d.actMoney * 100) AS INTEGER))"
                                          " FROM XSD h JOIN XSDdtl d ON d.billID = h.billID"
                                          " WHERE date(h.dateD) = :d AND h.billID <= :last GROUP BY d.cargo"),
                           {{":d", m_day}, {":last", lastXsd}}));
    }
    // Stock at today by place, goods and size from the bills themselves.
    QStringList stockByPlace(qint64 lastXsd = INT_MAX)
    {
        QString moves;
        for (const auto &[table, place, sign] : {std::tuple{"JHD", "stock", "+"}, std::tuple{"DBD", "stock", "-"},
                                                std::tuple{"DBD", "trader", "+"}, std::tuple{"XSD", "stock", "-"}}) {
            if (!moves.isEmpty())
                moves += QStringLiteral(" UNION ALL ");
            QString sizes;
            for (int k = 1; k <= 5; ++k)
                sizes += QStringLiteral(", %1IFNULL(d.%2, 0) AS %2").arg(QLatin1String(sign), SizeColumnName(k));
            moves += QStringLiteral("SELECT h.%2 AS place, d.cargo, %3d.qty AS qty%4 FROM %1 h JOIN %1dtl d ON d.billID = h.billID"
                                    " WHERE date(h.dateD) <= :d%5")
                         .arg(QLatin1String(table), QLatin1String(place), QLatin1String(sign), sizes,
                              QLatin1String(table) == QLatin1String("XSD") ? QStringLiteral(" AND h.billID <= :last") : QString());
        }
        return sql(QStringLiteral("SELECT place, cargo, SUM(qty), SUM(SZ01), SUM(SZ02), SUM(SZ03), SUM(SZ04), SUM(SZ05)"
                                  " FROM (%1) GROUP BY place, cargo HAVING SUM(qty) <> 0")
                       .arg(moves),
                   {{":d", m_day}, {":last", lastXsd}});
    }

private slots:
    void init() { m_sink.clear(); }
    void initTestCase()
    {
        prepareProgram();
        m_book = m_dir.file(QStringLiteral("Data/stats.MHTV"));
        m_today = Clock::today();
        m_day = m_today.toString(Qt::ISODate);
        startProgram();
    }
    void cleanupTestCase() { stopProgram(); }

    // The shop and the day's goods bills, saved through their windows.
    void shopAndGoodsBills()
    {
        makeFirstDayShop(*this, TIndustry::Garment, m_book);
        QVERIFY(!QTest::currentTestFailed());
        const auto saved = [this](TFrmAncDat *w) {
            QVERIFY(w);
            QVERIFY2(!w->editing(), qPrintable(m_sink.texts().join(u';')));
        };
        saved(saveGoodsBill<TFrmDatJHD>(*this, QStringLiteral("AcDatJHD"), u8(kStore), u8(kSupplier),
                                        {{{"cargo", "G001"}, {"SZ01", "3"}, {"SZ02", "2"}, {"actPrice", "29.99"}},
                                         {{"cargo", "G002"}, {"SZ01", "2"}, {"SZ03", "4"}, {"actPrice", "60.05"}},
                                         {{"cargo", "G003"}, {"SZ02", "1"}, {"actPrice", "120.33"}}}));
        saved(saveGoodsBill<TFrmDatDBD>(*this, QStringLiteral("AcDatDBD"), u8(kStore), u8(kShop),
                                        {{{"cargo", "G001"}, {"SZ01", "2"}, {"actPrice", "29.99"}},
                                         {{"cargo", "G002"}, {"SZ03", "1"}, {"actPrice", "60.05"}}}));
        saved(saveGoodsBill<TFrmDatXSD>(*this, QStringLiteral("AcDatXSD"), u8(kShop), QString(),
                                        {{{"cargo", "G001"}, {"SZ01", "1"}, {"actPrice", "59"}}}));
        saved(saveGoodsBill<TFrmDatXSD>(*this, QStringLiteral("AcDatXSD"), u8(kStore), u8(kCustomer),
                                        {{{"cargo", "G002"}, {"SZ01", "2"}, {"actPrice", "88.88"}},
                                         {{"cargo", "G003"}, {"SZ02", "1"}, {"actPrice", "179.99"}}}));
        closeChildren();
        QCOMPARE(sql(QStringLiteral("SELECT (SELECT count(*) FROM JHD), (SELECT count(*) FROM DBD), (SELECT count(*) FROM XSD)")),
                 QStringList{"1|1|2"});
        QVERIFY2(m_sink.texts().isEmpty(), qPrintable(m_sink.texts().join(u';')));
    }

    // A payment to the supplier and a receipt from the wholesale customer: the
    // receipt's head shows what the customer owes; the balance function and
    // the balance statistics agree with the bills to the fen.
    void moneyBills()
    {
        const qint64 bought = 5 * 2999 + 6 * 6005 + 12033, sold = 2 * 8888 + 17999;
        QCOMPARE(fenOf(QStringLiteral("SELECT SUM(CAST(round(actMoney * 100) AS INTEGER)) FROM JHDdtl")), bought);

        TFrmAncDatMoney *fkd = saveMoneyBill("AcDatFKD", "TFrmDatFKD", u8(kSupplier), QStringLiteral("现金"), "300.07");
        QVERIFY(fkd);
        QVERIFY2(!fkd->editing(), qPrintable(m_sink.texts().join(u';')));
        QCOMPARE(fkd->DbfBillID->text(), QStringLiteral("FKD-00000001"));

        QString owes;
        TFrmAncDatMoney *skd = saveMoneyBill("AcDatSKD", "TFrmDatSKD", u8(kCustomer), QStringLiteral("现金"), "100.01",
                                             [&owes](TFrmAncDatMoney &w) {
                                                 if (w.LblMoneyLeft->isVisible())
                                                     owes = w.LblMoneyLeft->text();
                                             });
        QVERIFY(skd);
        QCOMPARE(owes, QStringLiteral("应收金额：%1").arg(Currency::fromUnits(sold * 100).toString(2)));
        QVERIFY2(!skd->editing(), qPrintable(m_sink.texts().join(u';')));
        QCOMPARE(skd->DbfBillID->text(), QStringLiteral("SKD-00000001"));
        closeChildren();
        QCOMPARE(sql(QStringLiteral("SELECT stock, trader, actMoney FROM FKD UNION ALL SELECT stock, trader, actMoney FROM SKD")),
                 (QStringList{u8("现金|康源贸易|300.07"), u8("现金|王记商行|100.01")}));

        // Balances by the function the bill windows use.
        QCOMPARE(GetLeftMoney(conn(), "qUYF", u8(kSupplier), m_day), Currency::fromUnits((bought - 30007) * 100));
        QCOMPARE(GetLeftMoney(conn(), "qUYS", u8(kCustomer), m_day), Currency::fromUnits((sold - 10001) * 100));

        // The balance statistics at today, 应付 and 应收.
        auto *w = statistic<TFrmQryUnnMoney>("AcQryUnnMoney", "TFrmQryUnnMoney");
        QVERIFY(w);
        for (QRadioButton *type : {w->RbYF, w->RbYS}) {
            type->click();
            w->QWdateE->setDate(m_today);
            QVERIFY(applied(*w));
            const QStringList expected = asMoney(sql(type == w->RbYF ? payablesSql() : receivablesSql(), {{":d", m_day}}));
            QCOMPARE(resultLines(*w, {0, w->lastAssembly().colMoney}), expected);
            const QString partner = u8(type == w->RbYF ? kSupplier : kCustomer);
            QVERIFY2(expected.contains(partner + u'|' + GetLeftMoney(conn(), type == w->RbYF ? "qUYF" : "qUYS", partner, m_day)
                                                                .toPlainString()),
                     qPrintable(expected.join(u';')));
            if (type == w->RbYS)
                openReceiptFromList(*w);
            w->AcMainReQuery->trigger();
        }
        closeChildren();
        QVERIFY2(m_sink.texts().isEmpty(), qPrintable(m_sink.texts().join(u';')));
    }

    // The day's sales by goods and by size, as the book's rows add up.
    void salesStatistics()
    {
        auto *w = todaysSales({"QGcargo"});
        QVERIFY(w);
        QVERIFY(applied(*w));
        const TQryAssembly &a = w->lastAssembly();
        QCOMPARE(salesShown(*w), salesByGoods());
        // The footer adds the money column up.
        QCOMPARE(w->GrdMain->footerText(w->GrdMain->columnOfField(w->result()->Fields(a.colMoney).fieldName())),
                 Currency::fromUnits((5900 + 2 * 8888 + 17999) * 100).toString(2));

        w->AcMainReQuery->trigger();
        tickOnly(*w, {"QGcargo", "QGsizer"});
        QVERIFY(applied(*w));
        m_main->client()->activeSubWindow()->showMaximized();
        shot(*m_main, "firstday_7_sizes.png");
        QVERIFY(a.colFirstSize >= 0);
        QCOMPARE(resultLines(*w, roleColumns({a.colCargo}, a.colFirstSize, 5)),
                 sql(QStringLiteral("SELECT d.cargo, SUM(d.SZ01), SUM(d.SZ02), SUM(d.SZ03), SUM(d.SZ04), SUM(d.SZ05)"
                                    " FROM XSD h JOIN XSDdtl d ON d.billID = h.billID WHERE date(h.dateD) = :d GROUP BY d.cargo"),
                     {{":d", m_day}}));
        // The size titles follow the current row's series, from the first row shown on.
        Dataset *ds = w->result();
        const auto titlesFollow = [&] {
            QStringList titles;
            for (int k = 0; k < 5; ++k)
                titles << w->GrdMain->Column(w->GrdMain->columnOfField(ds->Fields(a.colFirstSize + k).fieldName())).title;
            const QString cargo = ds->Fields(a.colCargo).AsString();
            QCOMPARE(titles, cargo == u"G001" ? kKids : kAdults + QStringList{QString()});
        };
        titlesFollow();
        for (ds->First(); !ds->Eof(); ds->Next())
            titlesFollow();
        closeChildren();
        QVERIFY2(m_sink.texts().isEmpty(), qPrintable(m_sink.texts().join(u';')));
    }

    // The stock at today by place, goods and size.
    void stockStatistics()
    {
        auto *w = stockToday();
        QVERIFY(w);
        QVERIFY(applied(*w));
        const QStringList shown = stockShown(*w);
        QCOMPARE(shown, stockByPlace());
        // And the stock the book keeps beside its bills says the same.
        for (const char *place : {kStore, kShop}) {
            QStringList kept, fromShown;
            for (const QString &line : stockAt(*this, u8(place)))
                if (!line.endsWith(QStringLiteral(" 0")))
                    kept << line;
            for (const QString &line : shown) {
                QStringList f = line.split(u'|');
                if (f.takeFirst() == u8(place))
                    fromShown << (f.mid(0, 1) + f.mid(2) + f.mid(1, 1)).join(u' ');
            }
            QCOMPARE(kept, fromShown);
        }
        closeChildren();
        QVERIFY2(m_sink.texts().isEmpty(), qPrintable(m_sink.texts().join(u';')));
    }

    // The month's overview by place and goods, and by goods alone (transfers
    // then stay inside the shop): every movement of the day in its column,
    // the closing stock their sum.
    void monthOverview_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("moves");
        QTest::newRow("by place and goods") << QStringList{"QGstock", "QGcargo"} << "place, cargo"
                                            << QStringList{"期初", "进货", "调入", "调出", "销售", "期末"};
        QTest::newRow("by goods") << QStringList{"QGcargo"} << "cargo" << QStringList{"期初", "进货", "销售", "期末"};
    }
    void monthOverview()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QString, keys);
        QFETCH(QStringList, moves);
        auto *w = statistic<TFrmQryYilCargo>("AcQryYilCargo", "TFrmQryYilCargo");
        QVERIFY(w);
        w->QWdateB->setDate(QDate(m_today.year(), m_today.month(), 1));
        w->QWdateE->setDate(m_today);
        tickOnly(*w, boxes);
        QVERIFY(applied(*w));
        QList<int> columns;
        if (boxes.contains(QStringLiteral("QGstock")))
            columns << w->lastAssembly().colStock;
        columns << w->lastAssembly().colCargo;
        for (const QString &name : moves) {
            const DataField *f = w->result()->FindField(name);
            QVERIFY2(f, qPrintable(name));
            columns << f->index();
        }
        const bool places = moves.contains(QStringLiteral("调入"));
        const QString movesSql = QStringLiteral(
            "SELECT %1, 0, SUM(p), %2 SUM(s), SUM(p + i - o - s) FROM ("
            " SELECT h.stock AS place, d.cargo, d.qty AS p, 0 AS i, 0 AS o, 0 AS s FROM JHD h JOIN JHDdtl d ON d.billID = h.billID"
            " UNION ALL SELECT h.trader, d.cargo, 0, d.qty, 0, 0 FROM DBD h JOIN DBDdtl d ON d.billID = h.billID"
            " UNION ALL SELECT h.stock, d.cargo, 0, 0, d.qty, 0 FROM DBD h JOIN DBDdtl d ON d.billID = h.billID"
            " UNION ALL SELECT h.stock, d.cargo, 0, 0, 0, d.qty FROM XSD h JOIN XSDdtl d ON d.billID = h.billID)"
            " GROUP BY %1");
        QCOMPARE(resultLines(*w, columns),
                 sql(movesSql.arg(keys, places ? QStringLiteral("SUM(i), SUM(o),") : QString())));
        closeChildren();
        QVERIFY2(m_sink.texts().isEmpty(), qPrintable(m_sink.texts().join(u';')));
    }

    // A row of the sales statistics opens its bill; the export read back equals the grid.
    void openBillAndExport()
    {
        auto *w = todaysSales({"QGbillID", "QGtrader", "QGstock", "QGcargo"});
        QVERIFY(w);
        m_main->client()->activeSubWindow()->showMaximized();
        QVERIFY(applied(*w));
        QCOMPARE(w->result()->RecordCount(), 3);
        shot(*m_main, "firstday_7_sales.png");

        // The wholesale bill's first row: its bill in the sales bill window.
        Dataset *ds = w->result();
        const TQryAssembly &a = w->lastAssembly();
        for (ds->First(); !ds->Eof() && ds->Fields(a.colTrader).AsString() != u8(kCustomer); ds->Next()) {
        }
        QVERIFY(!ds->Eof());
        const int billID = int(ds->Fields(a.colBillID).AsInteger());
        QCoreApplication::processEvents();
        QVERIFY(w->PnlOpenBill->isVisible());
        w->BtnOpenBill->click();
        auto *xsd = qobject_cast<TFrmDatXSD *>(m_main->form(QStringLiteral("TFrmDatXSD")));
        QVERIFY(xsd);
        QCOMPARE(xsd->shownBillID(), billID);
        QVERIFY(!xsd->editing());
        QCOMPARE(TFrmAncDat::ComboText(xsd->DbfTrader), u8(kCustomer));
        QCOMPARE(xsd->tdBody.RecordCount(), 2);
        activate(w);

        // The workbook: the header row, then each row as the grid holds it.
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("销售统计.xlsx"));
        m_sink.answers = {MessageSink::No};   // no pictures
        DialogSeen seen;
        answerDialog(seen, file);
        w->AcMainExcel->trigger();
        QVERIFY(seen.acceptSave);
        const QJsonObject view = openpyxlView(file);
        QVERIFY2(!view.contains(QStringLiteral("error")), qPrintable(view.value(QStringLiteral("error")).toString()));
        QCOMPARE(openpyxlCell(view, "A1"), QStringLiteral(R"(["text","销售统计"])"));
        QList<int> columns;
        for (int c = 0; c < w->GrdMain->ColumnCount(); ++c)
            if (w->GrdMain->Column(c).visible && ds->FindField(w->GrdMain->Column(c).fieldName))
                columns << c;
        int header = 1;
        while (header < 10 && openpyxlCell(view, qPrintable(QStringLiteral("A%1").arg(header))) !=
                                  QStringLiteral(R"(["text","%1"])").arg(w->GrdMain->Column(columns.first()).title))
            ++header;
        QVERIFY(header < 10);
        const auto cell = [&view](int col, int row) {
            const QJsonArray v = view.value(QStringLiteral("cells")).toObject().value(QStringLiteral("%1%2").arg(QChar(u'A' + col)).arg(row)).toArray();
            if (v.isEmpty())
                return QString();
            return v.at(0).toString() == u"number" ? Currency::fromDouble(v.at(1).toDouble()).toPlainString() : v.at(1).toVariant().toString();
        };
        QStringList inSheet, inGrid;
        for (int k = 0; k < columns.size(); ++k) {
            inSheet << cell(k, header);
            inGrid << w->GrdMain->Column(columns.at(k)).title;
        }
        int row = header + 1;
        for (ds->First(); !ds->Eof(); ds->Next(), ++row)
            for (int k = 0; k < columns.size(); ++k) {
                inSheet << cell(k, row);
                inGrid << ds->FieldByName(w->GrdMain->Column(columns.at(k)).fieldName).AsString();
            }
        QCOMPARE(inSheet, inGrid);
        QCOMPARE(cell(0, row), QString());   // nothing after the last row
        closeChildren();
        m_sink.clear();
    }

    // A second computer saves sales bills of today while the statistics run:
    // every result is the book at one moment (whole bills of the other
    // computer), every bill is there once with all its rows, nothing was busy.
    void secondComputerSells()
    {
        const qint64 before = sql(QStringLiteral("SELECT MAX(billID) FROM XSD")).first().toLongLong();
        const int bills = 100, rows = 3;
        QProcess worker;
        worker.start(QStringLiteral(BILLWORKER_PATH), {"save", m_book, "XSD", QString::number(bills), QString::number(rows),
                                                       "--day", m_day, "--every", "100"});
        QVERIFY(worker.waitForStarted());
        QVERIFY(worker.waitForReadyRead(20000));
        QCOMPARE(worker.readLine().trimmed(), QByteArray("ready"));

        auto *sales = todaysSales({"QGcargo"});
        QVERIFY(sales);
        auto *stock = stockToday();
        QVERIFY(stock);
        QList<QStringList> salesRuns, stockRuns;
        worker.write("\n");
        int during = 0;
        while (worker.state() != QProcess::NotRunning) {
            const bool running = worker.state() != QProcess::NotRunning;
            activate(sales);
            QVERIFY(applied(*sales));
            salesRuns << salesShown(*sales);
            sales->AcMainReQuery->trigger();
            activate(stock);
            QVERIFY(applied(*stock));
            stockRuns << stockShown(*stock);
            stock->AcMainReQuery->trigger();
            during += running && worker.state() != QProcess::NotRunning;
        }
        QVERIFY(worker.state() == QProcess::NotRunning || worker.waitForFinished(120000));
        const QByteArray out = worker.readAll();
        QVERIFY2(worker.exitStatus() == QProcess::NormalExit && worker.exitCode() == 0 && !out.contains("error"), out.constData());
        QVERIFY2(during > 0, "no statistics ran while the other computer saved");

        // Each bill number once, in a row after the day's bills; every row there.
        QStringList numbers = QString::fromLatin1(out).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(numbers.size(), bills);
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), bills);
        QCOMPARE(sql(QStringLiteral("SELECT count(*), count(DISTINCT billID), min(billID), max(billID) FROM XSD WHERE billID > :b"),
                     {{":b", before}}),
                 QStringList{QStringLiteral("%1|%1|%2|%3").arg(bills).arg(before + 1).arg(before + bills)});
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM XSDdtl WHERE billID > :b"), {{":b", before}}),
                 QStringList{QString::number(bills * rows)});
        QCOMPARE(sql(QStringLiteral("SELECT maxID FROM sysMaxID WHERE billName = 'XSD'")), QStringList{QString::number(before + bills)});

        // Every run saw the book as it stood after some whole number of the other computer's bills.
        const auto momentOf = [&](const QStringList &seen, const std::function<QStringList(qint64)> &expected) {
            for (qint64 last = before; last <= before + bills; ++last)
                if (expected(last) == seen)
                    return true;
            return false;
        };
        for (const QStringList &seen : salesRuns)
            QVERIFY2(momentOf(seen, [this](qint64 last) { return salesByGoods(last); }), qPrintable(seen.join(u';')));
        for (const QStringList &seen : stockRuns)
            QVERIFY2(momentOf(seen, [this](qint64 last) { return stockByPlace(last); }), qPrintable(seen.join(u';')));
        // Once it is done, all of it.
        activate(sales);
        QVERIFY(applied(*sales));
        QCOMPARE(salesShown(*sales), salesByGoods());
        activate(stock);
        QVERIFY(applied(*stock));
        QCOMPARE(stockShown(*stock), stockByPlace());
        closeChildren();
        QVERIFY2(m_sink.texts().isEmpty(), qPrintable(m_sink.texts().join(u';')));
    }
};

QTEST_MAIN(TstFirstDayStats)
#include "tst_firstday_stats.moc"
