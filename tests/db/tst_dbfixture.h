#pragma once
// A fresh book file in its own temporary folder, for the connection-layer tests.
#include "DbConnection.h"
#include "DbDdl.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

struct TestBook {
    QTemporaryDir dir;
    QString path;

    explicit TestBook(const QString &name = QStringLiteral("book.MHTV"))
    {
        path = dir.filePath(name);
        DbConnection::createBookFile(path);
    }
    QString file(const QString &name) const { return dir.filePath(name); }
};

// Runs the statement and returns the DbError it throws (kind Generic with the
// text "no error" when it does not throw).
template <typename F>
DbError thrownBy(F &&f)
{
    try {
        f();
    } catch (const DbError &e) {
        return e;
    }
    return DbError(DbError::Generic, QStringLiteral("no error"), -1);
}
