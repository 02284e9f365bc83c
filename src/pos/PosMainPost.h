#pragma once
// Checkout at the till as plain code: the cart's lines booked into the sales
// bill in one transaction, the shelf lowered in memory, and the checkout's
// sequence (ask, book, print, lower the shelf, empty the cart, tell) over an
// interface the window fills.
#include "Currency.h"
#include "TavuConsts.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Dataset;
class DbConnection;

// One cart line as checkout reads it.
struct TCartRow {
    QString cargo;
    QString cgInfo;
    QDate lotDate;        // Food: invalid for none
    int sizeIndex = 0;    // Garment: the size column 1..n
    Currency qty, actPrice, actMoney;
    std::optional<Currency> discount;   // none for a line without one (a scanned line)
};

// The cart's lines in cart order; the cart's cursor stays where it is.
QList<TCartRow> CartRowsOf(const Dataset &tdPos);

// Books the rows as detail rows of the sales bill `billId` (XSDdtl) in one
// transaction: every row or none. The bill's head must still be there. Every
// row carries the remark, the member number and the time it was written.
// Throws DbError (the head gone: "该销售单已不存在，无法入账！").
void PostCartToBill(DbConnection &conn, int billId, TIndustry trade, int sizes, const QList<TCartRow> &rows,
                    const QString &remark, const QString &vip);

// Lowers the shelf in memory by the rows (a negative quantity raises it); a
// goods not on the shelf gets a row of its own, negative, named from tdCargo.
void DeductShelf(Dataset &tdStock, const QList<TCartRow> &rows, TIndustry trade, const Dataset &tdCargo);

enum class TCheckoutChoice { PostAndPrint, PostOnly, PrintOnly };

// What printing the ticket came to.
struct TTicketOutcome {
    bool printed = false;
    QString reason;   // why not, when known
};

// What the checkout sequence needs from the window it runs in.
class TCheckoutSite {
public:
    virtual ~TCheckoutSite() = default;
    virtual bool CartHasRows() const = 0;
    // The checkout dialog with the amount due; false: cancelled.
    virtual bool AskCheckout(TCheckoutChoice &choice, QString &remark) = 0;
    virtual QList<TCartRow> CartRows() const = 0;
    // DoPostToBill; throws DbError with nothing booked.
    virtual void PostRows(const QList<TCartRow> &rows, const QString &remark) = 0;
    virtual TTicketOutcome PrintTicket(const QString &remark) = 0;
    virtual void LowerShelf(const QList<TCartRow> &rows) = 0;
    virtual void ClearCart() = 0;
    virtual void Inform(const QString &text) = 0;
    virtual void Warn(const QString &text) = 0;
};

enum class TCheckoutResult { EmptyCart, Cancelled, PostFailed, Posted, PostedAndPrinted, PostedNotPrinted, Printed, NotPrinted };

// "确定 F8": the cart booked once or not at all; once booked the shelf is
// lowered and the cart emptied whatever the ticket does.
TCheckoutResult RunCheckout(TCheckoutSite &site, bool garment);

// The checkout's own messages (kept hidden in the program).
namespace CheckoutTexts {
QString emptyCart(bool garment);
QString printed();
QString posted();
QString postedAndPrinted();
QString notPrinted();
QString postedNotPrinted();
}  // namespace CheckoutTexts
