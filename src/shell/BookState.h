#pragma once
// The state of the open book that every window reads: the connection, the
// lookup datasets, the book's settings and captions, the user and his rights,
// the book summary. Owned by the main window; tests build it without one.
// Opening a book fills it; until then it holds the values of "no book".
#include "BookJobs.h"
#include "Dataset.h"
#include "DbConnection.h"
#include "TavuConsts.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class TBookState {
public:
    TBookState();
    ~TBookState();
    TBookState(const TBookState &) = delete;
    TBookState &operator=(const TBookState &) = delete;

    // Back to "no book": summary counts zero, latest dates none, colour reset.
    void ResetSummary();

    enum class OpenResult { Opened, LoginCancelled };
    // Opens the book file: connection, settings folder, trade and captions,
    // goods-code width, upgrade, quick-search column and its job, options,
    // counters, lookups, barcode rules and, when needVerify, the summary and the
    // login. A failure (DbError) leaves no book open: the state is back to
    // "no book" and the error reaches the caller.
    OpenResult DoOpenDB(const QString &SFromDBFile, bool NeedVerify);
    // Closes the book: jobs stopped, connection closed, summary reset.
    void DoCloseDB();
    void RefreshOptions();
    void DoFixMaxIDs();
    void DoFixCargoWords();
    void RefreshBarcodeSet();
    // Every right granted: single-user books and the administrator.
    void GrantAllRights();
    void RevokeAllRights();
    // The summary of one bill kind (index in BillCodes): its count and latest date.
    void ReadBillSummary(int k);
    // The quick-search job on the open book (goods register).
    void StartPyCodeCheck(bool showDialogg);
    bool isOpen() const { return FBookId != 0; }

    // Reads the goods-code width setting: a whole number within 20..100, else 20.
    static uint8_t CargoLenSetting(const QVariant &stored);
    static constexpr int MinCargoLen = 20, MaxCargoLen = 100;
    // The goods-code columns of the goods register and the bill rows made
    // `width` wide, inside the caller's transaction. Throws DbError.
    static void WidenCargoColumns(DbConnection &conn, int width);
    // Display format of a number of decimals.
    static QString DotsFormat(int dots);
    // A book on another computer: "\\" or "//" in front, or a file on a network file system.
    static bool IsNetworkBook(const QString &path);
    static QString WelcomeHint(const QString &path);

    // Filled by the program: the login of a multi-user book (false = cancelled;
    // it sets the user and his rights), and the rewrite of the goods word in one
    // print-layout file (printing code). Without a login a book with users is refused.
    std::function<bool(TBookState &)> Login;
    std::function<void(TBookState &, const QString &file)> FixRptCargoWord;

    // Identity of the open book (0 = none): a job's result for another book is ignored.
    quint64 FBookId = 0;
    TBookJobs jobs;
    // Called on the UI thread when a job's result for the open book arrives.
    std::function<void(const QString &text)> ShowJobMessage;

    DbConnection cnMain;
    Dataset tdTemp{&cnMain};
    Dataset tdCargo{&cnMain};
    Dataset tdSize{&cnMain};
    Dataset tdSPBarcode{&cnMain};
    Dataset tdNeter{&cnMain};
    Dataset tdStype{&cnMain};
    Dataset tdStaff{&cnMain};
    Dataset tdBanker{&cnMain};
    Dataset tdValues{&cnMain};
    Dataset tdVIP{&cnMain};
    // The print-layout records of one layout file (fields made by the printing code).
    Dataset tdPrint;

    TIndustry FIndustry = TIndustry::Garment;
    uint8_t FCargoLen = 20;
    QString FLoginer;
    // The book has users (its users table): the rights then come from a login,
    // and none is granted without one. True while an open has not yet told.
    bool FMultiUserBook = false;
    // Whether the user logged in with a password (the typed text is not kept).
    bool FHasPassword = false;
    bool FAdminn = false;
    std::array<std::array<bool, 5>, BillCount> RightB{};
    std::array<std::array<bool, 4>, QueryCount> RightQ{};
    bool FRightCargoRead = false, FRightCargoEdit = false, FRightNeterRead = false, FRightNeterEdit = false,
         FRightNewPriceRead = false, FRightlotPriceRead = false, FRightVipRead = false, FRightVipEdit = false;
    int FSizes = 0;
    uint8_t FPriceDots = 2;
    uint8_t FMoneyDots = 2;
    std::array<QString, 6> FAttrs;
    std::array<QString, 6> FVipAttrs;
    bool FUseCargoPY = false, FUseSetPrice = false, FUsePricePop = false;
    QString FColNameCargo, FColNameCgName, FCargoOral;
    QString FPriceFormat, FMoneyFormat;
    int FExImageW = 0;
    std::array<int, BillCount> FBillCounts{};
    std::array<QDateTime, BillCount> FBillLasts;
    QColor FBillInfoColor;
    QDateTime FNeterUpdateTime;
    bool FNetworkBook = false;

private:
    void openBook(const QString &path, bool needVerify, bool &cancelled);
    void readCargoLen();
    void readSizes();
    void addPyCodeColumn();
    void openLookups();
    void readSummary();
    void setAllRights(bool granted);
    bool m_pyCodeJobPending = false;
};
