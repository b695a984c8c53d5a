/*
 * Performs HTTP requests with libcurl, giving each request its own easy and multi handle and doing
 * the work on the calling thread. Client::send sets up a Transfer and pumps it until the final
 * reply head is in, then moves it into a Response; the rest of the body arrives as next_chunk
 * pumps further, and read_all and for_each_chunk are loops over that. curl's callbacks fill the
 * Transfer's head fields and pending buffer from inside these calls. Other threads reach a
 * transfer only through its waker and its cancelled flag, both of which cut a poll short.
 */
#include "native/common/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "native/common/ca_bundle.hpp"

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

// The static makes curl's global setup run once even when threads race to it, and a failure is
// remembered for later callers.
bool global_init_ok() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

// A variable set to nothing counts as unset, so lookups go on to the next name.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// Takes the lower-case name and falls back to its upper-case form.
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

// Lets another thread interrupt a reader waiting in curl_multi_poll. It is shared, so a holder may
// keep it after the transfer is gone; wake then merely sets the flag.
class WakerImpl final : public Waker {
public:
    void wake() override {
        // The flag is set before the poll is woken, so the reader finds it when it looks. The
        // mutex keeps the multi handle from being cleaned up during the wakeup call.
        flag.store(true);
        std::lock_guard lock(mutex);
        if (multi) curl_multi_wakeup(multi);
    }
    // Reads and clears in one step; several wakes before a read merge into one.
    bool take() { return flag.exchange(false); }

    std::mutex mutex;
    CURLM* multi = nullptr;  // cleared before the handle goes away
    std::atomic<bool> flag{false};
};

}  // namespace

// All state of one request, with ownership of its curl handles. curl and the cancel hook hold raw
// pointers to it, so it must stay at one address: it lives on the heap and only the unique_ptr
// moves.
struct Transfer {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* header_list = nullptr;
    // curl reads the request body from here without copying it, so it must stay unchanged while
    // the transfer runs.
    std::string body;
    char errbuf[CURL_ERROR_SIZE] = {};
    bool follow_redirects = false;
    std::optional<std::chrono::milliseconds> read_timeout;

    // The head of the reply being received; the final one once head_done.
    long status = 0;
    std::vector<Header> headers;
    bool saw_location = false;
    bool head_done = false;

    // Body bytes received and not yet handed to the reader.
    std::string pending;
    // Set when on_body refused data; next_chunk must resume the transfer before more can arrive.
    bool paused = false;
    bool done = false;
    CURLcode result = CURLE_OK;

    // The idle clock: the last moment data moved (or the reader took some).
    Clock::time_point last_activity = Clock::now();
    // The idle limit applies only once this is set; until then the connect timeout governs.
    bool connected = false;
    curl_off_t uploaded = 0;

    std::shared_ptr<WakerImpl> waker = std::make_shared<WakerImpl>();
    std::atomic<bool> cancelled{false};
    CancelSignal::Hook cancel_hook;

    // The order matters. Dropping the hook first waits out a cancel that is running and still uses
    // this object; clearing the waker's pointer comes next, before the multi handle dies. The easy
    // handle leaves the multi before either is cleaned up, and the header list is freed after the
    // handle that refers to it.
    ~Transfer() {
        cancel_hook.reset();
        {
            std::lock_guard lock(waker->mutex);
            waker->multi = nullptr;
        }
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (header_list) curl_slist_free_all(header_list);
    }

    // Prefers curl's detailed message for this transfer over the generic text for the code.
    std::string describe(CURLcode code) const {
        if (errbuf[0]) return errbuf;
        return curl_easy_strerror(code);
    }

    // curl calls this once per header line, including the status line and the blank line that ends
    // a head. Returning anything but the full length would abort the transfer.
    static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
        auto* self = static_cast<Transfer*>(self_ptr);
        std::string_view line(data, size * count);
        self->last_activity = Clock::now();
        // A status line begins a new head, so what an interim reply or a followed redirect left
        // behind is dropped.
        if (line.starts_with("HTTP/")) {
            self->headers.clear();
            self->saw_location = false;
            self->head_done = false;
            return line.size();
        }
        if (trim(line).empty()) {
            long code = 0;
            curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
            self->status = code;
            bool interim = code < 200;
            // A redirect is passed over only if curl will follow it. A 304, or a 301 without
            // Location, is therefore the final reply even with redirects on.
            bool followed = self->follow_redirects && code >= 300 && code < 400 && self->saw_location;
            if (!interim && !followed) self->head_done = true;
            return line.size();
        }
        auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            Header h{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))};
            if (iequals(h.name, "location")) self->saw_location = true;
            self->headers.push_back(std::move(h));
        }
        return line.size();
    }

    static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
        auto* self = static_cast<Transfer*>(self_ptr);
        size_t n = size * count;
        self->last_activity = Clock::now();
        // The body of a redirect or interim reply is not the caller's.
        if (!self->head_done) return n;
        // The test looks at what is already held, so one more write may go past the limit: 65,000
        // bytes pending still accept 16,384 and end at 81,384. Once refused, curl keeps the data
        // and delivers it again after the transfer is resumed.
        if (self->pending.size() >= kChunkSoftLimit) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->pending.append(data, n);
        return n;
    }

    // One round of curl's work, then a wait for the sockets when nothing the
    // reader wants has happened. Fails on a curl error in the multi layer or
    // when the idle-read time ran out.
    Result<void> pump(bool want_head) {
        // Checked before curl does any work, so a request cancelled before its first pump sends
        // nothing.
        if (cancelled.load()) return fail_text(kCancelledText);
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) return fail_text(curl_multi_strerror(mc));
        int left = 0;
        // The end of the transfer is only recorded here; the callers decide when to report its
        // result, after buffered data has been handed over.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                result = msg->data.result;
            }
        }
        // The pretransfer time turns positive once connecting and any TLS handshake are over. The
        // idle clock restarts there, so a slow connection does not use up the read timeout.
        if (!connected) {
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            if (pretransfer > 0) {
                connected = true;
                last_activity = Clock::now();
            }
        }
        curl_off_t up = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
        // Upload progress counts as activity; otherwise sending a long body would run into the
        // idle limit while no reply data can arrive yet.
        if (up != uploaded) {
            uploaded = up;
            last_activity = Clock::now();
        }
        // Returns without polling when the caller has something to act on, since a wait here would
        // delay it.
        if (done || !pending.empty() || (want_head && head_done)) return {};

        int wait_ms = 1000;
        if (read_timeout && connected) {
            auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(last_activity + *read_timeout - Clock::now());
            if (remaining.count() <= 0)
                return fail_text("operation timed out: no data received for " + std::to_string(read_timeout->count()) + " ms");
            // Sleeps until the idle limit but no longer than a second: 250 ms left waits 250, 5000
            // ms left waits 1000 and the caller's loop pumps again.
            wait_ms = static_cast<int>(std::min<long long>(remaining.count(), 1000));
            if (wait_ms <= 0) wait_ms = 1;
        }
        mc = curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
        if (mc != CURLM_OK) return fail_text(curl_multi_strerror(mc));
        // A cancel wakes the poll, and this check reports it without another round of transfer
        // work.
        if (cancelled.load()) return fail_text(kCancelledText);
        return {};
    }
};

Request json_request(std::string method, std::string url, std::string json_text) {
    Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers.push_back({"Content-Type", "application/json"});
    r.body = std::move(json_text);
    return r;
}

// Picks the proxy by the scheme of the address and falls back to all_proxy, also for other
// schemes. With only ALL_PROXY set, an https address uses that one. An empty choice means a direct
// connection.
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

// Owns the transfer, so the reply does not depend on the Client that made it. After a move the
// source holds no transfer and its accessors must not be called.
Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

long Response::status() const { return transfer_->status; }
const std::vector<Header>& Response::headers() const { return transfer_->headers; }

// Names match without regard to case, and of repeated headers the last one wins.
std::optional<std::string> Response::header(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& h : transfer_->headers)
        if (iequals(h.name, name)) found = h.value;
    return found;
}

// Gives nothing when the header is missing, empty or holds anything but digits, so `-1` and `10,
// 10` both count as unknown length.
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

// After followed redirects this is the last address, not the requested one.
std::string Response::effective_url() const {
    char* url = nullptr;
    curl_easy_getinfo(transfer_->easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? url : "";
}

std::shared_ptr<Waker> Response::waker() const { return transfer_->waker; }

// Returns the next data, the end, or a wake, pumping until one of them is there. Buffered data
// goes out before the end, an error of the transfer or a wake is reported, so bytes received
// before a broken connection still reach the reader. A cancel comes ahead of all of these.
Result<Chunk> Response::next_chunk() {
    Transfer& t = *transfer_;
    if (t.cancelled.load()) return fail_text(kCancelledText);
    if (t.paused && t.pending.empty()) {
        // Cleared before resuming, because on_body may run inside curl_easy_pause and set it
        // again.
        t.paused = false;
        // May hand the held-back data to on_body right here.
        CURLcode rc = curl_easy_pause(t.easy, CURLPAUSE_CONT);
        if (rc != CURLE_OK) return fail_text("error reading the reply body: " + t.describe(rc));
    }
    while (true) {
        if (!t.pending.empty()) {
            Chunk chunk{ChunkKind::Data, std::move(t.pending)};
            // A moved-from string has no promised content, and an empty buffer is what tells pump
            // to go on.
            t.pending.clear();
            t.last_activity = Clock::now();
            return chunk;
        }
        if (t.done) {
            if (t.result != CURLE_OK) return fail_text("error reading the reply body: " + t.describe(t.result));
            return Chunk{ChunkKind::End, {}};
        }
        if (t.waker->take()) return Chunk{ChunkKind::Woken, {}};
        auto pumped = t.pump(false);
        if (!pumped) return fail_text("error reading the reply body: " + pumped.error());
    }
}

Result<std::string> Response::read_all(std::optional<std::uint64_t> limit) {
    std::string out;
    while (true) {
        auto chunk = VELMORA_TRY(next_chunk());
        if (chunk.kind == ChunkKind::End) return out;
        if (chunk.kind == ChunkKind::Woken) continue;
        // Checked before appending, so the result never exceeds the limit: with a limit of 10, 8
        // bytes plus 2 pass and 8 plus 3 fail.
        if (limit && out.size() + chunk.bytes.size() > *limit)
            return fail_text("the reply body is larger than " + std::to_string(*limit) + " bytes");
        out += chunk.bytes;
    }
}

// True means the body was read to its end, false that the callback stopped it; the remainder is
// then left unread.
Result<bool> Response::for_each_chunk(const std::function<bool(std::string_view)>& on_data) {
    while (true) {
        auto chunk = VELMORA_TRY(next_chunk());
        if (chunk.kind == ChunkKind::End) return true;
        if (chunk.kind == ChunkKind::Woken) continue;
        if (!on_data(chunk.bytes)) return false;
    }
}

Result<Client> Client::create(ClientOptions options) {
    if (!global_init_ok()) return fail_text("libcurl could not be initialised");
    return Client(std::move(options));
}

// Blocks until the final head has arrived. An HTTP error status is still a success here and the
// caller must check it. On each early return the Transfer's destructor releases what was set up so
// far.
Result<Response> Client::send(const Request& request, const Cancel& cancel) const {
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    t->multi = curl_multi_init();
    if (!t->easy || !t->multi) return fail_text("libcurl could not create a transfer");
    t->follow_redirects = options_.follow_redirects;
    t->read_timeout = options_.read_timeout;
    CURL* e = t->easy;

    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    // Keeps curl from using signals for timeouts, which would be unsafe in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()) != CURLE_OK)
        return fail_text("invalid address: " + request.url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    // Only the compiled-in roots: no bundle or folder from the running system.
    const std::string& roots = options_.root_certificates ? *options_.root_certificates : builtin_root_certificates();
    // curl copies the certificates, so the text need not outlive this call. The const_cast is
    // there because the blob's pointer is not const.
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

    // We decide the proxy ourselves; "" also stops curl reading the
    // environment on its own.
    auto proxy = proxy_from_environment(request.url);
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.proxy.c_str());
    if (!proxy.no_proxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, proxy.no_proxy.c_str());

    if (options_.connect_timeout) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout->count()));
    if (options_.follow_redirects) {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        // After ten followed redirects, one more makes the transfer fail rather than return that
        // reply.
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    }
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);

    bool has_content_type = false;
    for (const auto& h : request.headers) {
        if (iequals(h.name, "content-type")) has_content_type = true;
        std::string line = h.name + ": " + h.value;
        t->header_list = curl_slist_append(t->header_list, line.c_str());
    }
    // No 100-continue round trip before a body; no form type we did not ask for.
    t->header_list = curl_slist_append(t->header_list, "Expect:");
    // A name with nothing after the colon tells curl to leave that header out.
    if (!has_content_type) t->header_list = curl_slist_append(t->header_list, "Content-Type:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);

    const std::string& method = request.method;
    if (method == "GET" && !request.body) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // POST, PUT and PATCH without a body send an empty one; a DELETE without a body gets no
        // body options, only its method name.
        bool send_body = request.body.has_value() || method == "POST" || method == "PUT" || method == "PATCH";
        if (send_body) {
            t->body = request.body.value_or("");
            // The explicit size lets the body contain zero bytes, which would otherwise end it
            // early.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
        }
        // Replaces only the method word. It also covers a GET with a body, which the body options
        // alone would send as POST.
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());

    if (curl_multi_add_handle(t->multi, e) != CURLM_OK) return fail_text("libcurl could not start the transfer");
    {
        std::lock_guard lock(t->waker->mutex);
        // Set before the cancel hook is installed, so that a cancel from then on can wake the
        // poll.
        t->waker->multi = t->multi;
    }
    // Runs at once if the signal has already fired. The flag is set before the wakeup so that pump
    // sees it on leaving the poll. The raw pointer is sound because the destructor removes the
    // hook first.
    t->cancel_hook = CancelSignal::on_fire(cancel, [transfer = t.get()] {
        transfer->cancelled.store(true);
        std::lock_guard lock(transfer->waker->mutex);
        if (transfer->waker->multi) curl_multi_wakeup(transfer->waker->multi);
    });
    t->last_activity = Clock::now();
    // Stops at the final head even if the same round finished or broke the transfer; a failure in
    // the body then surfaces from next_chunk.
    while (!t->head_done) {
        if (t->done) {
            if (t->result != CURLE_OK) return fail_text(t->describe(t->result));
            if (!t->head_done) return fail_text("the connection closed before a reply arrived");
            break;
        }
        VELMORA_TRY_VOID(t->pump(true));
    }
    return Response(std::move(t));
}

Result<Response> open_download(const std::string& url, const DownloadOptions& options) {
    ClientOptions client_options;
    client_options.connect_timeout = options.connect_timeout;
    // The limit bounds each stretch without progress, not the whole download: a large file may
    // take far longer as long as data keeps moving.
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
