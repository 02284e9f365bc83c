/*
 * Keeps the users of a multi-user book and their rights in the book's own tables.
 * sysDesktopLoginer holds each login name with its stored password form, and three rights tables
 * hold one row per bill code, query code or option right, each with flag columns. rightsTable maps
 * a RightsKind to its table, key column and flags, which every rights statement splices in.
 * Adding, deleting and enabling each run in one DbTransaction. LoadUserRights copies the rows into
 * TBookState's grids and flags once LogUserIn has set the loginer and the administrator flag.
 */
#include "Users.h"

#include "BookState.h"
#include "DbTransaction.h"
#include "Passwords.h"
#include "TavuConsts.h"
#include "TavuDBSQL.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"

#include <QHash>
#include <QScopeGuard>

namespace {

// The eight option rights, in the order the editor lists them.
const QStringList kOptionRights = {QStringLiteral("查看货品资料"),     QStringLiteral("编辑货品资料"),
                                   QStringLiteral("查看往来单位资料"), QStringLiteral("编辑往来单位资料"),
                                   QStringLiteral("查看货品进货价"),   QStringLiteral("查看货品批发价"),
                                   QStringLiteral("查看VIP会员资料"),  QStringLiteral("编辑VIP会员资料")};

// One rights table: its name, the column naming the code, and the flag columns in the order that
// TRightsRow::flags and StoreRight's flag index follow.
struct RightsTable {
    QString table, key;
    QStringList flags;
};

// Table and column names are the program's own: they are spliced into the statements.
const RightsTable &rightsTable(RightsKind kind)
{
    static const RightsTable bill{QStringLiteral("rightDesktopBill"), QStringLiteral("billName"),
                                  {QStringLiteral("baseRead"), QStringLiteral("baseEdit"), QStringLiteral("priceRead"),
                                   QStringLiteral("priceEdit"), QStringLiteral("bPrint")}};
    static const RightsTable query{QStringLiteral("rightDesktopQuery"), QStringLiteral("queryName"),
                                   {QStringLiteral("qQty"), QStringLiteral("qMoney"), QStringLiteral("qPrint"),
                                    QStringLiteral("qExport")}};
    static const RightsTable option{QStringLiteral("rightDesktopOption"), QStringLiteral("rightName"),
                                    {QStringLiteral("rightValue")}};
    // Option is returned after the switch so that every path returns a reference; any other value
    // would also reach the option table.
    switch (kind) {
    case RightsKind::Bill: return bill;
    case RightsKind::Query: return query;
    case RightsKind::Option: break;
    }
    return option;
}

// The user's rows of all three rights tables.
void deleteRightsRows(DbConnection &conn, const QString &user)
{
    // AddUser calls this before its insert, so rows left over from an earlier user of the same
    // name do not pass to the new user.
    for (RightsKind kind : {RightsKind::Bill, RightsKind::Query, RightsKind::Option})
        conn.execute(QStringLiteral("DELETE FROM %1 WHERE loginer=:u").arg(rightsTable(kind).table),
                     {{QStringLiteral(":u"), user}});
}

// One row for each code, every flag on.
template <typename Codes>
void insertAllOn(DbConnection &conn, RightsKind kind, const QString &user, const Codes &codes)
{
    const RightsTable &t = rightsTable(kind);
    // One literal 1 per flag column: five values for bills, four for queries, one for options.
    const QStringList ones(t.flags.size(), QStringLiteral("1"));
    DbStatement st(conn, QStringLiteral("INSERT INTO %1(loginer, %2, %3) VALUES(:u, :c, %4)")
                             .arg(t.table, t.key, t.flags.join(QStringLiteral(", ")), ones.join(QStringLiteral(", "))));
    for (const auto &code : codes) {
        // The statement is prepared once and rebound for each code; reset after next readies it
        // for the next code. Going through QStringView accepts both QStringView and QString codes.
        st.bindAll({{QStringLiteral(":u"), user}, {QStringLiteral(":c"), QStringView(code).toString()}});
        st.next();
        st.reset();
    }
}

// Rows of one table keyed by code without regard to case, as the book compares them.
QHash<QString, std::vector<bool>> rowsByCode(DbConnection &conn, RightsKind kind, const QString &loginer)
{
    QHash<QString, std::vector<bool>> out;
    // Keys are lower-cased; when two rows differ only in case, the first in rowid order wins
    // because later ones are not inserted.
    for (const TRightsRow &row : LoadRightsRows(conn, kind, loginer))
        if (!out.contains(row.code.toLower()))
            out.insert(row.code.toLower(), row.flags);
    return out;
}

// A bill or query rights grid from the user's rows; off where a row or flag is missing.
template <size_t N, size_t F>
void fillRights(DbConnection &conn, RightsKind kind, const QString &loginer, const std::array<QStringView, N> &codes,
                std::array<std::array<bool, F>, N> &rights)
{
    const auto rows = rowsByCode(conn, kind, loginer);
    for (size_t k = 0; k < N; ++k) {
        // A missing code gives an empty vector, so all its flags are off; a row shorter than F
        // switches the extra flags off.
        const auto row = rows.value(codes[k].toString().toLower());
        for (size_t j = 0; j < F; ++j)
            rights[k][j] = j < row.size() && row[j];
    }
}

}  // namespace

bool IsMultiUserBook(DbConnection &conn)
{
    return TableExists(QStringLiteral("sysDesktopLoginer"), conn);
}

QStringList LoginUserList(DbConnection &conn)
{
    QStringList users;
    bool admin = false;
    // The administrator is taken out of the sorted list and appended, so he comes last wherever
    // his name would sort.
    DbStatement st(conn, QStringLiteral("SELECT loginer FROM sysDesktopLoginer ORDER BY loginer COLLATE ZH"));
    while (st.next()) {
        const QString name = st.value(0).toString();
        if (name == AdminName)
            admin = true;
        else
            users << name;
    }
    if (admin)
        users << AdminName;
    return users;
}

TLoginCheck::TLoginCheck(DbConnection &conn) : m_conn(conn)
{
    DbStatement st(conn, QStringLiteral("SELECT loginer, passwd FROM sysDesktopLoginer ORDER BY loginer COLLATE ZH"));
    while (st.next())
        m_users.append({st.value(0).toString(), st.isNull(1) ? QString() : st.value(1).toString()});
}

TLoginCheck::Result TLoginCheck::Press(const QString &user, const QString &typed)
{
    // The count is tested before it is raised, and every press with a user counts, Ok included:
    // presses 1 to 4 are checked and the fifth returns Terminate.
    if (m_tryTimes > 3)
        return Terminate;
    if (user.isEmpty())
        return NoUser;
    ++m_tryTimes;
    // Names match exactly, case included, against the list read at construction; users added after
    // that are not found.
    const auto it = std::find_if(m_users.begin(), m_users.end(), [&](const auto &u) { return u.first == user; });
    bool needsRehash = false;
    if (it == m_users.end() || !Passwords::Verify(it->second, typed, needsRehash))
        return Wrong;
    // When Verify reports an old stored form, the password is rewritten and the cached copy
    // updated; a failed write is only logged and the login still succeeds.
    if (needsRehash) {
        try {
            it->second = SetUserPassword(m_conn, user, typed);
        } catch (const DbError &e) {
            AppendErrLog(e.logText());
        }
    }
    return Ok;
}

void EnableMultiUser(DbConnection &conn)
{
    // The administrator's row belongs to the same transaction: tables without
    // any user would leave a book nobody can open.
    const QString emptyPassword = Passwords::Hash(QString());
    DbTransaction trans(conn);
    // The four CREATE statements and the administrator's insert share one transaction; if any of
    // them throws, trans is destroyed without commit.
    for (const QString &sql : {SqlCreateSysDesktopLoginer(), SqlCreateRightDesktopBill(), SqlCreateRightDesktopQuery(),
                               SqlCreateRightDesktopOption()})
        conn.execute(sql);
    conn.execute(QStringLiteral("INSERT INTO sysDesktopLoginer(loginer, passwd) VALUES(:u, :p)"),
                 {{QStringLiteral(":u"), AdminName}, {QStringLiteral(":p"), emptyPassword}});
    trans.commit();
}

QString SetUserPassword(DbConnection &conn, const QString &loginer, const QString &typed)
{
    const QString stored = Passwords::Hash(typed);
    // The old value (an earlier version's typed password) must not stay behind in freed space.
    const int secureDelete = conn.scalar(QStringLiteral("PRAGMA secure_delete")).toInt();
    conn.scalar(QStringLiteral("PRAGMA secure_delete=1"));
    const auto restore = qScopeGuard([&]() noexcept {
        try {
            conn.scalar(QStringLiteral("PRAGMA secure_delete=%1").arg(secureDelete));
        } catch (const DbError &e) {
            AppendErrLog(e.logText());
        }
    });
    // execute returns the number of changed rows; zero means no row has this name, and that is
    // thrown as an error instead of returning a password that was never stored.
    const int changed = conn.execute(QStringLiteral("UPDATE sysDesktopLoginer SET passwd=:p WHERE loginer=:u"),
                                     {{QStringLiteral(":p"), stored}, {QStringLiteral(":u"), loginer}});
    if (changed == 0)
        throw DbError(DbError::Generic, QStringLiteral("用户“%1”在账册中已不存在。").arg(loginer));
    return stored;
}

QStringList EditableUsers(DbConnection &conn)
{
    QStringList users;
    DbStatement st(conn, QStringLiteral("SELECT loginer FROM sysDesktopLoginer WHERE loginer<>:admin "
                                        "ORDER BY loginer COLLATE ZH"));
    st.bind(QStringLiteral(":admin"), AdminName);
    while (st.next())
        users << st.value(0).toString();
    return users;
}

void AddUser(DbConnection &conn, const QString &name)
{
    // The name is trimmed, so " a " is stored as "a"; a name blank after trimming is refused
    // before the transaction opens.
    const QString user = name.trimmed();
    if (user.isEmpty())
        throw DbError(DbError::Generic, QStringLiteral("用户登录名不能为空。"));
    const QString emptyPassword = Passwords::Hash(QString());
    DbTransaction trans(conn);
    deleteRightsRows(conn, user);
    conn.execute(QStringLiteral("INSERT INTO sysDesktopLoginer(loginer, passwd) VALUES(:u, :p)"),
                 {{QStringLiteral(":u"), user}, {QStringLiteral(":p"), emptyPassword}});
    // Every bill code, query code and option right gets a row with all flags on, so a new user
    // starts with every right.
    insertAllOn(conn, RightsKind::Bill, user, BillCodes);
    insertAllOn(conn, RightsKind::Query, user, QueryCodes);
    insertAllOn(conn, RightsKind::Option, user, kOptionRights);
    trans.commit();
}

void DeleteUser(DbConnection &conn, const QString &name)
{
    // The administrator is never deleted; any other name is deleted without error even when no row
    // has it.
    if (name == AdminName)
        throw DbError(DbError::Generic, QStringLiteral("管理员不能删除。"));
    DbTransaction trans(conn);
    conn.execute(QStringLiteral("DELETE FROM sysDesktopLoginer WHERE loginer=:u"), {{QStringLiteral(":u"), name}});
    deleteRightsRows(conn, name);
    trans.commit();
}

QStringList RightsFlagColumns(RightsKind kind)
{
    return rightsTable(kind).flags;
}

QList<TRightsRow> LoadRightsRows(DbConnection &conn, RightsKind kind, const QString &loginer)
{
    const RightsTable &t = rightsTable(kind);
    // ORDER BY rowid returns rows in insertion order, which rowsByCode relies on to keep the first
    // of rows that differ only in case.
    DbStatement st(conn, QStringLiteral("SELECT %1, %2 FROM %3 WHERE loginer=:u ORDER BY rowid")
                             .arg(t.key, t.flags.join(QStringLiteral(", ")), t.table));
    st.bind(QStringLiteral(":u"), loginer);
    QList<TRightsRow> rows;
    while (st.next()) {
        TRightsRow row{st.value(0).toString(), {}};
        for (int j = 0; j < t.flags.size(); ++j)
            row.flags.push_back(!st.isNull(j + 1) && st.value(j + 1).toBool());
        rows << row;
    }
    return rows;
}

void StoreRight(DbConnection &conn, RightsKind kind, const QString &loginer, const QString &code, int flag, bool on)
{
    const RightsTable &t = rightsTable(kind);
    // An out-of-range flag index writes nothing; an unknown user or code matches no row and
    // changes nothing either.
    if (flag < 0 || flag >= t.flags.size())
        return;
    conn.execute(QStringLiteral("UPDATE %1 SET %2=:v WHERE loginer=:u AND %3=:c").arg(t.table, t.flags[flag], t.key),
                 {{QStringLiteral(":v"), on}, {QStringLiteral(":u"), loginer}, {QStringLiteral(":c"), code}});
}

bool IsBlankRight(RightsKind kind, const QString &code, int flag)
{
    // Codes compare without case: ("fkd", 0) is blank for bills, while ("FKD", 2) is not, since
    // only flags 0 and 1 are blank there.
    const auto is = [&](std::initializer_list<const char *> codes) {
        for (const char *c : codes)
            if (code.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    switch (kind) {
    case RightsKind::Bill: return flag <= 1 && is({"FKD", "SZD", "SKD"});
    case RightsKind::Query:
        return (flag == 0 && is({"qFKD", "qSZD", "qSKD", "qUHK", "qHKC"})) || (flag == 1 && is({"qJXC"}));
    case RightsKind::Option: break;
    }
    return false;
}

void LoadUserRights(TBookState &state)
{
    // The administrator gets every right without any rows being read.
    if (state.FAdminn) {
        state.GrantAllRights();
        return;
    }
    fillRights(state.cnMain, RightsKind::Bill, state.FLoginer, BillCodes, state.RightB);
    fillRights(state.cnMain, RightsKind::Query, state.FLoginer, QueryCodes, state.RightQ);
    const auto options = rowsByCode(state.cnMain, RightsKind::Option, state.FLoginer);
    // The pointers follow kOptionRights' order, so entry i of that list sets members[i]; both must
    // keep the same eight entries in the same order.
    bool *members[] = {&state.FRightCargoRead,    &state.FRightCargoEdit,    &state.FRightNeterRead,
                       &state.FRightNeterEdit,    &state.FRightNewPriceRead, &state.FRightlotPriceRead,
                       &state.FRightVipRead,      &state.FRightVipEdit};
    for (int i = 0; i < kOptionRights.size(); ++i) {
        const auto row = options.value(kOptionRights[i].toLower());
        *members[i] = !row.empty() && row[0];
    }
}

void LogUserIn(TBookState &state, const QString &loginer, bool hasPassword)
{
    state.FMultiUserBook = true;
    state.FLoginer = loginer;
    state.FHasPassword = hasPassword;
    // Administrator status follows from the name alone, and LoadUserRights then grants him every
    // right.
    state.FAdminn = loginer == AdminName;
    LoadUserRights(state);
}

void LogUserOut(TBookState &state)
{
    state.FLoginer.clear();
    state.FHasPassword = false;
    // Only the user and his rights are cleared; FMultiUserBook stays as it was.
    state.RevokeAllRights();
}

void SwitchToMultiUser(TBookState &state)
{
    // If EnableMultiUser throws, LogUserIn is never reached and the state is left untouched.
    EnableMultiUser(state.cnMain);
    LogUserIn(state, AdminName, false);
}
