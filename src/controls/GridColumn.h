#pragma once
// One column of a grid: the field it shows and how it shows it. A grid makes
// one per visible field unless the window names its columns.
#include <QString>
#include <QStringList>

enum class FooterValueType { None, Sum, StaticText };

// Down marks an ascending sort, Up a descending one.
enum class SortMarker { None, Down, Up };

struct GridColumn {
    QString fieldName;
    QString title;           // empty: the field's display label (unless fixedTitle)
    bool fixedTitle = false; // the title shows as it is, even empty (DataGrid::setColumnTitle)
    int width = -1;          // pixels; -1: from the field's width and the title
    bool visible = true;
    QString displayFormat;   // empty: the field's own
    // Texts offered in the cell; over an integer field the cell shows the item
    // whose index is the value.
    QStringList pickList;
    bool readOnly = false;
    // A yes/no field drawn as a check box that a click toggles.
    bool checkBox = false;
    // A date field edited in a date editor with a calendar.
    bool dateEditor = false;
    FooterValueType footerType = FooterValueType::None;
    QString footerText;      // StaticText
    QString footerFormat;    // Sum: empty means the column's display format
    bool footerBold = true;  // false: the footer font without its bold
    SortMarker marker = SortMarker::None;
};
