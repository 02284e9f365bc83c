#pragma once
// Small routines every part of the program uses to reach an account book:
// the description of a shared connection, compaction, the count of users and
// three tests on the schema. They keep no state; the connection is the caller's.
#include "DbConnection.h"

#include <QString>
#include <QStringList>

// How a connection reaches an open book: the book file, shared with others,
// refused at open when it lacks a table every finished book has.
struct BookConnSpec {
    QString path;
    DbConnection::Mode mode = DbConnection::Mode::Shared;
    QStringList requiredTables;
    // Points the connection at the book; it opens on first use.
    void applyTo(DbConnection &connection) const
    {
        connection.setRequiredTables(requiredTables);
        connection.setTarget(path, mode);
    }
};

BookConnSpec JetConnString(const QString &path);

// Tables every finished book has from its creation on (read at every open).
QStringList CoreBookTables();

// Compacts the book file source into the new file destination (an existing
// destination is deleted first, refused while a connection holds it; the
// source itself is refused as destination). Holds the roster gate of source
// exclusively for the whole work and refuses (DbError::Exclusive) when another
// connection has the book. Shows the busy cursor unless quiet. Errors reach
// the caller.
void CompactMdb(const QString &source, const QString &destination, bool quiet);

// Programs that have the connection's book open (one roster slot each, however
// many connections a program has); 1 when the connection is not open or the
// roster cannot be read.
int CountBookUsers(DbConnection &connection);

// A table or view of that name, without regard to case; system tables excluded.
bool TableExists(const QString &name, DbConnection &connection);
// A field of the table or view, without regard to case.
bool FieldExists(const QString &table, const QString &field, DbConnection &connection);
// Whether the query gives at least one row. SQL errors reach the caller; a
// statement that would write is refused (DbError) without running.
bool QueryHasRows(const QString &sql, DbConnection &connection);
