#include "PosMainShelf.h"

#include "DbConnection.h"
#include "TavuBasePyCode.h"

namespace {

bool isFood(TIndustry industry) { return industry == TIndustry::Food; }
bool isGarment(TIndustry industry) { return industry == TIndustry::Garment; }

// Slice boundaries: every sliceRows-th goods code of the place's kept stock, in
// the order the slices compare (without case).
QStringList sliceBounds(DbConnection &conn, const QString &place, int sliceRows)
{
    QStringList bounds;
    DbStatement st(conn, QStringLiteral("SELECT DISTINCT q.cargo COLLATE NOCASE FROM tStockQty q "
                                        "INNER JOIN tStockPlace p ON p.placeNo = q.placeNo "
                                        "WHERE p.stock = :stock AND q.cargo IS NOT NULL ORDER BY 1"));
    st.bind(QStringLiteral(":stock"), place);
    int n = 0;
    while (st.next())
        if (++n % sliceRows == 0)
            bounds << st.value(0).toString();
    return bounds;
}

void filterBy(Dataset &tdStock, std::function<bool(Dataset &)> keep)
{
    tdStock.OnFilterRecord = std::move(keep);
    if (tdStock.Filtered())
        tdStock.Refilter();
    else
        tdStock.setFiltered(true);
}

qint64 dataVersion(DbConnection &conn)
{
    return conn.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
}

}  // namespace

QString SqlPosShelf(TIndustry industry, int sizes, StockAtDateWay way, bool keyRange)
{
    QStringList cols{QStringLiteral("s.cargo AS cargo")};
    if (isFood(industry))
        cols << QStringLiteral("s.lotDate AS lotDate");
    cols << QStringLiteral("c.cgName AS cgName") << QStringLiteral("c.unit AS unit") << QStringLiteral("c.retPrice AS retPrice");
    if (isGarment(industry))
        for (int k = 1; k <= sizes; ++k)
            cols << QStringLiteral("s.%1 AS %1").arg(SizeColumnName(k));
    cols << QStringLiteral("s.qty AS qty");
    if (isGarment(industry))
        cols << QStringLiteral("c.sizeType AS sizeType");
    for (int k = 1; k <= 6; ++k)
        cols << QStringLiteral("c.attr%1 AS attr%1").arg(k);
    // A slice: from :lo (NULL: from the start, the rows without a code too) below :hi (NULL: to the end).
    const QString range = keyRange ? QStringLiteral(" WHERE (s.cargo COLLATE NOCASE >= :lo OR :lo IS NULL) "
                                                    "AND (s.cargo COLLATE NOCASE < :hi OR :hi IS NULL)")
                                   : QString();
    return QStringLiteral("SELECT %1 FROM (%2) s LEFT JOIN tCargo c ON c.cargo = s.cargo%3 ORDER BY s.cargo COLLATE NOCASE%4")
        .arg(cols.join(QStringLiteral(", ")), SqlStockAtDate(industry, sizes, StockScope::Place, way), range,
             isFood(industry) ? QStringLiteral(", s.lotDate") : QString());
}

void DefinePosShelfFields(Dataset &tdStock, TIndustry industry, int sizes, int cargoLen)
{
    tdStock.clearFields();
    tdStock.addField({QStringLiteral("cargo"), DbType::Text, cargoLen});
    if (isFood(industry))
        tdStock.addField({QStringLiteral("lotDate"), DbType::Date});
    tdStock.addField({QStringLiteral("cgName"), DbType::Text, 30});
    tdStock.addField({QStringLiteral("unit"), DbType::Text, 4});
    tdStock.addField({QStringLiteral("retPrice"), DbType::Currency});
    if (isGarment(industry))
        for (int k = 1; k <= sizes; ++k) {
            DataFieldDef d(SizeColumnName(k), DbType::Integer);
            d.displayFormat = QStringLiteral("#");   // 0 shows empty
            tdStock.addField(d);
        }
    tdStock.addField({QStringLiteral("qty"), DbType::Currency});
    if (isGarment(industry))
        tdStock.addField({QStringLiteral("sizeType"), DbType::Text, 10});
    tdStock.addField({QStringLiteral("pyCode"), DbType::Text, 50});
    for (int k = 1; k <= 6; ++k)
        tdStock.addField({QStringLiteral("attr%1").arg(k), DbType::Text, 20});
    tdStock.setLockType(LockType::BatchOptimistic);
}

bool ReadPosShelf(DbConnection &conn, Dataset &tdStock, const PosShelfRead &read)
{
    const QStringList bounds = sliceBounds(conn, read.place, std::max(1, read.sliceRows));
    const QString sql = SqlPosShelf(read.industry, read.sizes, CheaperStockAtDateWay(conn, read.upTo), true);
    const int total = int(bounds.size()) + 1;
    // A commit between two slices: read again; after three tries one statement.
    for (int attempt = 0; attempt < 3; ++attempt) {
        tdStock.CreateDataSet();
        const qint64 version = dataVersion(conn);
        DbStatement st(conn, sql);
        for (int i = 0; i < total; ++i) {
            if (read.progress && !read.progress(i, total)) {
                tdStock.Close();
                return false;
            }
            st.reset();
            st.bind(QStringLiteral(":stock"), read.place);
            st.bind(QStringLiteral(":upTo"), read.upTo);
            st.bind(QStringLiteral(":lo"), i == 0 ? DbValue() : DbValue(bounds[i - 1]));
            st.bind(QStringLiteral(":hi"), i == total - 1 ? DbValue() : DbValue(bounds[i]));
            tdStock.AppendRows(st);
        }
        if (dataVersion(conn) == version)
            return !read.progress || read.progress(total, total);
    }
    tdStock.CreateDataSet();
    DbStatement whole(conn, SqlPosShelf(read.industry, read.sizes, CheaperStockAtDateWay(conn, read.upTo), false));
    whole.bind(QStringLiteral(":stock"), read.place);
    whole.bind(QStringLiteral(":upTo"), read.upTo);
    tdStock.AppendRows(whole);
    return !read.progress || read.progress(total, total);
}

void FillShelfPyCodes(Dataset &tdStock)
{
    const int cargo = tdStock.FieldByName(QStringLiteral("cargo")).index();
    const int name = tdStock.FieldByName(QStringLiteral("cgName")).index();
    const int py = tdStock.FieldByName(QStringLiteral("pyCode")).index();
    QString lastCargo, lastName, code;
    bool any = false;
    // Row by row as the current row, so that each stored value finds its row at once.
    for (tdStock.First(); !tdStock.Eof(); tdStock.Next()) {
        const int row = tdStock.rowIdAt(tdStock.currentPos());
        const QString c = tdStock.valueAt(row, cargo).toString();
        const QString n = tdStock.valueAt(row, name).toString();
        if (!any || c != lastCargo || n != lastName) {
            code = CargoPyCode(c, n);
            lastCargo = c;
            lastName = n;
            any = true;
        }
        tdStock.setStoredValue(row, py, code);
    }
    tdStock.First();
}

void HideOldLotDates(Dataset &tdStock)
{
    DataField *lot = tdStock.FindField(QStringLiteral("lotDate"));
    if (!lot)
        return;
    lot->OnGetText = [](DataField &f, QString &text, bool) {
        const QVariant v = f.value();
        if (!v.isNull() && v.toDate().year() <= 1900)
            text.clear();
    };
}

QStringList ShelfSizeTitles(const Dataset &tdSize, const QString &sizeType, int sizes)
{
    const int row = sizeType.isEmpty() ? -1 : tdSize.LookupRow(QStringLiteral("sizeType"), sizeType);
    QStringList titles;
    for (int k = 1; k <= sizes; ++k) {
        const DataField *f = row >= 0 ? tdSize.FindField(SizeColumnName(k)) : nullptr;
        titles << (f ? tdSize.valueAt(row, f->index()).toString() : QStringLiteral("S%1").arg(k, 2, 10, QLatin1Char('0')));
    }
    return titles;
}

TPosShelfFilter::Key TPosShelfFilter::kindOf(QChar c)
{
    switch (c.unicode()) {
    case '+': return Key::Add;
    case '-': return Key::TakeBack;
    case '\r': return Key::Enter;
    case ' ': return Key::Clear;
    case ',': return Key::Comma;
    case '\b': return Key::Text;
    default:
        return c.unicode() >= 46 && c.unicode() <= 122 ? Key::Text : Key::None;
    }
}

void TPosShelfFilter::typed(QChar c)
{
    if (c == QLatin1Char('\b'))
        FSFilter.chop(1);
    else
        FSFilter += c;
}

bool TPosShelfFilter::comma()
{
    if (FSFilter.isEmpty())
        return false;
    FSFilter += QLatin1Char(',');
    return true;
}

void TPosShelfFilter::apply(Dataset &tdStock, const QString &field) const
{
    if (FSFilter.isEmpty()) {
        ClearShelfFilter(tdStock);
        return;
    }
    const int comma = FSFilter.indexOf(QLatin1Char(','));
    const QString first = comma < 0 ? FSFilter : FSFilter.left(comma);
    const QString second = comma < 0 ? QString() : FSFilter.mid(comma + 1, 99);
    const int f = tdStock.FieldByName(field).index();
    filterBy(tdStock, [f, first, second](Dataset &ds) {
        const QString v = ds.Fields(f).AsString();
        return v.contains(first, Qt::CaseInsensitive) && (second.isEmpty() || v.contains(second, Qt::CaseInsensitive));
    });
}

void FilterShelfContains(Dataset &tdStock, const QString &field, const QString &text)
{
    // One part: a "," in a name is matched as itself.
    const int f = tdStock.FieldByName(field).index();
    filterBy(tdStock, [f, text](Dataset &ds) { return ds.Fields(f).AsString().contains(text, Qt::CaseInsensitive); });
}

void ClearShelfFilter(Dataset &tdStock)
{
    tdStock.setFiltered(false);
    tdStock.OnFilterRecord = nullptr;
}
