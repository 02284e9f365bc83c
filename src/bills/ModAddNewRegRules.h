#pragma once
// The add-or-delete-a-name dialog without widgets: which list it edits, the
// names it lists, the characters a name may not hold, and the add and the
// guarded delete on the book.
#include <QString>
#include <QStringList>
#include <QVariant>

class DbConnection;

// One head list's table. The part value is a typed value: a text (the bill
// code of a sub-category) filters the list and is written; a number (the kind
// of a partner) is only written, so partners list and delete across kinds.
struct TAddNewRegTarget {
    QString FInfoTable;      // tStype, tStaff, tNeter or tBanker
    QString FKeyMainField;   // stype, staff, neter or banker
    QString FKeyPartField;   // billName, defType or empty
    QVariant FKeyPartValue;  // null when there is no part column
};

TAddNewRegTarget RegTargetStype(const QString &billCode);
TAddNewRegTarget RegTargetStaff();
TAddNewRegTarget RegTargetNeter(int kind);
TAddNewRegTarget RegTargetBanker();

// The table and fields are spliced into statements: anything but the four
// lists above is a DbError.
void CheckRegTarget(const TAddNewRegTarget &target);

// Blank, ' " , and ; are refused in a name.
QString RegNameRefusedChars();
// "名称中禁止使用单引号、双引号、逗号、分号、空格这几个特殊符号！"
QString RegNameRefusedMessage();

// The names of the list in the name column's order.
QStringList LoadRegistereds(DbConnection &conn, const TAddNewRegTarget &target);
// The width of the name column (10 for staff and sub-categories, 20 for partners and accounts).
int RegNameWidth(DbConnection &conn, const TAddNewRegTarget &target);
// The name is listed, letters compared as the book's keys compare them (ASCII case ignored).
bool RegNameListed(const QStringList &registereds, const QString &name);

// The name is used by a bill head: a partner or place as its kind's bills use
// it, a staff member by any head, a sub-category by the heads of its bill kind,
// an account by the money bills.
bool RegNameInUse(DbConnection &conn, const TAddNewRegTarget &target, const QString &name);

// Inserts the name (with the part value when there is a part column). A name
// already stored throws a DbError of kind Duplicate.
void AddRegName(DbConnection &conn, const TAddNewRegTarget &target, const QString &name);

enum class RegDeleteResult { Deleted, InUse, NoRight };
// Deletes the name unless a bill uses it; the test and the delete run in one
// write transaction, so no other computer saves a bill naming it in between.
// Deleting a partner or place needs the partner register's edit right.
RegDeleteResult DeleteRegName(DbConnection &conn, const TAddNewRegTarget &target, const QString &name,
                              bool rightNeterEdit);
// "“%1”已在单据中使用，不能删除！"
QString RegNameInUseMessage(const QString &name);
// "您没有执行此项操作的权限！"
QString NoRightMessage();
