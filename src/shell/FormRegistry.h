#pragma once
// Window classes by name, filled by the program at start: the main window
// opens child windows and modal dialogs through it and never includes a bill,
// register or statistics header.
#include <QHash>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

class TFormRegistry {
public:
    using ChildFactory = std::function<QWidget *(QWidget *owner)>;
    using DialogFactory = std::function<QDialog *(QWidget *owner)>;

    void registerChild(const QString &formClass, ChildFactory make) { m_children.insert(formClass, std::move(make)); }
    void registerDialog(const QString &formClass, DialogFactory make) { m_dialogs.insert(formClass, std::move(make)); }
    // Null when the class is not (yet) part of the program.
    ChildFactory child(const QString &formClass) const { return m_children.value(formClass); }
    DialogFactory dialog(const QString &formClass) const { return m_dialogs.value(formClass); }

private:
    QHash<QString, ChildFactory> m_children;
    QHash<QString, DialogFactory> m_dialogs;
};
