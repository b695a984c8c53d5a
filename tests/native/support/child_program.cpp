/*
 * Starts a program with its standard output tied to a pipe, hands that output back line by line,
 * and ends the program again. The constructor prepares arguments and environment before it forks,
 * the child only wires up its output and calls exec, and the parent keeps the process id and the
 * read end. StandinService builds on this: it takes the first line printed as its base URL.
 */
#include "tests/native/support/child_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace velmora::testing {

std::string bin_path(const std::string& program) {
#ifdef VELMORA_BIN_DIR
    return std::string(VELMORA_BIN_DIR) + "/" + program;
#else
    return program;
#endif
}

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
    int fds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile. A stray copy of the
    // write end would hold back the end of output. The copy made by dup2 lacks the flag, so the
    // child's standard output survives exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers lead into the strings of argv_text, which must not change from here until
    // exec.
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A map keeps one value per name, so an entry from env replaces the inherited one instead of
    // standing beside it.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        // Splits at the first equals sign: "A=b=c" becomes name "A" with value "b=c".
        auto eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> env_text;
    for (auto& [k, v] : merged) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Forked by hand for the parent-death signal: a test that is killed
    // takes the programs it started with it. Between fork and exec only
    // async-signal-safe calls.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        // Saved first, since the close calls may overwrite errno.
        int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(err));
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, no signal will come; the changed parent id
        // reveals it.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(fds[1], STDOUT_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
}

ChildProgram::~ChildProgram() { stop(); }

std::string ChildProgram::read_line() {
    std::string line;
    if (!out_) return line;
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') line += static_cast<char>(c);
    return line;
}

void ChildProgram::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Makes a second stop, such as the destructor's, harmless: the system may have given the
        // old id to another process.
        pid_ = -1;
    }
    if (out_) {
        std::fclose(out_);
        out_ = nullptr;
    }
}

StandinService::StandinService(const std::vector<std::string>& extra_args)
    : child_(bin_path("velmora-service-standin"), [&] {
          std::vector<std::string> args{"--listen", "127.0.0.1:0"};
          args.insert(args.end(), extra_args.begin(), extra_args.end());
          return args;
      }()) {
    base_url_ = child_.read_line();
    // Throwing here still stops the child, because child_ is already complete and gets destroyed.
    if (base_url_.rfind("http://", 0) != 0) throw std::runtime_error("service stand-in did not start");
}

}  // namespace velmora::testing
