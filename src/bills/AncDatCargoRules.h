#pragma once
// The arithmetic and row rules of a goods bill's body, on plain values and on
// the body dataset, without widgets: the row's quantity, price, discount and
// amounts with their rounding, the zero values and cuts before a row is kept,
// turning quantities negative and merging rows of the same goods and price.
#include "AncDatCargoBody.h"
#include "Currency.h"

#include <QList>
#include <functional>

class Dataset;

// --- rounding ------------------------------------------------------------

// R(x, n) of exact values: x + 0.0000001 rounded to n (0..4) decimals, an exact
// half to the even neighbour. The product and the quotient are exact (128-bit)
// before R, never rounded to four decimals first.
Currency CargoRoundProduct(Currency a, Currency b, int decimals);
// b must not be 0.
Currency CargoRoundQuotient(Currency a, Currency b, int decimals);

// The discount of a price against the tag price: the ratio rounded to two
// decimals when the tag price is not 0 and the ratio lies above 0 and below
// 9.99; otherwise 0.
Currency CargoDiscount(Currency actPrice, Currency setPrice);
// A discount the user or the program sets: above 9.9 or below 0 becomes 0.
Currency CargoDiscountAccepted(Currency discount);

// --- one row ---------------------------------------------------------------

// Which value drives a row's recalculation. A user's edit drives by the column
// left (the amount drives the price, the discount drives price and amount);
// every program change lets the amount follow the price.
enum class CargoDriver { Price, Money, Discount };

struct CargoRowValues {
    QList<qint64> sizes;   // garment books: the size quantities
    Currency qty, actPrice, actMoney, discount, setPrice;
};

// The row arithmetic: in garment books qty := the sum of the sizes; then by the
// driver (tag-price parts only with shape.useSetPrice). Quantity 0 with the
// amount driving keeps the typed amount and the price.
CargoRowValues CalcCargoRow(CargoRowValues row, CargoDriver driver, const CargoBodyShape &shape);

// The same on the body's current row (in edit or insert state), through its
// fields, so their change handlers run.
CargoRowValues ReadCargoRow(const Dataset &body, const CargoBodyShape &shape);
void CalcCargoRowMoney(Dataset &body, const CargoBodyShape &shape, CargoDriver driver);

// --- before a row is kept --------------------------------------------------

// NULL data fields of the row being posted become zero values (numbers 0, texts
// empty, yes/no false; dates and the identity stay NULL).
void FillNullCargoFields(Dataset &body);
// Whether the row holds anything worth a word when it lacks a goods code: a
// quantity, a price, a remark or a size quantity.
bool CargoRowHoldsInput(const Dataset &body, const CargoBodyShape &shape);
// Whether the row holds a quantity (garment: any size, others: qty not 0).
bool CargoRowHasQty(const Dataset &body, const CargoBodyShape &shape);
// The goods code cut to the book's width; the remark to 20 characters.
void CutCargoTexts(Dataset &body, const CargoBodyShape &shape);

// --- row tools -------------------------------------------------------------

// Posts the row being edited through `post`; a post the book refuses cancels it.
void PostCargoRowOrCancel(Dataset &body, const std::function<void()> &post);

// Every row from the first: quantities and the amount negated exactly (the
// price stays); `post` posts the row (the caller's before-post rules run). The
// first row is current afterwards. The body's views are suspended meanwhile.
void NegateCargoRows(Dataset &body, const CargoBodyShape &shape, const std::function<void()> &post);

// Rows of the same goods (code without regard to case), price and, in food
// books, batch date, and in the sales bill, member, become the first such row
// with the summed quantity and sizes; its amount follows from its price (tag
// amount and discount too). Returns 0, or the failure number of the message
// CargoMergeFailureText: 1 a sum that does not fit or a post that fails, 2 the
// row to merge into is gone. `post` posts an edited row.
int MergeCargoRows(Dataset &body, const CargoBodyShape &shape, const std::function<void()> &post);
QString CargoMergeFailureText(int failure);
