#pragma once
// A real book of one trade with exactly the given size series (Garment), opened for work as the
// program opens it (settings, captions, lookups, rights).
#include "BookState.h"
#include "common/BookFixture.h"

#include <functional>
#include <memory>

struct OpenedBook {
    std::unique_ptr<BookFixture> fx;
    std::unique_ptr<TBookState> book;

    // `before` changes the state after the open (options, rights) and before a window reads it. The
    // book's settings folder is named after `fileName`.
    bool open(TIndustry industry, const QStringList &series = {}, const std::function<void(TBookState &)> &before = {},
              int sizes = 2, const QString &fileName = QStringLiteral("book.MHTV"))
    {
        book.reset();
        fx = std::make_unique<BookFixture>(industry, sizes, BookFixture::Opened, fileName);
        if (!fx->ok)
            return false;
        if (industry == TIndustry::Garment)
            fx->conn.execute(QStringLiteral("DELETE FROM sysSizeType"));   // the series are the test's own
        for (const QString &s : series)
            fx->conn.execute(QStringLiteral("INSERT INTO sysSizeType(sizeType) VALUES(:s)"), {{":s", s}});
        fx->conn.close();
        book = std::make_unique<TBookState>();
        if (book->DoOpenDB(fx->path(), false) != TBookState::OpenResult::Opened)
            return false;
        book->jobs.stopAll();   // the new quick-search column's job: nothing to fill
        if (before)
            before(*book);
        return true;
    }
    void reset()
    {
        book.reset();
        fx.reset();
    }
};
