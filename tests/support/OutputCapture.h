#pragma once
// Guards for a test that watches what the code under test says: the messages our log gives (through
// Qt's message handler), and what reaches standard error (file descriptor 2, where a library that
// prints would print). Each puts back what it changed when it goes out of scope, however the test
// leaves it (a failed ASSERT_ returns from the middle), or earlier when asked.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryFile>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>

namespace testsupport {

// Every message given while it collects; the handler before it is restored by stop() or at the end
// of the scope. One collects at a time.
class CapturedMessages
{
public:
    CapturedMessages()
    {
        QMutexLocker guard(&lock());
        store().clear();
        previous_ = qInstallMessageHandler(&take);
    }
    ~CapturedMessages() { stop(); }
    CapturedMessages(const CapturedMessages &) = delete;
    CapturedMessages &operator=(const CapturedMessages &) = delete;

    // Restores the handler before (once) and gives the lines collected.
    QStringList stop()
    {
        if (collecting_) {
            qInstallMessageHandler(previous_);
            collecting_ = false;
        }
        QMutexLocker guard(&lock());
        return store();
    }

private:
    static QStringList &store()
    {
        static QStringList lines;
        return lines;
    }
    static QMutex &lock()
    {
        static QMutex mutex;
        return mutex;
    }
    static void take(QtMsgType, const QMessageLogContext &, const QString &line)
    {
        QMutexLocker guard(&lock());
        store() << line;
    }

    QtMessageHandler previous_ = nullptr;
    bool collecting_ = true;
};

// Standard error sent to a file of its own while it lives; isRedirected() tells whether that file
// could be made. The descriptor is restored by text() or at the end of the scope.
class CapturedStandardError
{
public:
    CapturedStandardError()
    {
        if (!file_.open())
            return;
        std::fflush(stderr);
        saved_ = ::dup(2);
        if (saved_ >= 0 && ::dup2(file_.handle(), 2) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
    }
    ~CapturedStandardError() { restore(); }
    CapturedStandardError(const CapturedStandardError &) = delete;
    CapturedStandardError &operator=(const CapturedStandardError &) = delete;

    bool isRedirected() const { return saved_ >= 0; }
    // Restores standard error and gives what was written to it.
    QByteArray text()
    {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

    QTemporaryFile file_;
    int saved_ = -1;
};

} // namespace testsupport
