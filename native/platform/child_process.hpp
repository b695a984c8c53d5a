#pragma once
// Child processes with piped standard streams. Every child started here dies
// with the application (on Linux through the parent-death signal), so no
// engine or probe outlives it; a supervised child takes everything it started
// with it.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native/common/result.hpp"

namespace velmora::platform {

// One end of a pipe, owned; closed when dropped.
class PipeEnd {
public:
    PipeEnd() = default;
    explicit PipeEnd(int fd) : fd_(fd) {}
    PipeEnd(PipeEnd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    ~PipeEnd() { close(); }

    bool is_open() const { return fd_ >= 0; }
    int native() const { return fd_; }
    // Blocks until some bytes arrive; 0 = end of stream. The error is the
    // system's description.
    Result<std::size_t> read_some(std::span<char> buffer);
    // Blocks until a read would not: bytes have arrived, or the stream has
    // ended or failed.
    Result<void> wait_readable();
    Result<void> write_all(std::string_view bytes);
    void close();

private:
    int fd_ = -1;
};

// Whether a read of the pipe whose reading end is `fd` would not block now:
// bytes wait in it, or its writers are all gone. Any thread may ask while
// another reads.
bool input_waiting(int fd);

// A reading end and a writing end; both close-on-exec.
Result<std::pair<PipeEnd, PipeEnd>> make_pipe();

struct ExitStatus {
    bool signaled = false;  // ended by a signal (code is the signal number)
    int code = 0;
    bool success() const { return !signaled && code == 0; }
};

enum class Stdio { Pipe, Null, Inherit };

struct ChildSpec {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> cwd;
    // Added to (or replacing those of) the application's own environment.
    std::vector<std::pair<std::string, std::string>> env;
    Stdio in = Stdio::Pipe;
    Stdio out = Stdio::Pipe;
    Stdio err = Stdio::Pipe;
    // Run under a supervisor of ours, in a process group of its own: the
    // program and everything it starts end together when the program ends,
    // when the child is stopped, and when the application dies. The child's
    // pid is then the supervisor's; its exit status is the program's.
    bool supervised = false;
};

class ChildProcess {
public:
    ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    // Kills and reaps a child still running; the owner normally stops it
    // first.
    ~ChildProcess();

    // The error is the system's description of why it could not start.
    static Result<ChildProcess> start(const ChildSpec& launch);

    bool valid() const;
    int pid() const;
    // The parent's ends of the piped streams (empty when not piped or taken).
    std::optional<PipeEnd> take_stdin();
    std::optional<PipeEnd> take_stdout();
    std::optional<PipeEnd> take_stderr();

    // Without waiting: the exit status once it has ended, nothing while it
    // runs. The status is kept, so asking again gives the same answer.
    Result<std::optional<ExitStatus>> try_wait();
    // Sends the kill signal (a supervised child: the request to end its
    // group); a child already reaped is never signalled.
    Result<void> kill();
    Result<ExitStatus> wait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct CapturedRun {
    std::string out;
    std::string err;
    std::optional<ExitStatus> status;  // empty when it was killed at the deadline
};

// Run a program with an empty standard input, capture both outputs, and wait
// at most `timeout`; a child still running then is killed and reaped.
Result<CapturedRun> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeout);

// The running executable's path.
std::optional<std::filesystem::path> current_executable();

}  // namespace velmora::platform
