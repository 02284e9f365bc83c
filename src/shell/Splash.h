#pragma once
// The start window: shown modally before the main window, it checks the
// maker's site for a newer build, offers its change list and the upgrade,
// and closes with OK (start-up goes on) or Cancel (the program ends).
#include "UpgradeSite.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class TThDownload;

class TFrmSplash : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSplash(const TUpgradeSite &site, QWidget *parent = nullptr);

    void StartUpgradeCheck();

    QLabel *Image1;
    QScrollArea *ScrollBox;
    QLabel *LblInfo;
    QProgressBar *PrgBar;
    QWidget *PnlUpg;
    QPushButton *BtnExe;
    QPushButton *BtnNext;
    QTimer *TimerCheck;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void TimerCheckTimer();
    void waitingStep();
    void checkDone(int result, const QString &newVerInfo, int remoteBuild);
    void showResult();
    void ShowNewVersion();
    void ShowCheckFailed();
    void ShowUpToDate();
    void setInfo(const QString &text, const QString &colour, Qt::Alignment align, bool scrollBar);
    void setExeAction(const QString &caption, void (TFrmSplash::*action)());
    void EvtBtnExtOnRecheckClick();
    void EvtBtnExtOnUpgradeClick();
    void BtnNextClick();
    void EvtIdhttpDownWorkBegin(qint64 workCountMax);
    void EvtIdhttpDownWork(qint64 workCount);
    void downloadDone(bool ok);
    void cancelDownload();

    TUpgradeSite m_site;
    QTimer *m_waiting;  // the waiting text's steps
    int m_step = 0;
    int m_result = -1;  // TThUpgCheck::Result once the check has ended
    QString m_newVerInfo;
    int m_remoteBuild = 0;
    bool m_shown = false;
    QMetaObject::Connection m_exeAction;
    QPointer<TThDownload> m_download;  // while the program file downloads
    qint64 m_downloadSize = 0;
};
