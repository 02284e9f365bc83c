#include "DoImportRows.h"

#include "Dataset.h"
#include "DbError.h"
#include "GbkCodec.h"
#include "ImportRowChecks.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

namespace {

bool isTextType(DbType type)
{
    return type == DbType::Text;
}

bool isDateType(DbType type)
{
    return type == DbType::Date || type == DbType::DateTime;
}

[[noreturn]] void refuse(const QString &reason)
{
    throw std::runtime_error(reason.toStdString());
}

qint64 toInteger(const QString &value)
{
    bool ok = false;
    // toLongLong reads base ten only, so "12.5" or "1e3" is refused; valueOf has already trimmed
    // the blanks around the value.
    const qint64 v = value.toLongLong(&ok);
    if (!ok)
        refuse(QStringLiteral("“%1”不是有效的整数").arg(value));
    return v;
}

double toFloat(const QString &value)
{
    bool ok = false;
    // The C locale makes the parse the same on every system: "1.5" is accepted and "1,5" refused;
    // infinity and NaN are refused too.
    const double v = QLocale::c().toDouble(value, &ok);
    if (!ok || !std::isfinite(v))
        refuse(QStringLiteral("“%1”不是有效的数值").arg(value));
    return v;
}

// A date field takes "yyyy-MM-dd[ H:mm[:ss]]" or a day number counted from
// 1899-12-30 with the time of day as its fraction.
QDateTime toDateTime(const QString &value)
{
    static const QRegularExpression dateText(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?: (\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = dateText.match(value);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // Without a time part capturedLength(4) is 0 and midnight is used; a missing seconds group
        // converts as 0, so "H:mm" alone works.
        const QTime t = m.capturedLength(4) ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt())
                                            : QTime(0, 0);
        // A text that matches the pattern with an impossible part (month 13, hour 25) skips the
        // serial branch and is refused below.
        if (d.isValid() && t.isValid())
            return QDateTime(d, t);
    } else {
        bool ok = false;
        const double serial = QLocale::c().toDouble(value, &ok);
        // Serials outside these bounds are refused. The fraction becomes the time: 1.5 gives the
        // next day after 1899-12-30 at 12:00 (43200000 ms), and -0.25 floors to -1, one day
        // before, at 18:00.
        if (ok && std::isfinite(serial) && serial >= -693593 && serial < 2958466) {
            const double days = std::floor(serial);
            const qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
            return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0)).addMSecs(ms);
        }
    }
    refuse(QStringLiteral("“%1”不是有效的日期").arg(value));
}

bool hasField(const Dataset &ds, const char *name)
{
    return ds.FindField(QString::fromLatin1(name)) != nullptr;
}

int pairedColumn(const QList<ImportColumn> &columns, const QString &fieldName)
{
    // The match ignores case and takes the first column found; sheetColumn counts from 1, and a
    // column left unpaired holds 0 or less.
    for (const ImportColumn &c : columns)
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.sheetColumn;
    return -1;   // no such column
}

class ErrorFile {
public:
    explicit ErrorFile(const QString &path) : m_file(path) {}
    bool create() { return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    QString reason() const { return m_file.fileName() + QStringLiteral(": ") + m_file.errorString(); }
    void write(const QString &line)
    {
        // Each line is written GBK-encoded and ended with CR LF; a short write throws, and run
        // then stops with that message.
        const QByteArray bytes = Gbk::encode(line) + "\r\n";
        if (m_file.write(bytes) != bytes.size())
            throw std::runtime_error((QStringLiteral("写入失败 ") + reason()).toStdString());
    }

private:
    QFile m_file;
};

// Holds the target in bulk mode with its controls disabled.
class BulkGuard {
public:
    // BulkGuard lives on run's stack, so the controls are enabled again and bulk mode switched off
    // on every way out of run, a throw included.
    explicit BulkGuard(const ImportTarget &t) : m_t(t)
    {
        m_t.dataset->DisableControls();
        if (m_t.bulkMode)
            m_t.bulkMode(true);
    }
    ~BulkGuard()
    {
        m_t.dataset->EnableControls();
        if (m_t.bulkMode)
            m_t.bulkMode(false);
    }
    BulkGuard(const BulkGuard &) = delete;
    BulkGuard &operator=(const BulkGuard &) = delete;

private:
    const ImportTarget &m_t;
};

}  // namespace

bool ImportColumnSkipped(const Dataset &ds, const ImportColumn &column)
{
    const DataField *f = ds.FindField(column.fieldName);
    // A column is left out of the record when its field is missing, is not a data field, is
    // read-only, or the column itself is marked read-only.
    return !f || f->fieldKind() != FieldKind::Data || f->readOnly() || column.readOnly;
}

DoImportRows::DoImportRows(const ExcelSheet &sheet, const ImportTarget &target, int firstDataRow,
                           const QString &errorFile)
    : m_sheet(sheet), m_target(target), m_firstRow(firstDataRow), m_errorFile(errorFile)
{
}

QString DoImportRows::cleanText(const QString &text)
{
    // Only the outer blanks are trimmed; inner blanks stay, while line breaks and tabs anywhere
    // are dropped.
    QString t = text.trimmed();
    t.remove(u'\n');
    t.remove(u'\r');
    t.remove(u'\t');
    return t;
}

void DoImportRows::assign(DataField &field, const ImportColumn &column, const QString &value)
{
    const DbType type = field.dataType();
    if (isTextType(type)) {
        field.setAsString(value);
        return;
    }
    if (type == DbType::Integer || type == DbType::Boolean) {
        qint64 v;
        // These two words become 1 and 0 for any integer or boolean field, ahead of the pick list
        // and the number parse.
        if (value == QStringLiteral("男") || value == QStringLiteral("女"))
            v = value == QStringLiteral("男") ? 1 : 0;
        else if (type == DbType::Integer && !column.pickList.isEmpty()) {
            // A pick-list field stores the item's position: the list's second item is stored as 1.
            v = column.pickList.indexOf(value);
            // No item: the index would be -1, which no pick-list field keeps.
            if (v < 0)
                refuse(QStringLiteral("“%1”不在可选项中").arg(value));
        } else
            v = toInteger(value);
        if (type == DbType::Boolean)
            field.setAsBoolean(v != 0);
        else
            field.setAsInteger(v);
        return;
    }
    if (isDateType(type)) {
        const QDateTime at = toDateTime(value);
        // A Date field keeps only the day; the time part read from the cell is dropped.
        field.setValue(type == DbType::Date ? QVariant(at.date()) : QVariant(at));
        return;
    }
    // Every other type is parsed as a float; a currency field takes it through
    // Currency::fromDouble.
    const double v = toFloat(value);
    if (type == DbType::Currency)
        field.setAsCurrency(Currency::fromDouble(v));
    else
        field.setAsFloat(v);
}

const ExcelCell &DoImportRows::cell(int row, int sheetColumn) const
{
    // The sheet's cell index is 0-based, while ImportColumn's sheetColumn is 1-based.
    return m_sheet.cell(row, sheetColumn - 1);
}

QString DoImportRows::valueOf(const ImportColumn &column, int row, bool isText, QString *error) const
{
    // An unpaired column gives an empty text field, and every other type gets "0".
    if (column.sheetColumn <= 0)
        return isText ? QString() : QStringLiteral("0");
    const ExcelCell &c = cell(row, column.sheetColumn);
    const QString v = cleanText(c.valueText());
    // An error cell still returns its text; the message is set only when the caller asks for it.
    if (c.kind == ExcelCellKind::Error && error)
        *error = QStringLiteral("单元格%1是错误值%2").arg(ExcelCellName(row, column.sheetColumn - 1), v);
    // An empty non-text cell becomes "0": a number field gets 0, and a date field gets serial 0,
    // which is 1899-12-30.
    if (v.isEmpty() && !isText)
        return QStringLiteral("0");
    return v;
}

// Colour-list mode: a row of a goods code the dataset holds adds its colour
// to that row's list instead of making a row. True when the row is done.
bool DoImportRows::mergeColour(int row)
{
    const QString cargo = cleanText(cell(row, m_cargoColumn).valueText());
    const QString colour = cleanText(cell(row, m_colourColumn).valueText());
    Dataset &ds = *m_target.dataset;
    // An empty code or colour, or a code not in the dataset, sends the row the normal way as a new
    // record.
    if (cargo.isEmpty() || colour.isEmpty() || !ds.Locate(QStringLiteral("cargo"), cargo, true))
        return false;
    DataField &list = ds.FieldByName(QStringLiteral("colorList"));
    const QString current = list.AsString();
    // With a list "red,blue", a "blue" row changes nothing and posts nothing, while "green" makes
    // the list "red,blue,green".
    if (!current.split(u',').contains(colour)) {
        ds.Edit();
        list.setAsString(current.isEmpty() ? colour : current + u',' + colour);
        ds.Post();
    }
    return true;
}

void DoImportRows::importRow(int row, QStringList &errorLines, ImportRowMessages &messages)
{
    Dataset &ds = *m_target.dataset;
    if (m_colourMode && mergeColour(row))
        return;
    ds.Append();
    QString line;
    QString failure;
    for (const ImportColumn &column : m_target.columns) {
        if (ImportColumnSkipped(ds, column))
            continue;
        DataField &field = ds.FieldByName(column.fieldName);
        QString cellError;
        const QString value = valueOf(column, row, isTextType(field.dataType()), &cellError);
        // The values are joined with a leading comma, cut off below; on the first failing cell its
        // message follows a tab, and the later cells are not read.
        line += u',' + value;
        try {
            if (!cellError.isEmpty())
                refuse(cellError);
            if (HasControlCharacter(value))
                refuse(QStringLiteral("第%1行的单元格%2含有控制字符")
                           .arg(row + 1)
                           .arg(ExcelCellName(row, column.sheetColumn - 1)));
            assign(field, column, value);
        } catch (const std::exception &e) {
            failure = QString::fromStdString(e.what());
            line += u'\t' + failure;
            break;
        }
    }
    line.remove(0, 1);
    // A conversion failure cancels the appended record before any post; its error line ends with a
    // fixed note after the tab.
    if (!failure.isEmpty()) {
        ds.Cancel();
        ++m_result.failed;
        errorLines << line + QStringLiteral("\t注：该值非法！");
        return;
    }
    messages.startRow();
    try {
        // When all four fields exist, actMoney is recomputed as qty times actPrice before the
        // post, over any imported value: qty 3 at 2.50 gives 7.50.
        if (hasField(ds, "qty") && hasField(ds, "cargo") && hasField(ds, "actPrice") && hasField(ds, "actMoney")) {
            const Currency money = ds.FieldByName(QStringLiteral("qty")).AsCurrency()
                                   * ds.FieldByName(QStringLiteral("actPrice")).AsCurrency();
            ds.FieldByName(QStringLiteral("actMoney")).setAsCurrency(money);
        }
        ds.Post();
        ++m_result.posted;
    } catch (const DbError &e) {
        ds.Cancel();
        ++m_result.failed;
        // Only DbError and StopSilently from the post are refused per row; any other exception
        // leaves importRow and ends run.
        errorLines << line + u'\t' + messages.reason(e);
    } catch (const StopSilently &e) {
        ds.Cancel();
        ++m_result.failed;
        errorLines << line + u'\t' + messages.reason(e);
    }
}

DoImportRows::Result DoImportRows::run()
{
    m_result = {};
    Dataset &ds = *m_target.dataset;
    // The first target column is the key: run refuses to start without it, and its empty cell ends
    // the walk.
    const int key = m_target.columns.isEmpty() ? 0 : m_target.columns.first().sheetColumn;
    if (key <= 0) {
        m_result.interrupted = QStringLiteral("第一列没有指定电子表格列");
        return m_result;
    }
    // A sheet of a lazily opened book holds only what was read of it: never import part of it.
    if (!m_sheet.complete()) {
        m_result.interrupted = QStringLiteral("工作表“%1”尚未读完").arg(m_sheet.name);
        return m_result;
    }
    ErrorFile errors(m_errorFile);
    if (!errors.create()) {
        m_result.interrupted = QStringLiteral("不能创建错误记录文件 ") + errors.reason();
        return m_result;
    }
    // started is set only once the error file exists; the early returns above leave it false.
    m_result.started = true;
    // Colour-list mode needs both the goods code and the colour paired.
    m_colourColumn = pairedColumn(m_target.columns, QStringLiteral("colorList"));
    m_cargoColumn = pairedColumn(m_target.columns, QStringLiteral("cargo"));
    m_colourMode = m_colourColumn > 0 && m_cargoColumn > 0;

    BulkGuard bulk(m_target);
    ImportRowMessages messages;
    try {
        // A record pending from before the run is cancelled, so the first Append starts from a
        // browsing dataset.
        if (ds.State() == DatasetState::Edit || ds.State() == DatasetState::Insert)
            ds.Cancel();
        int row = m_firstRow;
        do {
            QStringList lines;
            importRow(row, lines, messages);
            for (const QString &l : lines)
                errors.write(l);
            ++row;
        } while (!cell(row, key).valueText().isEmpty());
    } catch (const std::exception &e) {
        // A row left in edit or insert when the run stops is cancelled, so no half-filled record
        // stays behind.
        if (ds.State() == DatasetState::Edit || ds.State() == DatasetState::Insert)
            ds.Cancel();
        m_result.interrupted = QString::fromStdString(e.what());
        // A DbError's own message replaces what().
        if (const auto *db = dynamic_cast<const DbError *>(&e))
            m_result.interrupted = db->message();
    }
    return m_result;
}
