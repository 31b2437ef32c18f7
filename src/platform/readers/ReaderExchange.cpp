#include "platform/readers/ReaderExchange.h"

#include "platform/readers/ReaderLauncher.h"
#include "platform/readers/ReaderLimits.h"

#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::readers {

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;
constexpr int kPollMilliseconds = 10;
constexpr qsizetype kMaxLibraryOutput = 16 * 1024;
constexpr int kExitOutOfMemory = 3;
// How long a reader whose socket closed is given to end by itself before it is killed: a process
// closes its descriptors only once it is ending, and is gone a moment later.
constexpr auto kEndingGrace = std::chrono::milliseconds(100);
// Reads of the socket between two looks of the watchdog, so a flood of frames cannot hide a stop.
constexpr int kReadsPerLook = 64;

QString secondsText(qint64 milliseconds)
{
    return QString::number(double(milliseconds) / 1000.0);
}

} // namespace

Exchange::Exchange(Reader &reader, const Request &request, quint64 id, const std::function<bool()> &stopped,
                   bool lastOfFrame, qint64 cpuStart)
    : reader_(reader)
    , request_(request)
    , id_(id)
    , lastOfFrame_(lastOfFrame)
    , watchdog_(
          reader.pid, reader.limits.cpuMilliseconds, reader.limits.deadlineMilliseconds, stopped,
          [] { return readersEnding.load(); }, cpuStart)
    , frames_(frameLimitOfRequest, &request)
    , notes_(reader.pid, request.path)
{
    frames_.askRoomWith([this](qint64 bytes) { return room_.take(bytes, [this] { return programWaits(); }); });
}

bool Exchange::programWaits()
{
    watchdog_.programWaitStarts();
    waitVerdict_ = watchdog_.check();
    if (waitVerdict_ == ReaderWatchdog::Verdict::Going && socketClosed())
        waitVerdict_ = ReaderWatchdog::Verdict::Ended;
    return waitVerdict_ != ReaderWatchdog::Verdict::Going;
}

void Exchange::drainOutput()
{
    // A pipe's worth at a time: a reader writing without end cannot hold the watchdog off.
    char chunk[4096];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t got = ::read(reader_.output, chunk, sizeof chunk);
        if (got <= 0)
            break;
        if (output_.size() < kMaxLibraryOutput)
            output_.append(chunk, std::min<qsizetype>(got, kMaxLibraryOutput - output_.size()));
    }
}

bool Exchange::socketClosed() const
{
    pollfd watched{reader_.socket, 0, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL));
}

Outcome Exchange::failed(SkipReason reason, const QString &detail)
{
    drainOutput();
    reader_.end();
    budgets_.releaseAll();
    notes_.output(output_, true);
    Outcome outcome;
    outcome.kind = Outcome::Failed;
    outcome.reason = reason;
    outcome.detail = detail;
    return outcome;
}

Outcome Exchange::malformed(const QString &why)
{
    return failed(SkipReason::Damaged, QStringLiteral("the reader stopped: a malformed answer (%1)").arg(why));
}

Outcome Exchange::died()
{
    drainOutput();
    // The socket closed: the reader has ended or is ending; make sure and learn how.
    bool killedHere = false;
    const int status = reader_.end(kEndingGrace, &killedHere);
    budgets_.releaseAll();
    drainOutput();
    // A sanitizer's report from a reader fails the run that made it, as one from the program would.
    if (sanitizedBuild() && (output_.contains("Sanitizer") || output_.contains("runtime error:"))) {
        logCritical(lcPlatform) << "Reading" << request_.path << "a reader's sanitizer reported:" << output_;
        std::abort();
    }
    notes_.output(output_, true);
    Outcome outcome;
    outcome.kind = Outcome::Failed;
    // Out of its memory, the reader said so itself, of the file in hand: no other death tells which
    // file it was of.
    outcome.died = true;
    if (outOfMemory_ || (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory)) {
        outcome.died = false;
        outcome.reason = SkipReason::TooLarge;
        outcome.detail = QStringLiteral("the reader stopped: more than %1 MB").arg(reader_.softLimit / kMegabyte);
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && !killedHere) {
        // Not the program's kill (its verdicts, a retirement and its end kill readers): the
        // out-of-memory killer's, most likely, which takes readers first. Nothing says the file
        // is damaged.
        outcome.reason = SkipReason::Unreadable;
        outcome.detail = QStringLiteral("the reader stopped: stopped by the system, probably for lack of memory");
    } else if (WIFSIGNALED(status)) {
        outcome.detail = QStringLiteral("the reader stopped: crashed (%1)").arg(signalName(WTERMSIG(status)));
    } else {
        outcome.detail = QStringLiteral("the reader stopped: it ended with status %1").arg(WEXITSTATUS(status));
    }
    return outcome;
}

Outcome Exchange::verdict(ReaderWatchdog::Verdict verdict)
{
    switch (verdict) {
    case ReaderWatchdog::Verdict::Going:
    case ReaderWatchdog::Verdict::Stopped:
    case ReaderWatchdog::Verdict::Ending:
        break;
    // A limit of time passed says the file could not be read in it, not that it is too large (a
    // picture past the size Twinsift decodes) or damaged: each is named for what happened.
    case ReaderWatchdog::Verdict::PastCpu:
        return failed(SkipReason::Unreadable,
                      QStringLiteral("the reader took more than %1 s of CPU").arg(secondsText(watchdog_.cpuLimit())));
    case ReaderWatchdog::Verdict::Late:
        return failed(SkipReason::Unreadable,
                      QStringLiteral("the reader did not answer in %1 s").arg(secondsText(watchdog_.lateAfter())));
    case ReaderWatchdog::Verdict::Halted:
        return failed(SkipReason::Unreadable, QStringLiteral("the reader stopped: halted by a signal, not waited for"));
    case ReaderWatchdog::Verdict::Ended:
        return died();
    }
    reader_.end();
    budgets_.releaseAll();
    Outcome outcome;
    outcome.kind = Outcome::Stopped;
    return outcome;
}

std::optional<Outcome> Exchange::budgetChanged(ReaderBudgets::Outcome outcome, const char *what)
{
    watchdog_.programWaitEnds();
    switch (outcome) {
    case ReaderBudgets::Outcome::Malformed:
        return malformed(QString::fromLatin1(what));
    case ReaderBudgets::Outcome::GaveUp:
        return verdict(waitVerdict_);
    case ReaderBudgets::Outcome::Granted:
        break;
    }
    reader_.setSoftLimit(reader_.limits.memoryBytes + budgets_.room());
    if (!sendFrame(reader_.socket, Frame::BudgetGranted, {}))
        return died();
    return std::nullopt;
}

std::optional<Outcome> Exchange::handle(ReceivedFrame &frame)
{
    // The wait for a share of the budget watches the reader as the wait for frames does.
    const auto giveUp = [this] { return programWaits(); };
    switch (frame.type) {
    case Frame::Log: {
        const std::optional<LogNote> note = decodeLog(frame.payload);
        if (!note)
            return malformed(QStringLiteral("a log line"));
        if (note->type == QtWarningMsg || note->type == QtCriticalMsg || note->type == QtFatalMsg)
            troubled_ = true;
        notes_.line(*note);
        break;
    }
    case Frame::Skip:
    case Frame::SkipPixels: {
        const std::optional<SkipNotice> notice = decodeSkip(frame.payload);
        if (!notice || (notice->kind == SkipNotice::Kind::Pixels) != (frame.type == Frame::SkipPixels))
            return malformed(QStringLiteral("a notice of a file left out"));
        troubled_ = true;
        if (notice->kind != SkipNotice::Kind::Pixels && notice->path != request_.path)
            notes_.otherFile(*notice);
        else
            notes_.skip(*notice);
        break;
    }
    case Frame::BudgetWanted: {
        const std::optional<qint64> bytes = decodeBudget(frame.payload);
        if (!bytes)
            return malformed(QStringLiteral("a decode budget"));
        return budgetChanged(budgets_.want(*bytes, giveUp), "a second decode budget while one is held");
    }
    case Frame::BudgetGrow: {
        const std::optional<qint64> bytes = decodeBudget(frame.payload);
        if (!bytes)
            return malformed(QStringLiteral("a decode budget"));
        return budgetChanged(budgets_.grow(*bytes, giveUp), "a decode budget grown while none is held");
    }
    case Frame::BudgetReleased:
        if (!decodeBudget(frame.payload) || !budgets_.release())
            return malformed(QStringLiteral("a decode budget released while none is held"));
        reader_.setSoftLimit(reader_.limits.memoryBytes);
        break;
    case Frame::OutOfMemory:
        outOfMemory_ = true;
        break;
    case Frame::LandlockMissing:
        landlockMissingInReader();
        break;
    case Frame::Answer: {
        QString why;
        std::optional<NumberedAnswer> answer = decodeAnswer(std::move(frame.payload), answerLimitsFor(request_), &why);
        if (!answer)
            return malformed(why);
        if (answer->id != id_) {
            if (answer->id >= id_)
                return malformed(QStringLiteral("an answer to no request"));
            // A late answer to an earlier file: the reader is retired, and the file given to another.
            reader_.end();
            budgets_.releaseAll();
            Outcome outcome;
            outcome.kind = Outcome::Stale;
            return outcome;
        }
        // An answer that came past the reader's CPU limit, before the program looked (a busy
        // machine kept it from looking), is held to the limit all the same: whether a file is left
        // out does not depend on when the program was scheduled. A reader with another request of
        // the frame in hand is already spending time on that one, so only the last is held so.
        if (lastOfFrame_ && watchdog_.cpuLimit() > 0 && watchdog_.cpuUsed() > watchdog_.cpuLimit())
            return verdict(ReaderWatchdog::Verdict::PastCpu);
        budgets_.releaseAll();
        reader_.setSoftLimit(reader_.limits.memoryBytes);
        // What the reader wrote before this answer is of this file; once later frames wait, it has
        // gone on to the next file, whose request takes what it wrote since.
        if (!moreWaiting())
            drainOutput();
        Outcome outcome;
        outcome.kind = Outcome::Answered;
        outcome.answer = std::move(answer->answer);
        // Troubled: a library complained (a warning, a file left out, its own output) or the video
        // probe refused the file. A file that is simply no picture (a road with nothing to give and
        // nothing said) is no sign of a library gone wrong, and costs no fresh reader.
        const bool refused = request_.road == Road::VideoCheck && !outcome.answer.refusal.isEmpty();
        outcome.troubled = troubled_ || refused || outcome.answer.libraryComplained || !output_.isEmpty();
        // A reader that takes most of its deadline on each file (a library taken over by a file,
        // slowed so as never to pass it) answers few files before it is retired: any answer that
        // took more than a third of the deadline retires it, without blame for the file.
        const qint64 deadline = reader_.limits.deadlineMilliseconds;
        outcome.slow = deadline > 0 && watchdog_.elapsed() * 3 > deadline;
        notes_.output(output_, false);
        return outcome;
    }
    case Frame::Request:
    case Frame::BudgetGranted:
        return malformed(QStringLiteral("a frame only the program sends"));
    }
    if (notes_.flooded())
        return malformed(QStringLiteral("more log lines than any file gives"));
    return std::nullopt;
}

bool Exchange::moreWaiting() const
{
    char next = 0;
    return ::recv(reader_.socket, &next, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

std::optional<Outcome> Exchange::readWaiting(bool *more)
{
    *more = false;
    for (int reads = 0; reads < kReadsPerLook; ++reads) {
        const auto [at, room] = frames_.space();
        const ssize_t got = ::recv(reader_.socket, at, size_t(room), MSG_DONTWAIT);
        if (got == 0)
            return died();
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return std::nullopt;
            return died();
        }
        if (!frames_.advance(got)) {
            watchdog_.programWaitEnds();
            if (waitVerdict_ != ReaderWatchdog::Verdict::Going)
                return verdict(waitVerdict_);
            return malformed(frames_.why());
        }
        watchdog_.programWaitEnds();
        if (std::optional<ReceivedFrame> frame = frames_.take()) {
            try {
                if (std::optional<Outcome> done = handle(*frame))
                    return std::move(*done);
            } catch (const std::bad_alloc &) {
                return malformed(QStringLiteral("an answer too large to hold"));
            }
        }
    }
    *more = true;
    return std::nullopt;
}

Outcome Exchange::run()
{
    // The socket is read when the reader rings, when the watchdog looks and while a frame is partly
    // read (the reader is sending it): a frame's answers wake this thread once, not once each.
    // What waits there is read before anything else: it was all sent before what the reader does now.
    bool outputWaits = false;
    for (;;) {
        bool more = false;
        if (std::optional<Outcome> done = readWaiting(&more))
            return std::move(*done);
        // No frame of this request waits: what the reader wrote is of the file in hand.
        if (outputWaits)
            drainOutput();
        if (const ReaderWatchdog::Verdict now = watchdog_.check(); now != ReaderWatchdog::Verdict::Going) {
            // What it sent before it ended counts.
            if (now == ReaderWatchdog::Verdict::Ended) {
                if (std::optional<Outcome> done = readWaiting(&more))
                    return std::move(*done);
            }
            return verdict(now);
        }
        const bool prompt = more || frames_.midFrame();
        pollfd watched[3] = {{reader_.socket, short(prompt ? POLLIN : 0), 0},
                             {reader_.outputClosed ? -1 : reader_.output, POLLIN, 0},
                             {reader_.bellClosed ? -1 : reader_.bell, POLLIN, 0}};
        const int ready = ::poll(watched, 3, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            return died();
        outputWaits = watched[1].revents & POLLIN;
        if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !outputWaits)
            reader_.outputClosed = true;
        if (watched[2].revents & POLLIN) {
            char rung[64];
            while (::read(reader_.bell, rung, sizeof rung) == ssize_t(sizeof rung)) { }
        } else if (watched[2].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            reader_.bellClosed = true;
        }
        // A socket closed is read to its end at the top: the answers sent before it closed count.
    }
}

} // namespace platform::readers
