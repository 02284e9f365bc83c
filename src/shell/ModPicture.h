#pragma once
// One goods picture: the goods code on top, the picture stretched below; a
// double click on the picture closes the window.
#include <QDialog>

class QLabel;

class TFrmModPicture : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModPicture(QWidget *parent = nullptr);

    QLabel *LblCargo;
    QLabel *ImgCargo;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
