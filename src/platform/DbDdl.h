#pragma once
// Contract: how a Jet column type of the schema is declared in SQLite, shared by
// the schema builders and the layer's own DDL calls. The implementation may add
// the Jet-statement forms SQLite lacks (add a primary key, add several columns,
// change a text width, drop a column with the views around it).
#include <QString>

namespace DbDdl {

// SQLite column definition for a column of the given Jet type ("NVARCHAR(20)",
// "VARCHAR(3)", "INT", "BYTE", "MONEY", "NUMERIC(19,4)", "SMALLDATETIME", "BIT",
// "IMAGE", "INT IDENTITY"): the declared type kept, text columns COLLATE NOCASE
// with their width enforced, BIT NOT NULL DEFAULT 0, INT IDENTITY as
// INTEGER PRIMARY KEY AUTOINCREMENT. `constraints` (e.g. "NOT NULL",
// "CONSTRAINT PK_cargo PRIMARY KEY") is placed where SQLite expects it.
QString columnDef(const QString &name, const QString &jetType, const QString &constraints = {});

// A table or column name in double quotes, inner quotes doubled.
QString quoteName(const QString &name);

}  // namespace DbDdl
