#pragma once
// TFrmRegNeter: the register of partners and the book's own places (tNeter),
// told apart by their kind defType. Posts and deletions tell the main window,
// whose partner lookup follows once the window is left.
#include "AncReg.h"

#include <QStringList>

// The kinds the register offers, at their values 0 to 3; kind 4 (franchise
// customer) is never offered.
const QStringList &NeterTypeNames();
// A kind as the register shows it: a name for 0..3, "仓库" for none, else empty.
QString NeterTypeText(const QVariant &value);
// A text back to its kind: its place among the names, 1 for any other text.
int NeterTypeValue(const QString &text);

class TFrmRegNeter : public TFrmAncReg {
public:
    explicit TFrmRegNeter(TBookState &book, QWidget *parent = nullptr);

    // A row was posted or deleted since the main window's partner lookup was read.
    bool FNeterUpdated = false;

    void EvttdMainOnBeforePost(Dataset &ds) override;
    void EvtFormOnLeave() override;

private:
    void neterChanged();
};
