/*
 * Test fixture for the till and stock tests. PosBook opens a book for one trade with the clock
 * fixed at noon of day(). It fills goods, bill headers and detail lines by SQL, then requeries the
 * goods table, plus sizes and the barcode set for Garment, so the book sees those rows. The free
 * helpers turn a dataset's or a statement's rows into '|'-joined text lines through StockCellText,
 * so both sources compare line for line. They also append named goods with quick-search codes to a
 * dataset. fill runs inside the open callback, before the requeries.
 */
#pragma once
// A shop's book for the till tests, one per trade: goods (one missing from the
// register, one registered in upper case and sold in lower case), purchases,
// sales, transfers both ways and a bill after the day; Garment books with five
// sizes in two series and a barcode rule, Food books with batches.
#include "Clock.h"
#include "Currency.h"
#include "Dataset.h"
#include "DbConnection.h"
#include "PosMainShelf.h"
#include "registers/OpenedBook.h"

#include <QDate>
#include <QVariant>

// A stock cell as text, so that a dataset's rows and a statement's compare
// (NULL as "~", amounts as numbers, dates without time).
inline QString StockCellText(const QVariant &v)
{
    // NULL is checked before any type, so a null amount or null date still prints "~" and never a
    // number or an empty date.
    if (v.isNull())
        return QStringLiteral("~");
    // An amount becomes a plain number by dividing its integer units by Currency::Scale, so
    // amounts compare by value and not by their formatting.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return QString::number(double(v.value<Currency>().units()) / Currency::Scale);
    // Only the date part of a date-time is kept, so a lot date read as a date-time and one read as
    // a date print alike.
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().date().toString(Qt::ISODate);
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate().toString(Qt::ISODate);
    if (v.metaType() == QMetaType::fromType<QString>())
        return v.toString();
    return QString::number(v.toDouble());
}

// A list's rows in its field order, one line each; codes upper-cased, since a
// goods sold in another case is grouped without it; pyCode only withPyCode.
inline QStringList StockDatasetLines(Dataset &ds, bool withPyCode = false)
{
    // Walks the dataset from its first row and leaves it at Eof; each row becomes its field values
    // joined by '|' in field order, e.g. cargo "g3" and qty 2 print as "G3|2".
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList row;
        for (int f = 0; f < ds.FieldCount(); ++f) {
            const QString name = ds.Fields(f).fieldName();
            // A skipped field is dropped from the line entirely, so later columns shift left
            // rather than leaving an empty cell.
            if (name == QLatin1String("pyCode") && !withPyCode)
                continue;
            const QString v = StockCellText(ds.Fields(f).value());
            // Only the field named cargo is upper-cased, so a purchase line entered as "g3" lines
            // up with the registered G3.
            row << (name == QLatin1String("cargo") ? v.toUpper() : v);
        }
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// A statement's rows the same way; its first column is the goods code.
inline QStringList StockStatementLines(DbStatement &st)
{
    // Reads the statement forward until next() returns false; here the upper-casing goes by
    // position, column 0, and not by field name as in StockDatasetLines.
    QStringList out;
    while (st.next()) {
        QStringList row;
        for (int i = 0; i < st.columnCount(); ++i) {
            const QString t = StockCellText(st.value(i));
            row << (i == 0 ? t.toUpper() : t);
        }
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// Goods rows (code, name) with their quick-search codes, in an opened in-memory
// dataset with those fields.
inline void AppendNamedGoods(Dataset &ds, const QList<std::pair<const char *, const char *>> &rows)
{
    // Each pair is appended and posted as a row of its own; the strings are read as UTF-8 so the
    // Chinese names come through intact.
    for (auto [c, n] : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QString::fromUtf8(c));
        ds.FieldByName(QStringLiteral("cgName")).setAsString(QString::fromUtf8(n));
        ds.Post();
    }
    // Runs after the last Post, so every appended row is already in the dataset when the
    // quick-search codes are filled.
    FillShelfPyCodes(ds);
}

// Owns the opened book; book() and conn() dereference opened.book, so they may be used only after
// open() has returned true.
struct PosBook {
    OpenedBook opened;
    // The tests' "today": bill 5 is dated the day after, so a read up to day() has a purchase to
    // leave out.
    static QDate day() { return QDate(2026, 3, 10); }
    static constexpr const char *kShop = "门店一";

    TBookState &book() { return *opened.book; }
    DbConnection &conn() { return opened.book->cnMain; }

    // Executes the statements one at a time in list order on the book's main connection; their
    // results are not checked here.
    void run(const QStringList &statements)
    {
        for (const QString &sql : statements)
            conn().execute(sql);
    }

    bool open(TIndustry industry, bool setPrice = false)
    {
        // The clock is set before opening, so anything the book reads as "now" while opening, and
        // afterwards, is noon of day().
        Clock::setNow(QDateTime(day(), QTime(12, 0)));
        const bool garment = industry == TIndustry::Garment;
        // The callback sets the flags and the six attribute names, inserts the rows, then
        // requeries goods, plus sizes and the barcode set for Garment. This order lets the
        // requeries run after the inserts.
        return opened.open(
            industry, {}, [&](TBookState &b) {
                b.FUseSetPrice = setPrice;
                b.FAttrs = {QStringLiteral("季节"), QStringLiteral("色号"), QStringLiteral("品牌"), QStringLiteral("档次"),
                            QStringLiteral("用途"), QStringLiteral("外型")};
                fill(industry);
                b.tdCargo.Requery();
                if (garment) {
                    b.tdSize.Requery();
                    b.RefreshBarcodeSet();
                }
            },
            garment ? 5 : 1);
    }

    void fill(TIndustry industry)
    {
        // Garment gets size series, sized goods and lines in size columns and then returns; every
        // other trade gets goods F1 to F5 with barcodes, and only Food adds lot dates to its
        // lines.
        const bool garment = industry == TIndustry::Garment, food = industry == TIndustry::Food;
        if (garment) {
            // The first series has five sizes with barcode names and '-' as divider, and G1, G3,
            // AB12 and B12 use it; G2 uses the second. Bill 1 buys X9, which tCargo lacks, and g3
            // in lower case; a line's qty is the sum of its size columns, e.g. G1 5 = 2 in SZ01 +
            // 3 in SZ03. Bill 6 is at the other shop, bill 3 moves goods out of kShop and bill 4
            // moves them back in.
            run({QStringLiteral("INSERT INTO sysSizeType(sizeType, SZ01, SZ02, SZ03, SZ04, SZ05, BC01, BC02, BC03, BC04, BC05, "
                                "divChar, wholeLen, sizePos, sizeLen, idlePos, idleLen, useBarcodee) "
                                "VALUES('上衣', 'S', 'M', 'L', 'XL', 'XXL', 'S', 'M', 'L', 'XL', 'XXL', '-', 3, 2, 1, 3, 1, 1)"),
                 QStringLiteral("INSERT INTO sysSizeType(sizeType, SZ01, SZ02, SZ03, SZ04, SZ05) VALUES('裤子', '28', '29', '30', '31', '32')"),
                 QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, retPrice, setPrice, sizeType, attr1) VALUES"
                                "('G1', '男装衬衫', '件', 100, 150, '上衣', '春'), ('G2', '牛仔裤', '条', 50, 0, '裤子', '秋'), "
                                "('G3', '夹克XL', '件', 80, 100, '上衣', NULL), ('AB12', '风衣', '件', 300, 400, '上衣', NULL), "
                                "('B12', '马甲', '件', 60, 60, '上衣', NULL)"),
                 QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(1, '2026-03-01', '门店一', '厂商'), "
                                "(5, '2026-03-11', '门店一', '厂商'), (6, '2026-03-01', '门店二', '厂商')"),
                 QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty, SZ01, SZ03) VALUES(1, 'G1', 5, 2, 3), (1, 'g3', 2, 1, 1), "
                                "(1, 'X9', 1, 1, NULL), (5, 'G1', 10, 10, NULL), (6, 'G2', 9, 9, NULL)"),
                 QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty, SZ02) VALUES(1, 'G2', 4, 4), (1, 'AB12', 3, 3)"),
                 QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(2, '2026-03-05', '门店一', '客户')"),
                 QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, SZ03) VALUES(2, 'G1', 1, 1)"),
                 QStringLiteral("INSERT INTO DBD(billID, dateD, stock, trader) VALUES(3, '2026-03-07', '门店一', '门店二'), "
                                "(4, '2026-03-08', '门店二', '门店一')"),
                 QStringLiteral("INSERT INTO DBDdtl(billID, cargo, qty, SZ02) VALUES(3, 'G2', 1, 1)"),
                 QStringLiteral("INSERT INTO DBDdtl(billID, cargo, qty, SZ04) VALUES(4, 'G2', 2, 2)")});
            // Returning here keeps the goods and bills of the other trades out of a Garment book.
            return;
        }
        // The doubled quote is SQL's escape, so F3's name is stored as 饼干*%_' and puts LIKE
        // pattern characters and a quote inside a goods name.
        run({QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, retPrice, setPrice, barcode, attr1) VALUES"
                            "('F1', '牛奶', '盒', 5, 6, '6901', '冷藏'), ('F2', '面包', '个', 3.5, 0, '6902', NULL), "
                            "('F3', '饼干*%_''', '包', 2, 2, '6903', NULL), ('F4', '果汁', '瓶', 8, 10, '6904', NULL), "
                            "('F5', '老酒', '瓶', 50, 50, '6905', NULL)"),
             QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(1, '2026-03-01', '门店一', '厂商'), "
                            "(5, '2026-03-11', '门店一', '厂商'), (6, '2026-03-01', '门店二', '厂商')"),
             QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(2, '2026-03-05', '门店一', '客户')"),
             QStringLiteral("INSERT INTO DBD(billID, dateD, stock, trader) VALUES(3, '2026-03-07', '门店一', '门店二'), "
                            "(4, '2026-03-08', '门店二', '门店一')")});
        // F1 has two batches, and F4 has two rows of one batch, 0.1 + 0.2, sold as 0.3 in bill 2.
        // f5 is in lower case with a 1899-12-30 lot, and X9 has no lot. Other trades get the same
        // quantities without lots.
        if (food)
            run({QStringLiteral("INSERT INTO JHDdtl(billID, cargo, lotDate, qty) VALUES(1, 'F1', '2026-01-01', 10), "
                                "(1, 'F1', '2026-02-01', 5), (1, 'F2', '2026-03-09', 3), (1, 'F3', '2026-03-10', 2), "
                                "(1, 'F4', '2026-01-05', 0.1), (1, 'F4', '2026-01-05', 0.2), (1, 'f5', '1899-12-30', 1), "
                                "(1, 'X9', NULL, 1), (5, 'F1', '2026-01-01', 50), (6, 'F2', '2026-03-09', 7)"),
                 QStringLiteral("INSERT INTO XSDdtl(billID, cargo, lotDate, qty) VALUES(2, 'F1', '2026-01-01', 1), (2, 'F4', '2026-01-05', 0.3)"),
                 QStringLiteral("INSERT INTO DBDdtl(billID, cargo, lotDate, qty) VALUES(3, 'F2', '2026-03-09', 1), (4, 'F2', '2026-03-09', 2)")});
        else
            run({QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty) VALUES(1, 'F1', 10), (1, 'F1', 5), (1, 'F2', 3), "
                                "(1, 'F3', 2), (1, 'F4', 0.1), (1, 'F4', 0.2), (1, 'f5', 1), (1, 'X9', 1), (5, 'F1', 50), (6, 'F2', 7)"),
                 QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty) VALUES(2, 'F1', 1), (2, 'F4', 0.3)"),
                 QStringLiteral("INSERT INTO DBDdtl(billID, cargo, qty) VALUES(3, 'F2', 1), (4, 'F2', 2)")});
    }
};
