#pragma once
// TFrmRegCargo: the goods register. The register base over tCargo with the
// trade's own columns, upper-case codes, the size series as a pick list with a
// chooser button beside its cell, a copy of the last posted row into a new one,
// prices rounded to the book's decimals, the quick-search code kept with each
// row, and the tool that fills every row's quick-search code again.
#include "AncReg.h"
#include "RegCargoRules.h"

#include <functional>

class QToolButton;

class TFrmRegCargo : public TFrmAncReg {
    Q_OBJECT
public:
    explicit TFrmRegCargo(TBookState &book, QWidget *parent = nullptr);
    ~TFrmRegCargo() override;

    bool FCargoUpdated = false;
    QString FLastLine;
    QWidget *PnlSizeFloater = nullptr;
    QToolButton *BtnSizeFloater = nullptr;
    QAction *popOptnAllowLowercase, *popOptnInheriteInfo, *popToolReadyPycode;

    // Opens the size settings in choosing mode; true with the chosen series on
    // OK. Filled by the program (the size settings window); while empty the
    // chooser says the function is not available.
    std::function<bool(QWidget *parent, QString *chosen)> ChooseSizeSeries;

    // The size series of the book as the sizeType column's pick list.
    void DoRefreshSizeTypePick();
    // The chooser button's click.
    void BtnSizeFloaterClick();
    // Starts the job that fills every goods row's quick-search code.
    void popToolReadyPycodeClick();

    int sizeTypeColumn() const;

    void EvtGrdMainOnKeyPress(QChar &key) override;
    void EvtGrdMainOnColEnter() override;
    void EvttdMainOnBeforeInsert(Dataset &ds);
    void EvttdMainOnAfterInsert(Dataset &ds) override;
    void EvttdMainOnAfterPost(Dataset &ds);
    void EvttdMainOnAfterDelete(Dataset &ds);
    void EvttdMainOnBeforePost(Dataset &ds) override;
    void EvtAclstMainOnUpdate() override;
    // Leaving or closing: the main window's goods lookup is queried again after a change.
    void EvtFormOnLeave() override;

private:
    void buildFields();
    void buildSizeFloater();
    void placeSizeFloater();
    bool garment() const;
};
