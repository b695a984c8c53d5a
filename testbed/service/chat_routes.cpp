// The AI chat of the stand-in service: POST /v1/ai/chat answers with
// server-sent events that a test scripts beforehand.
//
//   POST /__chat/script {"replies": [reply, ...]}   queued, one per chat request
//   GET  /__chat/stats                              {"requests", "open_streams", "streams_left",
//                                                    "last_body"}; streams_left counts the
//                                                    streams the client went away from
//   POST /__chat/reset
//
// A reply is either {"script": name} with a built-in name, or
//   {"status": 200, "body": "...",          a non-2xx status answers body as JSON text
//                                           (with "hold", that text and then the
//                                           held stream: a refusal whose reading
//                                           the client ends, seen in streams_left)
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
// Without a queued reply the chat answers with "text". A request that is not
// a JSON object sent as application/json is refused before any reply.
//
// Playing the model turn by turn (the queue still answers first while it
// holds replies):
//   POST /__chat/play {"on": true, "wait_ms": 20000}
//        each chat request then waits up to wait_ms for the test's answer;
//        unanswered, it gets 400 (the back end does not retry that)
//   GET  /__chat/next?timeout_ms=10000
//        long poll: the oldest waiting request not handed out yet,
//        {"id": n, "body": the request body}; 404 when none came in time
//   POST /__chat/answer {"id": n, ...a reply as above, "events": [{...}]}
//        "events" are written as "data:" lines after the pieces; with
//        "hold": true the stream stays open (": keep-alive" every 50 ms) for
//        the next answer to the same id, which adds more and ends the stream
//        unless it holds again
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "testbed/service/account_state.hpp"
#include "testbed/service/request_checks.hpp"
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
                  data_line({{"type", "tool_call"},
                             {"id", "call-1"},
                             {"name", "list_elements"},
                             {"args", json::object()},
                             {"signature", "sig-tool-1"}}),
                  data_line({{"type", "text"}, {"text", "Checking your elements."}, {"signature", "sig-text-1"}}),
                  "data: [DONE]\n\n"}}};
    if (name == "split-utf8")
        // "Grüße" with the ü split between two reads and the ß's two bytes too.
        return {{"pieces",
                 {"data: {\"type\":\"text\",\"text\":\"Gr\xC3", "\xBC\xC3",
                  "\x9F"
                  "e\"}\n\n",
                  "data: [DONE]\n\n"}},
                {"piece_delay_ms", 30}};
    if (name == "slow") return {{"pieces", {data_line({{"type", "text"}, {"text", "Working on it"}})}}, {"hold", true}};
    return {{"pieces",
             {": stream open\n", "event: message\n", data_line({{"type", "text"}, {"text", "Hello"}}),
              data_line({{"type", "text"}, {"text", " from the stand-in."}}), "data: [DONE]\n\n"}}};
}

// One chat request that waits for the test, and what the test has answered.
struct Played {
    int id = 0;
    json body;
    bool taken = false;     // handed out by /__chat/next
    bool answered = false;  // the first answer came
    bool open = true;       // more answers may follow
    int status = 200;
    std::string error_body;
    std::deque<std::string> pieces;
};

struct State {
    std::mutex m;
    std::condition_variable changed;
    std::deque<json> replies;
    int requests = 0;
    std::atomic<int> open_streams{0};
    std::atomic<int> streams_left{0};
    json last_body;
    bool play = false;
    int wait_ms = 20000;
    int next_id = 1;
    std::deque<std::shared_ptr<Played>> played;
};

State& state() {
    static State s;
    return s;
}

struct StreamCount {
    StreamCount() { state().open_streams++; }
    ~StreamCount() { state().open_streams--; }
};

// The pieces of an answer: its "pieces" as they are, then one "data:" line
// per entry of "events".
void append_pieces(Played& p, const json& answer) {
    for (const auto& piece : answer.value("pieces", json::array()))
        if (piece.is_string()) p.pieces.push_back(piece.get<std::string>());
    for (const auto& event : answer.value("events", json::array())) p.pieces.push_back(data_line(event));
}

void forget(State& s, const std::shared_ptr<Played>& p) { std::erase(s.played, p); }

// Serves a request the test plays; the caller holds no lock.
void serve_played(const httplib::Request& req, httplib::Response& res) {
    auto& s = state();
    auto p = std::make_shared<Played>();
    std::unique_lock l(s.m);
    p->id = s.next_id++;
    p->body = json::parse(req.body, nullptr, false);
    s.played.push_back(p);
    s.changed.notify_all();
    const auto wait = std::chrono::milliseconds(s.wait_ms);
    if (!s.changed.wait_for(l, wait, [&] { return p->answered; })) {
        forget(s, p);
        res.status = 400;
        res.set_content(R"({"error":"the test did not answer this chat request"})", "application/json");
        return;
    }
    if (p->status < 200 || p->status > 299) {
        forget(s, p);
        res.status = p->status;
        res.set_content(p->error_body, "application/json");
        return;
    }
    res.status = p->status;
    res.set_chunked_content_provider("text/event-stream", [p, wait](size_t, httplib::DataSink& sink) {
        auto& st = state();
        StreamCount counted;
        auto quiet_since = std::chrono::steady_clock::now();
        for (;;) {
            std::deque<std::string> out;
            bool open;
            {
                std::unique_lock lock(st.m);
                st.changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return !p->pieces.empty() || !p->open; });
                out.swap(p->pieces);
                open = p->open;
                if (!open && out.empty()) forget(st, p);
            }
            if (!out.empty()) quiet_since = std::chrono::steady_clock::now();
            for (const auto& piece : out)
                if (!sink.write(piece.data(), piece.size())) {
                    std::lock_guard lock(st.m);
                    forget(st, p);
                    return false;
                }
            if (!open && out.empty()) break;
            if (out.empty()) {
                // A held stream is bounded too: a test that forgets it does
                // not keep the client waiting for ever.
                if (std::chrono::steady_clock::now() - quiet_since > wait) {
                    std::lock_guard lock(st.m);
                    forget(st, p);
                    break;
                }
                if (!sink.write(": keep-alive\n", 13)) {
                    std::lock_guard lock(st.m);
                    forget(st, p);
                    return false;
                }
            }
        }
        sink.done();
        return true;
    });
}

void routes(httplib::Server& server, const ServiceOptions&) {
    // Four held streams at once must leave room for every other request.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };

    server.Post("/v1/ai/chat", [](const httplib::Request& req, httplib::Response& res) {
        auto& s = state();
        json reply;
        {
            std::unique_lock l(s.m);
            s.requests++;
            s.last_body = json::parse(req.body, nullptr, false);
            if (!account_tokens().valid(bearer_of(req))) {
                res.status = 401;
                res.set_content(R"({"error":"invalid token"})", "application/json");
                return;
            }
            if (refuse_request(req, res, "application/json")) return;
            if (!s.last_body.is_object()) {
                res.status = 400;
                res.set_content(R"({"error":"the conversation is sent as a JSON object"})", "application/json");
                return;
            }
            if (!s.replies.empty()) {
                reply = s.replies.front();
                s.replies.pop_front();
            } else if (s.play) {
                l.unlock();
                serve_played(req, res);
                return;
            } else {
                reply = {{"script", "text"}};
            }
        }
        if (reply.contains("script")) reply = builtin(reply["script"].get<std::string>());
        int status = reply.value("status", 200);
        const bool refused = status < 200 || status > 299;
        if (refused && !reply.value("hold", false)) {
            res.status = status;
            res.set_content(reply.value("body", "{}"), "application/json");
            return;
        }
        if (refused) reply["pieces"] = json::array({reply.value("body", "{}")});
        auto plan = std::make_shared<json>(std::move(reply));
        res.status = status;
        res.set_chunked_content_provider(refused ? "application/json" : "text/event-stream",
                                         [plan](size_t, httplib::DataSink& sink) {
                                             StreamCount counted;
                                             struct Left {
                                                 bool ended = false;
                                                 ~Left() {
                                                     if (!ended) state().streams_left++;
                                                 }
                                             } left;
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
                                             left.ended = true;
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
        json out = {{"requests", s.requests},
                    {"open_streams", s.open_streams.load()},
                    {"streams_left", s.streams_left.load()},
                    {"last_body", s.last_body}};
        res.set_content(out.dump(), "application/json");
    });
    server.Post("/__chat/play", [](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        auto& s = state();
        std::lock_guard l(s.m);
        s.play = body.is_object() && body.value("on", true);
        if (body.is_object() && body["wait_ms"].is_number_integer()) s.wait_ms = std::max(1, body["wait_ms"].get<int>());
        res.set_content("{}", "application/json");
    });
    server.Get("/__chat/next", [](const httplib::Request& req, httplib::Response& res) {
        int timeout_ms = 10000;
        if (req.has_param("timeout_ms")) timeout_ms = std::clamp(std::atoi(req.get_param_value("timeout_ms").c_str()), 0, 60000);
        auto& s = state();
        std::unique_lock l(s.m);
        std::shared_ptr<Played> found;
        s.changed.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] {
            for (auto& p : s.played)
                if (!p->taken && !p->answered) {
                    found = p;
                    return true;
                }
            return false;
        });
        if (!found) {
            res.status = 404;
            res.set_content(R"({"error":"no chat request is waiting"})", "application/json");
            return;
        }
        found->taken = true;
        res.set_content(json{{"id", found->id}, {"body", found->body}}.dump(), "application/json");
    });
    server.Post("/__chat/answer", [](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        auto& s = state();
        std::lock_guard l(s.m);
        std::shared_ptr<Played> target;
        if (body.is_object() && body["id"].is_number_integer())
            for (auto& p : s.played)
                if (p->id == body["id"].get<int>()) target = p;
        if (!target || !target->open) {
            res.status = 404;
            res.set_content(R"({"error":"no open chat request has that id"})", "application/json");
            return;
        }
        if (!target->answered) {
            target->answered = true;
            target->status = body.value("status", 200);
            target->error_body = body.value("body", "{}");
        }
        append_pieces(*target, body);
        target->open = body.value("hold", false);
        s.changed.notify_all();
        res.set_content("{}", "application/json");
    });
    server.Post("/__chat/reset", [](const httplib::Request&, httplib::Response& res) {
        auto& s = state();
        std::lock_guard l(s.m);
        s.replies.clear();
        s.requests = 0;
        s.last_body = nullptr;
        s.play = false;
        for (auto& p : s.played) {
            if (!p->answered) {
                p->answered = true;
                p->status = 400;
                p->error_body = R"({"error":"the chat was reset"})";
            }
            p->open = false;
        }
        s.played.clear();
        s.changed.notify_all();
        res.set_content("{}", "application/json");
    });
}

}  // namespace
}  // namespace standin

VELMORA_SERVICE_ROUTES("chat", standin::routes);
