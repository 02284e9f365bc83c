/*
 * Holds the number-key filter and the discount step that the till's dialogs share, and the goods
 * confirmation dialog. The caller fills the dialog with setValues, shows it, and reads the price
 * and quantity text back with readValues. Each arrow click runs SpinClick, which first fills
 * FSetPrice through DoGetTagPrice and then replaces the price with one discount step. A tag above
 * 0 stays cached across clicks. The rate label is shown while an arrow has focus or after a click,
 * and hidden again as soon as the price box is used.
 */
#include "ModPosInputConfirm.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "PosMainCart.h"
#include "TavuFunctions.h"
#include "WinColor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// A goods not registered and no price typed: a tag no price reaches.
const Currency kUnknownTag = Currency::fromInt(9999999);

// Read-only boxes take no focus, so Tab and the arrow moves skip them.
QLineEdit *box(QWidget *parent, const char *name, bool readOnly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    if (readOnly)
        e->setFocusPolicy(Qt::NoFocus);
    return e;
}

}  // namespace

bool PosNumberKeyEaten(QKeyEvent *event, QLineEdit *edit, bool dot, QWidget *next)
{
    const QString t = event->text();
    // Keys whose text is not one character, such as arrows, Delete and the function keys, pass
    // untouched.
    if (t.size() != 1)
        return false;
    const QChar c = t.at(0);
    if (c == u'\r' || c == u'\n') {
        next->setFocus();
        return true;
    }
    // Digits, Backspace and Tab go to the edit unchanged.
    if ((c >= u'0' && c <= u'9') || c == u'\b' || c == u'\t')
        return false;
    // A dot passes only where allowed and only if none is there yet. A second dot, like any other
    // character, is eaten.
    return !(c == u'.' && dot && !edit->text().contains(u'.'));
}

TPosDiscountStep PosDiscountStep(Currency price, Currency tag, bool up)
{
    // A tag of 0 gives price 0 and rate 0.
    if (tag == Currency())
        return {};
    // Example: tag 150 and price 128 give a rate of 0.8533. Up makes it 0.8633 and 129.5, which
    // rounds to 130; down makes it 0.8433 and 126.5, which rounds to 126.
    double rate = price.toDouble() / tag.toDouble();
    if (up) {
        // The 0.9999 bound absorbs float error. A price above its tag, such as a rate of 1.2, is
        // not raised; it snaps to 1, so the price falls back to the tag.
        if (rate < 0.9999)
            rate += 0.01;
        if (rate > 0.9999)
            rate = 1;
    } else {
        if (rate > 0.0001)
            rate -= 0.01;
        // A step below zero, such as from 0.005 to -0.005, stops at 0.
        if (rate < 0.0001)
            rate = 0;
    }
    // Through four decimals first: 127.49999... from the float product is the half 127.5.
    return {Currency::fromDouble(tag.toDouble() * rate).roundedHalfEven(0), rate};
}

TFrmModPosInputConfirm::TFrmModPosInputConfirm(TBookState &book, QWidget *parent) : QDialog(parent), m_book(book)
{
    setObjectName(QStringLiteral("FrmModPosInputConfirm"));
    setWindowTitle(QStringLiteral("货品确认"));
    // A fixed dialog border without a close box.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WinColor::toQColor(16244428));
    setPalette(pal);
    QFont big(QStringLiteral("微软雅黑"));
    big.setPixelSize(18);
    setFont(big);

    const TIndustry trade = m_book.FIndustry;
    // Garment and food books show a size or batch box beside a half-width unit box; other books
    // give the unit the full width.
    const bool sized = trade == TIndustry::Garment || trade == TIndustry::Food;
    const int labelX = 20, boxX = 76, fullW = 364, halfW = 140, rowH = 34, step = 44;
    int y = 18;
    auto label = [this](const QString &text, int x, int top) {
        auto *l = new QLabel(text, this);
        l->setGeometry(x, top, 54, rowH);
        return l;
    };
    label(QStringLiteral("货号"), labelX, y);
    txtCargo = box(this, "txtCargo", true);
    txtCargo->setGeometry(boxX, y, fullW, rowH);
    y += step;
    label(QStringLiteral("品名"), labelX, y);
    txtCgName = box(this, "txtCgName", true);
    txtCgName->setGeometry(boxX, y, fullW, rowH);
    y += step;
    label(QStringLiteral("单位"), labelX, y);
    TxtUnit = box(this, "TxtUnit", true);
    TxtUnit->setGeometry(boxX, y, sized ? halfW : fullW, rowH);
    LblSize = label(trade == TIndustry::Food ? QStringLiteral("批号") : QStringLiteral("尺码"), boxX + halfW + 20, y);
    txtSize = box(this, "txtSize", true);
    txtSize->setGeometry(boxX + halfW + 20 + 54, y, fullW - halfW - 20 - 54, rowH);
    LblSize->setVisible(sized);
    txtSize->setVisible(sized);
    y += step;
    label(QStringLiteral("单价"), labelX, y);
    EdtPrice = box(this, "EdtPrice", false);
    EdtPrice->setGeometry(boxX, y, halfW, rowH);
    // The container holds both arrows, so a single setVisible hides them in books that do not use
    // tag prices.
    SpinButton1 = new QWidget(this);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
    SpinButton1->setGeometry(boxX + halfW + 2, y, 20, rowH);
    SpinUp = new QToolButton(SpinButton1);
    SpinUp->setObjectName(QStringLiteral("SpinUp"));
    SpinUp->setArrowType(Qt::UpArrow);
    SpinUp->setGeometry(0, 0, 20, rowH / 2);
    SpinDown = new QToolButton(SpinButton1);
    SpinDown->setObjectName(QStringLiteral("SpinDown"));
    SpinDown->setArrowType(Qt::DownArrow);
    SpinDown->setGeometry(0, rowH / 2, 20, rowH - rowH / 2);
    for (QToolButton *b : {SpinUp, SpinDown}) {
        // StrongFocus lets the arrows take focus by Tab or click, and eventFilter uses that focus
        // to show the rate.
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
    }
    SpinButton1->setVisible(m_book.FUseSetPrice);
    LblDisLabel = label(QStringLiteral("折扣"), boxX + halfW + 36, y);
    LblDisLabel->setObjectName(QStringLiteral("LblDisLabel"));
    LblDisValue = new QLabel(this);
    LblDisValue->setObjectName(QStringLiteral("LblDisValue"));
    LblDisValue->setGeometry(boxX + halfW + 36 + 54, y, 100, rowH);
    y += step;
    label(QStringLiteral("数量"), labelX, y);
    EdtQty = box(this, "EdtQty", false);
    EdtQty->setGeometry(boxX, y, halfW, rowH);
    y += step + 6;
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(110, y, 110, 38);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(250, y, 110, 38);
    for (QPushButton *b : {BtnOK, BtnCancel})
        b->installEventFilter(this);
    setFixedSize(460, y + 38 + 20);
    EdtPrice->installEventFilter(this);
    EdtQty->installEventFilter(this);
    setTabOrder(EdtPrice, SpinUp);
    setTabOrder(SpinUp, SpinDown);
    setTabOrder(SpinDown, EdtQty);
    setTabOrder(EdtQty, BtnOK);
    setTabOrder(BtnOK, BtnCancel);

    connect(SpinUp, &QToolButton::clicked, this, [this] { guardAction(this, [this] { SpinClick(true); }); });
    connect(SpinDown, &QToolButton::clicked, this, [this] { guardAction(this, [this] { SpinClick(false); }); });
    // OK accepts without checks; the caller gets the raw text from readValues.
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The discount line starts hidden.
    showDiscount(false);
}

void TFrmModPosInputConfirm::setValues(const TPosConfirm &values)
{
    txtCargo->setText(values.cargo);
    txtCgName->setText(values.cgName);
    TxtUnit->setText(values.unit);
    txtSize->setText(values.lotOrSize);
    EdtPrice->setText(values.priceText);
    EdtQty->setText(values.qtyText);
}

void TFrmModPosInputConfirm::readValues(TPosConfirm &values) const
{
    // The text is handed over unparsed; parsing is left to the caller.
    values.priceText = EdtPrice->text();
    values.qtyText = EdtQty->text();
}

void TFrmModPosInputConfirm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The rate is hidden again each time the dialog appears, and OK takes the focus so that Enter
    // confirms the values as given.
    showDiscount(false);
    BtnOK->setFocus();
}

void TFrmModPosInputConfirm::showDiscount(bool shown)
{
    LblDisLabel->setVisible(shown);
    LblDisValue->setVisible(shown);
}

void TFrmModPosInputConfirm::DoGetTagPrice()
{
    // Only a tag above 0 counts as looked up, and the member starts at -1000. A registered tag of
    // 0 is therefore looked up again on every click.
    if (FSetPrice > Currency())
        return;
    // A registered goods gives its setPrice, even when that is 0.
    const int row = m_book.tdCargo.LookupRow(QStringLiteral("cargo"), txtCargo->text());
    if (row >= 0) {
        FSetPrice = m_book.tdCargo.valueAt(row, m_book.tdCargo.FieldByName(QStringLiteral("setPrice")).index()).value<Currency>();
        return;
    }
    const Currency typed = Currency::parse(EdtPrice->text().trimmed()).value_or(Currency());
    // An unregistered goods takes its typed price as the tag. Example: a typed 120 gives rate 1,
    // and one step down gives 0.99 and 118.8, shown as 119.
    FSetPrice = typed > Currency() ? typed : kUnknownTag;
}

void TFrmModPosInputConfirm::SpinClick(bool up)
{
    DoGetTagPrice();
    // The message does not stop the step. With a tag of 0, the step sets the price to 0 and the
    // rate to 0.
    if (FSetPrice == Currency())
        ShowInfoBox(QStringLiteral("该货品标牌价未登记，无法计算折扣！请直接填单价。"), this);
    const TPosDiscountStep s = PosDiscountStep(Currency::parse(EdtPrice->text().trimmed()).value_or(Currency()), FSetPrice, up);
    // Step prices are whole numbers.
    EdtPrice->setText(s.price.toString(0));
    LblDisValue->setText(QString::number(s.rate, 'f', 2));
    showDiscount(true);
}

bool TFrmModPosInputConfirm::numberKey(QKeyEvent *event, QLineEdit *edit)
{
    // A minus starts a quantity: in a typed one it clears it.
    if (edit == EdtQty && event->text() == QLatin1String("-")) {
        // In an empty box the minus passes and types a sign, so a negative quantity can be
        // entered. In a box with text it clears the box and is eaten.
        if (EdtQty->text().isEmpty())
            return false;
        EdtQty->clear();
        return true;
    }
    // Only the price takes a dot; Enter in either box moves to OK.
    return PosNumberKeyEaten(event, edit, edit == EdtPrice, BtnOK);
}

bool TFrmModPosInputConfirm::moveFocus(QObject *from, int key)
{
    // The arrow-key moves between the focusable fields. Any pair not listed here is left to the
    // widget.
    const struct {
        QWidget *from;
        int key;
        QWidget *to;
    } moves[] = {{EdtPrice, Qt::Key_Down, BtnOK},   {EdtPrice, Qt::Key_Right, EdtQty}, {EdtQty, Qt::Key_Down, BtnOK},
                 {EdtQty, Qt::Key_Right, BtnOK},    {EdtQty, Qt::Key_Left, EdtPrice},  {BtnOK, Qt::Key_Up, EdtPrice},
                 {BtnOK, Qt::Key_Right, BtnCancel}, {BtnCancel, Qt::Key_Up, EdtQty},   {BtnCancel, Qt::Key_Left, BtnOK}};
    for (const auto &m : moves)
        if (m.from == from && m.key == key) {
            m.to->setFocus();
            return true;
        }
    return false;
}

bool TFrmModPosInputConfirm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Touching the price hides the rate, which no longer matches a price being edited.
    if (watched == EdtPrice && (type == QEvent::FocusIn || type == QEvent::MouseButtonPress || type == QEvent::KeyPress))
        showDiscount(false);
    if ((watched == SpinUp || watched == SpinDown) && m_book.FUseSetPrice) {
        // Moving from one arrow to the other keeps the rate shown; leaving both hides it.
        if (type == QEvent::FocusIn)
            showDiscount(true);
        else if (type == QEvent::FocusOut && QApplication::focusWidget() != SpinUp && QApplication::focusWidget() != SpinDown)
            showDiscount(false);
    }
    if (type == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Arrow moves are checked first, so Left and Right in the boxes move the focus instead of
        // the caret wherever the table has an entry.
        if (moveFocus(watched, ke->key()))
            return true;
        if (watched == EdtPrice || watched == EdtQty)
            return numberKey(ke, static_cast<QLineEdit *>(watched));
    }
    return QDialog::eventFilter(watched, event);
}
