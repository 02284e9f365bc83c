#pragma once
// Runs the Excel import wizard, once it shows, as a user pairing columns by name:
// data from row 2 under a title row, same-name pairing, finish.
#include "ModGuideImExcel.h"

#include <QApplication>
#include <QSpinBox>
#include <QTimer>

class WizardDrive {
public:
    WizardDrive()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *wz = qobject_cast<TFrmModGuideImExcel *>(QApplication::activeModalWidget());
            if (!wz || driven)
                return;
            driven = true;
            wz->ShowStep(1);
            wz->dataFrom()->setValue(1);
            wz->dataFrom()->setValue(2);   // a title row, then the data
            wz->sameNamePairing();
            wz->ShowStep(2);
            wz->finish();
            if (wz->isVisible())
                wz->reject();   // the import did not run: the caller's checks tell why
        });
        m_timer.start(20);
    }

    bool driven = false;

private:
    QTimer m_timer;
};
