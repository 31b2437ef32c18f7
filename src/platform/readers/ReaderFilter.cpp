#include "platform/readers/ReaderFilter.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <linux/audit.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace platform::readers {

namespace {

// The seccomp filter, written as the kernel runs it (classic BPF). A deny list: every call is
// allowed but those below, which no road needs and which would reach beyond the reader.
//
// Why a deny list and not an allow list: an allow list refuses what nobody foresaw, and a reader
// runs libraries whose calls change with their versions and with the file (threads, restarts of
// interrupted calls such as restart_syscall, the C library's fallbacks, a plug-in's own calls);
// every call refused by mistake loses a real picture. The other barriers carry what a deny list
// cannot name in advance: Landlock (no path outside the libraries' folders opens, nothing is
// written), the memory limit, no capabilities, no new privileges, non-dumpability without
// Landlock. What the filter must refuse is the calls that act outside the reader without a path
// Landlock would see (signals, other processes, the terminal, a file's mode, owner, dates and
// attributes through the handed descriptor, locks), and all it refused before. Measured with
// `strace -f -c` over the reader tests, the fuzz seeds and real photos and videos, a reader makes
// no call of this list.
class Filter
{
public:
    explicit Filter(quint32 arch)
    {
        // Another architecture's calls (the 32-bit entry) have other numbers: the reader is ended.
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

    // A condition on one argument of a call; the call is allowed when all its conditions hold.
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

    // The call fails with `error` unless every condition holds. The kernel reads the int arguments
    // compared here (a pid, a signal's target, an ioctl's or fcntl's command, flags, a
    // personality) from their low 32 bits alone, so those are what is compared.
    void allowOnly(const char *name, std::initializer_list<Condition> conditions, int error = EPERM)
    {
        const int call = numberOf(name);
        if (call < 0)
            return;
        const size_t head = code_.size();
        jump(BPF_JEQ | BPF_K, quint32(call), 0, 0); // its false branch skips the block, set below
        std::vector<size_t> toRefusal;
        for (const Condition &condition : conditions) {
            const quint32 low = argument(condition.arg);
            switch (condition.kind) {
            case Condition::LowIn: {
                load(low);
                const size_t count = condition.values.size();
                for (size_t i = 0; i < count; ++i) {
                    // A match goes on to the next condition, past the values left and the refusal.
                    const auto past = quint8(count - i);
                    jump(BPF_JEQ | BPF_K, condition.values[i], past, 0);
                }
                toRefusal.push_back(code_.size());
                jump(BPF_JA, 0, 0, 0);
                break;
            }
            case Condition::LowNotIn:
                load(low);
                for (const quint32 value : condition.values) {
                    toRefusal.push_back(code_.size());
                    jump(BPF_JEQ | BPF_K, value, 0, 0);
                }
                break;
            case Condition::LowHasAll:
                load(low);
                jump(BPF_JSET | BPF_K, condition.values[0], 1, 0);
                toRefusal.push_back(code_.size());
                jump(BPF_JA, 0, 0, 0);
                break;
            case Condition::LowHasNone:
                load(low);
                toRefusal.push_back(code_.size());
                jump(BPF_JSET | BPF_K, condition.values[0], 0, 0);
                break;
            case Condition::Zero:
                for (const quint32 half : {low, argument(condition.arg, true)}) {
                    load(half);
                    jump(BPF_JEQ | BPF_K, 0, 1, 0);
                    toRefusal.push_back(code_.size());
                    jump(BPF_JA, 0, 0, 0);
                }
                break;
            }
        }
        give(SECCOMP_RET_ALLOW);
        const size_t refusal = code_.size();
        give(SECCOMP_RET_ERRNO | quint32(error));
        for (const size_t at : toRefusal) {
            sock_filter &step = code_[at];
            const size_t distance = refusal - at - 1;
            if (BPF_OP(step.code) == BPF_JA)
                step.k = quint32(distance);
            else
                step.jt = quint8(distance);
        }
        code_[head].jf = quint8(code_.size() - head - 1);
        if (code_.size() - head > 255)
            failed_ = true; // a block longer than a jump reaches: a mistake in the table below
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
    static int numberOf(const char *name, int number = -1)
    {
        // A call this architecture does not have (open on arm64) resolves to a negative number.
        // Each name is looked up once a process (the library searches its whole table): the reader
        // parent makes a filter before it forks, so its readers find every name resolved.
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

} // namespace

std::vector<sock_filter> compileReaderFilter(pid_t self, QString *failure)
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
                             "statx", "brk", "mmap", "munmap", "futex"})
        filter.allow(call);

    // No network, no other program, no other process, no other root or namespace, no kernel
    // facility that reaches past the reader, no change of the reader's own limits.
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
                             "mount_setattr"})
        filter.refuse(call);
    filter.refuse("set_mempolicy_home_node", EPERM, 450);
    filter.refuse("open_tree_attr", EPERM, 467);
    // Nothing on disk changes: no file is made, removed, renamed, linked or cut, and no file's mode,
    // owner, dates or extended attributes change, by path or by descriptor (the handed one is
    // open for reading, which these calls do not ask for); no lock is taken on a file.
    for (const char *call :
         {"creat",     "truncate",  "rename",      "renameat",     "renameat2",    "unlink",    "unlinkat",
          "mkdir",     "mkdirat",   "rmdir",       "link",         "linkat",       "symlink",   "symlinkat",
          "mknod",     "mknodat",   "chmod",       "fchmod",       "fchmodat",     "chown",     "fchown",
          "lchown",    "fchownat",  "utime",       "utimes",       "futimesat",    "utimensat", "setxattr",
          "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "flock"})
        filter.refuse(call);
    filter.refuse("fchmodat2", EPERM, 452);
    filter.refuse("setxattrat", EPERM, 463);
    filter.refuse("removexattrat", EPERM, 466);
    filter.refuse("file_setattr", EPERM, 469);
    // clone3 and openat2 hide their flags in a structure the filter cannot read: they answer "not
    // here", and the C library falls back to clone and openat.
    filter.refuse("clone3", ENOSYS);
    filter.refuse("openat2", ENOSYS);

    // A thread (CLONE_THREAD) may be started; another process, or anything in a new namespace, not.
    const quint32 namespaces =
        CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;
    filter.allowOnly("clone", {{C::LowHasAll, 0, {CLONE_THREAD}}, {C::LowHasNone, 0, {namespaces}}});
    // A file is opened for reading only.
    const quint32 writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    filter.allowOnly("open", {{C::LowHasNone, 1, {writing}}});
    filter.allowOnly("openat", {{C::LowHasNone, 2, {writing}}});
    // The limits may be read, never changed.
    filter.allowOnly("prlimit64", {{C::Zero, 2}});
    // Signals reach the reader alone (abort and raise send theirs with tgkill to the reader's own
    // process), not its parent, another reader, a process group or every process (-1).
    for (const char *call : {"kill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"})
        filter.allowOnly(call, {{C::LowIn, 0, {own}}});
    // Scheduling: the reader's own (0 or its process id), no one else's.
    for (const char *call : {"sched_setaffinity", "sched_setscheduler", "sched_setparam", "sched_setattr"})
        filter.allowOnly(call, {{C::LowIn, 0, {0, own}}});
    constexpr quint32 kIoprioWhoProcess = 1;
    filter.allowOnly("ioprio_set", {{C::LowIn, 0, {kIoprioWhoProcess}}, {C::LowIn, 1, {0, own}}});
    // The personality may be asked (0xffffffff) or kept plain (PER_LINUX), not given
    // READ_IMPLIES_EXEC or any other flag.
    filter.allowOnly("personality", {{C::LowIn, 0, {0, 0xffffffffU}}});
    // The death signal (set before the filter closes) stays, and so do non-dumpability, the tracer
    // and the memory map's fields.
    filter.allowOnly("prctl", {{C::LowNotIn, 0, {PR_SET_PDEATHSIG, PR_SET_DUMPABLE, PR_SET_PTRACER, PR_SET_MM}}});
    // No commands that type into a terminal, take one as the controlling terminal or change its
    // group, console or line discipline; that send SIGIO to another process; that set a file's
    // flags (immutable, append-only, no-dump), version or extended attributes; or that open a
    // userfaultfd through its device.
    constexpr quint32 kSetFlags32 = _IOW('f', 2, int);
    constexpr quint32 kSetVersion32 = _IOW('v', 2, int);
    constexpr quint32 kUserfaultfdNew = _IO(0xAA, 0x00);
    filter.allowOnly(
        "ioctl",
        {{C::LowNotIn,
          1,
          {TIOCSTI, TIOCLINUX, TIOCSCTTY, TIOCSPGRP, TIOCSETD, TIOCCONS, FIOSETOWN, SIOCSPGRP, quint32(FS_IOC_SETFLAGS),
           kSetFlags32, quint32(FS_IOC_SETVERSION), kSetVersion32, quint32(FS_IOC_FSSETXATTR), kUserfaultfdNew}}});
    // No lock or lease on a file (which would hold up the user's own programs), no watch on a
    // folder, and no owner for SIGIO (a signal the kernel would send to another process).
    filter.allowOnly("fcntl",
                     {{C::LowNotIn,
                       1,
                       {F_SETLK, F_SETLKW, F_OFD_SETLK, F_OFD_SETLKW, F_SETLEASE, F_NOTIFY, F_SETOWN, F_SETOWN_EX}}});

    std::vector<sock_filter> program = filter.finish();
    if (program.empty())
        *failure = QStringLiteral("seccomp: the filter does not fit");
    return program;
}

} // namespace platform::readers

namespace platform::readers {

std::vector<sock_filter> compileParentFilter(pid_t, QString *)
{
    // Placeholder until the parent's own table lands: every call allowed.
    return {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
}

} // namespace platform::readers
