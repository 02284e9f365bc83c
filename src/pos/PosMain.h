#pragma once
// TFrmPosMain: the till of a shop, opened modally on one saved sales bill. On
// the left the shelf (the kept stock of the bill's place at the bill's date,
// read off the UI thread), on the right the cart. The logic is in PosMainShelf
// and PosMainCart; this window lays them out and dispatches the keys.
#include "PosMainCart.h"
#include "PosMainShelf.h"
#include "PosMainTicket.h"

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QThread;
class QWidget;
class TBookState;
class TFrmModPrintInOption;
class TMhDBGrid;
class TPosMainVip;
class TPosTillDialogs;
class TQGridEx;

class TFrmPosMain : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPosMain(TBookState &book, QWidget *owner = nullptr);
    ~TFrmPosMain() override;

    // Set by the opener before showing.
    int FPosBillID = 0;
    QLabel *LblDateD = nullptr;   // the bill date, "yyyy-MM-dd"
    QLabel *LblStock = nullptr;   // the sales place

    // Filled by the parts that come with checkout, members and the ticket
    // settings; an item whose hook is empty stays disabled.
    TPosDialogs *dialogs = nullptr;
    std::function<void(TFrmPosMain &)> DoCheckout;
    std::function<void(TFrmPosMain &)> ShowTicketSettings;
    std::function<void(TFrmPosMain &)> OpenCashDrawer;
    // Told when the cart is emptied, so the members' part can reset.
    std::function<void(TFrmPosMain &)> OnClearCart;

    // Members: the discount was applied to the current cart; the member field's panel.
    bool FDiscountedd = false;
    TPosMainVip *vip() const { return m_vip; }
    TPosTillDialogs *tillDialogs() const { return m_dialogs.get(); }

    Dataset &tdStock() { return m_tdStock; }
    TPosCart &cart() { return m_cart; }
    TQGridEx *GrdStock = nullptr;
    TMhDBGrid *GrdPos = nullptr;
    QLineEdit *EdtVip = nullptr;
    QLineEdit *EdtBarcode = nullptr;
    TPosShelfFilter shelfFilter;

    // Reads the shelf of the place; the window shows once it is there.
    void DoOpenShelf(const QString &place);
    // Open and read: while the reader fills it, the shelf belongs to the reader.
    bool ShelfOpen() const { return !m_reader && m_tdStock.Active(); }
    bool ShelfReading() const { return m_reader != nullptr; }
    void DoAddShelfItem(bool add);
    bool DoFindCartRow(const QString &cargo, const QString &lotText, int sizeIndex)
    {
        return m_cart.DoFindCartRow(cargo, lotText, sizeIndex);
    }
    // "取消 F9": the cart emptied.
    void DoClearCart();
    // A typed character on the shelf grid.
    void EvtGrdStockOnKeyPress(QChar &key);
    // The barcode field's Enter.
    void EdtBarcodeKeyPress();
    void FindByName();
    void ReturnNotOnShelf();
    void CheckShowHiddenColumns();
    void DeleteCartRow();
    // The size titles of the current shelf row.
    void RetitleSizes();

    // The option items by name (popUseVip ... PopOptAttr6) and the tool items by caption.
    QAction *option(const QString &name) const;
    QAction *tool(const QString &caption) const;
    QMenu *optionMenu() const { return PopOption; }
    QMenu *toolMenu() const { return PopTool; }
    QMenu *cartMenu() const { return PopCart; }
    QWidget *scanStrip() const { return PnlScan; }
    // The empty-shelf notice was asked for since the last look.
    bool takeEmptyShelfNotice();

    // [POS] of "MhQeSet.ini": column widths and option checks.
    void LoadSettings();
    void SaveSettings();

    void DoLayoutForm();

    // ---- checkout and the receipt ticket
    // The ticket keys of [POS], read when the window is made and after the
    // ticket settings are saved.
    TTicketSettings ticket;
    void LoadTicketSettings();
    TFrmModPrintInOption *FrmPrintInOption = nullptr;
    // The checkout dialog's answer (FrmPrintInOption unless a test answers).
    std::function<bool(const QString &due, TCheckoutChoice &choice, QString &remark)> AskCheckout;
    // Where the wide ticket draws (the current printer unless a test records it).
    PrintCanvasMaker ticketCanvas;
    // "确定 F8": the DoCheckout hook.
    TCheckoutResult BtnOKClick();
    TTicketOutcome PrintTicket(const QString &remark);
    // "弹出钱箱".
    void PopCashDrawer();

signals:
    void shelfOpened();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildMenus();
    void buildShelfGrid();
    void buildCartGrid();
    void shelfRead(bool ok, const QString &error);
    void setCartGrid();
    void fitCartColumns();
    void updateMenus();
    void optionToggled(QAction *item);
    void applyAttrColumns();
    void setFilterCaption();
    void showEmptyShelf();
    QString filterField() const;
    void stopReader();
    QString iniPath() const;
    int defaultColumnWidth(int col) const;
    void installCheckout();

    TBookState &m_book;
    Dataset m_tdStock;
    TPosCart m_cart;
    QWidget *PnlTop = nullptr;
    QWidget *PnlShelf = nullptr;
    QWidget *PnlCart = nullptr;
    QWidget *PnlScan = nullptr;
    QWidget *PnlVipField = nullptr;
    QWidget *PnlBarcodeField = nullptr;
    QWidget *PnlVip = nullptr;
    QLabel *LblShelf = nullptr;
    QLabel *LblCart = nullptr;
    QPushButton *BtnTool = nullptr;
    QPushButton *BtnOption = nullptr;
    QPushButton *BtnBack = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;
    QMenu *PopTool = nullptr;
    QMenu *PopOption = nullptr;
    QMenu *PopCart = nullptr;
    QAction *PopOptAttrDiv = nullptr;
    QList<QAction *> m_options;
    bool m_shown = false;
    bool m_emptyNotice = false;
    QPointer<QProgressDialog> m_progress;
    QThread *m_reader = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::unique_ptr<DbConnection> m_shelfConn;
    TPosMainVip *m_vip = nullptr;
    std::unique_ptr<TPosTillDialogs> m_dialogs;
};

// The till on a saved sales bill, modal, freed after it closes: the target of
// the sales bill's RunPointOfSale.
void RunPointOfSale(TBookState &book, QWidget *owner, int billID, const QDate &dateD, const QString &place);
