// The .xlsx reader: the package's relationships lead to the workbook, its
// sheets, shared strings and styles; each part is read as a stream of XML.
// Elements are matched by local name, so transitional and strict files read alike.
#include "ExcelDates.h"
#include "ExcelReaders.h"
#include "ZipPackage.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

using ExcelRead::damaged;

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

struct Relationship {
    QString type;     // the last segment of the type URI: "worksheet", "sharedStrings" ...
    QString target;   // part name inside the package
};

QString folderOf(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target relative to the part that names it.
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    // Targets are relative to the source part's folder unless they begin with "/", which means the
    // package root; "." is dropped and ".." removes one folder. For example, "../media/a.png"
    // named by "xl/drawings/d.xml" becomes "xl/media/a.png". For the package's own relationships
    // the folder is empty, so the target stands as written.
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : folderOf(sourcePart) + target;
    QStringList out;
    for (const QString &seg : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String(".."))
            out.isEmpty() ? void() : out.removeLast();
        else if (seg != QLatin1String("."))
            out << seg;
    }
    return out.join(QLatin1Char('/'));
}

QString relsPartOf(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". With no slash, lastIndexOf returns -1,
    // so "workbook.xml" gives "_rels/workbook.xml.rels".
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// "_xHHHH_" stands for the character HHHH in the texts of a workbook.
QString decodeEscapes(const QString &s)
{
    // Most texts have no escape, so they are returned without building a copy.
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        // An escape needs seven characters: "_", "x", four hex digits and "_". For example,
        // "_x0041_" becomes "A". If the four digits are not hex, the "_" is copied as it is and
        // the scan goes on from the next character.
        if (s.at(i) == QLatin1Char('_') && i + 6 < s.size() && s.at(i + 1) == QLatin1Char('x') &&
            s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// Wraps a QXmlStreamReader over one part and tracks how deep it is in open elements. This lets
// callers loop over the children of an element with enter() and nextInside(), while nextStart()
// walks every element in document order. Any parse error found while reading is reported through
// damaged() with the part's name and line.
class XmlPart {
public:
    XmlPart(const QString &path, const QString &name, const QByteArray &bytes)
        : m_path(path), m_name(name), m_xml(bytes)
    {
    }

    // The next start element anywhere, or false at the end of the part.
    bool nextStart()
    {
        while (advance()) {
            if (m_xml.tokenType() == QXmlStreamReader::StartElement)
                return true;
        }
        return false;
    }
    // The next start element inside the element entered at `depth`; false
    // when that element ends.
    bool nextInside(int depth)
    {
        while (advance()) {
            if (m_xml.tokenType() == QXmlStreamReader::StartElement)
                return true;
            // When an element is entered, m_depth holds its depth d, its children are at d+1, and
            // its own end tag drops m_depth to d-1. That is the first point where m_depth < d, so
            // nextInside stops exactly there.
            if (m_xml.tokenType() == QXmlStreamReader::EndElement && m_depth < depth)
                return false;
        }
        return false;
    }
    // The depth of the current element, for nextInside.
    int enter() const { return m_depth; }
    QStringView name() const { return m_xml.name(); }
    QString attr(QLatin1StringView name) const
    {
        // Only attributes without a prefix match, so attr("id") never returns an r:id; relId()
        // handles that one.
        for (const QXmlStreamAttribute &a : m_xml.attributes())
            if (a.name() == name && a.prefix().isEmpty())
                return a.value().toString();
        return {};
    }
    // The r:id attribute (in the relationships namespace).
    QString relId() const
    {
        // Matching on the namespace URI rather than the "r" prefix handles any prefix a file
        // binds, and both the transitional and the strict relationships namespaces contain
        // "relationships".
        for (const QXmlStreamAttribute &a : m_xml.attributes())
            if (a.name() == QLatin1String("id") && a.namespaceUri().contains(QLatin1String("relationships")))
                return a.value().toString();
        return {};
    }
    // The text of the current element; its end is consumed.
    QString text()
    {
        const QString t = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
        // readElementText consumes the end tag without passing through advance(), so the depth is
        // lowered here by hand to keep nextInside's count right.
        --m_depth;
        check();
        return t;
    }
    void skip()
    {
        m_xml.skipCurrentElement();
        // For the same reason as in text(), skipCurrentElement consumes the end tag itself, so the
        // depth is lowered here.
        --m_depth;
        check();
    }
    bool advance()
    {
        if (m_xml.atEnd()) {
            // At the end of the stream, the check reports a document that stopped early, such as a
            // truncated part, instead of ending silently.
            check();
            return false;
        }
        switch (m_xml.readNext()) {
        case QXmlStreamReader::DTD:
            damaged(m_path, QStringLiteral("部件%1含有文档类型定义").arg(m_name));
        case QXmlStreamReader::StartElement:
            ++m_depth;
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            break;
        default:
            break;
        }
        check();
        return true;
    }
    void check()
    {
        if (m_xml.hasError())
            damaged(m_path, QStringLiteral("部件%1的内容有误，在第%2行").arg(m_name).arg(m_xml.lineNumber()),
                    m_xml.errorString());
    }

private:
    // A reference to the reader's own path. An XmlPart lives only inside the reader method that
    // made it.
    const QString &m_path;
    QString m_name;
    QXmlStreamReader m_xml;
    int m_depth = 0;
};

class XlsxReader : public ExcelSheetSource {
public:
    XlsxReader(const QString &path, const ExcelLimits &limits)
        : m_path(path), m_limits(limits), m_zip(m_path, m_limits), m_budget(m_path, m_limits)
    {
    }

    // The workbook; `lazy` leaves the worksheets' cells to read().
    ExcelBook read(bool lazy)
    {
        // The workbook part is found through the package relationships, so its name and folder are
        // not fixed.
        const QString workbookPart = findWorkbook();
        if (workbookPart.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive))
            throw ExcelError(QStringLiteral("不支持二进制工作簿（.xlsb），请在EXCEL中另存为.xlsx后再导入。"));
        // The workbook's relationships map each sheet's r:id to its part, and also point to the
        // shared strings and styles.
        const QHash<QString, Relationship> rels = readRels(workbookPart);
        struct SheetRef {
            ExcelSheet sheet;
            QString part;
        };
        QList<SheetRef> refs;
        {
            XmlPart x(m_path, workbookPart, m_zip.read(workbookPart));
            while (x.nextStart()) {
                if (x.name() == QLatin1String("workbookPr")) {
                    const QString v = x.attr(QLatin1String("date1904"));
                    // When date1904 is set, number serials are turned into dates from the 1904
                    // base in readCell.
                    m_book.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
                } else if (x.name() == QLatin1String("sheet")) {
                    SheetRef r;
                    r.sheet.name = x.attr(QLatin1String("name"));
                    const QString state = x.attr(QLatin1String("state"));
                    if (state == QLatin1String("hidden"))
                        r.sheet.visibility = ExcelSheet::Visibility::Hidden;
                    else if (state == QLatin1String("veryHidden"))
                        r.sheet.visibility = ExcelSheet::Visibility::VeryHidden;
                    // An r:id with no relationship, or one that points outside the package, gives
                    // an empty target, and the sheet is reported as missing.
                    const Relationship rel = rels.value(x.relId());
                    if (rel.target.isEmpty())
                        damaged(m_path, QStringLiteral("工作表“%1”找不到").arg(r.sheet.name));
                    if (rel.type == QLatin1String("chartsheet"))
                        r.sheet.type = ExcelSheet::Type::Chartsheet;
                    else if (rel.type.endsWith(QLatin1String("acrosheet"), Qt::CaseInsensitive))
                        r.sheet.type = ExcelSheet::Type::Macrosheet;
                    else if (rel.type == QLatin1String("dialogsheet"))
                        r.sheet.type = ExcelSheet::Type::Dialogsheet;
                    r.part = rel.target;
                    refs << r;
                }
            }
        }
        // Shared strings and styles must be loaded before any sheet is read, because cells refer
        // to them by index. This also holds for sheets read later in lazy mode.
        for (const Relationship &rel : rels) {
            if (rel.type == QLatin1String("sharedStrings"))
                readSharedStrings(rel.target);
            else if (rel.type == QLatin1String("styles"))
                readStyles(rel.target);
        }
        for (SheetRef &r : refs) {
            // Chartsheets have no cells, so they get no source part and are never read. They are
            // still added to the book so that sheet order and names are kept.
            if (r.sheet.type != ExcelSheet::Type::Chartsheet) {
                r.sheet.sourcePart = r.part;
                if (lazy)
                    r.sheet.setRead(false, 0);
                else
                    readSheet(m_zip.read(r.part), r.sheet, -1);
            }
            r.sheet.finish();
            m_book.sheets << std::move(r.sheet);
        }
        return std::move(m_book);
    }

    void read(ExcelSheet &sheet, int rows) override
    {
        // Cells from an earlier read of this sheet go back to the budget first, so reading the
        // sheet again does not count its cells twice.
        m_budget.giveBack(qint64(sheet.cells().size()));
        sheet.clearCells();
        // A sheet read in part keeps its inflated part for the rest, so that
        // it counts once against the byte cap.
        QByteArray bytes = m_pending.take(sheet.sourcePart);
        if (bytes.isNull())
            bytes = m_zip.read(sheet.sourcePart);
        bool whole = false;
        try {
            // rows < 0 reads the whole sheet. Otherwise readSheet stops at the first row at or
            // past `rows` and returns false.
            whole = readSheet(bytes, sheet, rows);
        } catch (const ExcelError &) {
            // Nothing half read stays behind.
            m_budget.giveBack(qint64(sheet.cells().size()));
            sheet.clearCells();
            throw;
        }
        if (!whole)
            m_pending.insert(sheet.sourcePart, bytes);
        sheet.setRead(whole, whole ? 0 : rows);
        sheet.finish();
    }

private:
    QString findWorkbook()
    {
        // An empty name reads the package's own relationships in "_rels/.rels".
        for (const Relationship &rel : readRels(QString()))
            if (rel.type == QLatin1String("officeDocument"))
                return rel.target;
        // This fallback is used when the package relationships have no officeDocument entry.
        if (m_zip.contains(QStringLiteral("xl/workbook.xml")))
            return QStringLiteral("xl/workbook.xml");
        damaged(m_path, QStringLiteral("找不到工作簿"));
    }

    // The relationships of a part (of the package itself for an empty name), by id.
    QHash<QString, Relationship> readRels(const QString &part)
    {
        const QString relsPart = part.isEmpty() ? QStringLiteral("_rels/.rels") : relsPartOf(part);
        QHash<QString, Relationship> out;
        XmlPart x(m_path, relsPart, m_zip.read(relsPart, false));
        while (x.nextStart()) {
            // External targets are addresses outside the package, not parts, so they are not kept.
            if (x.name() != QLatin1String("Relationship") ||
                x.attr(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString type = x.attr(QLatin1String("Type"));
            // The type keeps only its last URI segment. For example, ".../relationships/worksheet"
            // gives "worksheet". A repeated Id replaces the earlier entry, because QHash::insert
            // overwrites.
            out.insert(x.attr(QLatin1String("Id")),
                       Relationship{type.mid(type.lastIndexOf(QLatin1Char('/')) + 1),
                                    resolveTarget(part, x.attr(QLatin1String("Target")))});
        }
        return out;
    }

    void readSharedStrings(const QString &part)
    {
        XmlPart x(m_path, part, m_zip.read(part, false));
        while (x.nextStart()) {
            if (x.name() == QLatin1String("si")) {
                // A cell's "s" value is an index into this list, so each <si> takes the next
                // position in file order, even when its text is empty.
                m_strings << readRichText(x);
                // The count of shared strings is held to the same cap as cells.
                if (m_strings.size() > m_limits.maxCells)
                    ExcelRead::tooManyCells(m_path, m_limits);
            }
        }
    }

    // The text of an <si> or <is>: its <t>, or the <t> of its runs; phonetic
    // runs (<rPh>) are guides above the text, not part of it.
    QString readRichText(XmlPart &x)
    {
        QString text;
        // The caller is on the <si> or <is> start element. Recording its depth keeps the loop
        // inside it, and nextInside walks into <r> runs to reach their <t>.
        const int depth = x.enter();
        while (x.nextInside(depth)) {
            if (x.name() == QLatin1String("t"))
                text += x.text();
            else if (x.name() == QLatin1String("rPh") || x.name() == QLatin1String("rPr") ||
                     x.name() == QLatin1String("phoneticPr"))
                x.skip();
        }
        // Escapes are decoded after the pieces are joined, so the whole text is decoded in one
        // place.
        return decodeEscapes(text);
    }

    void readStyles(const QString &part)
    {
        XmlPart x(m_path, part, m_zip.read(part, false));
        // Maps a custom format id to its format code. Custom codes are found only when <numFmts>
        // comes before <cellXfs>.
        QHash<int, QString> codes;
        while (x.nextStart()) {
            if (x.name() == QLatin1String("numFmts")) {
                const int depth = x.enter();
                while (x.nextInside(depth)) {
                    if (x.name() == QLatin1String("numFmt"))
                        codes.insert(x.attr(QLatin1String("numFmtId")).toInt(), x.attr(QLatin1String("formatCode")));
                    // Skipping each child consumes its whole subtree, so the inner loop sees only
                    // the direct children of <numFmts>.
                    x.skip();
                }
            } else if (x.name() == QLatin1String("cellXfs")) {
                const int depth = x.enter();
                while (x.nextInside(depth)) {
                    if (x.name() == QLatin1String("xf")) {
                        const int id = x.attr(QLatin1String("numFmtId")).toInt();
                        // The position in m_xfShows equals the cell style index "s". An id with no
                        // custom code passes an empty code to formatShows.
                        m_xfShows << ExcelDates::formatShows(id, codes.value(id));
                    }
                    x.skip();
                }
            } else if (x.name() == QLatin1String("dxfs") || x.name() == QLatin1String("cellStyleXfs")) {
                // These lists also contain numFmt or xf elements, and none of them is used here,
                // so each list is skipped whole.
                x.skip();
            }
        }
    }

    static bool parseRef(QStringView ref, int &row, int &col)
    {
        int i = 0;
        int c = 0;
        // Letters are read in base 26 with A=1. For example, "AA10" gives c = 1*26+1 = 27, so col
        // = 26, and row = 9. Only ASCII letters count.
        while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
            c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
            // Stopping once the column passes 16384 ("XFD") also keeps c from overflowing on a
            // long run of letters.
            if (c > kMaxColumns)
                return false;
            ++i;
        }
        // A reference with no letters, or with letters and no digits after them, is rejected.
        if (i == 0 || i == ref.size())
            return false;
        bool ok = false;
        const int r = ref.mid(i).toInt(&ok);
        if (!ok || r < 1 || r > kMaxRows)
            return false;
        row = r - 1;
        col = c - 1;
        return true;
    }

    // The sheet's cells, or when rows >= 0 those up to the first row element
    // at or past `rows` (rows come in order); true when the part was read to its end.
    bool readSheet(const QByteArray &bytes, ExcelSheet &sheet, int rows)
    {
        XmlPart x(m_path, sheet.sourcePart, bytes);
        int row = -1;
        int col = -1;
        while (x.nextStart()) {
            if (x.name() == QLatin1String("row")) {
                const QString r = x.attr(QLatin1String("r"));
                bool ok = true;
                // A row without "r" follows the previous row. For example, after row index 4 (the
                // fifth row) it gets n = 6. The first such row, with row = -1, gets n = 1.
                const int n = r.isEmpty() ? row + 2 : r.toInt(&ok);
                if (!ok || n < 1 || n > kMaxRows)
                    damaged(m_path, QStringLiteral("工作表“%1”的行号%2无效").arg(sheet.name, r));
                // Rows are assumed to come in order, so the first row at or past the limit ends
                // the partial read.
                if (rows >= 0 && n - 1 >= rows)
                    return false;
                row = n - 1;
                // Cells without "r" are counted from the start of each row.
                col = -1;
            } else if (x.name() == QLatin1String("c")) {
                const QString ref = x.attr(QLatin1String("r"));
                if (ref.isEmpty()) {
                    // A cell that comes before any <row> is placed in the first row.
                    if (row < 0)
                        row = 0;
                    if (++col >= kMaxColumns)
                        damaged(m_path, QStringLiteral("工作表“%1”的列超出范围").arg(sheet.name));
                } else if (!parseRef(ref, row, col)) {
                    damaged(m_path, QStringLiteral("工作表“%1”的单元格地址%2无效").arg(sheet.name, ref));
                }
                readCell(x, sheet, row, col);
            } else if (x.name() == QLatin1String("col")) {
                bool okMin = false, okMax = false, okWidth = false;
                // "min" and "max" are 1-based and inclusive. A range is kept only when both parse,
                // it is not reversed, and its width is between 0 and 255.
                const int first = x.attr(QLatin1String("min")).toInt(&okMin) - 1;
                const int last = x.attr(QLatin1String("max")).toInt(&okMax) - 1;
                const double width = x.attr(QLatin1String("width")).toDouble(&okWidth);
                if (okMin && okMax && okWidth && first >= 0 && last >= first && width >= 0 && width <= 255)
                    sheet.columnWidths << ExcelSheet::ColumnWidth{first, last, width};
            } else if (x.name() == QLatin1String("mergeCell")) {
                // A range such as "A1:C2" gives rows 0–1 and columns 0–2. A malformed range is
                // dropped without a report.
                const QStringList ends = x.attr(QLatin1String("ref")).split(QLatin1Char(':'));
                ExcelRange m;
                if (ends.size() == 2 && parseRef(ends.at(0), m.firstRow, m.firstColumn) &&
                    parseRef(ends.at(1), m.lastRow, m.lastColumn))
                    sheet.merged << m;
            }
        }
        return true;
    }

    void readCell(XmlPart &x, ExcelSheet &sheet, int row, int col)
    {
        const QString type = x.attr(QLatin1String("t"));
        // A missing "s" converts to 0, the first cell style.
        const int style = x.attr(QLatin1String("s")).toInt();
        QString v;
        bool hasV = false;
        QString inlineText;
        bool hasInline = false;
        ExcelCell cell;
        const int depth = x.enter();
        while (x.nextInside(depth)) {
            if (x.name() == QLatin1String("v")) {
                v = x.text();
                hasV = true;
            } else if (x.name() == QLatin1String("f")) {
                cell.formula = true;
                x.skip();
            } else if (x.name() == QLatin1String("is")) {
                inlineText = readRichText(x);
                hasInline = true;
            } else {
                x.skip();
            }
        }
        // An empty <v/> holds nothing, except the empty text of a formula.
        if (hasV && v.isEmpty() && type != QLatin1String("str"))
            hasV = false;
        const auto bad = [&] {
            damaged(m_path, QStringLiteral("工作表“%1”单元格%2的值无效").arg(sheet.name, ExcelCellName(row, col)));
        };
        if (type == QLatin1String("inlineStr")) {
            if (!hasInline && !hasV)
                return;
            cell.kind = ExcelCellKind::Text;
            cell.value = hasInline ? inlineText : decodeEscapes(v);
        } else if (!hasV) {
            // A formula with no cached value is still added, flagged as a formula but with no
            // value.
            if (!cell.formula)
                return;   // a cell with a style only
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = v.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= m_strings.size())
                bad();
            cell.kind = ExcelCellKind::Text;
            cell.value = m_strings.at(i);
        } else if (type == QLatin1String("str")) {
            cell.kind = ExcelCellKind::Text;
            cell.value = decodeEscapes(v);
        } else if (type == QLatin1String("b")) {
            const QString t = v.trimmed();
            cell.kind = ExcelCellKind::Boolean;
            // Both "1" and "true", in any case, are read as true. Any other text is false.
            cell.value = t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (type == QLatin1String("e")) {
            cell.kind = ExcelCellKind::Error;
            cell.value = v.trimmed();
        } else if (type == QLatin1String("d")) {
            cell.kind = ExcelCellKind::Date;
            cell.value = isoDate(v.trimmed(), shows(style));
            if (cell.value.isNull())
                bad();
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            bool ok = false;
            const double d = v.trimmed().toDouble(&ok);
            if (!ok)
                bad();
            // A serial becomes a date only when the cell's style shows a date or time. Otherwise
            // fromSerial returns null and the plain number is kept.
            const QVariant date = ExcelDates::fromSerial(d, m_book.date1904, shows(style));
            cell.kind = date.isNull() ? ExcelCellKind::Number : ExcelCellKind::Date;
            cell.value = date.isNull() ? QVariant(d) : date;
        } else {
            bad();
        }
        // Each added cell is counted against the cell budget. Cells that return early above are
        // not counted.
        m_budget.take();
        sheet.addCell(row, col, std::move(cell));
    }

    ExcelDates::Shows shows(int style) const
    {
        // A style index past the list, or a workbook without a styles part, shows the value as a
        // number.
        return style >= 0 && style < m_xfShows.size() ? m_xfShows.at(style) : ExcelDates::Shows::Number;
    }

    // A date cell stored as ISO 8601 text ("2024-01-05T10:30:00").
    static QVariant isoDate(const QString &t, ExcelDates::Shows shows)
    {
        // A date and time is tried first, then a date alone, and then a time alone.
        QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(t, Qt::ISODate);
            const QTime tm = QTime::fromString(t, Qt::ISODate);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
            else if (tm.isValid())
                return tm;
            else
                return {};
        }
        // This drops any zone or offset in the text but keeps the clock time as written.
        dt = QDateTime(dt.date(), dt.time());   // the wall time written, as local
        switch (shows) {
        case ExcelDates::Shows::Date: return dt.date();
        case ExcelDates::Shows::Time:   // a date before 1900 is no day of its own
            return dt.date() < QDate(1900, 1, 1) ? QVariant(dt.time()) : QVariant(dt);
        case ExcelDates::Shows::DateTime: return dt;
        case ExcelDates::Shows::Number: break;
        }
        // Under a number style, a value at midnight becomes a date only, and any other value keeps
        // its time.
        return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
    }

    // Kept by value: a lazily opened book keeps its reader after open() returned.
    const QString m_path;
    const ExcelLimits m_limits;
    ZipPackage m_zip;
    ExcelRead::CellBudget m_budget;
    ExcelBook m_book;
    // These bytes are taken back out by read(sheet, rows), and stay only while the sheet is partly
    // read.
    QHash<QString, QByteArray> m_pending;   // parts of sheets read in part
    QStringList m_strings;
    // Indexed by the cell style index "s" and filled by readStyles.
    QList<ExcelDates::Shows> m_xfShows;
};

}  // namespace

ExcelBook ExcelRead::readXlsx(const QString &path, const ExcelLimits &limits, bool lazy)
{
    if (!lazy)
        return XlsxReader(path, limits).read(false);
    // In lazy mode the book holds the reader as its sheet source, so later reads of single sheets
    // use the same package, shared strings, styles and budget.
    auto reader = std::make_shared<XlsxReader>(path, limits);
    ExcelBook book = reader->read(true);
    book.setSheetSource(reader);
    return book;
}
