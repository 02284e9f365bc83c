#include "PosMainShelf.h"

#include "DbConnection.h"
#include "StockListRead.h"
#include "TavuBasePyCode.h"

#include <QElapsedTimer>

#include <memory>

namespace {

bool isFood(TIndustry industry) { return industry == TIndustry::Food; }
bool isGarment(TIndustry industry) { return industry == TIndustry::Garment; }
// The fields are the program's own names: "SZ01" ...
bool isSizeField(const QString &f) { return f.size() == 4 && f.startsWith(QLatin1String("SZ")); }

// The key the kept stock's pages go by (a goods without a code last).
const QString kKey = QStringLiteral("ifnull(s.cargo,x'')");

void filterBy(Dataset &tdStock, std::function<bool(Dataset &)> keep)
{
    tdStock.OnFilterRecord = std::move(keep);
    if (tdStock.Filtered())
        tdStock.Refilter();
    else
        tdStock.setFiltered(true);
}

// One page in a read transaction of its own, so the shared lock ends with it.
class PageRead {
public:
    explicit PageRead(DbConnection &conn) : m_conn(conn) { m_conn.execute(QStringLiteral("BEGIN")); }
    ~PageRead()
    {
        if (m_conn.inTransaction()) {
            try {
                m_conn.execute(QStringLiteral("ROLLBACK"));
            } catch (const DbError &) {
                // the page's own error is the one reported
            }
        }
    }
    void end() { m_conn.execute(QStringLiteral("COMMIT")); }
    // Another connection's commit changes it.
    qint64 version() { return m_conn.scalar(QStringLiteral("PRAGMA data_version")).toLongLong(); }

private:
    DbConnection &m_conn;
};

// The dataset reads through the connection while the shelf is read, and holds
// its rows on its own afterwards.
struct ReadThrough {
    ReadThrough(Dataset &ds, DbConnection &conn) : m_ds(ds) { m_ds.setConnection(&conn); }
    ~ReadThrough() { m_ds.setConnection(nullptr); }
    Dataset &m_ds;
};

}  // namespace

QString SqlKeptStockOfPlace(TIndustry industry, int sizes, StockAtDateWay way, const QStringList &fields,
                            const QString &where, const QString &orderBy)
{
    QStringList cols;
    for (const QString &f : fields) {
        if (f == QLatin1String("pyCode"))
            cols << QStringLiteral("NULL AS pyCode");
        else if (f == QLatin1String("cargo") || f == QLatin1String("lotDate") || f == QLatin1String("qty") || isSizeField(f))
            cols << QStringLiteral("s.%1 AS %1").arg(f);
        else
            cols << QStringLiteral("c.%1 AS %1").arg(f);
    }
    return QStringLiteral("SELECT %1 FROM (%2) s LEFT JOIN tCargo c ON c.cargo = s.cargo%3 ORDER BY %4")
        .arg(cols.join(QStringLiteral(", ")), SqlStockAtDate(industry, sizes, StockScope::Place, way),
             where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where, orderBy);
}

void AddKeptStockField(Dataset &ds, const QString &field, int cargoLen)
{
    if (field == QLatin1String("cargo"))
        ds.addField({field, DbType::Text, cargoLen});
    else if (field == QLatin1String("lotDate"))
        ds.addField({field, DbType::Date});
    else if (field == QLatin1String("cgName"))
        ds.addField({field, DbType::Text, 30});
    else if (field == QLatin1String("unit"))
        ds.addField({field, DbType::Text, 4});
    else if (field == QLatin1String("sizeType"))
        ds.addField({field, DbType::Text, 10});
    else if (field == QLatin1String("pyCode"))
        ds.addField({field, DbType::Text, 50});
    else if (field.startsWith(QLatin1String("attr")))
        ds.addField({field, DbType::Text, 20});
    else if (isSizeField(field)) {
        DataFieldDef d(field, DbType::Integer);
        d.displayFormat = QStringLiteral("#");   // 0 shows empty
        ds.addField(d);
    } else   // qty and the prices
        ds.addField({field, DbType::Currency});
}

namespace {

QStringList shelfFields(TIndustry industry, int sizes)
{
    QStringList fields{QStringLiteral("cargo")};
    if (isFood(industry))
        fields << QStringLiteral("lotDate");
    fields << QStringLiteral("cgName") << QStringLiteral("unit") << QStringLiteral("retPrice");
    if (isGarment(industry))
        for (int k = 1; k <= sizes; ++k)
            fields << SizeColumnName(k);
    fields << QStringLiteral("qty");
    if (isGarment(industry))
        fields << QStringLiteral("sizeType");
    fields << QStringLiteral("pyCode");
    for (int k = 1; k <= 6; ++k)
        fields << QStringLiteral("attr%1").arg(k);
    return fields;
}

}  // namespace

QString SqlPosShelf(TIndustry industry, int sizes, StockAtDateWay way, bool after, bool upTo)
{
    // A page: the codes after :from, up to and including :to, as the kept stock's pages go.
    QStringList range;
    if (after)
        range << kKey + QStringLiteral(" > :from COLLATE NOCASE");
    if (upTo)
        range << kKey + QStringLiteral(" <= :to COLLATE NOCASE");
    return SqlKeptStockOfPlace(industry, sizes, way, shelfFields(industry, sizes), range.join(QStringLiteral(" AND ")),
                               kKey + QStringLiteral(" COLLATE NOCASE") + (isFood(industry) ? QStringLiteral(", s.lotDate") : QString()));
}

void DefinePosShelfFields(Dataset &tdStock, TIndustry industry, int sizes, int cargoLen)
{
    tdStock.clearFields();
    for (const QString &f : shelfFields(industry, sizes))
        AddKeptStockField(tdStock, f, cargoLen);
    tdStock.setLockType(LockType::BatchOptimistic);
}

bool ReadPosShelf(DbConnection &conn, Dataset &tdStock, const PosShelfRead &read)
{
    // Pages sized by their time from the first on: each page costs its own
    // statement runs and lock, so a 50,000-goods shelf reads in a few pages,
    // each still short for other computers' saves.
    constexpr int kFirstPageGoods = 2000, kFewestPageGoods = 200, kMostPageGoods = 1000000;
    const StockAtDateWay way = CheaperStockAtDateWay(conn, read.upTo);
    const int goods = conn.scalar(QStringLiteral("SELECT count(*) FROM tCargo")).toInt();
    // Progress in register codes passed; the last page, after the last code, is the one more.
    const int total = goods + 1;
    const int firstPage = read.sliceGoods > 0 ? read.sliceGoods : kFirstPageGoods;
    ReadThrough through(tdStock, conn);
    // A commit of another computer between two pages starts the shelf again; a
    // book that keeps changing is then read on in pages all the same: one long
    // read would hold every other computer's save (the shelf is a snapshot that
    // the next sale elsewhere outdates anyway).
    tdStock.CreateDataSet();
    // The pages' statements, prepared once each: a page ends at a register
    // code (finding it walks the register's codes, not every place's stock
    // rows); the first page has no start, the last no end.
    std::unique_ptr<DbStatement> ends[2], pages[2][2];
    auto prepared = [&](std::unique_ptr<DbStatement> &slot, auto sql) -> DbStatement & {
        if (!slot)
            slot = std::make_unique<DbStatement>(conn, sql());
        return *slot;
    };
    qint64 version = 0;
    int restarts = 0;
    int pageGoods = firstPage;
    int passed = 0;
    QVariant from;
    for (int page = 0;; ++page) {
        if (read.progress && !read.progress(std::min(passed, goods), total)) {
            tdStock.Close();
            return false;
        }
        QElapsedTimer held;
        held.start();
        PageRead tr(conn);
        const bool after = page > 0;
        DbStatement &end = prepared(ends[after], [&] {
            return QStringLiteral("SELECT cargo FROM tCargo%1 ORDER BY cargo COLLATE NOCASE LIMIT 1 OFFSET :rows")
                .arg(after ? QStringLiteral(" WHERE cargo > :from COLLATE NOCASE") : QString());
        });
        end.bind(QStringLiteral(":rows"), DbValue(pageGoods - 1));
        if (after)
            end.bind(QStringLiteral(":from"), DbValue::fromVariant(from));
        const QVariant to = end.next() ? end.value(0) : QVariant();
        end.reset();
        const bool upTo = !to.isNull();
        DbStatement &rows = prepared(pages[after][upTo], [&] { return SqlPosShelf(read.industry, read.sizes, way, after, upTo); });
        rows.bind(QStringLiteral(":stock"), read.place);
        rows.bind(QStringLiteral(":upTo"), DbValue(read.upTo));
        if (after)
            rows.bind(QStringLiteral(":from"), DbValue::fromVariant(from));
        if (upTo)
            rows.bind(QStringLiteral(":to"), DbValue::fromVariant(to));
        tdStock.AppendQuery(rows);
        // Taken after the page's reads, under their lock: the state they read.
        const qint64 v = tr.version();
        tr.end();
        if (page > 0 && v != version && restarts < StockListRead::DefaultRestarts) {
            ++restarts;
            tdStock.CreateDataSet();
            page = -1;
            version = 0;
            pageGoods = firstPage;
            passed = 0;
            from.clear();
            continue;
        }
        version = v;
        if (to.isNull())
            return !read.progress || read.progress(total, total);
        from = to;
        passed += pageGoods;
        if (read.sliceGoods <= 0)
            pageGoods = NextReadSize(pageGoods, held.nsecsElapsed() / 1e6, kFewestPageGoods, kMostPageGoods);
    }
}

void FillShelfPyCodes(Dataset &tdStock)
{
    const int cargo = tdStock.FieldByName(QStringLiteral("cargo")).index();
    const int name = tdStock.FieldByName(QStringLiteral("cgName")).index();
    const int py = tdStock.FieldByName(QStringLiteral("pyCode")).index();
    // The stored texts stay where they are while another column is set.
    QStringView lastCargo, lastName;
    QString code;
    bool first = true;
    tdStock.setStoredTexts(py, [&](int row) -> QStringView {
        const QStringView c = tdStock.storedTextAt(row, cargo);
        const QStringView n = tdStock.storedTextAt(row, name);
        if (first || c != lastCargo || n != lastName) {
            first = false;
            lastCargo = c;
            lastName = n;
            code = CargoPyCode(c, n);
        }
        return code;
    });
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
    if (row >= 0)
        return SeriesSizes(tdSize, row, sizes);
    QStringList titles;
    for (int k = 1; k <= sizes; ++k)
        titles << QStringLiteral("S%1").arg(k, 2, 10, QLatin1Char('0'));
    return titles;
}

QStringList SeriesSizes(const Dataset &tdSize, int row, int sizes)
{
    QStringList names;
    for (int k = 1; k <= sizes; ++k) {
        const DataField *f = tdSize.FindField(SizeColumnName(k));
        names << (f ? tdSize.valueAt(row, f->index()).toString() : QString());
    }
    return names;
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

void TPosShelfFilter::apply(Dataset &tdStock, const QString &field) const { FilterByTypedTerms(tdStock, field, FSFilter); }

QStringList TypedTerms(const QString &typed)
{
    const int comma = typed.indexOf(QLatin1Char(','));
    if (comma < 0)
        return typed.isEmpty() ? QStringList() : QStringList{typed};
    QStringList terms{typed.left(comma), typed.mid(comma + 1, 99)};
    terms.removeAll(QString());
    return terms;
}

void FilterByTypedTerms(Dataset &ds, const QString &field, const QString &typed)
{
    const QStringList terms = TypedTerms(typed);
    if (terms.isEmpty()) {
        ClearShelfFilter(ds);
        return;
    }
    const int f = ds.FieldByName(field).index();
    filterBy(ds, [f, terms](Dataset &d) {
        const QString v = d.Fields(f).AsString();
        for (const QString &t : terms)
            if (!v.contains(t, Qt::CaseInsensitive))
                return false;
        return true;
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
