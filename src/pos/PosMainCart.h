#pragma once
// The till's cart as plain code on its dataset tdPos: the fields, the line a
// pick makes (text, price, tag price and discount), merging with an earlier
// line, the barcode scan and the arithmetic between quantity, price and amount.
// The window (PosMain) and the checkout sit on top.
#include "Currency.h"
#include "Dataset.h"

#include <QSet>
#include <QString>
#include <functional>

class TBookState;

// One pick for the cart, from the shelf, a dialog or a scan.
struct TPosPick {
    QString cargo;
    QString lotText;     // Food: the batch date as "yyyy-MM-dd", empty for none
    int sizeIndex = 1;   // Garment: the size column 1..n
    QString sizeName;    // Garment: the size's title, empty for none
    Currency qty;
    Currency price;
};

// What the confirm dialog shows and gives back (texts as typed).
struct TPosConfirm {
    QString cargo, cgName, unit, lotOrSize;
    QString priceText, qtyText;
};

// A return of goods not on the shelf, as its dialog gives it.
struct TPosReturn {
    QString cargo;
    QString lotText;     // Food, when a batch was picked
    int sizePos = -1;    // Garment: position of the picked size in the size list, -1 none
    QString sizeName;
    Currency qty;        // taken back whatever its sign
    Currency price;
};

// The till's dialogs, filled by the window that has them: the confirm of a
// shelf pick and the return of goods not on the shelf. False: cancelled.
class TPosDialogs {
public:
    virtual ~TPosDialogs() = default;
    virtual bool ConfirmPick(TPosConfirm &values) = 0;
    virtual bool ReturnGoods(TPosReturn &values) = 0;
};

// The pick after the confirm dialog: the quantity as a whole number (+1, or -1
// taking back, when it is not one), the price as typed (0 when no number).
TPosPick PickFromConfirm(const TPosPick &pick, const TPosConfirm &answer, bool add);

// a / b rounded to four decimals, half away from zero; 0 when b is 0.
Currency DivideCurrency(Currency a, Currency b);

class TPosCart {
public:
    explicit TPosCart(TBookState &book);

    Dataset tdPos;
    // "相同货品按时间列不合并": compare only with the current line.
    bool divRow = false;
    // The one-off barcodes scanned into this cart (whole barcodes).
    QSet<QString> FUniqueBarcodes;
    // Told each time the cart is created (the member discount starts anew).
    std::function<void()> OnCreated;

    // The cart's fields (made once) and an empty cart when there is none yet.
    void EnsureCart();
    bool HasRows() const { return tdPos.Active() && !tdPos.IsEmpty(); }
    // Posts a pending edit of a line; with cancelOnFailure a failing post is cancelled.
    void EndEdit(bool cancelOnFailure = false);
    // Empties the cart (its lines and the scanned one-off barcodes).
    void Clear();

    // The line to merge with becomes the current line.
    bool DoFindCartRow(const QString &cargo, const QString &lotText, int sizeIndex);
    // A shelf pick: merged into its line (a sum of 0 deletes the line; the line
    // keeps its own price) or appended with the goods' name and unit.
    void AddPick(const TPosPick &pick, const QString &cgName, const QString &unit);
    // A return of goods not on the shelf: always a new line, negative quantity.
    void AddReturn(const TPosReturn &r);

    // The line text: code, "(" batch or size ")" (other books a blank, but not
    // for a scanned line), name, "(" unit ")".
    QString MakeCgInfo(const QString &cargo, const QString &lotOrSize, const QString &cgName, const QString &unit,
                       bool blank = true) const;
    // The tag price of a goods: its setPrice, 99,999,999.99 when not above 0 or not found.
    Currency TagPrice(const QString &cargo, bool *found = nullptr) const;

    enum class Scan { Added, Unknown, Repeated };
    // A scanned barcode: garment books decode it by the size rules (a one-off
    // barcode only once), the others find the goods by its own barcode; the
    // line is merged or appended. tdStock gives a Food goods its batch.
    Scan ScanBarcode(const QString &code, const Dataset &tdStock);

private:
    void defineFields();
    void attachHandlers();
    void appendLine(const TPosPick &pick, const QString &cgInfo, bool tagPrice);
    bool findLine(const QString &cargo, const QString &lotText, int sizeIndex, bool compareLot);
    void addOne();
    QString lookupText(const QString &cargo, const char *field) const;
    void recomputeDiscount();

    TBookState &m_book;
    bool m_defined = false;
    bool m_arith = false;   // one recompute does not start another
};
