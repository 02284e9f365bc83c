/*
 * Loads, shows and writes goods bills of one kind in two tables named by the bill code: the head
 * table and the same name with "dtl" for the rows. DoLoadBill reads the head, hands it to ShowHead
 * and reopens the body. DoNewBill, DoDeleteBill, DoCancelNewBill and DoReloadBill each end in it.
 * save posts any pending row and asks about unregistered goods before a transaction opens. It then
 * registers the goods, writes the head and applies the body's batch in one transaction. m_shown,
 * m_loadedFromBook and m_storedDate keep the loaded head, which updateHead matches against.
 */
#include "AncDatCargoStore.h"

#include "AncDatRules.h"
#include "BookState.h"
#include "Dataset.h"
#include "DbTransaction.h"
#include "MessageSink.h"
#include "ModNewCargo.h"
#include "ModSheetOpenRules.h"
#include "TavuBasePyCode.h"
#include "TavuFunctions.h"

#include <QSet>

namespace {

// A null QString binds as NULL and an empty one as a text, so updateHead can match a stored NULL
// text with IS.
DbValue textOrNull(const QString &s) { return s.isNull() ? DbValue::null() : DbValue(s); }

// What the head columns get: the texts as shown, never NULL.
TBillHead written(const TBillHead &head, int billID)
{
    // The number always comes from the store's shown head, never from the window's copy.
    TBillHead w = head;
    w.billID = billID;
    for (QString *s : {&w.proof, &w.stype, &w.staff, &w.stock, &w.trader, &w.remark})
        if (s->isNull())
            *s = QStringLiteral("");
    return w;
}

DbParams headValues(const TBillHead &h)
{
    // insertHead and updateHead share these parameter names. An invalid date binds NULL.
    return {{QStringLiteral(":id"), h.billID},
            {QStringLiteral(":d"), h.dateD.isValid() ? DbValue(h.dateD) : DbValue::null()},
            {QStringLiteral(":p"), h.proof},
            {QStringLiteral(":t"), h.stype},
            {QStringLiteral(":f"), h.staff},
            {QStringLiteral(":s"), h.stock},
            {QStringLiteral(":r"), h.trader},
            {QStringLiteral(":m"), h.remark}};
}

}  // namespace

TAncDatCargoStore::TAncDatCargoStore(TBookState &book, const QString &billCode, Dataset &tdBody)
    : m_book(book), m_code(billCode), m_body(tdBody)
{
    // The code is spliced as a table name: only a goods bill's.
    if (BillIndexOf(billCode) < 0 || BillIndexOf(billCode) > 2)
        throw DbError(DbError::Generic, QStringLiteral("“%1”不是货品单据。").arg(billCode));
}

TBillHead TAncDatCargoStore::DoClearHead() const { return TBillHead{}; }

bool TAncDatCargoStore::canEdit() const
{
    const auto &rights = m_book.RightB[size_t(BillIndexOf(m_code))];
    return rights[1] || rights[3];   // baseEdit, priceEdit
}

void TAncDatCargoStore::openBody(int billID, bool editable)
{
    // The body is closed first so its lock type can change; a read-only body gives UpdateBatch
    // nothing it may write.
    m_body.Close();
    m_body.setLockType(editable ? LockType::BatchOptimistic : LockType::ReadOnly);
    // Bill number 0 matches no rows, so the empty head opens an empty body.
    m_body.Open(QStringLiteral("SELECT * FROM %1dtl WHERE billID = :id ORDER BY cargo").arg(m_code),
                {{QStringLiteral(":id"), billID}});
    if (AfterBodyOpened)
        AfterBodyOpened();
}

void TAncDatCargoStore::DoLoadBill(int ABillID)
{
    // Starting from the empty head means a number below 1, or one not found, shows billID 0.
    TBillHead head = DoClearHead();
    m_loadedFromBook = false;
    if (ABillID >= 1) {
        DbStatement st(m_book.cnMain, QStringLiteral("SELECT dateD, proof, stype, staff, stock, trader, remark FROM %1 "
                                                     "WHERE billID = :id").arg(m_code));
        st.bind(QStringLiteral(":id"), ABillID);
        if (st.next()) {
            head.billID = ABillID;
            // The raw stored value is kept for the update's match, while head.dateD gets its
            // converted date, which is invalid when the column is NULL.
            m_storedDate = st.value(0);
            head.dateD = m_storedDate.toDate();
            QString *texts[] = {&head.proof, &head.stype, &head.staff, &head.stock, &head.trader, &head.remark};
            for (int i = 0; i < 6; ++i)
                *texts[i] = st.isNull(i + 1) ? QString() : st.value(i + 1).toString();
            m_loadedFromBook = true;
        }
    }
    m_shown = head;
    if (ShowHead)
        ShowHead(m_shown);
    // Rows only under a stored head: the empty head shows an empty body.
    openBody(head.billID, canEdit());
}

void TAncDatCargoStore::DoNewBill()
{
    // Checked before DoLoadBill and TakeNewBillID, so the stop keeps the shown bill and takes no
    // number.
    if (m_book.tdCargo.IsEmpty()) {
        const QString w = m_book.FCargoOral;
        ShowInfoBox(QStringLiteral("　　您尚未登记任何“") + w + QStringLiteral("资料”，因此，无法开始录入") + w +
                        QStringLiteral("单据。\r\r") + QStringLiteral("　　请到“基础”菜单中打开“") + w +
                        QStringLiteral("资料”窗口，开始登记") + m_book.FColNameCargo + QStringLiteral("工作。"),
                    owner);
        throw StopSilently();
    }
    DoLoadBill(0);
    // The number is taken after the empty head is shown, and the head is then shown again with it.
    // The body opens editable whatever the rights. m_loadedFromBook stays false, so only a save as
    // new can write this bill.
    m_shown.billID = TakeNewBillID(m_book.cnMain, m_code);
    if (ShowHead)
        ShowHead(m_shown);
    openBody(m_shown.billID, true);
}

bool TAncDatCargoStore::DoDeleteBill()
{
    // With billID 0 the deletes match no rows and still succeed.
    const int id = m_shown.billID;
    const DbParams params{{QStringLiteral(":id"), id}};
    try {
        DbTransaction tx(m_book.cnMain);
        // The stock-taking keeps its counts under the purchase bill's number.
        if (m_code == QLatin1String("JHD"))
            m_book.cnMain.execute(QStringLiteral("DELETE FROM SPSdtl WHERE billID = :id"), params);
        // The head goes before its rows, both in the same transaction; a DbError skips the commit.
        m_book.cnMain.execute(QStringLiteral("DELETE FROM %1 WHERE billID = :id").arg(m_code), params);
        m_book.cnMain.execute(QStringLiteral("DELETE FROM %1dtl WHERE billID = :id").arg(m_code), params);
        tx.commit();
    } catch (const DbError &e) {
        ShowInfoBox(e.message(), owner);
        return false;
    }
    // The empty head is shown only after the commit.
    DoLoadBill(0);
    return true;
}

void TAncDatCargoStore::DoSaveNewBill(const TBillHead &head) { save(head, true); }

void TAncDatCargoStore::DoSaveEditedBill(const TBillHead &head) { save(head, false); }

void TAncDatCargoStore::DoCancelNewBill(bool newBill)
{
    if (newBill)
        GiveBackBillID(m_book.cnMain, m_code, m_shown.billID);
    DoLoadBill(0);
}

// An unsaved new bill has no stored head, so reloading it shows the empty bill.
void TAncDatCargoStore::DoReloadBill() { DoLoadBill(m_shown.billID); }

QStringList TAncDatCargoStore::DoRegNewCargoes()
{
    if (m_code != QLatin1String("JHD") || !RegCargoWhenSave || !RegCargoWhenSave())
        return {};
    Dataset &goods = m_book.tdCargo;
    // The filter is removed so the lookup sees every registered goods, and it is not put back.
    if (goods.Filtered())
        goods.setFiltered(false);
    const int cargo = m_body.FieldByName(QStringLiteral("cargo")).index();
    QStringList codes;
    QSet<QString> seen;
    for (int pos = 0; pos < m_body.RecordCount(); ++pos) {
        const QString code = m_body.valueAt(m_body.rowIdAt(pos), cargo).toString();
        // Blank codes and codes already in the goods list are skipped.
        if (code.trimmed().isEmpty() || goods.LookupRow(QStringLiteral("cargo"), code) >= 0)
            continue;
        // The case-folded key lists "ab" and "AB" once, keeping the first spelling met.
        const QString key = code.toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        codes << code;
    }
    if (codes.isEmpty())
        return {};
    // The question comes only when codes remain. Any answer but Yes throws StopSilently, so the
    // save stops before its transaction.
    if (AskYesNo(QStringLiteral("本单有未登记新") + m_book.FColNameCargo + QStringLiteral("，需要自动登记到") +
                     m_book.FCargoOral + QStringLiteral("资料中吗？"),
                 owner) != MessageSink::Yes)
        throw StopSilently();
    return codes;
}

int TAncDatCargoStore::registerCargoes(const QStringList &codes)
{
    int inserted = 0;
    for (const QString &code : codes) {
        // Registered by another computer since the goods list was read: it counts as registered.
        if (!m_book.cnMain.scalar(QStringLiteral("SELECT 1 FROM tCargo WHERE cargo = :c"), {{QStringLiteral(":c"), code}})
                 .isNull())
            continue;
        // The placeholder fills the required fields. Its single-space size type is what
        // DoWarnUnregCargo later treats as no series.
        TNewCargoRecord r;
        r.industry = m_book.FIndustry;
        r.cargo = code;
        r.cgName = r.unit = QStringLiteral("未知");
        r.setPrice = Currency::fromInt(1);
        r.sizeType = QStringLiteral(" ");
        r.barcode = QStringLiteral(" ");
        r.safeDays = 30;
        r.pyCode = PyCode(code, true);
        InsertNewCargo(m_book.cnMain, r);
        ++inserted;
    }
    // The count is returned, but save does not use it.
    return inserted;
}

void TAncDatCargoStore::insertHead(const TBillHead &head)
{
    m_book.cnMain.execute(QStringLiteral("INSERT INTO %1(billID, dateD, proof, stype, staff, stock, trader, remark) "
                                         "VALUES(:id, :d, :p, :t, :f, :s, :r, :m)")
                              .arg(m_code),
                          headValues(head));
}

void TAncDatCargoStore::updateHead(const TBillHead &head)
{
    // Only over the head as it was loaded: texts by exact spelling, dates by day and time.
    DbParams params = headValues(head);
    // The date as read is bound unchanged. IS over julianday lets an undated stored head match an
    // undated one.
    params.append({QStringLiteral(":d0"), DbValue::fromVariant(m_storedDate)});
    const std::pair<const char *, const QString *> texts[] = {
        {"proof", &m_shown.proof}, {"stype", &m_shown.stype},   {"staff", &m_shown.staff},
        {"stock", &m_shown.stock}, {"trader", &m_shown.trader}, {"remark", &m_shown.remark}};
    QString where = QStringLiteral("billID = :id AND julianday(dateD) IS julianday(:d0)");
    for (const auto &[column, value] : texts) {
        const QString param = QStringLiteral(":%1_0").arg(QLatin1String(column));
        where += QStringLiteral(" AND %1 IS %2 COLLATE BINARY").arg(QLatin1String(column), param);
        // The loaded values are bound here. For example, a remark loaded as NULL and later set to
        // "x" on another computer makes the WHERE fail.
        params.append({param, textOrNull(*value)});
    }
    const int changed = m_book.cnMain.execute(QStringLiteral("UPDATE %1 SET dateD = :d, proof = :p, stype = :t, "
                                                             "staff = :f, stock = :s, trader = :r, remark = :m WHERE %2")
                                                  .arg(m_code, where),
                                              params);
    // Zero changed rows means the head was changed or deleted elsewhere. The throw leaves the
    // transaction uncommitted.
    if (changed != 1)
        throw conflictError(m_code);
}

void TAncDatCargoStore::save(const TBillHead &head, bool newBill)
{
    // A pending row is posted. If the post is refused by DbError or StopSilently, the row is
    // cancelled and the save goes on without it.
    if (m_body.State() == DatasetState::Edit || m_body.State() == DatasetState::Insert) {
        try {
            m_body.Post();
        } catch (const DbError &) {
            m_body.Cancel();
        } catch (const StopSilently &) {
            m_body.Cancel();
        }
    }
    // An edit may be saved only over a head that was read from the book; otherwise it counts as a
    // conflict.
    if (!newBill && !m_loadedFromBook)
        throw conflictError(m_code);
    // Asked before the transaction: no lock is held while the question waits.
    const QStringList codes = DoRegNewCargoes();
    const TBillHead w = written(head, m_shown.billID);
    {
        DbTransaction tx(m_book.cnMain);
        // Goods, head and rows are written in that order inside one transaction. A throw at any
        // step skips the commit.
        registerCargoes(codes);
        if (newBill)
            insertHead(w);
        else
            updateHead(w);
        m_body.UpdateBatch(tx);
        tx.commit();
    }
    // The store's state changes only after the commit, and the written head, with nulls made
    // empty, is what the next update matches.
    m_shown = w;
    m_storedDate = w.dateD.isValid() ? QVariant(w.dateD) : QVariant();
    m_loadedFromBook = true;
    if (!codes.isEmpty()) {
        // The bill is stored; a goods list that cannot be read again does not undo that.
        try {
            // The goods list is read again only when codes were registered, so the new goods
            // appear in it.
            m_book.tdCargo.Requery();
        } catch (const DbError &e) {
            AppendErrLog(e.logText());
        }
    }
    if (FoldAttPages)
        FoldAttPages();
    if (m_book.FIndustry == TIndustry::Garment)
        DoWarnUnregCargo();
}

void TAncDatCargoStore::DoWarnUnregCargo()
{
    const int cargo = m_body.FieldByName(QStringLiteral("cargo")).index();
    for (int pos = 0; pos < m_body.RecordCount(); ++pos) {
        const QString code = m_body.valueAt(m_body.rowIdAt(pos), cargo).toString();
        // A series of blanks (what registering at a save gives) is no series either.
        if (!m_book.tdCargo.Lookup(QStringLiteral("cargo"), code, QStringLiteral("sizeType")).toString().trimmed().isEmpty())
            continue;
        const QString c = m_book.FColNameCargo;
        ShowInfoBox(QStringLiteral("本单中有未登记") + c + QStringLiteral("，有空的时候，") + QStringLiteral("务必使用“") +
                        m_book.FCargoOral + QStringLiteral("资料”窗口，完成资料登记整理工作，否则该") + c +
                        QStringLiteral("在单据表格头部无法正确显示尺码名称，以及无法显示") + m_book.FColNameCgName +
                        QStringLiteral("、单位等信息，比如%1这一行。").arg(code),
                    owner);
        return;
    }
}
