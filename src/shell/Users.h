#pragma once
// Users of a multi-user book: the login check, switching a book to multi-user,
// changing a password, adding and deleting users, and each user's rights rows.
// Plain code on a connection; the dialogs sit on top.
#include "DbConnection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class TBookState;

inline const QString AdminName = QStringLiteral("管理员");

// A book is multi-user exactly when it has the users' table.
bool IsMultiUserBook(DbConnection &conn);

// The login list: every user in pinyin order, the administrator last.
QStringList LoginUserList(DbConnection &conn);

// The login dialog's check of one press of "登录".
class TLoginCheck {
public:
    enum Result { Ok, NoUser, Wrong, Terminate };
    explicit TLoginCheck(DbConnection &conn);
    // After more than three counted attempts the program ends; a press without a
    // user is not counted. On Ok an earlier version's typed password has been
    // replaced by its stored form (a failed write is logged; the next login tries again).
    Result Press(const QString &user, const QString &typed);
    int TryTimes() const { return m_tryTimes; }

private:
    DbConnection &m_conn;
    QList<std::pair<QString, QString>> m_users;  // tdPass: name, stored password
    int m_tryTimes = 0;
};

// One transaction: the four users' tables and the administrator with the empty
// password. Throws DbError; then nothing of it is left.
void EnableMultiUser(DbConnection &conn);
// Stores the new password of a user; throws DbError, also when no row has the
// user (deleted on another computer). Returns the stored form.
QString SetUserPassword(DbConnection &conn, const QString &loginer, const QString &typed);

// Users of the rights editor (the administrator is never listed).
QStringList EditableUsers(DbConnection &conn);
// A new user with the empty password and every right on, in one transaction.
// Throws DbError; an empty name is refused before anything is written.
void AddUser(DbConnection &conn, const QString &name);
// The user and his rights rows, in one transaction; his data stay.
void DeleteUser(DbConnection &conn, const QString &name);

// The three rights tables of a user.
enum class RightsKind { Bill, Query, Option };
struct TRightsRow {
    QString code;             // billName, queryName or rightName
    std::vector<bool> flags;  // in the table's flag-column order
};
// Flag columns of a rights table, in order.
QStringList RightsFlagColumns(RightsKind kind);
QList<TRightsRow> LoadRightsRows(DbConnection &conn, RightsKind kind, const QString &loginer);
// Writes one flag of one row; throws DbError.
void StoreRight(DbConnection &conn, RightsKind kind, const QString &loginer, const QString &code, int flag, bool on);
// Rights that have no effect: painted blank in the editor.
bool IsBlankRight(RightsKind kind, const QString &code, int flag);

// Fills the state's rights for its logged-in user (FLoginer, FAdminn set): the
// administrator gets every right; anyone else only what his rows grant, none
// where a row is missing.
void LoadUserRights(TBookState &state);
// The user of the open book after a login: name, whether he has a password,
// administrator or not, his rights.
void LogUserIn(TBookState &state, const QString &loginer, bool hasPassword);
// No user (a login cancelled): no rights.
void LogUserOut(TBookState &state);
// Makes the open single-user book multi-user and logs the administrator in
// with the empty password. Throws DbError; the book then stays single-user.
void SwitchToMultiUser(TBookState &state);
