#pragma once
// TMhDropButton: a flat button that draws an icon, a caption and a drop arrow
// and opens its menu under itself (the registers' tool box).
#include <QToolButton>

class QMenu;

class TMhDropButton : public QToolButton {
    Q_OBJECT
public:
    explicit TMhDropButton(QWidget *AOwner = nullptr);
    ~TMhDropButton() override;

    QString MhCaption() const { return FMhCaption; }
    // A different text repaints at once; an equal one does nothing.
    void setMhCaption(const QString &caption);
    QString IconName() const { return FIconName; }
    // Stored without repainting.
    void setIconName(const QString &name);
    QMenu *popupMM() const { return FPopupMM; }
    void setPopupMM(QMenu *menu) { FPopupMM = menu; }   // not owned

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void dropDown();

    QString FMhCaption;
    QString FIconName;
    QMenu *FPopupMM = nullptr;
};
