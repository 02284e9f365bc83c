#pragma once
// The bill windows behind the statistics in the tests: a main window on a
// fixture book whose six bill windows are test leaves, as the registry will
// hold the real ones.
#include "BookState.h"
#include "MessageSink.h"
#include "bills/BillLeaf.h"
#include "common/BookFixture.h"
#include "qeMain.h"

#include <QTest>

#include <memory>

// A bill window of every kind: the goods bills as the bill tests' leaf, the
// money bills read only their number (their heads have no place).
class TFrmDatOpened : public TFrmDatLeaf {
public:
    using TFrmDatLeaf::TFrmDatLeaf;
    void DoLoadBill(int id) override
    {
        if (!QStringList{"FKD", "SZD", "SKD"}.contains(FBillNameEn)) {
            TFrmDatLeaf::DoLoadBill(id);
            return;
        }
        calls << QStringLiteral("75:%1").arg(id);
        FNewBillState = false;
        DbStatement st(book().cnMain, QStringLiteral("SELECT billID FROM %1 WHERE billID = :i").arg(FBillNameEn));
        st.bind(QStringLiteral(":i"), id);
        setShownBillID(st.next() ? id : 0);
    }
};

// A main window on a fixture book whose six bill windows are test leaves;
// bills 7 and 8 of every kind.
struct BillMain {
    std::unique_ptr<BookFixture> fx;
    TFormRegistry reg;
    std::unique_ptr<TFrmMain> main;
    ScriptedMessageSink sink;
    bool ok = false;
    BillMain()
    {
        fx = std::make_unique<BookFixture>(TIndustry::Garment, 2, BookFixture::Opened);
        if (!fx->ok)
            return;
        for (const char *c : {"JHD", "DBD", "XSD", "FKD", "SZD", "SKD"}) {
            const QString code = QLatin1String(c);
            fx->run({QStringLiteral("INSERT INTO %1(billID, dateD) VALUES(7, '2026-12-01'), (8, '2026-12-02')").arg(code),
                     QStringLiteral("UPDATE sysMaxID SET maxID = 8 WHERE billName = '%1'").arg(code)});
            reg.registerChild(QStringLiteral("TFrmDat") + code, [code](QWidget *) -> QWidget * {
                return new TFrmDatOpened(FrmMain->book, QStringLiteral("FrmDat") + code);
            });
        }
        main = std::make_unique<TFrmMain>(reg);
        main->book.cnMain.open(fx->path());
        main->book.GrantAllRights();
        main->resize(1000, 700);
        main->show();
        ok = QTest::qWaitForWindowExposed(main.get());
    }
    ~BillMain()
    {
        sink.answers = {MessageSink::No, MessageSink::No, MessageSink::No};
        main.reset();
    }
};
