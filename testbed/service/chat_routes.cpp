// The AI chat of the stand-in service: POST /v1/ai/chat answers with
// server-sent events that a test scripts beforehand.
//
//   POST /__chat/script {"replies": [reply, ...]}   queued, one per chat request
//   GET  /__chat/stats                              {"requests", "open_streams", "last_body"}
//   POST /__chat/reset
//
// A reply is either {"script": name} with a built-in name, or
//   {"status": 200, "body": "...",          a non-2xx status answers body as JSON text
//    "pieces": ["data: {...}\n", ...],      written one HTTP chunk each
//    "piece_delay_ms": 0,                   pause after each piece, so pieces
//                                           arrive as separate reads
//    "filler": {"bytes": N, "line": L},     N bytes of ":xxx\n" comment lines of
//                                           L bytes each, before the pieces
//    "hold": false}                         after the pieces, keep the stream
//                                           open (writing ": keep-alive" lines
//                                           every 50 ms) until the client leaves
//    "silent": false}                       after the pieces, keep it open and
//                                           write nothing (for read timeouts)
// Built-ins: "text", "reasoning", "tools", "split-utf8", "slow".
// Without a queued reply the chat answers with "text".
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "testbed/service/account_state.hpp"
#include "testbed/service/routes.hpp"

namespace standin {
namespace {

using nlohmann::json;

std::string data_line(const json& item) { return "data: " + item.dump() + "\n\n"; }

json builtin(const std::string& name) {
    if (name == "reasoning")
        return {{"pieces",
                 {data_line({{"type", "reasoning"}, {"text", "Looking at the workspace first."}}),
                  data_line({{"type", "text"}, {"text", "Here is the plan."}}), "data: [DONE]\n\n"}}};
    if (name == "tools")
        return {{"pieces",
                 {data_line({{"type", "reasoning"}, {"text", "I need the element list."}}),
                  data_line({{"type", "tool_call"}, {"id", "call-1"}, {"name", "list_elements"}, {"args", json::object()},
                             {"signature", "sig-tool-1"}}),
                  data_line({{"type", "text"}, {"text", "Checking your elements."}, {"signature", "sig-text-1"}}),
                  "data: [DONE]\n\n"}}};
    if (name == "split-utf8")
        // "Grüße" with the ü split between two reads and the ß's two bytes too.
        return {{"pieces", {"data: {\"type\":\"text\",\"text\":\"Gr\xC3", "\xBC\xC3", "\x9F" "e\"}\n\n", "data: [DONE]\n\n"}},
                {"piece_delay_ms", 30}};
    if (name == "slow")
        return {{"pieces", {data_line({{"type", "text"}, {"text", "Working on it"}})}}, {"hold", true}};
    return {{"pieces",
             {": stream open\n", "event: message\n", data_line({{"type", "text"}, {"text", "Hello"}}),
              data_line({{"type", "text"}, {"text", " from the stand-in."}}), "data: [DONE]\n\n"}}};
}

struct State {
    std::mutex m;
    std::deque<json> replies;
    int requests = 0;
    std::atomic<int> open_streams{0};
    json last_body;
};

State& state() {
    static State s;
    return s;
}

void routes(httplib::Server& server, const ServiceOptions&) {
    // Four held streams at once must leave room for every other request.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };

    server.Post("/v1/ai/chat", [](const httplib::Request& req, httplib::Response& res) {
        auto& s = state();
        json reply;
        {
            std::lock_guard l(s.m);
            s.requests++;
            s.last_body = json::parse(req.body, nullptr, false);
            if (!account_tokens().valid(bearer_of(req))) {
                res.status = 401;
                res.set_content(R"({"error":"invalid token"})", "application/json");
                return;
            }
            if (!s.replies.empty()) {
                reply = s.replies.front();
                s.replies.pop_front();
            } else {
                reply = {{"script", "text"}};
            }
        }
        if (reply.contains("script")) reply = builtin(reply["script"].get<std::string>());
        int status = reply.value("status", 200);
        if (status < 200 || status > 299) {
            res.status = status;
            res.set_content(reply.value("body", "{}"), "application/json");
            return;
        }
        auto plan = std::make_shared<json>(std::move(reply));
        res.status = status;
        res.set_chunked_content_provider(
            "text/event-stream",
            [plan](size_t, httplib::DataSink& sink) {
                auto& st = state();
                st.open_streams++;
                struct Done {
                    ~Done() { state().open_streams--; }
                } done;
                const json& p = *plan;
                if (p.contains("filler")) {
                    std::size_t total = p["filler"].value("bytes", 0);
                    std::size_t line = std::max<std::size_t>(2, p["filler"].value("line", 1024));
                    while (total > 0) {
                        std::size_t n = std::min(total, line);
                        std::string text = n == 1 ? "\n" : ":" + std::string(n - 2, 'x') + "\n";
                        if (!sink.write(text.data(), text.size())) return false;
                        total -= n;
                    }
                }
                int delay = p.value("piece_delay_ms", 0);
                for (const auto& piece : p.value("pieces", json::array())) {
                    std::string text = piece.get<std::string>();
                    if (!sink.write(text.data(), text.size())) return false;
                    if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                }
                if (p.value("hold", false)) {
                    for (int i = 0; i < 20 * 60; ++i) {  // a minute at most
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        if (!sink.write(": keep-alive\n", 13)) return false;
                    }
                }
                if (p.value("silent", false)) std::this_thread::sleep_for(std::chrono::seconds(10));
                sink.done();
                return true;
            });
    });

    server.Post("/__chat/script", [](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        auto& s = state();
        std::lock_guard l(s.m);
        if (body.is_object() && body["replies"].is_array())
            for (auto& r : body["replies"]) s.replies.push_back(r);
        res.set_content("{}", "application/json");
    });
    server.Get("/__chat/stats", [](const httplib::Request&, httplib::Response& res) {
        auto& s = state();
        std::lock_guard l(s.m);
        json out = {{"requests", s.requests}, {"open_streams", s.open_streams.load()}, {"last_body", s.last_body}};
        res.set_content(out.dump(), "application/json");
    });
    server.Post("/__chat/reset", [](const httplib::Request&, httplib::Response& res) {
        auto& s = state();
        std::lock_guard l(s.m);
        s.replies.clear();
        s.requests = 0;
        s.last_body = nullptr;
        res.set_content("{}", "application/json");
    });
}

}  // namespace
}  // namespace standin

VELMORA_SERVICE_ROUTES("chat", standin::routes);
