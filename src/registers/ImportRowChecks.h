#pragma once
// What the register imports (text and Excel) share about a refused row.
#include "MessageSink.h"

#include <QString>
#include <exception>

// While an import walks its rows, a message a row's checks would show in a
// box is kept instead (nothing waits for a click) and becomes the row's reason
// in the error list. Questions are answered No. Lives as long as the walk.
class ImportRowMessages {
public:
    // Before each row: forget what the previous row said.
    void startRow() { m_sink.clear(); }
    // The reason the row was refused: the book's message, the check's message
    // (or "该行被拒绝" when it showed none), or the value's.
    QString reason(const std::exception &e) const;

private:
    RecordingMessageSink m_sink;
};

// A control character (NUL, BEL, ESC ... below the blank, tab excepted, and
// DEL) in an imported text: such a code or name cannot be typed, shown or
// printed, so its row is refused.
bool HasControlCharacter(const QString &text);
