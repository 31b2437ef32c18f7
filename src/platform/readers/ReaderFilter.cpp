#include "platform/readers/ReaderFilter.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <unordered_map>
#include <linux/audit.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <csignal>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace platform::readers {

namespace {

// The seccomp filters, written as the kernel runs them (classic BPF). Deny lists: every call is
// allowed but those below, which no road needs and which would reach beyond the process; a few
// families are allow lists of their own (the threads and processes it may start, the prctl
// options and ioctl commands it may use).
//
// Why a deny list and not an allow list: an allow list refuses what nobody foresaw, and a reader
// runs libraries whose calls change with their versions and with the file (restarts of
// interrupted calls such as restart_syscall, the C library's fallbacks, a plug-in's own calls);
// every call refused by mistake loses a real picture. The other barriers carry what a deny list
// cannot name in advance: Landlock (no path outside the libraries' folders opens, nothing is
// written), the memory limit, no capabilities, no new privileges, non-dumpability without
// Landlock. What the filter must refuse is the calls that act outside the reader without a path
// Landlock would see (signals, other processes, the terminal, a file's mode, owner, dates and
// attributes through the handed descriptor, locks, objects found by number such as System V
// shared memory), memory its limit would not count, more tasks, and all it refused before. The
// families whose every member is a way out (ioctl, prctl) are allow lists: their commands number in
// the hundreds and grow with each kernel and driver. Measured with `strace -f` over the reader
// tests, the fuzz seeds and real photos and videos, a reader makes no call this filter refuses.
class Filter
{
public:
    explicit Filter(quint32 arch)
    {
        // Another architecture's calls (the 32-bit entry) have other numbers: the process is ended.
        load(offsetof(seccomp_data, arch));
        jump(BPF_JEQ | BPF_K, arch, 1, 0);
        give(SECCOMP_RET_KILL_PROCESS);
        load(offsetof(seccomp_data, nr));
        // The x32 calls of an x86-64 kernel carry a bit above every native call's number.
        if (arch == AUDIT_ARCH_X86_64) {
            jump(BPF_JGE | BPF_K, 0x40000000, 0, 1);
            give(SECCOMP_RET_KILL_PROCESS);
        }
    }

    // The call is allowed at once, before the list is walked: for the calls a reader makes most.
    void allow(const char *name)
    {
        const int call = numberOf(name);
        if (call < 0)
            return;
        jump(BPF_JEQ | BPF_K, quint32(call), 0, 1);
        give(SECCOMP_RET_ALLOW);
    }

    // The call (by name, or by its number where the system's libseccomp is older than the call)
    // fails with `error`.
    void refuse(const char *name, int error = EPERM, int number = -1)
    {
        const int call = numberOf(name, number);
        if (call < 0)
            return;
        jump(BPF_JEQ | BPF_K, quint32(call), 0, 1);
        give(SECCOMP_RET_ERRNO | quint32(error));
    }

    // A condition on one argument of a call. The kernel reads the int arguments compared here (a
    // pid, a signal's target, an ioctl's or fcntl's command, flags, an option) from their low 32
    // bits alone, so those are what is compared.
    struct Condition {
        enum Kind {
            LowIn,      // the argument's low 32 bits are one of `values`
            LowNotIn,   // ... none of `values`
            LowHasAll,  // every bit of values[0] is set in the low 32 bits
            LowHasNone, // no bit of values[0] is set in the low 32 bits
            Zero,       // the whole argument is 0
        } kind;
        int arg;
        std::vector<quint32> values = {};
    };

    // The call is allowed when every condition holds, and fails with `error` otherwise.
    void allowOnly(const char *name, std::initializer_list<Condition> conditions, int error = EPERM)
    {
        rule(name, conditions, SECCOMP_RET_ALLOW, SECCOMP_RET_ERRNO | quint32(error));
    }

    // The call fails with `error` when every condition holds; otherwise the rules after decide.
    void refuseWhen(const char *name, std::initializer_list<Condition> conditions, int error = EPERM)
    {
        rule(name, conditions, SECCOMP_RET_ERRNO | quint32(error), std::nullopt);
    }

    // The program, allowing every call not refused above; empty when the table went wrong.
    std::vector<sock_filter> finish()
    {
        give(SECCOMP_RET_ALLOW);
        if (failed_ || code_.size() > BPF_MAXINSNS)
            return {};
        return std::move(code_);
    }

private:
    // A block for the call: `held` when every condition holds, else `otherwise` (or, without one,
    // on to the next block). Each condition's step that fails it jumps to the block's failure.
    void rule(const char *name, std::initializer_list<Condition> conditions, quint32 held,
              std::optional<quint32> otherwise)
    {
        const int call = numberOf(name);
        if (call < 0)
            return;
        const size_t head = code_.size();
        jump(BPF_JEQ | BPF_K, quint32(call), 0, 0); // its false branch skips the block, set below
        // The steps that jump to the failure: a JA's k, or a conditional jump's true or false branch.
        enum class Branch { Always, True, False };
        std::vector<std::pair<size_t, Branch>> toFailure;
        for (const Condition &condition : conditions) {
            const quint32 low = argument(condition.arg);
            switch (condition.kind) {
            case Condition::LowIn: {
                load(low);
                const size_t count = condition.values.size();
                for (size_t i = 0; i < count; ++i) {
                    // A match goes on to the next condition, past the values left and the failure.
                    const auto past = quint8(count - i);
                    jump(BPF_JEQ | BPF_K, condition.values[i], past, 0);
                }
                toFailure.emplace_back(code_.size(), Branch::Always);
                jump(BPF_JA, 0, 0, 0);
                break;
            }
            case Condition::LowNotIn:
                load(low);
                for (const quint32 value : condition.values) {
                    toFailure.emplace_back(code_.size(), Branch::True);
                    jump(BPF_JEQ | BPF_K, value, 0, 0);
                }
                break;
            case Condition::LowHasAll:
                // BPF_JSET would be "any bit": the bits are masked out and compared whole.
                load(low);
                code_.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, condition.values[0]));
                toFailure.emplace_back(code_.size(), Branch::False);
                jump(BPF_JEQ | BPF_K, condition.values[0], 0, 0);
                break;
            case Condition::LowHasNone:
                load(low);
                toFailure.emplace_back(code_.size(), Branch::True);
                jump(BPF_JSET | BPF_K, condition.values[0], 0, 0);
                break;
            case Condition::Zero:
                for (const quint32 half : {low, argument(condition.arg, true)}) {
                    load(half);
                    toFailure.emplace_back(code_.size(), Branch::False);
                    jump(BPF_JEQ | BPF_K, 0, 0, 0);
                }
                break;
            }
        }
        give(held);
        const size_t failure = code_.size();
        if (otherwise)
            give(*otherwise);
        else
            load(offsetof(seccomp_data, nr)); // the rules after compare the call's number
        for (const auto &[at, branch] : toFailure) {
            sock_filter &step = code_[at];
            const size_t distance = failure - at - 1;
            if (branch == Branch::Always)
                step.k = quint32(distance);
            else if (branch == Branch::True)
                step.jt = quint8(distance);
            else
                step.jf = quint8(distance);
        }
        // Past the block: the number is still loaded when the call is another.
        code_[head].jf = quint8(code_.size() - head - 1);
        if (code_.size() - head > 255)
            failed_ = true; // a block longer than a jump reaches: a mistake in the tables below
    }

    static int numberOf(const char *name, int number = -1)
    {
        // A call this architecture does not have (open on arm64) resolves to a negative number.
        // Each name is looked up once a process (the library searches its whole table): the reader
        // parent makes its filters before it forks, so its readers find every name resolved.
        static std::mutex lock;
        static std::unordered_map<std::string, int> resolved;
        std::lock_guard<std::mutex> held(lock);
        auto found = resolved.find(name);
        if (found == resolved.end())
            found = resolved.emplace(name, seccomp_syscall_resolve_name(name)).first;
        return found->second >= 0 ? found->second : number;
    }

    static quint32 argument(int arg, bool high = false)
    {
        const auto at = quint32(offsetof(seccomp_data, args) + sizeof(quint64) * size_t(arg));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return high ? at + 4 : at;
#else
        return high ? at : at + 4;
#endif
    }

    void load(quint32 offset)
    {
        code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
    }
    void jump(quint16 op, quint32 k, quint8 whenTrue, quint8 whenFalse)
    {
        code_.push_back(BPF_JUMP(quint16(BPF_JMP | op), k, whenTrue, whenFalse));
    }
    void give(quint32 action)
    {
        code_.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }

    std::vector<sock_filter> code_;
    bool failed_ = false;
};

// Which process a filter is for: the reader parent, or a reader (which runs under the parent's
// filter too).
enum class Confined { Parent, Reader };

// The ioctl commands a reader may use. Measured with `strace -f` over the reader tests, the fuzz
// seeds and real photos and videos (every road, Debian 12), a reader makes no ioctl once its
// sandbox is closed: these are the read-only ones the C library and the libraries make on other
// releases and setups, whether a descriptor is a terminal (isatty: TCGETS) and its size,
// how much is left to read, and a descriptor's close-on-exec and non-blocking flags. No command of
// a terminal that changes or types into it, of a file system (its flags, attributes, version,
// extents), of a device or of a socket.
constexpr quint32 kIoctls[] = {TCGETS, TIOCGWINSZ, FIONREAD, FIOCLEX, FIONCLEX, FIONBIO};

// The prctl options a reader may use: questions about itself only (measured likewise, a reader
// makes no prctl once its sandbox is closed). No name (which `ps` and the tools of the user show),
// no memory map's fields, no tracer, no death signal, no dumpability, no capabilities.
constexpr quint32 kReaderOptions[] = {PR_GET_DUMPABLE, PR_GET_NO_NEW_PRIVS, PR_GET_SECCOMP, PR_CAPBSET_READ};
// And the options a reader's entry into its sandbox uses, under its parent's filter (measured): its
// death signal, no new privileges, its non-dumpability (only to set it) and capabilities dropped.
constexpr quint32 kEntryOptions[] = {PR_SET_PDEATHSIG, PR_SET_NO_NEW_PRIVS, PR_SET_DUMPABLE, PR_CAP_AMBIENT,
                                     PR_CAPBSET_DROP};

// The calls no reader and no parent makes: no network, no other program, no other process, no
// other root or namespace, no kernel facility that reaches past the process, no objects found by
// number rather than path (System V and POSIX IPC, which outlive the process and are shared with
// every program of the user), no memory its limit does not count, no change of its own limits.
void refuseEverywhere(Filter &filter)
{
    for (const char *call : {"socket",
                             "socketpair",
                             "connect",
                             "bind",
                             "listen",
                             "accept",
                             "accept4",
                             "execve",
                             "execveat",
                             "fork",
                             "vfork",
                             "ptrace",
                             "process_vm_readv",
                             "process_vm_writev",
                             "pidfd_open",
                             "pidfd_getfd",
                             "pidfd_send_signal",
                             "process_madvise",
                             "process_mrelease",
                             "kcmp",
                             "tkill",
                             "setsid",
                             "setpgid",
                             "setrlimit",
                             "unshare",
                             "setns",
                             "chroot",
                             "pivot_root",
                             "bpf",
                             "perf_event_open",
                             "kexec_load",
                             "kexec_file_load",
                             "init_module",
                             "finit_module",
                             "delete_module",
                             "reboot",
                             "swapon",
                             "swapoff",
                             "syslog",
                             "acct",
                             "quotactl",
                             "quotactl_fd",
                             "setpriority",
                             "io_uring_setup",
                             "keyctl",
                             "add_key",
                             "request_key",
                             "userfaultfd",
                             "mbind",
                             "set_mempolicy",
                             "migrate_pages",
                             "move_pages",
                             "inotify_init",
                             "inotify_init1",
                             "inotify_add_watch",
                             "fanotify_init",
                             "fanotify_mark",
                             "name_to_handle_at",
                             "open_by_handle_at",
                             "mount",
                             "umount2",
                             "open_tree",
                             "move_mount",
                             "fsopen",
                             "fsconfig",
                             "fsmount",
                             "fspick",
                             "mount_setattr",
                             "modify_ldt",
                             "memfd_create",
                             "memfd_secret",
                             "ipc",
                             "shmget",
                             "shmat",
                             "shmctl",
                             "shmdt",
                             "msgget",
                             "msgctl",
                             "msgsnd",
                             "msgrcv",
                             "semget",
                             "semctl",
                             "semop",
                             "semtimedop",
                             "mq_open",
                             "mq_unlink",
                             "mq_timedsend",
                             "mq_timedreceive",
                             "mq_notify",
                             "mq_getsetattr"})
        filter.refuse(call);
    filter.refuse("set_mempolicy_home_node", EPERM, 450);
    filter.refuse("open_tree_attr", EPERM, 467);
    // Nothing on disk changes: no file is made, removed, renamed, linked or cut, and no file's mode,
    // owner, dates or extended attributes change, by path or by descriptor (the handed one is
    // open for reading, which these calls do not ask for); no lock is taken on a file. No file's
    // extended attributes are read by path either (Landlock does not check these): those of the
    // handed descriptor alone.
    for (const char *call :
         {"creat",     "truncate",  "rename",      "renameat",     "renameat2",    "unlink",    "unlinkat",
          "mkdir",     "mkdirat",   "rmdir",       "link",         "linkat",       "symlink",   "symlinkat",
          "mknod",     "mknodat",   "chmod",       "fchmod",       "fchmodat",     "chown",     "fchown",
          "lchown",    "fchownat",  "utime",       "utimes",       "futimesat",    "utimensat", "setxattr",
          "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "flock",     "getxattr",
          "lgetxattr", "listxattr", "llistxattr"})
        filter.refuse(call);
    filter.refuse("fchmodat2", EPERM, 452);
    filter.refuse("setxattrat", EPERM, 463);
    filter.refuse("getxattrat", EPERM, 464);
    filter.refuse("listxattrat", EPERM, 465);
    filter.refuse("removexattrat", EPERM, 466);
    filter.refuse("file_setattr", EPERM, 469);
    // clone3 and openat2 hide their flags in a structure the filter cannot read: they answer "not
    // here", and the C library falls back to clone and openat.
    filter.refuse("clone3", ENOSYS);
    filter.refuse("openat2", ENOSYS);
}

std::vector<sock_filter> compile(Confined who, pid_t self, QString *failure)
{
    const quint32 arch = seccomp_arch_native();
    if (arch == 0) {
        *failure = QStringLiteral("seccomp: unknown architecture");
        return {};
    }
    Filter filter(arch);
    using C = Filter::Condition;
    const auto own = quint32(self);

    // What a reader does most, measured over the tests, the fuzz seeds and real photos and videos
    // (reading its file, answering, memory): never refused, so not compared with every entry below.
    for (const char *call : {"pread64", "read", "lseek", "sendmsg", "sendto", "close", "recvmsg", "newfstatat", "fstat",
                             "statx", "brk", "munmap", "futex"})
        filter.allow(call);
    // Memory is private: the data limit does not count a shared anonymous mapping (MAP_SHARED or
    // MAP_SHARED_VALIDATE, both with the MAP_SHARED bit), so its memory would be held past the
    // limit. Private mappings are counted where they are writable, and mremap only resizes what
    // mmap made; a shared mapping of a file (the C library maps its character set cache so) costs
    // the page cache, not memory of the reader's.
    filter.refuseWhen("mmap", {{C::LowHasAll, 3, {MAP_SHARED | MAP_ANONYMOUS}}});
    // Nor a mapping that grows down, which the kernel counts as a stack, not as data: a writable one
    // of any size would be held past the limit. Only the main thread's stack grows down, made by the
    // kernel and held by the stack limit.
    filter.refuseWhen("mmap", {{C::LowHasAll, 3, {MAP_GROWSDOWN}}});
    filter.allow("mmap");

    refuseEverywhere(filter);

    // The limits may be read, never changed.
    filter.allowOnly("prlimit64", {{C::Zero, 2}});
    // Scheduling: the process's own (0 or its process id), no one else's.
    for (const char *call : {"sched_setaffinity", "sched_setscheduler", "sched_setparam", "sched_setattr"})
        filter.allowOnly(call, {{C::LowIn, 0, {0, own}}});
    constexpr quint32 kIoprioWhoProcess = 1;
    filter.allowOnly("ioprio_set", {{C::LowIn, 0, {kIoprioWhoProcess}}, {C::LowIn, 1, {0, own}}});
    // The personality may be asked (0xffffffff) or kept plain (PER_LINUX), not given
    // READ_IMPLIES_EXEC or any other flag.
    filter.allowOnly("personality", {{C::LowIn, 0, {0, 0xffffffffU}}});
    // A file is opened for reading only.
    const quint32 writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    filter.allowOnly("open", {{C::LowHasNone, 1, {writing}}});
    filter.allowOnly("openat", {{C::LowHasNone, 2, {writing}}});
    // The commands measured above, and no other.
    filter.allowOnly("ioctl", {{C::LowIn, 1, std::vector<quint32>(std::begin(kIoctls), std::end(kIoctls))}});
    // No lock or lease on a file (which would hold up the user's own programs), no watch on a
    // folder, and no owner for SIGIO (a signal the kernel would send to another process).
    filter.allowOnly("fcntl",
                     {{C::LowNotIn,
                       1,
                       {F_SETLK, F_SETLKW, F_OFD_SETLK, F_OFD_SETLKW, F_SETLEASE, F_NOTIFY, F_SETOWN, F_SETOWN_EX}}});

    if (who == Confined::Reader) {
        // No task of any kind: every road runs on the reader's one thread (libheif's decoding
        // threads are off, FFmpeg decodes on one, libde265 starts no worker), so a thread a library
        // asks for fails as one the system has no room for, and a reader holds one task, whatever
        // its file makes it do.
        filter.refuse("clone", EAGAIN);
        // Signals reach the reader alone (abort and raise send theirs with tgkill to the reader's
        // own process), not its parent, another reader, a process group or every process (-1).
        for (const char *call : {"kill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"})
            filter.allowOnly(call, {{C::LowIn, 0, {own}}});
        filter.allowOnly("prctl",
                         {{C::LowIn, 0, std::vector<quint32>(std::begin(kReaderOptions), std::end(kReaderOptions))}});
    } else {
        // A reader, forked as the program's child (CLONE_PARENT) with SIGCHLD and nothing else: no
        // thread, no shared memory, files or namespace.
        filter.allowOnly("clone", {{C::LowIn, 0, {CLONE_PARENT | SIGCHLD}}});
        // The parent signals no one, and the readers forked under this filter inherit it: a
        // reader's abort() ends it by the C library's fallback (SIGSEGV) rather than by SIGABRT.
        for (const char *call : {"kill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"})
            filter.refuse(call);
        // Non-dumpability is set, never taken back; the other options are the readers' and their
        // entry's.
        filter.refuseWhen("prctl", {{C::LowIn, 0, {PR_SET_DUMPABLE}}, {C::LowNotIn, 1, {0}}});
        std::vector<quint32> options(std::begin(kReaderOptions), std::end(kReaderOptions));
        options.insert(options.end(), std::begin(kEntryOptions), std::end(kEntryOptions));
        filter.allowOnly("prctl", {{C::LowIn, 0, options}});
    }

    std::vector<sock_filter> program = filter.finish();
    if (program.empty())
        *failure = QStringLiteral("seccomp: the filter does not fit");
    return program;
}

} // namespace

std::vector<sock_filter> compileReaderFilter(pid_t self, QString *failure)
{
    return compile(Confined::Reader, self, failure);
}

std::vector<sock_filter> compileParentFilter(pid_t self, QString *failure)
{
    return compile(Confined::Parent, self, failure);
}

} // namespace platform::readers
