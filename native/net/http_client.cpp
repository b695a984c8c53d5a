#include "native/net/http_client.hpp"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "native/net/ca_bundle.hpp"
#include "native/net/curl_library.hpp"
#include "native/common/co_try.hpp"

namespace velmora::http {
namespace {

using Clock = std::chrono::steady_clock;

// A chunk handed to the reader is at most about this big: past it the
// transfer is paused until the reader comes back, so a fast sender cannot
// make one read hold an unbounded amount of memory.
constexpr std::size_t kChunkSoftLimit = 64 * 1024;

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> env_either(const std::string& lower) {
    if (auto v = env(lower.c_str())) return v;
    std::string upper = lower;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return env(upper.c_str());
}

std::string scheme_of(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos) return {};
    std::string scheme(url.substr(0, colon));
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}  // namespace

// One exchange. The I/O thread owns the easy handle while it is in flight;
// what the reader sees is under `mutex` and changes only through update(),
// which wakes a blocked reader and a waiting coroutine alike.
struct Transfer {
    // Set up by send(); afterwards only the I/O thread touches these.
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    std::string body;
    char errbuf[CURL_ERROR_SIZE] = {};
    bool follow_redirects = false;
    std::optional<std::chrono::milliseconds> read_timeout;
    bool saw_location = false;
    bool connected = false;
    curl_off_t uploaded = 0;

    std::mutex mutex;
    std::condition_variable changed;
    // The head of the reply being received; the final one once head_done.
    long status = 0;
    std::vector<Header> headers;
    std::string effective_url;
    bool head_done = false;
    std::string pending;
    bool paused = false;
    bool done = false;
    std::string error;  // set when done badly
    bool woken = false;
    bool cancelled = false;
    // The idle clock: the last moment data moved (or the reader took some).
    Clock::time_point last_activity = Clock::now();
    // Called once at the next change; a waiting coroutine's resumption.
    std::function<void()> on_change;

    CancelSignal::Hook cancel_hook;

    ~Transfer() {
        cancel_hook.reset();
        if (easy) curl::loaded().easy_cleanup(easy);
        if (header_list) curl::loaded().slist_free_all(header_list);
    }

    template <class F>
    void update(F&& change) {
        std::function<void()> resume;
        {
            std::lock_guard lock(mutex);
            change();
            resume = std::exchange(on_change, nullptr);
        }
        changed.notify_all();
        if (resume) resume();
    }

    std::string describe(CURLcode code) const {
        if (errbuf[0]) return errbuf;
        return curl::loaded().easy_strerror(code);
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
        auto* self = static_cast<Transfer*>(self_ptr);
        std::string_view line(data, size * count);
        bool head_now = false;
        {
            std::lock_guard lock(self->mutex);
            self->last_activity = Clock::now();
            // Trailers after the final head are not the caller's business.
            if (self->head_done) return line.size();
            if (line.starts_with("HTTP/")) {
                self->headers.clear();
                self->saw_location = false;
                return line.size();
            }
            if (trim(line).empty()) {
                long code = 0;
                curl::loaded().easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
                self->status = code;
                bool interim = code < 200;
                bool followed = self->follow_redirects && code >= 300 && code < 400 && self->saw_location;
                head_now = !interim && !followed;
                if (head_now) {
                    char* url = nullptr;
                    curl::loaded().easy_getinfo(self->easy, CURLINFO_EFFECTIVE_URL, &url);
                    self->effective_url = url ? url : "";
                }
            } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
                Header h{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))};
                if (iequals(h.name, "location")) self->saw_location = true;
                self->headers.push_back(std::move(h));
            }
        }
        if (head_now) self->update([self] { self->head_done = true; });
        return line.size();
    }

    static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
        auto* self = static_cast<Transfer*>(self_ptr);
        size_t n = size * count;
        bool take = false;
        {
            std::lock_guard lock(self->mutex);
            self->last_activity = Clock::now();
            // The body of a redirect or interim reply is not the caller's.
            if (!self->head_done) return n;
            if (self->pending.size() >= kChunkSoftLimit) {
                self->paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            take = true;
        }
        if (take) self->update([&] { self->pending.append(data, n); });
        return n;
    }
};

namespace {

// The one thread that drives every transfer of the process on one curl
// multi handle. Readers never wait inside curl: they wait for this thread's
// update() of their transfer. Jobs from other threads (start, stop, resume a
// paused body) are queued and the thread is woken with curl_multi_wakeup.
class IoLoop {
public:
    // Never destroyed: transfers may still end while the process exits.
    static IoLoop& get() {
        std::lock_guard lock(creation_);
        if (!loop_) {
            loop_ = new IoLoop();
            if (ended_) loop_->shutdown();
        }
        return *loop_;
    }

    // The end of the process. A loop that never started stays unstarted
    // (and libcurl unloaded); one started later ends at once.
    static void end() {
        IoLoop* loop = nullptr;
        {
            std::lock_guard lock(creation_);
            ended_ = true;
            loop = loop_;
        }
        if (loop) loop->shutdown();
    }

    bool ok() const { return multi_ != nullptr; }

    // The end of the process: every transfer in flight ends (its reader
    // hears so), the thread stops, and jobs queued later never run.
    void shutdown() {
        if (!multi_) return;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        curl::loaded().multi_wakeup(multi_);
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        curl::loaded().multi_wakeup(multi_);
    }
    void wake() { curl::loaded().multi_wakeup(multi_); }

    // Each job takes the caller's reference along: whoever queues a job
    // keeps none, so a transfer never ends on the queuing thread (which may
    // hold its cancel signal's lock).
    void start(std::shared_ptr<Transfer> t) {
        post([this, t = std::move(t)] {
            {
                // A cancel that came first: the request never goes out.
                std::lock_guard lock(t->mutex);
                if (t->cancelled) return;
            }
            if (curl::loaded().multi_add_handle(multi_, t->easy) != CURLM_OK) {
                t->update([&] {
                    t->done = true;
                    t->error = "libcurl could not start the transfer";
                });
                return;
            }
            {
                std::lock_guard lock(t->mutex);
                t->last_activity = Clock::now();
            }
            live_[t->easy] = t;
        });
    }

    // Ends a transfer that is still in flight; nothing when it has ended.
    void stop(std::shared_ptr<Transfer> t) {
        post([this, t = std::move(t)] {
            if (live_.erase(t->easy)) curl::loaded().multi_remove_handle(multi_, t->easy);
        });
    }

    void resume(std::shared_ptr<Transfer> t) {
        post([this, t = std::move(t)] {
            if (!live_.contains(t->easy)) return;
            // May hand the held-back data to on_body right here.
            CURLcode rc = curl::loaded().easy_pause(t->easy, CURLPAUSE_CONT);
            if (rc != CURLE_OK) finish(t, t->describe(rc));
        });
    }

private:
    static inline std::mutex creation_;
    static inline IoLoop* loop_ = nullptr;
    static inline bool ended_ = false;

    IoLoop() : multi_(curl::loaded().multi_init()) {
        if (multi_) thread_ = std::thread([this] { run(); });
    }

    void finish(std::shared_ptr<Transfer> t, std::string error) {
        if (live_.erase(t->easy)) curl::loaded().multi_remove_handle(multi_, t->easy);
        t->update([&] {
            t->done = true;
            t->error = std::move(error);
        });
    }

    void run() {
        for (;;) {
            std::vector<std::function<void()>> jobs;
            bool stopping = false;
            {
                std::lock_guard lock(mutex_);
                jobs.swap(jobs_);
                stopping = stopping_;
            }
            for (auto& job : jobs) job();
            jobs.clear();
            if (stopping) {
                auto ending = live_;
                for (auto& [easy, t] : ending) finish(t, "the application is ending");
                return;
            }

            int running = 0;
            curl::loaded().multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl::loaded().multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                auto it = live_.find(msg->easy_handle);
                if (it == live_.end()) continue;
                auto t = it->second;
                CURLcode code = msg->data.result;
                finish(t, code == CURLE_OK ? std::string() : t->describe(code));
            }

            // Idle-read deadlines: a transfer is idle only while it waits
            // for the network, not while its reader has data in hand.
            auto now = Clock::now();
            long long wait_ms = 1000;
            std::vector<std::shared_ptr<Transfer>> expired;
            for (auto& [easy, t] : live_) {
                bool moved = false;
                if (!t->connected) {
                    curl_off_t pretransfer = 0;
                    curl::loaded().easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
                    if (pretransfer > 0) t->connected = moved = true;
                }
                curl_off_t up = 0;
                curl::loaded().easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
                if (up != t->uploaded) {
                    t->uploaded = up;
                    moved = true;
                }
                std::lock_guard lock(t->mutex);
                if (moved) t->last_activity = now;
                if (!t->read_timeout || !t->connected || !t->pending.empty() || t->paused) continue;
                auto remaining =
                    std::chrono::duration_cast<std::chrono::milliseconds>(t->last_activity + *t->read_timeout - now).count();
                if (remaining <= 0) expired.push_back(t);
                else wait_ms = std::min<long long>(wait_ms, remaining);
            }
            for (auto& t : expired)
                finish(t, "operation timed out: no data received for " + std::to_string(t->read_timeout->count()) + " ms");

            curl::loaded().multi_poll(multi_, nullptr, 0, static_cast<int>(std::max<long long>(wait_ms, 1)), nullptr);
        }
    }

    CURLM* multi_;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::function<void()>> jobs_;
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> live_;  // this thread only
};

class WakerImpl final : public Waker {
public:
    explicit WakerImpl(std::weak_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
    void wake() override {
        if (auto t = transfer_.lock()) t->update([&] { t->woken = true; });
    }

private:
    std::weak_ptr<Transfer> transfer_;
};

}  // namespace

void stop_transfers() { IoLoop::end(); }

Request json_request(std::string method, std::string url, std::string json_text) {
    Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers.push_back({"Content-Type", "application/json"});
    r.body = std::move(json_text);
    return r;
}

ProxyChoice proxy_from_environment(std::string_view url) {
    ProxyChoice choice;
    std::string scheme = scheme_of(url);
    std::optional<std::string> proxy;
    if (scheme == "http") {
        // Lower-case first, as curl and most tools do; the upper-case name is
        // the one Windows users set.
        proxy = env("http_proxy");
        if (!proxy) proxy = env("HTTP_PROXY");
    } else if (scheme == "https") {
        proxy = env_either("https_proxy");
    }
    if (!proxy) proxy = env_either("all_proxy");
    if (proxy) choice.proxy = *proxy;
    if (auto no = env_either("no_proxy")) choice.no_proxy = *no;
    return choice;
}

Response::Response(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&& other) noexcept {
    if (this != &other) {
        if (transfer_) IoLoop::get().stop(std::move(transfer_));
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}
Response::~Response() {
    if (transfer_) IoLoop::get().stop(std::move(transfer_));
}

long Response::status() const { return transfer_->status; }
const std::vector<Header>& Response::headers() const { return transfer_->headers; }

std::optional<std::string> Response::header(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& h : transfer_->headers)
        if (iequals(h.name, name)) found = h.value;
    return found;
}

std::optional<std::uint64_t> Response::content_length() const {
    auto text = header("content-length");
    if (!text || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string Response::effective_url() const { return transfer_->effective_url; }

std::shared_ptr<Waker> Response::waker() const { return std::make_shared<WakerImpl>(transfer_); }

std::optional<Result<Chunk>> Response::take_chunk() {
    Transfer& t = *transfer_;
    // The caller holds t.mutex.
    if (t.cancelled) return fail_text(kCancelledText);
    if (!t.pending.empty()) {
        Chunk chunk{ChunkKind::Data, std::move(t.pending)};
        t.pending.clear();
        t.last_activity = Clock::now();
        if (t.paused) {
            t.paused = false;
            IoLoop::get().resume(transfer_);
        } else if (t.read_timeout) {
            IoLoop::get().wake();  // the idle clock starts again now
        }
        return chunk;
    }
    if (t.done) {
        if (!t.error.empty()) return fail_text("error reading the reply body: " + t.error);
        return Chunk{ChunkKind::End, {}};
    }
    if (t.woken) {
        t.woken = false;
        return Chunk{ChunkKind::Woken, {}};
    }
    return std::nullopt;
}

Result<Chunk> Response::next_chunk() {
    Transfer& t = *transfer_;
    std::unique_lock lock(t.mutex);
    for (;;) {
        if (auto chunk = take_chunk()) return std::move(*chunk);
        t.changed.wait(lock);
    }
}

Task<Result<Chunk>> Response::next_chunk_async() {
    Transfer& t = *transfer_;
    for (;;) {
        auto changed = OneShot<bool>::make();
        {
            std::lock_guard lock(t.mutex);
            if (auto chunk = take_chunk()) co_return std::move(*chunk);
            t.on_change = [changed] { changed->complete(true); };
        }
        auto waiting = changed->wait();
        co_await std::move(waiting);
    }
}

Task<Result<std::string>> Response::read_all_async(std::optional<std::uint64_t> limit) {
    std::string out;
    while (true) {
        VELMORA_CO_TRY(chunk, next_chunk_async());
        if (chunk.kind == ChunkKind::End) co_return out;
        if (chunk.kind == ChunkKind::Woken) continue;
        if (limit && out.size() + chunk.bytes.size() > *limit)
            co_return fail_text("the reply body is larger than " + std::to_string(*limit) + " bytes");
        out += chunk.bytes;
    }
}

Result<std::string> Response::read_all(std::optional<std::uint64_t> limit) {
    std::string out;
    while (true) {
        auto chunk = VELMORA_TRY(next_chunk());
        if (chunk.kind == ChunkKind::End) return out;
        if (chunk.kind == ChunkKind::Woken) continue;
        if (limit && out.size() + chunk.bytes.size() > *limit)
            return fail_text("the reply body is larger than " + std::to_string(*limit) + " bytes");
        out += chunk.bytes;
    }
}

Result<bool> Response::for_each_chunk(const std::function<bool(std::string_view)>& on_data) {
    while (true) {
        auto chunk = VELMORA_TRY(next_chunk());
        if (chunk.kind == ChunkKind::End) return true;
        if (chunk.kind == ChunkKind::Woken) continue;
        if (!on_data(chunk.bytes)) return false;
    }
}

// libcurl is loaded here: every handle and the I/O loop come from a client,
// so past this point `curl::loaded()` holds.
Result<Client> Client::create(ClientOptions options) {
    if (!curl::library()) return fail_text(curl::load_error());
    return Client(std::move(options));
}

namespace {

bool starts_over_tls(std::string_view url) {
    constexpr std::string_view scheme = "https:";
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

}  // namespace

Result<std::shared_ptr<Transfer>> Client::start(const Request& request, const Cancel& cancel) const {
    auto t = std::make_shared<Transfer>();
    t->easy = curl::loaded().easy_init();
    if (!t->easy || !IoLoop::get().ok()) return fail_text("libcurl could not create a transfer");
    t->follow_redirects = options_.follow_redirects;
    t->read_timeout = options_.read_timeout;
    CURL* e = t->easy;

    curl::setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl::setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (curl::setopt(e, CURLOPT_URL, request.url.c_str()) != CURLE_OK) return fail_text("invalid address: " + request.url);
    curl::setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A transfer begun over TLS never steps down to plain text on a
    // redirect: what it fetches (a runtime the program then runs) would be
    // open to anyone on the path.
    curl::setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, starts_over_tls(request.url) ? "https" : "http,https");

    // Only the compiled-in roots: no bundle or folder from the running system.
    const std::string& roots = options_.root_certificates ? *options_.root_certificates : builtin_root_certificates();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
    curl::setopt(e, CURLOPT_CAINFO, nullptr);
    curl::setopt(e, CURLOPT_CAPATH, nullptr);
    curl::setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    curl::setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl::setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

    // We decide the proxy ourselves; "" also stops curl reading the
    // environment on its own.
    auto proxy = proxy_from_environment(request.url);
    curl::setopt(e, CURLOPT_PROXY, proxy.proxy.c_str());
    if (!proxy.no_proxy.empty()) curl::setopt(e, CURLOPT_NOPROXY, proxy.no_proxy.c_str());

    if (options_.connect_timeout)
        curl::setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout->count()));
    if (options_.follow_redirects) {
        curl::setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl::setopt(e, CURLOPT_MAXREDIRS, 10L);
    }
    curl::setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    // All transfers share the I/O thread's multi handle, and with it curl's
    // connection cache: no connection outlives its exchange all the same.
    curl::setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl::setopt(e, CURLOPT_FORBID_REUSE, 1L);

    bool has_content_type = false;
    for (const auto& h : request.headers) {
        if (iequals(h.name, "content-type")) has_content_type = true;
        std::string line = h.name + ": " + h.value;
        t->header_list = curl::loaded().slist_append(t->header_list, line.c_str());
    }
    // No 100-continue round trip before a body; no form type we did not ask for.
    t->header_list = curl::loaded().slist_append(t->header_list, "Expect:");
    if (!has_content_type) t->header_list = curl::loaded().slist_append(t->header_list, "Content-Type:");
    curl::setopt(e, CURLOPT_HTTPHEADER, t->header_list);

    const std::string& method = request.method;
    if (method == "GET" && !request.body) {
        curl::setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl::setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        bool send_body = request.body.has_value() || method == "POST" || method == "PUT" || method == "PATCH";
        if (send_body) {
            t->body = request.body.value_or("");
            curl::setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
            curl::setopt(e, CURLOPT_POSTFIELDS, t->body.data());
        }
        if (method != "POST") curl::setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl::setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl::setopt(e, CURLOPT_HEADERDATA, t.get());
    curl::setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl::setopt(e, CURLOPT_WRITEDATA, t.get());

    // The hook holds no reference of its own: the one it takes goes to
    // the I/O thread's job, so the transfer never ends inside the signal.
    t->cancel_hook = CancelSignal::on_fire(cancel, [weak = std::weak_ptr<Transfer>(t)] {
        if (auto transfer = weak.lock()) {
            transfer->update([&] { transfer->cancelled = true; });
            IoLoop::get().stop(std::move(transfer));
        }
    });
    IoLoop::get().start(t);
    return t;
}

// The caller has seen the head arrive, the transfer end or the cancel.
Result<Response> Client::head_outcome(std::shared_ptr<Transfer> t) {
    std::unique_lock lock(t->mutex);
    if (t->cancelled) return fail_text(kCancelledText);
    if (!t->head_done) return fail_text(t->error.empty() ? "the connection closed before a reply arrived" : t->error);
    lock.unlock();
    return Response(std::move(t));
}

Result<Response> Client::send(const Request& request) const {
    auto t = VELMORA_TRY(start(request, nullptr));
    {
        std::unique_lock lock(t->mutex);
        t->changed.wait(lock, [&] { return t->head_done || t->done || t->cancelled; });
    }
    return head_outcome(std::move(t));
}

Task<Result<Response>> Client::send_async(Request request, Cancel cancel) const {
    VELMORA_CO_TRY_NOW(started, start(request, cancel));
    std::shared_ptr<Transfer> t = std::move(started);
    for (;;) {
        auto changed = OneShot<bool>::make();
        {
            std::lock_guard lock(t->mutex);
            if (t->head_done || t->done || t->cancelled) break;
            t->on_change = [changed] { changed->complete(true); };
        }
        auto waiting = changed->wait();
        co_await std::move(waiting);
    }
    co_return head_outcome(std::move(t));
}

Result<Response> open_download(const std::string& url, const DownloadOptions& options) {
    ClientOptions client_options;
    client_options.connect_timeout = options.connect_timeout;
    client_options.read_timeout = options.time_limit;
    client_options.follow_redirects = true;
    client_options.root_certificates = options.root_certificates;
    auto client = VELMORA_TRY(Client::create(std::move(client_options)));
    Request request;
    request.url = url;
    request.headers = options.headers;
    return client.send(request);
}

}  // namespace velmora::http
