#pragma once
// The statistics windows' rules that need no window: the goods range, the
// assembly of the bill-sum statement from the criteria (dates, picks, goods
// range, grouping and money boxes) with the positions of the columns the
// window reads by role, the money types and the size titles.
#include "AncQrySumPlan.h"
#include "TavuConsts.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// A box of "选择角度" ("QG" + column) or of "金额算法" ("QM" + word), in creation order.
struct TQryBox {
    QString name;      // the control's name: "QGbillID", "QMact"
    QString caption;   // its current caption, user text for the attribute boxes
    bool ticked = false;
    bool shown = true;   // a hidden box adds nothing, ticked or not
    bool bold = false;
};

// The box of that control name: ticked counts only while it is shown; its caption, empty when there is none.
bool QryBoxTicked(const QList<TQryBox> &boxes, const QString &name);
QString QryBoxCaption(const QList<TQryBox> &boxes, const QString &name);

// The boxes of the bill-sum windows, in creation order, captions and shown
// states set for the book. Goods windows: transfer and sales name their
// money ways "参考成本" and "参考利润"; only the sales show the VIP box.
struct TQrySumBoxesInput {
    bool cargoo = true;
    bool purchase = false, sales = false;
    QString stockLabel, traderLabel;
    TIndustry industry = TIndustry::Garment;
    bool useSetPrice = false;
    std::array<QString, 6> attrs;
    QString colNameCargo;
};
QList<TQryBox> AncQrySumGroupBoxes(const TQrySumBoxesInput &in);
QList<TQryBox> AncQSumCargoMoneyBoxes(const TQrySumBoxesInput &in);

enum class TQrySumKind { Cargo, Money };

struct TQryCriteria {
    TQrySumKind kind = TQrySumKind::Cargo;
    QString source;       // view or table read ("qJHD", "FKD")
    QString rangeTable;   // its bill head ("JHD")
    bool purchase = false;   // the purchase sums of "预计批发利润" and "预计零售利润"
    bool balance = false;    // everything up to and including the end date
    bool cargoo = false;     // goods window: the goods range applies
    QDate dateB, dateE;
    QString stock, trader;   // the picks; empty for no condition
    QString cargoRange;
    QList<TQryBox> groups;   // "选择角度"
    QList<TQryBox> money;    // "金额算法"
    TIndustry industry = TIndustry::Garment;
    int sizes = 0;
    bool useSetPrice = false;
    std::array<bool, 4> rightQ{};   // the window's query-rights row: read, money, print, export
    std::array<QString, 6> attrs;
    QString colNameCargo, colNameCgName;
    QString moneyFormat;
    QString bookPath;
    bool showZero = false;   // balance windows: also the rows whose sums are 0
};

struct TQryAssembly {
    // Refused (the begin date after the end date): the message, nothing to run.
    QString refusal;
    QString QStrS, QStrW, QStrG;   // select and group lists with their trailing commas, the condition
    int QGrpCols = 0;
    bool QChkCargo = false, QChkSizer = false, QChkLotDate = false;
    DbParams params;               // of QStrW
    QString sql;                   // the one statement, as the window would run it at once
    // Result columns by role, -1 when absent: captions are user text and may repeat a name.
    int colBillID = -1, colCargo = -1, colStock = -1, colTrader = -1, colQty = -1, colMoney = -1;
    int colSizeType = -1, colLotDate = -1, colFirstSize = -1;
    // Result names are unique (an empty or repeated caption is renamed); the titles keep the captions.
    QStringList titles;
    TQrySumPlan sums;              // keys, sums, picks and dates of the sliced run
    TQryRunPlan plan;
};

// The goods-range condition on `column` ("" for none); its values go to params
// as :cg or :c1, :c2, ...
QString AncQryCargoCondition(const QString &range, DbParams &params, const QString &column = QStringLiteral("cargo"));
// A comma list: commas and blanks separate items, double quotes group one.
QStringList AncQrySplitList(const QString &text);

// The whole assembly of a bill-sum window.
TQryAssembly AncQryAssemble(const TQryCriteria &c);
// Its two halves, for windows with sums of their own: the date refusal, the
// conditions and the grouping keys; then, once the sums are in, the result
// names, the select list, the condition, the one statement and the plan.
TQryAssembly AncQryAssembleKeys(const TQryCriteria &c);
void AncQryAssembleFinish(TQryAssembly &a, const TQryCriteria &c);

// Whether a result column is a money column, by its name.
bool AncQryIsMoneyColumn(const QString &name);

// The money types of the balance and overview windows: 0 deposits, 1 payables, 2 receivables.
struct TQryMoneyType {
    QString stockLabel, traderLabel;
    bool stockEnabled = true, traderEnabled = false;
    QString traderFilter;   // partners of the trader list, when enabled
    QString nameEn, nameCnBalance, nameCnOverview;
};
TQryMoneyType AncQryMoneyType(int index);

// Titles of the size columns for a series: its stored names, else "S01" ...
QStringList AncQrySizeTitles(const QStringList &seriesNames, bool found, int sizes);

// The help text on goods ranges for the goods-code caption.
QString AncQryCargoRangeHelp(const QString &colNameCargo);

inline const QString AncQryNoLimit = QStringLiteral("----不限----");
