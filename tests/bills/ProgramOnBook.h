#pragma once
// The program's main window with its real registry on a book of PosBook, every
// right granted and the book's background jobs ended, as a user meets it.
#include "AppForms.h"
#include "FormRegistry.h"
#include "pos/PosBook.h"
#include "qeMain.h"

#include <QtTest>
#include <memory>

struct ProgramOnBook {
    PosBook pb;
    TFormRegistry reg;
    std::unique_ptr<TFrmMain> main;   // destroyed before the registry and the book

    // Empty when the book is open in the shown window, else what failed.
    QString open(TIndustry industry)
    {
        if (!pb.open(industry))
            return QStringLiteral("book not made");
        const QString path = pb.opened.fx->path();
        pb.opened.book.reset();
        FillFormRegistry(reg);
        main = std::make_unique<TFrmMain>(reg);
        main->resize(1100, 750);
        main->show();
        if (!QTest::qWaitForWindowExposed(main.get()))
            return QStringLiteral("main window not shown");
        if (!main->DoOpenDB(path, false))
            return QStringLiteral("book not opened");
        main->book.GrantAllRights();
        main->book.jobs.stopAll();
        return {};
    }
};
