#include "tests/native/support/engine_home.hpp"

#include <fstream>

#include "tests/native/support/child_program.hpp"

namespace velmora::testing {
namespace fs = std::filesystem;

namespace {
// A file that does not exist yet gives an empty list, so a log can be asked for before anything
// was launched.
std::vector<std::string> read_lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
}  // namespace

fs::path standin_assets_dir() { return fs::path(bin_path("standin")); }

EngineHome::EngineHome(EngineHomeOptions options) {
    fs::create_directories(runtime_root());
    fs::create_directories(path_bin());
    env_.push_back(std::make_unique<ScopedEnv>("APPDATA", appdata().string()));
    env_.push_back(std::make_unique<ScopedEnv>("PATH", path_bin().string()));
    env_.push_back(std::make_unique<ScopedEnv>("VELMORA_ENGINE_STANDIN_CONTROL", (dir() / "control.json").string()));
    env_.push_back(std::make_unique<ScopedEnv>("VELMORA_ENGINE_STANDIN_LOG", (dir() / "requests.log").string()));
    env_.push_back(std::make_unique<ScopedEnv>("VELMORA_ENGINE_STANDIN_LAUNCH_LOG", (dir() / "launches.log").string()));
    if (options.install_backend) install_backend();
    if (options.install_java) install_java();
}

EngineHome::~EngineHome() = default;

void EngineHome::install_backend() const {
    fs::path backend = runtime_root() / "backend";
    // The jars are one-line text files, placed at nested paths; that is why each parent folder is
    // created first.
    for (const char* jar : {"lib/mcreator.jar", "lib/deps/gson-2.10.jar", "plugins/generator-neoforge-1.21.jar"}) {
        fs::create_directories((backend / jar).parent_path());
        std::ofstream(backend / jar) << "stand-in library\n";
    }
}

void EngineHome::install_java() const {
    fs::path home = runtime_root() / "jdk" / "jbr25_managed";
    // Only the parent is created, as the recursive copy makes the home folder itself. A second
    // install into the same home throws, because neither copy is told to overwrite.
    fs::create_directories(home.parent_path());
    fs::copy(standin_assets_dir() / "java-home", home, fs::copy_options::recursive);
    // The same launcher under a second name, next to the first.
    fs::copy_file(home / "bin" / "java", home / "bin" / "velMoraMC");
}

void EngineHome::set_control(const json& control) {
    fs::path file = dir() / "control.json";
    fs::path temp = dir() / "control.json.tmp";
    // The unnamed stream closes at the end of this statement, so the text is written out before
    // the rename. The rename replaces the old file in one step, and a reader sees either the old
    // control or the new one, never half of it.
    std::ofstream(temp) << control.dump();
    fs::rename(temp, file);
}

std::vector<std::string> EngineHome::requests() const { return read_lines(dir() / "requests.log"); }

std::vector<json> EngineHome::launches() const {
    std::vector<json> out;
    for (const auto& line : read_lines(dir() / "launches.log")) out.push_back(json::parse(line));
    return out;
}

AppConfig EngineHome::fast_config() {
    using std::chrono::milliseconds;
    // Settings not assigned below keep their defaults.
    AppConfig config;
    auto& t = config.bridge.timings;
    t.long_reply = milliseconds(1500);
    t.compile_reply = milliseconds(1500);
    t.listing_reply = milliseconds(1500);
    t.other_reply = milliseconds(1500);
    t.ready_timeout = milliseconds(3000);
    // With a poll every 5 ms, a 1500 ms reply limit leaves room for about 300 polls.
    t.reply_poll = milliseconds(5);
    t.ready_poll = milliseconds(5);
    t.ticker_interval = milliseconds(5);
    // At a 5 ms interval this span holds about 40 ticks.
    t.ticker_span = milliseconds(200);
    t.java_probe_timeout = milliseconds(3000);
    config.bridge.limits.jdk_idle_timeout = milliseconds(2000);
    config.bridge.limits.backend_idle_timeout = milliseconds(2000);
    return config;
}

}  // namespace velmora::testing
