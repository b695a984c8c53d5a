// Child processes on POSIX through Boost.Process v2.
#include "native/platform/child_process.hpp"

// Boost 1.81's Process v2 needs these before its own headers when it is used
// without Boost.Filesystem.
#include <boost/optional.hpp>
#include <boost/type_traits.hpp>
#include <boost/process/v2.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace velmora::platform {
namespace bp = boost::process::v2;

namespace {

std::string errno_text(int err) { return std::system_category().message(err); }

void ignore_sigpipe_once() {
    // A write to an engine that has gone away must fail with EPIPE, not end
    // the application.
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

boost::asio::io_context& process_context() {
    // Only the synchronous process operations are used; nothing runs it.
    // Never destroyed, like the pools: a job still on a pool thread when the
    // program's statics go may drop the last handle of a child, which goes
    // back to this context.
    static auto* context = new boost::asio::io_context;
    return *context;
}

// The kernel sends the parent-death signal when the thread that forked the
// child ends, not the process. Forking from one thread that lives as long as
// the application makes "dies with the parent" mean what it says.
class Spawner {
public:
    static Spawner& instance() {
        static Spawner* spawner = new Spawner();  // never destroyed: children may be started until exit
        return *spawner;
    }

    template <class F>
    auto run(F&& work) -> std::invoke_result_t<F> {
        std::packaged_task<std::invoke_result_t<F>()> task(std::forward<F>(work));
        auto done = task.get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back([&task] { task(); });
        }
        wake_.notify_one();
        return done.get();
    }

private:
    Spawner() : thread_([this] { loop(); }) { thread_.detach(); }
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::thread thread_;
};

// Runs in the child when its exec failed. Boost's launcher would go on to
// `exit`, which in a forked copy of a threaded program runs the destructors
// of pools whose threads it does not have, and hangs there for good: end at
// once instead. (The variadic form matches both signatures Boost 1.81 looks
// for and calls.)
struct EndOnExecError {
    template <class... Args>
    void on_exec_error(Args&&...) {
        ::_exit(127);
    }
};

// Runs in the child between fork and exec.
struct DieWithParent {
    pid_t parent;
    template <class Launcher>
    bp::error_code on_exec_setup(Launcher&, const std::filesystem::path&, const char* const*&) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the signal was armed.
        if (::getppid() != parent) ::_exit(127);
        return {};
    }
};

// The supervisor: the child we start, which starts the program in a process
// group of its own and lives as long as it does. It is the Linux counterpart of
// a job object: it gets the parent-death signal, adopts whatever the program
// orphans (child subreaper), and when the program ends, or the application
// dies or asks it to stop, it kills the whole group and everything it
// adopted, reaps it all and ends with the program's own status. It runs in the
// forked copy of the application without an exec, so it uses only
// async-signal-safe calls.
namespace supervisor {

// Signals the supervisor waits for; blocked, and taken with sigwaitinfo.
void watched_signals(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGCHLD);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGHUP);
    sigaddset(set, SIGINT);
}

char* decimal(char* end, long value) {
    *--end = '\0';
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    return end;
}

// Kills the children adopted from outside the group (those that moved to a
// group of their own before their parent ended).
void kill_adopted() {
    char path[64] = "/proc/self/task/";
    char digits[24];
    char* tid = decimal(digits + sizeof digits, static_cast<long>(::getpid()));
    std::size_t at = std::strlen(path);
    for (char* c = tid; *c; ++c) path[at++] = *c;
    for (const char* c = "/children"; *c; ++c) path[at++] = *c;
    path[at] = '\0';
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    long pid = 0;
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] >= '0' && buffer[i] <= '9') {
            pid = pid * 10 + (buffer[i] - '0');
        } else {
            if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
            pid = 0;
        }
    }
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

[[noreturn]] void run(pid_t program) {
    // Our own copies of the program's pipes must not keep them open after the
    // group is gone, nor any other descriptor of the application.
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2) ::close(null);
    }
    ::syscall(SYS_close_range, 3u, ~0u, 0u);

    sigset_t watched;
    watched_signals(&watched);
    int status = 0;
    bool ended = false;
    // Reap before each wait: the program may have ended before the first.
    for (;;) {
        int st = 0;
        for (pid_t r; (r = ::waitpid(-1, &st, WNOHANG)) > 0;)
            if (r == program) {
                status = st;
                ended = true;
            }
        if (ended) break;
        siginfo_t info;
        int sig = ::sigwaitinfo(&watched, &info);
        if (sig >= 0 && sig != SIGCHLD) break;  // the application died or asked us to stop
    }
    // End the whole group and whatever it left behind, then reap it all.
    for (;;) {
        ::kill(-program, SIGKILL);
        kill_adopted();
        int st = 0;
        pid_t r = ::waitpid(-1, &st, 0);
        if (r == program && !ended) {
            status = st;
            ended = true;
        }
        if (r < 0 && errno == ECHILD) break;
    }
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

}  // namespace supervisor

// Runs in the child between fork and exec, after the standard streams and the
// working folder are in place: the child becomes the supervisor, and its own
// child, in a new process group, goes on to exec the program.
struct Supervise {
    pid_t parent;
    template <class Launcher>
    bp::error_code on_exec_setup(Launcher&, const std::filesystem::path&, const char* const*&) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Set while there is no child yet: setting the default action of
        // SIGCHLD drops one already pending, and an ignored SIGCHLD would
        // reap the program before we could read its status.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGCHLD, &dfl, nullptr);
        sigset_t watched, old;
        supervisor::watched_signals(&watched);
        ::sigprocmask(SIG_BLOCK, &watched, &old);
        pid_t self = ::getpid();
        pid_t program = ::fork();
        if (program < 0) ::_exit(127);
        if (program == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != self) ::_exit(127);
            ::sigprocmask(SIG_SETMASK, &old, nullptr);
            return {};  // the launcher execs the program here
        }
        ::setpgid(program, program);  // whichever side runs first
        supervisor::run(program);
    }
};

// The child's whole environment. (Boost 1.81's own process_environment has no
// header-only definition of its setup step, so it is not used.)
struct ChildEnvironment {
    std::vector<const char*> entries;  // null-terminated
    template <class Launcher>
    bp::error_code on_setup(Launcher& launcher, const std::filesystem::path&, const char* const*) {
        launcher.env = entries.data();
        return {};
    }
};

ExitStatus decode_status(int native) {
    if (WIFSIGNALED(native)) return {true, WTERMSIG(native)};
    if (WIFEXITED(native)) return {false, WEXITSTATUS(native)};
    return {false, native};
}

}  // namespace

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void PipeEnd::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<std::size_t> PipeEnd::read_some(std::span<char> buffer) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return fail_text(errno_text(errno));
    }
}

Result<void> PipeEnd::wait_readable() {
    pollfd watch{fd_, POLLIN, 0};
    for (;;) {
        int ready = ::poll(&watch, 1, -1);
        if (ready > 0) return {};
        if (ready < 0 && errno != EINTR) return fail_text(errno_text(errno));
    }
}

bool input_waiting(int fd) {
    if (fd < 0) return false;
    pollfd watch{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watch, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (watch.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

Result<void> PipeEnd::write_all(std::string_view bytes) {
    ignore_sigpipe_once();
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_text(errno_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::pair<PipeEnd, PipeEnd>> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail_text(errno_text(errno));
    return std::pair{PipeEnd(fds[0]), PipeEnd(fds[1])};
}

struct ChildProcess::Impl {
    bp::process process;
    int pid = -1;
    std::optional<ExitStatus> status;
    std::optional<PipeEnd> in, out, err;
    bool supervised = false;
    explicit Impl(bp::process p) : process(std::move(p)), pid(process.id()) {}
};

ChildProcess::ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        ChildProcess old(std::move(*this));
        impl_ = std::move(other.impl_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (!impl_) return;
    if (!impl_->status) {
        (void)kill();
        (void)wait();
    }
    // Reaped: keep Boost from asking about (or signalling) a pid that may
    // already belong to someone else.
    (void)impl_->process.detach();
}

bool ChildProcess::valid() const { return impl_ != nullptr; }
int ChildProcess::pid() const { return impl_ ? impl_->pid : -1; }

std::optional<PipeEnd> ChildProcess::take_stdin() { return impl_ ? std::exchange(impl_->in, std::nullopt) : std::nullopt; }
std::optional<PipeEnd> ChildProcess::take_stdout() { return impl_ ? std::exchange(impl_->out, std::nullopt) : std::nullopt; }
std::optional<PipeEnd> ChildProcess::take_stderr() { return impl_ ? std::exchange(impl_->err, std::nullopt) : std::nullopt; }

Result<ChildProcess> ChildProcess::start(const ChildSpec& launch) {
    ignore_sigpipe_once();
    // The child's ends (given to the child as 0, 1, 2) and ours.
    struct Stream {
        PipeEnd child;
        std::optional<PipeEnd> parent;
    };
    Stream streams[3];
    Stdio modes[3] = {launch.in, launch.out, launch.err};
    for (int i = 0; i < 3; ++i) {
        if (modes[i] != Stdio::Pipe) continue;
        auto pipe = VELMORA_TRY(make_pipe());
        if (i == 0) {
            streams[i].child = std::move(pipe.first);
            streams[i].parent = std::move(pipe.second);
        } else {
            streams[i].child = std::move(pipe.second);
            streams[i].parent = std::move(pipe.first);
        }
    }
    // The descriptor the child gets as 0, 1 or 2.
    int child_fds[3];
    PipeEnd null_ends[3];
    for (int i = 0; i < 3; ++i) {
        switch (modes[i]) {
            case Stdio::Pipe: child_fds[i] = streams[i].child.native(); break;
            case Stdio::Inherit: child_fds[i] = i; break;
            case Stdio::Null: {
                int fd = ::open("/dev/null", (i == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
                if (fd < 0) return fail_text(errno_text(errno));
                null_ends[i] = PipeEnd(fd);
                child_fds[i] = fd;
                break;
            }
        }
    }

    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        std::string key = entry.substr(0, eq);
        bool replaced = false;
        for (const auto& [k, v] : launch.env) replaced = replaced || k == key;
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [k, v] : launch.env) env.push_back(k + "=" + v);

    bp::error_code ec;
    pid_t parent = ::getpid();
    std::optional<bp::process> started = Spawner::instance().run([&]() -> std::optional<bp::process> {
        // Boost 1.81's context overload with an error_code drops it and
        // throws; the executor overload reports through it.
        auto executor = process_context().get_executor();
        bp::process_stdio stdio{child_fds[0], child_fds[1], child_fds[2]};
        ChildEnvironment environment;
        for (const auto& entry : env) environment.entries.push_back(entry.c_str());
        environment.entries.push_back(nullptr);
        DieWithParent die{parent};
        Supervise supervise{parent};
        EndOnExecError end_on_exec_error;
        bp::process_start_dir dir(launch.cwd ? launch.cwd->string() : std::string("."));
        bp::default_process_launcher launcher;
        auto process =
            launch.supervised
                ? launcher(executor, ec, launch.program, launch.args, stdio, environment, dir, supervise, end_on_exec_error)
                : launcher(executor, ec, launch.program, launch.args, stdio, environment, dir, die, end_on_exec_error);
        // A child whose exec failed has ended (or is ending) by itself;
        // Boost forgets its pid, so it is reaped here or stays a zombie.
        if (ec && launcher.pid > 0) {
            while (::waitpid(launcher.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        return process;
    });
    if (ec || !started || started->id() <= 0) {
        if (started) (void)started->detach();
        return fail_text(ec ? ec.message() : std::string("process did not start"));
    }
    ChildProcess child;
    child.impl_ = std::make_unique<Impl>(std::move(*started));
    child.impl_->supervised = launch.supervised;
    child.impl_->in = std::move(streams[0].parent);
    child.impl_->out = std::move(streams[1].parent);
    child.impl_->err = std::move(streams[2].parent);
    return child;
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
    if (!impl_) return fail_text("no child process");
    if (impl_->status) return impl_->status;
    int native = 0;
    pid_t r;
    do {
        r = ::waitpid(impl_->pid, &native, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail_text(errno_text(errno));
    if (r == 0) return std::optional<ExitStatus>{};
    impl_->status = decode_status(native);
    return impl_->status;
}

Result<void> ChildProcess::kill() {
    if (!impl_) return fail_text("no child process");
    if (impl_->status) return {};
    // A supervisor is asked to end its group; killing it outright would
    // leave the group running.
    if (::kill(impl_->pid, impl_->supervised ? SIGTERM : SIGKILL) != 0) return fail_text(errno_text(errno));
    return {};
}

Result<ExitStatus> ChildProcess::wait() {
    if (!impl_) return fail_text("no child process");
    if (impl_->status) return *impl_->status;
    int native = 0;
    pid_t r;
    do {
        r = ::waitpid(impl_->pid, &native, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail_text(errno_text(errno));
    impl_->status = decode_status(native);
    return *impl_->status;
}

Result<CapturedRun> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeout) {
    ChildSpec launch{program, args, std::nullopt, {}, Stdio::Null, Stdio::Pipe, Stdio::Pipe};
    auto child = VELMORA_TRY(ChildProcess::start(launch));
    PipeEnd out = *child.take_stdout();
    PipeEnd err = *child.take_stderr();
    CapturedRun run;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (out.is_open() || err.is_open()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2];
        int n = 0;
        if (out.is_open()) fds[n++] = {out.native(), POLLIN, 0};
        if (err.is_open()) fds[n++] = {err.native(), POLLIN, 0};
        int ready = ::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < n && ready > 0; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            PipeEnd& end = fds[i].fd == out.native() ? out : err;
            std::string& sink = &end == &out ? run.out : run.err;
            auto got = end.read_some(buffer);
            if (!got || *got == 0) end.close();
            else sink.append(buffer, *got);
        }
    }
    if (out.is_open() || err.is_open()) {
        (void)child.kill();
        (void)child.wait();
        return run;  // no status: it was stopped at the deadline
    }
    // Output closed; the child is ending. Give it the rest of the deadline.
    for (;;) {
        auto status = child.try_wait();
        if (!status) return run;
        if (*status) {
            run.status = **status;
            return run;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            (void)child.kill();
            (void)child.wait();
            return run;
        }
        ::usleep(2000);
    }
}

std::optional<std::filesystem::path> current_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return path;
}

}  // namespace velmora::platform
