#pragma once
#include "MessageSink.h"

// The program's message boxes: modal, titled with the application title.
// A box asked for during a long job is the child of the job's progress dialog,
// so it always takes the click.
// `main` installs one at start.
class QtMessageSink : public MessageSink {
public:
    void info(const QString &text, QWidget *owner) override;
    void warning(const QString &text, QWidget *owner) override;
    int askYesNo(const QString &text, QWidget *owner) override;
    void beep() override;
};
