#include "platform/readers/ReaderNotes.h"

namespace platform::readers {

namespace {

constexpr int kMaxLinesPerFile = 100;
// Past this many notes for one file a reader is flooding, not reporting: its answer is malformed.
constexpr int kMaxNotesPerFile = 10000;
constexpr qsizetype kMaxShown = 1024;

} // namespace

ReaderNotes::ReaderNotes(pid_t pid, const QString &path)
    : pid_(pid)
    , path_(path)
{
}

ReaderNotes::~ReaderNotes()
{
    if (dropped_ == 0)
        return;
    if (droppedWarning_)
        logWarning(lcPlatform) << prefix() << QStringLiteral("%1 more lines dropped").arg(dropped_);
    else
        logDebug(lcPlatform) << prefix() << QStringLiteral("%1 more lines dropped").arg(dropped_);
}

QString ReaderNotes::prefix() const
{
    // As it is: the log helpers escape and cut what they write.
    return QStringLiteral("reader %1 reading %2:")
        .arg(pid_)
        .arg(path_.isEmpty() ? QStringLiteral("the program's own picture") : path_.left(kMaxShown));
}

bool ReaderNotes::counted(QtMsgType type)
{
    ++notes_;
    if (notes_ <= kMaxLinesPerFile)
        return true;
    ++dropped_;
    droppedWarning_ = droppedWarning_ || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    return false;
}

bool ReaderNotes::flooded() const
{
    return notes_ > kMaxNotesPerFile;
}

void ReaderNotes::line(const LogNote &note)
{
    if (!counted(note.type))
        return;
    const QString text = note.text.left(kMaxShown);
    // A line of ours (escaped in the reader) in its category and level, marked as the reader's: a
    // line holding anything an escaped line does not is escaped whole.
    if (replayLine(note.category, note.type, prefix() + QLatin1Char(' ') + text))
        return;
    // A library's own message (Qt's readers and plug-ins).
    logDebug(lcPlatform) << prefix() << "the library said:" << note.category << text;
}

void ReaderNotes::skip(const SkipNotice &notice)
{
    if (counted(QtWarningMsg))
        replaySkip(notice);
}

void ReaderNotes::otherFile(const SkipNotice &notice)
{
    if (counted(QtWarningMsg))
        logWarning(lcPlatform) << prefix() << "a notice about another file dropped:" << notice.path;
}

void ReaderNotes::output(const QByteArray &text, bool warn)
{
    if (text.isEmpty())
        return;
    const QString shown = QString::fromUtf8(text).trimmed();
    if (warn)
        logWarning(lcPlatform) << prefix() << "the reader wrote:" << shown;
    else
        logDebug(lcPlatform) << prefix() << "the reader wrote:" << shown;
}

} // namespace platform::readers
