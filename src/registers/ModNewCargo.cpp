/*
 * Registers a new item in tCargo. NewCargoRows lists the form's rows from the book settings: a
 * size series combo for garments, a barcode for other trades, shelf days for food, an optional
 * fixed price, three prices and six attributes. The dialog shows each row as a name beside an
 * editor. NewCargoRowValidator filters what is typed according to the row's kind, and a refused
 * character raises one delayed message. accept() collects the editors' text into a TNewCargoRecord
 * through NewCargoRecordOf, matching rows by field name. InsertNewCargo writes that record using
 * the same industry rules, and rewords a duplicate-key error.
 */
#include "ModNewCargo.h"

#include "BookState.h"
#include "DbConnection.h"
#include "DbError.h"
#include "MessageSink.h"
#include "TavuBasePyCode.h"
#include "TavuFunctions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Characters a general row drops as they are typed; the message in showRefusal names them.
const QString kRefusedGeneral = QStringLiteral("\"',;|");

bool isPriceRow(const QString &name, int maxLength)
{
    // price() always passes length 6, so every price() row whose name contains 价 becomes a Price
    // input; all four price rows here do.
    return name.contains(u'价') && maxLength < 9;
}

}  // namespace

QList<TNewCargoRow> NewCargoRows(const TBookState &book)
{
    const auto general = [](const QString &name, const QString &value, int len, const QString &field) {
        return TNewCargoRow{name, value, len, NewCargoInput::General, field};
    };
    const auto price = [](const QString &name, const QString &value, const QString &field) {
        return TNewCargoRow{name, value, 6, isPriceRow(name, 6) ? NewCargoInput::Price : NewCargoInput::General, field};
    };
    QList<TNewCargoRow> rows;
    rows << general(book.FColNameCgName, QStringLiteral("未知"), 30, QStringLiteral("cgName"))
         << general(QStringLiteral("单位"), QStringLiteral("未知"), 4, QStringLiteral("unit"));
    // Garments get a size series in place of a barcode; InsertNewCargo applies the same choice
    // when it picks the column.
    if (book.FIndustry == TIndustry::Garment) {
        const Dataset &sizes = book.tdSize;
        QString first;
        // The default series is the first record's sizeType; it stays empty when the size table is
        // inactive or empty.
        if (sizes.Active() && sizes.RecordCount() > 0)
            first = sizes.textAt(sizes.rowIdAt(0), sizes.FieldByName(QStringLiteral("sizeType")).index());
        // Length 0 is not used here: this row gets a combo box, not a line edit.
        rows << TNewCargoRow{QStringLiteral("尺码系列"), first, 0, NewCargoInput::Series, QStringLiteral("sizeType")};
    } else {
        rows << general(QStringLiteral("条形码"), QString(), 20, QStringLiteral("barcode"));
    }
    if (book.FIndustry == TIndustry::Food)
        rows << TNewCargoRow{QStringLiteral("保质天数"), QStringLiteral("30"), 6, NewCargoInput::Digits,
                             QStringLiteral("safeDays")};
    if (book.FUseSetPrice)
        rows << price(QStringLiteral("固定标牌价"), QStringLiteral("1"), QStringLiteral("setPrice"));
    rows << price(QStringLiteral("参考进货价"), QStringLiteral("0"), QStringLiteral("newPrice"))
         << price(QStringLiteral("参考零售价"), QStringLiteral("0"), QStringLiteral("retPrice"))
         << price(QStringLiteral("参考批发价"), QStringLiteral("0"), QStringLiteral("lotPrice"));
    // Attribute names come from the book; their fields are attr1 to attr6, which NewCargoRecordOf
    // maps back to indexes 0 to 5.
    for (int k = 0; k < 6; ++k)
        rows << general(book.FAttrs[size_t(k)], QString(), 20, QStringLiteral("attr%1").arg(k + 1));
    return rows;
}

TNewCargoRecord NewCargoRecordOf(const TBookState &book, const QString &cargo, const QList<TNewCargoRow> &rows)
{
    TNewCargoRecord r;
    r.industry = book.FIndustry;
    r.cargo = cargo;
    const auto money = [](const QString &text, Currency otherwise) { return Currency::parse(text).value_or(otherwise); };
    for (const TNewCargoRow &row : rows) {
        const QString &v = row.value;
        // Rows are matched by field name, not by position, so the row order and the optional rows
        // do not matter.
        if (row.field == QLatin1String("cgName"))
            r.cgName = v;
        else if (row.field == QLatin1String("unit"))
            r.unit = v;
        else if (row.field == QLatin1String("sizeType"))
            r.sizeType = v;
        else if (row.field == QLatin1String("barcode"))
            r.barcode = v;
        else if (row.field == QLatin1String("safeDays")) {
            bool ok = false;
            const int days = v.toInt(&ok);
            // Any text that is not a whole number gives 30; an empty field gives 30.
            r.safeDays = ok ? days : 30;
        } else if (row.field == QLatin1String("setPrice"))
            r.setPrice = money(v, Currency::fromInt(1));
        else if (row.field == QLatin1String("newPrice"))
            r.newPrice = money(v, Currency());
        else if (row.field == QLatin1String("retPrice"))
            r.retPrice = money(v, Currency());
        else if (row.field == QLatin1String("lotPrice"))
            r.lotPrice = money(v, Currency());
        else if (row.field.startsWith(QLatin1String("attr")))
            r.attrs[size_t(row.field.mid(4).toInt() - 1)] = v;
    }
    // The search code is derived from the item code and the name.
    r.pyCode = CargoPyCode(r.cargo, r.cgName);
    return r;
}

void InsertNewCargo(DbConnection &conn, const TNewCargoRecord &r)
{
    // columns and params grow together, so each column has a bound parameter ":" + column in the
    // same order.
    QStringList columns{QStringLiteral("cargo"), QStringLiteral("cgName"), QStringLiteral("unit")};
    DbParams params{{QStringLiteral(":cargo"), r.cargo}, {QStringLiteral(":cgName"), r.cgName},
                    {QStringLiteral(":unit"), r.unit}};
    const auto add = [&](const QString &column, const DbValue &value) {
        columns << column;
        params.append({u':' + column, value});
    };
    // Exactly one of sizeType or barcode is written, chosen by industry as in NewCargoRows.
    if (r.industry == TIndustry::Garment)
        add(QStringLiteral("sizeType"), r.sizeType);
    else
        add(QStringLiteral("barcode"), r.barcode);
    if (r.industry == TIndustry::Food)
        add(QStringLiteral("safeDays"), r.safeDays);
    add(QStringLiteral("setPrice"), r.setPrice);
    add(QStringLiteral("newPrice"), r.newPrice);
    add(QStringLiteral("retPrice"), r.retPrice);
    add(QStringLiteral("lotPrice"), r.lotPrice);
    for (int k = 0; k < 6; ++k)
        add(QStringLiteral("attr%1").arg(k + 1), r.attrs[size_t(k)]);
    add(QStringLiteral("pyCode"), r.pyCode);
    add(QStringLiteral("stopp"), r.stopp);
    QStringList names;
    for (const QString &c : columns)
        names << u':' + c;
    try {
        // Only column names go into the SQL text; every value is bound as a parameter.
        conn.execute(QStringLiteral("INSERT INTO tCargo(%1) VALUES(%2)").arg(columns.join(u','), names.join(u',')),
                     params);
    } catch (const DbError &e) {
        // Any error other than a duplicate is rethrown unchanged.
        if (!e.isDuplicate())
            throw;
        throw e.reworded(QStringLiteral("“%1”已经登记过，不能重复登记！").arg(r.cargo));
    }
}

// ---------------------------------------------------------------- input rules

QString NewCargoRowValidator::kept(NewCargoInput input, const QString &text, bool *refused)
{
    // Only General rows can report a refusal; Price and Digits input drop characters silently.
    QString out;
    out.reserve(text.size());
    bool point = false, dropped = false;
    for (const QChar c : text) {
        bool keep = true;
        switch (input) {
        case NewCargoInput::General:
            keep = !kRefusedGeneral.contains(c);
            dropped = dropped || !keep;
            break;
        case NewCargoInput::Price:
            // Keeps digits and the first point only: "1.2.3a" becomes "1.23".
            keep = (c >= u'0' && c <= u'9') || (c == u'.' && !point);
            point = point || c == u'.';
            break;
        case NewCargoInput::Digits:
            keep = c >= u'0' && c <= u'9';
            break;
        // Series rows keep every character.
        case NewCargoInput::Series:
            break;
        }
        if (keep)
            out += c;
    }
    if (refused)
        *refused = dropped;
    return out;
}

QValidator::State NewCargoRowValidator::validate(QString &input, int &pos) const
{
    bool dropped = false;
    const QString before = input.left(pos);
    const QString out = kept(m_input, input, &dropped);
    if (out != input) {
        // The cursor stays after what was kept of the text before it.
        pos = std::min<int>(int(out.size()), int(kept(m_input, before).size()));
        input = out;
    }
    if (dropped)
        emit refused();
    // The text is always accepted because everything disallowed has already been removed.
    return Acceptable;
}

// ---------------------------------------------------------------- dialog

TFrmModNewCargo::TFrmModNewCargo(TBookState &book, QWidget *parent) : QDialog(parent), m_book(book)
{
    setObjectName(QStringLiteral("FrmModNewCargo"));
    setWindowTitle(QStringLiteral("新") + book.FCargoOral + QStringLiteral("登记"));
    setFixedSize(543, 363);

    LblCargo = new QLabel(this);
    LblCargo->setObjectName(QStringLiteral("LblCargo"));
    QFont bold = LblCargo->font();
    bold.setBold(true);
    bold.setPixelSize(14);
    LblCargo->setFont(bold);

    m_rows = NewCargoRows(book);
    // One table row per form row, in the same order, so table row r edits m_rows[r].
    vlMain = new QTableWidget(int(m_rows.size()), 2, this);
    vlMain->setObjectName(QStringLiteral("vlMain"));
    vlMain->horizontalHeader()->hide();
    vlMain->verticalHeader()->hide();
    vlMain->setColumnWidth(0, 158);
    vlMain->setColumnWidth(1, 373);
    vlMain->horizontalHeader()->setStretchLastSection(true);
    vlMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows stretch to fill the fixed-size table, which never scrolls sideways.
    vlMain->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    vlMain->setSelectionMode(QAbstractItemView::SingleSelection);
    // Items are never edited in place; the editors are the widgets placed in column 1.
    vlMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList series;
    // Every series in the size table fills the combo; with an inactive table the combo stays
    // empty.
    if (book.tdSize.Active()) {
        const int f = book.tdSize.FieldByName(QStringLiteral("sizeType")).index();
        for (int i = 0; i < book.tdSize.RecordCount(); ++i)
            series << book.tdSize.textAt(book.tdSize.rowIdAt(i), f);
    }
    for (int r = 0; r < m_rows.size(); ++r) {
        const TNewCargoRow &row = m_rows.at(r);
        auto *name = new QTableWidgetItem(row.name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        vlMain->setItem(r, 0, name);
        QWidget *editor;
        if (row.input == NewCargoInput::Series) {
            auto *combo = new QComboBox(vlMain);
            combo->addItems(series);
            // A value not in the list gives index -1, which leaves the combo with no selection.
            combo->setCurrentIndex(int(series.indexOf(row.value)));
            editor = combo;
        } else {
            auto *line = new QLineEdit(row.value, vlMain);
            line->setFrame(false);
            // Typing stops at the row's maxLength, for example 30 for the name.
            line->setMaxLength(row.maxLength);
            auto *validator = new NewCargoRowValidator(row.input, line);
            line->setValidator(validator);
            connect(validator, &NewCargoRowValidator::refused, this, [this] {
                // Several refusals before the box appears produce a single box.
                if (m_refusalPending)
                    return;
                m_refusalPending = true;
                // Not from inside the editor's own change: the box comes once it is done.
                QTimer::singleShot(0, this, &TFrmModNewCargo::showRefusal);
            });
            if (row.input == NewCargoInput::Price)
                connect(line, &QLineEdit::textChanged, this,
                        [this](const QString &text) { FEnterInputDot = text.contains(u'.'); });
            editor = line;
        }
        // eventFilter uses this property to tell which row the editor belongs to.
        editor->setProperty("mhRow", r);
        editor->installEventFilter(this);
        vlMain->setCellWidget(r, 1, editor);
    }

    ChkDealWhenSave = new QCheckBox(QStringLiteral("不再逐一提示登记，保存后统一处理。"), this);
    ChkDealWhenSave->setObjectName(QStringLiteral("ChkDealWhenSave"));
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOK, &QPushButton::clicked, this, &TFrmModNewCargo::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmModNewCargo::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ChkDealWhenSave, 1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LblCargo);
    layout->addWidget(vlMain, 1);
    layout->addLayout(buttons);
}

QWidget *TFrmModNewCargo::rowEditor(int row) const
{
    // Column 1 holds the editor; column 0 holds the row's name.
    return vlMain->cellWidget(row, 1);
}

QString TFrmModNewCargo::rowValue(int row) const
{
    QWidget *editor = rowEditor(row);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentText();
    // Any other widget gives an empty value.
    return {};
}

void TFrmModNewCargo::accept()
{
    QList<TNewCargoRow> values = m_rows;
    for (int r = 0; r < values.size(); ++r)
        values[r].value = rowValue(r);
    // The item code comes from the label's text, and the values are taken from the editors at this
    // moment.
    FRecord = NewCargoRecordOf(m_book, LblCargo->text(), values);
    QDialog::accept();
}

void TFrmModNewCargo::showRefusal()
{
    // The flag is cleared first so that later refusals can show the box again.
    m_refusalPending = false;
    ShowInfoBox(QStringLiteral("禁止逗号、单双引号、分号及并列号！"), this);
}

void TFrmModNewCargo::rowSelected(int row)
{
    vlMain->setCurrentCell(row, 0);
    auto *line = qobject_cast<QLineEdit *>(rowEditor(row));
    // The flag is true only for a price row whose text contains a point.
    FEnterInputDot = line && m_rows.at(row).input == NewCargoInput::Price && line->text().contains(u'.');
}

void TFrmModNewCargo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // On show, the first row is selected and its editor gets focus.
    if (!m_rows.isEmpty()) {
        rowSelected(0);
        rowEditor(0)->setFocus();
    }
}

bool TFrmModNewCargo::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(watched);
    const QVariant row = editor ? editor->property("mhRow") : QVariant();
    // Widgets without a row property get the default handling.
    if (!row.isValid())
        return QDialog::eventFilter(watched, event);
    // Focus entering an editor selects its row; the event is then handled as usual.
    if (event->type() == QEvent::FocusIn)
        rowSelected(row.toInt());
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Right arrow without Ctrl or Alt jumps to OK from any editor, line edits included, so it
    // never moves the text cursor.
    if (key->key() == Qt::Key_Right && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        BtnOK->setFocus();
        return true;
    }
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // These keys keep their usual meaning; they are listed because their Qt codes are also
            // above Key_Space.
            break;
        default:
            // Any other key without Ctrl or Alt opens the list and is consumed, so typing never
            // changes the series directly.
            if (key->key() >= Qt::Key_Space && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                combo->showPopup();
                return true;
            }
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
