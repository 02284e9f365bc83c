#include "AppForms.h"

#include "AncQrySum.h"
#include "BookState.h"
#include "DatDBD.h"
#include "DatFKD.h"
#include "DatJHD.h"
#include "PanMain.h"
#include "DatSKD.h"
#include "DatSZD.h"
#include "DatXSD.h"
#include "FormRegistry.h"
#include "ModLogin.h"
#include "PosMain.h"
#include "QryUnnCargo.h"
#include "QryUnnMoney.h"
#include "QryYilCargo.h"
#include "QryYilMoney.h"
#include "PrintLayoutFile.h"
#include "RegCargo.h"
#include "RegNeter.h"
#include "RegVIP.h"
#include "SetOptions.h"
#include "SetSizecodeBar.h"
#include "qeMain.h"

// The windows of the registers, bills and statistics join here as they are built.
void FillFormRegistry(TFormRegistry &registry)
{
    registry.registerDialog(QStringLiteral("TFrmSetSizecodeBar"), [](QWidget *owner) -> QDialog * {
        return TFrmSetSizecodeBar::FromMainMenu(FrmMain->book, owner);
    });
    registry.registerChild(QStringLiteral("TFrmRegNeter"), [](QWidget *) { return new TFrmRegNeter(FrmMain->book); });
    registry.registerChild(QStringLiteral("TFrmRegVIP"), [](QWidget *) { return new TFrmRegVIP(FrmMain->book); });
    registry.registerDialog(QStringLiteral("TFrmSetOptions"),
                            [](QWidget *owner) -> QDialog * { return new TFrmSetOptions(FrmMain->book, owner); });
    registry.registerChild(QStringLiteral("TFrmRegCargo"), [](QWidget *owner) {
        auto *w = new TFrmRegCargo(FrmMain->book, owner);
        w->ChooseSizeSeries = [](QWidget *parent, QString *chosen) {
            return TFrmSetSizecodeBar::ChooseSeries(FrmMain->book, parent, chosen);
        };
        return w;
    });
    // The money bills.
    registry.registerChild(QStringLiteral("TFrmDatFKD"), [](QWidget *) { return new TFrmDatFKD(FrmMain->book); });
    registry.registerChild(QStringLiteral("TFrmDatSZD"), [](QWidget *) { return new TFrmDatSZD(FrmMain->book); });
    registry.registerChild(QStringLiteral("TFrmDatSKD"), [](QWidget *) { return new TFrmDatSKD(FrmMain->book); });
    // The goods bills; the sales bill opens the till on its stored bill.
    registry.registerChild(QStringLiteral("TFrmDatJHD"), [](QWidget *) {
        auto *w = new TFrmDatJHD(FrmMain->book);
        w->RunStockTaking = [](QWidget *owner, int billId, QDate date, QString place) {
            return ::RunStockTaking(FrmMain->book, owner, billId, date, place);
        };
        return w;
    });
    registry.registerChild(QStringLiteral("TFrmDatDBD"), [](QWidget *) { return new TFrmDatDBD(FrmMain->book); });
    registry.registerChild(QStringLiteral("TFrmDatXSD"), [](QWidget *) {
        auto *w = new TFrmDatXSD(FrmMain->book);
        w->RunPointOfSale = [](QWidget *owner, int billId, QDate date, QString place) {
            ::RunPointOfSale(FrmMain->book, owner, billId, date, place);
            return true;
        };
        return w;
    });
    // The bill-sum statistics.
    for (const char *code : {"JHD", "DBD", "XSD", "FKD", "SZD", "SKD"}) {
        const QString c = QLatin1String(code);
        registry.registerChild(QStringLiteral("TFrmQrySum") + c,
                               [c](QWidget *) -> QWidget * { return NewQrySumWindow(FrmMain->book, c); });
    }
    // The balances at a date.
    registry.registerChild(QStringLiteral("TFrmQryUnnCargo"), [](QWidget *) { return new TFrmQryUnnCargo(FrmMain->book); });
    registry.registerChild(QStringLiteral("TFrmQryUnnMoney"), [](QWidget *) { return new TFrmQryUnnMoney(FrmMain->book); });
    // The goods overview.
    registry.registerChild(QStringLiteral("TFrmQryYilCargo"), [](QWidget *) { return new TFrmQryYilCargo(FrmMain->book); });
    // The money overview.
    registry.registerChild(QStringLiteral("TFrmQryYilMoney"), [](QWidget *) { return new TFrmQryYilMoney(FrmMain->book); });
}

void PrepareBookState(TBookState &book)
{
    book.Login = RunLogin;
    book.FixRptCargoWord = [](TBookState &state, const QString &file) {
        DoFixRptCargoWord(state.tdPrint, file, state.FColNameCargo);
    };
}
