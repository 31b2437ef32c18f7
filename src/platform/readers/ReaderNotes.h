#pragma once

// What one reader says while it reads one file, as the program writes it. Nothing a reader says
// passes for the program's own line: each line is marked "reader PID reading PATH:" and cut to the
// 1,024 characters the log shows of any text; at most 100 lines a file are written, then one line
// tells how many more were dropped (when the notes end). Notices of files left out are replayed
// only for the file in hand (the asking thread's SkipRecord hears them); one about another file is
// dropped with a line. What the reader wrote on its standard error is one line naming the file.

#include "platform/readers/ReaderProtocol.h"

#include <sys/types.h>

namespace platform::readers {

class ReaderNotes
{
public:
    ReaderNotes(pid_t pid, const QString &path);
    ~ReaderNotes();
    ReaderNotes(const ReaderNotes &) = delete;
    ReaderNotes &operator=(const ReaderNotes &) = delete;

    void line(const LogNote &note);
    void skip(const SkipNotice &notice);
    void otherFile(const SkipNotice &notice);
    // The reader's standard error (empty: nothing), a warning when `warn` (it died of it), else a
    // debug line.
    void output(const QByteArray &text, bool warn);
    // More notes came than any file gives: the reader is flooding.
    bool flooded() const;

private:
    bool counted(QtMsgType type);
    QString prefix() const;

    pid_t pid_;
    QString path_;
    int notes_ = 0;
    int dropped_ = 0;
    bool droppedWarning_ = false;
};

} // namespace platform::readers
