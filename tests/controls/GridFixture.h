#pragma once
// A small goods-bill body in memory and grids shown over it, for the control tests.
#include "DataGrid.h"

#include <QApplication>
#include <QTest>

struct BodyRow {
    const char *cargo;
    const char *cgName;
    const char *color;
    int qty;
    const char *actPrice;
};

inline const BodyRow kBody[] = {
    {"A01", "红衫", "白色", 5, "12.5"},
    {"B02", "蓝裤", "黑色", 10, "3"},
    {"C03", "长衫", "白色", 2, "100"},
    {"A04", "短裙", "红色", 7, "0.5"},
};

// cargo, cgName, color, qty, actPrice, actMoney (= qty x price), rowMark, then
// the extra fields (empty).
inline void makeBody(Dataset &ds, int rows = 4, const QList<DataFieldDef> &extra = {})
{
    ds.addField({QStringLiteral("cargo"), DbType::Text, 10}).setDisplayLabel(QStringLiteral("货号"));
    ds.addField({QStringLiteral("cgName"), DbType::Text, 30}).setDisplayLabel(QStringLiteral("品名"));
    ds.addField({QStringLiteral("color"), DbType::Text, 10}).setDisplayLabel(QStringLiteral("颜色"));
    ds.addField({QStringLiteral("qty"), DbType::Integer}).setDisplayLabel(QStringLiteral("数量"));
    ds.addField({QStringLiteral("actPrice"), DbType::Currency}).setDisplayLabel(QStringLiteral("单价"));
    DataField &money = ds.addField({QStringLiteral("actMoney"), DbType::Currency});
    money.setDisplayLabel(QStringLiteral("金额"));
    money.setDisplayFormat(QStringLiteral("0.00"));
    ds.addField({QStringLiteral("rowMark"), DbType::Text, 20}).setDisplayLabel(QStringLiteral("备注"));
    for (const DataFieldDef &def : extra)
        ds.addField(def);
    ds.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        const BodyRow &r = kBody[i % 4];
        ds.Append();
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QString::fromUtf8(r.cargo));
        ds.FieldByName(QStringLiteral("cgName")).setAsString(QString::fromUtf8(r.cgName));
        ds.FieldByName(QStringLiteral("color")).setAsString(QString::fromUtf8(r.color));
        ds.FieldByName(QStringLiteral("qty")).setAsInteger(r.qty);
        const Currency price = *Currency::parse(QString::fromUtf8(r.actPrice));
        ds.FieldByName(QStringLiteral("actPrice")).setAsCurrency(price);
        ds.FieldByName(QStringLiteral("actMoney")).setAsCurrency(price * Currency::fromInt(r.qty));
        ds.Post();
    }
    ds.First();
}

// The goods codes of the rows shown, in order.
inline QString cargoOrder(Dataset &ds)
{
    QStringList out;
    for (int i = 0; i < ds.RecordCount(); ++i)
        out << ds.valueAt(ds.rowIdAt(i), ds.FieldByName(QStringLiteral("cargo")).index()).toString();
    return out.join(QLatin1Char(','));
}

// Sums the footer should show: over the rows the dataset shows.
inline qint64 shownQty(Dataset &ds)
{
    qint64 sum = 0;
    for (int i = 0; i < ds.RecordCount(); ++i)
        sum += ds.valueAt(ds.rowIdAt(i), ds.FieldByName(QStringLiteral("qty")).index()).toLongLong();
    return sum;
}

inline Currency shownMoney(Dataset &ds)
{
    Currency sum;
    for (int i = 0; i < ds.RecordCount(); ++i)
        sum += ds.valueAt(ds.rowIdAt(i), ds.FieldByName(QStringLiteral("actMoney")).index()).value<Currency>();
    return sum;
}

// Shows the grid in a window of its own, focused.
inline bool showGrid(QWidget &grid, QSize size = QSize(640, 260))
{
    grid.resize(size);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid))
        return false;
    grid.activateWindow();
    grid.setFocus();
    QApplication::processEvents();
    return true;
}

// The grid column's footer and its sum as the column's format shows it.
inline void sumFooters(DataGrid &grid)
{
    grid.Column(grid.columnOfField(QStringLiteral("cargo"))).footerType = FooterValueType::StaticText;
    grid.Column(grid.columnOfField(QStringLiteral("cargo"))).footerText = QStringLiteral("合计");
    grid.Column(grid.columnOfField(QStringLiteral("qty"))).footerType = FooterValueType::Sum;
    grid.Column(grid.columnOfField(QStringLiteral("actMoney"))).footerType = FooterValueType::Sum;
    grid.applyColumns();
}

// The centre of a cell, in the viewport's coordinates.
inline QPoint cellCentre(DataGrid &grid, int row, int col)
{
    return grid.visualRect(grid.datasetModel()->index(row, grid.logicalOfColumn(col))).center();
}

// The open cell editor (closed ones linger until deleted), or nullptr.
inline QWidget *cellEditor(DataGrid &grid)
{
    if (!grid.editorOpen())
        return nullptr;
    for (QWidget *w : grid.viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Types the text as keys: into the cell editor once one is open, else into the grid.
inline void typeKeys(DataGrid &grid, const QString &text)
{
    for (const QChar c : text) {
        QWidget *editor = cellEditor(grid);
        QTest::keyClick(editor ? editor : &grid, char(c.unicode()));
    }
}
