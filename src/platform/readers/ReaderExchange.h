#pragma once

// One request run in one reader, as the pool (ReaderPool.h) hands it: the reader's frames read and
// checked (FrameReader), its decode budget held (ReaderBudgets), its lines written (ReaderNotes),
// and the watchdog (ReaderWatchdog) asked between reads, until the request has its outcome.

#include "platform/Log.h"
#include "platform/readers/ReaderBudgets.h"
#include "platform/readers/ReaderNotes.h"
#include "platform/readers/ReaderProcess.h"
#include "platform/readers/ReaderProtocol.h"
#include "platform/readers/ReaderWatchdog.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform::readers {

// How one road in one reader ended.
struct Outcome {
    enum Kind { Answered, Failed, Stopped, Stale, Unsent };
    Kind kind = Failed;
    Answer answer;
    SkipReason reason = SkipReason::Damaged;
    QString detail;
    bool troubled = false; // the reader's library complained: it gets no other file
    // The reader ended by itself or by a signal (not by a verdict of the program's, nor out of its
    // memory): whether it died of this file or right after the answer before cannot be told.
    bool died = false;
    // The answer came after more than a third of the deadline: the reader is retired.
    bool slow = false;
    pid_t pid = -1; // the reader's, for the lines of the pool
};

// One road run in one reader: its frames read and checked, its budget held, its lines written, and
// the watchdog asked between reads.
class Exchange
{
public:
    // `lastOfFrame`: no other request of the frame follows this one, so the reader spends no CPU
    // time after its answer.
    // `cpuStart`: the reader's CPU time when it took up this request (-2: now).
    Exchange(Reader &reader, const Request &request, quint64 id, const std::function<bool()> &stopped, bool lastOfFrame,
             qint64 cpuStart);
    Outcome run();

private:
    std::optional<Outcome> handle(ReceivedFrame &frame);
    Outcome verdict(ReaderWatchdog::Verdict verdict);
    Outcome died();
    Outcome failed(SkipReason reason, const QString &detail);
    Outcome malformed(const QString &why);
    std::optional<Outcome> budgetChanged(ReaderBudgets::Outcome outcome, const char *what);
    // Reads the frames already waiting: the outcome once this request has one, else nothing (none
    // waits, or the reads of one look are done while more wait: `more` then says so).
    std::optional<Outcome> readWaiting(bool *more);
    bool moreWaiting() const;
    void drainOutput();
    bool socketClosed() const;
    // Asked while the program makes the reader wait (for a decode budget, for room for its answer):
    // true once the watchdog's verdict, kept in waitVerdict_, ends the wait.
    bool programWaits();

    Reader &reader_;
    const Request &request_;
    const quint64 id_;
    const bool lastOfFrame_;
    ReaderWatchdog watchdog_;
    AnswerRoom room_; // let go after the frame it gave room to
    FrameReader frames_;
    ReaderBudgets budgets_;
    ReaderNotes notes_;
    QByteArray output_;
    bool outOfMemory_ = false;
    bool troubled_ = false;
    ReaderWatchdog::Verdict waitVerdict_ = ReaderWatchdog::Verdict::Going;
};

} // namespace platform::readers
