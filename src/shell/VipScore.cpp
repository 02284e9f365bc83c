/*
 * Reads a member's score sums from the database and copies them into the matching row of the
 * loaded VIP table, if that table is open and has the needed fields.
 */
#include "VipScore.h"

#include "BookState.h"
#include "TavuVipScore.h"

VipScoreValue VipScore(TBookState &book, const QString &vip)
{
    DbStatement st(book.cnMain, SqlVipScore());
    st.bind(QStringLiteral(":vip"), vip);
    st.next();
    const VipScoreValue score{st.value(0), st.value(1)};
    if (!book.tdVIP.Active())
        return score;
    const DataField *key = book.tdVIP.FindField(QStringLiteral("VIP"));
    const DataField *sum = book.tdVIP.FindField(QStringLiteral("sumMoney"));
    const DataField *last = book.tdVIP.FindField(QStringLiteral("lastDate"));
    // Without an open VIP table or any one of the three fields, the score is returned without
    // touching the table.
    if (!key || !sum || !last)
        return score;
    // Members compare without case, as the book's key does; the current row stays.
    for (int pos = 0; pos < book.tdVIP.RecordCount(); ++pos) {
        const int row = book.tdVIP.rowIdAt(pos);
        if (book.tdVIP.valueAt(row, key->index()).toString().compare(vip, Qt::CaseInsensitive) != 0)
            continue;
        book.tdVIP.setStoredValue(row, sum->index(), score.sumMoney);
        book.tdVIP.setStoredValue(row, last->index(), score.lastDate);
        // Only the first matching row is updated; the loop walks positions and maps each one to
        // its row id.
        break;
    }
    return score;
}
