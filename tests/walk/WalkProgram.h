#pragma once
// The program's own main window driven as a user drives it, for the walks:
// typing, picking, modal dialogs answered, and the file page's steps.
#include "TempProgramDir.h"
#include "bills/HeadCombos.h"

#include "AncReg.h"
#include "AppForms.h"
#include "BookState.h"
#include "DbConnection.h"
#include "FormRegistry.h"
#include "MessageSink.h"
#include "ModEditSize.h"
#include "SetSizecodeBar.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"
#include "qeFile.h"
#include "qeFileBooks.h"
#include "qeMain.h"
#include "TavuDBSQL.h"
#include "TavuFunctions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

// Screenshots for the notes when MH_SHOTS names a folder, else into the build folder.
inline void shot(QWidget &w, const char *name)
{
    QString shots = qEnvironmentVariable("MH_SHOTS");
    if (shots.isEmpty())
        shots = QCoreApplication::applicationDirPath();
    QCoreApplication::processEvents();
    w.grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
}

// Runs fill on the next modal dialog of class D once it shows.
template <class D>
inline void onModal(const std::function<void(D *)> &fill)
{
    QTimer::singleShot(0, [fill] {
        QTRY_VERIFY(qobject_cast<D *>(QApplication::activeModalWidget()));
        D *dlg = qobject_cast<D *>(QApplication::activeModalWidget());
        fill(dlg);
        // A failed check inside must not leave the walk waiting on the dialog.
        if (QTest::currentTestFailed() && dlg->isVisible())
            static_cast<QDialog *>(dlg)->reject();
    });
}


// Types into the grid's current cell as a user does: the first key opens the
// editor, the others go to the focused editor; Chinese text arrives as an
// input method hands it over, one character a key event.
inline void typeKey(QWidget *to, QChar c)
{
    const Qt::Key key = c.unicode() < 128 && c.isLetterOrNumber() ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, to, key, QString(c), Qt::NoModifier);
}
inline void typeInto(DataGrid *grid, const QString &text)
{
    for (const QChar c : text) {
        typeKey(QApplication::focusWidget() ? QApplication::focusWidget() : grid, c);
    }
    grid->commitEditor();
}

// A hand-held scanner reads a label into the box: its keys a few
// milliseconds apart, then Enter.
inline void scanInto(QWidget *box, const QString &label)
{
    box->setFocus();
    QTest::keyClicks(box, label, Qt::NoModifier, 2);
    QTest::keyClick(box, Qt::Key_Return);
}

// The offscreen platform leaves a closed list or dialog the active window; a
// desktop hands activation back to the window beneath.
inline void giveBackActivation(QWidget *w)
{
    if (QApplication::activeWindow() == w->window() && QApplication::focusWidget())
        return;
    QApplication::setActiveWindow(w->window());
    w->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
}

// A cell of the current row chosen as a user clicks it.
inline void selectCell(DataGrid *grid, const QString &field)
{
    QVERIFY2(grid->columnOfField(field) >= 0, qPrintable(field));
    grid->setFocus();
    grid->setSelectedIndex(grid->columnOfField(field));
}

// The current row moved to the one whose key column shows key.
inline bool selectRow(TFrmAncReg &reg, const QString &key)
{
    QAbstractItemModel *model = reg.GrdMain->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, reg.GrdMain->logicalOfColumn(0)).data().toString() == key) {
            reg.GrdMain->setFocus();
            reg.GrdMain->setCurrentIndex(model->index(r, reg.GrdMain->logicalOfColumn(1)));
            return true;
        }
    return false;
}

// An item of the current cell's pick list chosen as a user picks it.
inline void pickInCell(DataGrid *grid, const QString &text)
{
    const QStringList pick = grid->Column(grid->SelectedIndex()).pickList;
    QVERIFY2(pick.contains(text), qPrintable(text));
    QTest::keyClick(grid, Qt::Key_A);   // a printable key drops the list down
    auto *combo = qobject_cast<QComboBox *>(grid->indexWidget(grid->currentIndex()));
    QVERIFY(combo);
    QTRY_VERIFY(combo->view()->isVisible());
    combo->view()->setCurrentIndex(combo->view()->model()->index(pick.indexOf(text), 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    grid->commitEditor();
    giveBackActivation(grid);
}

// A new row typed in through the register's own buttons: 新增, the cells in
// the given order (a pick-list cell by its list), 保存.
inline void enterRow(TFrmAncReg &reg, const QList<std::pair<QString, QString>> &cells)
{
    giveBackActivation(&reg);
    reg.BtnMainAppend->click();
    DataGrid *grid = reg.GrdMain;
    for (const auto &[field, text] : cells) {
        selectCell(grid, field);
        if (QTest::currentTestFailed())
            return;
        if (grid->Column(grid->columnOfField(field)).pickList.isEmpty())
            typeInto(grid, text);
        else
            pickInCell(grid, text);
    }
    reg.BtnMainPost->click();
}

inline QStringList column(DbConnection &c, const QString &sql)
{
    QStringList out;
    DbStatement st(c, sql);
    while (st.next())
        out << st.value(0).toString();
    return out;
}

// The column titles of a grid as the user sees them, left to right.
inline QStringList shownTitles(const DataGrid &grid)
{
    const QHeaderView *h = grid.horizontalHeader();
    QStringList out;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical) && h->sectionSize(logical) > 0)
            out << grid.model()->headerData(logical, Qt::Horizontal).toString();
    }
    return out;
}

// The texts a register's column shows, row by row.
inline QStringList columnTexts(const TFrmAncReg &reg, const char *field)
{
    const int col = reg.GrdMain->columnOfField(QString::fromLatin1(field));
    QStringList out;
    for (int row = 0; row < reg.GrdMain->model()->rowCount(); ++row)
        out << reg.GrdMain->cellText(row, col);
    return out;
}


// A size series as the size settings' edit dialog takes it: the name, the
// sizes, and for a barcode rule its fields in the dialog's order (length or
// number of parts, separator, size position, size length, skipped position,
// skipped length) with the size codes typed over the names (column, code).
struct TypedSizeSeries {
    QString name;
    QStringList sizes;
    QStringList rule;
    QList<std::pair<int, QString>> codes;
};

// Types the series into the dialog as a user does, Enter from cell to cell
// and field to field, and presses OK.
inline void typeSizeSeries(TFrmModEditSize *d, const TypedSizeSeries &s)
{
    d->activateWindow();
    d->EdtTypeName->setFocus();
    for (const QChar c : s.name)
        typeKey(d->EdtTypeName, c);
    d->GrdSize->setFocus();
    d->GrdSize->setCurrentCell(0, 0);
    for (const QString &size : s.sizes) {
        QTest::keyClicks(d->focusWidget(), size);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    }
    if (!s.rule.isEmpty()) {
        QTest::mouseClick(d->ChkUseBarcode, Qt::LeftButton, {}, QPoint(4, d->ChkUseBarcode->height() / 2));
        QVERIFY(d->PnlBarcode->isVisible());
        d->DbfWholeLen->setFocus();
        for (const QString &value : s.rule) {
            QWidget *field = d->focusWidget();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, value);
            QTest::keyClick(field, Qt::Key_Return);
        }
        QVERIFY(d->GrdCord->isAncestorOf(d->focusWidget()) || d->focusWidget() == d->GrdCord);
        for (const auto &[col, code] : s.codes) {
            d->GrdCord->setCurrentCell(1, col);
            QTest::keyClicks(d->focusWidget(), code);
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        }
        // The codes took the size names, but where one was typed over.
        for (int col = 0; col < s.sizes.size(); ++col) {
            QString code = s.sizes.at(col);
            for (const auto &[at, typed] : s.codes)
                if (at == col)
                    code = typed;
            QCOMPARE(d->GrdCord->item(1, col)->text(), code);
        }
    }
    QTest::mouseClick(d->BtnOK, Qt::LeftButton);
}

// The series added in the size settings window through 新增.
inline void addSizeSeries(TFrmSetSizecodeBar *w, const TypedSizeSeries &s)
{
    onModal<TFrmModEditSize>([s](TFrmModEditSize *d) { typeSizeSeries(d, s); });
    w->AcNew->trigger();
    QVERIFY2(w->tdMain.Locate(QStringLiteral("sizeType"), s.name), qPrintable(s.name));
}

// The push button of a window that shows text.
inline QPushButton *buttonNamed(QWidget &w, const QString &text)
{
    for (QPushButton *b : w.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A day picked in a date's calendar.
inline void pickDay(QDateEdit *date, const QDate &day)
{
    date->calendarWidget()->setSelectedDate(day);
    emit date->calendarWidget()->clicked(day);
}


// The program as it stands after its start, on a private program folder.
class WalkProgram {
public:
    TempProgramDir m_dir;
    ScriptedMessageSink m_sink;
    TFormRegistry m_registry;
    std::unique_ptr<TFrmMain> m_main;

    // Once for the test program, before the first start.
    void prepareProgram()
    {
        RegisterViewColumnTypes();
        FillFormRegistry(m_registry);
        QDir().mkpath(m_dir.file(QStringLiteral("Data")));
    }
    // The program's start after the splash: samples made, the main window with its file page.
    void startProgram()
    {
        AppDir = m_dir.path() + u'/';
        AppIniFile = m_dir.file(QStringLiteral("MhQeSet.ini"));
        CurDBFile.clear();
        QVERIFY(FileBooks::EnsureSampleBooks(GetDataDir()));
        m_main = std::make_unique<TFrmMain>(m_registry);
        PrepareBookState(m_main->book);
        m_main->resize(1100, 720);
        m_main->show();
        m_main->ShowFilePage(true);
    }
    void stopProgram()
    {
        if (m_main)
            m_main->book.jobs.stopAll();
        m_main.reset();
    }
    TFrqeFile *page() { return qobject_cast<TFrqeFile *>(m_main->filePage()); }
    int rowOf(const QString &path)
    {
        for (int i = 0; i < page()->DBFileDtls.size(); ++i)
            if (page()->DBFileDtls.at(i).FileName == path)
                return i;
        return -1;
    }
    void openListed(const QString &path)
    {
        page()->ShowPage(TFrqeFile::tabOpen);  // 登录账册
        const int row = rowOf(path);
        QVERIFY(row >= 0);
        page()->DoListDoubleClick(row);
        QVERIFY(m_main->book.isOpen());
        QTRY_VERIFY(!m_main->filePage());
    }
    void closeBook()
    {
        m_main->AcFileExecute();
        QVERIFY(!m_main->book.isOpen());
        QVERIFY(page());
    }
    // A new book made on the new-book page, then opened from the list.
    void makeAndOpen(int trade, const QString &path, int sizes, const QString &tradeText)
    {
        TFrqeFile *p = page();
        QVERIFY(p);
        p->ShowPage(TFrqeFile::tabNew);
        p->ChooseTrade(trade);
        p->SetNewFileName(path);
        p->edtSizes->setValue(sizes);
        p->ExecuteNew();
        QCOMPARE(lastText(), QStringLiteral("文件已经生成，新账册创建成功，您可以登录使用了。"));
        const int row = rowOf(path);
        QVERIFY(row >= 0);
        p->DoListDoubleClick(row);
        QVERIFY(m_main->book.isOpen());
        QCOMPARE(CurDBFile, path);
        QTRY_VERIFY(!m_main->filePage());  // the page goes once the open is done
        // Back to the file page: the summary of the open book.
        closeBook();
        p = page();
        QVERIFY(p);
        QCOMPARE(p->currentPage(), TFrqeFile::tabFileInfo);
        QCOMPARE(p->LblInfoName->text(), path);
        const QString details = p->LblInfoDetails->text();
        QVERIFY2(details.startsWith(QStringLiteral("账册数据类型　：") + tradeText), qPrintable(details));
        for (const char *bill : {"进货单", "调拨单", "销售单", "付款单", "收支单", "收款单"})
            QVERIFY2(details.contains(QStringLiteral("最新%1日期：无").arg(QString::fromUtf8(bill))), qPrintable(details));
    }

    QString lastText() const { return m_sink.texts().isEmpty() ? QString() : m_sink.texts().last(); }
    // The keys a lookup of the main window holds now.
    static QStringList keysOf(Dataset &ds, const QString &field)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(field).AsString();
        return out;
    }
    template <class R>
    R *openRegister(const QString &action, const QString &formClass)
    {
        if (!action.isEmpty())
            m_main->action(action)->trigger();
        else
            m_main->OpenForm(formClass);
        auto *reg = dynamic_cast<R *>(m_main->form(formClass));
        if (reg)
            m_main->client()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(reg->parentWidget()));
        return reg;
    }
    // Leaves a register as a user does: another child window comes to the front.
    void activate(QWidget *form)
    {
        m_main->client()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
        QCoreApplication::processEvents();
    }
    // The keys a lookup holds once reg is left for other; reg then comes back to the front.
    QStringList keysAfterLeaving(QWidget *reg, QWidget *other, Dataset &ds, const QString &field)
    {
        activate(other);
        const QStringList keys = keysOf(ds, field);
        activate(reg);
        return keys;
    }
    void closeChildren()
    {
        for (QMdiSubWindow *sub : m_main->client()->subWindowList())
            sub->close();
        QTRY_VERIFY(m_main->client()->subWindowList().isEmpty());
    }
    QStringList bookKeys(const QString &sql) { return column(m_main->book.cnMain, sql); }
};
