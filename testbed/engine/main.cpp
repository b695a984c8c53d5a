// velmora-engine-standin: answers the engine's line protocol on stdin/stdout.
//
// Started as the real engine is, through a Java launcher: a copy of this
// program named "java" or "velMoraMC" acts as that launcher. It answers
// "-version" with a version-25 banner, and otherwise checks the command line
// as Java would see it (a class path with at least one existing jar, the main
// class "net.mcreator.Launcher", then "--ipc") before running the engine.
// Under its own name it is the engine directly.
//
// Test switches, read from the environment (never from what the product
// sends):
//   VELMORA_ENGINE_STANDIN_LOG=FILE          each request line, as received, one per line
//   VELMORA_ENGINE_STANDIN_LAUNCH_LOG=FILE   one JSON line per launch: program, args, cwd, JAVA_HOME, pid
//   VELMORA_ENGINE_STANDIN_CONTROL=FILE      faults, JSON, read at start and before each request:
//     {"startup": {"stderr": [OUT...], "delay_ms": N, "exit_code": N, "lines": [OUT...],
//                  "ready": true, "hang": false, "close_stdout": false},
//      "commands": {"<cmd>": {"lines": [OUT...], "reply": bool, "after": [OUT...],
//                             "exit_code": N, "hang": bool, "pad_bytes": N}}}
//   OUT is a text written as one line, or {"text": "...", "newline": false},
//   {"hex": "ff fe 0a"} (raw bytes), {"stderr": "..."}, {"delay_ms": N}, or
//   {"until": FILE}: wait until FILE exists (at most a minute), for a test
//   that must see the request open however slow the machine is.
//   A command entry without "lines" replies normally unless "reply" is false;
//   with "lines" it replies only when "reply" is true. "pad_bytes" adds a
//   member "pad" of that many bytes to the reply's data.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testbed/engine/handlers.hpp"

using standin_engine::json;
namespace fs = std::filesystem;

namespace {

void write_out(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

std::string hex_bytes(const std::string& hex) {
    std::string out;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte) out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
    return out;
}

// One scripted output step.
void emit(const json& step) {
    if (step.is_string()) return write_out(stdout, step.get<std::string>() + "\n");
    if (!step.is_object()) return;
    if (step.contains("delay_ms")) std::this_thread::sleep_for(std::chrono::milliseconds(step["delay_ms"].get<int>()));
    if (step.contains("until")) {
        const fs::path gate = step["until"].get<std::string>();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::error_code ec;
        while (!fs::exists(gate, ec) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (step.contains("hex")) write_out(stdout, hex_bytes(step["hex"].get<std::string>()));
    if (step.contains("text")) write_out(stdout, step["text"].get<std::string>() + (step.value("newline", true) ? "\n" : ""));
    if (step.contains("stderr")) {
        const auto& err = step["stderr"];
        write_out(stderr, err.is_string() ? err.get<std::string>() + "\n" : hex_bytes(err.value("hex", "")));
    }
}

void emit_all(const json& steps) {
    if (!steps.is_array()) return;
    for (const auto& step : steps) emit(step);
}

json load_control() {
    const char* path = std::getenv("VELMORA_ENGINE_STANDIN_CONTROL");
    if (!path) return json::object();
    std::ifstream in(path, std::ios::binary);
    if (!in) return json::object();
    std::string text((std::istreambuf_iterator<char>(in)), {});
    json control = json::parse(text, nullptr, false);
    return control.is_object() ? control : json::object();
}

// One write per line: stand-ins started at once append to the same log, and
// a line written in pieces would be interleaved with another's.
void append_line(const char* env_name, const std::string& line) {
    const char* path = std::getenv(env_name);
    if (!path) return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

[[noreturn]] void hang() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

json reply_for(const json& request) {
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string())
        return {{"type", "error"}, {"message", "malformed request"}};
    const std::string cmd = request["cmd"].get<std::string>();
    auto& handlers = standin_engine::engine_handlers();
    auto it = handlers.find(cmd);
    if (it == handlers.end()) return {{"type", "error"}, {"message", "unknown command: " + cmd}};
    standin_engine::EngineContext ctx{[](const json& data) {
        write_out(stdout, json{{"type", "progress"}, {"data", data}}.dump() + "\n");
    }};
    try {
        return {{"type", "result"}, {"data", it->second(request.value("args", json::object()), ctx)}};
    } catch (const standin_engine::EngineFailure& f) {
        return {{"type", "error"}, {"message", f.message}};
    } catch (const std::exception& e) {
        return {{"type", "error"}, {"message", std::string("internal error: ") + e.what()}};
    }
}

int engine_main() {
    json control = load_control();
    json startup = control.value("startup", json::object());
    emit_all(startup.value("stderr", json::array()));
    if (startup.contains("delay_ms")) std::this_thread::sleep_for(std::chrono::milliseconds(startup["delay_ms"].get<int>()));
    if (startup.contains("exit_code")) return startup["exit_code"].get<int>();
    if (startup.value("hang", false)) hang();
    if (startup.value("close_stdout", false)) {
        ::close(1);
        hang();
    }
    emit_all(startup.value("lines", json::array()));
    if (startup.value("ready", true)) write_out(stdout, json{{"type", "ready"}}.dump() + "\n");

    std::string line;
    while (std::getline(std::cin, line)) {
        append_line("VELMORA_ENGINE_STANDIN_LOG", line);
        json request = json::parse(line, nullptr, false);
        std::string cmd = request.is_object() && request.contains("cmd") && request["cmd"].is_string()
                              ? request["cmd"].get<std::string>()
                              : std::string();
        json fault = load_control().value("commands", json::object()).value(cmd, json(nullptr));
        if (!fault.is_object()) {
            write_out(stdout, reply_for(request).dump() + "\n");
            continue;
        }
        emit_all(fault.value("lines", json::array()));
        if (fault.value("hang", false)) hang();
        if (fault.value("reply", !fault.contains("lines"))) {
            json reply = reply_for(request);
            // A reply of any size, made here rather than read from the control.
            if (fault.contains("pad_bytes") && reply.contains("data") && reply["data"].is_object())
                reply["data"]["pad"] = std::string(fault["pad_bytes"].get<std::size_t>(), 'x');
            write_out(stdout, reply.dump() + "\n");
        }
        emit_all(fault.value("after", json::array()));
        if (fault.contains("exit_code")) return fault["exit_code"].get<int>();
    }
    return 0;
}

// Java's own view of a command line: options first (some take a value), then
// the main class, then the program's arguments.
int launcher_main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "-version" || args[0] == "--version")) {
        write_out(stderr,
                  "openjdk version \"25.0.1\" 2025-10-21 LTS\n"
                  "OpenJDK Runtime Environment Temurin-25.0.1+8 (build 25.0.1+8-LTS)\n"
                  "OpenJDK 64-Bit Server VM Temurin-25.0.1+8 (build 25.0.1+8-LTS, mixed mode, sharing)\n");
        return 0;
    }
    std::string class_path;
    std::string main_class;
    std::vector<std::string> program_args;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!main_class.empty()) {
            program_args.push_back(a);
        } else if (a == "-cp" || a == "-classpath" || a == "--class-path") {
            if (i + 1 >= args.size()) {
                write_out(stderr, "Error: " + a + " requires a class path\n");
                return 1;
            }
            class_path = args[++i];
        } else if (a == "--add-opens" || a == "--add-exports" || a == "--add-modules") {
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            // -Dkey=value, --enable-native-access=..., -Xmx...: no value follows.
        } else {
            main_class = a;
        }
    }
    json record = {{"program", argv[0]},
                   {"args", args},
                   {"cwd", fs::current_path().string()},
                   {"java_home", std::getenv("JAVA_HOME") ? std::getenv("JAVA_HOME") : ""},
                   {"pid", ::getpid()}};
    append_line("VELMORA_ENGINE_STANDIN_LAUNCH_LOG", record.dump());
    if (main_class.empty()) {
        write_out(stderr, "Usage: java [options] <mainclass> [args...]\n");
        return 1;
    }
    bool has_jar = false;
    std::istringstream entries(class_path);
    for (std::string entry; std::getline(entries, entry, ':');) {
        std::error_code ec;
        has_jar = has_jar || (fs::path(entry).extension() == ".jar" && fs::is_regular_file(entry, ec));
    }
    if (main_class != "net.mcreator.Launcher" || !has_jar) {
        write_out(stderr, "Error: Could not find or load main class " + main_class + "\n");
        return 1;
    }
    if (program_args.empty() || program_args[0] != "--ipc") {
        write_out(stderr, "stand-in engine: only the inter-process mode (--ipc) is available\n");
        return 1;
    }
    return engine_main();
}

}  // namespace

// Changes nothing; says which engine process answered.
json ping(const json&, standin_engine::EngineContext&) { return json{{"pong", true}, {"pid", ::getpid()}}; }
VELMORA_ENGINE_COMMAND("ping", ping);

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc == 4 && std::string(argv[1]) == "--standin-game") return standin_engine::standin_game_main(argv[2], argv[3]);
    std::string name = fs::path(argv[0]).filename().string();
    if (name == "java" || name == "velMoraMC") return launcher_main(argc, argv);
    return engine_main();
}
