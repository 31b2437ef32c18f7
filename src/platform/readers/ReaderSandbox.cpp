#include "platform/readers/ReaderSandbox.h"

#include "platform/ProcessStat.h"
#include "platform/Sanitizers.h"
#include "platform/readers/ReaderFilter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform::readers {

namespace {

QString errorText(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
}

// Landlock's interface as the kernel defines it, written out here: the headers of older systems
// stop at its first versions. The version each right or scope came with is noted.
namespace landlock {
constexpr quint64 kExecute = 1ULL << 0;
constexpr quint64 kWriteFile = 1ULL << 1;
constexpr quint64 kReadFile = 1ULL << 2;
constexpr quint64 kReadDir = 1ULL << 3;
constexpr quint64 kRemoveDir = 1ULL << 4;
constexpr quint64 kRemoveFile = 1ULL << 5;
constexpr quint64 kMakeChar = 1ULL << 6;
constexpr quint64 kMakeDir = 1ULL << 7;
constexpr quint64 kMakeReg = 1ULL << 8;
constexpr quint64 kMakeSock = 1ULL << 9;
constexpr quint64 kMakeFifo = 1ULL << 10;
constexpr quint64 kMakeBlock = 1ULL << 11;
constexpr quint64 kMakeSym = 1ULL << 12;
constexpr quint64 kRefer = 1ULL << 13;    // version 2
constexpr quint64 kTruncate = 1ULL << 14; // version 3
constexpr quint64 kIoctlDev = 1ULL << 15; // version 5
constexpr quint64 kBindTcp = 1ULL << 0;   // version 4, network
constexpr quint64 kConnectTcp = 1ULL << 1;
constexpr quint64 kScopeAbstractUnixSocket = 1ULL << 0; // version 6
constexpr quint64 kScopeSignal = 1ULL << 1;
constexpr unsigned kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

struct RulesetAttr {
    quint64 handledAccessFs = 0;
    quint64 handledAccessNet = 0; // version 4
    quint64 scoped = 0;           // version 6
};

struct [[gnu::packed]] PathBeneathAttr {
    quint64 allowedAccess = 0;
    qint32 parentFd = -1;
};
} // namespace landlock

// What may be read under Landlock: the folders the libraries, their plug-ins (loaded before the
// sandbox closes, and any a library still loads later), fonts, locales and time zones live in, the
// loader's cache, what the C library asks of the processors, the reader's own /proc entry, and the
// devices a library may read. Not the rest of /etc (a reader of a program run as root would read
// what only root may), nor the user's home, /tmp, /run or /media: the file in hand comes as a
// descriptor. Measured over the tests, the fuzz seeds and real photos and videos, a reader opens
// only its own /proc entry and the character set modules under /usr once the sandbox is closed.
constexpr const char *kReadable[] = {
    "/usr",
    "/lib",
    "/lib64",
    "/etc/ld.so.cache",
    "/etc/localtime",
    "/etc/fonts",
    "/sys/devices/system/cpu",
    "/proc/self",
    "/dev/null",
    "/dev/zero",
    "/dev/urandom",
    "/dev/random",
};

// Takes away, where the kernel has Landlock, every right to change the file system and every right
// to read or run outside the folders above; from version 6 on, also the right to signal or reach
// an abstract Unix socket of anything outside the reader. The Landlock version entered, or 0.
//
// Where Landlock is offered but could not be entered, `failed` is set: the caller says so, and the
// program then keeps the other barrier (nobody dumpable) as if the kernel had none.
int restrictFileSystem(bool *failed)
{
    *failed = false;
#if defined(SYS_landlock_create_ruleset) && defined(SYS_landlock_add_rule) && defined(SYS_landlock_restrict_self)
    using namespace landlock;
    const int abi = landlockAbi();
    if (abi < 1)
        return 0;
    *failed = true;
    RulesetAttr attr;
    attr.handledAccessFs = kExecute | kWriteFile | kReadFile | kReadDir | kRemoveDir | kRemoveFile | kMakeChar
        | kMakeDir | kMakeReg | kMakeSock | kMakeFifo | kMakeBlock | kMakeSym;
    if (abi >= 2)
        attr.handledAccessFs |= kRefer;
    if (abi >= 3)
        attr.handledAccessFs |= kTruncate;
    if (abi >= 4)
        attr.handledAccessNet = kBindTcp | kConnectTcp;
    if (abi >= 5)
        attr.handledAccessFs |= kIoctlDev;
    if (abi >= 6)
        attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    // An older kernel takes the longer structure as long as the fields it does not know are zero.
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
    if (ruleset < 0)
        return 0;
    for (const char *path : kReadable) {
        const int fd = ::open(path, O_PATH | O_CLOEXEC);
        if (fd < 0)
            continue; // not on this system
        struct stat info = {};
        PathBeneathAttr beneath;
        // A rule on a file takes a file's rights only; a folder's rule holds for what lies beneath.
        beneath.allowedAccess = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) ? kReadFile | kReadDir : kReadFile;
        beneath.parentFd = fd;
        const bool added = ::syscall(SYS_landlock_add_rule, int(ruleset), kRulePathBeneath, &beneath, 0) == 0;
        ::close(fd);
        if (!added) {
            ::close(int(ruleset));
            return 0;
        }
    }
    const bool restricted = ::syscall(SYS_landlock_restrict_self, int(ruleset), 0) == 0;
    ::close(int(ruleset));
    *failed = !restricted;
    return restricted ? abi : 0;
#else
    return 0;
#endif
}

// Gives up every capability for good: a reader of a program run as root would otherwise pass
// around the checks of ownership and of other processes (its own dumpability among them).
void dropCapabilities()
{
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    for (int capability = 0; capability <= 63; ++capability)
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno == EINVAL)
            break; // past the last capability the kernel knows (EPERM: none to drop)
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    ::syscall(SYS_capset, &header, none);
}

// The first in line when the system runs out of memory: a reader, never the program.
void offerToTheOomKiller()
{
    const int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, "1000", 4);
    ::close(fd);
}

} // namespace

void prepareReaderSandbox()
{
    QString ignored;
    (void)compileReaderFilter(::getpid(), &ignored);
}

int landlockAbi()
{
#if defined(SYS_landlock_create_ruleset)
    static const int offered = [] {
        const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, landlock::kCreateRulesetVersion);
        return version > 0 ? int(version) : 0;
    }();
    // A test may turn it off (0) or hold it to an older version's rights and scopes (2 for the
    // kernel of Debian 12, 6 for Debian 13's), so that what those kernels give is tested here.
    const char *asked = ::getenv("TWINSIFT_READER_LANDLOCK");
    if (!asked || !*asked)
        return offered;
    char *end = nullptr;
    const long cap = std::strtol(asked, &end, 10);
    return *end == 0 && cap >= 0 ? int(std::min<long>(cap, offered)) : offered;
#else
    return 0;
#endif
}

int offeredLandlockAbi()
{
#if defined(SYS_landlock_create_ruleset)
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, landlock::kCreateRulesetVersion);
    return version > 0 ? int(version) : 0;
#else
    return 0;
#endif
}

namespace {

// One thread runs: Landlock binds only the thread that enters it, and a thread started before the
// filter would run while it is being made. Counted in /proc; a reader forked by the parent cannot
// read its own entry there (the parent's Landlock has only the parent's), but it runs under the
// parent's filter, which lets no thread start, and was forked from the parent's one thread.
bool oneThreadRuns()
{
    ProcessStat stat;
    if (readProcessStat(0, &stat))
        return stat.threads == 1;
    return ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) == 2;
}

// The memory limit of the data segment, unless it is already that (a reader forked by the parent
// has the parent's, which it may not change).
bool limitMemory(qint64 memoryBytes, qint64 ceilingBytes)
{
    if (memoryBytes <= 0 || kMemorySanitized)
        return true;
    const rlimit data{rlim_t(memoryBytes), rlim_t(std::max(memoryBytes, ceilingBytes))};
    rlimit now{};
    if (::getrlimit(RLIMIT_DATA, &now) == 0 && now.rlim_cur == data.rlim_cur && now.rlim_max == data.rlim_max)
        return true;
    return ::setrlimit(RLIMIT_DATA, &data) == 0;
}

// Lowers a limit to `most` where it is higher (a user's shell may leave the stack unlimited, and the
// program raised its descriptors to the hard limit): the main stack is not counted in the data
// segment, and every descriptor holds kernel memory. A reader forked by the parent has the
// parent's already and may not change it.
void holdDown(int resource, rlim_t most)
{
    rlimit now{};
    if (::getrlimit(resource, &now) != 0 || (now.rlim_cur <= most && now.rlim_max <= most))
        return;
    const rlimit lowered{std::min(now.rlim_cur, most), std::min(now.rlim_max, most)};
    ::setrlimit(resource, &lowered);
}

// The main thread's stack (the one thread) and the descriptors a reader holds: a frame's files, its
// ends and what a library opens.
constexpr rlim_t kStackBytes = 8 * 1024 * 1024;
constexpr rlim_t kDescriptors = 256;

bool installFilter(const std::vector<sock_filter> &program, QString *failure)
{
    // On every thread of the process (one, checked).
    sock_fprog filter{static_cast<unsigned short>(program.size()), const_cast<sock_filter *>(program.data())};
    const long installed = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter);
    if (installed == 0)
        return true;
    *failure = installed > 0 ? QStringLiteral("seccomp: thread %1 could not take the filter").arg(installed)
                             : errorText("seccomp", errno);
    return false;
}

enum class Role { Reader, Parent };

SandboxReport enterSandbox(Role role, qint64 memoryBytes, qint64 ceilingBytes)
{
    SandboxReport report;
    const pid_t self = ::getpid();
    // Nobody reaches its memory, environment or descriptors through /proc, with Landlock or
    // without (a reader forked by the parent is so from its birth).
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0 && ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        report.failure = errorText("non-dumpable", errno);
        return report;
    }
    // Written while /proc/self/oom_score_adj is still its own and writable (a reader forked by the
    // parent has the parent's score already).
    offerToTheOomKiller();
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        report.failure = errorText("no-new-privileges", errno);
        return report;
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (!oneThreadRuns()) {
        report.failure = QStringLiteral("more than one thread runs");
        return report;
    }
    report.landlockAbi = restrictFileSystem(&report.landlockFailed);
    report.landlock = report.landlockAbi > 0;
    const std::vector<sock_filter> program =
        role == Role::Parent ? compileParentFilter(self, &report.failure) : compileReaderFilter(self, &report.failure);
    if (program.empty())
        return report;
    // The limit last but one: what it bounds is what the process does from here on.
    if (!limitMemory(memoryBytes, ceilingBytes)) {
        report.failure = errorText("memory limit", errno);
        return report;
    }
    holdDown(RLIMIT_STACK, kStackBytes);
    holdDown(RLIMIT_NOFILE, kDescriptors);
    dropCapabilities();
    if (!installFilter(program, &report.failure))
        return report;
    report.entered = true;
    return report;
}

} // namespace

SandboxReport enterReaderSandbox(qint64 memoryBytes, qint64 ceilingBytes)
{
    return enterSandbox(Role::Reader, memoryBytes, ceilingBytes);
}

SandboxReport enterParentSandbox(qint64 memoryBytes, qint64 ceilingBytes)
{
    return enterSandbox(Role::Parent, memoryBytes, ceilingBytes);
}

} // namespace platform::readers
