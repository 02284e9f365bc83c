#pragma once
// The goods overview without a window: opening stock, purchases, transfers,
// sales, closing stock and days of stock per grouping. Two forms with the same
// rows: the series of statements over the book's stock and bill views into
// scratch TEMP tables (TQryYilCargoSeries, the reference), and the plan the
// window runs (QryYilCargoAssemble), which takes the kept stock less the rows
// from the begin date on, or the rows themselves in date slices when the
// begin date lies far back. Neither writes to the book.
#include "AncQryUnnRules.h"

class Dataset;
class DbConnection;

inline const QString QryYilCargoNoGroup = QStringLiteral("进销存一览查询，必须至少要选择一个角度！");

// The boxes of "选择角度" in creation order, captions and shown states set for the book.
QList<TQryBox> QryYilCargoGroupBoxes(const TQryUnnBoxesInput &in);

// The grouping columns of the ticked boxes, each followed by a comma, in
// their fixed order (stock, sizeType, cargo, setPrice, lotDate, attr1..attr6).
QString QryYilCargoSel(const TQryCriteria &c);
// Transfers count: the place box ticked or a place chosen.
bool QryYilPlacesMode(const TQryCriteria &c);
// Whole days from the begin to the end date (a one-day range gives 0).
int QryYilDays(const TQryCriteria &c);

// One size series of the book: its name and the names of its size columns.
struct TQryYilSizeSeries {
    QString sizeType;
    QStringList names;   // column 1 first; a missing name is empty
};
// The series of a size-series dataset (sizeType, SZ01 ...), in its order.
QList<TQryYilSizeSeries> QryYilSizeSeriesOf(Dataset &tdSize, int sizes);

struct TQryYilStatement {
    QString sql;
    DbParams params;
};

// The reference series on scratch TEMP tables tmpQC, tmpJXC and tmpSizer.
class TQryYilCargoSeries {
public:
    TQryYilCargoSeries(const TQryCriteria &c, QList<TQryYilSizeSeries> series);

    // Quantity columns by index: 0 opening, 1 purchases, 2 transfers in, 3 out, 4 sales, 5 closing.
    static QString GetQtyColName(int index);
    // Movement kinds: 0 opening, 1 purchases, 2 transfers in, 3 transfers out, 4 sales.
    TQryYilStatement DoBuildOpeningSQL(int size) const;
    QStringList DoAddQtyColumns() const;   // the column definitions added to tmpQC
    TQryYilStatement DoBuildMoveSQL(int kind, int size) const;
    QString DoBuildSumSQL() const;
    QString DoBuildClosingSQL() const;
    QStringList DoBuildAddInfoSQL() const;   // the column definitions added to tmpJXC
    QString DoBuildOndaysSQL() const;
    QString DoBuildCargoInfoSQL() const;
    // Per series: clear tmpSizer, its sizes, then tmpJXC's size names.
    QList<TQryYilStatement> DoFillSizerTable() const;
    // The result statement over tmpJXC.
    QString DoBuildResultSQL() const;
    // The condition of a kind (dates, place, goods range) and its values.
    QString GetDateCon(int kind, DbParams &params) const;
    QString DoAppendCargoCon(DbParams &params, const QString &column = QStringLiteral("cargo")) const;

    // Runs the whole series on `conn` and opens the result into `result`
    // (typed as the window's run types it). Writes TEMP tables only.
    void run(DbConnection &conn, Dataset &result) const;

    bool placesMode() const { return m_places; }
    bool sizes() const { return m_sizes; }
    QString sel() const { return m_sel; }

private:
    QString selCols() const;   // FSel without its last comma
    QString qtyType() const;
    QString sum(const QString &expr) const;   // CLNG in garment books
    QStringList keyColumns() const;
    TQryCriteria m_c;
    QList<TQryYilSizeSeries> m_series;
    QString m_sel;
    bool m_places = false, m_sizes = false, m_cargo = false, m_setPriceInfo = false;
};

// How the window's plan reads the stock: by itself (the kept stock when the
// begin date is near, the rows in slices when it lies far back), or one of
// the two forms for comparisons.
enum class TQryYilWay { Auto, Kept, Sliced };

// The window's assembly: result titles and roles, the refusal when no box is
// ticked, and the plan. `conn` on the book chooses the way.
TQryAssembly QryYilCargoAssemble(const TQryCriteria &c, DbConnection &conn, const QList<TQryYilSizeSeries> &series,
                                 TQryYilWay way = TQryYilWay::Auto);
// The result columns' types, for a dataset that reads the reference result.
QList<std::pair<QString, QString>> QryYilCargoColumnTypes(const TQryCriteria &c);
