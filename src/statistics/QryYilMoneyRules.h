#pragma once
// The money overview without a window: per account (deposits) or partner
// (payables, receivables) the balance before the begin date, the increases,
// decreases and (deposits) other income and expense within the dates, and the
// balance at the end date. Five grouped statements as written, merged row by
// key into an in-memory result (the reference), and the plan the window runs,
// which sums the bill tables once over the history and gives the same rows.
#include "AncQryRules.h"

#include <QVariant>

#include <memory>

class Dataset;
class DbConnection;

// A result field: its name and its title per money type.
struct TYilMoneyField {
    QString name;
    std::array<QString, 3> titles;   // deposits, payables, receivables
};
// The result's fields of a money type (0 deposits, 1 payables, 2 receivables), in order.
QList<TYilMoneyField> YilMoneyFields(int moneyType);
QStringList YilMoneyTitles(int moneyType);
// Clears the dataset's fields and makes it empty in memory with those fields.
void YilMoneyCreateFields(Dataset &ds, int moneyType);

// One statement of the overview: the field it is merged into.
struct TYilMoneyStatement {
    QString field;
    QString sql;
    DbParams params;
};
// The statements in running order: opening, increases, decreases, other
// (deposits only), closing. `pick`: the chosen account (deposits) or partner.
QList<TYilMoneyStatement> YilMoneyStatements(int moneyType, const QDate &dateB, const QDate &dateE, const QString &pick);

// A row of a statement: the account or partner and its sum.
struct TYilMoneyRow {
    QVariant stock;
    Currency money;
};
// Merges one statement's rows into the field: a key is found without regard
// to case, as the statements group; found, the row keeps its first spelling,
// else a row is appended. A zero sum leaves the field empty.
void YilMoneyMergeColumn(Dataset &result, const QString &fieldName, const QList<TYilMoneyRow> &rows);
// Deletes the rows whose money fields are all zero or empty.
void YilMoneyDropEmptyRows(Dataset &result);
// The statements run one by one on the connection and merged (the reference).
std::shared_ptr<Dataset> YilMoneyRunStatements(DbConnection &conn, int moneyType, const QDate &dateB, const QDate &dateE,
                                               const QString &pick);

// The window's run: refused when the begin date is after the end date; the
// plan's result is the merged set; titles per the money type.
TQryAssembly YilMoneyAssemble(const TQryCriteria &c, int moneyType);
