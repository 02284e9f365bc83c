#pragma once
#include <QList>
#include <QString>

class QWidget;

// Every message box, yes/no question and error beep of the program goes through
// the current sink, so tests can read the messages and script the answers.
// Boxes are modal and titled with the application title.
class MessageSink {
public:
    enum Kind { Info, Warning, Question, Beep };
    static constexpr int Yes = 6;
    static constexpr int No = 7;

    virtual ~MessageSink() = default;
    virtual void info(const QString &text, QWidget *owner) = 0;
    virtual void warning(const QString &text, QWidget *owner) = 0;
    // Returns Yes (6) or No (7).
    virtual int askYesNo(const QString &text, QWidget *owner) = 0;
    virtual void beep() = 0;

    // The sink in use: the one installed last (the program installs its
    // message boxes at start, tests their scripted sink); before any is
    // installed, standard error, with every question answered No.
    static MessageSink &current();
    // Installs a sink (not owned) and returns the one it replaces (nullptr for
    // none); nullptr restores the standard-error sink.
    static MessageSink *install(MessageSink *sink);
};

// Records every message instead of showing it; every question is answered
// No. A bulk job installs one so that nothing waits for a box: a refused row's
// message becomes that row's reason in the job's error list.
class RecordingMessageSink : public MessageSink {
public:
    struct Entry {
        Kind kind;
        QString text;
    };

    RecordingMessageSink() : m_previous(MessageSink::install(this)) {}
    ~RecordingMessageSink() override { MessageSink::install(m_previous); }
    RecordingMessageSink(const RecordingMessageSink &) = delete;
    RecordingMessageSink &operator=(const RecordingMessageSink &) = delete;

    void info(const QString &text, QWidget *) override { log.append(Entry{Info, text}); }
    void warning(const QString &text, QWidget *) override { log.append(Entry{Warning, text}); }
    int askYesNo(const QString &text, QWidget *) override
    {
        log.append(Entry{Question, text});
        return No;
    }
    void beep() override { log.append(Entry{Beep, {}}); }

    QStringList texts() const
    {
        QStringList out;
        for (const Entry &e : log)
            if (e.kind != Beep)
                out << e.text;
        return out;
    }
    int count(Kind kind) const
    {
        int n = 0;
        for (const Entry &e : log)
            n += e.kind == kind;
        return n;
    }
    void clear() { log.clear(); }

    QList<Entry> log;

private:
    MessageSink *m_previous;
};

// Records every message and answers questions from a script (tests).
class ScriptedMessageSink : public RecordingMessageSink {
public:
    int askYesNo(const QString &text, QWidget *) override
    {
        log.append(Entry{Question, text});
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }

    QList<int> answers;      // answers to the next questions, in order
    int defaultAnswer = No;  // when the script has run out
};
