#pragma once
// TPYComboBox: a pick list the user drives by typing the pinyin initials of
// its items (货品 by "hp"); typed keys never show, they choose. An item chosen
// by keys is activated as one picked from the list.
#include <QComboBox>

class TPYComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TPYComboBox(QWidget *AOwner = nullptr);

    // Rebuilds the items' codes; with IsRegisterBoxx the last item (the
    // "<添加或删除……>" entry) is left out. Call after refilling the items.
    void ReadyPYString(bool IsRegisterBoxx);

    QString pyString() const { return FPYStr; }
    QString pyKeys() const { return FPYKeys; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int FindPYIndex() const;

    QString FPYStr;    // the items' codes, lower case, joined by ","
    QString FPYKeys;   // the keys typed so far
};
