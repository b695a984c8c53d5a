// Stand-in service: the engine runtime package download and the Java
// runtime download (Adoptium's path, redirected to the archive as Adoptium
// redirects to its file host). Both archives are built with the stand-in
// engine into bin/standin/.
//
// Test switches (never used by the product):
//   POST /__standin/downloads/{minecraft|java}  JSON, what the next downloads
//        of that kind do until set again ({} = normal):
//        {"status": 404}                  reply with that status
//        {"declared_length": N}           announce N bytes, then close
//        {"chunked": true}                no Content-Length
//        {"body_bytes": N}                N zero bytes instead of the archive
//        {"body_text": "..."}             this text instead of the archive
//        {"serve_file": "/path"}          that file instead of the archive
//        {"stall_after": N}               send N bytes, then go silent
//        {"delay_ms": N}                  wait N ms before replying (combines)
//   GET  /__standin/downloads             {"minecraft": n, "java": n} requests so far
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "testbed/service/routes.hpp"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kBackendPath = "/v1/runtimes/minecraft/download";
constexpr const char* kJdkPath = "/v3/binary/latest/25/ga/linux/x64/jdk/hotspot/normal/eclipse";
constexpr const char* kJdkFilePath = "/v1/standin/files/jdk-linux-x64.tar.gz";

struct DownloadState {
    std::mutex mutex;
    std::map<std::string, json> faults;
    std::map<std::string, int> requests;
};

fs::path assets_dir() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "standin";
    buffer[n] = '\0';
    return fs::path(buffer).parent_path() / "standin";
}

std::shared_ptr<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream data;
    data << in.rdbuf();
    return std::make_shared<std::string>(data.str());
}

void serve(const json& fault, const fs::path& asset, httplib::Response& res) {
    if (fault.contains("delay_ms")) std::this_thread::sleep_for(std::chrono::milliseconds(fault["delay_ms"].get<int>()));
    if (fault.contains("status")) {
        res.status = fault["status"].get<int>();
        res.set_content("not available", "text/plain");
        return;
    }
    if (fault.contains("declared_length")) {
        res.set_content_provider(fault["declared_length"].get<std::size_t>(), "application/octet-stream",
                                 [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    std::shared_ptr<std::string> body;
    if (fault.contains("body_bytes")) body = std::make_shared<std::string>(fault["body_bytes"].get<std::size_t>(), '\0');
    else if (fault.contains("body_text")) body = std::make_shared<std::string>(fault["body_text"].get<std::string>());
    else body = read_file(fault.contains("serve_file") ? fs::path(fault["serve_file"].get<std::string>()) : asset);
    if (!body) {
        res.status = 500;
        res.set_content("archive missing: " + asset.string(), "text/plain");
        return;
    }
    const std::size_t stall_after = fault.value("stall_after", body->size() + 1);
    const bool chunked = fault.value("chunked", false);
    auto provide = [body, stall_after, chunked](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= stall_after) {
            // Silent until the client gives up (or long enough that it must).
            for (int i = 0; i < 400 && sink.is_writable(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return false;
        }
        std::size_t end = std::min({body->size(), offset + 65'536, stall_after});
        if (end > offset && !sink.write(body->data() + offset, end - offset)) return false;
        // With a declared length the server ends the body itself.
        if (end >= body->size() && chunked) sink.done();
        return true;
    };
    if (chunked) {
        res.set_chunked_content_provider("application/octet-stream", provide);
    } else {
        res.set_content_provider(
            body->size(), "application/octet-stream",
            [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    }
}

void runtime_routes(httplib::Server& server, const standin::ServiceOptions& options) {
    auto state = std::make_shared<DownloadState>();
    auto fault_of = [state](const std::string& kind) {
        std::lock_guard lock(state->mutex);
        ++state->requests[kind];
        auto it = state->faults.find(kind);
        return it == state->faults.end() ? json::object() : it->second;
    };

    server.Get(kBackendPath, [fault_of](const httplib::Request&, httplib::Response& res) {
        serve(fault_of("minecraft"), assets_dir() / "minecraft-backend.zip", res);
    });
    server.Get(kJdkPath, [fault_of, base = options.base_url](const httplib::Request&, httplib::Response& res) {
        json fault = fault_of("java");
        if (fault.contains("status")) return serve(fault, {}, res);
        res.set_redirect(base + kJdkFilePath, 307);
    });
    server.Get(kJdkFilePath, [state](const httplib::Request&, httplib::Response& res) {
        json fault;
        {
            std::lock_guard lock(state->mutex);
            auto it = state->faults.find("java");
            fault = it == state->faults.end() ? json::object() : it->second;
        }
        serve(fault, assets_dir() / "jdk-linux-x64.tar.gz", res);
    });

    server.Post(R"(/__standin/downloads/(minecraft|java))", [state](const httplib::Request& req, httplib::Response& res) {
        json fault = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
        if (!fault.is_object()) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(state->mutex);
        state->faults[req.matches[1]] = fault;
        res.set_content("{}", "application/json");
    });
    server.Get("/__standin/downloads", [state](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(state->mutex);
        json counts = {{"minecraft", state->requests["minecraft"]}, {"java", state->requests["java"]}};
        res.set_content(counts.dump(), "application/json");
    });
}

}  // namespace

VELMORA_SERVICE_ROUTES("runtime downloads", runtime_routes);
