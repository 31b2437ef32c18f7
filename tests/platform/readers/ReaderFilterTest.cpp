// The readers' and the reader parent's seccomp filters as the kernel runs them: each compiled
// program is run by a small interpreter of classic BPF over the seccomp_data of a call, and its
// answer checked.

#include "platform/readers/ReaderFilter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <vector>

namespace {

// What the kernel would answer: runs `program` over `data`. An instruction the filters do not use,
// or a jump out of the program, fails the test (the kernel refuses such a program).
quint32 run(const std::vector<sock_filter> &program, const seccomp_data &data)
{
    quint32 a = 0;
    for (size_t pc = 0; pc < program.size(); ++pc) {
        const sock_filter &step = program[pc];
        switch (step.code) {
        case BPF_LD | BPF_W | BPF_ABS:
            if (step.k + 4 > sizeof data || step.k % 4 != 0) {
                ADD_FAILURE() << "a load outside seccomp_data at " << pc;
                return 0;
            }
            std::memcpy(&a, reinterpret_cast<const char *>(&data) + step.k, 4);
            break;
        case BPF_ALU | BPF_AND | BPF_K:
            a &= step.k;
            break;
        case BPF_RET | BPF_K:
            return step.k;
        case BPF_JMP | BPF_JA:
            pc += step.k;
            break;
        case BPF_JMP | BPF_JEQ | BPF_K:
            pc += a == step.k ? step.jt : step.jf;
            break;
        case BPF_JMP | BPF_JGE | BPF_K:
            pc += a >= step.k ? step.jt : step.jf;
            break;
        case BPF_JMP | BPF_JSET | BPF_K:
            pc += (a & step.k) != 0 ? step.jt : step.jf;
            break;
        default:
            ADD_FAILURE() << "an instruction the filters do not use: " << step.code << " at " << pc;
            return 0;
        }
    }
    ADD_FAILURE() << "the program ran past its end";
    return 0;
}

constexpr quint32 kAllow = SECCOMP_RET_ALLOW;
constexpr quint32 kKill = SECCOMP_RET_KILL_PROCESS;
constexpr quint32 refused(int error)
{
    return SECCOMP_RET_ERRNO | quint32(error);
}

struct Call {
    const char *what;
    long number;
    std::vector<quint64> args;
    quint32 reader; // the reader filter's answer
    quint32 parent; // the parent filter's answer
    quint32 arch = AUDIT_ARCH_X86_64;
};

} // namespace

TEST(ReaderFilter, AnswersEachCallAsTheTablesSay)
{
#if defined(__x86_64__)
    constexpr pid_t kSelf = 4242;
    QString failure;
    const std::vector<sock_filter> reader = platform::readers::compileReaderFilter(kSelf, &failure);
    const std::vector<sock_filter> parent = platform::readers::compileParentFilter(kSelf, &failure);
    ASSERT_FALSE(reader.empty()) << failure.toStdString();
    ASSERT_FALSE(parent.empty()) << failure.toStdString();
    const quint64 thread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
    const quint64 high = 1ULL << 32;
    const std::vector<Call> calls = {
        {"read", SYS_read, {3, 0, 16}, kAllow, kAllow},
        {"a call no list names", SYS_getpid, {}, kAllow, kAllow},
        {"another architecture", SYS_read, {}, kKill, kKill, AUDIT_ARCH_I386},
        {"an x32 call", SYS_read | 0x40000000, {}, kKill, kKill},
        // Tasks: none in a reader; the parent forks a reader exactly as it does, and nothing else.
        {"a thread", SYS_clone, {thread}, refused(EAGAIN), refused(EPERM)},
        {"a fork", SYS_clone, {SIGCHLD}, refused(EAGAIN), refused(EPERM)},
        {"the parent's fork", SYS_clone, {CLONE_PARENT | SIGCHLD}, refused(EAGAIN), kAllow},
        {"the parent's fork sharing memory",
         SYS_clone,
         {CLONE_PARENT | CLONE_VM | SIGCHLD},
         refused(EAGAIN),
         refused(EPERM)},
        {"clone3", SYS_clone3, {0, 88}, refused(ENOSYS), refused(ENOSYS)},
        {"fork", SYS_fork, {}, refused(EPERM), refused(EPERM)},
        // Memory: private mappings, and shared ones of files, but no shared anonymous memory. A flag
        // of the two alone is not both (the condition holds when all its bits are set).
        {"a private anonymous mapping",
         SYS_mmap,
         {0, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS},
         kAllow,
         kAllow},
        {"a shared mapping of a file", SYS_mmap, {0, 4096, PROT_READ, MAP_SHARED, 7}, kAllow, kAllow},
        {"a shared anonymous mapping",
         SYS_mmap,
         {0, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS},
         refused(EPERM),
         refused(EPERM)},
        {"a validated shared anonymous mapping",
         SYS_mmap,
         {0, 4096, PROT_READ, MAP_SHARED_VALIDATE | MAP_ANONYMOUS},
         refused(EPERM),
         refused(EPERM)},
        {"a mapping that grows down",
         SYS_mmap,
         {0, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_GROWSDOWN},
         refused(EPERM),
         refused(EPERM)},
        {"memfd_create", SYS_memfd_create, {0, 0}, refused(EPERM), refused(EPERM)},
        // IPC found by number.
        {"shmget", SYS_shmget, {0, 4096, 01600}, refused(EPERM), refused(EPERM)},
        {"shmat", SYS_shmat, {1, 0, 0}, refused(EPERM), refused(EPERM)},
        {"msgget", SYS_msgget, {0, 01600}, refused(EPERM), refused(EPERM)},
        {"semop", SYS_semop, {1, 0, 1}, refused(EPERM), refused(EPERM)},
        {"mq_open", SYS_mq_open, {0, O_CREAT}, refused(EPERM), refused(EPERM)},
        // prctl: questions in both; the entry's settings in the parent's alone; never a name.
        {"PR_GET_DUMPABLE", SYS_prctl, {PR_GET_DUMPABLE}, kAllow, kAllow},
        {"PR_SET_NAME", SYS_prctl, {PR_SET_NAME, 0}, refused(EPERM), refused(EPERM)},
        {"PR_SET_MM", SYS_prctl, {PR_SET_MM, PR_SET_MM_START_BRK}, refused(EPERM), refused(EPERM)},
        {"PR_SET_PDEATHSIG", SYS_prctl, {PR_SET_PDEATHSIG, SIGKILL}, refused(EPERM), kAllow},
        {"PR_SET_NO_NEW_PRIVS", SYS_prctl, {PR_SET_NO_NEW_PRIVS, 1}, refused(EPERM), kAllow},
        {"non-dumpable", SYS_prctl, {PR_SET_DUMPABLE, 0}, refused(EPERM), kAllow},
        {"dumpable", SYS_prctl, {PR_SET_DUMPABLE, 1}, refused(EPERM), refused(EPERM)},
        // ioctl: the listed commands alone.
        {"FIONREAD", SYS_ioctl, {3, FIONREAD}, kAllow, kAllow},
        {"isatty", SYS_ioctl, {2, TCGETS}, kAllow, kAllow},
        {"a file's flags", SYS_ioctl, {3, quint64(FS_IOC_GETFLAGS)}, refused(EPERM), refused(EPERM)},
        {"TIOCSTI", SYS_ioctl, {0, TIOCSTI}, refused(EPERM), refused(EPERM)},
        {"FIONREAD in the high half", SYS_ioctl, {3, high | FIONREAD}, kAllow, kAllow},
        // The open families: the LDT, attributes by path (by descriptor stays).
        {"modify_ldt", SYS_modify_ldt, {0, 0, 8}, refused(EPERM), refused(EPERM)},
        {"getxattr", SYS_getxattr, {0, 0, 0, 0}, refused(EPERM), refused(EPERM)},
        {"llistxattr", SYS_llistxattr, {0, 0, 0}, refused(EPERM), refused(EPERM)},
        {"getxattrat", 464, {0, 0, 0, 0}, refused(EPERM), refused(EPERM)},
        {"fgetxattr", SYS_fgetxattr, {3, 0, 0, 0}, kAllow, kAllow},
        // Signals: a reader's to itself; the parent's to no one.
        {"kill itself", SYS_kill, {quint64(kSelf), SIGABRT}, kAllow, refused(EPERM)},
        {"kill another", SYS_kill, {1, SIGKILL}, refused(EPERM), refused(EPERM)},
        {"tgkill itself", SYS_tgkill, {quint64(kSelf), quint64(kSelf), SIGABRT}, kAllow, refused(EPERM)},
        // Programs, sockets, writing, limits, tracing.
        {"execve", SYS_execve, {0, 0, 0}, refused(EPERM), refused(EPERM)},
        {"socket", SYS_socket, {1, 1, 0}, refused(EPERM), refused(EPERM)},
        {"open for reading", SYS_openat, {quint64(-100), 0, O_RDONLY}, kAllow, kAllow},
        {"open for writing", SYS_openat, {quint64(-100), 0, O_WRONLY}, refused(EPERM), refused(EPERM)},
        {"read the limits", SYS_prlimit64, {0, 9, 0, 8}, kAllow, kAllow},
        {"set a limit (an address with its low half zero)",
         SYS_prlimit64,
         {0, 9, high, 0},
         refused(EPERM),
         refused(EPERM)},
        {"ptrace", SYS_ptrace, {16, 1}, refused(EPERM), refused(EPERM)},
        {"setsid", SYS_setsid, {}, refused(EPERM), refused(EPERM)},
    };
    for (const Call &call : calls) {
        seccomp_data data = {};
        data.nr = int(call.number);
        data.arch = call.arch;
        for (size_t i = 0; i < call.args.size(); ++i)
            data.args[i] = call.args[i];
        EXPECT_EQ(run(reader, data), call.reader) << "reader: " << call.what;
        EXPECT_EQ(run(parent, data), call.parent) << "parent: " << call.what;
    }
#else
    GTEST_SKIP() << "the table is written with x86-64's calls";
#endif
}
