#pragma once
// The till's receipt ticket as plain code: its settings from [POS] of
// "MhQeSet.ini", the simple ticket (text lines from templates, GBK, sent raw
// to a receipt printer with the drawer and cut commands) and the wide ticket
// (the layout "POS" drawn by the print run of bill layouts).
#include "PosMainPost.h"
#include "PrintLayoutRun.h"

#include <QString>
#include <QStringList>

class Dataset;
class IniFile;
class QWidget;

// The ticket keys of [POS], as the till reads them.
struct TTicketSettings {
    bool PosSimple = true;
    QString PosPort = QStringLiteral("LPT1");
    QString PosPrinter;
    int PosCopies = 1;
    int PosHLines = 0;
    int PosFLines = 8;
    QString PosPopCmd, PosCutCmd;
    // The templates exist only for the simple ticket.
    bool PosLists = false;
    QStringList PosHeaders, PosGrids, PosFooters;
};

// The keys and their defaults ("printer": the current printer, else "Unkown
// Printer"); with the simple ticket the templates "header<n>", "grids<n>" and
// "footer<n>" in the section's file order, a part without lines taking its
// default lines.
TTicketSettings LoadTicketSettings(const IniFile &ini, const QString &cargoOral);

// The default templates.
QStringList DefaultTicketHeader();
QStringList DefaultTicketGrid(const QString &cargoOral);
QStringList DefaultTicketFooter();

// The value names the simple ticket fills, in the order they are replaced.
QStringList PosAllValues(const QString &cargoOral);

// What a ticket prints: the cart as it stood at checkout.
struct TTicketData {
    QList<TCartRow> rows;
    QString qtyFooter, moneyFooter;   // the cart's footer texts
    QString remark;
    QString vip;                      // the member field's text
    QString loginer;                  // FLoginer, empty in a book without users
    QString cargoOral;                // "货品" or "商品"
};

// A name's value in a header or footer line; empty for a name of another part.
QString GetTicketValue(const QString &name, const TTicketData &data);
// A name's value in a row line, from one cart line.
QString GetTicketRowValue(const QString &name, const TCartRow &row, const TTicketData &data);

// The simple ticket's lines: the header, the row lines for every cart line, the footer.
QStringList SimpleTicketLines(const TTicketSettings &settings, const TTicketData &data);
// "posprint.txt" in the program folder.
QString SimpleTicketPath();
// Writes the lines anew in GBK ("?" for what it lacks), each ended by CR LF.
// Throws PrintError naming the file when it cannot be written.
void DoWriteSimpleTicket(const QString &path, const QStringList &lines);
// Writes the file and sends it with the settings' port, printer, commands,
// blank lines and copies. Printed only when the printer routine says so.
TTicketOutcome PrintSimpleTicket(const TTicketSettings &settings, const TTicketData &data);

// The wide ticket's table rows: the cart lines in cart order; a column shows
// the goods line text, the quantity, the price or the amount.
class TPosTicketRows : public PrintRows {
public:
    explicit TPosTicketRows(const TTicketData &data) : m_data(data) {}
    int count() const override { return int(m_data.rows.size()); }
    QString GetPrintColField(const QString &item) const override;
    QString fieldText(int row, const QString &field) const override;

private:
    const TTicketData &m_data;
};

// The wide ticket's value items and totals.
class TPosTicketValues : public PrintValues {
public:
    explicit TPosTicketValues(const TTicketData &data) : m_data(data) {}
    QString footerText(const QString &field) const override;
    QString GetPrintValue(const QString &item, int page, int pages) const override;

private:
    const TTicketData &m_data;
};

// One copy of the layout "POS" of the book's settings folder, loaded into
// tdPrint. Its refusals (no rows, no layout file) are told here; a PrintError
// of the run comes back as the reason.
TTicketOutcome DoPrintWideTicket(Dataset &tdPrint, const TTicketData &data, QWidget *owner,
                                 const PrintCanvasMaker &makeCanvas = CurrentPrinterCanvas);
