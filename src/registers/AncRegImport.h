#pragma once
// The register's text import and the grouping of an import's posts into
// transactions.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DataField;
class Dataset;
class DbConnection;
class DbTransaction;

// An import's posts go in transactions of kRows rows: one commit per group
// instead of one per row. A refused row fails alone (its statement is undone,
// the transaction goes on); what was posted is committed at the end, and also
// when the import stops on an error.
class AncRegBulkPosts {
public:
    static constexpr int kRows = 300;

    explicit AncRegBulkPosts(DbConnection *conn);
    ~AncRegBulkPosts();   // commits
    AncRegBulkPosts(const AncRegBulkPosts &) = delete;
    AncRegBulkPosts &operator=(const AncRegBulkPosts &) = delete;

    // After each post that went through.
    void posted();
    void commit();

private:
    DbConnection *m_conn;
    std::unique_ptr<DbTransaction> m_tx;
    int m_rows = 0;
};

struct AncRegTextResult {
    int posted = 0;
    QStringList refused;   // one message per refused line
};

// The lines of a text file, decoded by the rule for files a user hands us
// (TextDecode: a mark, else UTF-8 when valid, else GB18030); CR LF,
// LF or CR ends a line; a last line end adds no line. Throws std::runtime_error
// naming the file when it cannot be read.
QStringList AncRegReadTextLines(const QString &path);

// What a caller changes in the walk below.
struct AncRegTextHooks {
    // Puts one part into its field; the field's setText when empty. Throws
    // (std::exception) to refuse the line.
    std::function<void(DataField &field, const QString &part)> assign;
    // A line that holds no row (the hint line of an export): skipped, not counted.
    std::function<bool(const QString &line)> skip;
};

// Imports the lines after the header (line 1): blanks removed, fields split at
// commas (a quoted field may hold one); fewer fields than columns refuse the
// line, and so does a control character (NUL, BEL, ESC ...); otherwise field i goes into the
// field of column i (hooks.assign, else as text) and the row is posted. A
// line the row's fields or its post refuse leaves the row pending for the next
// line; so does a row the before-post rules discard instead of keeping it. Its
// entry in refused ends with a tab and the reason (what the check would have
// shown, or the book's message); no box is shown meanwhile. The row still
// pending at the end is cancelled.
// progress, when set, hears (lines done, all lines) every hundred lines.
AncRegTextResult AncRegImportLines(Dataset &ds, const QStringList &columnFields, const QStringList &lines,
                                   const std::function<void(int, int)> &progress = {},
                                   const AncRegTextHooks &hooks = {});
