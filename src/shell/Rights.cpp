/*
 * Turns the book state's rights into enabled flags for named actions. ActionStates builds the
 * whole map on each call, and ActionAllowed looks one name up in it. In a single-user book every
 * listed action is enabled; otherwise each comes from the admin flag, the read and edit flags, or
 * chosen slots of RightB and RightQ.
 */
#include "Rights.h"

#include "BookState.h"

namespace {

// True when any listed slot is set; an empty list gives false.
template <size_t N>
bool anyOf(const std::array<bool, N> &flags, std::initializer_list<size_t> which)
{
    for (size_t j : which)
        if (flags[j])
            return true;
    return false;
}

}  // namespace

QHash<QString, bool> ActionStates(const TBookState &s)
{
    // Decided by the book: a book with users whose login was cancelled or
    // failed has no user, and then nothing is enabled.
    const bool single = !s.FMultiUserBook;
    QHash<QString, bool> out;
    const auto set = [&](const char *name, bool on) { out.insert(QString::fromLatin1(name), single || on); };
    set("AcBaseSize", s.FAdminn);
    set("AcBaseOption", s.FAdminn);
    set("AcBaseRight", s.FAdminn);
    set("AcBaseCargo", s.FRightCargoRead || s.FRightCargoEdit);
    set("AcBaseNeter", s.FRightNeterRead || s.FRightNeterEdit);
    set("AcBasePassword", !s.FLoginer.isEmpty());
    // Goods bills: any flag; money bills: their amounts and printing only.
    const char *goodsBills[] = {"AcDatJHD", "AcDatDBD", "AcDatXSD"};
    const char *moneyBills[] = {"AcDatFKD", "AcDatSZD", "AcDatSKD"};
    // Goods bills sit at RightB 0 to 2 and money bills at 3 to 5: k = 1 pairs AcDatDBD with slot 1
    // and AcDatSZD with slot 4.
    for (size_t k = 0; k < 3; ++k) {
        set(goodsBills[k], anyOf(s.RightB[k], {0, 1, 2, 3, 4}));
        set(moneyBills[k], anyOf(s.RightB[k + 3], {2, 3, 4}));
    }
    const std::pair<const char *, size_t> quantityQueries[] = {
        {"AcQryJHD", 0}, {"AcQryDBD", 1}, {"AcQryXSD", 2}, {"AcQryUnnCargo", 6}};
    for (const auto &[name, k] : quantityQueries)
        set(name, anyOf(s.RightQ[k], {0, 1, 2, 3}));
    const std::pair<const char *, size_t> moneyQueries[] = {
        {"AcQryFKD", 3}, {"AcQrySZD", 4}, {"AcQrySKD", 5}, {"AcQryUnnMoney", 8}, {"AcQryYilMoney", 9}};
    for (const auto &[name, k] : moneyQueries)
        set(name, anyOf(s.RightQ[k], {1, 2, 3}));
    set("AcQryYilCargo", anyOf(s.RightQ[7], {0, 2, 3}));
    return out;
}

bool ActionAllowed(const TBookState &state, const QString &actionName)
{
    // A name missing from the map counts as allowed.
    return ActionStates(state).value(actionName, true);
}
