/*
 * Holds the stock-taking work behind the window, in three parts. The counts part opens a bill's
 * SPSdtl rows as a batch dataset, and its row events stamp the bill, cut the code and keep qty
 * equal to the size columns. The scanner import splits each line, decodes its barcode through a
 * PanDecode and adds the quantity to the first counts row of that goods. The calculation builds an
 * ordered list of statements that rewrite the bill's JHDdtl rows as counts less the stock at the
 * day, using the place's SPStmp scratch rows and, on a re-run, the temp.panKeys table. DoPanCalc
 * runs that list inside one transaction, with the stock triggers dropped at its start and made
 * again at its end.
 */
#include "PanMainRules.h"

#include "AtomicFile.h"
#include "BookState.h"
#include "CsvText.h"
#include "Dataset.h"
#include "DbConnection.h"
#include "DbDdl.h"
#include "DbTransaction.h"
#include "ProgramDir.h"
#include "TavuBarcodeScan.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace {

// Field names shared by the row events, the import and the sums, so each is spelled once.
const QString kCargo = QStringLiteral("cargo");
const QString kQty = QStringLiteral("qty");

// Post and Cancel only matter in these two states; PanSumSizes and SavePanCounts use this to leave
// a browsing row alone.
bool editing(const Dataset &ds) { return ds.State() == DatasetState::Edit || ds.State() == DatasetState::Insert; }

// The size columns as one list with a prefix and a separator before each.
QString eachSize(const QStringList &sizes, const QString &pattern)
{
    // Each column is put into the pattern's %1, so ", %1" over columns A and B gives ", A, B". No
    // columns give an empty string, and the SQL then has no size part.
    QString out;
    for (const QString &c : sizes)
        out += pattern.arg(c);
    return out;
}

}  // namespace

QStringList PanShape::sizeColumns() const
{
    // The names run from 1 to sizes through SizeColumnName; with sizes 0 the list is empty.
    QStringList cols;
    for (int k = 1; k <= sizes; ++k)
        cols << SizeColumnName(k);
    return cols;
}

// Only garment books with more than one size get size columns: a garment book with 1 size gives 0,
// and a food book with 8 gives 0.
int PanSizeColumns(TIndustry industry, int sizes) { return industry == TIndustry::Garment && sizes > 1 ? sizes : 0; }

PanShape PanShapeOf(const TBookState &book)
{
    PanShape s;
    s.industry = book.FIndustry;
    s.sizes = PanSizeColumns(book.FIndustry, book.FSizes);
    s.cargoLen = book.FCargoLen;
    return s;
}

// lotDate appears only in food books and the size columns follow it. A garment book with two sizes
// reads "cargo, <s1>, <s2>, qty". Ordering by id keeps the rows in the order they were stored.
QString SqlPanCounts(const PanShape &shape)
{
    return QStringLiteral("SELECT id, billID, cargo%1%2, qty FROM SPSdtl WHERE billID = :billID ORDER BY id")
        .arg(shape.food() ? QStringLiteral(", lotDate") : QString(), eachSize(shape.sizeColumns(), QStringLiteral(", %1")));
}

void OpenPanCounts(Dataset &tdPan, const PanShape &shape, int billId)
{
    // Closing first lets the lock type and update table apply to a fresh open; with
    // BatchOptimistic, changes stay in memory until UpdateBatch.
    tdPan.Close();
    tdPan.setLockType(LockType::BatchOptimistic);
    tdPan.setUpdateTable(QStringLiteral("SPSdtl"), {QStringLiteral("id")});
    tdPan.Open(SqlPanCounts(shape), {{QStringLiteral(":billID"), billId}});
}

void PanSumSizes(Dataset &tdPan, const PanShape &shape)
{
    // Nothing is done in books without size columns, or when the row is only being browsed.
    if (shape.sizes == 0 || !editing(tdPan))
        return;
    // The sizes are summed as whole numbers and stored in qty as currency: sizes 3 and 2 give qty
    // 5.
    qint64 sum = 0;
    for (const QString &c : shape.sizeColumns())
        sum += tdPan.FieldByName(c).AsInteger();
    tdPan.FieldByName(kQty).setAsCurrency(Currency::fromInt(sum));
}

void SetPanRowEvents(Dataset &tdPan, const PanShape &shape, int billId, std::function<void(const QString &)> info)
{
    // New rows start at zero, not null, so addQuantity and PanSumSizes add to numbers. The shape
    // and bill id are captured by value, so the events outlive this call.
    tdPan.AfterInsert = [shape](Dataset &ds) {
        for (const QString &c : shape.sizeColumns())
            ds.FieldByName(c).setAsInteger(0);
        ds.FieldByName(kQty).setAsCurrency(Currency());
    };
    tdPan.BeforePost = [shape, billId, info](Dataset &ds) {
        DataField &cargo = ds.FieldByName(kCargo);
        // The trimmed code is only used to test for emptiness; the stored code is cut to width but
        // not trimmed.
        const QString code = cargo.AsString().trimmed();
        if (!code.isEmpty()) {
            ds.FieldByName(QStringLiteral("billID")).setAsInteger(billId);
            // A code longer than the book's width is cut: with width 20, a 25-character code keeps
            // its first 20 characters.
            if (cargo.AsString().size() > shape.cargoLen)
                cargo.setAsString(cargo.AsString().left(shape.cargoLen));
            // qty is set again from the sizes on every post, so a hand-typed qty in a size book
            // gives way to the sum.
            PanSumSizes(ds, shape);
            return;
        }
        // A row with no code is reported only when qty or any size is non-zero; an empty new row
        // is dropped quietly.
        bool holds = ds.FieldByName(kQty).AsCurrency() != Currency();
        for (const QString &c : shape.sizeColumns())
            holds = holds || ds.FieldByName(c).AsInteger() != 0;
        if (holds && info && !ds.ControlsDisabled())
            info(QStringLiteral("未填货号！"));
        // The row without a code is cancelled rather than stored.
        ds.Cancel();
    };
}

void SavePanCounts(Dataset &tdPan)
{
    // A row still being edited is posted first, so it joins the batch. If its post fails, only
    // that row's edits are thrown away and the rest of the batch is still written.
    if (editing(tdPan)) {
        try {
            tdPan.Post();
        } catch (const DbError &) {
            tdPan.Cancel();
        } catch (const StopSilently &) {
            tdPan.Cancel();
        }
    }
    tdPan.UpdateBatch();
}

void ClearPanCounts(Dataset &tdPan)
{
    // A row being edited is cancelled first, so only stored rows are left to delete.
    tdPan.Cancel();
    // Controls are disabled so the grid is not redrawn after each delete; the row events also stay
    // quiet while controls are disabled.
    tdPan.DisableControls();
    try {
        // The first row is deleted until none is left; the deletes stay pending until
        // SavePanCounts writes the batch.
        while (!tdPan.IsEmpty()) {
            tdPan.First();
            tdPan.Delete();
        }
    } catch (...) {
        // Controls are enabled again before the error is passed on, so a failed clear does not
        // leave the grid frozen.
        tdPan.EnableControls();
        throw;
    }
    tdPan.EnableControls();
}

Currency PanQtySum(Dataset &tdPan)
{
    Currency sum;
    const int qty = tdPan.FieldByName(kQty).index();
    // qty is read by row id at each position rather than by moving through the dataset; null
    // quantities add nothing.
    for (int pos = 0; pos < tdPan.RecordCount(); ++pos) {
        const QVariant v = tdPan.valueAt(tdPan.rowIdAt(pos), qty);
        if (!v.isNull())
            sum += v.value<Currency>();
    }
    return sum;
}

// ---------------------------------------------------------------- scanner lines

QStringList SplitScanLine(const QString &line)
{
    QStringList fields;
    // Only the space counts as a blank; commas, semicolons and tabs are hard separators.
    const auto isBlank = [](QChar c) { return c == u' '; };
    const auto isHard = [](QChar c) { return c == u',' || c == u';' || c == u'\t'; };
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isBlank(line[i]))
        ++i;
    // An empty or all-blank line gives no fields at all, and DoPanScanImport then skips it as too
    // short.
    if (i == n)
        return fields;
    for (;;) {
        QString field;
        // Inside quotes, separators are kept and a doubled quote gives one quote: "a,b",3 gives
        // a,b and 3. A quote with no closing quote runs to the end of the line.
        if (i < n && line[i] == u'"') {
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Anything after the closing quote up to the separator belongs to the field.
            while (i < n && !isHard(line[i]) && !isBlank(line[i]))
                field += line[i++];
        } else {
            // An unquoted field stops at the first blank or hard separator, so two hard separators
            // in a row leave an empty field between them: 12,,3 gives 12, an empty field and 3.
            while (i < n && !isHard(line[i]) && !isBlank(line[i]))
                field += line[i++];
        }
        fields << field;
        // One separator: blanks, with at most one comma, semicolon or tab among them.
        bool blanks = false, hard = false;
        // Blanks around one hard separator make a single separator: "12  ,  3" gives 12 and 3, and
        // "12 3" also gives 12 and 3.
        while (i < n && isBlank(line[i])) {
            blanks = true;
            ++i;
        }
        if (i < n && isHard(line[i])) {
            hard = true;
            ++i;
            while (i < n && isBlank(line[i]))
                ++i;
        }
        if (i >= n) {
            // Trailing blanks end the line; a trailing comma leaves an empty last field.
            if (hard)
                fields << QString();
            break;
        }
        if (!blanks && !hard)
            break;   // cannot happen: a field stops only at a separator
    }
    return fields;
}

PanDecode PanBarcodeDecoder(TBookState &book)
{
    // The decoders capture the book by reference, so the book must outlive the returned decoder.
    if (book.FIndustry == TIndustry::Garment)
        return [&book](const QString &barcode, QString &cargo, QString &sizeColumn, bool &unique) {
            unique = false;   // written only by the rule decoders
            // In garment books ScanBarcode reads the goods, the size column and the unique flag
            // from the book's barcode and size tables.
            return ScanBarcode(barcode, cargo, sizeColumn, book.tdSPBarcode, book.tdSize, unique);
        };
    return [&book](const QString &barcode, QString &cargo, QString &sizeColumn, bool &unique) {
        // In other books no size column is given and no barcode counts as unique; only the goods'
        // own barcode is looked up.
        unique = false;
        sizeColumn.clear();
        return FindCargoByBarcode(barcode, cargo, book.tdCargo);
    };
}

namespace {

// The first counts row of each goods, the code compared without case, as row ids.
QHash<QString, int> firstRows(const Dataset &tdPan)
{
    QHash<QString, int> rows;
    const int field = tdPan.FieldByName(kCargo).index();
    // The positions run backwards, so an earlier row overwrites a later one under the same folded
    // code. With "ab" at position 0 and "AB" at position 3, the id of position 0 is kept.
    for (int pos = tdPan.RecordCount() - 1; pos >= 0; --pos) {
        const int id = tdPan.rowIdAt(pos);
        rows.insert(tdPan.valueAt(id, field).toString().toCaseFolded(), id);
    }
    return rows;
}

// Adds the quantity text to the current row in edit: pieces of a size column
// in garment books (a whole number, 1 when it is none), qty elsewhere (an
// exact decimal, 1 when it is none).
void addQuantity(Dataset &tdPan, const PanShape &shape, const QString &sizeColumn, const QString &qtyText)
{
    if (shape.garment()) {
        bool ok = false;
        // Whole pieces only: "3" adds 3, while "2.5" or empty text fails toInt and adds 1.
        int pieces = qtyText.trimmed().toInt(&ok);
        if (!ok)
            pieces = 1;
        // The pieces go to the size column only when the book has sizes, the decoder named a
        // column and the dataset has that field; otherwise they go straight to qty.
        DataField *size = shape.sizes > 0 && !sizeColumn.isEmpty() ? tdPan.FindField(sizeColumn) : nullptr;
        if (size) {
            size->setAsInteger(size->AsInteger() + pieces);
            PanSumSizes(tdPan, shape);
        } else {
            DataField &qty = tdPan.FieldByName(kQty);
            qty.setAsCurrency(qty.AsCurrency() + Currency::fromInt(pieces));
        }
        return;
    }
    // Other books add an exact decimal: "1.25" adds 1.25, and text that cannot be read adds 1.
    const std::optional<Currency> parsed = Currency::parse(qtyText.trimmed());
    DataField &qty = tdPan.FieldByName(kQty);
    qty.setAsCurrency(qty.AsCurrency() + (parsed ? *parsed : Currency::fromInt(1)));
}

}  // namespace

PanScanResult DoPanScanImport(Dataset &tdPan, const PanShape &shape, const QStringList &lines, int eBarcode, int eQty,
                              const PanDecode &decode)
{
    PanScanResult r;
    QSet<QString> countedUnique;   // whole barcodes of the unique labels counted by this import
    QHash<QString, int> rowOf = firstRows(tdPan);
    // A line must reach the higher of the two columns. Shorter lines, and every line when eBarcode
    // is below 1, are skipped without being listed as unusable.
    const int needed = std::max(eBarcode, eQty);
    for (const QString &line : lines) {
        const QStringList fields = SplitScanLine(line);
        if (fields.size() < needed || eBarcode < 1)
            continue;
        const QString barcode = fields[eBarcode - 1];
        // With eQty 0 each line counts as one piece.
        const QString qtyText = eQty == 0 ? QStringLiteral("1") : fields[eQty - 1];
        const QString listed = barcode + u',' + qtyText;
        QString cargo, sizeColumn;
        bool unique = false;
        // An unknown barcode, or one that decodes to an empty code, is listed in the result
        // instead of being counted.
        if (!decode(barcode, cargo, sizeColumn, unique) || cargo.isEmpty()) {
            r.unusable << listed;
            continue;
        }
        // A unique label already counted by this import is skipped quietly; it is not listed as
        // unusable.
        if (unique && countedUnique.contains(barcode))
            continue;
        try {
            // The row remembered for the goods may no longer have a position (positionOfRow gives
            // -1); the line then appends a new row.
            const int known = rowOf.value(cargo.toCaseFolded(), -1);
            const int pos = known >= 0 ? tdPan.positionOfRow(known) : -1;
            if (pos >= 0) {
                tdPan.moveToPosition(pos);
                tdPan.Edit();
            } else {
                tdPan.Append();
                tdPan.FieldByName(kCargo).setAsString(cargo);
            }
            addQuantity(tdPan, shape, sizeColumn, qtyText);
            tdPan.Post();
            // A row still being edited after Post did not store, so it is treated like a database
            // error.
            if (editing(tdPan))
                throw DbError(DbError::Generic, QStringLiteral("行未能保存"));
        } catch (const DbError &) {
            // The failed row is cancelled so the next line starts from browse state, and the line
            // is listed.
            tdPan.Cancel();
            r.unusable << listed;
            continue;
        } catch (const StopSilently &) {
            tdPan.Cancel();
            r.unusable << listed;
            continue;
        }
        // The label is recorded only after its row posted, so a later line with the same label can
        // still count if this one failed.
        if (unique)
            countedUnique.insert(barcode);
        // An appended row becomes the row of its goods, so later lines of that goods add to it
        // instead of appending again.
        if (!rowOf.contains(cargo.toCaseFolded()))
            rowOf.insert(cargo.toCaseFolded(), tdPan.rowIdAt(tdPan.currentPos()));
        ++r.posted;
    }
    return r;
}

QString WritePanScanFailures(const QStringList &lines)
{
    // The file name is fixed, so each failed import replaces the list left by the last one.
    const QString path = JoinPath(ProgramDir::path(), QStringLiteral("导入不成功条码.txt"));
    QString why;
    // A failed write throws FileWriteError carrying the path and the reason SaveFileAtomically
    // gave.
    if (!SaveFileAtomically(path, Csv::encode(lines), &why))
        throw FileWriteError(QStringLiteral("cannot write to ") + path + QStringLiteral(": ") + why);
    return path;
}

QString PanScanFailuresMessage(int count, const QString &path)
{
    // The message gives the count of lines not imported and the full path of the file that lists
    // them.
    return QStringLiteral("共有 %1 行数据由于不能识别，未导入。未导入文本保存在文件 %2 中。").arg(count).arg(path);
}

// ---------------------------------------------------------------- the calculation

QList<PanCalcStep> SqlPanCalc(TIndustry industry, int sizes, StockAtDateWay way, const QList<StoredTrigger> &aside)
{
    // The shape is built only from the trade and the size count, because the statements need no
    // code width.
    PanShape shape;
    shape.industry = industry;
    shape.sizes = PanSizeColumns(industry, sizes);
    const QStringList sizeCols = shape.sizeColumns();
    const QString lot = shape.food() ? QStringLiteral(", lotDate") : QString();
    const QString cols = QStringLiteral("cargo") + lot + eachSize(sizeCols, QStringLiteral(", %1")) + QStringLiteral(", qty");
    // Every quantity is negated: a count of 5 and a stock of 7 give scratch rows 5 and -7, and
    // their sum of -2 becomes the bill row.
    const QString negated = QStringLiteral("cargo") + lot + eachSize(sizeCols, QStringLiteral(", 0-%1")) + QStringLiteral(", 0-qty");
    // Codes grouped without case, as the stock views group them; the row takes
    // the register's spelling when the goods is registered.
    QString sums = QStringLiteral("min(cargo) AS cargo") + lot;
    // ifnull turns a group whose values are all null into 0, not null.
    for (const QString &c : sizeCols)
        sums += QStringLiteral(", ifnull(sum(%1),0) AS %1").arg(c);
    sums += QStringLiteral(", ifnull(sum(qty),0) AS qty");
    // The registered spelling of tCargo wins; an unregistered goods keeps the smallest spelling in
    // its group.
    const QString picked = QStringLiteral("coalesce(c.cargo, g.cargo)") + (shape.food() ? QStringLiteral(", g.lotDate") : QString()) +
                           eachSize(sizeCols, QStringLiteral(", g.%1")) + QStringLiteral(", g.qty");
    const QStringList place{QStringLiteral(":stock")}, bill{QStringLiteral(":billID")};
    // The bill's rows move the stock by whole statements, not by a trigger per row.
    QList<PanCalcStep> steps;
    for (const StoredTrigger &t : aside)
        steps.append({QStringLiteral("DROP TRIGGER ") + DbDdl::quoteName(t.name), {}});
    // Only the place's scratch rows are cleared, so scratch rows of other places are left alone.
    steps.append({QStringLiteral("DELETE FROM SPStmp WHERE stock = :stock"), place});
    const auto billStock = [&](bool add) {
        // Only a statement that names :billID gets it bound.
        for (const QString &sql : SqlBillRowsStock(industry, sizes, QStringLiteral("JHD"), add))
            steps.append({sql, sql.contains(bill[0]) ? bill : QStringList()});
    };
    // This runs while the bill's old rows still exist, before the delete below removes them.
    billStock(false);
    steps.append({QStringLiteral("DELETE FROM JHDdtl WHERE billID = :billID"), bill});
    // The counts go in first, then the stock at the end of :upTo negated, and then one grouped
    // bill row per key with zero price and money.
    steps << QList<PanCalcStep>{
        {QStringLiteral("INSERT INTO SPStmp(stock, %1) SELECT :stock, %1 FROM SPSdtl WHERE billID = :billID").arg(cols),
         {QStringLiteral(":stock"), QStringLiteral(":billID")}},
        {QStringLiteral("INSERT INTO SPStmp(stock, %1) SELECT :stock, %2 FROM (%3)")
             .arg(cols, negated, SqlStockAtDate(industry, sizes, StockScope::Place, way)),
         {QStringLiteral(":stock"), QStringLiteral(":upTo")}},
        {QStringLiteral("INSERT INTO JHDdtl(billID, %1, actPrice, actMoney) SELECT :billID, %2, 0, 0 FROM "
                        "(SELECT %3 FROM SPStmp WHERE stock = :stock GROUP BY cargo COLLATE NOCASE%4) g "
                        "LEFT JOIN tCargo c ON c.cargo = g.cargo")
             .arg(cols, picked, sums, lot),
         {QStringLiteral(":billID"), QStringLiteral(":stock")}},
    };
    // The stock is moved again, now with the bill's new rows in place.
    billStock(true);
    // The dropped triggers are made again from their stored SQL, after every row change.
    for (const StoredTrigger &t : aside)
        steps.append({t.sql, {}});
    return steps;
}

QList<PanCalcStep> SqlPanCalcChange(TIndustry industry, int sizes, StockAtDateWay way, const QList<StoredTrigger> &aside,
                                    const QString &plain, bool billUpToDay)
{
    PanShape shape;
    shape.industry = industry;
    shape.sizes = PanSizeColumns(industry, sizes);
    const QStringList sizeCols = shape.sizeColumns();
    // qty is handled like one more size column in every per-quantity sum below.
    const QStringList quantities = sizeCols + QStringList{kQty};
    const QString lot = shape.food() ? QStringLiteral(", lotDate") : QString();
    const QString cols = QStringLiteral("cargo") + lot + eachSize(sizeCols, QStringLiteral(", %1")) + QStringLiteral(", qty");
    const QString keys = QStringLiteral("temp.panKeys");
    // The name of a stock row's count column: qty gives nQty.
    const auto countOf = [](const QString &c) { return QLatin1Char('n') + c.left(1).toUpper() + c.mid(1); };
    // One sort over the counts (w 1), the contributions to the stock at the
    // day (w 2) and the bill's old rows (w -1), per key: the stock at the day
    // without the bill (its old rows taken off its contributions when it is
    // dated up to the day), the new row as counts less that stock, and the
    // old rows as the stock counted them.
    QStringList counts{QStringLiteral("1 AS w"), QStringLiteral("NULL AS id"), QStringLiteral("cargo")};
    QStringList stock{QStringLiteral("2"), QStringLiteral("NULL"), QStringLiteral("cargo")};
    QStringList old{QStringLiteral("-1"), QStringLiteral("id"), QStringLiteral("cargo")};
    if (shape.food()) {
        counts << QStringLiteral("lotDate");
        stock << QStringLiteral("lotDate");
        old << QStringLiteral("lotDate");
    }
    for (const QString &c : quantities) {
        counts << QStringLiteral("%1 AS v_%1, NULL AS u_%1, NULL AS n_%1").arg(c);
        stock << QStringLiteral("NULL, %1, %2").arg(c, countOf(c));
        // The bill's old rows carry their value (v), their units in the stock's terms (u) and 1 in
        // n when the value is not null.
        old << QStringLiteral("%1, %2, (%1 IS NOT NULL)").arg(c, SqlStockUnits(c));
    }
    counts << QStringLiteral("0 AS nRows") << QStringLiteral("NULL AS plain");
    stock << QStringLiteral("nRows") << QStringLiteral("NULL");
    // Each old row carries the result of the plain test, which decides below whether it may be
    // kept.
    old << QStringLiteral("0") << QLatin1Char('(') + plain + QLatin1Char(')');
    const QString rows = QStringLiteral("SELECT %1 FROM SPSdtl WHERE billID = :billID UNION ALL SELECT %2 FROM (%3) "
                                        "UNION ALL SELECT %4 FROM JHDdtl WHERE billID = :billID")
                             .arg(counts.join(QStringLiteral(", ")), stock.join(QStringLiteral(", ")),
                                  SqlStockAtDateRows(industry, sizes, StockScope::Place, way), old.join(QStringLiteral(", ")));
    // Each row steps only the sums of its own kind.
    const QString ofCounts = QStringLiteral(" FILTER (WHERE w = 1)"), ofStock = QStringLiteral(" FILTER (WHERE w = 2)"),
                  ofOld = QStringLiteral(" FILTER (WHERE w < 0)");
    QStringList g{QStringLiteral("min(cargo) AS keyCargo"), QStringLiteral("min(cargo COLLATE NOCASE)%1 AS countCargo").arg(ofCounts),
                  QStringLiteral("min(cargo COLLATE NOCASE)%1 AS stockCargo").arg(ofStock)};
    if (shape.food())
        g << QStringLiteral("lotDate");
    // counted is a constant: 1 takes the bill's old rows off the stock sums below, and 0 leaves
    // the sums as they are.
    g << QStringLiteral("count(*)%1 AS countRows").arg(ofCounts) << QStringLiteral("coalesce(sum(nRows)%1,0) AS sRows").arg(ofStock)
      << QStringLiteral("count(*)%1 AS oldRows").arg(ofOld) << QStringLiteral("max(id) AS oldId")
      << QStringLiteral("max(cargo)%1 AS oldCargo").arg(ofOld) << QStringLiteral("max(plain) AS oldPlain")
      << (billUpToDay ? QStringLiteral("1 AS counted") : QStringLiteral("0 AS counted"));
    for (const QString &c : quantities)
        g << QStringLiteral("sum(v_%1)%2 AS cnt_%1").arg(c, ofCounts)
          << QStringLiteral("coalesce(sum(u_%1)%2,0) AS sU_%1, coalesce(sum(n_%1)%2,0) AS sN_%1").arg(c, ofStock)
          << QStringLiteral("max(v_%1)%2 AS was_%1").arg(c, ofOld)
          << QStringLiteral("CAST(total(u_%1)%2 AS INTEGER) AS old_%1, count(v_%1)%2 AS oldN_%1").arg(c, ofOld);
    // The stock at the day without the bill, read as SqlStockAtDate reads it.
    QStringList m{QStringLiteral("*"), QStringLiteral("sRows - counted * oldRows > 0 AS inStock")};
    // A key is in stock when stock rows remain after taking off the bill's own rows. The stock
    // value is negated and divided by the literal divisor, with real division for qty and
    // whole-number division for sizes.
    for (const QString &c : quantities)
        m << QStringLiteral("CASE WHEN sRows - counted * oldRows > 0 THEN 0 - (CASE WHEN sN_%1 - counted * oldN_%1 > 0 "
                            "THEN sU_%1 - counted * old_%1 END)/%2 END AS stock_%1")
                 .arg(c, c == kQty ? QStringLiteral("10000.0") : QStringLiteral("10000"));
    QStringList picked{QStringLiteral("k.keyCargo"), QStringLiteral("coalesce(c.cargo, k.newCargo) AS cargo")};
    if (shape.food())
        picked << QStringLiteral("k.lotDate");
    picked << QStringLiteral("k.newRows") << QStringLiteral("k.oldRows") << QStringLiteral("k.inStock") << QStringLiteral("k.stockCargo")
           << QStringLiteral("(k.newRows > 0 AND k.oldRows > 0 AND NOT k.inStock) AS mayBeAlone");
    // An old row is kept only when the key has a new row and exactly one old row, that old row is
    // plain, its spelling is the same byte for byte, and every quantity matches, null included.
    QString same = QStringLiteral("k.newRows > 0 AND k.oldRows = 1 AND k.oldPlain AND k.oldCargo IS coalesce(c.cargo, k.newCargo) COLLATE BINARY");
    // A key gets a new row when it was counted or is in stock; the counts' spelling comes before
    // the stock's.
    QStringList n{QStringLiteral("*"), QStringLiteral("(countRows > 0 OR inStock) AS newRows"), QStringLiteral("coalesce(countCargo, stockCargo) AS newCargo")};
    for (const QString &c : quantities) {
        // As the scratch rows sum: the count (one row a key) and the negated stock.
        n << QStringLiteral("CASE WHEN cnt_%1 IS NULL AND stock_%1 IS NULL THEN 0 ELSE coalesce(cnt_%1,0) + coalesce(stock_%1,0) END AS new_%1").arg(c);
        picked << QStringLiteral("k.new_%1 AS %1").arg(c) << QStringLiteral("k.old_") + c << QStringLiteral("k.oldN_") + c
               << QStringLiteral("k.stock_") + c;
        same += QStringLiteral(" AND k.was_%1 IS k.new_%1").arg(c);
    }
    picked << QStringLiteral("CASE WHEN %1 THEN k.oldId END AS keptId").arg(same);
    // From the inside out: the rows are grouped per key, the stock without the bill is worked out,
    // the new rows are added, and the keys are joined to the register for the spelling.
    const QString keyed = QStringLiteral("SELECT %1 FROM (SELECT %2 FROM (SELECT %3 FROM (SELECT %4 FROM (%5) GROUP BY cargo COLLATE NOCASE%6))) k "
                                         "LEFT JOIN tCargo c ON c.cargo = k.newCargo")
                              .arg(picked.join(QStringLiteral(", ")), n.join(QStringLiteral(", ")), m.join(QStringLiteral(", ")),
                                   g.join(QStringLiteral(", ")), rows, lot);
    const QStringList all{QStringLiteral(":billID"), QStringLiteral(":stock"), QStringLiteral(":upTo")};
    const QStringList place{QStringLiteral(":stock")}, bill{QStringLiteral(":billID")};
    QList<PanCalcStep> steps;
    for (const StoredTrigger &t : aside)
        steps.append({QStringLiteral("DROP TRIGGER ") + DbDdl::quoteName(t.name), {}});
    // In order: the scratch rows are rebuilt from the counts, the key table is made, the negated
    // stock is added only for keys in stock, old rows not kept are deleted, and new rows not kept
    // are inserted. Each later step reads the key table the step before it made.
    steps << QList<PanCalcStep>{
        {QStringLiteral("DELETE FROM SPStmp WHERE stock = :stock"), place},
        {QStringLiteral("INSERT INTO SPStmp(stock, %1) SELECT :stock, %1 FROM SPSdtl WHERE billID = :billID").arg(cols),
         {QStringLiteral(":stock"), QStringLiteral(":billID")}},
        {QStringLiteral("DROP TABLE IF EXISTS %1").arg(keys), {}},
        {QStringLiteral("CREATE TABLE %1 AS %2").arg(keys, keyed), all},
        {QStringLiteral("INSERT INTO SPStmp(stock, %1) SELECT :stock, stockCargo%2%3 FROM %4 WHERE inStock ORDER BY rowid")
             .arg(cols, lot, eachSize(quantities, QStringLiteral(", stock_%1")), keys),
         place},
        {QStringLiteral("DELETE FROM JHDdtl WHERE billID = :billID AND id NOT IN (SELECT keptId FROM %1 WHERE keptId IS NOT NULL)").arg(keys), bill},
        {QStringLiteral("INSERT INTO JHDdtl(billID, %1, actPrice, actMoney) SELECT :billID, %1, 0, 0 FROM %2 "
                        "WHERE newRows > 0 AND keptId IS NULL ORDER BY rowid")
             .arg(cols, keys),
         bill},
    };
    // The stock is moved from the key table, only for the rows that change.
    for (const QString &sql : SqlBillRowsStockChange(industry, sizes, QStringLiteral("JHD"), keys))
        steps.append({sql, sql.contains(bill[0]) ? bill : QStringList()});
    // The key table is dropped before the triggers return, so nothing of it outlives the
    // transaction.
    steps.append({QStringLiteral("DROP TABLE %1").arg(keys), {}});
    for (const StoredTrigger &t : aside)
        steps.append({t.sql, {}});
    return steps;
}

DbParams PanCalcParams(const PanCalcStep &step, int billId, const QString &place, const QDate &day)
{
    DbParams p;
    // Any name other than :billID and :stock gets the day, which is how :upTo is bound.
    for (const QString &name : step.params) {
        if (name == u":billID")
            p.append({name, billId});
        else if (name == u":stock")
            p.append({name, place});
        else
            p.append({name, day});
    }
    return p;
}

namespace {

// A re-run (the bill holds rows, its head at the place, each key counted
// once) goes by the net change; this gives its test of a plain bill row, or
// nothing for the full way: a column the calculation leaves out must default
// to NULL, so that a kept row equals the one an insert would write. Books
// with size columns keep the full way: there the sums per key over every
// size cost more than writing the rows again (Garment 2M, 50,000 keys, ten
// sizes: 1.4 s for the net change's sort against 1.1-1.6 s for the whole
// calculation).
QString rerunPlainTest(DbConnection &conn, TIndustry industry, int sizes, int billId, const QString &place)
{
    // Books with size columns always take the full way (an empty result).
    if (PanSizeColumns(industry, sizes) > 0)
        return {};
    const DbParams id{{QStringLiteral(":billID"), billId}};
    // A bill with no rows yet has nothing to keep, so it takes the full way.
    if (conn.scalar(QStringLiteral("SELECT 1 FROM JHDdtl WHERE billID = :billID LIMIT 1"), id).isNull())
        return {};
    // A bill whose head is at another place takes the full way; the place is compared byte for
    // byte.
    if (conn.scalar(QStringLiteral("SELECT 1 FROM JHD WHERE billID = :billID AND stock = :stock COLLATE BINARY"),
                    {id[0], {QStringLiteral(":stock"), place}})
            .isNull())
        return {};
    // A key counted twice sums its counts and the stock in one go there: left to the full way.
    const QString twice = QStringLiteral("SELECT 1 FROM SPSdtl WHERE billID = :billID GROUP BY cargo COLLATE NOCASE%1 HAVING count(*) > 1 LIMIT 1")
                              .arg(industry == TIndustry::Food ? QStringLiteral(", lotDate") : QString());
    if (!conn.scalar(twice, id).isNull())
        return {};
    // These are the columns the calculation writes itself; actPrice and actMoney are tested for 0
    // below.
    QStringList written{QStringLiteral("id"), QStringLiteral("billID"), kCargo, kQty};
    if (industry == TIndustry::Food)
        written << QStringLiteral("lotDate");
    PanShape shape;
    shape.sizes = PanSizeColumns(industry, sizes);
    written << shape.sizeColumns();
    QStringList tests{QStringLiteral("actPrice IS 0"), QStringLiteral("actMoney IS 0")};
    // Each other column of JHDdtl is read together with whether it has a default.
    DbStatement st(conn, QStringLiteral("SELECT name, dflt_value IS NOT NULL FROM pragma_table_info('JHDdtl')"));
    while (st.next()) {
        const QString name = st.value(0).toString();
        if (written.contains(name, Qt::CaseInsensitive) || name.compare(QStringLiteral("actPrice"), Qt::CaseInsensitive) == 0 ||
            name.compare(QStringLiteral("actMoney"), Qt::CaseInsensitive) == 0)
            continue;
        // A column with a default would differ from a plain insert's null, so any such column
        // sends the bill to the full way.
        if (st.value(1).toBool())
            return {};
        tests << DbDdl::quoteName(name) + QStringLiteral(" IS NULL");
    }
    // With no other columns the test is "actPrice IS 0 AND actMoney IS 0": not empty, so the net
    // change is used.
    return tests.join(QStringLiteral(" AND "));
}

}  // namespace

QList<PanCalcStep> PanCalcSteps(DbConnection &conn, TIndustry industry, int sizes, int billId, const QString &place, const QDate &day,
                                StockAtDateWay way)
{
    // The triggers are read before anything is dropped, so their SQL can be run again at the end.
    const QList<StoredTrigger> aside = StoredTriggers(conn, StockRowTriggerNames(industry, QStringLiteral("JHD")));
    const QString plain = rerunPlainTest(conn, industry, sizes, billId, place);
    // An empty test means the full way.
    if (plain.isEmpty())
        return SqlPanCalc(industry, sizes, way, aside);
    // The bill's rows are in the stock at the day when it is dated up to the day (an undated one is later).
    const bool upToDay = conn.scalar(QStringLiteral("SELECT 1 FROM JHD WHERE billID = :billID AND dateD < date(:upTo, '+1 day')"),
                                     {{QStringLiteral(":billID"), billId}, {QStringLiteral(":upTo"), day}})
                             .isValid();
    return SqlPanCalcChange(industry, sizes, way, aside, plain, upToDay);
}

bool DoPanCalc(DbConnection &conn, TIndustry industry, int sizes, int billId, const QString &place, const QDate &day)
{
    // The cache and the transaction last until the end of the call; the early return leaves
    // without commit.
    const LargeCache cache(conn);
    DbTransaction trans(conn);
    // Without the bill's head in JHD nothing runs and false is returned.
    if (conn.scalar(QStringLiteral("SELECT 1 FROM JHD WHERE billID = :billID"), {{QStringLiteral(":billID"), billId}}).isNull())
        return false;
    // Read inside the write transaction, so the counts it chose by stay true.
    const StockAtDateWay way = CheaperStockAtDateWay(conn, day);
    // Every step is run in order, with its own parameters bound from the same bill, place and day.
    for (const PanCalcStep &step : PanCalcSteps(conn, industry, sizes, billId, place, day, way))
        conn.execute(step.sql, PanCalcParams(step, billId, place, day));
    trans.commit();
    return true;
}

QString PanNoBillMessage() { return QStringLiteral("请先保存这张进货单，再执行盘点计算。"); }

QString PanCalcQuestion(const QString &place, const QDate &day, int rows, Currency qtySum)
{
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    // With rows, the question asks to confirm the total counted qty for the place and day; with
    // none, it asks whether the stock is really zero.
    if (rows > 0)
        return QStringLiteral("确定“%1”在%2这一天的全部库存数为%3，并按此计算差异存入进货单吗？").arg(place, d, qtySum.toPlainString());
    return QStringLiteral("没录入任何内容，这表明“%1”在%2这一天的库存为0，确定如此，并按此计算差异存入进货单吗？").arg(place, d);
}
