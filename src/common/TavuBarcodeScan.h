#pragma once
#include <QList>
#include <QString>

#include <array>
#include <memory>

// Barcode decoding of garment books: a scanned barcode becomes a goods code and
// the size column ("SZ01" ...) of one piece, through the book's special-barcode
// list and then the barcode rules of its size series. User-interface thread only.

class BarcodeRegExp;
class Dataset;

// One barcode rule, taken from one size-series row. A cleared rule (all zero,
// no expression, no series) never applies.
struct TSizeBarcodeRule {
    char16_t divChar = 0;     // field separator; 0 = positional rule
    quint8 wholeLen = 0;      // positional: whole length; separator: number of fields
    quint8 sizePos = 0;       // 1-based position (or field) of the size code
    quint8 sizeLen = 0;       // characters (or fields) of the size code
    quint8 idlePos = 0;       // like sizePos, for the discarded part; 0 = none
    quint8 idleLen = 0;       // like sizeLen, for the discarded part; 0 = none
    QString regExp;           // expression that selects the rule; at most 200 characters
    std::array<char16_t, 10> sizeType{};  // series name, 0-padded
    // The compiled regExp; null when regExp is blank or does not compile.
    std::shared_ptr<BarcodeRegExp> compiled;
};

constexpr int BarcodeRuleCount = 20;

// The rules of the garment book opened last; filled by LoadBarcodeRules.
extern std::array<TSizeBarcodeRule, BarcodeRuleCount> BarcodeRules;

// A compiled rule expression: PCRE2 in UTF-8 mode with a match limit, so that
// no stored expression can hang the till.
class BarcodeRegExp {
public:
    // Null with *error set when the pattern does not compile.
    static std::shared_ptr<BarcodeRegExp> compile(const QString &pattern, QString *error);
    ~BarcodeRegExp();
    BarcodeRegExp(const BarcodeRegExp &) = delete;
    BarcodeRegExp &operator=(const BarcodeRegExp &) = delete;

    // Unanchored search for a non-empty match in UTF-8 text. A search that
    // reaches the match limit counts as no match.
    bool matches(const QByteArray &utf8) const;

private:
    BarcodeRegExp() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The values of one size-series row that make its rule.
struct BarcodeRuleRow {
    QString sizeType;
    QString divChar;
    int wholeLen = 0, sizePos = 0, sizeLen = 0, idlePos = 0, idleLen = 0;
    QString regExp;
};

// The rule of one row. An expression that does not compile leaves the rule
// without one (compiled null) and sets *error.
TSizeBarcodeRule MakeBarcodeRule(const BarcodeRuleRow &row, QString *error = nullptr);

// Refills BarcodeRules from the first 20 rows, in their order; the other slots
// are cleared. Each expression that does not compile is written to "Errlog.txt".
void SetBarcodeRules(const QList<BarcodeRuleRow> &rows);

// The first 10 characters of the text, 0-padded.
std::array<char16_t, 10> SizeTypeToArray(const QString &text);
// The characters that are not 0, in order.
QString SizeTypeFromArray(const std::array<char16_t, 10> &chars);

// Rebuilds BarcodeRules from the size-series dataset (rows of sysSizeType
// ordered by sizeType): the rules of its first 20 rows whose useBarcodee is
// set, from the first row on.
void LoadBarcodeRules(Dataset &sizeSet);

// Decodes a garment barcode: the special list first (fields barcode, cargo,
// sizeCol), then the rule selected by its expression, then by separator count,
// then by length. unique is written only by the rule decoders (true: the
// barcode names one single piece). Opens either dataset when it is closed.
bool ScanBarcode(const QString &barcode, QString &goodsCode, QString &sizeColumn, Dataset &specialSet,
                 Dataset &sizeSet, bool &unique);

// Decoders of one rule of BarcodeRules (index 0..19).
bool DecodeBySeparator(const QString &barcode, int rule, QString &goodsCode, Dataset &sizeSet, bool &unique,
                       QString &sizeColumn);
bool DecodeByPosition(const QString &barcode, int rule, QString &goodsCode, Dataset &sizeSet, bool &unique,
                      QString &sizeColumn);

// Food and general books: the goods whose own barcode is this one (whole value,
// case ignored, found through the set's key index among all its rows) becomes
// the current row of goodsSet when it is shown; goodsCode is its cargo.
bool FindCargoByBarcode(const QString &barcode, QString &goodsCode, Dataset &goodsSet);
