#pragma once
// Start one of our own programs (a stand-in) as a real child process and read
// its announced lines (the stand-ins print their base URL first). The child
// gets the parent-death signal: it ends when the thread that started it does
// (the test's), however that ends.
#include <sys/types.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velmora::testing {

class ChildProgram {
public:
    // `env` entries are added to (or replace those of) this process's own.
    ChildProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {});
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Next line of the child's standard output, without its line break; empty
    // at end of output.
    std::string read_line();
    pid_t pid() const { return pid_; }
    void stop();

private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

// The stand-in cloud service on a free loopback port.
class StandinService {
public:
    explicit StandinService(const std::vector<std::string>& extra_args = {});
    const std::string& base_url() const { return base_url_; }
    pid_t pid() const { return child_.pid(); }

private:
    ChildProgram child_;
    std::string base_url_;
};

std::string bin_path(const std::string& program);

}  // namespace velmora::testing
