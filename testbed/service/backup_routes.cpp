// Cloud backups of the stand-in service: one backup per project id, kept on
// the service's own disk (--data-dir) so that a download returns exactly the
// bytes that were uploaded.
//
//   PUT    /v1/cloud/backup?project={}&modid={}   store the body (bearer)
//   GET    /v1/cloud/backups                      {"backups": [BackupSummary...]}
//   DELETE /v1/cloud/backup?project={}            404 when there is none
//   GET    /v1/cloud/backup?project={}            the stored archive, "application/zstd"
//
// An upload is sent as "application/zstd"; the list, a deletion and a
// download as "application/json" with no body; anything else is refused
// before a scripted reply.
//
// Test controls (no bearer):
//   POST /__backup/script   {"method","path"?,"status","body","content_type"?}: the next
//                           reply of that method on the backup routes, instead of the real one
//   POST /__backup/store?project={}&modid={}   store the body as it is
//   POST /__backup/endless  {"project"}: downloads of that project never end
//   POST /__backup/broken   {"project"}: downloads of that project break off after 64 KiB
//   GET  /__backup/requests every backup request so far: method, target,
//                           content type, authorization, body size and digest
//   POST /__backup/reset
#include <httplib.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <map>
#include <sstream>

#include "testbed/service/account_state.hpp"
#include "testbed/service/request_checks.hpp"
#include "testbed/service/routes.hpp"

namespace standin {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::size_t kMaxUpload = 4194304;

struct ScriptedReply {
    std::string method;
    std::string path;  // empty: any backup route of that method
    int status;
    std::string body;
    std::string content_type;
};

struct BackupState {
    std::mutex m;
    fs::path dir;
    std::deque<ScriptedReply> script;
    std::map<std::string, std::string> streams;  // project -> "endless" | "broken"
    json requests = json::array();
};

BackupState& state() {
    static BackupState s;
    return s;
}

void reply_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

bool valid_project(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

std::string hex_digest(const std::string& data) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    static const char* x = "0123456789abcdef";
    std::string out;
    for (unsigned char c : d) {
        out += x[c >> 4];
        out += x[c & 15];
    }
    return out;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void store(const std::string& project, const std::string& modid, const std::string& bytes) {
    auto& s = state();
    fs::create_directories(s.dir);
    {
        std::ofstream out(s.dir / (project + ".tar.zst"), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    json meta = {{"project_id", project},
                 {"modid", modid},
                 {"size_bytes", bytes.size()},
                 {"updated_at",
                  std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()}};
    std::ofstream(s.dir / (project + ".json"), std::ios::trunc) << meta.dump();
}

// Records the request; answers it from the script or with 401 when the
// caller is not signed in. True when the reply is already made.
bool intercept(const httplib::Request& req, httplib::Response& res) {
    auto& s = state();
    {
        std::lock_guard l(s.m);
        s.requests.push_back({{"method", req.method},
                              {"target", req.target},
                              {"content_type", req.get_header_value("Content-Type")},
                              {"authorization", req.get_header_value("Authorization")},
                              {"body_size", req.body.size()},
                              {"body_sha256", hex_digest(req.body)}});
    }
    if (!account_tokens().valid(bearer_of(req))) {
        reply_json(res, 401, {{"error", "invalid or expired token"}});
        return true;
    }
    // An upload is the archive itself; every other request names a JSON
    // reply and carries nothing.
    if (req.method == "PUT" ? refuse_request(req, res, "application/zstd") : refuse_request(req, res, "application/json", false))
        return true;
    std::lock_guard l(s.m);
    for (auto it = s.script.begin(); it != s.script.end(); ++it) {
        if (it->method != req.method || (!it->path.empty() && it->path != req.path)) continue;
        res.status = it->status;
        res.set_content(it->body, it->content_type.c_str());
        s.script.erase(it);
        return true;
    }
    return false;
}

void setup(httplib::Server& server, const ServiceOptions& options) {
    state().dir = options.data_dir / "backups";

    server.Put("/v1/cloud/backup", [](const httplib::Request& req, httplib::Response& res) {
        if (intercept(req, res)) return;
        std::string project = req.get_param_value("project");
        std::string modid = req.get_param_value("modid");
        if (!valid_project(project)) return reply_json(res, 400, {{"error", "invalid project id"}});
        if (req.body.size() > kMaxUpload) return reply_json(res, 413, {{"error", "backup too large"}});
        std::lock_guard l(state().m);
        store(project, modid, req.body);
        reply_json(res, 201, {{"project_id", project}, {"size_bytes", req.body.size()}});
    });

    server.Get("/v1/cloud/backups", [](const httplib::Request& req, httplib::Response& res) {
        if (intercept(req, res)) return;
        auto& s = state();
        std::lock_guard l(s.m);
        json list = json::array();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(s.dir, ec))
            if (e.path().extension() == ".json") list.push_back(json::parse(read_all(e.path()), nullptr, false));
        std::sort(list.begin(), list.end(), [](const json& a, const json& b) {
            return a.value("updated_at", 0) != b.value("updated_at", 0) ? a.value("updated_at", 0) > b.value("updated_at", 0)
                                                                        : a.value("project_id", "") < b.value("project_id", "");
        });
        reply_json(res, 200, {{"backups", list}});
    });

    server.Delete("/v1/cloud/backup", [](const httplib::Request& req, httplib::Response& res) {
        if (intercept(req, res)) return;
        std::string project = req.get_param_value("project");
        auto& s = state();
        std::lock_guard l(s.m);
        if (!valid_project(project) || !fs::exists(s.dir / (project + ".tar.zst")))
            return reply_json(res, 404, {{"error", "backup not found"}});
        fs::remove(s.dir / (project + ".tar.zst"));
        fs::remove(s.dir / (project + ".json"));
        reply_json(res, 200, {{"deleted", true}});
    });

    server.Get("/v1/cloud/backup", [](const httplib::Request& req, httplib::Response& res) {
        if (intercept(req, res)) return;
        std::string project = req.get_param_value("project");
        auto& s = state();
        std::lock_guard l(s.m);
        if (auto stream = s.streams.find(project); stream != s.streams.end()) {
            // Endless: only a reader that stops at its cap gets past it.
            // Broken: one block, then the connection is dropped mid-body.
            bool endless = stream->second == "endless";
            res.set_chunked_content_provider("application/zstd", [endless](size_t offset, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'z');
                if (!endless && offset > 0) return false;
                return sink.write(block.data(), block.size());
            });
            return;
        }
        fs::path file = s.dir / (project + ".tar.zst");
        if (!valid_project(project) || !fs::exists(file)) return reply_json(res, 404, {{"error", "backup not found"}});
        res.status = 200;
        res.set_content(read_all(file), "application/zstd");
    });

    server.Post("/__backup/script", [](const httplib::Request& req, httplib::Response& res) {
        json b = json::parse(req.body, nullptr, false);
        if (!b.is_object()) return reply_json(res, 400, {{"error", "bad script"}});
        std::lock_guard l(state().m);
        state().script.push_back({b.value("method", "GET"), b.value("path", ""), b.value("status", 200), b.value("body", ""),
                                  b.value("content_type", "application/json")});
        reply_json(res, 200, json::object());
    });
    server.Post("/__backup/store", [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(state().m);
        store(req.get_param_value("project"), req.get_param_value("modid"), req.body);
        reply_json(res, 200, json::object());
    });
    for (const char* mode : {"endless", "broken"})
        server.Post(std::string("/__backup/") + mode, [mode](const httplib::Request& req, httplib::Response& res) {
            json b = json::parse(req.body, nullptr, false);
            std::lock_guard l(state().m);
            state().streams[b.is_object() ? b.value("project", "") : ""] = mode;
            reply_json(res, 200, json::object());
        });
    server.Get("/__backup/requests", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard l(state().m);
        reply_json(res, 200, state().requests);
    });
    server.Post("/__backup/reset", [](const httplib::Request&, httplib::Response& res) {
        auto& s = state();
        std::lock_guard l(s.m);
        s.script.clear();
        s.streams.clear();
        s.requests = json::array();
        std::error_code ec;
        fs::remove_all(s.dir, ec);
        reply_json(res, 200, json::object());
    });
}

VELMORA_SERVICE_ROUTES("backup", setup);

}  // namespace
}  // namespace standin
