/*
 * Reads a text file into lines, posts those lines into a dataset one row each, and groups posts
 * into transactions. AncRegReadTextLines gives the lines; AncRegImportLines walks them from the
 * second on, appending, filling and posting a row per line and collecting a message for each line
 * it refuses. AncRegBulkPosts is separate from the walk: its owner calls posted() after each post,
 * and it commits every kRows posts, then once more when destroyed.
 */
#include "AncRegImport.h"

#include "CsvText.h"
#include "Dataset.h"
#include "DbError.h"
#include "DbTransaction.h"
#include "ImportRowChecks.h"

#include <QFile>

AncRegBulkPosts::AncRegBulkPosts(DbConnection *conn) : m_conn(conn)
{
    // Without an open connection no transaction is made; posted() and commit() then only count and
    // reset.
    if (m_conn && m_conn->isOpen())
        m_tx = std::make_unique<DbTransaction>(*m_conn);
}

AncRegBulkPosts::~AncRegBulkPosts()
{
    try {
        commit();
    } catch (const std::exception &) {
        // The guard rolls back what it could not commit; the rows stay pending in the dataset.
    }
}

void AncRegBulkPosts::posted()
{
    // On the 300th post the group is committed and a new transaction is begun at once; commit sets
    // the count back to 0, so post 301 counts as 1.
    if (++m_rows < kRows || !m_tx)
        return;
    commit();
    m_tx = std::make_unique<DbTransaction>(*m_conn);
}

void AncRegBulkPosts::commit()
{
    // The count resets even without a transaction; moving m_tx out first means a failing commit
    // leaves nothing for the destructor to commit again.
    m_rows = 0;
    if (!m_tx)
        return;
    std::unique_ptr<DbTransaction> tx = std::move(m_tx);
    tx->commit();
}

QStringList AncRegReadTextLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error((path + QStringLiteral(": ") + f.errorString()).toStdString());
    QString text = Csv::decode(f.readAll());
    // CR LF is replaced before a lone CR, so "a\r\nb\rc" gives three lines and no empty line
    // between a and b.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // Only the empty piece after a final line end is dropped; blank lines inside stay and are
    // walked. An empty file gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {

bool editing(const Dataset &ds)
{
    return ds.State() == DatasetState::Edit || ds.State() == DatasetState::Insert;
}

// A line for the error list with its control characters shown as "^@", "^[" ...
QString printable(const QString &line)
{
    QString out;
    for (const QChar c : line)
        if (c.unicode() < 0x20 && c != u'\t')
            out += u'^' + QChar(c.unicode() + 0x40);
        else if (c.unicode() == 0x7F)
            out += QStringLiteral("^?");
        else
            out += c;
    return out;
}

}  // namespace

AncRegTextResult AncRegImportLines(Dataset &ds, const QStringList &columnFields, const QStringList &lines,
                                   const std::function<void(int, int)> &progress, const AncRegTextHooks &hooks)
{
    AncRegTextResult r;
    ImportRowMessages messages;
    for (int i = 1; i < lines.size(); ++i) {
        const int n = i;
        if (progress && i % 100 == 0)
            progress(i, int(lines.size()));
        if (hooks.skip && hooks.skip(lines.at(i)))
            continue;
        QString line = lines.at(i);
        // Every blank is removed before parsing, those inside quoted fields included.
        line.remove(u' ');
        const QList<QStringList> records = Csv::parse(line);
        // An empty line parses to no record and counts as one empty field, so with two or more
        // columns it is refused for its count.
        const QStringList fields = records.isEmpty() ? QStringList{QString()} : records.first();
        if (fields.size() < columnFields.size()) {
            r.refused << QStringLiteral("第%1行逗号数不一致，请用记事本打开该文件查看。").arg(n);
            continue;
        }
        if (HasControlCharacter(line)) {
            r.refused << QStringLiteral("第%1行含有控制字符，不能导入：%2").arg(n).arg(printable(lines.at(i)));
            continue;
        }
        messages.startRow();
        try {
            // A row left pending by an earlier refused line is filled again instead of appending
            // another.
            if (!editing(ds))
                ds.Append();
            for (int c = 0; c < columnFields.size(); ++c) {
                DataField &f = ds.FieldByName(columnFields.at(c));
                if (hooks.assign)
                    hooks.assign(f, fields.at(c));
                else
                    f.setText(fields.at(c));
            }
            // The row's id is read before Post, so its status can still be asked for after the
            // post.
            const int row = ds.rowIdAt(ds.currentPos());
            ds.Post();
            // The before-post rules may discard the row instead of keeping it.
            if (ds.rowStatus(row) == RowStatus::Discarded)
                throw StopSilently();
            ++r.posted;
        } catch (const std::exception &e) {
            // A value its field cannot take, a check or the book refused the row.
            r.refused << QStringLiteral("第%1行错误或重复登记：%2").arg(n).arg(lines.at(i)) + u'\t' + messages.reason(e);
        }
    }
    if (editing(ds))
        ds.Cancel();
    return r;
}
