#pragma once
// Fields of a dataset: the definition a window or the open gives, and the field
// object that reads and writes the dataset's current row.
#include "DbConnection.h"

#include <QString>
#include <QVariant>
#include <functional>

class Dataset;
class DataField;

enum class FieldKind { Data, Calculated, Lookup };

// Definition of one field. A lookup field takes `lookupResultField` from the row
// of `lookupDataset` whose `lookupKeyField` equals this row's `keyField`.
struct DataFieldDef {
    QString name;
    DbType type = DbType::Text;
    int width = 0;          // text width in characters, 0 = unlimited
    int precision = 0;      // BCD(p,s)
    int scale = 0;
    FieldKind kind = FieldKind::Data;
    QString displayLabel;   // empty = the name
    QString displayFormat;  // "0.00", "#", "HH:MM:SS" ...
    bool visible = true;
    bool readOnly = false;
    QString originTable;    // base table and column of a data field, when known
    QString originColumn;
    Dataset *lookupDataset = nullptr;
    QString keyField;
    QString lookupKeyField;
    QString lookupResultField;

    DataFieldDef() = default;
    DataFieldDef(const QString &n, DbType t, int w = 0, const QString &label = {})
        : name(n), type(t), width(w), displayLabel(label)
    {
    }
};

// Converts a value to what a field of the type holds (QString, qint64, bool,
// double, Currency, QDate, QDateTime, QByteArray; null stays null). Texts are
// parsed ("12.5", "2026-01-31"). Throws DbError naming the field by its caption
// (the display label the user sees) when the value does not fit the type.
QVariant convertFieldValue(DbType type, const QVariant &value, const QString &caption);

bool isNumericType(DbType type);

// The value as text the way a field shows it without a display format.
QString fieldValueText(DbType type, const QVariant &value);

// Formats a value by a display format: numbers as in "0.00", "#,##0.00", "#"
// (sections "pos;neg;zero"), dates and times as in "yyyy-mm-dd", "HH:MM:SS".
QString formatFieldValue(DbType type, const QVariant &value, const QString &format);

// One field of a dataset. Reads and writes the dataset's current row (or the row
// the dataset is computing or painting).
class DataField {
public:
    // Get-text hook: may replace the text; displayText tells whether the display
    // or the edit text is asked for.
    using GetTextHandler = std::function<void(DataField &field, QString &text, bool displayText)>;
    using ChangeHandler = std::function<void(DataField &field)>;
    // Set-text hook: turns a text the user gave into the field's value (it assigns the field itself).
    using SetTextHandler = std::function<void(DataField &field, const QString &text)>;

    DataField(Dataset *dataset, int index, const DataFieldDef &def) : m_ds(dataset), m_index(index), m_def(def) {}

    Dataset *dataset() const { return m_ds; }
    int index() const { return m_index; }
    const DataFieldDef &def() const { return m_def; }
    QString fieldName() const { return m_def.name; }
    DbType dataType() const { return m_def.type; }
    FieldKind fieldKind() const { return m_def.kind; }
    int size() const { return m_def.width; }
    QString displayLabel() const { return m_def.displayLabel.isEmpty() ? m_def.name : m_def.displayLabel; }
    void setDisplayLabel(const QString &label);
    QString displayFormat() const { return m_def.displayFormat; }
    void setDisplayFormat(const QString &format);
    bool visible() const { return m_def.visible; }
    void setVisible(bool v);
    bool readOnly() const { return m_def.readOnly; }
    void setReadOnly(bool v) { m_def.readOnly = v; }
    bool isNumeric() const { return isNumericType(m_def.type); }

    QVariant value() const;
    bool IsNull() const { return value().isNull(); }
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;
    // Edit text and display text, both through the get-text hook.
    QString Text() const;
    QString DisplayText() const;

    // Assignments need the dataset in edit or insert state.
    void setValue(const QVariant &v);
    void setAsString(const QString &s) { setValue(s); }
    void setAsInteger(qint64 v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsCurrency(Currency v) { setValue(QVariant::fromValue(v)); }
    void setAsDateTime(const QDateTime &v) { setValue(v); }
    void setAsBoolean(bool v) { setValue(v); }
    void Clear() { setValue(QVariant()); }
    // A text from the user (typed, pasted, imported): through the set-text hook when there is one.
    void setText(const QString &text);

    GetTextHandler OnGetText;
    SetTextHandler OnSetText;
    ChangeHandler OnChange;

private:
    friend class Dataset;
    friend class DatasetSqlLoader;
    Dataset *m_ds;
    int m_index;
    DataFieldDef m_def;
};
