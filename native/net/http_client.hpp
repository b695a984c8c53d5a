#pragma once
// The project's one HTTP client (libcurl).
//
// - TLS is checked against the root certificates compiled into the program
//   (the system bundle at build time), never against files found at run time.
// - Proxies come from "HTTP_PROXY"/"HTTPS_PROXY"/"ALL_PROXY"/"NO_PROXY" (and
//   their lower-case forms): curl by itself reads only the lower-case ones.
// - `read_timeout` bounds each single wait for data (the reply head included)
//   and starts again whenever data moves, so a long stream that keeps coming
//   is never cut. It is exact: every transfer of the process is driven by one
//   I/O thread on curl's multi interface, which sleeps in curl_multi_poll
//   until the nearest deadline; a reader waits for that thread, never inside
//   curl, so waiting for the network costs no thread of its own beyond the
//   reader's.
// - The body is pulled chunk by chunk (`next_chunk`), or pushed through a
//   callback that can stop the transfer (`for_each_chunk`). Another thread can
//   wake a waiting reader through its `Waker` (a cancelled chat turn).
//
// Every failure is a text; nothing throws.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/async.hpp"
#include "native/common/cancel.hpp"
#include "native/common/result.hpp"

namespace velmora::http {

inline constexpr const char* kCancelledText = "the transfer was cancelled";

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    // Sent as it is, with its Content-Length. A POST without a body sends
    // an empty one.
    std::optional<std::string> body;
};

// Convenience for a JSON POST: compact text, "application/json".
Request json_request(std::string method, std::string url, std::string json_text);

struct ClientOptions {
    // Connection set-up (name lookup, TCP, TLS). None: curl's own default.
    std::optional<std::chrono::milliseconds> connect_timeout = std::nullopt;
    // Each wait for data: the reply head and every wait for more body.
    std::optional<std::chrono::milliseconds> read_timeout = std::nullopt;
    // A transfer that starts on https follows only https redirects.
    bool follow_redirects = false;
    // PEM roots that replace the built-in set; only tests set this.
    std::shared_ptr<const std::string> root_certificates = nullptr;
};

enum class ChunkKind { Data, End, Woken };

struct Chunk {
    ChunkKind kind = ChunkKind::End;
    std::string bytes;  // Data only; never empty then
};

// Wakes the thread that waits in Response::next_chunk. Safe from any thread,
// also after the transfer has ended (it then does nothing).
class Waker {
public:
    virtual ~Waker() = default;
    virtual void wake() = 0;
};

struct Transfer;  // libcurl handles and buffers of one exchange

class Response {
public:
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    long status() const;
    // Headers of the final reply (after redirects), in arrival order.
    const std::vector<Header>& headers() const;
    // The last value of a header, the name compared case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
    std::optional<std::uint64_t> content_length() const;
    // The address the reply came from (differs from the request's after
    // redirects).
    std::string effective_url() const;

    // Wait for the next piece of the body: Data, End, or Woken when the
    // waker fired (the idle clock keeps running across a wake). A broken
    // connection or an idle-read timeout is an error.
    Result<Chunk> next_chunk();
    // Read the body to its end. With `limit`, a body of more than `limit`
    // bytes fails with "the reply body is larger than {limit} bytes".
    Result<std::string> read_all(std::optional<std::uint64_t> limit = std::nullopt);
    // Push each piece to `on_data`; it returns false to stop the transfer.
    // Result: true when the body ended, false when `on_data` stopped it.
    Result<bool> for_each_chunk(const std::function<bool(std::string_view)>& on_data);

    // The same waits for a coroutine: it holds no thread until the I/O
    // thread has something for it.
    Task<Result<Chunk>> next_chunk_async();
    Task<Result<std::string>> read_all_async(std::optional<std::uint64_t> limit = std::nullopt);

    std::shared_ptr<Waker> waker() const;

private:
    friend class Client;
    explicit Response(std::shared_ptr<Transfer> transfer);
    // The next outcome for the reader, or none yet; the caller holds the
    // transfer's lock.
    std::optional<Result<Chunk>> take_chunk();
    std::shared_ptr<Transfer> transfer_;
};

class Client {
public:
    // Fails only when libcurl cannot be set up.
    static Result<Client> create(ClientOptions options = {});

    // Send the request and wait for the reply's status and headers; the body
    // stays unread. Fails when the request cannot be sent or no head arrives
    // in time.
    Result<Response> send(const Request& request) const;
    // The same for a coroutine: the wait for the head holds no thread. Once
    // `cancel` fires, the transfer ends at once, whether it still waits for
    // the head or its body is being read: every later wait fails with
    // kCancelledText.
    Task<Result<Response>> send_async(Request request, Cancel cancel = nullptr) const;

    const ClientOptions& options() const { return options_; }

private:
    explicit Client(ClientOptions options) : options_(std::move(options)) {}
    Result<std::shared_ptr<Transfer>> start(const Request& request, const Cancel& cancel) const;
    static Result<Response> head_outcome(std::shared_ptr<Transfer> t);
    ClientOptions options_;
};

// The blocking download form: a GET that follows redirects, with
// `time_limit` on the wait for the reply's head and on each wait for body
// data, no limit on the whole transfer.
struct DownloadOptions {
    std::chrono::milliseconds time_limit{30000};
    std::optional<std::chrono::milliseconds> connect_timeout = std::nullopt;
    std::vector<Header> headers = {};
    std::shared_ptr<const std::string> root_certificates = nullptr;  // tests only
};
Result<Response> open_download(const std::string& url, const DownloadOptions& options);

// For the end of the process: ends every transfer in flight and stops the
// I/O thread. A transfer started afterwards never gets an answer.
void stop_transfers();

// The proxy curl should use for `url` by the environment, or "" for none,
// and the NO_PROXY list; exposed for tests.
struct ProxyChoice {
    std::string proxy;
    std::string no_proxy;
};
ProxyChoice proxy_from_environment(std::string_view url);

}  // namespace velmora::http
