// velmora-pagehost: a second host for the page, for browser tests. Serves the
// embedded asset table on 127.0.0.1 and carries the page interface over HTTP:
//   POST /__ipc/invoke   {"cmd": NAME, "args": {...}} -> {"ok": true, "value": V} | {"ok": false, "error": E}
//   GET  /__ipc/events   server-sent events, each {"event": NAME, "payload": P}
// Window and dialog operations and opened URLs are recorded; /__test/ reads
// and steers them (header x-test-token).
//   --listen 127.0.0.1:PORT   (0 = any free port; the base URL is printed first,
//                              "token=..." second)
//   --service URL             (the base of every built-in service address)
//   --page-scripts bundled|modules
//                             (the pages load their bundled script, as the
//                              window does, or the source modules; bundled
//                              unless told)
#include <httplib.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "native/common/encoding.hpp"
#include "native/config/app_context.hpp"
#include "native/app/app_state.hpp"
#include "native/shell/page_calls.hpp"
#include "testbed/pagehost/event_hub.hpp"

namespace {

using velmora::json;
using velmora::Result;

// What the page asked of its window, and the state a real window would have.
class RecordedWindow final : public velmora::WindowControl {
public:
    Result<void> minimize() override { return record("window.minimize"); }
    Result<void> close() override { return record("window.close"); }
    Result<bool> is_fullscreen() override {
        std::lock_guard lock(mutex_);
        return fullscreen_;
    }
    Result<void> set_fullscreen(bool fullscreen) override {
        std::lock_guard lock(mutex_);
        fullscreen_ = fullscreen;
        ops_.push_back({{"op", "window.set_fullscreen"}, {"args", {{"fullscreen", fullscreen}}}});
        return {};
    }
    Result<bool> is_maximized() override {
        std::lock_guard lock(mutex_);
        return maximized_;
    }
    Result<void> unmaximize() override {
        std::lock_guard lock(mutex_);
        maximized_ = false;
        ops_.push_back({{"op", "window.unmaximize"}, {"args", json::object()}});
        return {};
    }
    Result<void> set_position(double x, double y) override { return record("window.set_position", {{"x", x}, {"y", y}}); }
    Result<void> start_dragging() override { return record("window.start_dragging"); }
    void open_dialog(const velmora::DialogOptions& options, std::function<void(Result<json>)> done) override {
        json filters = json::array();
        for (const auto& f : options.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
        json answer = nullptr;
        {
            std::lock_guard lock(mutex_);
            ops_.push_back({{"op", "dialog.open"},
                            {"args", {{"directory", options.directory}, {"multiple", options.multiple}, {"filters", filters}}}});
            if (!dialog_answers_.empty()) {
                answer = dialog_answers_.front();
                dialog_answers_.erase(dialog_answers_.begin());
            }
        }
        done(answer);
    }
    void listen(std::string_view event) override {
        std::lock_guard lock(mutex_);
        ++listeners_[std::string(event)];
    }
    void unlisten(std::string_view event) override {
        std::lock_guard lock(mutex_);
        auto it = listeners_.find(std::string(event));
        if (it != listeners_.end() && --it->second <= 0) listeners_.erase(it);
    }

    void focus() { (void)record("window.set_focus"); }  // a record never fails
    void queue_dialog_answer(json answer) {
        std::lock_guard lock(mutex_);
        dialog_answers_.push_back(std::move(answer));
    }
    void steer(const json& state) {
        std::lock_guard lock(mutex_);
        if (state.contains("maximized") && state["maximized"].is_boolean()) maximized_ = state["maximized"].get<bool>();
        if (state.contains("fullscreen") && state["fullscreen"].is_boolean()) fullscreen_ = state["fullscreen"].get<bool>();
    }
    json snapshot() {
        std::lock_guard lock(mutex_);
        return {{"ops", ops_},
                {"fullscreen", fullscreen_},
                {"maximized", maximized_},
                {"queued_dialog_answers", dialog_answers_.size()}};
    }
    json listeners() {
        std::lock_guard lock(mutex_);
        return json(listeners_);
    }
    void reset() {
        std::lock_guard lock(mutex_);
        ops_ = json::array();
        dialog_answers_.clear();
        fullscreen_ = maximized_ = false;
    }

private:
    Result<void> record(const char* op, json args = json::object()) {
        std::lock_guard lock(mutex_);
        ops_.push_back({{"op", op}, {"args", std::move(args)}});
        return {};
    }

    std::mutex mutex_;
    json ops_ = json::array();
    std::vector<json> dialog_answers_;
    std::map<std::string, int> listeners_;
    bool fullscreen_ = false;
    bool maximized_ = false;
};

class PagehostHost final : public velmora::Host {
public:
    PagehostHost(pagehost::EventHub& hub, RecordedWindow& window) : hub_(hub), window_(window) {}
    void emit(std::string_view event, const json& payload) override {
        hub_.broadcast(json{{"event", event}, {"payload", payload}}.dump());
    }
    Result<void> open_url(const std::string& target) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(target);
        return {};
    }
    void focus_main_window() override { window_.focus(); }
    json opened() {
        std::lock_guard lock(mutex_);
        return json(opened_);
    }
    void reset() {
        std::lock_guard lock(mutex_);
        opened_.clear();
    }

private:
    pagehost::EventHub& hub_;
    RecordedWindow& window_;
    std::mutex mutex_;
    std::vector<std::string> opened_;
};

void reply_json(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json");
}

// A command's reply in the envelope the page-interface script reads; the
// value keeps its own member order.
void send_reply(httplib::Response& res, const velmora::CommandReply& reply, int status) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(velmora::reply_envelope(reply).dump(), "application/json");
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::signal(SIGPIPE, SIG_IGN);
    std::string listen = "127.0.0.1:0";
    std::string service;
    std::string page_scripts = "bundled";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--listen" && i + 1 < argc) listen = argv[++i];
        else if (arg == "--service" && i + 1 < argc) service = argv[++i];
        else if (arg == "--page-scripts" && i + 1 < argc) page_scripts = argv[++i];
        else {
            std::cerr << "usage: velmora-pagehost [--listen 127.0.0.1:PORT] [--service URL] [--page-scripts bundled|modules]\n";
            return 2;
        }
    }
    if (page_scripts != "bundled" && page_scripts != "modules") {
        std::cerr << "--page-scripts wants bundled or modules\n";
        return 2;
    }
    const auto scripts = page_scripts == "modules" ? velmora::PageScripts::Modules : velmora::PageScripts::Bundled;
    auto colon = listen.rfind(':');
    if (colon == std::string::npos) {
        std::cerr << "--listen wants HOST:PORT\n";
        return 2;
    }
    const std::string host_name = listen.substr(0, colon);
    int port = std::atoi(listen.substr(colon + 1).c_str());

    auto context = velmora::app_context(velmora::embedded_bundle());
    if (!context) {
        std::cerr << "creating the application context failed: " << context.error() << "\n";
        return 101;
    }
    const velmora::AssetTableView& assets = *context->assets;
    const std::string policy = context->content_security_policy;

    pagehost::EventHub hub;
    RecordedWindow window;
    auto host = std::make_shared<PagehostHost>(hub, window);
    static velmora::App app;
    app.state = std::make_shared<velmora::AppState>();
    app.host = host;
    if (!service.empty()) app.config = velmora::config_for_service(service);

    httplib::Server server;
    // Each open event stream holds a thread; a page keeps one, tests a few.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // A reply goes out as two writes, the headers and then the body: with
    // Nagle's rule the body of a small reply waited for the browser's
    // delayed acknowledgement of the headers, about 40 ms on loopback, so a
    // window call or a layout read took about 50 ms here instead of 8, and
    // a page waiting for one measured the host, not itself.
    server.set_tcp_nodelay(true);
    if (port == 0) port = server.bind_to_any_port(host_name);
    else if (!server.bind_to_port(host_name, port)) port = -1;
    if (port < 0) {
        std::cerr << "cannot listen on " << listen << "\n";
        return 1;
    }
    const std::string base_url = "http://" + host_name + ":" + std::to_string(port);
    const std::string token = velmora::random_url_token(24);

    // Only the pages this host serves may use the page interface: a browser
    // sends the calling page's Origin with every call, and with an event
    // stream opened from another site.
    const auto foreign_origin = [&](const httplib::Request& req, bool required) {
        if (!req.has_header("Origin")) return required;
        return req.get_header_value("Origin") != base_url;
    };

    server.Post("/__ipc/invoke", [&](const httplib::Request& req, httplib::Response& res) {
        auto call = velmora::read_page_call(req.body);
        if (!call) {
            send_reply(res, velmora::reply_error(call.error()), 400);
            return;
        }
        velmora::PageCaller caller;
        if (foreign_origin(req, true)) caller.origin = velmora::PageOrigin::Remote;
        auto done = std::make_shared<std::promise<velmora::CommandReply>>();
        auto reply = done->get_future();
        velmora::handle_page_call(app, context->capability, window, caller, call->cmd, call->args,
                                  [done](velmora::CommandReply r) { done->set_value(std::move(r)); });
        velmora::CommandReply answer = reply.get();
        res.set_header("X-Velmora-Events", std::to_string(hub.sent()));
        send_reply(res, answer, caller.origin == velmora::PageOrigin::Local ? 200 : 403);
    });

    server.Get("/__ipc/events", [&](const httplib::Request& req, httplib::Response& res) {
        if (foreign_origin(req, false)) {
            reply_json(res, {{"error", "events are sent only to this host's own pages"}}, 403);
            return;
        }
        // Subscribed before the headers go out: once the page's stream is
        // open, no later event can be missed.
        auto stream = hub.subscribe();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [stream](std::size_t, httplib::DataSink& sink) {
                auto events = stream->take(std::chrono::seconds(10));
                if (stream->closed()) return false;
                std::string chunk = events.empty() ? std::string(": keep-alive\n\n") : std::string();
                for (const auto& sse : events) chunk += sse;
                return sink.write(chunk.data(), chunk.size());
            },
            [stream, &hub](bool) { hub.unsubscribe(stream); });
    });

    auto test_route = [&](auto handler) {
        return [&, handler](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("x-test-token") != token) {
                reply_json(res, {{"error", "missing or wrong x-test-token"}}, 403);
                return;
            }
            handler(req, res);
        };
    };
    auto body_json = [](const httplib::Request& req) { return json::parse(req.body, nullptr, false); };

    server.Get("/__test/opened",
               test_route([&](const httplib::Request&, httplib::Response& res) { reply_json(res, host->opened()); }));
    server.Post("/__test/emit", test_route([&](const httplib::Request& req, httplib::Response& res) {
                    json body = body_json(req);
                    if (!body.is_object() || !body.contains("event") || !body["event"].is_string()) {
                        reply_json(res, {{"error", "want {\"event\": NAME, \"payload\": P}"}}, 400);
                        return;
                    }
                    host->emit(body["event"].get<std::string>(), body.value("payload", json()));
                    reply_json(res, {{"ok", true}});
                }));
    server.Get("/__test/window",
               test_route([&](const httplib::Request&, httplib::Response& res) { reply_json(res, window.snapshot()); }));
    server.Post("/__test/window", test_route([&](const httplib::Request& req, httplib::Response& res) {
                    json body = body_json(req);
                    if (!body.is_object()) {
                        reply_json(res, {{"error", "want {\"maximized\": B, \"fullscreen\": B}"}}, 400);
                        return;
                    }
                    window.steer(body);
                    reply_json(res, window.snapshot());
                }));
    server.Post("/__test/dialog", test_route([&](const httplib::Request& req, httplib::Response& res) {
                    json body = body_json(req);
                    if (!body.is_object() || !body.contains("answer")) {
                        reply_json(res, {{"error", "want {\"answer\": PATH | [PATHS] | null}"}}, 400);
                        return;
                    }
                    window.queue_dialog_answer(body["answer"]);
                    reply_json(res, {{"ok", true}});
                }));
    server.Get("/__test/listeners",
               test_route([&](const httplib::Request&, httplib::Response& res) { reply_json(res, window.listeners()); }));
    server.Post("/__test/reset", test_route([&](const httplib::Request&, httplib::Response& res) {
                    window.reset();
                    host->reset();
                    reply_json(res, {{"ok", true}});
                }));

    server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.path.starts_with("/__")) {
            reply_json(res, {{"error", "no such endpoint"}}, 404);
            return;
        }
        auto served = velmora::serve_asset(assets, policy, req.path, scripts);
        if (!served) {
            res.status = 404;
            res.set_content(served.error(), "text/plain");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        if (served->content_security_policy) res.set_header("Content-Security-Policy", *served->content_security_policy);
        // Sent as it is, as the window's scheme sends it: a plain body would be
        // brotli-compressed afresh on every request at the library's highest
        // level, which made a 50 KB form file take 70 ms and the page's bundle
        // far longer.
        auto body = std::make_shared<std::string>(std::move(served->body));
        res.set_content_provider(body->size(), served->content_type,
                                 [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(body->data() + offset, length);
                                 });
    });

    std::cout << base_url << "\n"
              << "token=" << token << std::endl;
    server.listen_after_bind();
    hub.close_all();
    return 0;
}
