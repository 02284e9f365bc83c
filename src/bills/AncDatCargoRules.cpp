/*
 * Computes and maintains goods bill body rows: decimal rounding of products and quotients of
 * Currency values, the rule tying price, money, quantity and discount in one row, and walks over
 * the whole body that fill NULLs, negate rows or merge duplicates. Arithmetic runs in 128-bit
 * integers, so the product of two 64-bit unit counts can't overflow before rounding, and results
 * saturate back into 64-bit units. CalcCargoRowMoney reads a row with ReadCargoRow, recomputes it
 * with CalcCargoRow and writes back only changed fields. NegateCargoRows and MergeCargoRows post
 * rows through a caller-supplied callback and cancel a row whose post throws DbError.
 */
#include "AncDatCargoRules.h"

#include "Dataset.h"
#include "DbError.h"
#include "TavuDBSQL.h"

#include <limits>
#include <map>
#include <tuple>

namespace {

using i128 = __int128;

// A negative n returns 1; callers here pass 0 to 8.
i128 pow10(int n)
{
    i128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// num / den (den > 0) rounded to a whole number, an exact half to the even neighbour.
i128 divideHalfEven(i128 num, i128 den)
{
    // C++ division truncates toward zero, so a negative num leaves a negative remainder; the
    // correction turns it into floor division with 0 <= r < den. Example: -7/2 gives q=-3, r=-1,
    // corrected to q=-4, r=1; then 2r equals den and -4 is even, so -3.5 rounds to -4.
    i128 q = num / den;
    i128 r = num % den;
    if (r < 0) {   // floor
        q -= 1;
        r += den;
    }
    // Rounds up past half, or at exactly half when q is odd. Example: 5/2 stays 2, 7/2 becomes 4.
    if (2 * r > den || (2 * r == den && (q % 2 != 0)))
        q += 1;
    return q;
}

Currency fromScaled(i128 value, int decimals)
{
    // Scales from decimals places back to four-decimal units; decimals must be 0..4. Example: 123
    // at 2 decimals becomes 12300 units, i.e. 1.23.
    const i128 units = value * pow10(4 - decimals);
    // Out-of-range results saturate at the int64 limits instead of wrapping.
    if (units > std::numeric_limits<int64_t>::max())
        return Currency::fromUnits(std::numeric_limits<int64_t>::max());
    if (units < std::numeric_limits<int64_t>::min())
        return Currency::fromUnits(std::numeric_limits<int64_t>::min());
    return Currency::fromUnits(int64_t(units));
}

// Keeps the exponents 4 - decimals and 8 - n non-negative.
int clampDots(int decimals) { return decimals < 0 ? 0 : decimals > 4 ? 4 : decimals; }

const QString kQty = QStringLiteral("qty"), kPrice = QStringLiteral("actPrice"), kMoney = QStringLiteral("actMoney"),
              kDiscount = QStringLiteral("discount"), kSetPrice = QStringLiteral("setPrice"),
              kCargo = QStringLiteral("cargo"), kMark = QStringLiteral("rowMark");

// Views suspended for a walk over the rows, resumed however it ends.
struct SuspendViews {
    explicit SuspendViews(Dataset &ds) : ds(ds) { ds.DisableControls(); }
    ~SuspendViews() { ds.EnableControls(); }
    Dataset &ds;
};

// Writes only when the field is NULL or differs, so an equal value leaves the field untouched.
void setIfChanged(DataField &f, Currency v)
{
    if (f.IsNull() || f.AsCurrency() != v)
        f.setAsCurrency(v);
}

void setIfChanged(DataField &f, qint64 v)
{
    if (f.IsNull() || f.AsInteger() != v)
        f.setAsInteger(v);
}

}  // namespace

Currency CargoRoundProduct(Currency a, Currency b, int decimals)
{
    const int n = clampDots(decimals);
    // Scale 10^8; 0.0000001 is 10 there.
    const i128 p = i128(a.units()) * b.units() + 10;
    return fromScaled(divideHalfEven(p, pow10(8 - n)), n);
}

// b must be nonzero; CalcCargoRow and CargoDiscount check before calling. Example: 1 / 8 at n=2
// gives 12.5 plus the nudge, which rounds to 13, so 0.13.
Currency CargoRoundQuotient(Currency a, Currency b, int decimals)
{
    const int n = clampDots(decimals);
    // a/b + 0.0000001 = (A*10^7 + B) / (B*10^7) in units; times 10^n before rounding.
    i128 num = (i128(a.units()) * 10000000 + b.units()) * pow10(n);
    i128 den = i128(b.units()) * 10000000;
    // divideHalfEven needs a positive denominator, so both signs are flipped together.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return fromScaled(divideHalfEven(num, den), n);
}

Currency CargoDiscount(Currency actPrice, Currency setPrice)
{
    if (setPrice == Currency())
        return {};
    i128 price = actPrice.units(), tag = setPrice.units();
    if (tag < 0) {
        price = -price;
        tag = -tag;
    }
    // Zero when the price is not positive after aligning signs, or when the ratio is at least 9.99
    // (price*100 >= tag*999). Example: 8.00 over 10.00 gives 0.80.
    if (price <= 0 || price * 100 >= tag * 999)
        return {};
    return CargoRoundQuotient(actPrice, setPrice, 2);
}

Currency CargoDiscountAccepted(Currency discount)
{
    // Only discounts from 0 to 9.9 inclusive pass; anything else becomes zero.
    if (discount > *Currency::parse(QStringLiteral("9.9")) || discount < Currency())
        return {};
    return discount;
}

CargoRowValues CalcCargoRow(CargoRowValues row, CargoDriver driver, const CargoBodyShape &shape)
{
    // For garment bodies qty is always the sum of the sizes, replacing the stored value.
    if (shape.garment()) {
        qint64 sum = 0;
        for (qint64 s : row.sizes)
            sum += s;
        row.qty = Currency::fromInt(sum);
    }
    // Discount drives price = discount × setPrice, then money; Money drives price = money / qty,
    // skipped when qty is zero; every other case drives money = price × qty. Example: price 2.5,
    // qty 4, moneyDots 2 gives 10.00.
    if (driver == CargoDriver::Discount && shape.useSetPrice) {
        row.actPrice = CargoRoundProduct(row.discount, row.setPrice, shape.priceDots);
        row.actMoney = CargoRoundProduct(row.actPrice, row.qty, shape.moneyDots);
    } else if (driver == CargoDriver::Money) {
        if (row.qty != Currency()) {
            row.actPrice = CargoRoundQuotient(row.actMoney, row.qty, shape.priceDots);
            if (shape.useSetPrice)
                row.discount = CargoDiscount(row.actPrice, row.setPrice);
        }
    } else {
        row.actMoney = CargoRoundProduct(row.actPrice, row.qty, shape.moneyDots);
        if (shape.useSetPrice)
            row.discount = CargoDiscount(row.actPrice, row.setPrice);
    }
    return row;
}

CargoRowValues ReadCargoRow(const Dataset &body, const CargoBodyShape &shape)
{
    CargoRowValues v;
    // Sizes are read in column order 1..sizes; discount and setPrice stay default without set
    // prices.
    for (int k = 1; k <= shape.sizes; ++k)
        v.sizes << body.FieldByName(SizeColumnName(k)).AsInteger();
    v.qty = body.FieldByName(kQty).AsCurrency();
    v.actPrice = body.FieldByName(kPrice).AsCurrency();
    v.actMoney = body.FieldByName(kMoney).AsCurrency();
    if (shape.useSetPrice) {
        v.discount = body.FieldByName(kDiscount).AsCurrency();
        v.setPrice = body.FieldByName(kSetPrice).AsCurrency();
    }
    return v;
}

void CalcCargoRowMoney(Dataset &body, const CargoBodyShape &shape, CargoDriver driver)
{
    const CargoRowValues v = CalcCargoRow(ReadCargoRow(body, shape), driver, shape);
    // Only garment rows get qty back, since only there does CalcCargoRow change it.
    if (shape.garment())
        setIfChanged(body.FieldByName(kQty), v.qty);
    setIfChanged(body.FieldByName(kPrice), v.actPrice);
    setIfChanged(body.FieldByName(kMoney), v.actMoney);
    if (shape.useSetPrice)
        setIfChanged(body.FieldByName(kDiscount), v.discount);
}

void FillNullCargoFields(Dataset &body)
{
    for (int i = 0; i < body.FieldCount(); ++i) {
        DataField &f = body.Fields(i);
        // Only writable data fields that are NULL are touched; other kinds and read-only fields
        // keep their values.
        if (f.fieldKind() != FieldKind::Data || f.readOnly() || !f.IsNull())
            continue;
        switch (f.dataType()) {
        case DbType::Integer:
            f.setAsInteger(0);
            break;
        case DbType::Float:
            f.setAsFloat(0);
            break;
        case DbType::Currency:
        case DbType::Bcd:
            f.setAsCurrency(Currency());
            break;
        case DbType::Text:
            f.setAsString(QString());
            break;
        case DbType::Boolean:
            f.setAsBoolean(false);
            break;
        default:   // dates, blobs and the identity stay NULL
            break;
        }
    }
}

bool CargoRowHoldsInput(const Dataset &body, const CargoBodyShape &shape)
{
    // A row counts as input when qty, price or the row mark is set, or any size is nonzero.
    if (body.FieldByName(kQty).AsCurrency() != Currency() || body.FieldByName(kPrice).AsCurrency() != Currency() ||
        !body.FieldByName(kMark).AsString().isEmpty())
        return true;
    return CargoRowHasQty(body, shape);
}

bool CargoRowHasQty(const Dataset &body, const CargoBodyShape &shape)
{
    // For garments only the sizes count and the qty field is ignored; otherwise a NULL qty counts
    // as none.
    if (shape.garment()) {
        for (int k = 1; k <= shape.sizes; ++k)
            if (body.FieldByName(SizeColumnName(k)).AsInteger() != 0)
                return true;
        return false;
    }
    const DataField &qty = body.FieldByName(kQty);
    return !qty.IsNull() && qty.AsCurrency() != Currency();
}

void CutCargoTexts(Dataset &body, const CargoBodyShape &shape)
{
    DataField &cargo = body.FieldByName(kCargo);
    // Cuts cargo to the body's cargo length and rowMark to 20 characters.
    if (cargo.AsString().size() > shape.cargoLen)
        cargo.setAsString(cargo.AsString().left(shape.cargoLen));
    DataField &mark = body.FieldByName(kMark);
    if (mark.AsString().size() > 20)
        mark.setAsString(mark.AsString().left(20));
}

void PostCargoRowOrCancel(Dataset &body, const std::function<void()> &post)
{
    try {
        post();
    } catch (const DbError &) {
        body.Cancel();
    }
}

// Negates each row's sizes, qty and money in place, leaving price and discount; a garment qty is
// the sum of the negated sizes. Each row posts on its own, so a failed post cancels only that row
// and the walk goes on.
void NegateCargoRows(Dataset &body, const CargoBodyShape &shape, const std::function<void()> &post)
{
    SuspendViews suspended(body);
    for (body.First(); !body.Eof(); body.Next()) {
        body.Edit();
        qint64 sum = 0;
        for (int k = 1; k <= shape.sizes; ++k) {
            DataField &f = body.FieldByName(SizeColumnName(k));
            const qint64 v = -f.AsInteger();
            setIfChanged(f, v);
            sum += v;
        }
        DataField &qty = body.FieldByName(kQty);
        setIfChanged(qty, shape.garment() ? Currency::fromInt(sum) : -qty.AsCurrency());
        DataField &money = body.FieldByName(kMoney);
        setIfChanged(money, -money.AsCurrency());
        PostCargoRowOrCancel(body, post);
    }
    body.First();
}

int MergeCargoRows(Dataset &body, const CargoBodyShape &shape, const std::function<void()> &post)
{
    // An open edit is posted, or cancelled on DbError, before the walk moves the cursor.
    if (body.State() == DatasetState::Edit || body.State() == DatasetState::Insert)
        PostCargoRowOrCancel(body, post);
    SuspendViews suspended(body);

    using Key = std::tuple<QString, qint64, QString, QString>;
    // Rows merge when case-folded cargo, price units, lot date (food only) and rowVip (sales only)
    // all match; otherwise lot and vip stay empty and never split rows.
    auto keyOf = [&]() -> Key {
        QString lot, vip;
        if (shape.food()) {
            const DataField &f = body.FieldByName(QStringLiteral("lotDate"));
            lot = f.IsNull() ? QString() : f.AsDateTime().toString(Qt::ISODate);
        }
        if (shape.sales())
            vip = body.FieldByName(QStringLiteral("rowVip")).AsString();
        return {body.FieldByName(kCargo).AsString().toCaseFolded(), body.FieldByName(kPrice).AsCurrency().units(),
                lot, vip};
    };
    struct Removed {
        Dataset::Bookmark into;
        Currency qty;
        QList<qint64> sizes;
    };
    // Each key maps to its first row; every later duplicate records that row's bookmark with its
    // own qty and sizes, and its own bookmark for deletion.
    std::map<Key, Dataset::Bookmark> first;
    QList<Removed> removed;
    QList<Dataset::Bookmark> later;
    for (body.First(); !body.Eof(); body.Next()) {
        const Key key = keyOf();
        const auto it = first.find(key);
        if (it == first.end()) {
            first.emplace(key, body.GetBookmark());
            continue;
        }
        Removed r{it->second, body.FieldByName(kQty).AsCurrency(), {}};
        for (int k = 1; k <= shape.sizes; ++k)
            r.sizes << body.FieldByName(SizeColumnName(k)).AsInteger();
        removed << r;
        later << body.GetBookmark();
    }
    // All duplicates are deleted before any sums are written.
    for (Dataset::Bookmark b : later)
        if (body.GotoBookmark(b))
            body.Delete();

    // 0 means all merged, 1 a sum outside qint32 or unstorable qty or a failed post, 2 an
    // unreachable first row. The loop stops at the first failure while deletions already done
    // remain, hence the message asking to abandon the bill.
    int failure = 0;
    for (const Removed &r : removed) {
        if (!body.GotoBookmark(r.into)) {
            failure = 2;
            break;
        }
        body.Edit();
        bool fits = true;
        QList<qint64> sizes;
        for (int k = 1; k <= shape.sizes; ++k) {
            const qint64 v = body.FieldByName(SizeColumnName(k)).AsInteger() + r.sizes[k - 1];
            fits = fits && v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
            sizes << v;
        }
        const Currency qty = body.FieldByName(kQty).AsCurrency() + r.qty;
        fits = fits && qty.isStorable();
        if (!fits) {
            body.Cancel();
            failure = 1;
            break;
        }
        for (int k = 1; k <= shape.sizes; ++k)
            setIfChanged(body.FieldByName(SizeColumnName(k)), sizes[k - 1]);
        setIfChanged(body.FieldByName(kQty), qty);
        // Money and discount follow the kept row's price and the new qty.
        CalcCargoRowMoney(body, shape, CargoDriver::Price);
        try {
            post();
        } catch (const DbError &) {
            body.Cancel();
            failure = 1;
            break;
        }
    }
    body.First();
    return failure;
}

QString CargoMergeFailureText(int failure)
{
    // The Chinese message says the merge is incomplete, asks the user to cancel the bill's changes
    // without saving, and appends the code.
    return QStringLiteral("合并不完全，请取消本单修改，不要点保存。错误码：%1").arg(failure);
}
