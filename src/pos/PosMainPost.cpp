/*
 * Turns a finished cart into a sale and drives the checkout. CartRowsOf copies the cart's lines
 * without moving its cursor, and PostCartToBill writes them as the bill's detail rows in one
 * transaction. DeductShelf then applies the same lines to the in-memory shelf. RunCheckout orders
 * these steps through TCheckoutSite: ask, book, print, lower the shelf, empty the cart, tell.
 * Because the cart is cleared after every successful booking, a sale cannot be booked twice.
 */
#include "PosMainPost.h"

#include "Clock.h"
#include "Dataset.h"
#include "DbConnection.h"
#include "DbTransaction.h"
#include "TavuDBSQL.h"
#include "TavuHiddenText.h"

namespace {

QString hidden(const char *text)
{
    return HiddenTextCodec(QString::fromLatin1(text), false);
}

// The whole number of a quantity, halves to the even number.
int wholeQty(Currency qty)
{
    // After rounding to no decimals, the scaled units divide exactly: 2.5 gives 2, 3.5 gives 4 and
    // -1.5 gives -2.
    return int(qty.roundedHalfEven(0).units() / Currency::Scale);
}

// The shelf's filter is lifted while it is walked: a goods hidden by the typed
// filter is still on the shelf.
class UnfilteredShelf {
public:
    // The filter is switched back on only if it was on at the start, and the destructor restores
    // it even when the walk throws.
    explicit UnfilteredShelf(Dataset &ds) : m_ds(ds), m_filtered(ds.Filtered())
    {
        if (m_filtered)
            m_ds.setFiltered(false);
    }
    ~UnfilteredShelf()
    {
        if (m_filtered)
            m_ds.setFiltered(true);
    }

private:
    Dataset &m_ds;
    bool m_filtered;
};

// The position of the first shelf row of the goods (and batch, when `lot` is
// given); -1 when none.
int findShelfRow(const Dataset &tdStock, const QString &cargo, const QDate *lot)
{
    // The walk reads each position by its row id, so the shelf's cursor never moves; codes match
    // without regard to case. The result is 0-based.
    const int cargoField = tdStock.FieldByName(QStringLiteral("cargo")).index();
    const int lotField = lot ? tdStock.FieldByName(QStringLiteral("lotDate")).index() : -1;
    for (int pos = 0; pos < tdStock.RecordCount(); ++pos) {
        const int id = tdStock.rowIdAt(pos);
        if (tdStock.valueAt(id, cargoField).toString().compare(cargo, Qt::CaseInsensitive) != 0)
            continue;
        if (lot) {
            const QVariant v = tdStock.valueAt(id, lotField);
            // A null batch becomes an invalid date, so a line without a batch matches only a shelf
            // row without one.
            const QDate d = v.isNull() ? QDate() : v.toDate();
            if (d != *lot)
                continue;
        }
        return pos;
    }
    return -1;
}

}  // namespace

QList<TCartRow> CartRowsOf(const Dataset &tdPos)
{
    QList<TCartRow> out;
    if (!tdPos.Active())
        return out;
    // A missing field gives -1. Batch, size and discount are checked for this, and the line keeps
    // its default when the field is absent or null.
    const auto index = [&](const char *name) {
        const DataField *f = tdPos.FindField(QLatin1String(name));
        return f ? f->index() : -1;
    };
    const int cargo = index("cargo"), info = index("cgInfo"), lot = index("lotDate"), size = index("sizeIndex");
    const int qty = index("qty"), price = index("actPrice"), money = index("actMoney"), discount = index("discount");
    for (int pos = 0; pos < tdPos.RecordCount(); ++pos) {
        const int id = tdPos.rowIdAt(pos);
        TCartRow r;
        r.cargo = tdPos.valueAt(id, cargo).toString();
        r.cgInfo = tdPos.valueAt(id, info).toString();
        if (lot >= 0 && !tdPos.valueAt(id, lot).isNull())
            r.lotDate = tdPos.valueAt(id, lot).toDate();
        if (size >= 0)
            r.sizeIndex = tdPos.valueAt(id, size).toInt();
        r.qty = tdPos.valueAt(id, qty).value<Currency>();
        r.actPrice = tdPos.valueAt(id, price).value<Currency>();
        r.actMoney = tdPos.valueAt(id, money).value<Currency>();
        if (discount >= 0 && !tdPos.valueAt(id, discount).isNull())
            r.discount = tdPos.valueAt(id, discount).value<Currency>();
        out << r;
    }
    return out;
}

void PostCartToBill(DbConnection &conn, int billId, TIndustry trade, int sizes, const QList<TCartRow> &rows,
                    const QString &remark, const QString &vip)
{
    const bool food = trade == TIndustry::Food, garment = trade == TIndustry::Garment;
    // The columns depend on the trade. A garment book with 3 sizes gives billID, cargo, the 3 size
    // columns and the 7 fixed ones, 12 in all; each parameter name is its column with a leading
    // ':'.
    QStringList columns{QStringLiteral("billID"), QStringLiteral("cargo")};
    if (food)
        columns << QStringLiteral("lotDate");
    if (garment)
        for (int k = 1; k <= sizes; ++k)
            columns << SizeColumnName(k);
    columns << QStringLiteral("qty") << QStringLiteral("actPrice") << QStringLiteral("actMoney") << QStringLiteral("discount")
            << QStringLiteral("rowMark") << QStringLiteral("rowVip") << QStringLiteral("rowTime");
    QStringList names;
    for (const QString &c : columns)
        names << QLatin1Char(':') + c;

    // Nothing is committed until every row has been inserted, so a throw from the head check or
    // from any row leaves no detail rows.
    DbTransaction tx(conn);
    // Another computer may have deleted the bill since the till opened: rows
    // without their head would count in no statistic and no stock.
    if (conn.scalar(QStringLiteral("SELECT count(*) FROM XSD WHERE billID = :id"), {{QStringLiteral(":id"), billId}}).toInt() == 0)
        throw DbError(DbError::Generic, QStringLiteral("该销售单已不存在，无法入账！"));
    DbStatement st(conn, QStringLiteral("INSERT INTO XSDdtl(%1) VALUES(%2)").arg(columns.join(u", "), names.join(u", ")));
    const auto at = [&](const char *name) { return st.parameterIndex(QLatin1Char(':') + QLatin1String(name)); };
    // pLot is bound only under food, so its 0 is never used.
    const int pBill = at("billID"), pCargo = at("cargo"), pLot = food ? at("lotDate") : 0, pQty = at("qty");
    const int pPrice = at("actPrice"), pMoney = at("actMoney"), pDiscount = at("discount"), pMark = at("rowMark");
    const int pVip = at("rowVip"), pTime = at("rowTime");
    std::vector<int> pSizes;
    if (garment)
        for (int k = 1; k <= sizes; ++k)
            pSizes.push_back(st.parameterIndex(QLatin1Char(':') + SizeColumnName(k)));
    for (const TCartRow &r : rows) {
        // Every parameter is bound again for each row after the reset, so no value carries over
        // from the previous line.
        st.reset();
        st.bind(pBill, billId);
        st.bind(pCargo, r.cargo);
        if (food)
            st.bind(pLot, r.lotDate.isValid() ? DbValue(r.lotDate) : DbValue::null());
        // The line's quantity goes into its own size column and zero into the others. With 4
        // sizes, sizeIndex 2 and qty 3, the columns get 0, 3, 0, 0.
        for (int k = 1; k <= int(pSizes.size()); ++k)
            st.bind(pSizes[size_t(k - 1)], k == r.sizeIndex ? DbValue(r.qty) : DbValue(Currency()));
        st.bind(pQty, r.qty);
        st.bind(pPrice, r.actPrice);
        st.bind(pMoney, r.actMoney);
        // The column keeps two decimals.
        st.bind(pDiscount, r.discount.value_or(Currency::fromInt(1)).rounded(2));
        st.bind(pMark, remark);
        st.bind(pVip, vip);
        st.bind(pTime, Clock::now());
        st.next();
    }
    // The commit comes only after the last row, which keeps the bill all-or-nothing.
    tx.commit();
}

void DeductShelf(Dataset &tdStock, const QList<TCartRow> &rows, TIndustry trade, const Dataset &tdCargo)
{
    // An inactive shelf is left as it is.
    if (!tdStock.Active())
        return;
    const bool food = trade == TIndustry::Food, garment = trade == TIndustry::Garment;
    UnfilteredShelf unfiltered(tdStock);
    for (const TCartRow &r : rows) {
        int pos = -1;
        // A food line first looks for its own batch. If that batch is no longer on the shelf, the
        // goods' first row of any batch is lowered instead.
        if (food) {
            pos = findShelfRow(tdStock, r.cargo, &r.lotDate);
            if (pos < 0)
                pos = findShelfRow(tdStock, r.cargo, nullptr);
        } else {
            pos = findShelfRow(tdStock, r.cargo, nullptr);
        }
        // Without a shelf column for the line's size index, only qty changes.
        const DataField *sizeField = garment ? tdStock.FindField(SizeColumnName(r.sizeIndex)) : nullptr;
        if (pos >= 0) {
            // setRecNo counts from 1 while findShelfRow counts from 0.
            tdStock.setRecNo(pos + 1);
            tdStock.Edit();
            DataField &qty = tdStock.FieldByName(QStringLiteral("qty"));
            // A sale of 2 from 5 leaves 3, and a return of -1 brings 5 up to 6.
            qty.setAsCurrency(qty.AsCurrency() - r.qty);
            if (sizeField) {
                DataField &size = tdStock.FieldByName(sizeField->fieldName());
                // The size column is whole numbers, so 1.5 sold lowers it by 2.
                size.setAsInteger(size.AsInteger() - wholeQty(r.qty));
            }
            tdStock.Post();
            continue;
        }
        // Goods missing from the shelf still get a row, so their stock shows as negative: a sale
        // of 2 leaves qty -2.
        tdStock.Append();
        tdStock.FieldByName(QStringLiteral("cargo")).setAsString(r.cargo);
        if (food && r.lotDate.isValid())
            tdStock.FieldByName(QStringLiteral("lotDate")).setValue(r.lotDate);
        tdStock.FieldByName(QStringLiteral("qty")).setAsCurrency(-r.qty);
        if (sizeField)
            tdStock.FieldByName(sizeField->fieldName()).setAsInteger(-wholeQty(r.qty));
        // Name, unit and price are copied only when the register has the goods; otherwise the new
        // row has just its code and quantities.
        const int goods = tdCargo.Active() ? tdCargo.LookupRow(QStringLiteral("cargo"), r.cargo) : -1;
        if (goods >= 0) {
            for (const char *f : {"cgName", "unit"})
                tdStock.FieldByName(QLatin1String(f))
                    .setAsString(tdCargo.valueAt(goods, tdCargo.FieldByName(QLatin1String(f)).index()).toString());
            tdStock.FieldByName(QStringLiteral("retPrice"))
                .setValue(tdCargo.valueAt(goods, tdCargo.FieldByName(QStringLiteral("retPrice")).index()));
        }
        tdStock.Post();
    }
}

// ---- the sequence

namespace {

// The checkout's messages, kept hidden as the program's other built-in texts.
// "购物车里还没有货品，请先在左边货架上选择货品！"
const char kEmptyGarment[] =
    "25D752F3323D1512369F85E223EF0B3F423E07107FCB61F146E32CC4474CFD6AD744FA5AC3AF87B955F843C8381C31FA7FE33527440F3F86D41BBB43E766CE4BEC";
// "购物车里还没有商品，请先在左边货架上选择商品！"
const char kEmptyOther[] =
    "30E823A280E37ABF85CE75F213FF3BEF130F382648B1B02137F011E9789FAE9A87F52CA973FF56E83A9DA7ACDD66EB3FBBA7799BC8729B39E5084CD374D25DDD7F";
// "小票已打印。"
const char kPrinted[] = "3B261956EC34F930F75EC540AD6A93BF1E";
// "销售已入账。"
const char kPosted[] = "468DD470CAA880BA78C378BC2AD453FF5E";
// "销售已入账，小票已打印。"
const char kPostedPrinted[] = "5186DD67C3A1BB7EA52D17DF0FFF6ED878E440D222E60562D71A5CCA55F52E32F8";
// "小票没有打印出来，购物车保持原样，没有入账。"
const char kNotPrinted[] =
    "5CC1659A9050D254FE1D3DD23A05211549F050E812F50F6D83AE27FB010939CF65959EDA24011411F013122DAE56FB2E51CD77E1133A3DA691578EB9BC";
// "销售已入账，但小票没有打印出来。"
const char kPostedNotPrinted[] =
    "67ACB3112D0B25072C978D569578F623A25BCC1952B2588A60818E67F113263DD24EEC030C11E55FFA58D27296";

}  // namespace

namespace CheckoutTexts {

QString emptyCart(bool garment)
{
    return hidden(garment ? kEmptyGarment : kEmptyOther);
}
QString printed() { return hidden(kPrinted); }
QString posted() { return hidden(kPosted); }
QString postedAndPrinted() { return hidden(kPostedPrinted); }
QString notPrinted() { return hidden(kNotPrinted); }
QString postedNotPrinted() { return hidden(kPostedNotPrinted); }

}  // namespace CheckoutTexts

TCheckoutResult RunCheckout(TCheckoutSite &site, bool garment)
{
    // An empty cart stops before any dialog is shown.
    if (!site.CartHasRows()) {
        site.Inform(CheckoutTexts::emptyCart(garment));
        return TCheckoutResult::EmptyCart;
    }
    TCheckoutChoice choice = TCheckoutChoice::PostAndPrint;
    QString remark;
    if (!site.AskCheckout(choice, remark))
        return TCheckoutResult::Cancelled;
    // The rows are read once, after the dialog, and the same list is both booked and taken off the
    // shelf.
    const QList<TCartRow> rows = site.CartRows();
    const auto withReason = [](const QString &text, const TTicketOutcome &t) {
        return t.reason.isEmpty() ? text : text + QLatin1Char('\n') + t.reason;
    };

    // Print only books nothing and never lowers the shelf; the cart is emptied only when the
    // ticket printed.
    if (choice == TCheckoutChoice::PrintOnly) {
        const TTicketOutcome t = site.PrintTicket(remark);
        if (!t.printed) {
            // Nothing booked and nothing printed: the cart stays for another try.
            site.Warn(withReason(CheckoutTexts::notPrinted(), t));
            return TCheckoutResult::NotPrinted;
        }
        site.ClearCart();
        site.Inform(CheckoutTexts::printed());
        return TCheckoutResult::Printed;
    }

    // Only DbError is caught here. On it nothing was booked, so the cart and the shelf stay for
    // another try.
    try {
        site.PostRows(rows, remark);
    } catch (const DbError &e) {
        site.Warn(e.message());
        return TCheckoutResult::PostFailed;
    }
    // Booked: the shelf and the cart follow whatever the ticket does, or the
    // cart would be booked twice.
    TTicketOutcome ticket{true, {}};
    if (choice == TCheckoutChoice::PostAndPrint)
        ticket = site.PrintTicket(remark);
    // The shelf is lowered from the copied rows before the cart is emptied.
    site.LowerShelf(rows);
    site.ClearCart();
    if (choice == TCheckoutChoice::PostOnly) {
        site.Inform(CheckoutTexts::posted());
        return TCheckoutResult::Posted;
    }
    if (!ticket.printed) {
        site.Warn(withReason(CheckoutTexts::postedNotPrinted(), ticket));
        return TCheckoutResult::PostedNotPrinted;
    }
    site.Inform(CheckoutTexts::postedAndPrinted());
    return TCheckoutResult::PostedAndPrinted;
}
