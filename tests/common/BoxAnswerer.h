#pragma once
// Answers the program's real message boxes as a user would: presses Enter in
// the box's window through the window system, so a box that another modal
// window blocks is not answered (the test then times out instead of hanging).
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

class BoxAnswerer : public QObject {
public:
    // ready, when set, must hold before a box is answered (say, the progress
    // dialog has shown).
    explicit BoxAnswerer(std::function<bool()> ready = {}) : m_ready(std::move(ready))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start(20);
    }

    QStringList texts;   // the boxes answered, in order
    int tries = 0;       // Enter presses sent to boxes

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    box = b;
        }
        if (!box || !box->isVisible() || !box->windowHandle() || (m_ready && !m_ready()))
            return;
        if (m_pressed != box) {
            m_pressed = box;
            texts << box->text();
        }
        ++tries;
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    }

    std::function<bool()> m_ready;
    QTimer m_poll;
    QPointer<QMessageBox> m_pressed;
};
