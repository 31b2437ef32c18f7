/*
 * Declares the program's five log categories and writes the lines they carry, escaped by
 * loggableText so control characters and overlong text cannot garble the output. Skipped files and
 * skipped metadata are reported once per path and reason, in a set shared by all threads. Each
 * thread has its own stack of SkipRecords, which hear the last reason and pixel size. Scope
 * counters, also per thread, change the wording of a skip line. When a forward function is set,
 * skip notices go to it instead of the log, and replaySkip and replayLine turn received notices
 * and lines back into log output.
 */
#include "platform/Log.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cstdio>

// At QtWarningMsg, debug and info lines of each category are off unless the logging rules turn
// them on.
Q_LOGGING_CATEGORY(lcPlatform, "twinsift.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcModel, "twinsift.model", QtWarningMsg)
Q_LOGGING_CATEGORY(lcServices, "twinsift.services", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "twinsift.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScreens, "twinsift.screens", QtWarningMsg)

namespace platform {

namespace {
// Files already reported, by path and reason. Bounded: past the cap the memory starts over, so a
// file may be reported again after very many others.
constexpr qsizetype kMaxRemembered = 100000;
// Guards `reported`, whose keys are "kind:reason:path" strings built by logSkippedFile and
// logSkippedMetadata.
QMutex reportedLock;
QSet<QString> reported;
// The innermost live SkipRecord of this thread; each record keeps the one it hid in outer_ and
// restores it when it ends.
thread_local SkipRecord *currentRecord = nullptr;
// Counts of live scopes on this thread, so nested scopes keep their effect until the outermost
// ends.
thread_local int keptFileScopes = 0;
thread_local int shownFileScopes = 0;
// When set, skip notices are handed here; file and metadata skips are then not logged in this
// process.
void (*skipForward)(const SkipNotice &) = nullptr;
} // namespace

void forwardSkipsTo(void (*forward)(const SkipNotice &notice))
{
    skipForward = forward;
}

const QLoggingCategory *logCategoryNamed(const QByteArray &name)
{
    // Unknown names give null, which replayLine reports as false and replaySkip replaces by
    // lcPlatform.
    for (const QLoggingCategory *category : {&lcPlatform(), &lcModel(), &lcServices(), &lcEngine(), &lcScreens()}) {
        if (name == category->categoryName())
            return category;
    }
    return nullptr;
}

bool replayLine(const QByteArray &categoryName, QtMsgType type, const QString &line)
{
    const QLoggingCategory *category = logCategoryNamed(categoryName);
    if (!category)
        return false;
    // A fatal line is checked as critical. A known category that is switched off still counts as
    // handled.
    if (!category->isEnabled(type == QtFatalMsg ? QtCriticalMsg : type))
        return true;
    // Text without control characters is passed unchanged, so it is not cut at 1024 characters as
    // loggableText would cut it.
    const bool plain =
        std::none_of(line.cbegin(), line.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    QMessageLogger logger(nullptr, 0, nullptr, category->categoryName());
    const QString shown = plain ? line : loggableText(line);
    switch (type) {
    case QtDebugMsg:
        logger.debug().noquote() << shown;
        break;
    case QtInfoMsg:
        logger.info().noquote() << shown;
        break;
    case QtWarningMsg:
        logger.warning().noquote() << shown;
        break;
    // Critical and fatal are both written as critical, so a replayed fatal line does not end the
    // program.
    default:
        logger.critical().noquote() << shown;
        break;
    }
    return true;
}

void replaySkip(const SkipNotice &notice)
{
    const QLoggingCategory *category = logCategoryNamed(notice.category);
    if (!category)
        category = &lcPlatform();
    switch (notice.kind) {
    case SkipNotice::Kind::File:
        logSkippedFile(*category, notice.path, notice.reason, notice.detail);
        break;
    case SkipNotice::Kind::Metadata:
        logSkippedMetadata(*category, notice.path, notice.reason, notice.detail);
        break;
    case SkipNotice::Kind::Pixels:
        // Only the pixel size travels: it updates this thread's record and is forwarded again when
        // forwarding is set here too.
        SkipRecord::noteSkippedPixels(notice.pixels.width(), notice.pixels.height());
        break;
    }
}

KeptFileScope::KeptFileScope()
{
    ++keptFileScopes;
}

KeptFileScope::~KeptFileScope()
{
    --keptFileScopes;
}

ShownFileScope::ShownFileScope()
{
    ++shownFileScopes;
}

ShownFileScope::~ShownFileScope()
{
    --shownFileScopes;
}

SkipRecord::SkipRecord()
    : outer_(currentRecord)
{
    currentRecord = this;
}

SkipRecord::~SkipRecord()
{
    currentRecord = outer_;
}

void SkipRecord::noteSkippedPixels(qint64 width, qint64 height)
{
    // Sizes that do not fit a QSize are ignored: 0×100 or a width of 3,000,000,000 leaves the
    // record unchanged.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return;
    if (currentRecord)
        currentRecord->pixels_ = QSize(int(width), int(height));
    if (skipForward)
        skipForward(
            SkipNotice{SkipNotice::Kind::Pixels, {}, {}, SkipReason::TooLarge, {}, QSize(int(width), int(height))});
}

void SkipRecord::hear(const std::optional<SkipReason> &reason, QSize pixels)
{
    if (!currentRecord)
        return;
    // An absent reason or an empty size keeps what the record held, so a read ahead that heard
    // nothing erases nothing.
    if (reason)
        currentRecord->reason_ = reason;
    if (pixels.isValid() && !pixels.isEmpty())
        currentRecord->pixels_ = pixels;
}

void printLine(const QString &line)
{
    // Escaped like any log line, then flushed so the line appears even if the program ends right
    // after.
    const QByteArray bytes = loggableText(line).toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString skipReasonText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::Unreadable:
        return QStringLiteral("unreadable");
    case SkipReason::NotRegularFile:
        return QStringLiteral("not a regular file");
    case SkipReason::Damaged:
        return QStringLiteral("damaged");
    case SkipReason::TooLarge:
        return QStringLiteral("too large");
    case SkipReason::RefusedFormat:
        return QStringLiteral("refused format");
    }
    // Reached only for a value outside the listed reasons.
    return QStringLiteral("left out");
}

QString loggableText(const QString &text)
{
    constexpr qsizetype kMaxShown = 1024;
    QString shown;
    shown.reserve(qMin(text.size(), kMaxShown) + 8);
    for (const QChar c : QStringView(text).left(kMaxShown)) {
        const QChar::Category category = c.category();
        if (c == QLatin1Char('\\'))
            shown += QLatin1String("\\\\");
        else if (category == QChar::Other_Control && c.unicode() < 0x100)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (category == QChar::Other_Control || category == QChar::Separator_Line
                 || category == QChar::Separator_Paragraph)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (text.size() > kMaxShown)
        shown += QLatin1String("...");
    return shown;
}

LogLine::LogLine(const QLoggingCategory &category, QtMsgType type, const char *file, int line, const char *function)
    : m_category(category)
    , m_type(type)
    , m_file(file)
    , m_line(line)
    , m_function(function)
{
}

LogLine::~LogLine()
{
    // The line is written when the LogLine ends, carrying the caller's file, line and function.
    QMessageLogger logger(m_file, m_line, m_function, m_category.categoryName());
    switch (m_type) {
    case QtDebugMsg:
        logger.debug().noquote() << m_text;
        break;
    case QtInfoMsg:
        logger.info().noquote() << m_text;
        break;
    case QtWarningMsg:
        logger.warning().noquote() << m_text;
        break;
    default:
        logger.critical().noquote() << m_text;
        break;
    }
}

LogLine &LogLine::add(const QString &shown)
{
    // Pieces are joined by one space, as qDebug joins its operands.
    if (!m_text.isEmpty())
        m_text += QLatin1Char(' ');
    m_text += shown;
    return *this;
}

LogLine &LogLine::operator<<(const QString &text)
{
    return add(loggableText(text));
}

LogLine &LogLine::operator<<(QLatin1String text)
{
    return add(loggableText(text));
}

LogLine &LogLine::operator<<(const char *text)
{
    return add(loggableText(QString::fromUtf8(text)));
}

LogLine &LogLine::operator<<(const QByteArray &text)
{
    return add(loggableText(QString::fromUtf8(text)));
}

LogLine &LogLine::operator<<(const std::string &text)
{
    return add(loggableText(QString::fromStdString(text)));
}

namespace {

// True the first time `key` is met (until the memory starts over).
bool firstReport(const QString &key)
{
    QMutexLocker locker(&reportedLock);
    if (reported.contains(key))
        return false;
    // At 100,000 keys the whole memory is dropped at once, then the new key is kept.
    if (reported.size() >= kMaxRemembered)
        reported.clear();
    reported.insert(key);
    return true;
}

QString reasonAndDetail(SkipReason reason, const QString &detail)
{
    QString text = skipReasonText(reason);
    // For example, TooLarge with detail "60 MP" gives "too large (60 MP)"; with detail "too large"
    // or no detail it gives "too large".
    if (!detail.isEmpty() && detail != text)
        text += QLatin1String(" (") + loggableText(detail) + QLatin1Char(')');
    return text;
}

} // namespace

void logSkippedFile(const QLoggingCategory &category, const QString &path, SkipReason reason, const QString &detail)
{
    // The record hears the reason even when the notice is forwarded. Pixels are reset because a
    // refused file has no decoded size.
    if (currentRecord) {
        currentRecord->reason_ = reason;
        currentRecord->pixels_ = QSize();
    }
    if (skipForward) {
        skipForward(SkipNotice{SkipNotice::Kind::File, category.categoryName(), path, reason, detail, {}});
        return;
    }
    // No path, no file to name (a clip asked for before it has one).
    if (!category.isWarningEnabled() || path.isEmpty())
        return;
    // A shown scope wins over a kept one. The key's prefix differs by kind, so one file and reason
    // can be logged once under each kind.
    const bool shown = shownFileScopes > 0;
    const bool kept = !shown && keptFileScopes > 0;
    const QLatin1String kind = shown ? QLatin1String("shown:") : kept ? QLatin1String("kept:") : QLatin1String();
    if (!firstReport(kind + QString::number(int(reason)) + QLatin1Char(':') + path))
        return;
    const QString line = shown
        ? QStringLiteral("Could not show %1: %2").arg(loggableText(path), reasonAndDetail(reason, detail))
        : kept ? QStringLiteral("Could not read the properties of %1: %2; the file is kept")
                     .arg(loggableText(path), reasonAndDetail(reason, detail))
               : QStringLiteral("Left out %1: %2").arg(loggableText(path), reasonAndDetail(reason, detail));
    qCWarning(category).noquote() << line;
}

void logSkippedMetadata(const QLoggingCategory &category, const QString &path, SkipReason reason, const QString &detail)
{
    if (skipForward) {
        skipForward(SkipNotice{SkipNotice::Kind::Metadata, category.categoryName(), path, reason, detail, {}});
        return;
    }
    if (!category.isWarningEnabled() || path.isEmpty())
        return;
    // Metadata keys have their own prefix, so a file's metadata skip is reported apart from a skip
    // of the file itself.
    if (!firstReport(QStringLiteral("metadata:") + QString::number(int(reason)) + QLatin1Char(':') + path))
        return;
    const QString line =
        QStringLiteral("Metadata of %1 left out: %2").arg(loggableText(path), reasonAndDetail(reason, detail));
    qCWarning(category).noquote() << line;
}

} // namespace platform
