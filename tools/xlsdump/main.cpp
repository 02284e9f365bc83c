// xlsdump FILE: one JSON object a line, first each sheet, then each non-empty
// cell (its value, and its text as an import reads it), as the program's
// Excel readers read the file. A file they cannot read
// prints their message on standard error and exits with 1.
#include "ExcelBook.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTime>
#include <cstdio>

namespace {

// Gives the "state" field's text; a value outside the three listed cases yields an empty string.
QString stateName(ExcelSheet::Visibility v)
{
    switch (v) {
    case ExcelSheet::Visibility::Visible: return QStringLiteral("visible");
    case ExcelSheet::Visibility::Hidden: return QStringLiteral("hidden");
    case ExcelSheet::Visibility::VeryHidden: return QStringLiteral("veryHidden");
    }
    return {};
}

// Gives the "type" field's text, with an empty string for any unlisted value.
QString typeName(ExcelSheet::Type t)
{
    switch (t) {
    case ExcelSheet::Type::Worksheet: return QStringLiteral("worksheet");
    case ExcelSheet::Type::Chartsheet: return QStringLiteral("chartsheet");
    case ExcelSheet::Type::Macrosheet: return QStringLiteral("macrosheet");
    case ExcelSheet::Type::Dialogsheet: return QStringLiteral("dialogsheet");
    }
    return {};
}

// Gives the "kind" field's text, so a reader can tell which of the value's JSON forms to expect.
QString kindName(ExcelCellKind k)
{
    switch (k) {
    case ExcelCellKind::Empty: return QStringLiteral("empty");
    case ExcelCellKind::Text: return QStringLiteral("text");
    case ExcelCellKind::Number: return QStringLiteral("number");
    case ExcelCellKind::Boolean: return QStringLiteral("boolean");
    case ExcelCellKind::Error: return QStringLiteral("error");
    case ExcelCellKind::Date: return QStringLiteral("date");
    }
    return {};
}

// Empty becomes JSON null, Number a double and Boolean a bool. Text, Error and any other kind fall
// to default and print the variant's string.
QJsonValue cellValue(const ExcelCell &c)
{
    switch (c.kind) {
    case ExcelCellKind::Empty: return QJsonValue::Null;
    case ExcelCellKind::Number: return c.value.toDouble();
    case ExcelCellKind::Boolean: return c.value.toBool();
    case ExcelCellKind::Date:
        // ISO 8601: a date, a time, or both.
        switch (c.value.metaType().id()) {
        case QMetaType::QDate: return c.value.toDate().toString(Qt::ISODate);
        case QMetaType::QTime: return c.value.toTime().toString(Qt::ISODate);
        // Anything else is read as a date-time and printed without milliseconds or zone offset.
        default: return c.value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        }
    default: return c.value.toString();
    }
}

// Compact JSON has no inner line breaks, so each call writes exactly one line and stays one record
// for line-based readers.
void printLine(const QJsonObject &o)
{
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exit code 2 marks bad usage, apart from 1 for an unreadable file. An argument starting with
    // '-' is refused rather than opened as a file.
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: xlsdump FILE   (an .xlsx or .xls workbook)\n");
        return 2;
    }
    ExcelBook book;
    try {
        // On ExcelError nothing has been written to standard output yet, so a failed file leaves
        // it empty.
        book = ExcelBook::open(args.at(1));
    } catch (const ExcelError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    // All sheet lines come before any cell line. Merged ranges are listed by their range names.
    for (const ExcelSheet &s : book.sheets) {
        QJsonArray merged;
        for (const ExcelRange &m : s.merged)
            merged << ExcelRangeName(m);
        printLine(QJsonObject{{QStringLiteral("sheet"), s.name},
                              {QStringLiteral("state"), stateName(s.visibility)},
                              {QStringLiteral("type"), typeName(s.type)},
                              {QStringLiteral("merged"), merged}});
    }
    // A second pass emits every entry that cells() yields, sheet by sheet. Each line carries both
    // the typed value and the import text from valueText.
    for (const ExcelSheet &s : book.sheets)
        for (const ExcelSheet::Entry &e : s.cells())
            printLine(QJsonObject{{QStringLiteral("sheet"), s.name},
                                  {QStringLiteral("row"), e.row},
                                  {QStringLiteral("col"), e.column},
                                  {QStringLiteral("kind"), kindName(e.cell.kind)},
                                  {QStringLiteral("value"), cellValue(e.cell)},
                                  {QStringLiteral("text"), e.cell.valueText()},
                                  {QStringLiteral("formula"), e.cell.formula}});
    return 0;
}
