/*
 * Runs the file-management page: a left menu switches a stacked widget among pages for creating a
 * book, the recent-book list, the current book's details, compaction and backup, and a sixth
 * button quits. The list and recent-book records go through FileBooks and IniFile on AppIniFile;
 * opening a book passes its path to the main window's DoOpenDB and sets CurDBFile, which the
 * details, compaction and backup pages then use. Compaction and backup run on TCompressTH and
 * TSavebakTH threads whose reported signal clears file-level busy flags and updates the page. One
 * timer, TmMov, drives both animations, and m_compressAnim chooses which one tick draws.
 */
#include "qeFile.h"

#include "ActionGuard.h"
#include "IniFile.h"
#include "MhCrystalTab.h"
#include "TavuBook.h"
#include "TavuFunctions.h"
#include "qeFileThreads.h"
#include "qeMain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

// The live page; the constructor sets it and the destructor clears it only while it still points
// at that same instance.
TFrqeFile *FrqeFile = nullptr;

namespace {

// Height of every list item; the delegate also divides the space for the six bill lines from this
// value.
constexpr int kItemHeight = 144;
const QColor kMenuColour(0xE8, 0xEE, 0xF6);
const QString kSizeHint = QStringLiteral("如需管理多系列产品，请按尺码最多的系列算。\n比如女装６个尺码、男鞋８个尺码则应设为８，\n而不是14。");
const QString kTwoSizesHint = QStringLiteral("数量无需分尺码横列的话，请创建\n通用商贸业账册。");
const QString kInfoHint = QStringLiteral("您每天记录的单据数据，都包\n含在这个文件中。因此，这个\n文件的安全，是您数据安全的\n全部含义。");
const QString kNameTaken = QStringLiteral("该文件名已经被使用，请另外命名！");
// kTradeCaptions and kTrades are index-matched with the three trade buttons; index 0 (Garment) is
// the only trade that asks for a size count.
const char *kTradeCaptions[3] = {"同款产品可分色分码管理", "有保质期与生产日期管理", "适用大多数普通商品管理"};
const TIndustry kTrades[3] = {TIndustry::Garment, TIndustry::Food, TIndustry::Spares};

// Only one compaction and one backup at a time, whichever page started them.
bool gCompressRunning = false;
// Process-wide rather than members, so a page rebuilt while a thread runs still sees it busy; each
// flag is cleared by a lambda connected to qApp, which outlives the page.
bool gSaveRunning = false;

// Paints a 128-pixel tile: a rounded square inset 8 pixels with a gradient from a lighter shade at
// the top to the colour at the bottom, a darker outline, and a large bold white glyph centred on
// it.
QPixmap picture(const QColor &colour, const QString &glyph)
{
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 128);
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(1, colour);
    p.setBrush(g);
    p.setPen(QPen(colour.darker(130), 2));
    p.drawRoundedRect(QRectF(8, 8, 112, 112), 18, 18);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(64);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 8, 112, 112), Qt::AlignCenter, glyph);
    return pm;
}

// Takes the font by value, so the caller's font is left unchanged.
QFont sized(QFont f, int points, bool bold)
{
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// Returns the first chosen path, or an empty string on cancel, which every caller treats as
// nothing to do. Overwrite confirmation is off because the callers refuse an existing name
// themselves; the open mode accepts any file and leaves vetting to RefuseBookFile.
QString fileDialog(QWidget *owner, const QString &title, const QString &folder, bool save)
{
    QFileDialog dlg(owner, title, folder);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setNameFilter(QStringLiteral("沐禾账册文件 (*.MHTV)"));
        dlg.setDefaultSuffix(QStringLiteral("MHTV"));
        dlg.selectFile(QStringLiteral("某某某"));
    } else {
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setNameFilter(QStringLiteral("所有文件 (*)"));
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

// Draws the book items: picture, name, and the state or the six latest dates.
class BookItemDelegate : public QStyledItemDelegate {
public:
    // Keeps a pointer, not a copy, so each paint reads the page's current DBFileDtls.
    BookItemDelegate(const TFrqeFile *page, QObject *parent) : QStyledItemDelegate(parent), m_page(page) {}

    // No width of its own: the list stretches its items over the viewport.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {1, kItemHeight}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        const QRect r = option.rect;
        p->fillRect(r, Qt::white);
        const int row = index.row();
        const QFont base = option.font;
        // A row at or past DBFileDtls's size is the open-other item; LoadBookList adds it first
        // and addBookItem inserts each book just before it, so it stays last.
        if (row >= m_page->DBFileDtls.size()) {
            p->drawPixmap(r.left() + 2, r.top() + 8, TFrqeFile::OpenPicture());
            p->setFont(sized(base, 20, false));
            p->setPen(QColor(0x44, 0x44, 0x44));
            p->drawText(r.adjusted(144, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, FileBooks::OpenOtherItem);
        } else {
            const TDBFileDtl &d = m_page->DBFileDtls.at(row);
            // A missing or damaged book gets the grey picture in place of its trade's picture.
            const bool bad = !d.Exists || d.Damaged;
            p->drawPixmap(r.left() + 2, r.top() + 10, bad ? TFrqeFile::DamagedPicture() : TFrqeFile::BookPicture(d.Industry));
            p->setPen(QColor(0xC0, 0xC0, 0xC0));
            p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            const int x = r.left() + 138;
            QFont nameFont = sized(base, base.pointSize() + 2, true);
            p->setFont(nameFont);
            p->setPen(Qt::black);
            const int nameH = QFontMetrics(nameFont).height();
            // A path longer than the item loses its middle, so the file name stays readable.
            p->drawText(QRect(x, r.top() + 8, r.right() - x, nameH), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(nameFont).elidedText(FileBooks::BookDisplayName(d.FileName), Qt::ElideMiddle,
                                                          r.right() - x));
            // y is the top of the state or date block, 8 pixels below the name line.
            int y = r.top() + 8 + nameH + 8;
            auto state = [&](const QColor &colour, const QString &title, const QString &advice) {
                const QFont big = sized(base, 16, true);
                p->setFont(big);
                p->setPen(colour);
                const int h = QFontMetrics(big).height();
                p->drawText(QRect(x, y, r.right() - x, h), Qt::AlignLeft | Qt::AlignVCenter, title);
                p->setFont(base);
                p->setPen(QColor(0x44, 0x44, 0x44));
                p->drawText(QRect(x, y + h + 8, r.right() - x, QFontMetrics(base).height()), Qt::AlignLeft, advice);
            };
            // UACBlock is tested first, so an unreachable file shows that message whatever Exists
            // and Damaged say.
            if (d.UACBlock)
                state(QColor(0xDD, 0x44, 0x00), QStringLiteral("该文件所在位置无法访问！"),
                      QStringLiteral("请将原文件转移到非系统盘中重新打开使用（或以管理员身份运行程序）！"));
            else if (d.Exists && d.Damaged)
                state(Qt::red, QStringLiteral("该文件无法使用！"),
                      QStringLiteral("请检查原文件是否受到损坏，或根本不是沐禾账册文件。"));
            else if (!d.Exists)
                state(QColor(0xDD, 0xAA, 0x00), QStringLiteral("找不到该文件！"),
                      QStringLiteral("请检查原文件或其文件夹是否被删除、改名或移至它处。"));
            else {
                static const char *bills[BillCount] = {"《进货单》", "《调拨单》", "《销售单》",
                                                       "《付款单》", "《收支单》", "《收款单》"};
                p->setFont(base);
                p->setPen(QColor(0x44, 0x44, 0x44));
                const int th = QFontMetrics(base).height();
                // Spreads the bill lines over the item: with a 20-pixel text line, step = (144 −
                // 20 − 16) / 6 = 18, so line k starts 18k pixels below y.
                const int step = (kItemHeight - th - 16) / 6;
                for (int k = 0; k < int(BillCount); ++k)
                    p->drawText(QRect(x, y + k * step, r.right() - x, th), Qt::AlignLeft,
                                QString::fromUtf8(bills[k]) + FileBooks::LastBillText(d, k));
            }
        }
        // Drawn last, at opacity 120/255, as a translucent blue box over the whole item, so the
        // content shows through the selection.
        if (option.state & QStyle::State_Selected) {
            p->setOpacity(120.0 / 255.0);
            p->setPen(QColor(0x00, 0x99, 0xCC));
            p->setBrush(QColor(0x85, 0xBC, 0xFF));
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

private:
    const TFrqeFile *m_page;
};

}  // namespace

// ----- pictures -----------------------------------------------------------------------

QPixmap TFrqeFile::BookPicture(TIndustry industry)
{
    // Spares, and any value not listed, fall through to the orange tile after the switch.
    switch (industry) {
    case TIndustry::Garment:
        return picture(QColor(0x22, 0x88, 0xFF), QStringLiteral("衣"));
    case TIndustry::Food:
        return picture(QColor(0x33, 0xAA, 0x55), QStringLiteral("食"));
    case TIndustry::Spares:
        break;
    }
    return picture(QColor(0xEE, 0x88, 0x22), QStringLiteral("商"));
}

QPixmap TFrqeFile::DamagedPicture() { return picture(QColor(0x99, 0x99, 0x99), QStringLiteral("✕")); }

QPixmap TFrqeFile::OpenPicture() { return picture(QColor(0x55, 0x77, 0xAA), QStringLiteral("开")); }

// Draws an 8 × 8 grid of 16-pixel cells: the bottom two rows always filled, settled cells (clamped
// to 0–36) packed eight to a row from the third row from the bottom upward, and the remainder of
// 36 scattered at random above them, so each frame shows 36 blocks plus the base.
QPixmap TFrqeFile::DrawCompactFrame(int settled)
{
    QPixmap pm(128, 128);
    pm.fill(Qt::white);
    QPainter p(&pm);
    settled = qBound(0, settled, 36);
    std::array<bool, 64> filled{};
    for (int i = 48; i < 64; ++i)
        filled[size_t(i)] = true;  // the two bottom rows
    // Settled blocks from the third row from the bottom upward, eight a row.
    for (int i = 0; i < settled; ++i)
        filled[size_t((5 - i / 8) * 8 + i % 8)] = true;
    // Random cells come only from rows wholly above the packed ones. With settled 12, row 5 and
    // cells 32–35 are packed, settledRows is 2, freeCells is 32, and the other 24 blocks land
    // among cells 0–31; with settled 36 nothing is scattered.
    const int settledRows = (settled + 7) / 8;
    const int freeCells = (6 - settledRows) * 8;
    // Draws random cells until the remainder is placed, retrying whenever a cell is already
    // filled.
    for (int left = 36 - settled; left > 0 && freeCells > 0;) {
        const int cell = int(QRandomGenerator::global()->bounded(freeCells));
        if (!filled[size_t(cell)]) {
            filled[size_t(cell)] = true;
            --left;
        }
    }
    for (int i = 0; i < 64; ++i) {
        if (!filled[size_t(i)])
            continue;
        const QRect cell((i % 8) * 16, (i / 8) * 16, 16, 16);
        QLinearGradient g(cell.topLeft(), cell.bottomLeft());
        g.setColorAt(0, QColor(0xA6, 0xCA, 0xF0));
        g.setColorAt(1, Qt::white);
        p.fillRect(cell, g);
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    return pm;
}

// ----- construction -------------------------------------------------------------------

TFrqeFile::TFrqeFile(TFrmMain *main, QWidget *parent) : QWidget(parent), m_main(main)
{
    // Makes this the page the global points at, for code that reaches the page through it.
    FrqeFile = this;
    setObjectName(QStringLiteral("FrqeFile"));
    QFont f(QStringLiteral("微软雅黑"));
    f.setPointSize(9);
    setFont(f);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildMenuPanel());
    m_pages = new QStackedWidget(this);
    // Pages are stacked in the same order as the menu buttons, because ShowPage uses one Page
    // value as both the stack index and the button index.
    m_pages->addWidget(buildNewPage());
    m_pages->addWidget(buildOpenPage());
    m_pages->addWidget(buildInfoPage());
    m_pages->addWidget(buildCompressPage());
    m_pages->addWidget(buildSavePage());
    row->addWidget(m_pages, 1);
    // Selects the list page directly rather than through ShowPage, so the list is not loaded here;
    // the new-book controls stay hidden until a trade is chosen.
    m_pages->setCurrentIndex(tabOpen);
    m_menuButtons.at(tabOpen)->setChecked(true);
    LblNewCaption->hide();
    m_sizePanel->hide();
    m_fileRow->hide();
    // One timer shared by the compaction animation (500 ms) and the backup scroll (100 ms).
    TmMov = new QTimer(this);
    connect(TmMov, &QTimer::timeout, this, &TFrqeFile::tick);
    if (m_main && m_main->PnlHint)
        m_main->PnlHint->hide();
}

TFrqeFile::~TFrqeFile()
{
    if (FrqeFile == this)
        FrqeFile = nullptr;
}

QWidget *TFrqeFile::buildMenuPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PnlMenu"));
    // Fixed-width menu column; the style sheet turns the checked button into a white tab joined to
    // the page on its right.
    panel->setFixedWidth(150);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, kMenuColour);
    panel->setPalette(pal);
    panel->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; padding: 8px; font-size: 15px; text-align: left; }"
        "QToolButton:checked { background: white; border: 1px solid #888888; border-right: none;"
        " border-top-left-radius: 8px; border-bottom-left-radius: 8px; }"));
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 30, 0, 8);
    col->setSpacing(6);
    m_menu = new QButtonGroup(this);
    m_menu->setExclusive(true);
    const char *captions[] = {"新建账册", "登录账册", "当前账册", "压缩优化", "另存备份", "退出系统"};
    const QStyle::StandardPixmap glyphs[] = {QStyle::SP_FileIcon,       QStyle::SP_DialogOpenButton,
                                             QStyle::SP_FileDialogInfoView, QStyle::SP_BrowserReload,
                                             QStyle::SP_DialogSaveButton, QStyle::SP_DialogCloseButton};
    for (int i = 0; i < 6; ++i) {
        auto *b = new QToolButton(panel);
        b->setText(QString::fromUtf8(captions[i]));
        b->setIcon(style()->standardIcon(glyphs[i]));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(44);
        col->addWidget(b);
        m_menuButtons << b;
        // The first five buttons are checkable, exclusive page tabs with ids 0–4; the sixth quits
        // through a queued connection, so quit runs after the click handler has returned.
        if (i < 5) {
            b->setCheckable(true);
            m_menu->addButton(b, i);
            connect(b, &QToolButton::clicked, this, [this, i] { guardAction(this, [&] { ShowPage(Page(i)); }); });
        } else {
            connect(b, &QToolButton::clicked, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    }
    col->addStretch(1);
    return panel;
}

QWidget *TFrqeFile::buildOpenPage()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(8, 20, 30, 20);
    LblListHint = new QLabel(QStringLiteral("鼠标双击登录进入"), page);
    LblListHint->setObjectName(QStringLiteral("LblListHint"));
    LblListHint->setWordWrap(true);
    // The narrow width with word wrap runs the hint down the side of the list; layoutList takes
    // this width off the left margin.
    LblListHint->setFixedWidth(20);
    LblListHint->setStyleSheet(QStringLiteral("color: #888888;"));
    LstFiles = new QListWidget(page);
    LstFiles->setObjectName(QStringLiteral("LstFiles"));
    LstFiles->setItemDelegate(new BookItemDelegate(this, LstFiles));
    LstFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    LstFiles->setUniformItemSizes(true);
    // A click selects the book under the pointer without scrolling the list, so
    // a double-click on a half-visible book opens that book; keys and the
    // program's own choice still bring the current book into view.
    LstFiles->setAutoScroll(false);
    // The filter keeps m_listPressed true while a mouse button is down on the list, which the
    // handler below reads.
    LstFiles->viewport()->installEventFilter(this);
    // Scrolls the new current row into view only when no mouse press caused the change.
    connect(LstFiles, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && !m_listPressed)
            LstFiles->scrollToItem(LstFiles->item(row));
    });
    row->addWidget(LblListHint, 0, Qt::AlignTop);
    row->addWidget(LstFiles, 1);
    connect(LstFiles, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int r = LstFiles->row(item);
        guardAction(this, [&] { DoListDoubleClick(r); });
    });
    PopBook = new QMenu(this);
    QAction *remove = PopBook->addAction(QStringLiteral("删除名称"));
    QAction *restore = PopBook->addAction(QStringLiteral("恢复数据"));
    // Both actions act on the list's current row at the moment the action is triggered.
    connect(remove, &QAction::triggered, this, [this] { guardAction(this, [&] { RemoveName(LstFiles->currentRow()); }); });
    connect(restore, &QAction::triggered, this, [this] { guardAction(this, [&] { askRestore(LstFiles->currentRow()); }); });
    // No menu for no row or the open-other row; Restore is shown only where offersRestore allows
    // it.
    connect(LstFiles, &QListWidget::customContextMenuRequested, this, [this, restore](const QPoint &pos) {
        const int r = LstFiles->currentRow();
        if (r < 0 || r >= DBFileDtls.size())
            return;
        restore->setVisible(offersRestore(r));
        PopBook->popup(LstFiles->viewport()->mapToGlobal(pos));
    });
    return page;
}

QWidget *TFrqeFile::buildNewPage()
{
    auto *page = new QWidget(this);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(20, 40, 20, 20);
    auto *trades = new QHBoxLayout;
    m_tradeGroup = new QButtonGroup(this);
    // Not exclusive, so a click on the checked button first unchecks it; ChooseTrade then checks
    // it again, and one trade stays chosen.
    m_tradeGroup->setExclusive(false);
    trades->addStretch(3);
    for (int i = 0; i < 3; ++i) {
        auto *b = new TMhImgButton(page);
        b->setObjectName(QString::fromLatin1(i == 0 ? "BtnNewApparel" : i == 1 ? "BtnNewFood" : "BtnNewCommon"));
        b->SelectColor = QColor(0x22, 0x88, 0xFF);
        b->setCheckable(true);
        b->setFixedSize(136, 136);
        // The button takes white as transparent and cuts its frames by its width.
        QPixmap face(136, 136);
        face.fill(Qt::white);
        QPainter(&face).drawPixmap(4, 4, BookPicture(kTrades[i]));
        b->setSrcImage(face);
        // The filter swaps the caption as the pointer enters and leaves each trade button.
        b->installEventFilter(this);
        m_trades[i] = b;
        m_tradeGroup->addButton(b, i);
        trades->addWidget(b);
        trades->addStretch(2);
        connect(b, &QToolButton::clicked, this, [this, i] { ChooseTrade(i); });
    }
    col->addLayout(trades);
    LblNewCaption = new QLabel(page);
    LblNewCaption->setObjectName(QStringLiteral("LblNewCaption"));
    LblNewCaption->setAlignment(Qt::AlignCenter);
    LblNewCaption->setFont(sized(font(), 14, true));
    col->addWidget(LblNewCaption);
    m_sizePanel = new QWidget(page);
    auto *sizes = new QHBoxLayout(m_sizePanel);
    sizes->addStretch(1);
    sizes->addWidget(new QLabel(QStringLiteral("尺码数："), m_sizePanel));
    edtSizes = new QSpinBox(m_sizePanel);
    edtSizes->setObjectName(QStringLiteral("edtSizes"));
    // Range 2–30 with a default of 5; ShowPage resets the value to 5 on every visit to the new
    // page.
    edtSizes->setRange(2, 30);
    edtSizes->setValue(5);
    edtSizes->setToolTip(kSizeHint);
    sizes->addWidget(edtSizes);
    sizes->addStretch(1);
    col->addWidget(m_sizePanel);
    connect(edtSizes, &QSpinBox::valueChanged, this, [this](int v) {
        // At 10 or 2 the static tooltip is cleared and a five-second tip shows at the pointer at
        // once: the size hint at 10, the two-size hint at 2; any other value restores the static
        // tooltip.
        if (v == 10 || v == 2) {
            edtSizes->setToolTip({});
            QToolTip::showText(QCursor::pos(), v == 10 ? kSizeHint : kTwoSizesHint, edtSizes, {}, 5000);
        } else {
            edtSizes->setToolTip(kSizeHint);
        }
    });
    m_fileRow = new QWidget(page);
    auto *file = new QHBoxLayout(m_fileRow);
    file->addStretch(1);
    file->addWidget(new QLabel(QStringLiteral("新文件:"), m_fileRow));
    edtFile = new QLineEdit(m_fileRow);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    // Read-only: the name comes from the save dialog a double-click opens.
    edtFile->setPlaceholderText(QStringLiteral("双击选择保存位置"));
    edtFile->setToolTip(QStringLiteral("双击选择保存位置"));
    edtFile->setReadOnly(true);
    edtFile->setMinimumWidth(380);
    // The filter turns typing, a double click or a right press into the save dialog.
    edtFile->installEventFilter(this);
    edtFile->setContextMenuPolicy(Qt::NoContextMenu);
    file->addWidget(edtFile);
    BtnExecNew = execButton(m_fileRow, &TFrqeFile::ExecuteNew);
    file->addWidget(BtnExecNew);
    file->addStretch(1);
    col->addWidget(m_fileRow);
    col->addStretch(1);
    return page;
}

// Makes an "execute" button that calls the given member through the captured pointer-to-member,
// inside guardAction.
QToolButton *TFrqeFile::execButton(QWidget *parent, void (TFrqeFile::*execute)())
{
    auto *b = new QToolButton(parent);
    b->setText(QStringLiteral("执行"));
    b->setMinimumSize(80, 30);
    connect(b, &QToolButton::clicked, this, [this, execute] { guardAction(this, [&] { (this->*execute)(); }); });
    return b;
}

QWidget *TFrqeFile::buildInfoPage()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(40, 40, 40, 40);
    row->addStretch(1);
    m_infoPicture = new QLabel(page);
    m_infoPicture->setObjectName(QStringLiteral("ImgFileInfo"));
    m_infoPicture->setFixedSize(128, 128);
    // The picture takes a double click to reopen the current book; the two labels swap to the file
    // hint while hovered.
    m_infoPicture->installEventFilter(this);
    row->addWidget(m_infoPicture, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    LblInfoName = new QLabel(page);
    LblInfoName->setObjectName(QStringLiteral("LblInfoName"));
    LblInfoName->setFont(sized(font(), 14, true));
    LblInfoName->installEventFilter(this);
    LblInfoDetails = new QLabel(page);
    LblInfoDetails->setObjectName(QStringLiteral("LblInfoDetails"));
    LblInfoDetails->setStyleSheet(QStringLiteral("color: grey;"));
    LblInfoDetails->installEventFilter(this);
    col->addWidget(LblInfoName);
    col->addWidget(LblInfoDetails);
    col->addStretch(1);
    row->addLayout(col);
    row->addStretch(1);
    return page;
}

QWidget *TFrqeFile::buildCompressPage()
{
    auto *page = new QWidget(this);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(20, 60, 20, 20);
    ImgCompress = new QLabel(page);
    ImgCompress->setObjectName(QStringLiteral("ImgCompress"));
    ImgCompress->setFixedSize(128, 128);
    col->addWidget(ImgCompress, 0, Qt::AlignHCenter);
    LblCompress = new QLabel(page);
    LblCompress->setObjectName(QStringLiteral("LblCompress"));
    LblCompress->setAlignment(Qt::AlignCenter);
    LblCompress->setWordWrap(true);
    LblCompress->setFont(sized(font(), 12, false));
    col->addWidget(LblCompress);
    LblCompressBook = new QLabel(page);
    LblCompressBook->setObjectName(QStringLiteral("LblCompressBook"));
    LblCompressBook->setAlignment(Qt::AlignCenter);
    LblCompressBook->setWordWrap(true);
    col->addWidget(LblCompressBook);
    BtnExecCompress = execButton(page, &TFrqeFile::ExecuteCompress);
    BtnExecCompress->setObjectName(QStringLiteral("BtnExecCompress"));
    col->addWidget(BtnExecCompress, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return page;
}

QWidget *TFrqeFile::buildSavePage()
{
    auto *page = new QWidget(this);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(20, 60, 20, 20);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *source = new QVBoxLayout;
    m_saveSourcePicture = new QLabel(page);
    m_saveSourcePicture->setFixedSize(128, 128);
    source->addWidget(m_saveSourcePicture, 0, Qt::AlignHCenter);
    m_saveSource = new QLabel(page);
    m_saveSource->setWordWrap(true);
    m_saveSource->setFixedWidth(300);
    m_saveSource->setAlignment(Qt::AlignCenter);
    source->addWidget(m_saveSource);
    row->addLayout(source);
    m_saveScroll = new QLabel(page);
    m_saveScroll->setFixedSize(100, 100);
    row->addWidget(m_saveScroll, 0, Qt::AlignTop);
    LblSaveTarget = new QLabel(page);
    LblSaveTarget->setObjectName(QStringLiteral("LblSaveTarget"));
    LblSaveTarget->setWordWrap(true);
    LblSaveTarget->setFixedWidth(300);
    LblSaveTarget->setAlignment(Qt::AlignCenter);
    LblSaveTarget->setStyleSheet(QStringLiteral("color: #666666; border: 1px solid silver; border-radius: 8px; padding: 6px;"));
    row->addWidget(LblSaveTarget, 0, Qt::AlignTop);
    row->addStretch(1);
    col->addLayout(row);
    LblSaveResult = new QLabel(page);
    LblSaveResult->setObjectName(QStringLiteral("LblSaveResult"));
    LblSaveResult->setAlignment(Qt::AlignCenter);
    LblSaveResult->setWordWrap(true);
    LblSaveResult->setFont(sized(font(), 12, false));
    col->addWidget(LblSaveResult);
    BtnExecSaveas = execButton(page, &TFrqeFile::ExecuteSaveas);
    BtnExecSaveas->setObjectName(QStringLiteral("BtnExecSaveas"));
    col->addWidget(BtnExecSaveas, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return page;
}

// ----- pages and the list -------------------------------------------------------------

TFrqeFile::Page TFrqeFile::currentPage() const { return Page(m_pages->currentIndex()); }

// Uses isHidden rather than isVisible, so the answer holds even while this page itself is not
// shown.
bool TFrqeFile::menuButtonVisible(Page page) const { return !m_menuButtons.at(page)->isHidden(); }

// The current-book, compaction and backup buttons appear only once a book has been opened.
void TFrqeFile::showBookButtons(bool visible)
{
    for (Page p : {tabFileInfo, tabCompress, tabSaveas})
        m_menuButtons.at(p)->setVisible(visible);
}

// Always closes the main connection first. With NewStartt it returns to the list, hides the book
// buttons and clears the connection's target; otherwise it returns to the details page only if a
// book had been opened.
void TFrqeFile::DoIniFileFrame(bool NewStartt)
{
    if (m_main)
        m_main->book.cnMain.close();
    if (NewStartt) {
        ShowPage(tabOpen);
        showBookButtons(false);
        if (m_main)
            m_main->book.cnMain.setTarget(QString());
    } else if (menuButtonVisible(tabFileInfo)) {
        ShowPage(tabFileInfo);
    }
}

void TFrqeFile::ShowPage(Page page)
{
    // The timer keeps running only when returning to the compaction page while compaction is
    // running, so that animation continues. Any other change stops it, including a running backup
    // scroll; onSaveReported then shows the result at once because the timer is inactive.
    if (page != tabCompress || !gCompressRunning)
        TmMov->stop();
    m_pages->setCurrentIndex(page);
    m_menuButtons.at(page)->setChecked(true);
    switch (page) {
    case tabOpen:
        LoadBookList();
        break;
    case tabNew:
        // Each visit resets the new-book page: no trade, no caption, size panel and file row
        // hidden, empty name, 5 sizes.
        for (TMhImgButton *b : m_trades)
            b->setChecked(false);
        LblNewCaption->clear();
        m_sizePanel->hide();
        m_fileRow->hide();
        edtFile->clear();
        edtSizes->setValue(5);
        break;
    case tabFileInfo:
        showFileInfo();
        break;
    case tabCompress:
        showCompressPage();
        break;
    case tabSaveas:
        showSavePage();
        break;
    }
}

void TFrqeFile::LoadBookList()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LstFiles->clear();
    DBFileDtls.clear();
    // The open-other item goes in first; each book is then inserted before it.
    LstFiles->addItem(FileBooks::OpenOtherItem);
    IniFile ini(AppIniFile);
    const QStringList books = FileBooks::LoadBookList(ini, GetDataDir());
    for (const QString &path : books)
        addBookItem(path);
    // The hint reads as an action prompt when only the open-other item is listed.
    LblListHint->setText(DBFileDtls.isEmpty() ? QStringLiteral("鼠标双击执行") : QStringLiteral("鼠标双击登录进入"));
    QApplication::restoreOverrideCursor();
}

void TFrqeFile::addBookItem(const QString &path)
{
    auto *item = new QListWidgetItem(path);
    // Keeps the invariant that list row i describes DBFileDtls[i] and the open-other item is the
    // last row.
    LstFiles->insertItem(int(DBFileDtls.size()), item);
    DBFileDtls << FileBooks::DescribeBook(path);
}

void TFrqeFile::SelectBookItem(const QString &path)
{
    // Paths are compared with SameBookPath; with no match the selection is left as it was.
    for (int i = 0; i < DBFileDtls.size(); ++i)
        if (SameBookPath(DBFileDtls.at(i).FileName, path)) {
            LstFiles->setCurrentRow(i);
            return;
        }
}

bool TFrqeFile::offersRestore(int row) const
{
    if (row < 0 || row >= DBFileDtls.size())
        return false;
    const TDBFileDtl &d = DBFileDtls.at(row);
    return d.Exists && d.Damaged && !d.UACBlock;
}

// Row −1 is ignored and the last row asks for another file; a missing, damaged or blocked book
// ignores the double click, its item already saying why.
void TFrqeFile::DoListDoubleClick(int row)
{
    if (row < 0)
        return;
    if (row >= DBFileDtls.size()) {
        askOtherFile();
        return;
    }
    const TDBFileDtl &d = DBFileDtls.at(row);
    if (d.Exists && !d.Damaged && !d.UACBlock)
        openBook(d.FileName);
}

void TFrqeFile::openBook(const QString &path)
{
    // The book buttons and CurDBFile are set before DoOpenDB, whatever DoOpenDB does with the
    // path.
    showBookButtons(true);
    CurDBFile = path;
    if (m_main)
        m_main->DoOpenDB(path, true);  // shows its own error; the page stays
}

void TFrqeFile::askOtherFile()
{
    AddOtherFile(fileDialog(this, QStringLiteral("打开文件"), GetDataDir(), false));
}

void TFrqeFile::AddOtherFile(const QString &path)
{
    // An empty path from a cancelled dialog does nothing; a non-empty refusal from RefuseBookFile
    // is shown and nothing is added.
    if (path.isEmpty())
        return;
    QStringList listed;
    for (const TDBFileDtl &d : std::as_const(DBFileDtls))
        listed << d.FileName;
    const QString refusal = FileBooks::RefuseBookFile(path, listed);
    if (!refusal.isEmpty()) {
        ShowInfoBox(refusal, this);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    IniFile ini(AppIniFile);
    // At MaxBooks the first row and its details are dropped before the new book is added; only the
    // on-screen list and DBFileDtls are trimmed here.
    if (DBFileDtls.size() >= FileBooks::MaxBooks) {
        delete LstFiles->takeItem(0);
        DBFileDtls.removeFirst();
    }
    FileBooks::AddRecentBook(ini, path, FileBooks::BookKey(QDateTime::currentDateTime()));
    addBookItem(path);
    LblListHint->setText(QStringLiteral("鼠标双击登录进入"));
    SelectBookItem(path);
    QApplication::restoreOverrideCursor();
}

// Removes the name from the ini file, the list and DBFileDtls; if books remain the list is
// reloaded from the ini file, otherwise only the hint changes.
void TFrqeFile::RemoveName(int row)
{
    if (row < 0 || row >= DBFileDtls.size())
        return;
    IniFile ini(AppIniFile);
    FileBooks::RemoveRecentBook(ini, DBFileDtls.at(row).FileName);
    delete LstFiles->takeItem(row);
    DBFileDtls.removeAt(row);
    if (!DBFileDtls.isEmpty())
        LoadBookList();
    else
        LblListHint->setText(QStringLiteral("鼠标双击执行"));
}

void TFrqeFile::askRestore(int row)
{
    // The dialog starts in the current book's folder, or in the dialog's default when no book is
    // open.
    const QString folder = CurDBFile.isEmpty() ? QString() : QFileInfo(CurDBFile).absolutePath();
    RestoreData(row, fileDialog(this, QStringLiteral("打开文件"), folder, false));
}

void TFrqeFile::RestoreData(int row, const QString &chosen)
{
    // Proceeds only with a chosen file and a row that is an existing, damaged, reachable book.
    if (chosen.isEmpty() || !offersRestore(row))
        return;
    // The main connection is closed before the book file is replaced.
    if (m_main)
        m_main->book.cnMain.close();
    const QString book = DBFileDtls.at(row).FileName;
    // The callback wraps each candidate path in a blank TDBFileDtl and returns ProbeBookFile's
    // answer for it.
    const RestoreResult r = RestoreBookFile(book, chosen, QDate::currentDate(), [](const QString &file) {
        TDBFileDtl probe;
        probe.FileName = file;
        return FileBooks::ProbeBookFile(probe);
    });
    // SameFile, NotABook and Busy leave the list as it is; Failed logs and reports the error and,
    // like Restored, reloads the list and reselects the book so its new state shows.
    switch (r.outcome) {
    case RestoreOutcome::SameFile:
        return;
    case RestoreOutcome::NotABook:
        ShowInfoBox(QStringLiteral("该文件不是沐禾Tavu备份文件或文件损坏！"), this);
        return;
    case RestoreOutcome::Busy:
        ShowInfoBox(BookBusyText, this);
        return;
    case RestoreOutcome::Failed:
        AppendErrLog(r.error);
        ShowInfoBox(QStringLiteral("恢复数据不成功：%1\n损坏的账本仍在原处：%2").arg(r.error, book), this);
        break;
    case RestoreOutcome::Restored:
        break;
    }
    LoadBookList();
    SelectBookItem(book);
}

// ----- the new-book page ------------------------------------------------------------

void TFrqeFile::ChooseTrade(int trade)
{
    // Checks only the chosen button; the caption shows for trades other than 0, the size panel
    // only for trade 0, and the file row once any trade is chosen.
    for (int i = 0; i < 3; ++i)
        m_trades[i]->setChecked(i == trade);
    LblNewCaption->setText(QString::fromUtf8(kTradeCaptions[trade]));
    LblNewCaption->setVisible(trade != 0);
    m_sizePanel->setVisible(trade == 0);
    m_fileRow->show();
}

void TFrqeFile::askNewFileName()
{
    const QString path = fileDialog(this, QStringLiteral("选择文件保存位置，及为文件命名"), GetDataDir(), true);
    if (!path.isEmpty())
        SetNewFileName(path);
}

void TFrqeFile::SetNewFileName(const QString &path)
{
    // An existing name is refused and the box keeps its previous text.
    if (QFileInfo::exists(path)) {
        ShowInfoBox(kNameTaken, this);
        return;
    }
    edtFile->setText(path);
}

// Returns the last checked index, or −1 when none is checked.
int TFrqeFile::checkedTrade() const
{
    int trade = -1;
    for (int i = 0; i < 3; ++i)
        if (m_trades[i]->isChecked())
            trade = i;
    return trade;
}

void TFrqeFile::ExecuteNew()
{
    const int trade = checkedTrade();
    // Checks run in order: a trade, then a name, then that the name is still free, since the file
    // may have appeared after it was chosen.
    if (trade < 0) {
        ShowInfoBox(QStringLiteral("请选择一个账册类型！"), this);
        return;
    }
    const QString path = edtFile->text();
    if (path.isEmpty()) {
        ShowInfoBox(QStringLiteral("请为新文件设置存放位置及命名！"), this);
        return;
    }
    if (QFileInfo::exists(path)) {
        ShowInfoBox(kNameTaken, this);
        return;
    }
    const TIndustry industry = kTrades[trade];
    // Non-garment books get one size; the spin box's 2–30 range fits in uint8_t.
    const int sizes = industry == TIndustry::Garment ? edtSizes->value() : 1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool made = CreateAccountBook(path, industry, uint8_t(sizes));
    QApplication::restoreOverrideCursor();
    if (!made) {
        ShowInfoBox(QStringLiteral("新账册创建不成功！原因已记录在程序文件夹的“Errlog.txt”文件中。"), this);
        return;
    }
    IniFile ini(AppIniFile);
    FileBooks::AddRecentBook(ini, path, FileBooks::BookKey(QDateTime::currentDateTime()));
    // DoIniFileFrame(true) closes the connection, reloads the list from the ini file and hides the
    // book buttons; then the last book row, before the open-other item, is selected.
    DoIniFileFrame(true);
    if (!DBFileDtls.isEmpty())
        LstFiles->setCurrentRow(int(DBFileDtls.size()) - 1);
    ShowInfoBox(QStringLiteral("文件已经生成，新账册创建成功，您可以登录使用了。"), this);
}

// ----- the current-book page --------------------------------------------------------

void TFrqeFile::showFileInfo()
{
    LblInfoName->setText(FileBooks::BookDisplayName(CurDBFile));
    LblInfoName->setStyleSheet(QStringLiteral("color: black;"));
    // A missing file shows the damaged picture and no details.
    if (!QFileInfo::exists(CurDBFile)) {
        LblInfoDetails->clear();
        m_infoPicture->setPixmap(DamagedPicture());
        return;
    }
    TDBFileDtl d = FileBooks::DescribeBook(CurDBFile);
    const QString details = FileBooks::BookDetailsText(d);
    // Carriage returns become line breaks for the label; the tooltip keeps the text, and the Leave
    // handler reads it back after the hover hint.
    LblInfoDetails->setText(QString(details).replace(u'\r', u'\n'));
    LblInfoDetails->setToolTip(LblInfoDetails->text());
    // As wide as the wider of its two texts, so the centred block keeps still on hover.
    const QFontMetrics fm(LblInfoDetails->font());
    // The minimum width is the wider of the details and the hint, e.g. 240 against 180 gives 240.
    LblInfoDetails->setMinimumWidth(std::max(fm.size(0, LblInfoDetails->text()).width(), fm.size(0, kInfoHint).width()));
    // The open book's industry is used when there is a main window, otherwise the one read from
    // the file.
    m_infoPicture->setPixmap(BookPicture(m_main ? m_main->book.FIndustry : d.Industry));
}

// ----- compaction -----------------------------------------------------------------

void TFrqeFile::showCompressPage()
{
    LblCompressBook->setText(CurDBFile.isEmpty() ? QString()
                                                 : QStringLiteral("账本：") + FileBooks::BookDisplayName(CurDBFile));
    // While compaction runs, only the button is hidden; picture and text are left to the animation
    // and the report.
    if (gCompressRunning) {
        BtnExecCompress->hide();
        return;
    }
    BtnExecCompress->show();
    BtnExecCompress->setEnabled(true);
    const IniFile ini(AppIniFile);
    // A compaction already done today shows the full 36-block frame and its message, otherwise an
    // empty frame.
    const bool today = FileBooks::IsCompactedToday(ini, CurDBFile, QDate::currentDate());
    ImgCompress->setPixmap(DrawCompactFrame(today ? 36 : 0));
    LblCompress->setText(today ? QStringLiteral("今天已经执行过压缩优化操作，您可以执行备份操作了。")
                               : QStringLiteral("压缩优化数据库，可提高数据库运行性能。切忌长期不执行。"));
}

void TFrqeFile::ExecuteCompress()
{
    if (gCompressRunning)
        return;
    BtnExecCompress->hide();
    LblCompress->setText(QStringLiteral("正在整理压缩，请稍候……"));
    // m_compressAnim makes tick draw compaction frames, one every 500 ms, starting from frame 0.
    m_compressAnim = true;
    m_settledStep = 0;
    TmMov->start(500);
    // The count on the main connection, which joins the book for it; closed
    // unless others were found, so the compaction can have the book alone.
    int users = 1;
    bool raised = false;
    if (m_main) {
        DbConnection &cn = m_main->book.cnMain;
        try {
            cn.handle();
            users = CountBookUsers(cn);
        } catch (const DbError &) {
            raised = true;
        }
        if (users <= 1)
            cn.close();
    }
    // The flag is set before the thread starts and cleared by the qApp lambda, even if this page
    // is gone by then.
    gCompressRunning = true;
    TCompressTH *th = TCompressTH::CreateToStart(CurDBFile, users, raised, compressDelayMs);
    // Connected first, so the busy flag is already clear when onCompressReported runs.
    connect(th, &TCompressTH::reported, qApp, [] { gCompressRunning = false; });
    connect(th, &TCompressTH::reported, this, &TFrqeFile::onCompressReported);
}

void TFrqeFile::onCompressReported(const QString &text, bool tidy)
{
    // Widgets update only while the compaction page shows or its animation still runs;
    // maintenanceReported is emitted either way.
    if (currentPage() == tabCompress || m_compressAnim) {
        TmMov->stop();
        m_compressAnim = false;
        LblCompress->setText(text);
        ImgCompress->setPixmap(DrawCompactFrame(tidy ? 36 : 0));
    }
    emit maintenanceReported(text);
}

// ----- backup ---------------------------------------------------------------------

void TFrqeFile::showSavePage()
{
    // Stops the shared timer, so a backup still running loses its scroll and onSaveReported shows
    // the result directly. The button shows only while no backup runs.
    TmMov->stop();
    m_saveSource->setText(FileBooks::BookDisplayName(CurDBFile));
    // Without a main window the Spares picture is used.
    m_saveSourcePicture->setPixmap(BookPicture(m_main ? m_main->book.FIndustry : TIndustry::Spares));
    LblSaveResult->clear();
    LblSaveResult->hide();
    LblSaveTarget->clear();
    LblSaveTarget->hide();
    m_scroll = QPixmap(100, 100);
    m_scroll.fill(Qt::white);
    m_saveScroll->clear();
    m_saveScroll->hide();
    BtnExecSaveas->setVisible(!gSaveRunning);
    BtnExecSaveas->setEnabled(true);
}

void TFrqeFile::ExecuteSaveas()
{
    if (gSaveRunning)
        return;
    BtnExecSaveas->setEnabled(false);
    BtnExecSaveas->hide();
    LblSaveResult->hide();
    // Clearing m_compressAnim hands the shared timer to the backup scroll; a running compaction
    // then updates its page only while that page shows.
    m_compressAnim = false;
    m_saveReported = false;
    m_blankTicks = 0;
    m_scroll = QPixmap(100, 100);
    m_scroll.fill(Qt::white);
    m_saveScroll->show();
    TmMov->start(100);
    gSaveRunning = true;
    TSavebakTH *th = TSavebakTH::CreateToStart(CurDBFile, saveasDelayMs);
    connect(th, &TSavebakTH::reported, qApp, [] { gSaveRunning = false; });
    connect(th, &TSavebakTH::reported, this, [this](const QString &text) { onSaveReported(text); });
}

void TFrqeFile::onSaveReported(const QString &text)
{
    // The text is kept for tick, which shows it once the scroll has rolled blank.
    m_saveText = text;
    m_saveReported = true;
    BtnExecSaveas->setEnabled(true);  // hidden until the page shows again
    // With the timer stopped or another page showing the result appears at once; otherwise tick
    // shows it after the blank ticks.
    if (!TmMov->isActive() || currentPage() != tabSaveas) {
        LblSaveResult->setText(text);
        LblSaveResult->show();
    }
    emit maintenanceReported(text);
}

// Each call shifts the old picture down one text line and, while copying, draws a new top line of
// random light-grey 0s and 1s; with copying false the top line stays blank.
void TFrqeFile::drawSaveScroll(bool copying)
{
    QFont f = font();
    f.setPixelSize(15);
    const int lineH = QFontMetrics(f).height();
    QPixmap next(100, 100);
    next.fill(Qt::white);
    QPainter p(&next);
    p.drawPixmap(0, lineH, m_scroll);
    if (copying) {
        p.setFont(f);
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        // Enough digits to overrun the width: with an 8-pixel digit, 100 / 8 + 2 = 14.
        const int n = 100 / QFontMetrics(f).horizontalAdvance(u'0') + 2;
        QString digits;
        for (int i = 0; i < n; ++i)
            digits += QRandomGenerator::global()->bounded(2) ? u'1' : u'0';
        p.drawText(QRect(0, 0, 100, lineH), Qt::AlignLeft | Qt::AlignVCenter, digits);
    }
    p.end();
    m_scroll = next;
    m_saveScroll->setPixmap(m_scroll);
}

void TFrqeFile::tick()
{
    if (m_compressAnim) {
        // Eight frames 500 ms apart: settled rises by 6 up to 36, holds one extra frame, then
        // restarts at 0.
        static const int steps[] = {0, 6, 12, 18, 24, 30, 36, 36};
        ImgCompress->setPixmap(DrawCompactFrame(steps[m_settledStep]));
        m_settledStep = (m_settledStep + 1) % 8;
        return;
    }
    // After the report each tick counts a blank line: at the fifth the target label appears, once,
    // since it must still be hidden; at the sixth the timer stops and the result shows.
    drawSaveScroll(!m_saveReported);
    if (m_saveReported)
        ++m_blankTicks;
    if (m_blankTicks >= 5 && LblSaveTarget->isHidden()) {
        const QString name = FileBooks::BookDisplayName(CurDBFile) + QStringLiteral(".BAK");
        // Shrunk a point at a time until the name fits the box.
        QFont f = sized(font(), 12, false);
        // Shrinks from 12 points toward 6, one point at a time, until the name fits the box less
        // 10 pixels of padding.
        while (f.pointSize() > 6 && QFontMetrics(f).horizontalAdvance(name) > LblSaveTarget->width() - 10)
            f.setPointSize(f.pointSize() - 1);
        LblSaveTarget->setFont(f);
        LblSaveTarget->setText(name + QStringLiteral("\n（原账册复制件）"));
        LblSaveTarget->show();
    }
    if (m_blankTicks > 5) {
        TmMov->stop();
        LblSaveResult->setText(m_saveText);
        LblSaveResult->show();
    }
}

// ----- events -----------------------------------------------------------------------

bool TFrqeFile::eventFilter(QObject *watched, QEvent *event)
{
    // A press or double click on the viewport sets m_listPressed and a release clears it;
    // returning false lets the list still handle every event.
    if (LstFiles && watched == LstFiles->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_listPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_listPressed = false;
        return false;
    }
    if (watched == edtFile) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            // A printable key opens the save dialog; every key press, printable or not, is
            // swallowed.
            if (!key->text().isEmpty() && key->text().at(0).isPrint())
                guardAction(this, [&] { askNewFileName(); });
            return true;  // the box takes no typing
        }
        case QEvent::MouseButtonDblClick:
            guardAction(this, [&] { askNewFileName(); });
            return true;
        case QEvent::MouseButtonPress:
            // A right press also opens the dialog; other presses fall through to normal handling.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
                guardAction(this, [&] { askNewFileName(); });
                return true;
            }
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (watched != m_trades[i])
            continue;
        // Entering a button shows its caption, except over a checked first button, where the size
        // panel shows instead.
        if (event->type() == QEvent::Enter && !(i == 0 && m_trades[0]->isChecked())) {
            LblNewCaption->setText(QString::fromUtf8(kTradeCaptions[i]));
            LblNewCaption->show();
        } else if (event->type() == QEvent::Leave && !m_trades[i]->isChecked()) {
            const int down = checkedTrade();
            if (down > 0)
                LblNewCaption->setText(QString::fromUtf8(kTradeCaptions[down]));
            else
                LblNewCaption->setVisible(false);
        }
    }
    // While hovered both labels turn blue and the details show the hint; on Leave they return to
    // black and grey, and the details come back from the tooltip.
    if (watched == LblInfoName || watched == LblInfoDetails) {
        if (event->type() == QEvent::Enter) {
            LblInfoName->setStyleSheet(QStringLiteral("color: #0081AC;"));
            LblInfoDetails->setStyleSheet(QStringLiteral("color: #0099CC;"));
            LblInfoDetails->setText(kInfoHint);
        } else if (event->type() == QEvent::Leave) {
            LblInfoName->setStyleSheet(QStringLiteral("color: black;"));
            LblInfoDetails->setStyleSheet(QStringLiteral("color: grey;"));
            LblInfoDetails->setText(LblInfoDetails->toolTip());
        }
    }
    // Reopens the current book and consumes the double click.
    if (watched == m_infoPicture && event->type() == QEvent::MouseButtonDblClick) {
        guardAction(this, [&] {
            if (m_main)
                m_main->DoOpenDB(CurDBFile, true);
        });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrqeFile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutList();
}

void TFrqeFile::layoutList()
{
    // Returns until the list and its page exist.
    if (!LstFiles || !LstFiles->parentWidget())
        return;
    const int w = width();
    // The margin follows the page width: under 900 it is 30, under 1050 it is 50, else 80. The
    // left margin is margin + 8 − hint width, at least 8: at width 1000 that is 50 + 8 − 20 = 38.
    const int margin = w < 900 ? 30 : w < 1050 ? 50 : 80;
    if (auto *row = qobject_cast<QHBoxLayout *>(LstFiles->parentWidget()->layout()))
        row->setContentsMargins(margin + 8 - LblListHint->width() > 0 ? margin + 8 - LblListHint->width() : 8, 20,
                                margin, 20);
}
