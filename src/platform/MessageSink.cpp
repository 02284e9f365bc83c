#include "MessageSink.h"

#include <cstdio>
#include <utility>

namespace {

// Until the program installs its message boxes (and in tools without windows):
// messages go to standard error and questions are answered No, so nothing
// waits for a box that cannot be shown.
class StderrMessageSink : public MessageSink {
public:
    void info(const QString &text, QWidget *) override { write("info", text); }
    void warning(const QString &text, QWidget *) override { write("warning", text); }
    int askYesNo(const QString &text, QWidget *) override
    {
        write("question (answered No)", text);
        return No;
    }
    void beep() override {}

private:
    static void write(const char *kind, const QString &text)
    {
        std::fprintf(stderr, "%s: %s\n", kind, text.toLocal8Bit().constData());
    }
};

StderrMessageSink gFallbackSink;
MessageSink *gSink = nullptr;

}  // namespace

MessageSink &MessageSink::current()
{
    return gSink ? *gSink : gFallbackSink;
}

MessageSink *MessageSink::install(MessageSink *sink)
{
    return std::exchange(gSink, sink);
}
