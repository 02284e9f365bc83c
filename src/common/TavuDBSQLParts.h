#pragma once
// Building blocks the schema builders share (TavuDBSQL*.cpp only).
#include <QString>
#include <QStringList>

// "CREATE TABLE [t] (defs)".
QString createTable(const QString &table, const QStringList &defs);
// "CREATE INDEX [name] ON [t]([a],[b])", partial when `where` is given.
QString createIndex(const QString &name, const QString &table, const QStringList &columns, const QString &where = {});
