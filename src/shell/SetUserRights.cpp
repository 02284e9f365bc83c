/*
 * Edits the users of a multi-user book and each user's rights, writing every change to the
 * database at once rather than in a batch. The list on the left comes from EditableUsers; changing
 * its current row loads that user's rows into the three rights grids, one for each RightsKind.
 * Ticking a cell calls StoreRight straight away. While grids are being rebuilt, signal blockers
 * and m_filling keep those rebuilds from counting as ticks. Adding or deleting a user reloads the
 * list and then the rights, and an event filter keeps focus off the rights grids while there is no
 * user.
 */
#include "SetUserRights.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "MakerSite.h"
#include "MessageSink.h"
#include "MuheHelp.h"
#include "TavuConsts.h"
#include "TavuFunctions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Cells take single selection and are never edited as text; check boxes can still be toggled
// through ItemIsUserCheckable.
QTableWidget *makeGrid(const QStringList &titles, QWidget *parent)
{
    auto *g = new QTableWidget(0, int(titles.size()), parent);
    g->setHorizontalHeaderLabels(titles);
    g->verticalHeader()->hide();
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setStyleSheet(QStringLiteral("QTableView { selection-background-color: #B4EF9A; selection-color: black; }"
                                    "QTableView:focus { selection-background-color: #619915; }"));
    return g;
}

// A case-insensitive linear search of two parallel arrays; an unknown code is shown unchanged.
template <size_t N>
QString nameOf(const std::array<QStringView, N> &codes, const std::array<QStringView, N> &names, const QString &code)
{
    for (size_t i = 0; i < N; ++i)
        if (codes[i].compare(code, Qt::CaseInsensitive) == 0)
            return names[i].toString();
    return code;
}

}  // namespace

TFrmSetUserRights::TFrmSetUserRights(TBookState &state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setWindowTitle(QStringLiteral("用户与权限"));
    GrdLoginer = makeGrid({QStringLiteral("全部用户")}, this);
    GrdLoginer->setObjectName(QStringLiteral("GrdLoginer"));
    GrdLoginer->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdLoginer->horizontalHeader()->setStretchLastSection(true);
    BtnAdd = new QPushButton(QStringLiteral("新增"), this);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    BtnDelete = new QPushButton(QStringLiteral("删除"), this);
    BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
    BtnHelp = new QPushButton(QStringLiteral("简易网络共享说明"), this);
    BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
    LblTitle = new QLabel(this);
    LblTitle->setObjectName(QStringLiteral("LblTitle"));
    PgcRights = new QTabWidget(this);
    PgcRights->setObjectName(QStringLiteral("PgcRights"));
    // Titles of two levels: the group above its column's own title.
    GrdBill = makeGrid({QStringLiteral("单据"), QStringLiteral("数量明细\n查看"), QStringLiteral("数量明细\n编辑"),
                        QStringLiteral("单价金额\n查看"), QStringLiteral("单价金额\n编辑"), QStringLiteral("打印")},
                       PgcRights);
    GrdBill->setObjectName(QStringLiteral("GrdBill"));
    GrdQuery = makeGrid({QStringLiteral("统计"), QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("打印"),
                         QStringLiteral("导出")},
                        PgcRights);
    GrdQuery->setObjectName(QStringLiteral("GrdQuery"));
    GrdOpts = makeGrid({QStringLiteral("名称"), QStringLiteral("权限")}, PgcRights);
    GrdOpts->setObjectName(QStringLiteral("GrdOpts"));
    PgcRights->addTab(GrdBill, QStringLiteral("单据权限"));
    PgcRights->addTab(GrdQuery, QStringLiteral("统计权限"));
    PgcRights->addTab(GrdOpts, QStringLiteral("其它权限"));

    auto *left = new QVBoxLayout;
    left->addWidget(GrdLoginer, 1);
    auto *userButtons = new QHBoxLayout;
    userButtons->addWidget(BtnAdd);
    userButtons->addWidget(BtnDelete);
    left->addLayout(userButtons);
    left->addWidget(BtnHelp);
    auto *right = new QVBoxLayout;
    right->addWidget(LblTitle);
    right->addWidget(PgcRights, 1);
    auto *row = new QHBoxLayout(this);
    row->addLayout(left);
    row->addLayout(right, 1);
    resize(720, 420);

    connect(BtnAdd, &QPushButton::clicked, this, [this] { guardAction(this, [this] { BtnAddClick(); }); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { guardAction(this, [this] { BtnDeleteClick(); }); });
    connect(BtnHelp, &QPushButton::clicked, this,
            [] { TFrmMuheHelp::OpenHelp(HelpPageUrl(QStringLiteral("DfNetShare.htm"))); });
    // Moving to another user reloads all three grids; reloadUsers blocks this signal and reloads
    // explicitly instead.
    connect(GrdLoginer, &QTableWidget::currentCellChanged, this,
            [this] { guardAction(this, [this] { DoLoadUserRights(); }); });
    // Each rights grid is filtered for focus and routes its itemChanged to cellChanged with its
    // own kind.
    const std::pair<QTableWidget *, RightsKind> grids[] = {
        {GrdBill, RightsKind::Bill}, {GrdQuery, RightsKind::Query}, {GrdOpts, RightsKind::Option}};
    for (const auto &[grid, kind] : grids) {
        grid->installEventFilter(this);
        // Structured bindings cannot be captured directly before C++20, so they are copied into
        // named captures.
        connect(grid, &QTableWidget::itemChanged, this, [this, grid = grid, kind = kind](QTableWidgetItem *item) {
            guardAction(this, [&] { cellChanged(grid, kind, item); });
        });
    }
    // An empty name to select means the first user, if there is one.
    reloadUsers(QString());
}

QString TFrmSetUserRights::currentUser() const
{
    // With no current row, currentRow is -1 and there is no item; an empty name stands for "no
    // user" everywhere.
    const QTableWidgetItem *item = GrdLoginer->item(GrdLoginer->currentRow(), 0);
    return item ? item->text() : QString();
}

void TFrmSetUserRights::reloadUsers(const QString &select)
{
    const QStringList users = EditableUsers(m_state.cnMain);
    {
        // Blocked so that rebuilding does not fire currentCellChanged for each step; the rights
        // load once, at the end.
        const QSignalBlocker quiet(GrdLoginer);
        GrdLoginer->setRowCount(int(users.size()));
        // Row to select: -1 with no users, otherwise the matching name or else the first row. For
        // users a, b, c and select "b" it is 1; for an empty select it is 0.
        int at = users.isEmpty() ? -1 : 0;
        for (int i = 0; i < users.size(); ++i) {
            auto *item = new QTableWidgetItem(users[i]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            GrdLoginer->setItem(i, 0, item);
            if (users[i] == select)
                at = i;
        }
        GrdLoginer->setCurrentCell(at, 0);
    }
    BtnDelete->setEnabled(!users.isEmpty());
    // The pages stay on the first while there is no user.
    PgcRights->tabBar()->setEnabled(!users.isEmpty());
    if (users.isEmpty())
        PgcRights->setCurrentIndex(0);
    // Needed because the blocked signal did not load the new current user.
    DoLoadUserRights();
}

void TFrmSetUserRights::DoLoadUserRights()
{
    const QString user = currentUser();
    LblTitle->setText(user.isEmpty() ? QStringLiteral("无用户，无权限显示。") : QStringLiteral("%1的权限").arg(user));
    fillGrid(GrdBill, RightsKind::Bill);
    fillGrid(GrdQuery, RightsKind::Query);
    fillGrid(GrdOpts, RightsKind::Option);
}

QString TFrmSetUserRights::shownName(RightsKind kind, const QString &code) const
{
    switch (kind) {
    case RightsKind::Bill: return nameOf(BillCodes, BillNames, code);
    case RightsKind::Query: return nameOf(QueryCodes, QueryNames, code);
    case RightsKind::Option: break;
    }
    // Option codes are shown as they are, except that non-garment books put their own word in
    // place of the garment word.
    QString name = code;
    if (m_state.FIndustry != TIndustry::Garment)
        name.replace(QStringLiteral("货品"), m_state.FCargoOral);
    return name;
}

void TFrmSetUserRights::fillGrid(QTableWidget *grid, RightsKind kind)
{
    const QString user = currentUser();
    // With no user, every grid is emptied.
    const QList<TRightsRow> rows = user.isEmpty() ? QList<TRightsRow>() : LoadRightsRows(m_state.cnMain, kind, user);
    // Signals are blocked as well, and cellChanged checks m_filling too.
    m_filling = true;
    const QSignalBlocker quiet(grid);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto *first = new QTableWidgetItem(shownName(kind, rows[r].code));
        // The raw code is kept beside the shown name, which may be translated, because cellChanged
        // stores by code.
        first->setData(Qt::UserRole, rows[r].code);
        first->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        first->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setItem(r, 0, first);
        // Flag j is shown in grid column j+1, after the name column.
        for (int j = 0; j < int(rows[r].flags.size()); ++j) {
            auto *cell = new QTableWidgetItem;
            if (IsBlankRight(kind, rows[r].code, j)) {
                // A right without effect: no check box.
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            } else {
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                cell->setCheckState(rows[r].flags[size_t(j)] ? Qt::Checked : Qt::Unchecked);
            }
            grid->setItem(r, j + 1, cell);
        }
    }
    grid->resizeColumnsToContents();
    m_filling = false;
}

void TFrmSetUserRights::cellChanged(QTableWidget *grid, RightsKind kind, QTableWidgetItem *item)
{
    // Changes are ignored during a fill, in the name column, and in cells that have no check box.
    if (m_filling || item->column() == 0 || !(item->flags() & Qt::ItemIsUserCheckable))
        return;
    const QString code = grid->item(item->row(), 0)->data(Qt::UserRole).toString();
    // Written to the database at once; column 1 stores flag 0.
    StoreRight(m_state.cnMain, kind, currentUser(), code, item->column() - 1, item->checkState() == Qt::Checked);
}

void TFrmSetUserRights::BtnAddClick()
{
    QString name;
    if (!InputTextBox(QStringLiteral("新增用户"), QStringLiteral("用户登录名："), 10, name))
        return;
    AddUserNamed(name);
}

void TFrmSetUserRights::AddUserNamed(const QString &name)
{
    // Trimmed so a name of only spaces is refused and no stored name keeps edge spaces.
    const QString user = name.trimmed();
    if (user.isEmpty()) {
        ShowWarningBox(QStringLiteral("用户登录名不能为空！"), this);
        return;
    }
    try {
        AddUser(m_state.cnMain, user);
    } catch (const DbError &e) {
        AppendErrLog(e.logText());
        ShowWarningBox(QStringLiteral("新增用户不成功。错误码：") + e.message(), this);
        return;
    }
    // The new user is selected so its rights can be set right away.
    reloadUsers(user);
    ShowInfoBox(QStringLiteral("用户增加成功，请在右边设置其权限。\r另，初始密码为空。请该用户自己登录后更换密码。"),
                this);
}

void TFrmSetUserRights::BtnDeleteClick()
{
    const QString user = currentUser();
    if (user.isEmpty())
        return;
    if (AskYesNo(QStringLiteral("确定要删除%1这个用户名吗？（仅仅禁止登录，并不影响数据）").arg(user), this)
        != MessageSink::Yes)
        return;
    try {
        DeleteUser(m_state.cnMain, user);
    } catch (const DbError &e) {
        AppendErrLog(e.logText());
        ShowWarningBox(e.message(), this);
        return;
    }
    // With no selection name given, the list moves to the first remaining user.
    reloadUsers(QString());
}

bool TFrmSetUserRights::eventFilter(QObject *watched, QEvent *event)
{
    // With no users, entering a rights grid sends focus back to the list; returning true swallows
    // the focus event.
    if (event->type() == QEvent::FocusIn && GrdLoginer->rowCount() == 0
        && (watched == GrdBill || watched == GrdQuery || watched == GrdOpts)) {
        GrdLoginer->setFocus();
        ShowInfoBox(QStringLiteral("请先新增一个用户！"), this);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
