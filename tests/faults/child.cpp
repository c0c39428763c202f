/*
 * Forks and runs a program with faults set up between fork and exec, then collects how it ended
 * and what it left on disk. startVorn hands back a process id and, for piped output, a read end;
 * the caller closes that descriptor and reaps the process once with waitVorn. Between those two
 * calls waitForFile and endsWithin can watch the process, since they leave it unreaped. runChild
 * joins start, read and wait for callers with nothing to do in between. The directory snapshots
 * are maps keyed by relative path, so two runs compare with ==.
 */
#include "child.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/scratch.h"

namespace vorn {

namespace fs = std::filesystem;

pid_t startVorn(const std::vector<std::string>& args, const ChildFault& fault, int* readEnd) {
    int fds[2] = {-1, -1};
    // Close-on-exec keeps these ends out of programs started later; a stray copy of the read end
    // would stop the writer from seeing that its reader has gone.
    if (fault.stdoutPath.empty() && ::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argStore = {!fault.program.empty() ? fault.program
                                         : fault.mesh           ? VORN_MESH_BINARY
                                                                : VORN_BINARY};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // The pointers refer into argStore's strings, so it must not grow or change from here until
    // exec.
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = fault.environment;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    // Added entries follow the inherited ones and do not replace one of the same name; both are
    // passed.
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // In the child: only async-signal-safe calls until exec.
        int out = fault.stdoutPath.empty() ? fds[1] : ::open(fault.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int in = ::open("/dev/null", O_RDONLY);
        // Copies made by dup2 lose close-on-exec, so 0, 1 and 2 survive the exec. Exit status 125
        // marks a failed setup, 126 a failed exec.
        if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::dup2(in, 0) < 0) ::_exit(125);
        if (fault.stdoutPath.empty()) {
            ::close(fds[0]);
            ::close(fds[1]);
        }
        // Comes after the dup2 calls, which would otherwise open 0, 1 or 2 again.
        for (int fd : fault.closedDescriptors) ::close(fd);
        if (fault.addressSpaceLimit) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(*fault.addressSpaceLimit);
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
        }
        ::alarm(fault.timeoutSeconds);
        // An ignored signal stays ignored across execve, and the limits and the pending alarm
        // carry over too.
        if (fault.fileSizeLimit) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(*fault.fileSizeLimit);
            ::signal(SIGXFSZ, fault.defaultSigxfsz ? SIG_DFL : SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
        }
        if (fault.user) {
            std::vector<gid_t> groups(fault.groups.begin(), fault.groups.end());
            // The user id changes last: once root is given up, the group calls would be refused.
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(*fault.user) != 0 ||
                ::setuid(*fault.user) != 0)
                ::_exit(125);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(126);
    }
    // The parent must drop its write end, or reading would never reach end of file.
    if (fault.stdoutPath.empty()) {
        ::close(fds[1]);
        *readEnd = fds[0];
    } else {
        *readEnd = -1;
    }
    return pid;
}

ChildResult waitVorn(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid");
    }
    ChildResult r;
    // Just one of these applies, and the other field keeps its default: a child ended by its alarm
    // gives exitCode -1 and signal SIGALRM.
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

std::string pauseAt(const fs::path& path) { return "VORN_TEST_PAUSE=" + path.string(); }

namespace {

// True when the child has ended; it stays a zombie for waitVorn to reap.
bool hasEnded(pid_t pid) {
    // Zeroed because waitid with WNOHANG also returns 0 while the child still runs; si_pid then
    // stays 0 and the comparison is false.
    siginfo_t info {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) throw std::runtime_error("waitid");
    }
    return info.si_pid == pid;
}

} // namespace

bool waitForFile(pid_t pid, const fs::path& path) {
    for (;;) {
        if (fs::exists(path)) return true;
        // Looks again because the child may have made the file and ended after the first look.
        if (hasEnded(pid)) return fs::exists(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool endsWithin(pid_t pid, std::chrono::microseconds within) {
    // A fixed deadline, so a wait restarted after EINTR gets only the time that is left.
    auto until = std::chrono::steady_clock::now() + within;
#ifdef SYS_pidfd_open
    // A descriptor of the child becomes readable the moment it ends.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
            // ppoll rejects a negative timeout; zero still makes one check when the deadline has
            // passed.
            if (left.count() < 0) left = std::chrono::nanoseconds(0);
            struct timespec ts {};
            // For 1500000 microseconds left, this gives 1 second and 500000000 nanoseconds.
            ts.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            ts.tv_nsec = static_cast<long>(left.count() % 1000000000);
            struct pollfd p {fd, POLLIN, 0};
            int n = ::ppoll(&p, 1, &ts, nullptr);
            if (n < 0 && errno == EINTR) continue;
            ::close(fd);
            return n > 0;
        }
    }
#endif
    // Reached when no process descriptor can be had: sleeps out the whole period, then checks
    // once.
    std::this_thread::sleep_until(until);
    return hasEnded(pid);
}

ChildResult runChild(const std::vector<std::string>& args, const ChildFault& fault) {
    int readEnd = -1;
    pid_t pid = startVorn(args, fault, &readEnd);
    std::string console;
    // Drains the pipe before waiting, since a child blocked on a full pipe would never end. With a
    // stdoutPath there is no pipe and console stays empty.
    if (readEnd >= 0) {
        char buf[1 << 16];
        for (;;) {
            ssize_t n = ::read(readEnd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            console.append(buf, static_cast<std::size_t>(n));
        }
        ::close(readEnd);
    }
    ChildResult r = waitVorn(pid);
    r.console = std::move(console);
    return r;
}

std::map<std::string, std::string> filesUnder(const fs::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    // A missing directory sets ec and gives an empty map instead of throwing.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) files[fs::relative(it->path(), dir).string()] = readText(it->path());
    }
    return files;
}

std::map<std::string, std::string> outsideWork(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = fs::relative(it->path(), dir).string();
        // Takes the entry's own status, so a link is recorded as a link even when it is named
        // tmp_* and points to a directory.
        fs::file_status st = it->symlink_status();
        if (fs::is_directory(st) && it->path().filename().string().starts_with("tmp_")) {
            entries[name] = "work directory";
            // The work directory itself is recorded, but its contents are skipped; other
            // directories are recorded by type and entered.
            it.disable_recursion_pending();
        } else if (fs::is_symlink(st)) {
            entries[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (fs::is_regular_file(st)) {
            entries[name] = "file " + readText(it->path());
        } else {
            entries[name] = "type " + std::to_string(static_cast<int>(st.type()));
        }
    }
    return entries;
}

bool runAs(unsigned id, bool (*steps)()) {
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(125);
        ::_exit(steps() ? 0 : 1);
    }
    ChildResult r = waitVorn(pid);
    // A failed id change (125) or an end by signal (-1) also counts as false.
    return r.exitCode == 0;
}

} // namespace vorn
