#pragma once
// The online-help window: one page of the maker's site, fetched over HTTP with
// a time-out and a size cap, shown in a text browser.
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

class TFrmMuheHelp : public QWidget {
    Q_OBJECT
public:
    // A new help window (one more per call), fetching url, shown modeless; the
    // child of the modal dialog open at the time, if any.
    static TFrmMuheHelp *OpenHelp(const QString &url);

    explicit TFrmMuheHelp(QWidget *parent = nullptr);
    void navigate(const QString &url);

    QLabel *LblInfo;
    QTextBrowser *WebBrowser1;

signals:
    void pageDone(bool ok);

private:
    void finished(QNetworkReply *reply);

    QNetworkAccessManager *m_net;
};
