#pragma once
// A real book of one trade, upgraded as at its first open, and the book state
// on it that a register reads; a register made here stays when closed.
#include "AncReg.h"
#include "BookState.h"
#include "TavuPartsDBGrid.h"
#include "common/BookFixture.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <memory>

struct RegisterBook {
    explicit RegisterBook(TIndustry industry) : fx(industry, 1, BookFixture::Opened)
    {
        if (!fx.ok)
            return;
        fx.conn.close();
        book.cnMain.open(fx.path());
        book.GrantAllRights();
        ok = true;
    }

    template <class Register>
    std::unique_ptr<Register> make()
    {
        auto w = std::make_unique<Register>(book);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }

    BookFixture fx;
    TBookState book;
    bool ok = false;
};

// A register as the main window shows it: a child window beside another one,
// so that activating the other leaves the register.
struct RegisterInFrame {
    explicit RegisterInFrame(TFrmAncReg *w) : reg(area.addSubWindow(w)), other(area.addSubWindow(new QWidget))
    {
        area.resize(900, 700);
        area.show();
        shown = QTest::qWaitForWindowExposed(&area);
        area.setActiveSubWindow(reg);
    }
    void leave() { area.setActiveSubWindow(other); }
    void enter() { area.setActiveSubWindow(reg); }

    QMdiArea area;
    QMdiSubWindow *reg, *other;
    bool shown = false;
};

// The actions that change rows, enabled now; and whether any cell of the first row may be edited.
inline QStringList enabledRowActions(TFrmAncReg &w)
{
    w.EvtAclstMainOnUpdate();
    QStringList on;
    for (QAction *a : {w.AcMainAppend, w.AcMainDelete, w.AcMainPost, w.AcMainCancel, w.AcToolCellPaste,
                       w.AcToolImport, w.AcToolImExcel})
        if (a->isEnabled())
            on << a->objectName();
    return on;
}
inline bool anyCellEditable(TFrmAncReg &w)
{
    QAbstractItemModel *model = w.GrdMain->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->flags(model->index(0, c)) & Qt::ItemIsEditable)
            return true;
    return false;
}
