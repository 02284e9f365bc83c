#pragma once
// The users-and-rights editor of a multi-user book: the users on the left, the
// chosen user's bill, query and other rights on the right. Every tick is
// written at once.
#include "Users.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class TBookState;

class TFrmSetUserRights : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSetUserRights(TBookState &state, QWidget *parent = nullptr);

    // Asks for a name and adds the user; shows the outcome.
    void BtnAddClick();
    void BtnDeleteClick();
    void AddUserNamed(const QString &name);
    QString currentUser() const;

    QTableWidget *GrdLoginer;
    QPushButton *BtnAdd, *BtnDelete, *BtnHelp;
    QLabel *LblTitle;
    QTabWidget *PgcRights;
    QTableWidget *GrdBill, *GrdQuery, *GrdOpts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reloadUsers(const QString &select);
    void DoLoadUserRights();
    void fillGrid(QTableWidget *grid, RightsKind kind);
    void cellChanged(QTableWidget *grid, RightsKind kind, QTableWidgetItem *item);
    QString shownName(RightsKind kind, const QString &code) const;

    TBookState &m_state;
    bool m_filling = false;
};
