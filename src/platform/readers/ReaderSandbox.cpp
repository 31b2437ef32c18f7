#include "platform/readers/ReaderSandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform::readers {

namespace {

// AddressSanitizer and ThreadSanitizer map their shadow memory as data: no data limit fits beside it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

QString errorText(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
}

// Takes every right to change the file system away, where the kernel has Landlock; reading stays.
// A comparison of the call's argument `arg` for a rule (the library's own macros leave a field
// unnamed).
scmp_arg_cmp compared(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0)
{
    scmp_arg_cmp comparison{};
    comparison.arg = arg;
    comparison.op = op;
    comparison.datum_a = a;
    comparison.datum_b = b;
    return comparison;
}

bool restrictFileSystem()
{
#if defined(SYS_landlock_create_ruleset) && defined(SYS_landlock_restrict_self)
    const int abi = landlockAbi();
    if (abi < 1)
        return false;
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR
        | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR
        | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO
        | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
    if (abi >= 2)
        attr.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
    if (abi >= 3)
        attr.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
    if (ruleset < 0)
        return false;
    // No rule is added: no path is writable.
    const bool restricted = ::syscall(SYS_landlock_restrict_self, int(ruleset), 0) == 0;
    ::close(int(ruleset));
    return restricted;
#else
    return false;
#endif
}

// The filter as the kernel takes it, compiled by libseccomp (which allocates as it goes, so this
// runs before the memory limit is set); empty on failure.
std::vector<sock_filter> compileFilter(QString *failure)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) {
        *failure = QStringLiteral("seccomp_init failed");
        return {};
    }
    const uint32_t deny = SCMP_ACT_ERRNO(EPERM);
    int rc = 0;
    const auto add = [&](int call) {
        if (rc == 0)
            rc = seccomp_rule_add(filter, deny, call, 0);
    };
    // No network, no other program, no other process.
    for (int call : {SCMP_SYS(socket),
                     SCMP_SYS(socketpair),
                     SCMP_SYS(connect),
                     SCMP_SYS(bind),
                     SCMP_SYS(listen),
                     SCMP_SYS(accept),
                     SCMP_SYS(accept4),
                     SCMP_SYS(execve),
                     SCMP_SYS(execveat),
                     SCMP_SYS(fork),
                     SCMP_SYS(vfork),
                     SCMP_SYS(ptrace),
                     SCMP_SYS(process_vm_writev),
                     SCMP_SYS(process_vm_readv),
                     SCMP_SYS(setrlimit),
                     SCMP_SYS(creat),
                     SCMP_SYS(truncate),
                     SCMP_SYS(rename),
                     SCMP_SYS(renameat),
                     SCMP_SYS(renameat2),
                     SCMP_SYS(unlink),
                     SCMP_SYS(unlinkat),
                     SCMP_SYS(mkdir),
                     SCMP_SYS(mkdirat),
                     SCMP_SYS(rmdir),
                     SCMP_SYS(link),
                     SCMP_SYS(linkat),
                     SCMP_SYS(symlink),
                     SCMP_SYS(symlinkat),
                     SCMP_SYS(mknod),
                     SCMP_SYS(mknodat),
                     SCMP_SYS(chmod),
                     SCMP_SYS(fchmodat),
                     SCMP_SYS(chown),
                     SCMP_SYS(lchown),
                     SCMP_SYS(fchownat),
                     SCMP_SYS(mount),
                     SCMP_SYS(umount2),
                     SCMP_SYS(unshare),
                     SCMP_SYS(setns),
                     SCMP_SYS(chroot),
                     SCMP_SYS(pivot_root),
                     SCMP_SYS(bpf),
                     SCMP_SYS(perf_event_open),
                     SCMP_SYS(kexec_load),
                     SCMP_SYS(init_module),
                     SCMP_SYS(finit_module),
                     SCMP_SYS(delete_module),
                     SCMP_SYS(reboot),
                     SCMP_SYS(swapon),
                     SCMP_SYS(swapoff),
                     SCMP_SYS(setpriority),
                     SCMP_SYS(io_uring_setup)})
        add(call);
    // A thread (CLONE_THREAD) may be started, another process not; clone3 hides its flags from the
    // filter, so it answers "not here" and the C library falls back to clone.
    if (rc == 0)
        rc = seccomp_rule_add(filter, deny, SCMP_SYS(clone), 1, compared(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    if (rc == 0)
        rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    // A file is opened for reading only; openat2 hides its flags in a structure, so it answers "not
    // here" and the C library uses openat.
    for (int flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND}) {
        const auto bit = scmp_datum_t(flag);
        if (rc == 0)
            rc = seccomp_rule_add(filter, deny, SCMP_SYS(open), 1, compared(1, SCMP_CMP_MASKED_EQ, bit, bit));
        if (rc == 0)
            rc = seccomp_rule_add(filter, deny, SCMP_SYS(openat), 1, compared(2, SCMP_CMP_MASKED_EQ, bit, bit));
    }
    if (rc == 0)
        rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0);
    // The limits may be read, never changed.
    if (rc == 0)
        rc = seccomp_rule_add(filter, deny, SCMP_SYS(prlimit64), 1, compared(2, SCMP_CMP_NE, 0));
    // The program is written to a pipe and read back: libseccomp 2.5 hands it out no other way.
    std::vector<sock_filter> program;
    int pipe[2];
    if (rc == 0 && ::pipe2(pipe, O_CLOEXEC) == 0) {
        rc = seccomp_export_bpf(filter, pipe[1]);
        ::close(pipe[1]);
        std::vector<sock_filter> read(4096);
        const ssize_t got = rc == 0 ? ::read(pipe[0], read.data(), read.size() * sizeof(sock_filter)) : -1;
        ::close(pipe[0]);
        if (got > 0 && got % ssize_t(sizeof(sock_filter)) == 0 && size_t(got) < read.size() * sizeof(sock_filter))
            program.assign(read.begin(), read.begin() + got / ssize_t(sizeof(sock_filter)));
        else if (rc == 0)
            rc = -EIO;
    } else if (rc == 0) {
        rc = -errno;
    }
    seccomp_release(filter);
    if (rc != 0 || program.empty())
        *failure = errorText("seccomp", rc != 0 ? -rc : EIO);
    return program;
}

} // namespace

int landlockAbi()
{
#if defined(SYS_landlock_create_ruleset)
    static const int abi = [] {
        const char *asked = ::getenv("TWINSIFT_READER_LANDLOCK");
        if (asked && std::strcmp(asked, "0") == 0)
            return 0;
        const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        return version > 0 ? int(version) : 0;
    }();
    return abi;
#else
    return 0;
#endif
}

bool sanitizedBuild()
{
    return kSanitized;
}

SandboxReport enterReaderSandbox(qint64 memoryBytes, qint64 ceilingBytes)
{
    SandboxReport report;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        report.failure = errorText("no-new-privileges", errno);
        return report;
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    report.landlock = restrictFileSystem();
    const std::vector<sock_filter> program = compileFilter(&report.failure);
    if (program.empty())
        return report;
    // The limit last but one: what it bounds is what the process does from here on.
    if (memoryBytes > 0 && !kSanitized) {
        const rlimit data{rlim_t(memoryBytes), rlim_t(std::max(memoryBytes, ceilingBytes))};
        if (::setrlimit(RLIMIT_DATA, &data) != 0) {
            report.failure = errorText("memory limit", errno);
            return report;
        }
    }
    sock_fprog filter{static_cast<unsigned short>(program.size()), const_cast<sock_filter *>(program.data())};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        report.failure = errorText("seccomp", errno);
        return report;
    }
    report.entered = true;
    return report;
}

} // namespace platform::readers
