/*
 * Turns a dataset into a cross-tab in place. It first sorts by the pivot field to collect its
 * distinct values. It then defines a result dataset holding the copied fields plus one "<v>"
 * column per value. After re-sorting by the group fields, it folds each run of equal group keys
 * into one result row. The result is saved to ds.tmp and the dataset is reloaded from it. The
 * grid's column list decides which fields sum and which form group keys, and layout receives the
 * positions to total and format.
 */
#include "TavuFunctionsCompare.h"

#include "Dataset.h"
#include "ProgramDir.h"
#include "TavuFunctions.h"
#include "TavuFunctionsFilter.h"

#include <QSet>
#include <optional>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isSizeColumn(const QString &name)
{
    // The test is case-sensitive; these fields are dropped from the result and left out of
    // sumCount.
    return name.contains(QLatin1String("SZ"));
}

bool columnSums(const QList<TavuGridColumn> &columns, const QString &fieldName)
{
    const int c = GridColumnOfField(columns, fieldName);
    // A field without a grid column never sums.
    return c >= 0 && columns.at(c).footerSums;
}

}  // namespace

bool HCompareByColumn(const QString &pivotField, const QString &valueField, Dataset &ds,
                      const QList<TavuGridColumn> &columns, QWidget *owner, HCompareLayout *layout)
{
    // Both refusals return before anything is changed, but the second one comes after the pivot
    // sort.
    if (ds.RecordCount() < 4) {
        ShowInfoBox(QStringLiteral("数据太少，无需横排比较。"), owner);
        return false;
    }
    bool moneyLike = false;
    // moneyLike is a substring test on the value field's name and only affects
    // layout->formatColumns.
    for (const char *word : {"金额", "成本", "利润", "Money"})
        moneyLike = moneyLike || valueField.contains(QString::fromUtf8(word));
    const int valueColumn = GridColumnOfField(columns, valueField);
    const QString displayFormat = valueColumn >= 0 ? columns.at(valueColumn).displayFormat : QString();
    int sumCount = 0;
    for (const TavuGridColumn &c : columns)
        sumCount += c.footerSums && !isSizeColumn(c.fieldName);

    const ControlsDisabled off(ds);
    ds.setSort(FilterFieldName(pivotField) + QStringLiteral(" ASC"));
    // Distinct values in sorted order; letter case aside, the first spelling names the column.
    QStringList values;
    QSet<QString> seen;
    DataField &pivot = ds.FieldByName(pivotField);
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const QString v = pivot.Text();
        if (!seen.contains(v.toCaseFolded())) {
            seen.insert(v.toCaseFolded());
            values << v;
        }
    }
    if (values.size() == 1) {
        ShowInfoBox(QStringLiteral("本列只有一种值，无法（也无需）横排。"), owner);
        return false;
    }

    Dataset result;
    QStringList copied;
    QStringList groups;
    QStringList groupSort;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const DataField &f = ds.Fields(i);
        const QString name = f.fieldName();
        if (sameName(name, pivotField) || isSizeColumn(name))
            continue;
        DataFieldDef def = f.def();
        def.kind = FieldKind::Data;   // computed values are kept as they were computed
        def.lookupDataset = nullptr;
        def.readOnly = false;
        def.originTable.clear();
        def.originColumn.clear();
        result.addField(def);
        copied << name;
        // Fields that are neither the value field nor a summing column form the group key; the
        // value field is still copied.
        if (!sameName(name, valueField) && !columnSums(columns, name)) {
            groups << name;
            groupSort << FilterFieldName(name);
        }
    }
    for (const QString &v : values) {
        DataFieldDef def(QLatin1Char('<') + v + QLatin1Char('>'), DbType::Bcd);
        def.precision = 19;
        def.scale = 4;
        result.addField(def);
    }
    // All fields, including the "<v>" columns, must be added before CreateDataSet.
    result.CreateDataSet();

    if (!groupSort.isEmpty())
        ds.setSort(groupSort.join(QLatin1Char(',')) + QStringLiteral(" ASC"));
    DataField &value = ds.FieldByName(valueField);
    // Group keys compare as lists: texts run together could match across groups.
    std::optional<QStringList> previous;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList key;
        for (const QString &g : groups)
            key << ds.FieldByName(g).Text();
        // previous starts empty, so the first row always appends, even when the key list is empty.
        if (key != previous) {
            result.Append();
            previous = key;
        } else {
            // Rows are only ever appended, so the row being continued is always the last one.
            result.Last();
            result.Edit();
        }
        for (const QString &name : copied) {
            DataField &to = result.FieldByName(name);
            const DataField &from = ds.FieldByName(name);
            // Summing columns accumulate; every other field takes the text of the latest row in
            // its group.
            if (columnSums(columns, name))
                to.setAsCurrency(to.AsCurrency() + from.AsCurrency());
            else
                to.setAsString(from.Text());
        }
        // Rows of one group and one value (two spellings of it) add up.
        DataField &cell = result.FieldByName(QLatin1Char('<') + pivot.Text() + QLatin1Char('>'));
        cell.setAsCurrency(cell.AsCurrency() + value.AsCurrency());
        result.Post();
    }

    const QString scratch = JoinPath(ProgramDir::path(), QStringLiteral("ds.tmp"));
    // Closing, clearing the fields and resetting filter and sort before the load lets the file's
    // field set replace the old one.
    result.SaveToFile(scratch);
    ds.Close();
    ds.clearFields();
    ds.setFiltered(false);
    ds.setFilter(QString());
    ds.setSort(QString());
    ds.LoadFromFile(scratch);

    if (layout) {
        layout->footerSumColumns.clear();
        layout->formatColumns.clear();
        layout->displayFormat = displayFormat;
        const int n = ds.FieldCount();
        // Positions are counted back from the end: with 3 values, sumCount 2 and 10 fields,
        // positions 5 to 9 get footer sums. With moneyLike, positions 6 to 9 take the format and
        // position 5 does not. Prepending keeps the list ascending.
        const int summed = qMin<int>(int(values.size()) + sumCount, n);
        for (int i = 0; i < summed; ++i) {
            layout->footerSumColumns.prepend(n - 1 - i);
            if (moneyLike && i < int(values.size()) + sumCount - 1)
                layout->formatColumns.prepend(n - 1 - i);
        }
    }
    return true;
}
