#pragma once
// Loading, saving and deleting the goods bills of one kind (purchase, transfer,
// sales), without widgets. The head travels as a value; the body is the
// window's dataset. A save is one transaction: the goods it registers, the
// head, the rows. An edited bill's head is written only over the head that was
// loaded, and its rows only over the rows that were read, so a bill another
// computer changed or deleted meanwhile is refused instead of overwritten.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class Dataset;
class QWidget;
class TBookState;

// The head columns a goods bill writes; texts keep a stored NULL as a null QString.
struct TBillHead {
    int billID = 0;   // 0: no bill shown
    QDate dateD;      // null: no date
    QString proof, stype, staff, stock, trader, remark;

    bool operator==(const TBillHead &) const = default;
};

class TAncDatCargoStore {
public:
    // `tdBody` has its persistent fields (MakeCargoBodyFields) and lives as long as the store.
    TAncDatCargoStore(TBookState &book, const QString &billCode, Dataset &tdBody);

    TBookState &book() const { return m_book; }
    const QString &billCode() const { return m_code; }
    // The head shown: as loaded, as taken for a new bill, or as last saved.
    const TBillHead &shownHead() const { return m_shown; }
    int shownBillID() const { return m_shown.billID; }

    // --- what the window supplies ------------------------------------------
    // Shows a head (number, date, reference, the four combos, remark).
    std::function<void(const TBillHead &)> ShowHead;
    // After each opening of the body: the body's change handlers bound, the
    // stock list closed, the attachment pages folded, the price rights applied.
    std::function<void()> AfterBodyOpened;
    // After a save: the attachment pages folded.
    std::function<void()> FoldAttPages;
    // The purchase bill's option "保存后检查登记新货号".
    std::function<bool()> RegCargoWhenSave;
    QWidget *owner = nullptr;   // of the message boxes

    // --- the slots ---------------------------------------------------------
    // The empty head: no number, no date (today's behind it), nothing chosen.
    TBillHead DoClearHead() const;
    // Shows bill ABillID (the empty head and body when below 1 or not stored);
    // the body may change only with the right to edit quantities or prices.
    void DoLoadBill(int ABillID);
    // A new, empty bill with the next number; with no goods registered the
    // message and a silent stop, no number taken.
    void DoNewBill();
    // Deletes the shown bill (the purchase bill's stock-taking counts too) in
    // one transaction, then shows the empty head. A failure is shown and keeps
    // the bill shown with nothing deleted: false.
    bool DoDeleteBill();
    // Writes the shown bill, with `head` as the window shows it. Throws DbError
    // (nothing written, the body's changes still pending) or StopSilently (the
    // registration refused).
    void DoSaveNewBill(const TBillHead &head);
    void DoSaveEditedBill(const TBillHead &head);
    // `newBill`: the number is given back when still the latest; then the empty head.
    void DoCancelNewBill(bool newBill);
    void DoReloadBill();

    // The goods codes of the body that the goods list lacks, once each
    // (without regard to case), when the purchase bill's option asks; the
    // question when there are any; No stops silently.
    QStringList DoRegNewCargoes();
    // Garment books: tells of the first row whose goods have no size series.
    void DoWarnUnregCargo();

private:
    void save(const TBillHead &head, bool newBill);
    void openBody(int billID, bool editable);
    bool canEdit() const;
    // Inside the save's transaction: the codes not in tCargo by now; how many were inserted.
    int registerCargoes(const QStringList &codes);
    void insertHead(const TBillHead &head);
    void updateHead(const TBillHead &head);

    TBookState &m_book;
    QString m_code;
    Dataset &m_body;
    TBillHead m_shown;
    bool m_loadedFromBook = false;   // m_shown is a stored head (the original of an edit)
    QVariant m_storedDate;           // its dateD as read, for the match
};
