#pragma once
// The stock-taking counts without their window: the counts dataset and its row
// rules, the scanner-file import, and the calculation that books the difference
// between the counts and the book stock as the rows of a purchase bill.
#include "Currency.h"
#include "DbConnection.h"
#include "TavuConsts.h"
#include "TavuDBSQL.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class Dataset;
class DbConnection;
class TBookState;

// What the counts have in one book.
struct PanShape {
    TIndustry industry = TIndustry::Spares;
    int sizes = 0;      // size columns SZ01 ... (garment books with more than one), else 0
    int cargoLen = 20;  // the book's goods-code width

    bool garment() const { return industry == TIndustry::Garment; }
    bool food() const { return industry == TIndustry::Food; }
    QStringList sizeColumns() const;
};

PanShape PanShapeOf(const TBookState &book);
// The size columns the row tables of a book of this trade and FSizes have.
int PanSizeColumns(TIndustry industry, int sizes);

// The counts of one purchase bill (:billID), ordered by id.
QString SqlPanCounts(const PanShape &shape);
// Opens tdPan on the bill's counts for batch writes to SPSdtl by id.
void OpenPanCounts(Dataset &tdPan, const PanShape &shape, int billId);

// The row events: after insert every size column and qty 0; before post a row
// with a goods code gets billID, the code cut to the book's width and (garment)
// qty as the sum of the size columns; a row without one is cancelled, with
// `info` told "未填货号！" when it held a quantity. `info` is not told while
// the dataset's controls are disabled (an import).
void SetPanRowEvents(Dataset &tdPan, const PanShape &shape, int billId, std::function<void(const QString &)> info);
// qty := the sum of the size columns of the row being edited (garment books).
void PanSumSizes(Dataset &tdPan, const PanShape &shape);
// A row being edited is posted (cancelled when that fails), then every change
// of the batch is written to SPSdtl in one transaction. On a failure nothing
// is written, the changes stay pending and the DbError reaches the caller.
void SavePanCounts(Dataset &tdPan);
// Every row of the counts deleted within the batch.
void ClearPanCounts(Dataset &tdPan);
// The sum of qty over the rows shown.
Currency PanQtySum(Dataset &tdPan);

// ---- the scanner-file import ----

// The fields of one scanner line: separated by commas, semicolons, blanks and
// tabs; a run of blanks is one separator, and blanks beside another separator
// belong to it; a field in double quotes may hold separators ("" a quote).
QStringList SplitScanLine(const QString &line);

// Decodes one barcode to a goods code and (garment books) its size column;
// `unique` says the barcode names one single piece.
using PanDecode = std::function<bool(const QString &barcode, QString &cargo, QString &sizeColumn, bool &unique)>;
// The book's decoder: ScanBarcode in garment books, the goods' own barcode
// (FindCargoByBarcode) in the others.
PanDecode PanBarcodeDecoder(TBookState &book);

struct PanScanResult {
    int posted = 0;          // lines counted
    QStringList unusable;    // "barcode,quantity" of the lines not counted
};

// Counts the scanner lines into tdPan: barcode column eBarcode (1..9),
// quantity column eQty (0: one piece a line). Each line's goods is added to
// the first counts row of that goods (code without case), else to a new row;
// the row is posted through its events. A unique barcode counts once per
// import, and only once its row posted.
PanScanResult DoPanScanImport(Dataset &tdPan, const PanShape &shape, const QStringList &lines, int eBarcode, int eQty,
                              const PanDecode &decode);

// Writes the unusable lines to "导入不成功条码.txt" in the program folder (GBK,
// CR LF, replacing it) and returns its full path. Throws FileWriteError.
QString WritePanScanFailures(const QStringList &lines);
QString PanScanFailuresMessage(int count, const QString &path);

// ---- the calculation ----

// One statement of the calculation and the names of its parameters among
// :billID, :stock (the place) and :upTo (the day).
struct PanCalcStep {
    QString sql;
    QStringList params;
};
// The statements after the bill's head was found, in order: the place's
// scratch rows and the bill's rows deleted, the counts copied into the scratch
// rows, the book stock at the end of the day added negated (read the `way`),
// and one bill row per goods (and batch date) of the scratch rows. The stock
// triggers `aside` (StockRowTriggerNames) are dropped first and made again
// last: the bill's rows move the stock by whole statements in between.
QList<PanCalcStep> SqlPanCalc(TIndustry industry, int sizes, StockAtDateWay way, const QList<StoredTrigger> &aside);
// The same result on a re-run over the bill's earlier rows, written as one net
// change: the scratch rows made again, the bill's rows that stay identical
// kept, the others replaced, and the stock moved only where the rows change.
// `plain` is true on a bill row that holds nothing the calculation does not
// write (a row it would write again as it is). For a bill whose head is at
// the place, with each key (goods, batch) in one counts row; `billUpToDay`
// when the bill is dated up to the day (its rows then in the stock at the day).
QList<PanCalcStep> SqlPanCalcChange(TIndustry industry, int sizes, StockAtDateWay way, const QList<StoredTrigger> &aside,
                                    const QString &plain, bool billUpToDay);
// The statements DoPanCalc runs for the bill by the way, inside its
// transaction: SqlPanCalcChange on a re-run, else SqlPanCalc.
QList<PanCalcStep> PanCalcSteps(DbConnection &conn, TIndustry industry, int sizes, int billId, const QString &place, const QDate &day,
                                StockAtDateWay way);
// Binds a step's parameters.
DbParams PanCalcParams(const PanCalcStep &step, int billId, const QString &place, const QDate &day);

// Books the counts of purchase bill billId at the place on the day as the
// bill's rows, all in one write transaction (a second calculation waits for
// it). False, and nothing written, when JHD holds no bill billId. A DbError
// (the engine's message) leaves the book as it was.
bool DoPanCalc(DbConnection &conn, TIndustry industry, int sizes, int billId, const QString &place, const QDate &day);

// The messages of the calculation.
QString PanNoBillMessage();
QString PanCalcQuestion(const QString &place, const QDate &day, int rows, Currency qtySum);
