#pragma once
// The About page: fills the main window's client; a double click frees it.
#include <QWidget>

class QLabel;

class TFrqeAbout : public QWidget {
    Q_OBJECT
public:
    explicit TFrqeAbout(QWidget *owner);
    void DoLayout();

    QLabel *ImgLogo, *LblName, *LblVersion, *LblSiteCaption, *LblSite, *LblContact;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
