// The first trading day of a garment shop through the program's own windows.
#include "FirstDayShop.h"

#include "DatDBD.h"
#include "DatJHD.h"

class TstFirstDayGarment : public QObject, WalkProgram {
    Q_OBJECT

    QString m_book;

private slots:
    void initTestCase()
    {
        prepareProgram();
        m_book = m_dir.file(QStringLiteral("Data/garment.MHTV"));
        startProgram();
    }
    void cleanupTestCase() { stopProgram(); }

    void shop() { makeFirstDayShop(*this, TIndustry::Garment, m_book); }

    void purchase()
    {
        auto *jhd = saveGoodsBill<TFrmDatJHD>(*this, QStringLiteral("AcDatJHD"), QString::fromUtf8(FirstDay::kStore),
                                              QString::fromUtf8(FirstDay::kSupplier),
                                              {{{"cargo", "G001"}, {"SZ01", "3"}, {"SZ02", "2"}, {"actPrice", "30"}}});
        QVERIFY(jhd);
        QVERIFY2(!jhd->editing(), qPrintable(m_sink.texts().join(u';')));
        QCOMPARE(bookKeys(QStringLiteral("SELECT billID || '/' || stock || '/' || trader FROM JHD")), QStringList{"1/总仓/康源贸易"});
        QCOMPARE(bookKeys(QStringLiteral("SELECT cargo || '/' || SZ01 || '/' || SZ02 || '/' || qty FROM JHDdtl")), QStringList{"G001/3/2/5"});
    }
};

QTEST_MAIN(TstFirstDayGarment)
#include "tst_firstday_garment.moc"
