#include "MessageSink.h"

#include "AppInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace {

class QtMessageSink : public MessageSink {
public:
    void info(const QString &text, QWidget *owner) override
    {
        QMessageBox::information(owner, AppInfo::title(), text);
    }
    void warning(const QString &text, QWidget *owner) override
    {
        QMessageBox::warning(owner, AppInfo::title(), text);
    }
    int askYesNo(const QString &text, QWidget *owner) override
    {
        const auto b = QMessageBox::question(owner, AppInfo::title(), text,
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        return b == QMessageBox::Yes ? Yes : No;
    }
    void beep() override { QApplication::beep(); }
};

QtMessageSink gQtSink;
MessageSink *gSink = nullptr;

}  // namespace

MessageSink &MessageSink::current()
{
    return gSink ? *gSink : gQtSink;
}

MessageSink *MessageSink::install(MessageSink *sink)
{
    return std::exchange(gSink, sink);
}
