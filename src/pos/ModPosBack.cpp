/*
 * Builds the till's return dialog and a batch-date editor for food books. TPosLotDateEdit keeps a
 * real date but shows empty text until a typed key, the wheel, a date change or the closing of its
 * calendar sets m_hasDate. TFrmModPosBack places its fields in fixed positions and picks size,
 * batch or neither by the book's industry. It keeps the price and amount in step with the goods
 * code typed and checks the goods, size and quantity on OK. After accept, readValues hands the
 * fields back to the caller. Its event filter moves the focus on Enter and passes the price and
 * quantity keys through PosNumberKeyEaten.
 */
#include "ModPosBack.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "Clock.h"
#include "DatasetModel.h"
#include "ModPosInputConfirm.h"
#include "PosMainCart.h"
#include "PosMainShelf.h"
#include "TavuFunctions.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// ---------------------------------------------------------------- the batch-date picker

TPosLotDateEdit::TPosLotDateEdit(QWidget *parent) : QDateEdit(parent)
{
    // The fixed format matches the ISO date that readValues writes out.
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    // Closing the calendar, with a day picked or not, shows the date.
    calendarWidget()->window()->installEventFilter(this);
    // While the field is blank, any change of value, such as a day picked in the calendar or an
    // arrow step, shows the date. setBlank and takeDate block signals, so their own setDate calls
    // do not run this lambda again.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!m_hasDate)
            takeDate();
    });
}

void TPosLotDateEdit::setBlank(const QDate &date)
{
    m_hasDate = false;
    const QSignalBlocker quiet(this);
    // Signals are blocked, so neither the dateChanged lambda nor outside slots see this detour
    // through the next day.
    setDate(date.addDays(1));   // a change of value redraws the text
    setDate(date);
}

QString TPosLotDateEdit::textFromDateTime(const QDateTime &dateTime) const
{
    // Only the text is emptied; the value still holds the date, so the calendar opens on it.
    return m_hasDate ? QDateEdit::textFromDateTime(dateTime) : QString();
}

void TPosLotDateEdit::takeDate()
{
    // The flag is set before the redraw, so textFromDateTime now returns the formatted date.
    m_hasDate = true;
    const QDate d = date();
    const QSignalBlocker quiet(this);
    setDate(d.addDays(1));
    setDate(d);
}

void TPosLotDateEdit::keyPressEvent(QKeyEvent *event)
{
    // The first key shows the date it acts on.
    if (!m_hasDate && !event->text().isEmpty() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab &&
        event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter && event->key() != Qt::Key_Escape) {
        // Tab, Enter and Escape are left out so that passing through or closing the dialog keeps
        // the batch blank. Keys with no text, such as the arrows, are not handled here; if they
        // change the value, dateChanged shows the date.
        takeDate();
        // Typed digits then start at the year.
        setSelectedSection(QDateTimeEdit::YearSection);
    }
    QDateEdit::keyPressEvent(event);
}

void TPosLotDateEdit::wheelEvent(QWheelEvent *event)
{
    if (!m_hasDate)
        takeDate();
    QDateEdit::wheelEvent(event);
}

bool TPosLotDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the calendar without picking a day also turns the blank into the date.
    if (event->type() == QEvent::Hide && !m_hasDate)
        takeDate();
    return QDateEdit::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the dialog

TFrmModPosBack::TFrmModPosBack(TBookState &book, QWidget *parent) : QDialog(parent), m_book(book)
{
    setObjectName(QStringLiteral("FrmModPosBack"));
    setWindowTitle(QStringLiteral("零售退货"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(14);
    setFont(f);

    const TIndustry trade = m_book.FIndustry;
    // Garment books show the size list, food books the batch picker, and other books neither. The
    // two widgets share one spot and at most one is visible.
    const bool garment = trade == TIndustry::Garment, food = trade == TIndustry::Food;
    const int rowH = 28, step = 40;
    auto label = [this](const QString &text, int x, int y, int w) {
        auto *l = new QLabel(text, this);
        l->setGeometry(x, y, w, rowH);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    int y = 20;
    label(QStringLiteral("货号："), 10, y, 56);
    CbbCargo = new QComboBox(this);
    CbbCargo->setObjectName(QStringLiteral("CbbCargo"));
    CbbCargo->setEditable(true);
    // A typed code is never added to the list.
    CbbCargo->setInsertPolicy(QComboBox::NoInsert);
    CbbCargo->setMaxVisibleItems(20);
    // The goods codes straight from the lookup, in its order: no copy of every code per return.
    m_codes = new DatasetModel(&m_book.tdCargo, this);
    CbbCargo->setModel(m_codes);
    CbbCargo->setModelColumn(std::max(0, m_codes->columnOfField(QStringLiteral("cargo"))));
    CbbCargo->setGeometry(70, y, 170, rowH);
    LblSize = label(food ? QStringLiteral("日期批号") : QStringLiteral("尺码："), 246, y, 64);
    CbbSize = new QComboBox(this);
    CbbSize->setObjectName(QStringLiteral("CbbSize"));
    CbbSize->setGeometry(314, y, 130, rowH);
    CbbLotDate = new TPosLotDateEdit(this);
    CbbLotDate->setObjectName(QStringLiteral("CbbLotDate"));
    CbbLotDate->setGeometry(314, y, 130, rowH);
    LblSize->setVisible(garment || food);
    CbbSize->setVisible(garment);
    CbbLotDate->setVisible(food);
    y += step;
    label(QStringLiteral("单价："), 10, y, 56);
    EdtPrice = new QLineEdit(this);
    EdtPrice->setObjectName(QStringLiteral("EdtPrice"));
    EdtPrice->setGeometry(70, y, 170, rowH);
    label(QStringLiteral("数量："), 246, y, 64);
    EdtQty = new QLineEdit(this);
    EdtQty->setObjectName(QStringLiteral("EdtQty"));
    EdtQty->setGeometry(314, y, 130, rowH);
    y += step;
    label(QStringLiteral("金额："), 10, y, 56);
    PnlMoney = new QLabel(this);
    PnlMoney->setObjectName(QStringLiteral("PnlMoney"));
    PnlMoney->setFrameShape(QFrame::StyledPanel);
    PnlMoney->setFrameShadow(QFrame::Sunken);
    PnlMoney->setGeometry(70, y, 374, rowH);
    QFont bold = PnlMoney->font();
    bold.setBold(true);
    PnlMoney->setFont(bold);
    y += step + 6;
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(120, y, 100, 34);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(240, y, 100, 34);
    setFixedSize(464, y + 34 + 18);
    // Hidden widgets take no focus, so in books that are neither garment nor food, Tab goes from
    // the goods straight to the price.
    setTabOrder(CbbCargo, garment ? static_cast<QWidget *>(CbbSize) : CbbLotDate);
    setTabOrder(garment ? static_cast<QWidget *>(CbbSize) : CbbLotDate, EdtPrice);
    setTabOrder(EdtPrice, EdtQty);
    setTabOrder(EdtQty, BtnOK);
    setTabOrder(BtnOK, BtnCancel);

    // One series: its sizes once; several: each goods' own.
    if (garment) {
        // With exactly one size series, the sizes are filled once from row 0 and never change.
        // With none or several, CbbCargoChange fills them for each goods.
        m_sizesPerGoods = m_book.tdSize.RecordCount() != 1;
        if (!m_sizesPerGoods)
            fillSizes(m_book.tdSize.rowIdAt(0));
    }

    // Showing: nothing chosen, one piece at no price, the batch blank on yesterday.
    CbbCargo->setCurrentIndex(-1);
    // Index -1 and empty edit text leave nothing chosen even though the model has rows. These are
    // set before the connects below, so neither CbbCargoChange nor DoCalcMoney runs yet.
    CbbCargo->setEditText(QString());
    CbbSize->setCurrentIndex(-1);
    EdtPrice->setText(QStringLiteral("0.00"));
    EdtQty->setText(QStringLiteral("1"));
    PnlMoney->setText(QStringLiteral(" 0.00"));
    CbbLotDate->setBlank(Clock::today().addDays(-1));

    connect(CbbCargo, &QComboBox::editTextChanged, this, [this] { guardAction(this, [this] { CbbCargoChange(); }); });
    connect(EdtPrice, &QLineEdit::textChanged, this, [this] { DoCalcMoney(); });
    connect(EdtQty, &QLineEdit::textChanged, this, [this] { DoCalcMoney(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { guardAction(this, [this] { BtnOKClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The editable combo's keys and focus go to its line edit, so both are filtered.
    for (QObject *o : {static_cast<QObject *>(CbbCargo), static_cast<QObject *>(CbbCargo->lineEdit()),
                       static_cast<QObject *>(EdtPrice), static_cast<QObject *>(EdtQty)})
        o->installEventFilter(this);
}

// Example: if tdCargo holds "AB12" and the text is "ab12", LookupRow finds the row, the exact
// compare fails, and the result is -1.
int TFrmModPosBack::exactGoodsRow(const QString &text) const
{
    // Codes are unique without regard to case: the one found is the only one that can match exactly.
    const int row = m_book.tdCargo.LookupRow(QStringLiteral("cargo"), text);
    if (row < 0)
        return -1;
    const QString code = m_book.tdCargo.valueAt(row, m_book.tdCargo.FieldByName(QStringLiteral("cargo")).index()).toString();
    return code == text ? row : -1;
}

void TFrmModPosBack::fillSizes(int seriesRow)
{
    // Clearing and refilling the list emits no signals.
    const QSignalBlocker quiet(CbbSize);
    CbbSize->clear();
    if (seriesRow >= 0)
        CbbSize->addItems(SeriesSizes(m_book.tdSize, seriesRow, m_book.FSizes));
    // No size is preselected; BtnOKClick refuses OK until one is picked.
    CbbSize->setCurrentIndex(-1);
}

void TFrmModPosBack::CbbCargoChange()
{
    const int row = exactGoodsRow(CbbCargo->currentText());
    if (row >= 0)
        m_lastGoodsRow = row;
    // A text that matches none keeps the goods last found.
    if (m_lastGoodsRow < 0)
        return;
    Dataset &goods = m_book.tdCargo;
    // retPrice as a Currency. Below, 12.5 shows as "12.50" and 12.345 as "12.345".
    const Currency price = goods.valueAt(m_lastGoodsRow, goods.FieldByName(QStringLiteral("retPrice")).index()).value<Currency>();
    // Two decimals as the dialog starts, more only when the price has them.
    EdtPrice->setText(price.rounded(2) == price ? price.toString(2) : price.toPlainString());
    DoCalcMoney();
    if (m_sizesPerGoods) {
        const QString series = goods.valueAt(m_lastGoodsRow, goods.FieldByName(QStringLiteral("sizeType")).index()).toString();
        // Goods with no sizeType, or a series that tdSize lacks (LookupRow gives -1), leave the
        // size list empty.
        fillSizes(series.isEmpty() ? -1 : m_book.tdSize.LookupRow(QStringLiteral("sizeType"), series));
    }
}

void TFrmModPosBack::DoCalcMoney()
{
    // Text that does not parse counts as zero, so half-typed input such as "." shows 0.00 and no
    // error.
    const Currency qty = Currency::parse(EdtQty->text().trimmed()).value_or(Currency());
    const Currency price = Currency::parse(EdtPrice->text().trimmed()).value_or(Currency());
    // The leading space matches the " 0.00" the dialog starts with.
    PnlMoney->setText(QLatin1Char(' ') + (qty * price).toString(2));
}

void TFrmModPosBack::BtnOKClick()
{
    // An exact code is required. A partial text that still shows the last goods' price is refused.
    if (exactGoodsRow(CbbCargo->currentText()) < 0) {
        ShowInfoBox(QStringLiteral("请指定货号！"), this);
        CbbCargo->setFocus();
        return;
    }
    // isHidden reflects only whether the widget itself was hidden. The size check therefore runs
    // only in garment books.
    if (!CbbSize->isHidden() && (CbbSize->currentIndex() < 0 || CbbSize->currentText().isEmpty())) {
        ShowInfoBox(QStringLiteral("请指定尺码！"), this);
        CbbSize->setFocus();
        return;
    }
    const std::optional<Currency> qty = Currency::parse(EdtQty->text().trimmed());
    // A zero or unparsable quantity is refused; a negative one passes. The price is not checked,
    // so 0.00 is accepted.
    if (!qty || *qty == Currency()) {
        ShowInfoBox(QStringLiteral("请指定数量！"), this);
        EdtQty->setFocus();
        return;
    }
    accept();
}

void TFrmModPosBack::readValues(TPosReturn &values) const
{
    values.cargo = CbbCargo->currentText();
    // Empty unless the batch picker is in use and the date has been shown; otherwise yyyy-MM-dd.
    values.lotText = !CbbLotDate->isHidden() && CbbLotDate->hasDate() ? CbbLotDate->date().toString(Qt::ISODate) : QString();
    // -1 and an empty name when the book has no sizes.
    values.sizePos = CbbSize->isHidden() ? -1 : CbbSize->currentIndex();
    values.sizeName = CbbSize->isHidden() ? QString() : CbbSize->currentText();
    values.qty = Currency::parse(EdtQty->text().trimmed()).value_or(Currency());
    values.price = Currency::parse(EdtPrice->text().trimmed()).value_or(Currency());
}

bool TFrmModPosBack::eventFilter(QObject *watched, QEvent *event)
{
    const bool cargo = watched == CbbCargo || watched == CbbCargo->lineEdit();
    if (cargo && event->type() == QEvent::FocusOut) {
        // Leaving the goods clears the size choice; its own list or a box on top is no leaving.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        // PopupFocusReason comes from the combo's own drop-down list, and ActiveWindowFocusReason
        // from another window such as a message box. Any other loss of focus clears the size, so a
        // size picked for one goods is not carried over to the next.
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason)
            CbbSize->setCurrentIndex(-1);
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    // Enter in the goods jumps to the next visible field and is consumed.
    if (cargo && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
        if (!CbbSize->isHidden())
            CbbSize->setFocus();
        else if (!CbbLotDate->isHidden())
            CbbLotDate->setFocus();
        else
            EdtPrice->setFocus();
        return true;
    }
    // The price allows one dot; Enter moves to the quantity.
    if (watched == EdtPrice)
        return PosNumberKeyEaten(ke, EdtPrice, true, EdtQty);
    // In garment books the quantity takes no dot, only whole pieces.
    if (watched == EdtQty)
        return PosNumberKeyEaten(ke, EdtQty, m_book.FIndustry != TIndustry::Garment, BtnOK);
    return QDialog::eventFilter(watched, event);
}
