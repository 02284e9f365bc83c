// Deleting a register row: the in-use test, the delete-or-deactivate dialog,
// the question, and the partner's discount rows that go with it.
#include "AncReg.h"

#include "BookState.h"
#include "Clock.h"
#include "DbTransaction.h"
#include "DlgRegStop.h"
#include "RegStop.h"
#include "TavuFunctions.h"
#include "MessageSink.h"
#include "TavuPartsDBGrid.h"

#include <QRadioButton>

namespace {

// Table names compare without regard to case, so every tNeter, tVIP and tCargo test below also
// matches "TNETER" or "tneter".
bool isTable(const QString &table, const char *name) { return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

}  // namespace

bool TFrmAncReg::DoTestRegHasUsed(const QString &KValue, int neterType)
{
    // Forwards to the free function of the same name, on the book's main connection with this
    // register's table.
    return ::DoTestRegHasUsed(m_book.cnMain, FTable, KValue, neterType);
}

void TFrmAncReg::deleteCurrentRow()
{
    // The handler may begin a transaction for rows that go with this one; the
    // row's own deletion joins it, and a failure of either undoes both.
    try {
        tdMain.Delete();
    } catch (...) {
        // The transaction is dropped before the exception goes on, so a later delete never joins a
        // transaction left over from this one.
        m_deleteTrans.reset();
        throw;
    }
    if (m_deleteTrans) {
        // Moving the transaction out first leaves m_deleteTrans empty whether or not the commit
        // throws.
        std::unique_ptr<DbTransaction> trans = std::move(m_deleteTrans);
        trans->commit();
    }
}

int TFrmAncReg::entryNeterType(Dataset &ds, const QString &key)
{
    // Only the partner register has a kind; the others get 0. A defType field of the dataset comes
    // first; otherwise the table is read by key, and a null or absent value gives 0.
    if (!isTable(FTable, "tNeter"))
        return 0;
    if (const DataField *f = ds.FindField(QStringLiteral("defType")))
        return f->IsNull() ? 0 : int(f->AsInteger());
    const QVariant v = m_book.cnMain.scalar(QStringLiteral("SELECT defType FROM tNeter WHERE neter = :k"),
                                            {{QStringLiteral(":k"), key}});
    return v.isNull() ? 0 : v.toInt();
}

void TFrmAncReg::EvttdMainOnBeforeDelete(Dataset &ds)
{
    // An import's deletions pass without the dialog or the question.
    if (bulkMode())
        return;
    const DataField *keyField = ds.FindField(FKeyField);
    const QString key = keyField ? keyField->AsString() : QString();
    const int neterType = entryNeterType(ds, key);
    QString word = windowTitle();
    // The window title, with the two register words removed, names the entry in the dialog's
    // texts.
    word.remove(QStringLiteral("登记")).remove(QStringLiteral("资料"));

    // The dialog is shown only outside the garment industry, never for VIP members, and only when
    // the entry is found in the bills.
    const bool withDialog = m_book.FIndustry != TIndustry::Garment && !isTable(FTable, "tVIP") &&
                            DoTestRegHasUsed(key, neterType);
    if (withDialog) {
        TFrmDlgRegStop dlg(m_book, this);
        dlg.FTable = FTable;
        dlg.FRegCnName = word;
        dlg.FKeyColName = keyTitle();
        dlg.FOldValue = key;
        dlg.FNeterType = neterType;
        // Throwing StopSilently from this handler ends the delete without any message; closing or
        // cancelling the dialog does this.
        if (dlg.exec() != QDialog::Accepted)
            throw StopSilently();
        // Choosing deletion returns, so tdMain.Delete goes on without the question below.
        if (!dlg.RbStop->isChecked())
            return;
        RegStopRequest request;
        request.table = FTable;
        request.keyField = FKeyField;
        request.oldKey = key;
        request.neterType = neterType;
        request.industry = m_book.FIndustry;
        request.sizes = m_book.FSizes;
        request.today = Clock::today();
        const RegStopResult result = DoStopReg(m_book.cnMain, request);
        if (result.outcome == RegStopResult::Remains) {
            ShowInfoBox(RegRemainderMessage(key, result.reason), this);
            throw StopSilently();
        }
        if (result.outcome == RegStopResult::Failed) {
            ShowInfoBox(RegStopFailedMessage(), this);
            throw StopSilently();
        }
        // The old row is gone from the book already: show the book again instead of deleting it.
        Dataset &lookup = isTable(FTable, "tCargo") ? m_book.tdCargo : m_book.tdNeter;
        if (lookup.Active())
            lookup.Requery();
        if (isTable(FTable, "tNeter"))
            m_book.FNeterUpdateTime = Clock::now();
        tdMain.Requery();
        ShowInfoBox(RegStopDoneMessage(key), this);
        // The throw comes even after a deactivation has succeeded, so tdMain.Delete never runs on
        // a row the requery has already replaced.
        throw StopSilently();
    }
    if (popOptnDeleteNoConfirm->isChecked())
        return;
    if (AskYesNo(QStringLiteral("确定要删除%1资料吗？").arg(key), this) != MessageSink::Yes)
        throw StopSilently();
    if (isTable(FTable, "tNeter")) {
        // For a partner, a transaction is begun and the partner's tPrice rows are deleted in it;
        // deleteCurrentRow commits it only after the row's own deletion succeeds.
        m_deleteTrans = std::make_unique<DbTransaction>(m_book.cnMain);
        m_book.cnMain.execute(QStringLiteral("DELETE FROM tPrice WHERE neter = :k"), {{QStringLiteral(":k"), key}});
    }
}
