/*
 * Provides TFrmAncDat, the common window for a bill. It has a bar of nine action buttons and two
 * drop-down boxes, a head panel of date, proof, sort, staff, stock, trader and remark fields, and
 * an empty body panel below. The constructor takes the bill code from the object name, reads the
 * rights from the book, builds the bar and head, fills the sort and staff lists and lays
 * everything out. Every bar action runs through RunAction and then ApplyActionStates. Edit mode is
 * nothing but whether the head widgets are enabled, and DoSetEditMode switches it. The data work
 * is done by DoLoadBill, DoNewBill, DoSaveNewBill and the other Do routines the actions call.
 * TBillDateEdit is a date box that can show no date and keeps the user's picks between firstDate()
 * and today.
 */
#include "AncDat.h"

#include "ActionDispatch.h"
#include "BookState.h"
#include "Clock.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "ModAddNewReg.h"
#include "ModSheetOpen.h"
#include "ModSheetOpenRules.h"
#include "PrintDesign.h"
#include "TavuConsts.h"
#include "TavuFunctions.h"
#include "TavuPartsButtons.h"
#include "TavuPartsPYComboBox.h"
#include "WinColor.h"
#include "qeMain.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QValidator>

namespace {

// FillRegCombo appends this as the last item of every head list. Choosing it opens the register
// dialog in DoEditRegList, and ComboText treats it as no value.
const QString kAddOrDelete = QStringLiteral("<添加或删除……>");
const QString kNotAvailable = QStringLiteral("此功能暂不可用。");
// Pixel sizes of the bar. For example, the bar height is 58 + 2 × 2 = 62, and the divider is inset
// 10 from the last button and from the top and bottom of the bar.
constexpr int kButtonWidth = 60, kButtonHeight = 58, kBarMargin = 2, kBoxWidth = 80, kDividerMargin = 10;
constexpr int kFieldHeight = 24;
// This marks the single greyed item that SelectStoredText inserts for a stored text the list
// lacks. The next SelectStoredText call removes it again.
constexpr int kExtraRole = Qt::UserRole + 1;   // the extra item of a stored text the list lacks

// ' and , become their full-width forms however the text comes (typed, pasted, composed).
class FullWidthValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Always returns Acceptable, so nothing typed is ever refused; only the two characters are
    // swapped in place, and the cursor position is not touched.
    State validate(QString &input, int &) const override
    {
        // The apostrophe becomes U+2018 and the comma becomes U+FF0C.
        input.replace(u'\'', QChar(0x2018)).replace(u',', QChar(0xFF0C));
        return Acceptable;
    }
};

// Rules are drawn black while the head is editable and grey while it is not.
QColor ruleColor(bool editing) { return editing ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80); }

void paintRule(QFrame *rule, bool editing)
{
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(ruleColor(editing).name()));
}

}  // namespace

// ---------------------------------------------------------------- the date box

TBillDateEdit::TBillDateEdit(QWidget *parent) : QDateEdit(parent)
{
    // Wide enough that no stored date is ever changed by the box itself.
    setDateRange(QDate(1752, 9, 14), QDate(9999, 12, 31));
    setCalendarPopup(true);
    // With tracking off, dateChanged fires only when typing is finished, so userChanged clamps a
    // whole date rather than each keystroke.
    setKeyboardTracking(false);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Every date change reaches userChanged; changes made by the code itself are filtered out
    // there through m_programmatic.
    connect(this, &QDateEdit::dateChanged, this, &TBillDateEdit::userChanged);
    // Clicking the date that is already held emits no dateChanged, so a blank box would stay
    // blank. These two connections show the date on any pick in the calendar.
    connect(calendarWidget(), &QCalendarWidget::activated, this, [this] { showDate(); });
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this] { showDate(); });
}

// The m_programmatic guard keeps this change from emitting dateEdited, so loading a bill never
// marks it changed. A box that was blank shows the date again afterwards.
void TBillDateEdit::setStoredDate(const QDate &date)
{
    ++m_programmatic;
    setDate(date);
    --m_programmatic;
    if (!m_hasDate)
        showDate();
}

// A real date stays behind a blank display, and a single-space format shows nothing. The date is
// set before m_hasDate is cleared, all inside the guard, so none of this counts as a user edit.
void TBillDateEdit::setNoDate(const QDate &behind)
{
    ++m_programmatic;
    setDate(behind);
    m_hasDate = false;
    setDisplayFormat(QStringLiteral(" "));
    --m_programmatic;
}

// The format switch is made inside the guard, so any change signal it raises is not taken as the
// user's edit.
void TBillDateEdit::showDate()
{
    if (m_hasDate)
        return;
    ++m_programmatic;
    m_hasDate = true;
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    --m_programmatic;
}

// Example: if the user types a year far in the future, the date is clamped to today, the box is
// set to today without re-entering this slot, and dateEdited carries today. std::clamp requires
// firstDate() not to be later than today.
void TBillDateEdit::userChanged(const QDate &date)
{
    if (m_programmatic)
        return;
    // The user's pick or typing stays within the bills' years and today.
    const QDate bounded = std::clamp(date, firstDate(), Clock::today());
    if (bounded != date) {
        ++m_programmatic;
        setDate(bounded);
        --m_programmatic;
    }
    showDate();
    emit dateEdited(bounded);
}

void TBillDateEdit::mousePressEvent(QMouseEvent *event)
{
    // The calendar range is set both before and after the base press handling, so the popup offers
    // only dates from firstDate() to today.
    calendarWidget()->setDateRange(firstDate(), Clock::today());
    QDateEdit::mousePressEvent(event);
    calendarWidget()->setDateRange(firstDate(), Clock::today());
}

// While the box is blank, arrow keys and the wheel do nothing, so the hidden date behind it cannot
// change unseen.
void TBillDateEdit::stepBy(int steps)
{
    if (!m_hasDate)
        return;
    QDateEdit::stepBy(steps);
}

// ---------------------------------------------------------------- creation

TFrmAncDat::TFrmAncDat(TBookState &book, const QString &objectName, QWidget *parent)
    : QWidget(parent), m_book(book)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(750, 500);
    // Characters 7 to 9 of the object name are the bill code. A name of any length other than nine
    // is rejected, even if its code is known.
    FBillNameEn = objectName.mid(6, 3);
    const int index = BillIndexOf(FBillNameEn);
    if (index < 0 || objectName.size() != 9)
        throw DbError(DbError::Generic, QStringLiteral("没有“%1”这种单据。").arg(objectName));
    FBillIndex = uint8_t(index);
    FBillNameCn = BillNames[size_t(index)].toString();
    // Bills at indices 0 to 2 have a body, and their edit right is read from column 1 of RightB;
    // the other bills use column 3. The print right is always column 4.
    FHasBodyy = index <= 2;
    FCanBaseEdit = m_book.RightB[size_t(index)][FHasBodyy ? 1 : 3];
    FCanPrint = m_book.RightB[size_t(index)][4];

    buildMenuBar();
    buildHead();
    PnlBody = new QWidget(this);
    PnlBody->setObjectName(QStringLiteral("PnlBody"));
    // The signals are wired only after every head widget exists, and PnlBody is made before the
    // first layout places it.
    bindHead();
    // Slots run from here on are those of the base (the leaf is not made yet);
    // a leaf's own lists are filled by its creation.
    TFrmAncDat::DoRefreshHeadRegList();
    TFrmAncDat::DoLayoutForm();
    // The head widgets are still enabled here, so editing() reports true until DoShowFirst calls
    // DoSetEditMode(false) on the first show.
    ApplyActionStates();
}

TFrmAncDat::~TFrmAncDat() = default;

QAction *TFrmAncDat::makeAction(const char *name, const QString &caption, int image, void (TFrmAncDat::*execute)())
{
    return makeBarAction(name, caption, image, [this, execute] { (this->*execute)(); });
}

// ApplyActionStates runs after RunAction returns, so the enabled buttons follow whatever state the
// action left. Without FrmMain, the action gets no icon.
QAction *TFrmAncDat::makeBarAction(const char *name, const QString &caption, int image, const std::function<void()> &execute)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    if (FrmMain)
        a->setIcon(TImageLists::at(FrmMain->images.ImgList32, image));
    connect(a, &QAction::triggered, this, [this, execute] {
        RunAction(execute, this);
        ApplyActionStates();
    });
    return a;
}

// Option items are checkable. Their checked state is loaded and saved under their object name by
// LoadFormOptions and SaveFormOptions.
QAction *TFrmAncDat::addOptionItem(const char *name, const QString &caption)
{
    QAction *a = PopupOptn->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(true);
    return a;
}

QToolButton *TFrmAncDat::makeMenuButton(QAction *action)
{
    auto *b = new QToolButton(PnlMenu);
    // The button's name is "Btn" plus the action name without its first two characters; for
    // example, "AcMainSave" becomes "BtnMainSave".
    b->setObjectName(QStringLiteral("Btn") + action->objectName().mid(2));
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(kButtonWidth, kButtonHeight);
    return b;
}

void TFrmAncDat::buildMenuBar()
{
    PnlMenu = new QWidget(this);
    PnlMenu->setObjectName(QStringLiteral("PnlMenu"));
    PnlMenu->setAutoFillBackground(true);
    QPalette pal = PnlMenu->palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    PnlMenu->setPalette(pal);
    AcMainPrior = makeAction("AcMainPrior", QStringLiteral("前翻"), 10, &TFrmAncDat::AcMainPriorExecute);
    AcMainFind = makeAction("AcMainFind", QStringLiteral("查找"), 11, &TFrmAncDat::AcMainFindExecute);
    AcMainNext = makeAction("AcMainNext", QStringLiteral("后翻"), 12, &TFrmAncDat::AcMainNextExecute);
    AcMainNewBill = makeAction("AcMainNewBill", QStringLiteral("新建"), 13, &TFrmAncDat::AcMainNewBillExecute);
    AcMainDelBill = makeAction("AcMainDelBill", QStringLiteral("删除"), 14, &TFrmAncDat::AcMainDelBillExecute);
    AcMainEdit = makeAction("AcMainEdit", QStringLiteral("修改"), 5, &TFrmAncDat::AcMainEditExecute);
    AcMainSave = makeAction("AcMainSave", QStringLiteral("保存"), 6, &TFrmAncDat::AcMainSaveExecute);
    AcMainCancel = makeAction("AcMainCancel", QStringLiteral("取消"), 7, &TFrmAncDat::AcMainCancelExecute);
    AcMainPrint = makeAction("AcMainPrint", QStringLiteral("打印"), 8, &TFrmAncDat::AcMainPrintExecute);
    AcToolPrintDesign =
        makeAction("AcToolPrintDesign", QStringLiteral("打印样式设计"), -1, &TFrmAncDat::AcToolPrintDesignExecute);

    // menuButtons keeps this order, and DoLayoutForm places the buttons left to right in it.
    QList<QAbstractButton *> glyphs;
    for (QAction *a : {AcMainPrior, AcMainFind, AcMainNext, AcMainNewBill, AcMainDelBill, AcMainEdit, AcMainSave,
                       AcMainCancel, AcMainPrint}) {
        QToolButton *b = makeMenuButton(a);
        menuButtons << b;
        glyphs << b;
    }
    MakeTwoStateGlyphs(glyphs);

    ShpDivBox = new QFrame(PnlMenu);
    ShpDivBox->setObjectName(QStringLiteral("ShpDivBox"));
    ShpDivBox->setStyleSheet(QStringLiteral("background: grey; border: none;"));

    PopupTool = new QMenu(this);
    PopupTool->setObjectName(QStringLiteral("PopupTool"));
    AcToolPrintDesign->setParent(PopupTool);
    PopupTool->addAction(AcToolPrintDesign);
    PopupOptn = new QMenu(this);
    PopupOptn->setObjectName(QStringLiteral("PopupOptn"));
    PopOptnAllowStockNull = addOptionItem("PopOptnAllowStockNull", QStringLiteral("允许stock项留空不填"));
    PopOptnAllowTraderNull = addOptionItem("PopOptnAllowTraderNull", QStringLiteral("允许trader项留空不填"));
    PopOptnMaxLayout = addOptionItem("PopOptnMaxLayout", QStringLiteral("窗口内容最大化布局"));

    // The image index is kept in the "mhImage" property so that eventFilter can restore the icon
    // when the mouse leaves. This window filters the button's events to swap in the hover picture.
    const auto box = [this](const char *name, const QString &caption, int image, QMenu *menu) {
        auto *b = new TMhDropButton(PnlMenu);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        if (FrmMain)
            b->setIcon(TImageLists::at(FrmMain->images.ImgList32, image));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setPopupMM(menu);
        b->setFixedSize(kBoxWidth, kButtonHeight);
        b->setProperty("mhImage", image);
        b->installEventFilter(this);
        return b;
    };
    BtnBoxTool = box("BtnBoxTool", QStringLiteral("工具箱"), 9, PopupTool);
    BtnBoxOption = box("BtnBoxOption", QStringLiteral("开关盒"), 15, PopupOptn);
    PnlMenu->setFixedHeight(kButtonHeight + 2 * kBarMargin);
}

void TFrmAncDat::buildHead()
{
    PnlHead = new QWidget(this);
    PnlHead->setObjectName(QStringLiteral("PnlHead"));
    // This starting height of 200 matters because DoLayoutForm adopts the layout's head height
    // only while the head is taller than 60.
    PnlHead->resize(750, 200);
    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, PnlHead);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        return l;
    };
    LblBillName = label("LblBillName", SpacedBillName(FBillNameCn));
    QFont big = LblBillName->font();
    big.setBold(true);
    big.setPointSize(24);
    LblBillName->setFont(big);
    line1 = new QFrame(PnlHead);
    line1->setObjectName(QStringLiteral("line1"));
    line2 = new QFrame(PnlHead);
    line2->setObjectName(QStringLiteral("line2"));
    LblBillID = label("LblBillID", QStringLiteral("单据号："));
    // The number text shows 0 until a bill is shown.
    DbfBillID = label("DbfBillID", BillNumberText(FBillNameEn, 0));
    DbfBillID->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    LblDateD = label("LblDateD", QStringLiteral("日　期"));
    DbfdateD = new TBillDateEdit(PnlHead);
    DbfdateD->setObjectName(QStringLiteral("DbfdateD"));
    LblProof = label("LblProof", QStringLiteral("原单号"));
    Dbfproof = new QLineEdit(PnlHead);
    Dbfproof->setObjectName(QStringLiteral("Dbfproof"));
    Dbfproof->setMaxLength(20);
    Dbfproof->setValidator(new FullWidthValidator(Dbfproof));
    LblStype = label("LblStype", QStringLiteral("细分类"));
    LblStaff = label("LblStaff", QStringLiteral("业务员"));
    LblStock = label("LblStock", QString());
    LblTrader = label("LblTrader", QString());
    const auto combo = [this](const char *name) {
        auto *c = new TPYComboBox(PnlHead);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    DbfStype = combo("DbfStype");
    DbfStaff = combo("DbfStaff");
    DbfStock = combo("DbfStock");
    DbfTrader = combo("DbfTrader");
    DbfStock->setMaxVisibleItems(15);
    DbfTrader->setMaxVisibleItems(15);
    LblRemark = label("LblRemark", QStringLiteral("备　注"));
    Dbfremark = new QLineEdit(PnlHead);
    Dbfremark->setObjectName(QStringLiteral("Dbfremark"));
    Dbfremark->setMaxLength(100);
    Dbfremark->setValidator(new FullWidthValidator(Dbfremark));
    LblMoneyLeft = label("LblMoneyLeft", QString());
    LblMoneyLeft->setStyleSheet(QStringLiteral("color: red"));
    LblMoneyLeft->hide();

    // This list sets the Tab order and also the order Enter moves along in eventFilter. The remark
    // field is last and has no filter, so Enter there is not taken.
    m_enterOrder = {DbfdateD, Dbfproof, DbfStype, DbfStaff, DbfStock, DbfTrader, Dbfremark};
    for (int i = 0; i + 1 < m_enterOrder.size(); ++i)
        QWidget::setTabOrder(m_enterOrder[i], m_enterOrder[i + 1]);
    // The box starts blank, with today held behind it.
    DbfdateD->setNoDate(Clock::today());
}

void TFrmAncDat::bindHead()
{
    // Dbfremark is left out of the filter, so Enter in the remark field is not redirected.
    for (QWidget *w : {static_cast<QWidget *>(DbfdateD), static_cast<QWidget *>(DbfStype), static_cast<QWidget *>(DbfStock),
                       static_cast<QWidget *>(Dbfproof), static_cast<QWidget *>(DbfStaff), static_cast<QWidget *>(DbfTrader)})
        w->installEventFilter(this);
    // Only the user's own changes count.
    connect(DbfdateD, &TBillDateEdit::dateEdited, this, [this] { FBillChanged = true; });
    // textEdited fires only for typing, not for setText, so loading a bill leaves FBillChanged
    // alone.
    connect(Dbfproof, &QLineEdit::textEdited, this, [this] { FBillChanged = true; });
    connect(Dbfremark, &QLineEdit::textEdited, this, [this] { FBillChanged = true; });
    // activated fires only for the user's choice. A choice marks the bill changed and, if it is
    // the last entry, opens the register dialog.
    connect(DbfStype, &QComboBox::activated, this, [this] { RunAction([this] { DoStypeChange(); }, this); });
    connect(DbfStaff, &QComboBox::activated, this, [this] { RunAction([this] { DoStaffChange(); }, this); });
}

// ---------------------------------------------------------------- state

bool TFrmAncDat::editing() const { return Dbfproof->isEnabled(); }

// Negative numbers are stored as 0. ApplyActionStates treats any number above 0 as "a bill is
// shown", and it is also the starting point for prior and next.
void TFrmAncDat::setShownBillID(int number)
{
    m_shownBillID = std::max(number, 0);
    DbfBillID->setText(BillNumberText(FBillNameEn, m_shownBillID));
}

// The array order must match the order of the flags AncDatEnabled returns for its inputs of edit
// mode, bill shown, edit right and print right.
void TFrmAncDat::ApplyActionStates()
{
    const AncDatActionStates s = AncDatEnabled(editing(), m_shownBillID > 0, FCanBaseEdit, FCanPrint);
    const QAction *actions[] = {AcMainPrior, AcMainFind, AcMainNext, AcMainNewBill, AcMainDelBill,
                                AcMainEdit, AcMainSave, AcMainCancel, AcMainPrint};
    for (int i = 0; i < ActCount; ++i)
        const_cast<QAction *>(actions[i])->setEnabled(s[size_t(i)]);
}

// ---------------------------------------------------------------- base slots

void TFrmAncDat::DoPrintBill() { ShowInfoBox(kNotAvailable, this); }

// This switches every direct child of the head, labels included. Because editing() reads
// Dbfproof's enabled state, this is what changes the mode.
void TFrmAncDat::DoSetEditMode(bool AEditing)
{
    for (QWidget *w : PnlHead->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setEnabled(AEditing);
    paintRule(line1, AEditing);
    paintRule(line2, AEditing);
    LblMoneyLeft->hide();
    ApplyActionStates();
}

// Only the layout option acts at once. The other options are read by their checked state when they
// are needed, as the stock option is in AcMainSaveExecute.
void TFrmAncDat::DoOptionClick(QAction *AItem)
{
    if (AItem == PopOptnMaxLayout)
        DoLayoutForm();
}

// The current texts are read first because FillRegCombo clears the lists. Reselecting them then
// re-adds a missing name as a greyed item. The stamp lets FormActivate tell whether another window
// changed a list since this read.
void TFrmAncDat::DoRefreshHeadRegList()
{
    const QString stype = ComboText(DbfStype), staff = ComboText(DbfStaff);
    FillRegCombo(QStringLiteral("SELECT stype FROM tStype WHERE billName = :b ORDER BY stype"), DbfStype,
                 {{QStringLiteral(":b"), FBillNameEn}});
    FillRegCombo(QStringLiteral("SELECT staff FROM tStaff ORDER BY staff"), DbfStaff);
    SelectStoredText(DbfStype, stype);
    SelectStoredText(DbfStaff, staff);
    FSelfNeterUpdateTime = Clock::now();
}

void TFrmAncDat::DoLayoutForm()
{
    AncDatLayoutInput in;
    in.headWidth = width();
    in.maxLayout = PopOptnMaxLayout->isChecked();
    // XSD is laid out for 11 buttons and every other bill for 9.
    in.buttons = FBillNameEn == QLatin1String("XSD") ? 11 : 9;
    in.buttonWidth = kButtonWidth;
    in.boxWidth = kBoxWidth;
    in.dividerMargin = kDividerMargin;
    in.nameSize = LblBillName->sizeHint();
    in.idCaptionSize = LblBillID->sizeHint();
    // The number field is sized for the widest eight-digit number plus 4 pixels, so every number
    // up to 99999999 fits.
    in.idSize = QSize(DbfBillID->fontMetrics().horizontalAdvance(BillNumberText(FBillNameEn, 99999999)) + 4,
                      DbfBillID->sizeHint().height());
    in.fieldHeight = kFieldHeight;
    const AncDatLayout l = LayoutBillHead(in);

    PnlMenu->setGeometry(0, 0, width(), PnlMenu->height());
    int x = std::max(l.firstButtonMargin, 0);
    for (QToolButton *b : menuButtons) {
        // Only a button hidden on purpose is skipped. One that is merely not visible because the
        // window is not shown yet still gets its place.
        if (!b->isVisible() && b->isHidden())
            continue;
        b->move(x, kBarMargin);
        x += b->width();
    }
    // Example: with a margin of 0, the nine buttons end at 540, the divider sits at 550 with
    // height 38, the tool box starts at 561, and the option box starts at 641.
    ShpDivBox->setGeometry(x + kDividerMargin, kBarMargin + kDividerMargin, 1, kButtonHeight - 2 * kDividerMargin);
    x += 2 * kDividerMargin + 1;
    BtnBoxTool->move(x, kBarMargin);
    BtnBoxOption->move(x + kBoxWidth, kBarMargin);

    LblBillName->setGeometry(l.name);
    line1->setGeometry(l.line1);
    line2->setGeometry(l.line2);
    LblBillID->setGeometry(l.idCaption);
    DbfBillID->setGeometry(l.id);
    LblDateD->setGeometry(l.dateCaption);
    DbfdateD->setGeometry(l.date);
    LblProof->setGeometry(l.proofCaption);
    Dbfproof->setGeometry(l.proof);
    LblStype->setGeometry(l.stypeCaption);
    DbfStype->setGeometry(l.stype);
    LblStaff->setGeometry(l.staffCaption);
    DbfStaff->setGeometry(l.staff);
    LblStock->setGeometry(l.stockCaption);
    DbfStock->setGeometry(l.stock);
    LblTrader->setGeometry(l.traderCaption);
    DbfTrader->setGeometry(l.trader);
    LblRemark->setGeometry(l.remarkCaption);
    Dbfremark->setGeometry(l.remark);
    // The money label starts 5 pixels right of the trader field and ends 5 pixels before the
    // window's right edge; its width never goes below 0.
    LblMoneyLeft->setGeometry(l.trader.right() + 5, l.trader.top(), std::max(width() - l.trader.right() - 10, 0), kFieldHeight);
    LblMoneyLeft->hide();
    // A head of 60 pixels or less keeps its height; a taller head takes the layout's headHeight.
    if (PnlHead->height() > 60)
        PnlHead->resize(PnlHead->width(), l.headHeight);
    PnlHead->setGeometry(0, PnlMenu->height(), width(), PnlHead->height());
    // The body fills the rest of the window under the head, with its height clamped at 0.
    PnlBody->setGeometry(0, PnlHead->geometry().bottom() + 1, width(),
                         std::max(height() - PnlHead->geometry().bottom() - 1, 0));
}

// ---------------------------------------------------------------- services

int TFrmAncDat::TakeNewBillID() { return ::TakeNewBillID(m_book.cnMain, FBillNameEn); }

bool TFrmAncDat::GiveBackBillID(int ANumber) { return ::GiveBackBillID(m_book.cnMain, FBillNameEn, ANumber); }

// Prior and next are looked up from the shown number, which is 0 when no bill is shown.
int TFrmAncDat::GetPriorBillID() { return ::GetPriorBillID(m_book.cnMain, FBillNameEn, m_shownBillID); }

int TFrmAncDat::GetNextBillID() { return ::GetNextBillID(m_book.cnMain, FBillNameEn, m_shownBillID); }

// Signals are blocked, so clearing and refilling fires none of the user handlers. The list becomes
// the query's rows in order, then the add-or-delete entry, with nothing selected.
void TFrmAncDat::FillRegCombo(const QString &ASQL, TPYComboBox *ACombo, const DbParams &params)
{
    const QSignalBlocker quiet(ACombo);
    ACombo->clear();
    DbStatement st(m_book.cnMain, ASQL);
    st.bindAll(params);
    QStringList items;
    while (st.next())
        items << st.value(0).toString();
    ACombo->addItems(items);
    ACombo->addItem(kAddOrDelete);
    ACombo->setCurrentIndex(-1);
    ACombo->ReadyPYString(true);
}

void TFrmAncDat::SelectStoredText(TPYComboBox *ACombo, const QString &AText)
{
    const QSignalBlocker quiet(ACombo);
    // Greyed items left by an earlier call are removed first, so a list never holds more than one
    // of them.
    for (int i = ACombo->count() - 1; i >= 0; --i)
        if (ACombo->itemData(i, kExtraRole).toBool())
            ACombo->removeItem(i);
    if (AText.isEmpty()) {
        ACombo->setCurrentIndex(-1);
        return;
    }
    // Only items before a trailing add-or-delete entry are searched, so a stored text equal to
    // that entry is not matched.
    const bool hasEntry = ACombo->count() > 0 && ACombo->itemText(ACombo->count() - 1) == kAddOrDelete;
    const int real = ACombo->count() - (hasEntry ? 1 : 0);
    for (int i = 0; i < real; ++i)
        if (ACombo->itemText(i) == AText) {
            ACombo->setCurrentIndex(i);
            return;
        }
    // A name the list lacks stays as it was stored, greyed.
    ACombo->insertItem(real, AText);
    ACombo->setItemData(real, true, kExtraRole);
    ACombo->setItemData(real, QColor(Qt::gray), Qt::ForegroundRole);
    ACombo->setCurrentIndex(real);
    ACombo->ReadyPYString(hasEntry);
}

// Returns an empty string when nothing is chosen or the add-or-delete entry is chosen; a greyed
// stored text is returned as it is.
QString TFrmAncDat::ComboText(const TPYComboBox *ACombo)
{
    const int i = ACombo->currentIndex();
    if (i < 0 || ACombo->itemText(i) == kAddOrDelete)
        return {};
    return ACombo->itemText(i);
}

void TFrmAncDat::DoEditRegList(const QString &ATitle, const QString &ATable, TPYComboBox *ACombo,
                               const QVariant &AKeyPartValue, const QString &AKeyPartField, const QString &AKeyMainField)
{
    // This acts only when the last item, the add-or-delete entry, is the current one.
    if (ACombo->count() == 0 || ACombo->currentIndex() != ACombo->count() - 1)
        return;
    TFrmModAddNewReg *dlg = TFrmModAddNewReg::Shared(m_book, mainWindow());
    dlg->setWindowTitle(ATitle);
    // The staff list has no part key, so it passes an empty value and an empty field.
    dlg->setTarget({ATable, AKeyMainField, AKeyPartField, AKeyPartValue});
    dlg->exec();
    {
        const QSignalBlocker quiet(ACombo);
        // The selection is cleared before the refresh, so the field comes back empty rather than
        // at its former value.
        ACombo->setCurrentIndex(-1);
    }
    // The shared stamp makes other bill windows re-read their lists on their next activation,
    // through FormActivate.
    m_book.FNeterUpdateTime = Clock::now();
    DoRefreshHeadRegList();
}

void TFrmAncDat::DoStypeChange()
{
    // Any pick marks the bill changed, even one of a real item.
    FBillChanged = true;
    DoEditRegList(QStringLiteral("登记或删除新分类"), QStringLiteral("tStype"), DbfStype, FBillNameEn,
                  QStringLiteral("billName"), QStringLiteral("stype"));
}

void TFrmAncDat::DoStaffChange()
{
    FBillChanged = true;
    DoEditRegList(QStringLiteral("登记或删除新员工"), QStringLiteral("tStaff"), DbfStaff, {}, {}, QStringLiteral("staff"));
}

void TFrmAncDat::CheckNotEditing()
{
    if (!editing())
        return;
    ShowInfoBox(QStringLiteral("要么保存，要么取消。单据处于编辑状态，不能执行此操作！"), this);
    // StopSilently ends the running action after the message has been shown.
    throw StopSilently();
}

void TFrmAncDat::CheckEditing()
{
    if (editing())
        return;
    ShowInfoBox(QStringLiteral("要么新建，要么修改。单据处于保存状态，不能执行此操作！"), this);
    throw StopSilently();
}

void TFrmAncDat::LoadFormOptions()
{
    const IniFile ini(DBSetIni);
    // Without stored values, the window opens at its minimum size, 750 by 500.
    resize(ini.readInt(FBillNameEn, QStringLiteral("formw"), minimumWidth()),
           ini.readInt(FBillNameEn, QStringLiteral("formh"), minimumHeight()));
    for (QAction *a : PopupOptn->actions())
        if (a->isCheckable())
            a->setChecked(ReadOption(ini, FBillNameEn, a->objectName()));
}

void TFrmAncDat::SaveFormOptions()
{
    // With no settings file path, nothing is written.
    if (DBSetIni.isEmpty())
        return;
    IniFile ini(DBSetIni);
    const auto *frame = qobject_cast<const QMdiSubWindow *>(parentWidget());
    // The size is stored only while the window is not maximized, checking the MDI frame when there
    // is one, so a maximized size is never saved as the normal size.
    if (!(frame ? frame->isMaximized() : isMaximized())) {
        ini.writeInt(FBillNameEn, QStringLiteral("formw"), width());
        ini.writeInt(FBillNameEn, QStringLiteral("formh"), height());
    }
    for (QAction *a : PopupOptn->actions())
        if (a->isCheckable())
            ini.writeBool(FBillNameEn, OptionKey(a->objectName()), a->isChecked());
    QString error;
    if (!ini.save(&error))
        throw FileWriteError(error);
}

void TFrmAncDat::UpdateBillStats()
{
    // A hook value outside 0 to 9 is clamped; for example, 12 picks colour 9.
    const int colour = RandomColorIndex ? RandomColorIndex() : int(QRandomGenerator::global()->bounded(10));
    m_book.FBillInfoColor = WinColor::toQColor(BillInfoColors[size_t(std::clamp(colour, 0, 9))]);
    m_book.ReadBillSummary(FBillIndex);
    if (FrmMain)
        FrmMain->DoDrawBookInfo();
}

void TFrmAncDat::DoShowFirst()
{
    // 0 is passed because no bill is shown yet.
    DoLoadBill(0);
    DoSetEditMode(false);
    FBillChanged = false;
}

// ---------------------------------------------------------------- actions

void TFrmAncDat::AcMainPriorExecute()
{
    DoLoadBill(GetPriorBillID());
    DoSetEditMode(false);
    FBillChanged = false;
}

void TFrmAncDat::AcMainNextExecute()
{
    DoLoadBill(GetNextBillID());
    DoSetEditMode(false);
    FBillChanged = false;
}

void TFrmAncDat::AcMainFindExecute()
{
    // The search dialog is shared. It is set to this bill's table and to the current stock and
    // trader captions. If it is not accepted, nothing changes.
    TFrmModSheetOpen *dlg = TFrmModSheetOpen::Shared(m_book, mainWindow());
    dlg->FOpenTable = FBillNameEn;
    dlg->FStockTitle = LblStock->text();
    dlg->FTraderTitle = LblTrader->text();
    if (dlg->exec() != QDialog::Accepted)
        return;
    DoLoadBill(dlg->FPickID);
    DoSetEditMode(false);
    FBillChanged = false;
}

void TFrmAncDat::AcMainNewBillExecute()
{
    // FNewBillState is what later decides whether Save stores a new bill and whether Cancel drops
    // it or reloads.
    DoNewBill();
    FNewBillState = true;
    FBillChanged = false;
    DoSetEditMode(true);
}

void TFrmAncDat::AcMainDelBillExecute()
{
    const QString question = QStringLiteral("确定要删除\"") + DbfBillID->text() + QStringLiteral("\"号单整张单吗？ ");
    if (AskYesNo(question, this) != MessageSink::Yes)
        return;
    DoDeleteBill();
    DoSetEditMode(false);
}

void TFrmAncDat::AcMainEditExecute()
{
    DoSetEditMode(true);
    FBillChanged = false;
}

void TFrmAncDat::AcMainSaveExecute()
{
    const AncDatSaveCheck check =
        CheckBillHead(FBillNameEn, DbfdateD->hasDate(), !ComboText(DbfStock).isEmpty(), !ComboText(DbfTrader).isEmpty(),
                      PopOptnAllowStockNull->isChecked(), LblStock->text(), LblTrader->text());
    // A failed head check leaves edit mode and FBillChanged as they were. A missing date puts
    // today in the box and focuses it, a missing stock focuses the stock field, and any other
    // field focuses the trader field.
    if (check.field != AncDatField::None) {
        ShowInfoBox(check.message, this);
        QWidget *focus = DbfTrader;
        if (check.field == AncDatField::Date) {
            DbfdateD->setStoredDate(Clock::today());
            focus = DbfdateD;
        } else if (check.field == AncDatField::Stock) {
            focus = DbfStock;
        }
        focus->setFocus();
        throw StopSilently();
    }
    // Pending input in the body is posted before either save path runs.
    DoPostInput();
    if (FNewBillState) {
        DoSaveNewBill();
        // Stored: from here on the bill is no longer new, whatever the summary does.
        FNewBillState = false;
        FBillChanged = false;
        DoSetEditMode(false);
        try {
            UpdateBillStats();
        } catch (const DbError &e) {
            // A failed summary read is only logged, so the save still counts as done.
            AppendErrLog(e.logText());
        }
        return;
    }
    DoSaveEditedBill();
    FNewBillState = false;
    FBillChanged = false;
    DoSetEditMode(false);
}

void TFrmAncDat::AcMainCancelExecute()
{
    // A new bill is dropped, and a bill that was being edited is loaded again from storage.
    if (FNewBillState)
        DoCancelNewBill();
    else
        DoReloadBill();
    FNewBillState = false;
    FBillChanged = false;
    DoSetEditMode(false);
}

void TFrmAncDat::AcMainPrintExecute() { DoPrintBill(); }

void TFrmAncDat::AcToolPrintDesignExecute()
{
    TFrmPrintDesign::Open(m_book, FBillNameEn);
}

// ---------------------------------------------------------------- leaving

bool TFrmAncDat::runSaveForLeaving()
{
    // saved becomes true only when the save returns normally, so a failed head check keeps the
    // window in edit mode and unclosed.
    bool saved = false;
    RunAction(
        [&] {
            AcMainSaveExecute();
            saved = true;
        },
        this);
    ApplyActionStates();
    return saved;
}

bool TFrmAncDat::DoLeaveSaveCheck()
{
    // Returns true when nothing would be lost. A Yes answer returns the save's outcome, and a No
    // answer cancels the edit and returns true.
    if (!editing() || !FBillChanged)
        return true;
    if (AskYesNo(QStringLiteral("是否保存本单新内容？"), this) == MessageSink::Yes)
        return runSaveForLeaving();
    RunAction([this] { AcMainCancelExecute(); }, this);
    ApplyActionStates();
    return true;
}

void TFrmAncDat::DoOpenBillByID(int ABillID)
{
    // Example: while editing an unchanged bill, DoLeaveSaveCheck returns true with the head still
    // editable, so the cancel here ends the edit. If the save fails, DoLeaveSaveCheck returns
    // false and the shown bill stays.
    if (editing()) {
        if (!DoLeaveSaveCheck())
            return;
        // Unchanged, or answered No above: the edit ends, a new bill's number goes back.
        if (editing())
            AcMainCancelExecute();
    }
    DoLoadBill(ABillID);
    DoSetEditMode(false);
    FBillChanged = false;
    LblMoneyLeft->hide();
}

// ---------------------------------------------------------------- events

QWidget *TFrmAncDat::mainWindow() const { return FrmMain ? static_cast<QWidget *>(FrmMain) : window(); }

void TFrmAncDat::hideHint()
{
    if (FrmMain && FrmMain->PnlHint)
        FrmMain->PnlHint->hide();
}

// For other industries, three garment words in the option and tool menu captions are replaced with
// the book's own names.
void TFrmAncDat::replaceTradeWords()
{
    if (m_book.FIndustry == TIndustry::Garment)
        return;
    for (QMenu *menu : {PopupOptn, PopupTool})
        for (QAction *a : menu->actions()) {
            QString t = a->text();
            t.replace(QStringLiteral("货号"), m_book.FColNameCargo)
                .replace(QStringLiteral("品名"), m_book.FColNameCgName)
                .replace(QStringLiteral("货品"), m_book.FCargoOral);
            a->setText(t);
        }
}

void TFrmAncDat::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Everything below runs once, on the first show.
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    // A child window of the main window is activated inside it.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
            if (!(before & Qt::WindowActive) && (now & Qt::WindowActive))
                FormActivate();
        });
    RunAction([this] { DoShowFirst(); }, this);
    setWindowTitle(FBillNameCn);
    replaceTradeWords();
    for (QAction *a : PopupOptn->actions())
        if (a->text().size() > 3)
            connect(a, &QAction::triggered, this, [this, a] { RunAction([&] { DoOptionClick(a); }, this); });
    ApplyActionStates();
    // A child window may be active before it is first shown: no activation signal follows.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub)
        FormActivate();
}

void TFrmAncDat::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    DoLayoutForm();
}

// Example: if another window stamped the book later than this window's own stamp, the lists are
// read again. An invalid book stamp means no list has changed.
void TFrmAncDat::FormActivate()
{
    // Another window changed a list since this one read its lists.
    if (m_book.FNeterUpdateTime.isValid() && m_book.FNeterUpdateTime > FSelfNeterUpdateTime)
        RunAction([this] { DoRefreshHeadRegList(); }, this);
}

void TFrmAncDat::changeEvent(QEvent *event)
{
    // This covers the window when it is active as a top-level window; MDI children get the signal
    // wired in showEvent.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QWidget::changeEvent(event);
}

void TFrmAncDat::closeEvent(QCloseEvent *event)
{
    // If posting the input throws, posted stays false and the close is refused, just as it is when
    // the leave check fails.
    bool posted = false;
    RunAction(
        [&] {
            DoPostInput();
            posted = true;
        },
        this);
    if (!posted || !DoLeaveSaveCheck()) {
        event->ignore();
        return;
    }
    // The options are saved only once the close goes ahead. A failure there is handled by
    // RunAction and does not stop the close.
    RunAction([this] { SaveFormOptions(); }, this);
    hideHint();
    QWidget::closeEvent(event);
}

bool TFrmAncDat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == BtnBoxTool || watched == BtnBoxOption) {
        auto *b = static_cast<TMhDropButton *>(watched);
        const bool tool = b == BtnBoxTool;
        // On hover, the box shows the wider hover picture without a caption; leaving restores the
        // image from "mhImage", the 32-pixel size and the caption. The event is never consumed.
        if (event->type() == QEvent::Enter && FrmMain) {
            b->setIcon(QIcon(tool ? FrmMain->FBmpToolHover : FrmMain->FBmpOptnHover));
            b->setIconSize(QSize(76, 54));
            b->setText(QString());
        } else if (event->type() == QEvent::Leave) {
            if (FrmMain)
                b->setIcon(TImageLists::at(FrmMain->images.ImgList32, b->property("mhImage").toInt()));
            b->setIconSize(QSize(32, 32));
            b->setText(tool ? QStringLiteral("工具箱") : QStringLiteral("开关盒"));
        }
        return false;
    }
    // Enter moves focus to the next field in m_enterOrder, and Shift+Enter moves to the previous
    // one. For example, Enter in DbfStock focuses DbfTrader. Shift+Enter in the date box, or a
    // widget not in the list, passes through.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto *w = qobject_cast<QWidget *>(watched);
            const qsizetype at = m_enterOrder.indexOf(w);
            const qsizetype to = at + ((key->modifiers() & Qt::ShiftModifier) ? -1 : 1);
            if (at >= 0 && to >= 0 && to < m_enterOrder.size()) {
                m_enterOrder[to]->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
