/*
 * Shows a statistics query in one window. It has two views: the criteria panel with a central
 * apply panel, and after a result the tool bar over a read-only grid with a footer. Apply reads
 * the controls into a TQryCriteria, lets the subclass's DoBuildSQL assemble the query, shows a
 * refusal, or else starts the plan on a TQryRun and waits. The run's finished, failed and stopped
 * signals restore the apply panel and emit queryEnded. A finished run hands over the result
 * dataset, which is formatted into the grid and whose scrolling re-captions the size columns.
 * Print, export and Excel follow the book's query rights, checked again before each use. Layout is
 * worked out by hand on every show and resize.
 */
#include "AncQry.h"

#include "ActionDispatch.h"
#include "ActionGuard.h"
#include "AncQryOutput.h"
#include "AncQryRun.h"
#include "BookState.h"
#include "CargoImageExport.h"
#include "CargoPicture.h"
#include "Clock.h"
#include "Dataset.h"
#include "ImageLists.h"
#include "MakerSite.h"
#include "MuheHelp.h"
#include "TavuFunctions.h"
#include "TavuFunctionsExport.h"
#include "TavuFunctionsGrid.h"
#include "TavuPartsPYComboBox.h"
#include "TavuPartsQGrid.h"
#include "qeMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int kMinWidth = 750, kMinHeight = 550;
constexpr int kPickHeight = 360;
constexpr int kLabelWidth = 60, kPickWidth = 180;
constexpr int kApplyButton = 138;
constexpr int kDealButtonW = 80, kDealButtonH = 66;
constexpr int kSideMargin = 10;
const QString kPanelColour = QStringLiteral("#DDDDDD");

// The main window's image lists; a window made without one (tests) draws its own.
const TImageLists &images()
{
    if (FrmMain)
        return FrmMain->images;
    // The fallback image lists are made on first use and kept until the program ends.
    static const TImageLists own;
    return own;
}

void setListColour(QWidget *w, bool enabled)
{
    // A disabled list takes the panel's grey, so it blends into the panel.
    w->setStyleSheet(enabled ? QStringLiteral("background: white;") : QStringLiteral("background: %1;").arg(kPanelColour));
}

}  // namespace

TFrmAncQry::TFrmAncQry(TBookState &book, const QString &objectName, bool cargoo, QWidget *parent)
    : QWidget(parent), m_book(book)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinWidth, kMinHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(13);
    setFont(f);

    FCargoo = cargoo;                        // 1
    // The criteria are built first, since the stock and trader lists made below sit in GbCons and
    // the deal bar's actions are needed by acList32Update at the end.
    buildCriteria();
    buildApplyPanel();                       // 3
    buildDealBar();                          // 2, 4
    // The date range starts 30 days before today and ends today.
    QWdateB->setDate(Clock::today().addDays(-30));   // 5
    QWdateE->setDate(Clock::today());
    QWStock = new TPYComboBox(GbCons);       // 6
    QWStock->setObjectName(QStringLiteral("QWStock"));
    QWTrader = new TPYComboBox(GbCons);
    QWTrader->setObjectName(QStringLiteral("QWTrader"));
    for (TPYComboBox *list : {QWStock, QWTrader})
        list->setFixedWidth(kPickWidth);

    // 8: the result grid, hidden behind the other controls until a result comes.
    GrdMain = new TQGridEx(this);
    GrdMain->setObjectName(QStringLiteral("GrdMain"));
    GrdMain->setPopImageList(images().Img16Main);
    GrdMain->setReadOnly(true);
    GrdMain->setFooterRowCount(1);
    GrdMain->setSumListActive(true);
    GrdMain->hide();
    // Lowered under the panels so it cannot cover them while hidden.
    GrdMain->lower();
    // 9
    AcMainShowPicture->setVisible(FCargoo);
    BtnMainShowPicture->setVisible(FCargoo);

    m_run = std::make_unique<TQryRun>(book.jobs, book.FBookId);
    // A new connection reads the book's schema first, which is most of a short run.
    m_run->setKeepConnection(true);
    connect(m_run.get(), &TQryRun::progress, this, [this](int done, int total) {
        // The maximum is at least 1: with a total of 0 the bar would otherwise go back to the busy
        // indicator that setApplyRunning set.
        PrgApply->setMaximum(std::max(total, 1));
        PrgApply->setValue(done);
    });
    connect(m_run.get(), &TQryRun::finished, this, &TFrmAncQry::runFinished);
    connect(m_run.get(), &TQryRun::failed, this, &TFrmAncQry::runFailed);
    connect(m_run.get(), &TQryRun::stopped, this, &TFrmAncQry::runStopped);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut works only while the focus is inside this window, and it does anything only
    // while a run is under way.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] {
        if (running())
            BtnStopClick();
    });
    // When the main window applies the rights again, print, export and Excel follow.
    if (FrmMain)
        connect(FrmMain, &TFrmMain::actionStatesApplied, this, &TFrmAncQry::acList32Update);
    acList32Update();
}

TFrmAncQry::~TFrmAncQry()
{
    m_run.reset();   // cancels a run under way; a late hand-over is dropped
    // The grid lets go of the dataset before the result member is destroyed.
    GrdMain->setDataset(nullptr);
}

void TFrmAncQry::buildCriteria()
{
    PnlPick = new QFrame(this);
    PnlPick->setObjectName(QStringLiteral("PnlPick"));
    PnlPick->setFrameShape(QFrame::NoFrame);
    PnlPick->setAutoFillBackground(true);
    QPalette pal = PnlPick->palette();
    pal.setColor(QPalette::Window, QColor(kPanelColour));
    PnlPick->setPalette(pal);

    const auto group = [&](const char *name, const QString &caption) {
        auto *g = new QGroupBox(caption, PnlPick);
        g->setObjectName(QLatin1String(name));
        return g;
    };
    GbCons = group("GbCons", QStringLiteral("确定范围"));
    GbMoneyType = group("GbMoneyType", QStringLiteral("金额类型"));
    GbSels = group("GbSels", QStringLiteral("选择角度"));
    GbSums = group("GbSums", QStringLiteral("金额算法"));

    const auto label = [&](const char *name, const QString &caption) {
        auto *l = new QLabel(caption, GbCons);
        l->setObjectName(QLatin1String(name));
        l->setFixedWidth(kLabelWidth);
        l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        return l;
    };
    LblDateB = label("LblDateB", QStringLiteral("开始日期"));
    LblDateE = label("LblDateE", QStringLiteral("截止日期"));
    LblStock = label("LblStock", QStringLiteral("进货地点"));
    LblTrader = label("LblTrader", QStringLiteral("供货厂商"));
    LblCargo = label("LblCargo", QStringLiteral("货号范围"));
    const auto date = [&](const char *name) {
        auto *d = new QDateEdit(GbCons);
        d->setObjectName(QLatin1String(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setFixedWidth(kPickWidth);
        return d;
    };
    QWdateB = date("QWdateB");
    QWdateE = date("QWdateE");
    QWCargo = new QLineEdit(GbCons);
    QWCargo->setObjectName(QStringLiteral("QWCargo"));
    // An empty goods range reads as no limit.
    QWCargo->setPlaceholderText(AncQryNoLimit);
    // The trailing button shows the help on how to write a goods range.
    QWCargoButton = QWCargo->addAction(TImageLists::at(images().ImgList24, 17), QLineEdit::TrailingPosition);
    QWCargoButton->setObjectName(QStringLiteral("QWCargoButton"));
    connect(QWCargoButton, &QAction::triggered, this, &TFrmAncQry::QWCargoRightButtonClick);
    QWShowZero = new QCheckBox(QStringLiteral("存货为零也显示"), GbCons);
    QWShowZero->setObjectName(QStringLiteral("QWShowZero"));

    RbYK = new QRadioButton(QStringLiteral("存款"), GbMoneyType);
    RbYF = new QRadioButton(QStringLiteral("应付"), GbMoneyType);
    RbYS = new QRadioButton(QStringLiteral("应收"), GbMoneyType);
    // The three money-type radios sit 100 pixels apart at x 20, 120 and 220.
    int x = 20;
    for (QRadioButton *rb : {RbYK, RbYF, RbYS}) {
        rb->move(x, 22);
        x += 100;
    }
    RbYK->setObjectName(QStringLiteral("RbYK"));
    RbYF->setObjectName(QStringLiteral("RbYF"));
    RbYS->setObjectName(QStringLiteral("RbYS"));
    RbYK->setChecked(true);
    const QList<QRadioButton *> radios{RbYK, RbYF, RbYS};
    for (int i = 0; i < radios.size(); ++i)
        connect(radios[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                guardAction(this, [&] { DoSetMoneyType(i); });
        });
}

void TFrmAncQry::buildApplyPanel()
{
    PnlApply = new QFrame(this);
    PnlApply->setObjectName(QStringLiteral("PnlApply"));
    // The panel is two buttons wide and one high.
    PnlApply->setFixedSize(2 * kApplyButton, kApplyButton);
    QFont f = font();
    f.setPixelSize(f.pixelSize() + 4);   // three points larger
    PnlApply->setFont(f);
    LblApply = new QLabel(PnlApply);
    LblApply->setObjectName(QStringLiteral("LblApply"));
    LblApply->setAlignment(Qt::AlignCenter);
    LblApply->setStyleSheet(QStringLiteral("color: lime;"));
    LblApply->setGeometry(0, 20, 2 * kApplyButton, 30);
    PrgApply = new QProgressBar(PnlApply);
    PrgApply->setObjectName(QStringLiteral("PrgApply"));
    PrgApply->setGeometry(10, 60, 2 * kApplyButton - 20, 20);
    PrgApply->setTextVisible(false);
    const auto button = [&](const char *name, const QString &hint, int image) {
        auto *b = new QToolButton(PnlApply);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setIcon(TImageLists::at(images().ImgList32, image));
        b->setIconSize(QSize(96, 96));
        b->setAutoRaise(true);
        b->setFixedSize(kApplyButton, kApplyButton);
        return b;
    };
    BtnApply = button("BtnApply", QStringLiteral("执行查询"), 1);
    BtnCancel = button("BtnCancel", QStringLiteral("回到上次查询结果"), 8);
    BtnHelp = button("BtnHelp", QStringLiteral("帮助说明"), 18);
    BtnApply->move(0, 0);
    BtnCancel->move(kApplyButton, 0);
    // Help and Cancel share the same place; restoreApplyPanel shows Cancel once a result exists
    // and Help before that.
    BtnHelp->move(kApplyButton, 0);
    BtnHelp->raise();
    BtnCancel->hide();
    BtnStop = new QToolButton(PnlApply);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    BtnStop->setText(QStringLiteral("取消"));
    BtnStop->setToolTip(QStringLiteral("取消查询 (Esc)"));
    // The stop button is centred under the progress bar and shows only while a run is under way.
    BtnStop->setGeometry(kApplyButton - 40, 95, 80, 28);
    setApplyRunning(false);
    connect(BtnApply, &QToolButton::clicked, this, [this] { guardAction(this, [this] { BtnApplyClick(); }); });
    connect(BtnCancel, &QToolButton::clicked, this, [this] { guardAction(this, [this] { BtnCancelClick(); }); });
    connect(BtnStop, &QToolButton::clicked, this, [this] { BtnStopClick(); });
    connect(BtnHelp, &QToolButton::clicked, this, [this] { guardAction(this, [this] { DoOpenQueryHelp(); }); });
}

void TFrmAncQry::buildDealBar()
{
    PnlDeal = new QFrame(this);
    PnlDeal->setObjectName(QStringLiteral("PnlDeal"));
    PnlDeal->setFrameShape(QFrame::NoFrame);
    PnlDeal->setFixedHeight(kDealButtonH);
    const auto action = [&](const char *name, const QString &caption, int image) {
        auto *a = new QAction(TImageLists::at(images().ImgList32, image), caption, this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    AcMainPrint = action("AcMainPrint", QStringLiteral("打印"), 2);
    AcMainExport = action("AcMainExport", QStringLiteral("导出"), 21);
    AcMainExcel = action("AcMainExcel", QStringLiteral("EXCEL"), 20);
    AcMainShowPicture = action("AcMainShowPicture", QStringLiteral("秀图"), 15);
    AcMainReQuery = action("AcMainReQuery", QStringLiteral("重新查询"), 5);
    AcMainHelp = action("AcMainHelp", QStringLiteral("帮助"), 18);
    connect(AcMainReQuery, &QAction::triggered, this, [this] { guardAction(this, [this] { AcMainReQueryExecute(); }); });
    // Print, export and Excel check the rights again before running; the other actions only run
    // guarded.
    connect(AcMainPrint, &QAction::triggered, this, [this] { runAllowed(AcMainPrint, &TFrmAncQry::AcMainPrintExecute); });
    connect(AcMainExport, &QAction::triggered, this,
            [this] { runAllowed(AcMainExport, &TFrmAncQry::AcMainExportExecute); });
    connect(AcMainExcel, &QAction::triggered, this, [this] { runAllowed(AcMainExcel, &TFrmAncQry::AcMainExcelExecute); });
    connect(AcMainShowPicture, &QAction::triggered, this,
            [this] { guardAction(this, [this] { AcMainShowPictureExecute(); }); });
    connect(AcMainHelp, &QAction::triggered, this, [this] { guardAction(this, [this] { DoOpenQueryHelp(); }); });
    QList<QAbstractButton *> buttons;
    int x = 0;
    const auto button = [&](const char *name, QAction *a) {
        auto *b = new QToolButton(PnlDeal);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(32, 32));
        // Buttons go left to right 80 pixels apart, e.g. the sixth starts at x 400.
        b->setGeometry(x, 0, kDealButtonW, kDealButtonH);
        x += kDealButtonW;
        buttons << b;
        return b;
    };
    BtnMainPrint = button("BtnMainPrint", AcMainPrint);
    BtnMainExport = button("BtnMainExport", AcMainExport);
    BtnMainExcel = button("BtnMainExcel", AcMainExcel);
    BtnMainShowPicture = button("BtnMainShowPicture", AcMainShowPicture);
    BtnMainReQuery = button("BtnMainReQuery", AcMainReQuery);
    BtnMainHelp = button("BtnMainHelp", AcMainHelp);
    MakeTwoStateGlyphs(buttons);
    // The tool bar shows only with a result.
    PnlDeal->hide();
}

QCheckBox *TFrmAncQry::addBox(QGroupBox *group, QList<QCheckBox *> &boxes, const TQryBox &b)
{
    auto *cb = new QCheckBox(b.caption, group);
    cb->setObjectName(b.name);
    // A hidden box stays in the list; layoutBoxes skips it and DoReadCriteria records it as not
    // shown.
    if (!b.shown)
        cb->hide();
    QFont f = cb->font();
    f.setBold(b.bold);
    cb->setFont(f);
    boxes << cb;
    return cb;
}

QCheckBox *TFrmAncQry::addGroupBox(const TQryBox &b)
{
    return addBox(GbSels, m_groups, b);
}

QCheckBox *TFrmAncQry::addMoneyBox(const TQryBox &b)
{
    return addBox(GbSums, m_money, b);
}

QCheckBox *TFrmAncQry::box(const QString &name) const
{
    // The group boxes are searched before the money boxes; the first name match is returned.
    for (const QList<QCheckBox *> &list : {m_groups, m_money})
        for (QCheckBox *cb : list)
            if (cb->objectName() == name)
                return cb;
    return nullptr;
}

// ---------------------------------------------------------------- layout

void TFrmAncQry::DoLayoutPicks()
{
    const int rowH = QWdateB->sizeHint().height();
    const int top = 22;
    const int col1 = 20, ctl1 = col1 + kLabelWidth;
    // Columns: labels at 20 and 310, controls at 80 and 370; the zero-stock box starts at 370 +
    // 180 + 50 = 600.
    const int col2 = ctl1 + kPickWidth + 50, ctl2 = col2 + kLabelWidth;
    const auto row = [&](QLabel *l, QWidget *w, int x, int y, int width) {
        w->setGeometry(x + kLabelWidth, y, width, rowH);
        l->setGeometry(x, y, kLabelWidth, rowH);
    };
    int y = top;
    row(LblDateB, QWdateB, col1, y, kPickWidth);
    row(LblDateE, QWdateE, col2, y, kPickWidth);
    QWShowZero->adjustSize();
    QWShowZero->move(ctl2 + kPickWidth + 50, y + (rowH - QWShowZero->height()) / 2);
    y += rowH + 5;
    row(LblStock, QWStock, col1, y, kPickWidth);
    row(LblTrader, QWTrader, col2, y, kPickWidth);
    y += rowH + 5;
    // The goods range edit runs from the first control's left edge to the second control's right,
    // 470 pixels wide.
    row(LblCargo, QWCargo, col1, y, ctl2 + kPickWidth - ctl1);
    // The groups box ends 8 pixels below the goods row.
    GbCons->setFixedHeight(QWCargo->geometry().bottom() + 1 + 8);
    GbSums->setFixedHeight(60);
    GbMoneyType->setFixedHeight(50);
    // The subclasses lay out their own boxes and then refit the panel with fitPickPanel.
    PnlPick->setFixedHeight(kPickHeight);
}

int TFrmAncQry::layoutBoxes(QGroupBox *group, const QList<QCheckBox *> &boxes)
{
    const int left = 20, top = 22, gap = 16;
    // The right edge follows the window: at width 750 it is 710, and never less than 200.
    const int right = std::max(width() - 2 * kSideMargin - 20, 200);
    int x = left, y = top, rowH = 0;
    for (QCheckBox *cb : boxes) {
        if (cb->isHidden())
            continue;
        cb->adjustSize();
        const int w = std::max(cb->width(), 90);
        // A box that would pass the right edge starts a new row, unless it is the first of its
        // row; with 90-pixel boxes at 750 the seventh starts at 656 and wraps, so six fit on a
        // row.
        if (x > left && x + w > right) {
            x = left;
            y += rowH + 6;
            rowH = 0;
        }
        cb->move(x, y);
        x += w + gap;
        rowH = std::max(rowH, cb->height());
    }
    // The group's height is the last row's bottom plus 10; the height is set here and also
    // returned.
    const int h = y + rowH + 10;
    group->setFixedHeight(h);
    return h;
}

void TFrmAncQry::fitPickPanel()
{
    // The panel adds 5 pixels above each visible group and 5 more below the last.
    int h = 5;
    for (QGroupBox *g : {GbCons, GbMoneyType, GbSels, GbSums})
        if (!g->isHidden())
            h += g->height() + 5;
    PnlPick->setFixedHeight(h + 5);
}

void TFrmAncQry::DoCenterApplyPanel()
{
    // The views: criteria or tool bar on top, the grid below; the groups stacked in the panel.
    PnlPick->setGeometry(0, 0, width(), PnlPick->height());
    int y = 5;
    for (QGroupBox *g : {GbCons, GbMoneyType, GbSels, GbSums}) {
        if (g->isHidden())
            continue;
        g->setGeometry(kSideMargin, y, width() - 2 * kSideMargin, g->height());
        y += g->height() + 5;
    }
    PnlDeal->setGeometry(0, 0, width(), kDealButtonH);
    GrdMain->setGeometry(0, kDealButtonH, width(), std::max(height() - kDealButtonH - 10, 0));
    // The apply panel is centred in the space below the pick panel, or in the whole window when
    // that panel is hidden; e.g. height 550, picks 360, panel 138 gives y = 360 + 26 = 386.
    const int below = PnlPick->isHidden() ? 0 : PnlPick->height();
    PnlApply->move((width() - PnlApply->width()) / 2, below + std::max((height() - below - PnlApply->height()) / 2, 0));
    PnlApply->raise();
}

void TFrmAncQry::FormShow()
{
    setWindowTitle(QryNameCn);
    acList32Update();
    DoLayoutPicks();
    DoCenterApplyPanel();
}

void TFrmAncQry::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    guardAction(this, [this] {
        FormShow();
        // FormActivate runs on the first show only; later activations reach it through
        // changeEvent.
        if (!m_shownOnce) {
            m_shownOnce = true;
            FormActivate();
        }
    });
}

void TFrmAncQry::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    DoLayoutPicks();
    DoCenterApplyPanel();
}

void TFrmAncQry::FormActivate()
{
    acList32Update();
    if (FrmMain && FrmMain->PnlHint)
        FrmMain->PnlHint->hide();
    DoRefreshPickList();
}

void TFrmAncQry::changeEvent(QEvent *event)
{
    // Skipped before the first show and while a run is under way, so the pick lists are not
    // rebuilt during a run.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_shownOnce && !running())
        guardAction(this, [this] { FormActivate(); });
    QWidget::changeEvent(event);
}

void TFrmAncQry::closeEvent(QCloseEvent *event)
{
    // Closing cancels a run that is under way.
    m_run->cancel();
    if (FrmMain && FrmMain->PnlHint)
        FrmMain->PnlHint->hide();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------- pick lists

void TFrmAncQry::DoReadyPicks(const QString &SFilter, Dataset &ADS, TPYComboBox *APicks)
{
    // An inactive dataset adds nothing, and the list keeps only what it held before.
    if (!ADS.Active())
        return;
    ADS.setFiltered(false);
    if (!SFilter.isEmpty()) {
        ADS.setFilter(SFilter);
        ADS.setFiltered(true);
    }
    for (ADS.First(); !ADS.Eof(); ADS.Next())
        APicks->addItem(ADS.Fields(0).AsString());
    // The shared dataset is left unfiltered at its first row, since other windows use it as well.
    ADS.setFiltered(false);
    ADS.First();
    APicks->ReadyPYString(false);
}

void TFrmAncQry::pickSelect(TPYComboBox *list, const QString &remembered)
{
    if (!list->isEnabled()) {
        list->setCurrentIndex(-1);
        return;
    }
    const int at = list->findText(remembered);
    // A remembered text found past the no-limit entry is chosen again; a miss, or a match on entry
    // 0, selects no limit.
    list->setCurrentIndex(at > 0 ? at : 0);
}

void TFrmAncQry::DoRefreshPickList()
{
    // The shared partner and account tables are queried again so the lists show recent edits.
    for (Dataset *ds : {&m_book.tdNeter, &m_book.tdBanker})
        if (ds->Active())
            ds->Requery();
    // The current choices are read before the lists are cleared, so pickSelect can choose them
    // again.
    const QString stock = QWStock->currentText(), trader = QWTrader->currentText();
    for (TPYComboBox *list : {QWStock, QWTrader}) {
        list->clear();
        list->addItem(AncQryNoLimit);
    }
    DoFillPicks();
    if (FMoneyTyped)
        DoSetMoneyType(RbYF->isChecked() ? 1 : RbYS->isChecked() ? 2 : 0);
    pickSelect(QWStock, stock);
    pickSelect(QWTrader, trader);
}

void TFrmAncQry::DoSetMoneyType(int MTypeIndex)
{
    const TQryMoneyType t = AncQryMoneyType(MTypeIndex);
    LblStock->setText(t.stockLabel);
    LblStock->setEnabled(t.stockEnabled);
    QWStock->setEnabled(t.stockEnabled);
    // A disabled list has no current entry (-1), so the criteria, the print header and the Excel
    // titles skip it.
    QWStock->setCurrentIndex(t.stockEnabled ? 0 : -1);
    setListColour(QWStock, t.stockEnabled);
    LblTrader->setText(t.traderLabel);
    LblTrader->setEnabled(t.traderEnabled);
    if (t.traderEnabled) {
        QWTrader->clear();
        QWTrader->addItem(AncQryNoLimit);
        DoReadyPicks(t.traderFilter, m_book.tdNeter, QWTrader);
        QWTrader->setCurrentIndex(0);
    } else {
        QWTrader->setCurrentIndex(-1);
    }
    QWTrader->setEnabled(t.traderEnabled);
    setListColour(QWTrader, t.traderEnabled);
    QryNameEn = t.nameEn;
    // The Chinese title depends on whether the window shows a balance or an overview.
    QryNameCn = FBalance ? t.nameCnBalance : t.nameCnOverview;
}

// ---------------------------------------------------------------- the query

TQryCriteria TFrmAncQry::DoReadCriteria() const
{
    TQryCriteria c;
    c.source = QryNameEn;
    c.balance = FBalance;
    c.cargoo = FCargoo;
    c.dateB = QWdateB->date();
    c.dateE = QWdateE->date();
    const auto pick = [this](TPYComboBox *list) {
        // A hidden or disabled list, or one left on the no-limit entry (index 0), gives an empty
        // choice.
        return !list->isHidden() && list->isEnabled() && list->currentIndex() > 0 ? list->currentText() : QString();
    };
    c.stock = pick(QWStock);
    c.trader = pick(QWTrader);
    if (FCargoo && !QWCargo->isHidden())
        c.cargoRange = QWCargo->text().trimmed();
    for (const auto &[list, out] : {std::pair{&m_groups, &c.groups}, std::pair{&m_money, &c.money}})
        for (QCheckBox *cb : *list)
            out->append({cb->objectName(), cb->text(), cb->isChecked(), !cb->isHidden(), cb->font().bold()});
    c.industry = m_book.FIndustry;
    c.sizes = m_book.FSizes;
    c.useSetPrice = m_book.FUseSetPrice;
    // An index outside the query table keeps the default rights.
    if (FQueryIndex >= 0 && FQueryIndex < QueryCount)
        c.rightQ = m_book.RightQ[size_t(FQueryIndex)];
    c.attrs = m_book.FAttrs;
    c.colNameCargo = m_book.FColNameCargo;
    c.colNameCgName = m_book.FColNameCgName;
    c.moneyFormat = m_book.FMoneyFormat;
    c.bookPath = m_book.cnMain.path();
    // Showing zero stock applies only to balance queries whose check box is visible and checked.
    c.showZero = FBalance && !QWShowZero->isHidden() && QWShowZero->isChecked();
    return c;
}

bool TFrmAncQry::DoQuery()
{
    // These are cleared before the build, so a refusal or an exception leaves none of the previous
    // query's values.
    QStrS.clear();
    QStrG.clear();
    QGrpCols = 0;
    QChkCargo = QChkSizer = QChkLotDate = false;
    TQryAssembly a = DoBuildSQL(DoReadCriteria());
    if (!a.refusal.isEmpty()) {
        ShowInfoBox(a.refusal, this);
        return false;
    }
    QStrS = a.QStrS;
    QStrW = a.QStrW;
    QStrG = a.QStrG;
    QGrpCols = a.QGrpCols;
    QChkCargo = a.QChkCargo;
    QChkSizer = a.QChkSizer;
    QChkLotDate = a.QChkLotDate;
    // The assembly waits in m_pending until the run finishes, and then becomes the shown result's
    // description.
    m_pending = std::move(a);
    // The run goes on after this returns; the result comes through the run's signals.
    m_run->start(m_pending.plan);
    return true;
}

bool TFrmAncQry::running() const
{
    return m_run->running();
}

Dataset *TFrmAncQry::result() const
{
    return m_result.get();
}

void TFrmAncQry::setApplyRunning(bool on)
{
    LblApply->setText(on ? QStringLiteral("正在查询，请稍候……") : QString());
    LblApply->setVisible(on);
    PrgApply->setVisible(on);
    // The range 0..0 shows a busy bar until the first progress report sets a maximum.
    PrgApply->setRange(0, 0);
    BtnStop->setVisible(on);
    // Turning it off does not show the buttons again; restoreApplyPanel does that.
    if (on) {
        BtnApply->hide();
        BtnCancel->hide();
        BtnHelp->hide();
    }
}

void TFrmAncQry::restoreApplyPanel()
{
    setApplyRunning(false);
    BtnApply->show();
    // Cancel comes back only when it showed before the run, otherwise Help.
    BtnCancel->setVisible(m_cancelWasShown);
    BtnHelp->setVisible(!m_cancelWasShown);
}

void TFrmAncQry::BtnApplyClick()
{
    // A second click during a run is ignored.
    if (running())
        return;
    m_cancelWasShown = !BtnCancel->isHidden();
    setApplyRunning(true);
    // Painted at once, so the waiting text shows before DoQuery does its work.
    PnlApply->repaint();
    bool started = false;
    try {
        started = DoQuery();
    } catch (...) {
        // An exception from building the query restores the panel and is passed on.
        restoreApplyPanel();
        throw;
    }
    // Only a query that did not start ends here; a started one ends through runFinished, runFailed
    // or runStopped.
    if (!started) {
        restoreApplyPanel();
        emit queryEnded(false);
    }
}

void TFrmAncQry::BtnStopClick()
{
    m_run->cancel();
}

void TFrmAncQry::runStopped()
{
    restoreApplyPanel();
    emit queryEnded(false);
}

void TFrmAncQry::runFailed(const DbError &e)
{
    restoreApplyPanel();
    // The error is thrown again inside RunAction, so it is reported like any other action error.
    RunAction([&] { throw e; }, this);
    emit queryEnded(false);
}

void TFrmAncQry::runFinished()
{
    // The grid lets go of the old dataset before the new result replaces it and frees it.
    GrdMain->setDataset(nullptr);
    m_result = m_run->result();
    m_longest = m_run->longestTexts();
    // The pending assembly becomes the one the grid shows, with its column roles and titles.
    m_shown = m_pending;
    m_sizeCol = -1;
    GrdMain->setDataset(m_result.get());
    restoreApplyPanel();
    guardAction(this, [this] {
        EvttdMainOnAfterScroll();                                              // 8
        const bool goods = m_shown.colCargo >= 0;                              // 9
        AcMainShowPicture->setVisible(FCargoo && goods);
        BtnMainShowPicture->setVisible(FCargoo && goods);
        // Columns from QGrpCols to the last field get footer sums; the grouping columns before
        // them do not.
        DoFormatGrid(QGrpCols, m_result->FieldCount() - 1);                   // 10
        m_result->AfterScroll = [this](Dataset &) { EvttdMainOnAfterScroll(); };   // 11
        // 12: zero sizes and batch dates up to 1900 show blank.
        if (m_book.FIndustry == TIndustry::Garment && QChkSizer && m_shown.colFirstSize >= 0)
            for (int f = m_shown.colFirstSize; f < m_result->FieldCount(); ++f)
                m_result->Fields(f).OnGetText = [](DataField &field, QString &text, bool) {
                    if (!field.IsNull() && field.AsFloat() == 0)
                        text.clear();
                };
        if (m_book.FIndustry == TIndustry::Food && QChkLotDate && m_shown.colLotDate >= 0)
            m_result->Fields(m_shown.colLotDate).OnGetText = [](DataField &field, QString &text, bool) {
                // Batch dates in 1900 or earlier show blank.
                if (!field.IsNull() && field.AsDateTime().date().year() <= 1900)
                    text.clear();
            };
    });
    showResultView();
    emit queryEnded(true);
}

void TFrmAncQry::showResultView()
{
    PnlApply->hide();
    PnlPick->hide();
    PnlDeal->show();
    GrdMain->show();
    DoCenterApplyPanel();
}

void TFrmAncQry::DoFormatGrid(int FromCol, int ToCol)
{
    const QFontMetrics fm(GrdMain->font());
    for (int col = 0; col < GrdMain->ColumnCount(); ++col) {
        GridColumn &gc = GrdMain->Column(col);
        // A column with no title from the assembly keeps its field name.
        const QString title = m_shown.titles.value(col, gc.fieldName);
        gc.title = title;
        // The width is the longer of the longest value and the title plus 12, at least 40; e.g. 50
        // and 30 give 62, and a plain column adds 2 to reach 64.
        int w = std::max(fm.horizontalAdvance(m_longest.value(col)), fm.horizontalAdvance(title)) + 12;
        const bool money = AncQryIsMoneyColumn(gc.fieldName);
        if (col >= FromCol && col <= ToCol) {
            gc.footerType = FooterValueType::Sum;
            gc.footerFormat = money ? m_book.FMoneyFormat : QString();
        } else {
            gc.footerType = FooterValueType::None;
        }
        w = std::max(w, 40);
        // Money columns are always 80 pixels wide and use the book's money format; size columns
        // (fields starting "SZ") get 8 extra pixels.
        if (money) {
            w = 80;
            gc.displayFormat = m_book.FMoneyFormat;
        } else {
            w += gc.fieldName.startsWith(QStringLiteral("SZ")) ? 8 : 2;
        }
        gc.width = w;
    }
    GrdMain->applyColumns();
    GrdMain->recalcFooterSums();
    // The titles above were the result's names: the sizes take the current row's series again.
    if (hasSizeColumns())
        DoCaptionSizeColumns(m_shown.colFirstSize);
}

bool TFrmAncQry::hasSizeColumns() const
{
    // Size captions need a result and known columns for the first size, the goods code and the
    // size series.
    return m_result && m_shown.colFirstSize >= 0 && m_shown.colCargo >= 0 && m_shown.colSizeType >= 0;
}

void TFrmAncQry::EvttdMainOnAfterScroll()
{
    if (hasSizeColumns())
        DoCaptionSizeColumns(m_shown.colFirstSize);
    DoShowResultTools(true);
}

void TFrmAncQry::DoCaptionSizeColumns(int FirstCol)
{
    // With no result, or no rows, the captions stay as they are.
    if (!m_result || m_result->RecordCount() == 0)
        return;
    const QString series = m_result->Fields(m_shown.colSizeType).AsString();
    QStringList names;
    bool found = false;
    Dataset &sizes = m_book.tdSize;
    if (sizes.Active()) {
        const DataField *key = sizes.FindField(QStringLiteral("sizeType"));
        for (int pos = 0; key && pos < sizes.RecordCount() && !found; ++pos) {
            const int row = sizes.rowIdAt(pos);
            // The size series is matched ignoring case, and only the first matching row is used.
            if (sizes.textAt(row, key->index()).compare(series, Qt::CaseInsensitive) != 0)
                continue;
            found = true;
            for (int i = 1; i <= m_book.FSizes; ++i) {
                // Size fields are named with two digits, e.g. for 3 sizes SZ01, SZ02 and SZ03; a
                // missing field gives an empty name.
                const DataField *f = sizes.FindField(QStringLiteral("SZ%1").arg(i, 2, 10, QLatin1Char('0')));
                names << (f ? sizes.textAt(row, f->index()) : QString());
            }
        }
    }
    const QStringList titles = AncQrySizeTitles(names, found, m_book.FSizes);
    bool changed = false;
    for (int i = 0; i < titles.size() && FirstCol + i < GrdMain->ColumnCount(); ++i) {
        GridColumn &gc = GrdMain->Column(FirstCol + i);
        if (gc.title != titles[i]) {
            gc.title = titles[i];
            changed = true;
        }
    }
    // The grid is laid out again only when a caption changed, so scrolling through rows of the
    // same series costs nothing.
    if (changed)
        GrdMain->applyColumns();
}

void TFrmAncQry::AcMainReQueryExecute()
{
    DoShowResultTools(false);
    PnlDeal->hide();
    GrdMain->hide();
    PnlPick->show();
    BtnApply->show();
    // Going back to the criteria shows Cancel, which returns to the last result without a new
    // query.
    BtnCancel->show();
    setApplyRunning(false);
    PnlApply->show();
    // The width is set back to two buttons, with Cancel in Help's place.
    PnlApply->setFixedWidth(2 * kApplyButton);
    BtnCancel->move(kApplyButton, 0);
    BtnHelp->hide();
    DoCenterApplyPanel();
}

void TFrmAncQry::BtnCancelClick()
{
    // Only the view changes; the last result and the grid stay as they were.
    PnlApply->hide();
    PnlPick->hide();
    PnlDeal->show();
    GrdMain->show();
    DoCenterApplyPanel();
}

QString TFrmAncQry::goodsRangeHelp() const
{
    return AncQryCargoRangeHelp(m_book.FColNameCargo);
}

void TFrmAncQry::QWCargoRightButtonClick()
{
    ShowInfoBox(goodsRangeHelp(), this);
}

// ---------------------------------------------------------------- the result's tool bar

void TFrmAncQry::acList32Update()
{
    const std::array<bool, 4> none{};
    // Out of range, every query right reads false, so print, export and Excel are disabled.
    const TQryActionStates s =
        AncQryActionStates(FQueryIndex >= 0 && FQueryIndex < QueryCount ? m_book.RightQ[size_t(FQueryIndex)] : none);
    AcMainPrint->setEnabled(s.print);
    AcMainExport->setEnabled(s.exportt);
    AcMainExcel->setEnabled(s.excel);
}

void TFrmAncQry::runAllowed(QAction *action, void (TFrmAncQry::*execute)())
{
    // The rights may have changed since the bar was drawn.
    acList32Update();
    // The action runs only when the refreshed rights left it enabled.
    if (action->isEnabled())
        guardAction(this, [&] { (this->*execute)(); });
}

void TFrmAncQry::AcMainPrintExecute()
{
    if (!m_result)
        return;
    DoMakeGridPrint().preview(this);
}

TQryGridPrint TFrmAncQry::DoMakeGridPrint()
{
    TQryGridPrint print(*m_result);
    print.fontFamily = font().family();
    // Without a point size, the pixel size is converted at 96 dpi: 13 pixels gives 9.75, rounded
    // to 10 points.
    print.fontPoints = font().pointSize() > 0 ? font().pointSize() : int(std::lround(font().pixelSize() * 72.0 / 96.0));
    if (GrdMain->ColumnCount() > 1 && !print.columns.empty()) {
        print.footerRow = true;
        // The first column carries the total caption unless it is summed itself.
        if (GrdMain->Column(0).footerType != FooterValueType::Sum)
            print.columns[0].footer = QStringLiteral("合计");
        for (int col = 0; col < GrdMain->ColumnCount(); ++col) {
            const DataField *f = GrdMain->columnField(col);
            if (!f || GrdMain->Column(col).footerType != FooterValueType::Sum)
                continue;
            for (TQryPrintColumn &pc : print.columns)
                if (pc.field == f->index())
                    pc.footer = GrdMain->footerText(col);
        }
    }
    DoSetPrintHeader(print);
    return print;
}

void TFrmAncQry::DoSetPrintHeader(TQryGridPrint &APrint)
{
    const QString day = QStringLiteral("yyyy-MM-dd");
    QStringList lines{QStringLiteral("《%1》").arg(QryNameCn)};
    // With the start date disabled, only the end date is printed.
    if (QWdateB->isEnabled())
        lines << QStringLiteral("日期范围：%1至%2").arg(QWdateB->date().toString(day), QWdateE->date().toString(day));
    else
        lines << QStringLiteral("截止日期：%1").arg(QWdateE->date().toString(day));
    for (const auto &[label, list] : {std::pair{LblStock, QWStock}, std::pair{LblTrader, QWTrader}})
        if (!list->isHidden() && list->isEnabled() && list->currentIndex() > 0)
            lines << QStringLiteral("%1：%2").arg(label->text(), list->currentText());
    if (!QWCargo->isHidden() && QWCargo->isEnabled() && !QWCargo->text().isEmpty())
        lines << m_book.FCargoOral + QStringLiteral("范围：%1").arg(QWCargo->text());
    APrint.headerLines = lines;
    APrint.footerLine = QStringLiteral("打印时间：") + Clock::now().toString(QStringLiteral("yyyy-MM-dd H:mm:ss"));
}

void TFrmAncQry::AcMainExportExecute()
{
    if (m_result)
        ExportGridToCsv(*GrdMain, *m_result);
}

QString TFrmAncQry::excelTitles() const
{
    const QString day = QStringLiteral("yyyy-MM-dd");
    const QString end = LblDateE->text() + QStringLiteral("：") + QWdateE->date().toString(day);
    QString picks;
    if (LblStock->isEnabled())
        picks += LblStock->text() + QStringLiteral("：") + QWStock->currentText();
    if (LblTrader->isEnabled())
        picks += LblTrader->text() + QStringLiteral("：") + QWTrader->currentText();
    // Four parts joined with '|': title, dates, stock and trader choices, and the goods range or
    // two ideographic spaces.
    const QStringList parts{
        windowTitle().isEmpty() ? QryNameCn : windowTitle(),
        LblDateB->isEnabled()
            ? LblDateB->text() + QStringLiteral("：") + QWdateB->date().toString(day) + QStringLiteral("    ") + end
            : end,
        picks,
        !QWCargo->isHidden() ? m_book.FColNameCargo + QStringLiteral("：") + QWCargo->text()
                             : QStringLiteral("\u3000\u3000"),
    };
    return parts.join(u'|');
}

int TFrmAncQry::excelCargoColumn() const
{
    if (!m_result)
        return 0;
    // The goods caption's column when the result has one, else "cargo".
    QString field;
    // The loop takes the book's goods caption over "cargo" when the result has both.
    for (const QString &name : {QStringLiteral("cargo"), m_book.FColNameCargo})
        if (!name.isEmpty() && m_result->FindField(name))
            field = name;
    if (field.isEmpty())
        return 0;
    // Counted as the export takes the columns: the visible data fields.
    int at = 0;
    for (int col = 0; col < GrdMain->ColumnCount(); ++col) {
        const DataField *f = GrdMain->columnField(col);
        if (!GrdMain->Column(col).visible || !f || f->fieldKind() != FieldKind::Data)
            continue;
        // The position is counted from 1 among the visible data columns; e.g. visible date, code,
        // quantity puts the code at 2, and 0 means no goods column.
        ++at;
        if (f->fieldName().compare(field, Qt::CaseInsensitive) == 0)
            return at;
    }
    return 0;
}

void TFrmAncQry::AcMainExcelExecute()
{
    if (!m_result)
        return;
    const QString file = AskExcelExportFile(this);
    if (file.isEmpty())
        return;
    bool excelUsed = false;
    ExportGridToExcel(file, excelTitles(), excelUsed, *GrdMain);
    // Pictures are offered only for goods queries whose export went through Excel.
    if (!FCargoo || !excelUsed)
        return;
    const int rows = m_result->RecordCount();
    const int column = excelCargoColumn();
    if (rows == 0 || column == 0)
        return;
    const QString oral = m_book.FCargoOral, code = m_book.FColNameCargo;
    const QString question = QStringLiteral("导出完成！是否需要向EXCEL中插入") + oral + QStringLiteral("小图片？\n\n") +
                             QStringLiteral("提示：如果") + oral + QStringLiteral("较多，而且网速又慢，可能需要很长时间。") +
                             QStringLiteral("如果有重复") + code + QStringLiteral("，按") + code +
                             QStringLiteral("排序表格后再导出，会减少重复时间。");
    if (AskYesNo(question, this) == 6)
        PasteCargoImage(file, column, 6, rows + 5, m_book.FExImageW);
}

void TFrmAncQry::AcMainShowPictureExecute()
{
    if (!m_result || !m_result->Active() || m_result->RecordCount() == 0)
        return;
    // The code comes from the current record, looked up under the book's goods caption first and
    // then "cargo".
    DataField *f = m_book.FColNameCargo.isEmpty() ? nullptr : m_result->FindField(m_book.FColNameCargo);
    if (!f)
        f = m_result->FindField(QStringLiteral("cargo"));
    const QString code = f ? f->AsString() : QString();
    if (!code.isEmpty())
        ShowCargoPicture(code, m_book.FColNameCargo, this);
}

void TFrmAncQry::DoOpenQueryHelp()
{
    TFrmMuheHelp::OpenHelp(HelpPageUrl(QStringLiteral("DfQueryIndex.htm")));
}

void TFrmAncQry::EvtGrdMainOnHCompareQtyClick()
{
    const QCheckBox *sizes = box(QStringLiteral("QGsizer"));
    // The quantity compare only needs to know whether the size box is visible and checked.
    const TQryCompareValue v = AncQryCompareValue(false, sizes && !sizes->isHidden() && sizes->isChecked(), {});
    if (!v.refusal.isEmpty()) {
        ShowInfoBox(v.refusal, this);
        return;
    }
    DoHCompareBy(v.field);
}

void TFrmAncQry::EvtGrdMainOnHCompareMoneyClick()
{
    QList<TQryCompareColumn> columns;
    for (int col = 0; col < GrdMain->ColumnCount(); ++col)
        columns.append({GrdMain->Column(col).fieldName, GrdMain->Column(col).footerType == FooterValueType::Sum});
    const QCheckBox *sizes = box(QStringLiteral("QGsizer"));
    const TQryCompareValue v = AncQryCompareValue(true, sizes && !sizes->isHidden() && sizes->isChecked(), columns);
    if (!v.refusal.isEmpty()) {
        ShowInfoBox(v.refusal, this);
        return;
    }
    DoHCompareBy(v.field);
}

void TFrmAncQry::DoHCompareBy(const QString &valueField)
{
    const DataField *pivot = m_result ? GrdMain->SelectedField() : nullptr;
    if (!pivot)
        return;
    // The roles the window reads by position follow their fields into the cross-tab.
    int *roles[] = {&m_shown.colBillID, &m_shown.colCargo,    &m_shown.colStock,    &m_shown.colTrader,
                    &m_shown.colQty,    &m_shown.colMoney,    &m_shown.colSizeType, &m_shown.colLotDate,
                    &m_shown.colFirstSize};
    QStringList names;
    // The roles' field names are read before the cross-tab rebuilds the dataset, so they can be
    // found again by name afterwards.
    for (int *r : roles)
        names << (*r >= 0 && *r < m_result->FieldCount() ? m_result->Fields(*r).fieldName() : QString());
    // A cross-tab that fails leaves the roles and titles unchanged.
    if (!HCompareByColumn(pivot->fieldName(), valueField, *m_result, *GrdMain))
        return;
    for (size_t i = 0; i < std::size(roles); ++i) {
        const DataField *f = names[int(i)].isEmpty() ? nullptr : m_result->FindField(names[int(i)]);
        *roles[i] = f ? f->index() : -1;
    }
    // The old titles belonged to the old columns, so the grid keeps the field names from here on.
    m_shown.titles.clear();
    EvttdMainOnAfterScroll();
}
