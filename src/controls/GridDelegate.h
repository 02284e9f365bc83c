#pragma once
// Cells of a DataGrid: drawn in the grid's colours, edited in a line editor
// (or a pick list) whose text passes the grid's key rules.
#include <QStyledItemDelegate>
#include <QValidator>

#include <functional>

class DataGrid;

// Drops the refused characters from whatever reaches the editor: typed,
// pasted or composed by an input method; tells once per change that it dropped some.
class RefusedCharsValidator : public QValidator {
    Q_OBJECT
public:
    RefusedCharsValidator(const QString &refused, QObject *parent)
        : RefusedCharsValidator([refused](QChar c) { return refused.contains(c); }, parent)
    {
    }
    RefusedCharsValidator(std::function<bool(QChar)> refuses, QObject *parent)
        : QValidator(parent), m_refuses(std::move(refuses))
    {
    }
    State validate(QString &input, int &pos) const override;

signals:
    void refused() const;

private:
    std::function<bool(QChar)> m_refuses;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(DataGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A click on a check-box cell toggles its value.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Set while the grid hands on a key it has already filtered.
    bool keyFiltered = false;
    // The grid is going: an open editor's last events (focus moving away as the
    // window closes) must not reach it.
    void forgetGrid() { m_grid = nullptr; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    DataGrid *m_grid;
};
