#pragma once
// The default layouts: the rows the designer and the ticket settings write
// when a bill code has no layout file yet or the user asks for the defaults.
#include "PrintLayoutItems.h"

#include <QString>
#include <QStringList>

class Dataset;

// Appends and posts one layout row given as its eleven fields joined by "|",
// in the record's field order. Throws DbError, appending nothing, for another
// number of fields or an integer field that is not a whole number.
void AppendLayoutRow(Dataset &ds, const QString &row);

// The default rows of a bill code ("JHD" ... "SKD", "POS") and trade, each as
// AppendLayoutRow takes it. Throws DbError for another code.
QStringList DefaultLayoutRows(const QString &billCode, TIndustry trade, const LayoutBookSettings &settings);

// Empties the record set, appends the default rows and saves them as the
// code's layout file in the book's settings folder, replacing any file there.
void BuildDefaultReportFile(Dataset &saveDS, const QString &billCode, TIndustry trade,
                            const LayoutBookSettings &settings);
// The same into the given file (a designer keeps the file of the book it opened on).
void BuildDefaultReportFile(Dataset &saveDS, const QString &billCode, TIndustry trade,
                            const LayoutBookSettings &settings, const QString &file);
