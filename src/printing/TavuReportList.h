#pragma once
// The property list beside a layout page: the open book's settings that
// decide the items a layout may hold, the layout record set through which the
// page loads and saves, and the one selected element, whose properties it
// shows as key/value rows and checks before storing them in the element.
#include "PrintLayoutItems.h"

#include <QPixmap>
#include <QPointer>
#include <QTableWidget>

#include <functional>

class Dataset;
class QKeyEvent;
class QLabel;
class TLyVListDelegate;

// The keys of the position rows, which a drag updates too.
inline constexpr QStringView LyKeyLeft = u"距左（mm）";
inline constexpr QStringView LyKeyTop = u"距顶（mm）";

class TLyVList : public QTableWidget, public LayoutBookSettings {
    Q_OBJECT
public:
    explicit TLyVList(QWidget *parent = nullptr);

    // The check of the shown element's kind, run by Enter and by an edited
    // row that is left; empty while nothing is shown.
    std::function<void(int row)> FEnterKeyValidate;
    int SysSizes = 0;
    QString BillName;
    QPointer<QWidget> LyControl;
    Dataset *SaveDS = nullptr;   // the book's tdPrint
    QPixmap SysLogo;
    QPointer<QLabel> ItemCapName;
    bool DesignChangedd = false;

    // Clears the rows, fills those of the element's kind with its values,
    // names the kind on ItemCapName, binds the kind's check and makes the
    // element LyControl.
    void ShowValueOf(QWidget *element);
    // Applies an open edit, unselects LyControl, forgets it, unbinds the check
    // and clears the rows.
    void CancelSelect();
    // Commits the value being edited, as leaving its row does (before a save).
    void ApplyOpenEdit();

    // Empties SaveDS and writes the default layout of a bill code and trade,
    // for this list's settings, to `file` (replacing it).
    void BuildDefaultReportFile(const QString &billCode, TIndustry trade, const QString &file);

    // How a row's value is entered.
    enum class Editor { PickList, Number, Text };
    struct RowSpec {
        QString key;
        Editor editor = Editor::Text;
        int maxLength = 0;     // numbers and text: the most characters typed
        bool atOnce = false;   // a picked value applies at once
    };
    // The row's spec; a default one outside the rows.
    RowSpec rowSpec(int row) const;
    // The entries of a pick-list row, in order.
    QStringList pickItems(int row) const;

    // The pick lists.
    static QStringList PrinterItems();
    // Installed families of at most 20 characters, after "宋体" and "微软雅黑".
    static QStringList FontItems();
    QStringList ValueItems() const { return ValueItemsFor(BillName); }
    QStringList ColumnItems() const { return ColumnItemsFor(BillName, *this); }

    // The caption of an element's kind ("基本页面" ...).
    static QString CaptionOf(const QWidget *element);
    // The row showing a key; -1 when none.
    int RowOfKey(const QString &key) const;
    // Shows a new value in the row of the key, when the list shows it.
    void SetRowValue(const QString &key, const QString &value);
    // The value the row shows.
    QString rowValue(int row) const;
    // Whether a printable key is typed into a number row (digits only) or a
    // text row (all but "|", which is refused with its message, owner `owner`).
    static bool TakesKey(bool digitsOnly, const QKeyEvent &event, QWidget *owner);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TLyVListDelegate;
    // The check bound for the shown element, then its value stored or put back.
    void validateRow(int row);
    // Opens the row's value editor; a pick list drops down.
    void openRow(int row, bool dropDown);
    void fitHeight();

    QList<RowSpec> m_specs;
    TLyVListDelegate *m_delegate;
    bool m_validating = false;
};
