#pragma once
// A real book for the goods-bill body, opened as the program opens it: a garment
// book of five size columns with the series "童装" (90 ... 130) and "成人"
// (S, M, L, XL), or a food or spares book; goods registered by the test.
#include "registers/OpenedBook.h"

#include "Currency.h"
#include "Dataset.h"
#include "TavuDBSQL.h"

struct CargoBook : OpenedBook {
    bool openGarment(bool setPrice = false, const QStringList &series = {QStringLiteral("童装"), QStringLiteral("成人")})
    {
        if (!open(TIndustry::Garment, series, [setPrice](TBookState &b) { b.FUseSetPrice = setPrice; }, 5))
            return false;
        const QStringList kids{"90", "100", "110", "120", "130"}, adults{"S", "M", "L", "XL", ""};
        for (int k = 1; k <= 5; ++k) {
            run(QStringLiteral("UPDATE sysSizeType SET %1 = :n WHERE sizeType = '童装'").arg(SizeColumnName(k)),
                {{":n", kids[k - 1]}});
            run(QStringLiteral("UPDATE sysSizeType SET %1 = :n WHERE sizeType = '成人'").arg(SizeColumnName(k)),
                {{":n", adults[k - 1].isEmpty() ? DbValue::null() : DbValue(adults[k - 1])}});
        }
        book->tdSize.Requery();
        return true;
    }
    bool openPlain(TIndustry industry, bool setPrice = false)
    {
        return open(industry, {}, [setPrice](TBookState &b) { b.FUseSetPrice = setPrice; });
    }
    void run(const QString &sql, const DbParams &params = {}) { book->cnMain.execute(sql, params); }
    // Registers goods and reads the goods list again.
    void goods(const QString &cargo, const QString &name, const QString &series = {}, const QString &setPrice = "0")
    {
        const bool garment = book->FIndustry == TIndustry::Garment;
        run(QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, setPrice, newPrice, retPrice, lotPrice%1) "
                           "VALUES(:c, :n, '件', :p, 11, 13, 12%2)")
                .arg(garment ? QStringLiteral(", sizeType") : QString(), garment ? QStringLiteral(", :s") : QString()),
            garment ? DbParams{{":c", cargo}, {":n", name}, {":p", *Currency::parse(setPrice)}, {":s", series}}
                    : DbParams{{":c", cargo}, {":n", name}, {":p", *Currency::parse(setPrice)}});
        book->tdCargo.Requery();
    }
    // Opens the body for one bill number, as the loading of a bill does.
    void openBody(Dataset &body, const QString &bill, int billID)
    {
        body.setLockType(LockType::BatchOptimistic);
        body.Open(QStringLiteral("SELECT * FROM %1dtl WHERE billID = :b ORDER BY id").arg(bill), {{":b", billID}});
    }
};
