/*
 * The till's cart: an in-memory dataset of sale lines (tdPos) whose fields depend on the book's
 * industry and tag-price setting, built on first use by EnsureCart and dropped by Clear. Shelf
 * picks, returns and barcode scans go through AddPick, AddReturn and ScanBarcode, which either
 * merge into a line that findLine leaves current or append one through appendLine. Field handlers
 * keep actMoney equal to qty times actPrice and share the m_arith flag, so one handler's write
 * does not set off the others. Posting a line whose quantity is 0 deletes it.
 */
#include "PosMainCart.h"

#include "BookState.h"
#include "Clock.h"
#include "TavuBarcodeScan.h"
#include "TavuDBSQL.h"
#include "TavuFunctions.h"

#include <algorithm>

namespace {

// TagPrice returns this when the goods is unknown or has no positive tag price. Dividing an
// ordinary price by it gives a discount of about zero.
const Currency kNoTagPrice = Currency::fromUnits(999999999900LL);   // 99,999,999.99

// The size column's number from its last two characters ("SZ03" gives 3); 1 when none.
int sizeIndexOf(const QString &column)
{
    bool ok = false;
    // A one-character name is taken whole by right(2). "SZ" or "S" fails toInt, so the index falls
    // back to 1.
    const int n = column.right(2).toInt(&ok);
    return ok ? n : 1;
}

// Post and Cancel apply only in these states, so EndEdit returns early otherwise.
bool editing(const Dataset &ds)
{
    return ds.State() == DatasetState::Edit || ds.State() == DatasetState::Insert;
}

// The batch a Food scan sells from: the goods' first shelf batch with stock
// left, so a batch sold out earlier passes to the next one; the goods' first
// batch when none has stock; null when the goods is not on the shelf. The shelf
// lists a goods' batches together, so only those rows are looked at (a scan
// must not walk a shelf of 200,000 batches).
QVariant scannedBatch(const Dataset &tdStock, const QString &cargo)
{
    // A negative row means the goods is not on the shelf.
    const int firstRow = tdStock.LookupRow(QStringLiteral("cargo"), cargo);
    if (firstRow < 0)
        return {};
    const int code = tdStock.FieldByName(QStringLiteral("cargo")).index();
    const int lot = tdStock.FieldByName(QStringLiteral("lotDate")).index();
    const int qty = tdStock.FieldByName(QStringLiteral("qty")).index();
    const int start = tdStock.positionOfRow(firstRow);
    // The start >= 0 test ends the loop at once when the row has no position in the current order.
    // The walk stops at the first row of another goods, compared without case.
    for (int pos = std::max(start, 0); start >= 0 && pos < tdStock.RecordCount(); ++pos) {
        const int id = tdStock.rowIdAt(pos);
        if (tdStock.storedTextAt(id, code).compare(cargo, Qt::CaseInsensitive) != 0)
            break;
        if (tdStock.valueAt(id, qty).value<Currency>() > Currency())
            return tdStock.valueAt(id, lot);
    }
    // Reached when no batch of the goods has stock, or the walk could not start.
    return tdStock.valueAt(firstRow, lot);
}

}  // namespace

// Divides two fixed-point amounts and keeps Scale decimals: a's units are multiplied by Scale
// first, so the quotient is already in units. A zero divisor gives 0. For example, with Scale 100,
// -2 units over 3: num is -200, q is -66 and r is -2. Since 2·2 >= 3 and the signs differ, q
// becomes -67.
Currency DivideCurrency(Currency a, Currency b)
{
    if (b.units() == 0)
        return {};
    // The 128-bit product keeps a.units() times Scale from overflowing 64 bits for large amounts.
    const __int128 num = __int128(a.units()) * Currency::Scale;
    const __int128 den = b.units();
    __int128 q = num / den;
    const __int128 r = num % den;
    // Half away from zero: compare twice the remainder with the divisor.
    if ((r < 0 ? -r : r) * 2 >= (den < 0 ? -den : den))
        q += ((num < 0) != (den < 0)) ? -1 : 1;
    return Currency::fromUnits(int64_t(q));
}

// The quantity comes from the answer only when it parses as a whole number. Otherwise it is 1 for
// an add and -1 for a take-back, so "2.5" gives 1 or -1. A price that does not parse becomes 0.
TPosPick PickFromConfirm(const TPosPick &pick, const TPosConfirm &answer, bool add)
{
    TPosPick out = pick;
    bool whole = false;
    const qlonglong q = answer.qtyText.trimmed().toLongLong(&whole);
    out.qty = whole ? Currency::fromInt(q) : Currency::fromInt(add ? 1 : -1);
    out.price = Currency::parse(answer.priceText.trimmed()).value_or(Currency());
    return out;
}

TPosCart::TPosCart(TBookState &book) : m_book(book)
{
    tdPos.setLockType(LockType::BatchOptimistic);
}

// The m_defined guard adds the fields once, even though EnsureCart creates the dataset again after
// Clear closes it. lotDate exists only for Food, sizeIndex only for Garment, and setPrice and
// discount only with FUseSetPrice.
void TPosCart::defineFields()
{
    if (m_defined)
        return;
    m_defined = true;
    tdPos.addField({QStringLiteral("cgInfo"), DbType::Text, 120});
    tdPos.addField({QStringLiteral("actPrice"), DbType::Currency});
    tdPos.addField({QStringLiteral("qty"), DbType::Currency});
    tdPos.addField({QStringLiteral("actMoney"), DbType::Currency});
    tdPos.addField({QStringLiteral("cargo"), DbType::Text, m_book.FCargoLen});
    if (m_book.FIndustry == TIndustry::Food)
        tdPos.addField({QStringLiteral("lotDate"), DbType::Date});
    if (m_book.FIndustry == TIndustry::Garment)
        tdPos.addField({QStringLiteral("sizeIndex"), DbType::Integer});
    if (m_book.FUseSetPrice) {
        tdPos.addField({QStringLiteral("setPrice"), DbType::Currency});
        tdPos.addField({QStringLiteral("discount"), DbType::Currency});
    }
}

// Runs again after Clear, because Close leaves the dataset inactive. Handlers are attached each
// time it is created, and OnCreated lets the owner react to the new dataset.
void TPosCart::EnsureCart()
{
    if (tdPos.Active())
        return;
    defineFields();
    tdPos.CreateDataSet();
    attachHandlers();
    if (OnCreated)
        OnCreated();
}

// qty and actPrice changes recompute actMoney, and an actMoney change derives actPrice as money /
// qty: money 10 with qty 4 gives price 2.5. Price and money changes also redo the discount.
// m_arith is held while one handler writes another field, so each change runs one handler only.
void TPosCart::attachHandlers()
{
    DataField &qty = tdPos.FieldByName(QStringLiteral("qty"));
    DataField &price = tdPos.FieldByName(QStringLiteral("actPrice"));
    DataField &money = tdPos.FieldByName(QStringLiteral("actMoney"));
    qty.OnChange = [this](DataField &f) {
        // An empty cart or a zero quantity leaves actMoney alone.
        if (m_arith || f.AsCurrency() == Currency() || tdPos.IsEmpty())
            return;   // a line of 0 goes when it is posted
        m_arith = true;
        tdPos.FieldByName(QStringLiteral("actMoney")).setAsCurrency(f.AsCurrency() * tdPos.FieldByName(QStringLiteral("actPrice")).AsCurrency());
        m_arith = false;
    };
    price.OnChange = [this](DataField &f) {
        if (m_arith)
            return;
        m_arith = true;
        tdPos.FieldByName(QStringLiteral("actMoney")).setAsCurrency(tdPos.FieldByName(QStringLiteral("qty")).AsCurrency() * f.AsCurrency());
        recomputeDiscount();
        m_arith = false;
    };
    money.OnChange = [this](DataField &f) {
        const Currency q = tdPos.FieldByName(QStringLiteral("qty")).AsCurrency();
        // With a quantity of 0 no price can be derived, so the typed amount stays as it is.
        if (m_arith || q == Currency())
            return;
        m_arith = true;
        tdPos.FieldByName(QStringLiteral("actPrice")).setAsCurrency(DivideCurrency(f.AsCurrency(), q));
        recomputeDiscount();
        m_arith = false;
    };
    if (m_book.FIndustry == TIndustry::Garment)
        // Posting puts the quantity into a whole-number size column.
        qty.OnSetText = [](DataField &f, const QString &text) {
            const std::optional<Currency> v = Currency::parse(text.trimmed());
            if (v && v->units() % Currency::Scale != 0) {
                ShowWarningBox(QStringLiteral("数量必须是整数！"));
                return;
            }
            f.setValue(v ? QVariant::fromValue(*v) : QVariant());
        };
    // Posting a line whose quantity is 0 removes it, so setting a line to 0 deletes it.
    tdPos.AfterPost = [](Dataset &ds) {
        if (ds.FieldByName(QStringLiteral("qty")).AsCurrency() == Currency())
            ds.Delete();
    };
}

// The discount is actPrice / setPrice clamped to [0, 1]. Price 80 on tag 100 gives 0.8, price 120
// gives 1, and a tag of 0 gives 0.
void TPosCart::recomputeDiscount()
{
    if (!m_book.FUseSetPrice)
        return;
    const Currency tag = tdPos.FieldByName(QStringLiteral("setPrice")).AsCurrency();
    Currency d = tag == Currency() ? Currency() : DivideCurrency(tdPos.FieldByName(QStringLiteral("actPrice")).AsCurrency(), tag);
    d = std::clamp(d, Currency(), Currency::fromInt(1));
    tdPos.FieldByName(QStringLiteral("discount")).setAsCurrency(d);
}

// A pending edit is posted before the cart is searched or changed. A failed post is rethrown,
// unless cancelOnFailure asks for the edit to be dropped instead.
void TPosCart::EndEdit(bool cancelOnFailure)
{
    if (!editing(tdPos))
        return;
    try {
        tdPos.Post();
    } catch (...) {
        if (!cancelOnFailure)
            throw;
        tdPos.Cancel();
    }
}

// FUniqueBarcodes is cleared with the lines, so a unique barcode can be scanned again in the next
// cart.
void TPosCart::Clear()
{
    tdPos.Close();
    FUniqueBarcodes.clear();
}

// On success the cursor rests on the matching line, and callers edit or delete the current row.
// With divRow only the current row is compared. Food with compareLot matches the goods and batch,
// and an empty lotText matches the goods' first line without a batch. Garment matches goods and
// size. Every other case matches on the goods alone, so a Food scan joins any batch line of the
// goods.
bool TPosCart::findLine(const QString &cargo, const QString &lotText, int sizeIndex, bool compareLot)
{
    if (!HasRows())
        return false;
    const TIndustry ind = m_book.FIndustry;
    auto lineText = [this] {
        const QVariant d = tdPos.FieldByName(QStringLiteral("lotDate")).value();
        return d.isNull() ? QString() : d.toDate().toString(Qt::ISODate);
    };
    if (divRow) {
        if (tdPos.FieldByName(QStringLiteral("cargo")).AsString() != cargo)
            return false;
        if (ind == TIndustry::Food && compareLot)
            return lineText() == lotText;
        if (ind == TIndustry::Garment)
            return tdPos.FieldByName(QStringLiteral("sizeIndex")).AsInteger() == sizeIndex;
        return true;
    }
    if (ind == TIndustry::Food && compareLot) {
        if (lotText.isEmpty()) {
            // A line without a batch: the first such line of the goods.
            for (tdPos.First(); !tdPos.Eof(); tdPos.Next())
                if (tdPos.FieldByName(QStringLiteral("cargo")).AsString().compare(cargo, Qt::CaseInsensitive) == 0 &&
                    tdPos.FieldByName(QStringLiteral("lotDate")).IsNull())
                    return true;
            return false;
        }
        return tdPos.Locate(QStringLiteral("cargo;lotDate"), QVariantList{cargo, QDate::fromString(lotText, Qt::ISODate)}, true);
    }
    if (ind == TIndustry::Garment)
        return tdPos.Locate(QStringLiteral("cargo;sizeIndex"), QVariantList{cargo, sizeIndex}, true);
    return tdPos.Locate(QStringLiteral("cargo"), cargo, true);
}

bool TPosCart::DoFindCartRow(const QString &cargo, const QString &lotText, int sizeIndex)
{
    return findLine(cargo, lotText, sizeIndex, true);
}

// Cargo "A01" with size "M", name "Shirt" and unit "pc" gives "A01(M)Shirt(pc)". In other
// industries blank puts a space after the code: "A01 Shirt(pc)".
QString TPosCart::MakeCgInfo(const QString &cargo, const QString &lotOrSize, const QString &cgName, const QString &unit,
                             bool blank) const
{
    QString info = cargo;
    if (m_book.FIndustry == TIndustry::Food || m_book.FIndustry == TIndustry::Garment) {
        if (!lotOrSize.isEmpty())
            info += QLatin1Char('(') + lotOrSize + QLatin1Char(')');
    } else if (blank) {
        info += QLatin1Char(' ');
    }
    if (!cgName.isEmpty())
        info += cgName;
    if (!unit.isEmpty())
        info += QLatin1Char('(') + unit + QLatin1Char(')');
    return info;
}

// found separates an unknown goods from a goods with no positive tag, since both return
// kNoTagPrice.
Currency TPosCart::TagPrice(const QString &cargo, bool *found) const
{
    const int row = m_book.tdCargo.LookupRow(QStringLiteral("cargo"), cargo);
    if (found)
        *found = row >= 0;
    if (row < 0)
        return kNoTagPrice;
    const Currency p = m_book.tdCargo.valueAt(row, m_book.tdCargo.FieldByName(QStringLiteral("setPrice")).index()).value<Currency>();
    return p > Currency() ? p : kNoTagPrice;
}

QString TPosCart::lookupText(const QString &cargo, const char *field) const
{
    return m_book.tdCargo.Lookup(QStringLiteral("cargo"), cargo, QLatin1String(field)).toString();
}

void TPosCart::appendLine(const TPosPick &pick, const QString &cgInfo, bool tagPrice)
{
    // The handlers are held off while the given qty, price and money are written. The flag is
    // cleared before Post and also when an exception leaves this method.
    m_arith = true;   // the line's values as given, no recompute on the way
    try {
        tdPos.Append();
        // Cut to the field's 120 characters.
        tdPos.FieldByName(QStringLiteral("cgInfo")).setAsString(cgInfo.left(120));
        tdPos.FieldByName(QStringLiteral("qty")).setAsCurrency(pick.qty);
        tdPos.FieldByName(QStringLiteral("actPrice")).setAsCurrency(pick.price);
        tdPos.FieldByName(QStringLiteral("actMoney")).setAsCurrency(pick.qty * pick.price);
        tdPos.FieldByName(QStringLiteral("cargo")).setAsString(pick.cargo);
        if (m_book.FIndustry == TIndustry::Food && !pick.lotText.isEmpty())
            tdPos.FieldByName(QStringLiteral("lotDate")).setValue(QDate::fromString(pick.lotText, Qt::ISODate));
        if (m_book.FIndustry == TIndustry::Garment)
            tdPos.FieldByName(QStringLiteral("sizeIndex")).setAsInteger(pick.sizeIndex);
        if (tagPrice && m_book.FUseSetPrice) {
            bool found = false;
            const Currency tag = TagPrice(pick.cargo, &found);
            // For an unknown goods the discount is 1, and kNoTagPrice is stored as its tag.
            Currency d = found ? DivideCurrency(pick.price, tag) : Currency::fromInt(1);
            d = std::clamp(d, Currency(), Currency::fromInt(1));
            tdPos.FieldByName(QStringLiteral("setPrice")).setAsCurrency(tag);
            tdPos.FieldByName(QStringLiteral("discount")).setAsCurrency(d);
        }
        m_arith = false;
        // Post fires AfterPost, so a line with a quantity of 0 is appended and then deleted at
        // once.
        tdPos.Post();
    } catch (...) {
        m_arith = false;
        throw;
    }
}

void TPosCart::AddPick(const TPosPick &pick, const QString &cgName, const QString &unit)
{
    EnsureCart();
    EndEdit();
    // A line with the same goods, batch or size takes the quantity. The pick's price is ignored,
    // and the qty handler recomputes the amount at the line's own price.
    if (DoFindCartRow(pick.cargo, pick.lotText, pick.sizeIndex)) {
        const Currency sum = tdPos.FieldByName(QStringLiteral("qty")).AsCurrency() + pick.qty;
        // A line of 2 with a pick of -2 is removed, not kept at 0.
        if (sum == Currency()) {
            tdPos.Delete();
            return;
        }
        tdPos.Edit();
        tdPos.FieldByName(QStringLiteral("qty")).setAsCurrency(sum);   // the amount at the line's own price
        tdPos.Post();
        return;
    }
    const QString lotOrSize = m_book.FIndustry == TIndustry::Food ? pick.lotText : pick.sizeName;
    appendLine(pick, MakeCgInfo(pick.cargo, lotOrSize, cgName, unit), true);
}

// A return always appends a new line and never merges. Name and unit come from the goods table,
// and an unknown goods leaves them empty.
void TPosCart::AddReturn(const TPosReturn &r)
{
    EnsureCart();
    EndEdit();
    TPosPick pick;
    pick.cargo = r.cargo;
    pick.lotText = r.lotText;
    // sizePos counts from 0 and sizeIndex from 1.
    pick.sizeIndex = r.sizePos + 1;
    pick.sizeName = r.sizeName;
    // The quantity is always made negative: 3 and -3 both give -3.
    pick.qty = r.qty < Currency() ? r.qty : -r.qty;
    pick.price = r.price;
    const QString lotOrSize = m_book.FIndustry == TIndustry::Food ? r.lotText : r.sizeName;
    appendLine(pick, MakeCgInfo(r.cargo, lotOrSize, lookupText(r.cargo, "cgName"), lookupText(r.cargo, "unit")), true);
}

void TPosCart::addOne()
{
    tdPos.Edit();
    DataField &q = tdPos.FieldByName(QStringLiteral("qty"));
    q.setAsCurrency(q.AsCurrency() + Currency::fromInt(1));
    tdPos.Post();
}

// The lambda returns the goods row, -1 when the code resolves but the goods is not in tdCargo, -2
// for an unknown code and -3 for a unique barcode already scanned since the last Clear.
TPosCart::Scan TPosCart::ScanBarcode(const QString &code, const Dataset &tdStock)
{
    TPosPick pick;
    pick.qty = Currency::fromInt(1);
    QString cgInfo;
    const int goodsRow = [&] {
        if (m_book.FIndustry == TIndustry::Garment) {
            QString sizeColumn;
            bool unique = false;
            if (!::ScanBarcode(code, pick.cargo, sizeColumn, m_book.tdSPBarcode, m_book.tdSize, unique))
                return -2;
            if (unique) {
                if (FUniqueBarcodes.contains(code))
                    return -3;
                FUniqueBarcodes.insert(code);
            }
            // The size name is read from the size-table row of the goods' sizeType. The column
            // name is used when that row or column is not found.
            pick.sizeIndex = sizeIndexOf(sizeColumn);
            const int row = m_book.tdCargo.LookupRow(QStringLiteral("cargo"), pick.cargo);
            if (row >= 0) {
                const QString series = m_book.tdCargo.valueAt(row, m_book.tdCargo.FieldByName(QStringLiteral("sizeType")).index()).toString();
                const int s = series.isEmpty() ? -1 : m_book.tdSize.LookupRow(QStringLiteral("sizeType"), series);
                const DataField *col = s >= 0 ? m_book.tdSize.FindField(sizeColumn) : nullptr;
                pick.sizeName = col ? m_book.tdSize.valueAt(s, col->index()).toString() : sizeColumn;
            }
            return row;
        }
        if (!FindCargoByBarcode(code, pick.cargo, m_book.tdCargo))
            return -2;
        const QDate today = Clock::today();
        QDate batch = today;
        if (m_book.FIndustry == TIndustry::Food) {
            const QVariant first = scannedBatch(tdStock, pick.cargo);
            if (!first.isNull())
                batch = first.toDate();
        }
        // A batch dated today or later, or no shelf batch at all, leaves the line without a batch.
        if (m_book.FIndustry == TIndustry::Food && batch < today)
            pick.lotText = batch.toString(Qt::ISODate);
        return m_book.tdCargo.LookupRow(QStringLiteral("cargo"), pick.cargo);
    }();
    if (goodsRow == -2)
        return Scan::Unknown;
    if (goodsRow == -3)
        return Scan::Repeated;
    EnsureCart();
    // A pending edit that fails to post is cancelled, so a bad typed value does not block the
    // scan.
    EndEdit(true);
    // Batches are not compared: a scan joins the goods' line.
    if (findLine(pick.cargo, QString(), pick.sizeIndex, false)) {
        addOne();
        return Scan::Added;
    }
    // The price comes from retPrice. An unknown goods gets its code as the text and no price read.
    if (goodsRow >= 0) {
        Dataset &goods = m_book.tdCargo;
        auto text = [&](const char *f) { return goods.valueAt(goodsRow, goods.FieldByName(QLatin1String(f)).index()).toString(); };
        pick.price = goods.valueAt(goodsRow, goods.FieldByName(QStringLiteral("retPrice")).index()).value<Currency>();
        cgInfo = MakeCgInfo(pick.cargo, m_book.FIndustry == TIndustry::Food ? pick.lotText : pick.sizeName, text("cgName"), text("unit"), false);
    } else {
        cgInfo = pick.cargo;
    }
    // Scanned lines get no tag price or discount.
    appendLine(pick, cgInfo, false);
    return Scan::Added;
}
