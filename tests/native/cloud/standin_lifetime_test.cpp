// A test that is killed (a timeout, a crash, a sanitizer's abort) must not
// leave the stand-in service it started running on.
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "tests/native/support/child_program.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

bool is_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    // An unreaped zombie has ended too.
    return stat >> pid_text >> name >> state && state != "Z";
}

TEST(StandinProcesses, EndWithTheTestThatStartedThem) {
    if (std::getenv("VELMORA_HOLD_A_SERVICE")) {
        // The test program killed below: it starts a service and waits.
        testing::StandinService service;
        std::cout << "service pid " << service.pid() << std::endl;
        std::this_thread::sleep_for(60s);
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    testing::ChildProgram holder(self, {"--gtest_filter=StandinProcesses.EndWithTheTestThatStartedThem"},
                                 {{"VELMORA_HOLD_A_SERVICE", "1"}});
    pid_t service = -1;
    for (int lines = 0; service < 0 && lines < 100; ++lines)
        if (auto line = holder.read_line(); line.rfind("service pid ", 0) == 0) service = std::stoi(line.substr(12));
    ASSERT_GT(service, 0) << "the holding test never started its service";
    ASSERT_TRUE(is_running(service));
    // Watched through a descriptor of its own, so that a number the kernel
    // hands to another process meanwhile cannot pass for the service.
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, service, 0));
    ASSERT_GE(watch, 0) << std::strerror(errno);

    ASSERT_EQ(::kill(holder.pid(), SIGKILL), 0);
    holder.stop();
    // Readable once the service has ended, reaped or not.
    pollfd ended{.fd = watch, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&ended, 1, 5000);
    EXPECT_EQ(ready, 1) << "the service outlived the test that started it";
    if (ready != 1) ::kill(service, SIGKILL);
    ::close(watch);
}

}  // namespace
}  // namespace velmora
