/*
 * Registers a factory for each window name in a TFormRegistry. Each factory is either a dialog
 * factory that gets the owner widget and returns a QDialog, or a child-window factory. Every
 * factory reads FrmMain->book when it is called, not when it is registered, so the main window
 * must exist before any of these windows is opened. PrepareBookState only stores two function
 * hooks on the book, and nothing runs until the book calls them.
 */
#include "AppForms.h"

#include "AncQrySum.h"
#include "BookState.h"
#include "DatFKD.h"
#include "DatSKD.h"
#include "DatSZD.h"
#include "FormRegistry.h"
#include "ModLogin.h"
#include "QryUnnCargo.h"
#include "QryUnnMoney.h"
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
        // The dialog is built through FromMainMenu with the owner, and the registry receives it as
        // a plain QDialog pointer.
        return TFrmSetSizecodeBar::FromMainMenu(FrmMain->book, owner);
    });
    registry.registerChild(QStringLiteral("TFrmRegNeter"), [](QWidget *) { return new TFrmRegNeter(FrmMain->book); });
    registry.registerChild(QStringLiteral("TFrmRegVIP"), [](QWidget *) { return new TFrmRegVIP(FrmMain->book); });
    registry.registerDialog(QStringLiteral("TFrmSetOptions"),
                            [](QWidget *owner) -> QDialog * { return new TFrmSetOptions(FrmMain->book, owner); });
    registry.registerChild(QStringLiteral("TFrmRegCargo"), [](QWidget *owner) {
        auto *w = new TFrmRegCargo(FrmMain->book, owner);
        // The cargo register asks for a size series through this hook. The hook forwards the
        // caller's parent and output string to ChooseSeries on the main book and returns whatever
        // that returns.
        w->ChooseSizeSeries = [](QWidget *parent, QString *chosen) {
            return TFrmSetSizecodeBar::ChooseSeries(FrmMain->book, parent, chosen);
        };
        return w;
    });
    // The money bills.
    registry.registerChild(QStringLiteral("TFrmDatFKD"), [](QWidget *) { return new TFrmDatFKD(FrmMain->book); });
    registry.registerChild(QStringLiteral("TFrmDatSZD"), [](QWidget *) { return new TFrmDatSZD(FrmMain->book); });
    registry.registerChild(QStringLiteral("TFrmDatSKD"), [](QWidget *) { return new TFrmDatSKD(FrmMain->book); });
    // The bill-sum statistics.
    for (const char *code : {"JHD", "DBD", "XSD", "FKD", "SZD", "SKD"}) {
        // The code is captured by value, so each of the six factories keeps its own code. For
        // example, the name "TFrmQrySum" + "FKD" opens NewQrySumWindow with "FKD".
        const QString c = QLatin1String(code);
        registry.registerChild(QStringLiteral("TFrmQrySum") + c,
                               [c](QWidget *) -> QWidget * { return NewQrySumWindow(FrmMain->book, c); });
    }
    // The balances at a date.
    registry.registerChild(QStringLiteral("TFrmQryUnnCargo"), [](QWidget *) { return new TFrmQryUnnCargo(FrmMain->book); });
    registry.registerChild(QStringLiteral("TFrmQryUnnMoney"), [](QWidget *) { return new TFrmQryUnnMoney(FrmMain->book); });
    // The money overview.
    registry.registerChild(QStringLiteral("TFrmQryYilMoney"), [](QWidget *) { return new TFrmQryYilMoney(FrmMain->book); });
}

void PrepareBookState(TBookState &book)
{
    book.Login = RunLogin;
    // The hook ignores its own print state and always passes the state's tdPrint and
    // FColNameCargo, together with the caller's file.
    book.FixRptCargoWord = [](TBookState &state, const QString &file) {
        DoFixRptCargoWord(state.tdPrint, file, state.FColNameCargo);
    };
}
