/*
 * Computes, without any window, a register's table and key from its object name, which actions are
 * enabled for a given state, and what a row's fields get before a post. AncRegActionStatesOf
 * depends on nothing but its input. AncRegFillRow applies AncRegNullDefault and then
 * AncRegCleanText to each writable data field of the current row.
 */
#include "AncRegRules.h"

#include "Dataset.h"

AncRegTable AncRegTableOf(const QString &objectName)
{
    // Matching is by containment: "FrmRegCargo" gives tCargo and cargo; a name holding both
    // "cargo" and "vip" goes to tCargo, since cargo is tested first.
    const auto has = [&](const char *word) { return objectName.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("cargo"))
        return {QStringLiteral("tCargo"), QStringLiteral("cargo")};
    if (has("vip"))
        return {QStringLiteral("tVIP"), QStringLiteral("VIP")};
    if (has("neter"))
        return {QStringLiteral("tNeter"), QStringLiteral("neter")};
    return {};
}

AncRegActionStates AncRegActionStatesOf(const AncRegActionInput &in)
{
    AncRegActionStates s;
    // Editable, open and not editing with 0 rows: append on, remove off for lack of rows, post and
    // cancel off. While editing: append off, so remove is off too, and post and cancel are on.
    s.append = in.editable && in.open && !in.editing;
    s.remove = in.allowDelete && in.editable && s.append && in.rows > 0;
    // Spelled out with open: a closed dataset has nothing to post.
    s.post = in.editable && in.open && !s.append;
    s.cancel = s.post;
    // A column of 0 is the first grid column, so its cells can be neither copied nor pasted.
    s.cellCopy = in.open && in.rows > 0 && in.column > 0;
    s.cellPaste = in.editable && s.cellCopy && !in.clipEmpty && in.column > 0;
    s.exportText = in.open && in.rows > 0;
    s.exportExcel = s.exportText;
    s.importText = in.editable && in.open;
    s.importExcel = s.importText;
    return s;
}

QString AncRegCleanText(const QString &text, int size)
{
    QString t = text;
    for (QChar c : {u'\'', u' ', u',', u'"'})
        t.remove(c);
    // "a b,'c" with size 2 becomes "abc", then "ab"; a size of 0 or below keeps the whole text.
    if (size > 0 && t.size() > size)
        t.truncate(size);
    return t;
}

QVariant AncRegNullDefault(DbType type, const QDate &today)
{
    switch (type) {
    case DbType::Date:
        return today;
    case DbType::DateTime:
        return QDateTime(today, QTime(0, 0));
    case DbType::Boolean:
        return false;
    case DbType::Integer:
        return qint64(0);
    case DbType::Currency:
    case DbType::Bcd:
        // Money and BCD fields take a default-constructed Currency.
        return QVariant::fromValue(Currency());
    default:
        return {};
    }
}

void AncRegFillRow(Dataset &ds, const QDate &today)
{
    for (int i = 0; i < ds.FieldCount(); ++i) {
        DataField &f = ds.Fields(i);
        // Calculated or lookup fields and read-only fields are left as they are.
        if (f.fieldKind() != FieldKind::Data || f.readOnly())
            continue;
        if (f.IsNull()) {
            const QVariant v = AncRegNullDefault(f.dataType(), today);
            if (!v.isNull())
                f.setValue(v);
        }
        // A text field's default is null, so an empty text stays null and is not cleaned.
        if (f.dataType() == DbType::Text && !f.IsNull()) {
            const QString cleaned = AncRegCleanText(f.AsString(), f.size());
            if (cleaned != f.AsString())
                f.setAsString(cleaned);
        }
    }
}
