/*
 * Checks, reads and writes the size series rows of sysSizeType. CheckSizeSeries tests a
 * TSizeSeriesInput and normalizes it in place. SizeSeriesFromRow fills one from a dataset row.
 * InsertSizeSeries and UpdateSizeSeries turn it into parameterized statements through
 * seriesParams, which lists the size name columns, then the BCnn code columns, then the rule
 * columns. The rule numbers stay texts in the input and become whole numbers only when bound,
 * through SizeSeriesNumber.
 */
#include "SizeSeries.h"

#include "Dataset.h"
#include "DbConnection.h"
#include "TavuBarcodeScan.h"
#include "TavuDBSQL.h"

namespace {

// Appended to every barcode rule refusal. It starts with a carriage return, so it shows on a line
// of its own.
const QString kUnlessNoBarcode = QStringLiteral("\r除非您不启用“使用条形码”。");

// The code column of a size column, always with two digits: bcName(3) gives "BC03" and bcName(12)
// gives "BC12".
QString bcName(int col)
{
    return QString::asprintf("BC%.2d", col);
}

// An empty text is stored as NULL, as the series a new book starts with have it.
DbValue textValue(const QString &text)
{
    return text.isEmpty() ? DbValue::null() : DbValue(text);
}

// Refuses whitespace of any kind, not only the plain blank.
bool hasRefusedNameChar(const QString &name)
{
    for (QChar c : name)
        if (c.isSpace() || c == u'\'' || c == u'"' || c == u',' || c == u';')
            return true;
    return false;
}

// Columns and values of one series row, without the key.
DbParams seriesParams(const TSizeSeriesInput &in, QStringList &columns)
{
    // Each column is pushed onto the caller's list and, in the same order, onto the parameters as
    // ":" plus the column name. The insert and the update rebuild their placeholders from that
    // list, so the two must stay in step.
    DbParams p;
    const auto add = [&](const QString &column, const DbValue &v) {
        columns << column;
        p.append({QLatin1Char(':') + column, v});
    };
    // Size names and codes are numbered from 1 by their position in the list, so each list must
    // hold one entry per size column of the book.
    for (int i = 0; i < in.sizeNames.size(); ++i)
        add(SizeColumnName(i + 1), textValue(in.sizeNames.at(i)));
    for (int i = 0; i < in.codes.size(); ++i)
        add(bcName(i + 1), textValue(in.codes.at(i)));
    add(QStringLiteral("regExp"), textValue(in.regExp));
    add(QStringLiteral("divChar"), textValue(in.divChar));
    // A blank or non-numeric text is bound as 0, not as NULL.
    add(QStringLiteral("wholeLen"), SizeSeriesNumber(in.wholeLen));
    add(QStringLiteral("sizePos"), SizeSeriesNumber(in.sizePos));
    add(QStringLiteral("sizeLen"), SizeSeriesNumber(in.sizeLen));
    add(QStringLiteral("idlePos"), SizeSeriesNumber(in.idlePos));
    add(QStringLiteral("idleLen"), SizeSeriesNumber(in.idleLen));
    add(QStringLiteral("useBarcodee"), in.useBarcode);
    return p;
}

}  // namespace

// Surrounding blanks are ignored: " 12 " gives 12, while "12a" and "" give 0.
int SizeSeriesNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

SizeSeriesCheck CheckSizeSeries(TSizeSeriesInput &in, bool newSeries)
{
    // The trimmed name is written back, so the caller stores the trimmed name even when a later
    // check fails.
    in.sizeType = in.sizeType.trimmed();
    if (in.sizeType.isEmpty())
        return {SizeSeriesField::Name, QStringLiteral("系列名称必填！")};
    // An existing series keeps its name as the key, so the character rule applies to new series
    // only.
    if (newSeries && hasRefusedNameChar(in.sizeType))
        return {SizeSeriesField::Name, QStringLiteral("系列名称中不能有空格、单引号、双引号、逗号或分号！")};
    // Without the barcode, no code or rule field is checked and none is rewritten.
    if (!in.useBarcode)
        return {};

    // Only as many codes as there are both codes and names are filled: an empty code becomes its
    // size name, for example an empty code under size "XL" becomes "XL".
    for (int i = 0; i < in.codes.size() && i < in.sizeNames.size(); ++i)
        if (in.codes.at(i).trimmed().isEmpty())
            in.codes[i] = in.sizeNames.at(i);

    // The total length must be a positive whole number. Every later bound is measured against it.
    const int whole = SizeSeriesNumber(in.wholeLen);
    if (whole <= 0)
        return {SizeSeriesField::WholeLen, QStringLiteral("总位数必须指定！") + kUnlessNoBarcode};
    if (SizeSeriesNumber(in.sizePos) <= 0)
        return {SizeSeriesField::SizePos, QStringLiteral("尺码符位置必须指定！") + kUnlessNoBarcode};
    if (SizeSeriesNumber(in.sizeLen) <= 0)
        return {SizeSeriesField::SizeLen, QStringLiteral("尺码符位数必须指定！") + kUnlessNoBarcode};
    // The skip fields may be 0 or blank, but no field may exceed the total: with a total of 12, a
    // size position of 13 is refused at SizePos.
    const std::pair<SizeSeriesField, const QString *> bounded[] = {{SizeSeriesField::SizePos, &in.sizePos},
                                                                    {SizeSeriesField::SizeLen, &in.sizeLen},
                                                                    {SizeSeriesField::IdlePos, &in.idlePos},
                                                                    {SizeSeriesField::IdleLen, &in.idleLen}};
    for (const auto &b : bounded)
        if (SizeSeriesNumber(*b.second) > whole)
            return {b.first, QStringLiteral("任何位数或位置，都不可能大于总位数！")};
    // An expression that does not compile could never select the rule.
    if (!in.regExp.trimmed().isEmpty()) {
        QString error;
        if (!BarcodeRegExp::compile(in.regExp, &error))
            return {SizeSeriesField::RegExp, QStringLiteral("正则表达式有误，无法使用：\r") + error};
    }
    // The skip fields are stored as plain numbers, so "abc" becomes "0" and " 3" becomes "3".
    in.idlePos = QString::number(SizeSeriesNumber(in.idlePos));
    in.idleLen = QString::number(SizeSeriesNumber(in.idleLen));
    return {};
}

bool SeparatorHintDue(const QString &divChar, const QString &wholeLen)
{
    // Only a total above 7 with some separator: separator "-" and total "8" give true, while total
    // "7" or no separator give false.
    return !divChar.isEmpty() && SizeSeriesNumber(wholeLen) > 7;
}

TSizeSeriesInput SizeSeriesFromRow(const Dataset &ds, int sizes)
{
    // A missing column reads as an empty text or 0, so a table without regExp still yields an
    // input.
    const auto text = [&ds](const QString &name) {
        const DataField *f = ds.FindField(name);
        return f ? f->AsString() : QString();
    };
    const auto number = [&ds](const char *name) {
        const DataField *f = ds.FindField(QLatin1String(name));
        return QString::number(f ? f->AsInteger() : 0);
    };
    TSizeSeriesInput in;
    in.sizeType = text(QStringLiteral("sizeType"));
    for (int i = 1; i <= sizes; ++i) {
        in.sizeNames << text(SizeColumnName(i));
        in.codes << text(bcName(i));
    }
    // A missing barcode column counts as barcode not in use.
    const DataField *use = ds.FindField(QStringLiteral("useBarcodee"));
    in.useBarcode = use && use->AsBoolean();
    in.regExp = text(QStringLiteral("regExp"));
    in.divChar = text(QStringLiteral("divChar"));
    in.wholeLen = number("wholeLen");
    in.sizePos = number("sizePos");
    in.sizeLen = number("sizeLen");
    in.idlePos = number("idlePos");
    in.idleLen = number("idleLen");
    return in;
}

void InsertSizeSeries(DbConnection &conn, const TSizeSeriesInput &in)
{
    // The key column comes first, followed by the columns that seriesParams appends.
    QStringList columns{QStringLiteral("sizeType")};
    DbParams p{{QStringLiteral(":sizeType"), in.sizeType}};
    p += seriesParams(in, columns);
    QStringList names;
    for (const QString &c : columns)
        names << QLatin1Char(':') + c;
    try {
        conn.execute(QStringLiteral("INSERT INTO sysSizeType (%1) VALUES (%2)").arg(columns.join(u','), names.join(u',')),
                     p);
    } catch (const DbError &e) {
        // Only a duplicate key is reworded; every other database error reaches the caller
        // unchanged.
        if (!e.isDuplicate())
            throw;
        throw e.reworded(QStringLiteral("已经有相同的“系列名称”：%1，不能重复。").arg(in.sizeType));
    }
}

void UpdateSizeSeries(DbConnection &conn, const TSizeSeriesInput &in)
{
    QStringList columns;
    // The SET list leaves out sizeType, so the series' name itself is never changed by an update.
    DbParams p = seriesParams(in, columns);
    QStringList sets;
    for (const QString &c : columns)
        sets << c + QStringLiteral("=:") + c;
    // The key is bound under its own name, apart from the SET parameters.
    p.append({QStringLiteral(":key"), in.sizeType});
    conn.execute(QStringLiteral("UPDATE sysSizeType SET %1 WHERE sizeType=:key").arg(sets.join(u',')), p);
}

void DeleteSizeSeries(DbConnection &conn, const QString &sizeType)
{
    conn.execute(QStringLiteral("DELETE FROM sysSizeType WHERE sizeType=:t"), {{QStringLiteral(":t"), sizeType}});
}

bool SizeSeriesInUse(Dataset &cargo, const QString &sizeType)
{
    // The goods are queried again first, so goods added since the dataset was opened are counted
    // too.
    if (cargo.Active())
        cargo.Requery();
    else
        cargo.Open();
    // Lookup compares texts without regard to case and leaves the current row.
    return !cargo.Lookup(QStringLiteral("sizeType"), sizeType, QStringLiteral("sizeType")).isNull();
}
