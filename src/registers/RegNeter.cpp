/*
 * Keeps the register of partners and the book's own places, with the kind stored as an integer in
 * defType. The kind's names table is used both ways: the field's text hooks show the name for a
 * stored value and store the index for a typed or picked name, and the kind column offers the same
 * names as a pick list. Posts and deletions stamp the book's partner update time and set
 * FNeterUpdated, which EvtFormOnLeave turns into a requery of the book's partner lookup.
 */
#include "RegNeter.h"

#include "BookState.h"
#include "Clock.h"
#include "MessageSink.h"
#include "RegPickList.h"
#include "TavuFunctions.h"
#include "TavuPartsDBGrid.h"

const QStringList &NeterTypeNames()
{
    // A name's index is its stored value.
    static const QStringList names{QStringLiteral("仓库"), QStringLiteral("自营店"), QStringLiteral("供货厂商"),
                                   QStringLiteral("批发客户")};
    return names;
}

QString NeterTypeText(const QVariant &value)
{
    // Null shows as the first name. A value that is not an integer or lies outside 0 to 3, such as
    // 4, shows as empty text.
    if (value.isNull())
        return NeterTypeNames().at(0);
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    return ok && v >= 0 && v < NeterTypeNames().size() ? NeterTypeNames().at(int(v)) : QString();
}

int NeterTypeValue(const QString &text)
{
    const int at = int(NeterTypeNames().indexOf(text));
    // Any text not in the list, empty text included, stores 1.
    return at < 0 ? 1 : at;
}

TFrmRegNeter::TFrmRegNeter(TBookState &book, QWidget *parent) : TFrmAncReg(book, QStringLiteral("FrmRegNeter"), parent)
{
    setWindowTitle(QStringLiteral("登记往来单位资料"));

    InstallPickListKeys(*GrdMain);
    // The base's after-post handler is captured and run first; after-delete is replaced outright,
    // with no base to run.
    const Dataset::Handler basePosted = tdMain.AfterPost;
    tdMain.AfterPost = [this, basePosted](Dataset &ds) {
        if (basePosted)
            basePosted(ds);
        neterChanged();
    };
    tdMain.AfterDelete = [this](Dataset &) { neterChanged(); };

    tdMain.addField(DataFieldDef(QStringLiteral("neter"), DbType::Text, 20, QStringLiteral("单位名称")));
    DataField &kind =
        tdMain.addField(DataFieldDef(QStringLiteral("defType"), DbType::Integer, 0, QStringLiteral("往来性质")));
    tdMain.addField(DataFieldDef(QStringLiteral("tAdd"), DbType::Text, 100, QStringLiteral("送货地址")));
    tdMain.addField(DataFieldDef(QStringLiteral("tTel"), DbType::Text, 30, QStringLiteral("送货电话")));
    tdMain.addField(DataFieldDef(QStringLiteral("tMan"), DbType::Text, 10, QStringLiteral("收件人")));
    tdMain.addField(DataFieldDef(QStringLiteral("stopp"), DbType::Boolean, 0, QStringLiteral("注销")));
    // Every text that reaches the kind (typed, picked, pasted, imported) takes one rule.
    kind.OnGetText = [](DataField &f, QString &text, bool) { text = NeterTypeText(f.value()); };
    kind.OnSetText = [](DataField &f, const QString &text) { f.setAsInteger(NeterTypeValue(text)); };

    const QStringList columns{QStringLiteral("neter"), QStringLiteral("defType"), QStringLiteral("tAdd"),
                              QStringLiteral("tTel"), QStringLiteral("tMan")};
    // One width per entry in columns, in the same order; stopp is loaded but has no column.
    const int widths[] = {150, 80, 400, 150, 80};
    GrdMain->setColumns(columns);
    for (int c = 0; c < GrdMain->ColumnCount(); ++c)
        GrdMain->Column(c).width = widths[c];
    GrdMain->Column(1).pickList = NeterTypeNames();
    GrdMain->applyColumns();

    // Only rows with stopp 0, grouped by kind and then by name under the ZH collation.
    DoOpenMain(QStringLiteral("SELECT neter, defType, tAdd, tTel, tMan, stopp FROM tNeter WHERE stopp = 0 "
                              "ORDER BY defType, neter COLLATE ZH"),
               book.FRightNeterEdit);
    DoFinishCreate();
}

void TFrmRegNeter::EvttdMainOnBeforePost(Dataset &ds)
{
    DataField &kind = ds.FieldByName(QStringLiteral("defType"));
    // A row posted with no kind stores 1.
    if (kind.IsNull())
        kind.setAsInteger(1);
    const DataField &name = ds.FieldByName(QStringLiteral("neter"));
    // An empty name stops the post and moves the grid to column 0.
    if (name.IsNull() || name.AsString().isEmpty()) {
        GrdMain->setSelectedIndex(0);
        ShowWarningBox(GrdMain->columnTitle(0) + QStringLiteral("必填！（或者取消本行编辑）"), this);
        throw StopSilently();
    }
    TFrmAncReg::EvttdMainOnBeforePost(ds);
}

void TFrmRegNeter::neterChanged()
{
    // The time stamp and the flag are set together on each post or deletion.
    book().FNeterUpdateTime = Clock::now();
    FNeterUpdated = true;
}

void TFrmRegNeter::EvtFormOnLeave()
{
    // Requeries only after a change and only while the book's partner lookup is open; the flag is
    // cleared either way.
    if (!FNeterUpdated)
        return;
    if (book().tdNeter.Active())
        book().tdNeter.Requery();
    FNeterUpdated = false;
}
