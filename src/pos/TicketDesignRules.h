#pragma once
// The receipt-ticket settings without widgets: the value names each part of
// the simple ticket may hold, the check of the templates, the [POS] writer,
// the command-text rule and the test print.
#include "PosMainTicket.h"

#include <QString>
#include <QStringList>

class QWidget;

// The names allowed in each part, in their position order.
QStringList DoListHeaderValues();
QStringList DoListGridValues(const QString &cargoOral);
QStringList DoListFooterValues();

// A line holds only its part's names: each is replaced by its position and no
// "[" or "]" may be left.
bool TicketLineValid(const QString &line, const QStringList &names);

// The first part whose lines fail the check, as the message names it ("头部",
// "数据行", "尾部"): 0 header, 1 rows, 2 footer; -1 when all pass.
int CheckTicketTemplates(const TTicketSettings &s, const QString &cargoOral);
QString TicketPartName(int part);
// "小票%s有非法动态值，或左右中括号不能一一配对！" for that part.
QString TicketCheckMessage(int part);

// Rewrites [POS] of the INI file in one save: the section erased (the till's
// own keys with it), the eight keys, and with the simple ticket the templates
// numbered from 0 per part. Throws DbError naming the file when it cannot be
// written.
void WriteTicketSettings(const QString &iniPath, const TTicketSettings &s);

// A command box takes Backspace, code 16, "(", ")", "+", digits and C, H, R.
bool TicketCmdCharAllowed(QChar c);
bool TicketCmdTextAllowed(const QString &text);
// The explanation shown for a refused key.
QString TicketDrawerCmdHelp();
QString TicketCutCmdHelp();
// The hints of the two boxes.
QString TicketDrawerCmdHint();
QString TicketCutCmdHint();

// The test ticket: the header lines, the row lines three times, three lines
// "  .", the footer lines; value names as typed.
QStringList TestTicketLines(const TTicketSettings &s);
// The test print with the settings on screen, every outcome told: copies 0,
// the file written to "posprint.txt" and sent; success only when the printer
// routine says it was sent. True when sent.
bool TestPrintTicket(const TTicketSettings &s, QWidget *owner);
