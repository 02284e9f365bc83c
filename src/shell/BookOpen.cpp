// Opening and closing the book: the members of TBookState that build and drop
// the open book's state.
#include "BookState.h"

#include "DbDdl.h"
#include "DbTransaction.h"
#include "IniFile.h"
#include "TavuBarcodeScan.h"
#include "TavuBasePyCode.h"
#include "TavuBook.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"
#include "WinColor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sys/vfs.h>

namespace {

// The tables whose cargo column width follows the book's cargo length setting.
const QStringList kCargoTables = {QStringLiteral("tCargo"), QStringLiteral("JHDdtl"), QStringLiteral("DBDdtl"),
                                  QStringLiteral("XSDdtl")};

// The counter is pre-incremented from 0, so an identity is never 0. FBookId uses 0 to mean that no
// book is open.
quint64 nextBookId()
{
    static quint64 last = 0;
    return ++last;
}

QDateTime noBillDate()
{
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0));
}

// Accepts a date-time, a date, or text in either of two formats. Anything else becomes the no-bill
// date, so the summary always holds a date.
QDateTime storedDate(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime();
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate().startOfDay();
    const QString text = v.toString();
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).startOfDay();
    return t.isValid() ? t : noBillDate();
}

// For example, " 3 " gives 3, while an empty or non-numeric text gives def.
int wholeNumber(const QString &text, int def)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : def;
}

}  // namespace

// No transaction is opened here. readCargoLen wraps the four changes in one.
void TBookState::WidenCargoColumns(DbConnection &conn, int width)
{
    for (const QString &table : kCargoTables)
        DbDdl::alterTextWidth(conn, table, QStringLiteral("cargo"), width);
}

// Text that is not a whole number counts as MinCargoLen, and every result is bounded to
// MinCargoLen..MaxCargoLen.
uint8_t TBookState::CargoLenSetting(const QVariant &stored)
{
    bool ok = false;
    const int n = stored.toString().trimmed().toInt(&ok);
    return uint8_t(qBound(MinCargoLen, ok ? n : MinCargoLen, MaxCargoLen));
}

// A negative count gives "0", and any count above 3 gives four decimals: 6 gives "0.0000".
QString TBookState::DotsFormat(int dots)
{
    switch (dots) {
    case 0: return QStringLiteral("0");
    case 1: return QStringLiteral("0.0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("0.000");
    default: return dots < 0 ? QStringLiteral("0") : QStringLiteral("0.0000");
    }
}

// Paths that begin with two slashes of either kind count as network paths. Any other path is
// judged by the file system of its folder, and a failing statfs counts as local.
bool TBookState::IsNetworkBook(const QString &path)
{
    if (path.startsWith(QStringLiteral("\\\\")) || path.startsWith(QStringLiteral("//")))
        return true;
    // A share mounted into the tree is a network book too.
    struct statfs fs {};
    const QByteArray native = QFile::encodeName(QFileInfo(path).absolutePath());
    if (statfs(native.constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
        return true;
    default:
        return false;
    }
}

// For a network book only the file name is shown, after backslashes become slashes: "x\y\book.db"
// shows "book.db".
QString TBookState::WelcomeHint(const QString &path)
{
    if (IsNetworkBook(path)) {
        QString name = path;
        name.replace(u'\\', u'/');
        return QStringLiteral("您已经登录进入网络文件%1，祝您使用愉快！").arg(name.section(u'/', -1));
    }
    return QStringLiteral("您已经登录进入%1，祝您使用愉快！").arg(path);
}

// FAdminn is left alone here: RevokeAllRights clears it, and GrantAllRights leaves it to the
// caller.
void TBookState::setAllRights(bool granted)
{
    for (auto &row : RightB)
        row.fill(granted);
    for (auto &row : RightQ)
        row.fill(granted);
    FRightCargoRead = FRightCargoEdit = FRightNeterRead = FRightNeterEdit = FRightNewPriceRead =
        FRightlotPriceRead = FRightVipRead = FRightVipEdit = granted;
}

void TBookState::GrantAllRights()
{
    setAllRights(true);
}

void TBookState::RevokeAllRights()
{
    setAllRights(false);
    FAdminn = false;
}

// On any exception the partly opened book is closed, all rights and the login are cleared, and the
// exception is rethrown. A cancelled login still returns with the connection open but with no
// rights.
TBookState::OpenResult TBookState::DoOpenDB(const QString &SFromDBFile, bool NeedVerify)
{
    bool cancelled = false;
    try {
        openBook(SFromDBFile, NeedVerify, cancelled);
    } catch (...) {
        // No half-open book: what was built so far goes.
        DoCloseDB();
        RevokeAllRights();
        FLoginer.clear();
        FHasPassword = false;
        throw;
    }
    return cancelled ? OpenResult::LoginCancelled : OpenResult::Opened;
}

void TBookState::openBook(const QString &path, bool needVerify, bool &cancelled)
{
    // Jobs of the previous book end first: their connections must not outlive it.
    jobs.stopAll();
    // FBookId goes to 0 before anything else, so results from jobs of the previous book are
    // ignored from here on.
    CurDBFile = path;
    FNetworkBook = IsNetworkBook(path);
    if (cnMain.isOpen())
        cnMain.close();
    FBookId = 0;
    // Until the login has run, nothing is granted.
    RevokeAllRights();
    FMultiUserBook = true;
    JetConnString(CurDBFile).applyTo(cnMain);  // opened by the first query

    // Each book gets its own settings folder under AppDir, named from PyCode of its file name.
    DBSetDir = AppDir + QStringLiteral("SETOF") + PyCode(QFileInfo(CurDBFile).fileName(), false);
    QDir().mkdir(DBSetDir);
    DBSetIni = DBSetDir + QStringLiteral("/DBSet.ini");

    FIndustry = ParseIndustry(
        cnMain.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString());
    if (FIndustry == TIndustry::Garment) {
        FColNameCargo = QStringLiteral("货号");
        FColNameCgName = QStringLiteral("品名");
        FCargoOral = QStringLiteral("货品");
    } else {
        FColNameCargo = QStringLiteral("商品");
        FColNameCgName = QStringLiteral("规格说明");
        FCargoOral = QStringLiteral("商品");
    }
    // The cargo length and the size count are read before UpgradeBook, which receives FSizes.
    readCargoLen();
    readSizes();
    UpgradeBook(FIndustry, FSizes, cnMain);
    UpgradeDesktopRights(cnMain);
    addPyCodeColumn();
    RefreshOptions();
    DoFixMaxIDs();
    openLookups();
    if (FIndustry == TIndustry::Garment)
        RefreshBarcodeSet();
    FNeterUpdateTime = QDateTime::currentDateTime();
    // The identity is set only after the lookups are open. The pending job is started after it,
    // since the job is tagged with FBookId.
    FBookId = nextBookId();
    if (m_pyCodeJobPending) {
        m_pyCodeJobPending = false;
        StartPyCodeCheck(false);
    }
    const bool withUsers = TableExists(QStringLiteral("sysDesktopLoginer"), cnMain);
    // An open without verification skips the bill summary and the login and grants everything,
    // with administrator status.
    if (!needVerify) {
        FMultiUserBook = withUsers;
        // A reopen by the same user after a schema change.
        GrantAllRights();
        FAdminn = true;
        return;
    }
    readSummary();
    if (withUsers) {
        // A book with users and no login callback is refused. DoOpenDB then closes it again.
        if (!Login)
            throw DbError(DbError::CannotOpen, QStringLiteral("该账册设有登录用户，本程序暂不能登录，无法打开！"));
        if (!Login(*this)) {
            RevokeAllRights();
            cancelled = true;
        }
        return;
    }
    // A book without a user table is single-user, and its user is the administrator.
    FMultiUserBook = false;
    FLoginer.clear();
    FHasPassword = false;
    FAdminn = true;
    GrantAllRights();
}

// The stored setting is compared with the actual width of tCargo.cargo. A wider column raises the
// setting: setting 20 with column 24 gives 24, capped at MaxCargoLen.
void TBookState::readCargoLen()
{
    FCargoLen = CargoLenSetting(
        cnMain.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='strlenOfCargo'")));
    int present = 0;
    {
        DbStatement st(cnMain, QStringLiteral("SELECT cargo FROM tCargo"));
        present = st.column(0).width;
    }
    if (present == FCargoLen)
        return;
    if (present > FCargoLen) {
        // Widen only: a narrower column would refuse the codes already stored.
        FCargoLen = uint8_t(qMin(present, MaxCargoLen));
        return;
    }
    // A narrower column is widened in all four tables in one transaction. If that fails, the error
    // is logged and the setting falls back to the present width.
    try {
        DbTransaction trans(cnMain);
        WidenCargoColumns(cnMain, FCargoLen);
        trans.commit();
    } catch (const DbError &e) {
        AppendErrLog(e.logText());
        FCargoLen = uint8_t(qBound(MinCargoLen, present, MaxCargoLen));
    }
}

void TBookState::readSizes()
{
    if (FIndustry != TIndustry::Garment)
        return;
    // "0=1" reads the column list without any rows.
    DbStatement st(cnMain, QStringLiteral("SELECT * FROM sysSizeType WHERE 0=1"));
    const int c = st.columnCount();
    bool hasRegExp = false;
    for (int i = 0; i < c; ++i)
        hasRegExp = hasRegExp || st.column(i).name.compare(QStringLiteral("regExp"), Qt::CaseInsensitive) == 0;
    // Besides the size name and code pairs there are 8 fixed columns, or 9 with regExp. With
    // regExp, 29 columns give (29-9)/2 = 10 sizes.
    FSizes = hasRegExp ? (c - 9) / 2 : (c - 8) / 2;
}

// Either way, a pending fill job is noted here and started only once the book has its identity. An
// existing column is resumed only when some goods still lack a code.
void TBookState::addPyCodeColumn()
{
    if (FieldExists(QStringLiteral("tCargo"), QStringLiteral("pyCode"), cnMain)) {
        DbDdl::alterTextWidth(cnMain, QStringLiteral("tCargo"), QStringLiteral("pyCode"), 50);
        // A job stopped by a close (or the end of the program) goes on.
        m_pyCodeJobPending = cnMain.scalar(QStringLiteral("SELECT 1 FROM tCargo WHERE pyCode IS NULL LIMIT 1")).isValid();
        return;
    }
    DbDdl::addColumns(cnMain, QStringLiteral("tCargo"), {{QStringLiteral("pyCode"), QStringLiteral("NVARCHAR(50)"), {}}});
    if (FIndustry != TIndustry::Garment)
        DoFixCargoWords();
    // The job starts once the book is open (it needs the book's identity).
    m_pyCodeJobPending = true;
}

void TBookState::RefreshOptions()
{
    // In LIKE the underscore matches any one character, so "attr_Name" matches names with one
    // character in that place. The first six in name order are taken, and the rest of the six stay
    // empty.
    auto sixValues = [this](const QString &pattern, std::array<QString, 6> &into) {
        into.fill(QString());
        DbStatement st(cnMain, QStringLiteral("SELECT vlName, sysValue FROM sysRunValues WHERE vlName LIKE '%1' "
                                              "ORDER BY vlName")
                                   .arg(pattern));
        for (size_t i = 0; i < into.size() && st.next(); ++i)
            into[i] = st.value(1).toString();
    };
    sixValues(QStringLiteral("attr_Name"), FAttrs);
    sixValues(QStringLiteral("attrVip_Name"), FVipAttrs);
    QHash<QString, QString> values;
    {
        DbStatement st(cnMain, QStringLiteral("SELECT vlName, sysValue FROM sysRunValues ORDER BY vlName"));
        while (st.next())
            values.insert(st.value(0).toString().toLower(), st.value(1).toString());
    }
    auto value = [&](const char *name) { return values.value(QString::fromLatin1(name).toLower()); };
    const QString yes = QStringLiteral("是");
    // A missing or non-numeric option takes its default, 2 for the decimals and 60 for the image
    // width. A flag is on only when its value is exactly "是".
    FPriceDots = uint8_t(qBound(0, wholeNumber(value("dotsOfPrice"), 2), 255));
    FMoneyDots = uint8_t(qBound(0, wholeNumber(value("dotsOfMoney"), 2), 255));
    FUseSetPrice = value("useSetPrice") == yes;
    FUseCargoPY = value("useCargoPY") == yes;
    FUsePricePop = value("usePricePop") == yes;
    FExImageW = wholeNumber(value("exportImageWidth"), 60);
    FPriceFormat = DotsFormat(FPriceDots);
    FMoneyFormat = DotsFormat(FMoneyDots);
}

// Counters are only raised, never lowered: maxID 100 with a highest billID of 120 becomes 120. An
// empty bill table gives NULL and is skipped.
void TBookState::DoFixMaxIDs()
{
    QList<std::pair<QString, qint64>> counters;
    {
        DbStatement st(cnMain, QStringLiteral("SELECT billName, maxID FROM sysMaxID ORDER BY billName"));
        while (st.next())
            counters.append({st.value(0).toString(), st.value(1).toLongLong()});
    }
    for (const auto &[bill, maxID] : counters) {
        // Only the program's own bill tables: the name is spliced into the statement.
        if (std::find(BillCodes.begin(), BillCodes.end(), bill) == BillCodes.end())
            continue;
        const QVariant top = cnMain.scalar(QStringLiteral("SELECT MAX(billID) FROM %1").arg(bill));
        if (top.isNull() || top.toLongLong() <= maxID)
            continue;
        cnMain.execute(QStringLiteral("UPDATE sysMaxID SET maxID=:maxID WHERE billName=:bill"),
                       {{QStringLiteral(":maxID"), top.toLongLong()}, {QStringLiteral(":bill"), bill}});
    }
}

// In the POS section of the program's ini file, "[货品]" is replaced by "[商品]". The file is saved
// only when some value changed.
void TBookState::DoFixCargoWords()
{
    if (QFileInfo::exists(AppIniFile)) {
        IniFile ini(AppIniFile);
        if (ini.load()) {
            bool changed = false;
            const QString pos = QStringLiteral("POS");
            for (const QString &key : ini.keys(pos)) {
                QString v = ini.readString(pos, key);
                if (!v.contains(QStringLiteral("[货品]")))
                    continue;
                ini.writeString(pos, key, v.replace(QStringLiteral("[货品]"), QStringLiteral("[商品]")));
                changed = true;
            }
            if (changed)
                ini.save();
        }
    }
    // Report files are rewritten only when the FixRptCargoWord callback is set, and only those
    // that exist in the book's settings folder.
    if (!FixRptCargoWord)
        return;
    for (const char *name : {"JHD.rpt", "DBD.rpt", "XSD.rpt", "POS.rpt"}) {
        const QString file = DBSetDir + u'/' + QString::fromLatin1(name);
        if (QFileInfo::exists(file))
            FixRptCargoWord(*this, file);
    }
}

void TBookState::openLookups()
{
    // Each lookup is closed first, so a book can be reopened over datasets that are still open.
    auto open = [](Dataset &ds, const QString &sql) {
        ds.Close();
        ds.setLockType(LockType::ReadOnly);
        ds.Open(sql);
    };
    if (FIndustry == TIndustry::Garment) {
        open(tdSize, QStringLiteral("SELECT * FROM sysSizeType ORDER BY sizeType"));
        open(tdSPBarcode, QStringLiteral("SELECT barcode, cargo, sizeCol FROM tSPBarcode ORDER BY barcode"));
    }
    open(tdNeter, QStringLiteral("SELECT neter,defType,staff,tAdd,tTel,tMan FROM tNeter ORDER BY neter"));
    switch (FIndustry) {
    case TIndustry::Garment:
        // Only goods that are not stopped are loaded, with a column set that depends on the
        // industry.
        open(tdCargo, QStringLiteral("SELECT cargo,cgName,unit,sizeType,supplyNeter,setPrice,newPrice,retPrice,"
                                     "lotPrice,pyCode FROM tCargo WHERE (stopp=0) ORDER BY cargo"));
        break;
    case TIndustry::Food:
        open(tdCargo, QStringLiteral("SELECT cargo,barcode,cgName,unit,safeDays,supplyNeter,setPrice,newPrice,"
                                     "retPrice,lotPrice,pyCode FROM tCargo WHERE (stopp=0) ORDER BY cargo"));
        break;
    case TIndustry::Spares:
        open(tdCargo, QStringLiteral("SELECT cargo,barcode,cgName,unit,supplyNeter,setPrice,newPrice,retPrice,"
                                     "lotPrice,pyCode FROM tCargo WHERE (stopp=0) ORDER BY cargo"));
        break;
    }
    open(tdStype, QStringLiteral("SELECT billName,stype FROM tStype ORDER BY billName,stype"));
    open(tdStaff, QStringLiteral("SELECT staff FROM tStaff ORDER BY staff"));
    open(tdBanker, QStringLiteral("SELECT banker FROM tBanker ORDER BY banker"));
    open(tdValues, QStringLiteral("SELECT vlName,sysValue FROM sysRunValues ORDER BY vlName"));
    // The scores are read per member when needed (VipScore).
    open(tdVIP, QStringLiteral("SELECT VIP, vipName, mobile, discount, NULL AS sumMoney, NULL AS lastDate FROM tVIP "
                               "WHERE stopp=0 ORDER BY VIP"));
}

// Reads tdSize, so it needs openLookups to have run first, as openBook calls it.
void TBookState::RefreshBarcodeSet()
{
    LoadBarcodeRules(tdSize);
}

// COUNT and MAX avoid reading every bill head. An empty bill table yields a count of 0 and the
// no-bill date.
void TBookState::ReadBillSummary(int k)
{
    // The count and the latest date without reading every head.
    DbStatement st(cnMain, QStringLiteral("SELECT COUNT(*), MAX(dateD) FROM %1").arg(BillCodes[size_t(k)]));
    st.next();
    FBillCounts[size_t(k)] = int(st.value(0).toLongLong());
    FBillLasts[size_t(k)] = st.isNull(1) ? noBillDate() : storedDate(st.value(1));
}

void TBookState::readSummary()
{
    for (int k = 0; k < BillCount; ++k)
        ReadBillSummary(k);
    // Each verified open picks one of ten colours at random.
    FBillInfoColor = WinColor::toQColor(BillInfoColors[size_t(QRandomGenerator::global()->bounded(10))]);
}

void TBookState::DoCloseDB()
{
    // Jobs stop before the connection closes. The pending flag is cleared so the next open decides
    // it afresh.
    jobs.stopAll();
    FBookId = 0;
    m_pyCodeJobPending = false;
    if (cnMain.isOpen())
        cnMain.close();
    ResetSummary();
}

void TBookState::StartPyCodeCheck(bool showDialogg)
{
    // The job is tagged with the current FBookId, so it is started only after the identity is set.
    jobs.start(new TThPyCodeCheck(CurDBFile, showDialogg, FBookId));
}
