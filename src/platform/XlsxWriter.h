#pragma once
// Writing .xlsx workbooks through libxlsxwriter. The writer makes a whole file
// in one pass and cannot change a saved one, so a sheet is first built as a
// model in memory; the model stays with the caller and can be changed (a
// column of pictures put in front) and written again.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <vector>

class ExcelSheetModel {
public:
    struct Picture {
        int row = 0;
        int column = 0;
        QByteArray image;   // PNG, JPEG or BMP bytes
        int xOffset = 0;    // pixels from the cell's top left corner
        int yOffset = 0;
        double xScale = 1;
        double yScale = 1;
    };

    explicit ExcelSheetModel(const QString &name = QStringLiteral("Sheet1")) : m_name(name) {}

    QString name() const { return m_name; }

    // Values by kind: QString a text (kept as text, "0012" too), bool a
    // Boolean, QDate a date, QDateTime a date and time, any number a number;
    // a null value clears the cell. 0-based row and column.
    void setValue(int row, int column, const QVariant &value);
    QVariant value(int row, int column) const;
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const;

    // Column widths in characters and row heights in points; negative for
    // the sheet's default.
    void setColumnWidth(int column, double width);
    double columnWidth(int column) const { return m_widths.value(column, -1); }
    void setRowHeight(int row, double height);
    double rowHeight(int row) const { return m_heights.value(row, -1); }

    void addPicture(const Picture &picture) { m_pictures << picture; }
    const QList<Picture> &pictures() const { return m_pictures; }

    // Moves the cells, widths and pictures from the column on one to the right.
    void insertColumn(int column);

private:
    QString m_name;
    std::vector<std::vector<QVariant>> m_rows;
    QMap<int, double> m_widths;
    QMap<int, double> m_heights;
    QList<Picture> m_pictures;
};

// Writes the sheets as a new workbook; an existing file is replaced only
// when the whole workbook was written. Throws ExcelError.
void WriteXlsxFile(const QString &path, const QList<ExcelSheetModel> &sheets);
