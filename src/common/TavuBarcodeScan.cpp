#include "TavuBarcodeScan.h"

#include "TavuFunctions.h"

#include "Dataset.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

std::array<TSizeBarcodeRule, BarcodeRuleCount> BarcodeRules;

namespace {

// Marks of the decoders: a removed position of the goods code, and the place
// of one separator kept between goods-code text before and after the size part.
constexpr QChar Mark = u'`';
constexpr QChar Placeholder = u'?';

constexpr int RegExpMaxChars = 200;
// Enough for any sane expression over a barcode; a runaway backtracking one
// gives up in well under a millisecond.
constexpr uint32_t MatchLimit = 100000;
constexpr uint32_t DepthLimit = 5000;

bool isPrintableAscii(char16_t c)
{
    return c >= 32 && c <= 126;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The first max characters (code points), never half a surrogate pair.
QString leftChars(const QString &text, int max)
{
    qsizetype i = 0;
    for (int n = 0; i < text.size() && n < max; ++n)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

// The decoders' own marks cannot be told from the barcode's characters.
bool holdsMarks(const QString &barcode)
{
    return barcode.contains(Mark) || barcode.contains(Placeholder);
}

// The size column of the rule's series whose barcode code is this size code:
// the first "BC.." field that equals it, case ignored, named with "SZ" in place
// of "BC". An empty code names no size.
bool findSizeColumn(Dataset &sizeSet, const TSizeBarcodeRule &rule, const QString &code, QString &sizeColumn)
{
    if (code.isEmpty() || !sizeSet.Locate(QStringLiteral("sizeType"), SizeTypeFromArray(rule.sizeType)))
        return false;
    const int n = sizeSet.FieldCount();
    for (int i = 0; i < n; ++i) {
        const DataField &f = sizeSet.Fields(i);
        const QString name = f.fieldName();
        if (name.startsWith(QLatin1String("BC"), Qt::CaseInsensitive)
            && f.AsString().compare(code, Qt::CaseInsensitive) == 0) {
            sizeColumn = QLatin1String("SZ") + name.mid(2);
            return true;
        }
    }
    return false;
}

void openWhenClosed(Dataset &ds)
{
    if (!ds.Active())
        ds.Open();
}

// Walks the fields of a separator barcode from field firstField on, marking in
// goods each position of the part and returning its text: the fields through
// the separator that ends the last of fieldCount fields.
QString markFields(const QString &barcode, QChar d, int firstField, int fieldCount, QString &goods)
{
    int field = 1;
    int separators = 0;
    bool inside = firstField == 1;
    QString part;
    for (qsizetype p = 0; p < barcode.size(); ++p) {
        const QChar c = barcode.at(p);
        if (inside) {
            goods[p] = Mark;
            part += c;
        }
        if (c == d) {
            if (inside)
                ++separators;
            else
                ++field;
            if (firstField <= field)
                inside = true;
            if (fieldCount <= separators)
                break;
        }
    }
    return part;
}

bool allDigits(const QString &text)
{
    for (QChar c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// Removes the marks of a separator barcode's goods code and keeps one separator
// where the size part stood between two pieces of goods-code text.
QString cleanSeparatorCode(QString goods, QChar d, qsizetype firstMark)
{
    if (firstMark >= 0) {
        for (qsizetype p = firstMark + 1; p < goods.size(); ++p) {
            if (goods.at(p) != Mark && goods.at(p) != d) {
                goods[firstMark] = Placeholder;
                break;
            }
        }
    }
    const QString mark(Mark), twoMarks = mark + mark;
    while (goods.contains(twoMarks))
        goods.replace(twoMarks, mark);
    goods.replace(mark + d, mark);
    goods.replace(d + mark, mark);
    goods.remove(Mark);
    goods.replace(Placeholder, d);
    goods.replace(QString(2, d), QString(d));
    return goods;
}

}  // namespace

struct BarcodeRegExp::Impl {
    pcre2_code *code = nullptr;
    pcre2_match_context *context = nullptr;
    pcre2_match_data *data = nullptr;
};

std::shared_ptr<BarcodeRegExp> BarcodeRegExp::compile(const QString &pattern, QString *error)
{
    const QByteArray utf8 = pattern.toUtf8();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), utf8.size(),
                                     PCRE2_UTF, &errorCode, &errorOffset, nullptr);
    if (!code) {
        if (error) {
            PCRE2_UCHAR text[256];
            pcre2_get_error_message(errorCode, text, sizeof text);
            *error = QString::fromUtf8(reinterpret_cast<const char *>(text))
                + QStringLiteral("（第 %1 字节）").arg(errorOffset);
        }
        return nullptr;
    }
    // Without JIT support the interpreter runs, under the same limits.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    std::shared_ptr<BarcodeRegExp> re(new BarcodeRegExp);
    re->d = std::make_unique<Impl>();
    re->d->code = code;
    re->d->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(re->d->context, MatchLimit);
    pcre2_set_depth_limit(re->d->context, DepthLimit);
    re->d->data = pcre2_match_data_create_from_pattern(code, nullptr);
    return re;
}

BarcodeRegExp::~BarcodeRegExp()
{
    if (!d)
        return;
    pcre2_match_data_free(d->data);
    pcre2_match_context_free(d->context);
    pcre2_code_free(d->code);
}

bool BarcodeRegExp::matches(const QByteArray &utf8) const
{
    const int rc = pcre2_match(d->code, reinterpret_cast<PCRE2_SPTR>(utf8.constData()), utf8.size(), 0,
                               PCRE2_NOTEMPTY, d->data, d->context);
    return rc >= 0;
}

std::array<char16_t, 10> SizeTypeToArray(const QString &text)
{
    std::array<char16_t, 10> out{};
    for (qsizetype i = 0; i < text.size() && i < qsizetype(out.size()); ++i)
        out[i] = text.at(i).unicode();
    return out;
}

QString SizeTypeFromArray(const std::array<char16_t, 10> &chars)
{
    QString out;
    for (char16_t c : chars)
        if (c != 0)
            out += QChar(c);
    return out;
}

TSizeBarcodeRule MakeBarcodeRule(const BarcodeRuleRow &row, QString *error)
{
    TSizeBarcodeRule rule;
    rule.sizeType = SizeTypeToArray(row.sizeType);
    rule.divChar = row.divChar.isEmpty() ? 0 : row.divChar.at(0).unicode();
    rule.wholeLen = quint8(row.wholeLen);
    rule.sizePos = quint8(row.sizePos);
    rule.sizeLen = quint8(row.sizeLen);
    rule.idlePos = quint8(row.idlePos);
    rule.idleLen = quint8(row.idleLen);
    rule.regExp = leftChars(row.regExp, RegExpMaxChars);
    if (!rule.regExp.trimmed().isEmpty())
        rule.compiled = BarcodeRegExp::compile(rule.regExp, error);
    return rule;
}

void SetBarcodeRules(const QList<BarcodeRuleRow> &rows)
{
    for (int slot = 0; slot < BarcodeRuleCount; ++slot) {
        if (slot >= rows.size()) {
            BarcodeRules[slot] = TSizeBarcodeRule();
            continue;
        }
        QString error;
        BarcodeRules[slot] = MakeBarcodeRule(rows.at(slot), &error);
        if (!error.isEmpty())
            AppendErrLog(QStringLiteral("尺码类型“%1”的条码正则表达式“%2”无法使用，已跳过：%3")
                             .arg(rows.at(slot).sizeType, BarcodeRules[slot].regExp, error));
    }
}

bool DecodeByPosition(const QString &barcode, int rule, QString &goodsCode,
                      Dataset &sizeSet, bool &unique, QString &sizeColumn)
{
    if (holdsMarks(barcode))
        return false;
    const TSizeBarcodeRule &r = BarcodeRules.at(rule);
    const qsizetype len = barcode.size();
    QString goods = barcode;
    QString code;
    for (int p = r.sizePos; p < r.sizePos + r.sizeLen; ++p) {
        if (p >= 1 && p <= len) {
            code += barcode.at(p - 1);
            goods[p - 1] = Mark;
        }
    }
    unique = r.idleLen > 3 && r.idlePos > r.sizePos;
    if (r.idlePos > 0 && r.idleLen > 0) {
        for (int p = r.idlePos; p < r.idlePos + r.idleLen; ++p) {
            if (p > len)
                break;
            if (!isDigit(goods.at(p - 1)))
                unique = false;
            goods[p - 1] = Mark;
        }
    }
    if (!findSizeColumn(sizeSet, r, code, sizeColumn))
        return false;
    goodsCode = goods.remove(Mark);
    return true;
}

bool DecodeBySeparator(const QString &barcode, int rule, QString &goodsCode,
                       Dataset &sizeSet, bool &unique, QString &sizeColumn)
{
    if (holdsMarks(barcode))
        return false;
    const TSizeBarcodeRule &r = BarcodeRules.at(rule);
    const QChar d(r.divChar);
    const qsizetype separators = barcode.count(d);
    if (separators == 0 || separators != r.wholeLen - 1)
        return false;
    QString goods = barcode;
    const QString code = markFields(barcode, d, r.sizePos, r.sizeLen, goods).remove(d);
    const qsizetype firstMark = goods.indexOf(Mark);
    unique = false;
    if (r.idlePos > 0 && r.idleLen > 0) {
        const QString idle = markFields(barcode, d, r.idlePos, r.idleLen, goods);
        unique = allDigits(idle) && idle.size() > 3 && r.idlePos > r.sizePos;
    }
    if (!findSizeColumn(sizeSet, r, code, sizeColumn))
        return false;
    goodsCode = cleanSeparatorCode(goods, d, firstMark);
    return true;
}

bool ScanBarcode(const QString &barcode, QString &goodsCode, QString &sizeColumn, Dataset &specialSet,
                 Dataset &sizeSet, bool &unique)
{
    if (barcode.size() < 3)
        return false;
    openWhenClosed(specialSet);
    // The list is looked up by a case-folded index rather than row by row: a
    // till scans faster than a walk over thousands of special barcodes.
    const QString barcodeField = QStringLiteral("barcode");
    const QVariant cargo = specialSet.Lookup(barcodeField, barcode, QStringLiteral("cargo"));
    if (!cargo.isNull()) {
        goodsCode = cargo.toString();
        const int sizeCol = specialSet.Lookup(barcodeField, barcode, QStringLiteral("sizeCol")).toInt();
        sizeColumn = QString::asprintf("SZ%.2d", sizeCol);
        return true;
    }
    openWhenClosed(sizeSet);
    if (sizeSet.IsEmpty())
        return false;

    // The first rule whose expression matches decides, even when it then fails.
    QByteArray utf8;
    for (int i = 0; i < BarcodeRuleCount; ++i) {
        const TSizeBarcodeRule &r = BarcodeRules[i];
        if (!r.compiled)
            continue;
        if (utf8.isEmpty())
            utf8 = barcode.toUtf8();
        if (r.compiled->matches(utf8))
            return isPrintableAscii(r.divChar)
                ? DecodeBySeparator(barcode, i, goodsCode, sizeSet, unique, sizeColumn)
                : DecodeByPosition(barcode, i, goodsCode, sizeSet, unique, sizeColumn);
    }
    for (int i = 0; i < BarcodeRuleCount; ++i) {
        const TSizeBarcodeRule &r = BarcodeRules[i];
        if (isPrintableAscii(r.divChar) && barcode.count(QChar(r.divChar)) == r.wholeLen - 1)
            return DecodeBySeparator(barcode, i, goodsCode, sizeSet, unique, sizeColumn);
    }
    for (int i = 0; i < BarcodeRuleCount; ++i) {
        const TSizeBarcodeRule &r = BarcodeRules[i];
        if (r.divChar == 0 && r.wholeLen == barcode.size() && r.sizeLen > 0 && r.sizePos > 0)
            return DecodeByPosition(barcode, i, goodsCode, sizeSet, unique, sizeColumn);
    }
    return false;
}

bool FindCargoByBarcode(const QString &barcode, QString &goodsCode, Dataset &goodsSet)
{
    // An empty scan would find the first goods without a barcode. The key index
    // of the lookups, not a walk over every goods: the till scans one by one.
    if (barcode.isEmpty())
        return false;
    const int row = goodsSet.LookupRow(QStringLiteral("barcode"), barcode);
    if (row < 0)
        return false;
    if (const int pos = goodsSet.positionOfRow(row); pos >= 0)
        goodsSet.moveToPosition(pos);
    goodsCode = goodsSet.valueAt(row, goodsSet.FieldByName(QStringLiteral("cargo")).index()).toString();
    return true;
}

void LoadBarcodeRules(Dataset &sizeSet)
{
    auto text = [&sizeSet](const char *name) {
        const DataField *f = sizeSet.FindField(QLatin1String(name));
        return f ? f->AsString() : QString();
    };
    auto number = [&sizeSet](const char *name) {
        const DataField *f = sizeSet.FindField(QLatin1String(name));
        return f ? int(f->AsInteger()) : 0;
    };
    // A series whose box "使用条形码" is not ticked has its rule switched off,
    // though it keeps the rule fields as typed.
    const DataField *inUse = sizeSet.FindField(QStringLiteral("useBarcodee"));
    QList<BarcodeRuleRow> rows;
    sizeSet.First();
    for (; !sizeSet.Eof() && rows.size() < BarcodeRuleCount; sizeSet.Next()) {
        if (!inUse || !inUse->AsBoolean())
            continue;
        rows.append({text("sizeType"), text("divChar"), number("wholeLen"), number("sizePos"), number("sizeLen"),
                     number("idlePos"), number("idleLen"), text("regExp")});
    }
    SetBarcodeRules(rows);
}
