/*
 * Exercises the HTTP client over real loopback sockets: a test registers routes on a Local, starts
 * it, sends a request and checks both what the handler saw and what the reply holds. Gates, locks
 * and counters used by handlers are declared before the server, whose destructor stops it and
 * joins its thread. Coroutine tests run on the worker pool and pass their results back through a
 * promise. Proxy tests change the process environment for the length of a scope, and TLS tests
 * make their own certificate.
 */
#include "native/net/http_client.hpp"

#include <gmock/gmock.h>
#include <httplib.h>

#include <boost/asio/co_spawn.hpp>
#include <future>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/native/support/test_app.hpp"

namespace velmora::http {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;

// An in-process loopback server for one test.
template <class Server = httplib::Server>
class Local {
public:
    // Forwards its arguments to the server type: none for plain HTTP, the certificate and key
    // paths for SSLServer.
    template <class... A>
    explicit Local(A&&... a) : server(std::forward<A>(a)...) {}
    // Call this after registering the routes the first requests need. It returns once the server
    // reports that it is running, so a test can connect at once and the destructor's stop finds a
    // running server.
    void start() {
        // httplib listens with a backlog of 5: connections opened at once
        // beyond that would wait for the client's SYN retries (1 s, 3 s, 7 s).
        socket_t listening = INVALID_SOCKET;
        // httplib keeps its socket private but passes it to this callback while binding, which is
        // the way to get hold of it here.
        server.set_socket_options([&](socket_t sock) {
            httplib::default_socket_options(sock);
            listening = sock;
        });
        port = server.bind_to_any_port("127.0.0.1");
        // The callback above refers to a local variable, so it is replaced before this function
        // returns and that variable is gone.
        server.set_socket_options(httplib::default_socket_options);
        // Calling listen again on a socket that already listens changes its backlog, here from 5
        // to 128.
        if (listening != INVALID_SOCKET) ::listen(listening, 128);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
    }
    // stop makes listen_after_bind return, and only then can the join finish. The joinable check
    // covers a server that was never started.
    ~Local() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    // The port is zero until start has bound one, so URLs must be made after it. The scheme goes
    // in exactly as given, capitals included.
    std::string url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
    }
    Server server;
    int port = 0;
    std::thread thread;
};

// A certificate for 127.0.0.1 that no public root signed, with its key.
struct SelfSigned {
    // cert and key are built from this folder's path, and members are initialised in the order
    // they are declared, so dir has to come first.
    TempDir dir;
    std::string cert = (dir.path() / "cert.pem").string();
    std::string key = (dir.path() / "key.pem").string();
    std::string pem;
    SelfSigned() {
        // The address is given as a subject alternative name because TLS clients match an IP host
        // against that entry. "-nodes" leaves the key without a passphrase, which the server could
        // not be asked for.
        const std::string cmd =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
            key + " -out " + cert + " >/dev/null 2>&1";
        // Throwing ends the test here with a clear reason, rather than later with a puzzling TLS
        // error about missing files.
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
        std::ifstream in(cert);
        std::stringstream text;
        text << in.rdbuf();
        // The text is kept in memory because the client takes its root certificates as PEM text,
        // not as a path.
        pem = text.str();
    }
};

// A gate the server side waits on, so a test decides when data flows.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // Once released, the gate stays open: handlers that come later pass straight through.
    void release() {
        std::lock_guard l(m);
        open = true;
        cv.notify_all();
    }
    // The wait gives up after 10 seconds and returns either way. A test that fails before
    // releasing the gate therefore slows the server's shutdown but cannot hang it.
    void wait() {
        std::unique_lock l(m);
        cv.wait_for(l, 10s, [&] { return open; });
    }
};

// Many tests call send on the temporary client this returns, which is destroyed at the end of that
// statement, and read the body afterwards. A reply must therefore keep working after its client is
// gone.
Client client(ClientOptions options = {}) {
    auto c = Client::create(std::move(options));
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

// A GET read to its end as a coroutine. Parameters, not captures: they live
// in the coroutine's frame.
Task<Result<std::string>> fetch_body(const Client& c, std::string url) {
    // GCC 12: no temporaries inside a co_await expression.
    auto sending = c.send_async(Request{"GET", url, {}, {}});
    // The URL is a copy in the frame, but the client is a reference, so the caller has to keep it
    // alive until the transfer is over.
    auto reply = co_await std::move(sending);
    if (!reply) co_return std::unexpected(reply.error());
    auto reading = reply->read_all_async();
    co_return co_await std::move(reading);
}

// fetch_body started on the worker pool; the future holds its result.
std::future<Result<std::string>> start_fetch(const Client& c, std::string url) {
    // The promise is shared because it must outlive this function: the completion handler holds it
    // until the coroutine ends. The future is taken first, since the handler takes the pointer
    // along.
    auto done = std::make_shared<std::promise<Result<std::string>>>();
    auto result = done->get_future();
    auto deliver = [done](std::exception_ptr, Result<std::string> body) { done->set_value(std::move(body)); };
    // Returns without waiting, which lets a test have many transfers under way at once.
    boost::asio::co_spawn(worker_pool(), fetch_body(c, std::move(url)), std::move(deliver));
    return result;
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheReply) {
    Local s;
    std::string seen_method, seen_body, seen_auth, seen_type;
    // One handler serves three methods. It fills the strings on a server thread before replying,
    // and the test reads them only after the reply has come.
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
        seen_method = req.method;
        seen_body = req.body;
        seen_auth = req.get_header_value("Authorization");
        seen_type = req.get_header_value("Content-Type");
        res.status = 201;
        res.set_header("X-Seen", "yes");
        res.set_content("{\"ok\":true}", "application/json");
    };
    s.server.Post("/echo", record);
    s.server.Put("/echo", record);
    s.server.Delete("/echo", record);
    s.start();

    auto request = json_request("POST", s.url("/echo"), R"({"a":1})");
    request.headers.push_back({"Authorization", "Bearer t0k"});
    auto reply = client().send(request);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status(), 201);
    // The server sent "X-Seen"; header names are looked up without regard to case.
    EXPECT_EQ(reply->header("x-seen"), "yes");
    // {"ok":true} is 11 bytes long.
    EXPECT_EQ(reply->content_length(), 11u);
    EXPECT_EQ(reply->read_all(), "{\"ok\":true}");
    EXPECT_EQ(seen_method, "POST");
    EXPECT_EQ(seen_body, R"({"a":1})");
    EXPECT_EQ(seen_auth, "Bearer t0k");
    EXPECT_EQ(seen_type, "application/json");

    for (const char* method : {"PUT", "DELETE"}) {
        // This request has a body but no headers. libcurl adds a form content type by itself to a
        // body sent as post fields, so the client has to keep that from reaching the server.
        Request r{method, s.url("/echo"), {}, std::string("xyz")};
        auto other = client().send(r);
        ASSERT_TRUE(other) << other.error();
        EXPECT_EQ(seen_method, method);
        EXPECT_EQ(seen_body, "xyz");
        EXPECT_EQ(seen_type, "") << "no content type unless the caller gives one";
    }
}

TEST(HttpClient, ReportsConnectionFailuresAsText) {
    // Nothing is expected to listen on port 1, so the connection fails. The error has to name the
    // host, or a user could not tell which service was out of reach.
    auto reply = client({.connect_timeout = 2000ms}).send({"GET", "http://127.0.0.1:1/nothing", {}, {}});
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error(), HasSubstr("127.0.0.1"));
    // A scheme other than http or https is an error from send as well, not a transfer.
    auto bad = client().send({"GET", "ftp://127.0.0.1/x", {}, {}});
    EXPECT_FALSE(bad);
}

TEST(HttpClient, IdleReadTimeoutCutsASilentReplyButNotASteadyStream) {
    Gate gate;  // before the server, whose threads wait on it
    Local s;
    s.server.Get("/silent-head", [&](const httplib::Request&, httplib::Response& res) {
        gate.wait();
        res.set_content("late", "text/plain");
    });
    s.server.Get("/silent-body", [&](const httplib::Request&, httplib::Response& res) {
        // httplib calls the provider again and again with the number of bytes sent so far. At
        // offset 0 it sends "first" and returns; the next call comes with offset 5 and blocks on
        // the gate, so the body goes silent halfway.
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write("first", 5);
                return true;
            }
            gate.wait();
            sink.done();
            return true;
        });
    });
    // Six pieces 40 ms apart: 240 ms in all under a 150 ms idle limit.
    s.server.Get("/steady", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            // The pieces are one byte each, so the offset equals the number of pieces sent.
            if (offset >= 6) {
                sink.done();
                return true;
            }
            // The first piece goes out without a pause, so five pauses of 40 ms make about 200 ms.
            // That is above the 150 ms limit in total while each gap is well below it, which
            // separates an idle limit from a total one.
            if (offset > 0) std::this_thread::sleep_for(40ms);
            sink.write("x", 1);
            return true;
        });
    });
    s.start();
    auto c = client({.read_timeout = 150ms});

    // No header arrives, so the timeout comes out of send itself.
    auto head = c.send({"GET", s.url("/silent-head"), {}, {}});
    ASSERT_FALSE(head);
    EXPECT_THAT(head.error(), HasSubstr("timed out"));

    // Here the headers do arrive, so send succeeds and the timeout shows only at the second read,
    // after the first piece was delivered intact.
    auto body = c.send({"GET", s.url("/silent-body"), {}, {}});
    ASSERT_TRUE(body) << body.error();
    auto first = body->next_chunk();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, "first");
    auto second = body->next_chunk();
    ASSERT_FALSE(second);
    EXPECT_THAT(second.error(), HasSubstr("timed out"));

    auto steady = c.send({"GET", s.url("/steady"), {}, {}});
    ASSERT_TRUE(steady) << steady.error();
    EXPECT_EQ(steady->read_all(), "xxxxxx");
    // Lets the two blocked handlers finish now; otherwise the server's shutdown would wait for
    // them until the gate's own 10 seconds ran out.
    gate.release();
}

TEST(HttpClient, WakerInterruptsAWaitingReaderAndStopEndsTheTransfer) {
    Gate gate;  // before the server, whose threads wait on it
    Local s;
    s.server.Get("/hold", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write("a", 1);
                return true;
            }
            gate.wait();
            sink.write("b", 1);
            sink.done();
            return true;
        });
    });
    s.start();
    auto reply = client().send({"GET", s.url("/hold"), {}, {}});
    ASSERT_TRUE(reply) << reply.error();
    // Taking the only piece available means the next read has to wait, which is the state the
    // waker must interrupt.
    EXPECT_EQ(reply->next_chunk()->bytes, "a");
    auto waker = reply->waker();
    std::thread other([&] {
        // Gives the main thread time to be inside next_chunk before the wake comes.
        std::this_thread::sleep_for(20ms);
        waker->wake();
    });
    auto woken = reply->next_chunk();
    // The join comes before the assertions: a failed one returns from the test, and destroying a
    // thread that is still joinable ends the program.
    other.join();
    ASSERT_TRUE(woken);
    EXPECT_EQ(woken->kind, ChunkKind::Woken);
    // Being woken is neither an error nor the end. The same reply goes on, and "b" still arrives
    // once the gate opens.
    gate.release();
    std::string rest;
    auto ended = reply->for_each_chunk([&](std::string_view d) {
        rest += d;
        return true;
    });
    ASSERT_TRUE(ended);
    // True means the body was read to its end; false, as further down, means the callback stopped
    // it.
    EXPECT_TRUE(*ended);
    EXPECT_EQ(rest, "b");

    // A callback that says stop ends the transfer early.
    auto again = client().send({"GET", s.url("/hold"), {}, {}});
    ASSERT_TRUE(again);
    auto stopped = again->for_each_chunk([](std::string_view) { return false; });
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(*stopped);
    // The gate is still open from before, so the second request was not held up by it.
    reply = std::move(*again);  // dropping it aborts the transfer
    waker->wake();              // a stale waker is harmless
}

TEST(HttpClient, CoroutinesWaitingOnTransfersHoldNoThread) {
    // The service answers nobody until every request is in: waits that each
    // held a worker could never send them all.
    const int kTransfers = 3 * 16;
    // Before the server: its threads use these until it has stopped.
    std::mutex m;
    std::condition_variable all_in;
    int arrived = 0;
    Local s;
    // 56 server threads for 48 requests: each held request occupies one, and with fewer than 48
    // the server itself would keep the last ones from coming in.
    s.server.new_task_queue = [] { return new httplib::ThreadPool(kTransfers + 8); };
    s.server.Get("/held", [&](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock l(m);
        ++arrived;
        all_in.notify_all();
        // The 48th arrival satisfies the condition and wakes the rest. If some never come, the
        // handler answers after 5 seconds with the number that did, so a failure explains itself
        // in the body instead of hanging.
        if (!all_in.wait_for(l, 5s, [&] { return arrived == kTransfers; }))
            return res.set_content("only " + std::to_string(arrived) + " came in", "text/plain");
        res.set_content("reply " + req.get_param_value("n"), "text/plain");
    });
    s.start();
    auto c = client({.read_timeout = 20s});

    std::vector<std::future<Result<std::string>>> replies;
    for (int n = 0; n < kTransfers; ++n) replies.push_back(start_fetch(c, s.url("/held?n=" + std::to_string(n))));
    for (int n = 0; n < kTransfers; ++n) {
        // 15 seconds is longer than the handler's 5, so its explanation gets here before this wait
        // gives up.
        ASSERT_EQ(replies[n].wait_for(15s), std::future_status::ready) << n;
        auto body = replies[n].get();
        ASSERT_TRUE(body) << body.error();
        EXPECT_EQ(*body, "reply " + std::to_string(n));
    }
}

TEST(HttpClient, CoroutinesReadingBodiesPieceByPieceGetEveryPiece) {
    // Each piece comes a little after the last, so every read waits and the
    // reader resumes on whichever worker is free, many times over, while the
    // other readers do the same.
    const int kReaders = 8, kPieces = 300;
    Local s;
    s.server.new_task_queue = [] { return new httplib::ThreadPool(kReaders + 4); };
    s.server.Get("/trickle", [&](const httplib::Request& req, httplib::Response& res) {
        std::string tag = req.get_param_value("n");
        // The tag is captured by value because the provider is still called after this handler has
        // returned and its locals are gone.
        res.set_chunked_content_provider("text/plain", [tag](size_t offset, httplib::DataSink& sink) {
            // The offset counts bytes. With a tag of one digit the body ends after 300 pieces, 300
            // bytes in all.
            if (offset >= kPieces * tag.size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(200us);
            sink.write(tag.data(), tag.size());
            return true;
        });
    });
    s.start();
    auto c = client({.read_timeout = 20s});

    std::vector<std::future<Result<std::string>>> bodies;
    // The remainder keeps the tag to a single digit even if the number of readers is raised past
    // ten.
    for (int n = 0; n < kReaders; ++n) bodies.push_back(start_fetch(c, s.url("/trickle?n=" + std::to_string(n % 10))));
    for (int n = 0; n < kReaders; ++n) {
        ASSERT_EQ(bodies[n].wait_for(30s), std::future_status::ready) << n;
        auto body = bodies[n].get();
        ASSERT_TRUE(body) << body.error();
        // Each reader expects its own digit 300 times, so a piece that is lost, repeated or given
        // to another reader changes the text.
        EXPECT_EQ(*body, std::string(kPieces, static_cast<char>('0' + n % 10))) << n;
    }
}

TEST(HttpClient, ATransferWhoseCancelHasFiredNeverStarts) {
    // A reply larger than one held-back chunk: had the request gone out, it
    // would sit paused on the I/O thread for good.
    std::atomic<int> requests{0};
    Local s;
    s.server.Post("/big", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(std::string(200000, 'x'), "text/plain");
    });
    s.start();
    auto cancel = CancelSignal::make();
    // The signal fires before the request is even made, so the client has to check its state at
    // the start and not only listen for a later change.
    cancel->fire();
    auto c = client({.read_timeout = 20s});
    // The lambda captures nothing: a coroutine lambda's captures live in the lambda object, while
    // parameters are kept in the coroutine's frame.
    auto exchange = [](const Client& c, std::string url, Cancel cancel) -> Task<Result<long>> {
        auto sending = c.send_async(json_request("POST", url, "{}"), std::move(cancel));
        auto sent = co_await std::move(sending);
        if (!sent) co_return std::unexpected(sent.error());
        co_return sent->status();
    };
    std::promise<Result<long>> done;
    auto sent = done.get_future();
    boost::asio::co_spawn(worker_pool(), exchange(c, s.url("/big"), cancel),
                          [&](std::exception_ptr, Result<long> r) { done.set_value(std::move(r)); });
    ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
    auto reply = sent.get();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), kCancelledText);
    // A request that went out would have reached the service long before.
    std::this_thread::sleep_for(300ms);
    // The error alone would not show that nothing was sent; the server's own count does.
    EXPECT_EQ(requests.load(), 0);
}

TEST(HttpClient, LargeBodiesArriveWholeInBoundedChunks) {
    Local s;
    std::string big(3 * 1024 * 1024 + 7, '\0');
    // The pattern repeats every 251 bytes, a prime that does not divide into buffer sizes, so
    // chunks that are swapped, repeated or dropped do not line up with it by chance.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    s.server.Get("/big",
                 [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "application/octet-stream"); });
    s.start();
    auto reply = client().send({"GET", s.url("/big"), {}, {}});
    ASSERT_TRUE(reply);
    std::string got;
    size_t largest = 0;
    ASSERT_TRUE(reply->for_each_chunk([&](std::string_view d) {
        largest = std::max(largest, d.size());
        got += d;
        return true;
    }));
    EXPECT_EQ(got, big);
    // The bound is 81,920 bytes. A body of 3,145,735 bytes therefore has to arrive in at least 39
    // chunks, and a client that gathered it whole would fail.
    EXPECT_LE(largest, 64u * 1024 + 16384);
}

TEST(HttpClient, DownloadFollowsRedirectsAndCapsTheBody) {
    Local s;
    s.server.Get("/start", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hop"); });
    // This redirect has a body of its own, which must not end up in front of the file's. It also
    // makes a chain of two redirects, with different status codes.
    s.server.Get("/hop", [](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "/file");
        res.set_content("not this body", "text/plain");
    });
    s.server.Get("/file", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1000, 'z'), "application/zip");
    });
    s.start();
    auto reply = open_download(s.url("/start"), {.time_limit = 5s});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status(), 200);
    EXPECT_EQ(reply->header("Content-Type"), "application/zip");
    EXPECT_THAT(reply->effective_url(), ::testing::EndsWith("/file"));
    // The cap is inclusive: 1000 bytes pass under a limit of 1000, and the same body is refused
    // under 999 below.
    EXPECT_EQ(reply->read_all(1000)->size(), 1000u);

    auto capped = open_download(s.url("/start"), {.time_limit = 5s});
    ASSERT_TRUE(capped);
    auto body = capped->read_all(999);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "the reply body is larger than 999 bytes");

    // Without the download form, redirects are answers like any other.
    auto plain = client().send({"GET", s.url("/start"), {}, {}});
    ASSERT_TRUE(plain);
    // 302 is the status httplib's set_redirect uses when none is given.
    EXPECT_EQ(plain->status(), 302);
}

TEST(HttpClient, ProxyVariablesAreReadInBothCases) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        const char* url;
        const char* proxy;
    };
    // The cases set the order of choice: lower case wins over upper case, the variable for the
    // URL's own scheme is used, and ALL_PROXY serves when that is missing. HTTP_PROXY does not
    // apply to an https URL, so that case yields no proxy.
    const Case cases[] = {
        {{{"HTTP_PROXY", "http://up:1"}}, "http://a/x", "http://up:1"},
        {{{"http_proxy", "http://low:1"}, {"HTTP_PROXY", "http://up:1"}}, "http://a/x", "http://low:1"},
        {{{"HTTPS_PROXY", "http://s:1"}, {"HTTP_PROXY", "http://up:1"}}, "https://a/x", "http://s:1"},
        {{{"ALL_PROXY", "socks5://all:1"}}, "https://a/x", "socks5://all:1"},
        {{{"HTTP_PROXY", "http://up:1"}}, "https://a/x", ""},
        {{}, "http://a/x", ""},
    };
    const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<ScopedEnv>> scoped;
        // Clearing all eight names first keeps the machine's own proxy settings out of the
        // results; the case's variables are set on top.
        for (const char* n : names) scoped.push_back(std::make_unique<ScopedEnv>(n, std::nullopt));
        for (auto [n, v] : c.env) scoped.push_back(std::make_unique<ScopedEnv>(n, std::string(v)));
        EXPECT_EQ(proxy_from_environment(c.url).proxy, c.proxy) << c.url;
    }
}

TEST(HttpClient, UpperCaseHttpProxyIsUsedAndNoProxyBypassesIt) {
    // A proxy that answers every request itself, recording the target.
    Local proxy;
    std::string target;
    proxy.server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        // A client that goes through a proxy puts the full URL in its request line, so the target
        // shows both that the proxy was used and which address was asked for.
        target = req.target;
        res.set_content("via proxy", "text/plain");
    });
    proxy.start();
    // The lower-case name would win if the machine had it set, and the request would never reach
    // this proxy.
    ScopedEnv lower("http_proxy", std::nullopt);
    ScopedEnv upper("HTTP_PROXY", proxy.url(""));
    ScopedEnv no_lower("no_proxy", std::nullopt);
    {
        ScopedEnv none("NO_PROXY", std::nullopt);
        // Names under ".invalid" are reserved and never resolve, so a reply can only have come
        // from the proxy.
        auto reply = client().send({"GET", "http://unreachable.invalid:9/probe", {}, {}});
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->read_all(), "via proxy");
        EXPECT_EQ(target, "http://unreachable.invalid:9/probe");
    }
    {
        // With the host exempted the client must try it directly, and the failure to reach it
        // proves that the proxy was left out.
        ScopedEnv bypass("NO_PROXY", "unreachable.invalid");
        auto reply = client({.connect_timeout = 2000ms}).send({"GET", "http://unreachable.invalid:9/probe", {}, {}});
        EXPECT_FALSE(reply);
    }
}

TEST(HttpClient, TlsIsCheckedAgainstTheBuiltInRoots) {
    SelfSigned tls;

    Local<httplib::SSLServer> s(tls.cert.c_str(), tls.key.c_str());
    s.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
    s.start();

    auto refused = client().send({"GET", s.url("/hello", "https"), {}, {}});
    ASSERT_FALSE(refused) << "a self-signed certificate is not among the public roots";
    EXPECT_THAT(refused.error(), HasSubstr("certificate"));

    // A self-signed certificate is its own issuer, so giving it as the root is enough for the same
    // server to be accepted. This shows the refusal above was about trust and not about the
    // connection.
    auto trusted =
        client({.root_certificates = std::make_shared<std::string>(tls.pem)}).send({"GET", s.url("/hello", "https"), {}, {}});
    ASSERT_TRUE(trusted) << trusted.error();
    EXPECT_EQ(trusted->read_all(), "secure");
}

// A transfer that starts on https never follows a redirect to plain http,
// whatever form asks to follow redirects; one that starts on http follows
// either, and https to https is followed.
TEST(HttpClient, ATransferBegunOnHttpsFollowsOnlyHttpsRedirects) {
    SelfSigned tls;
    auto roots = std::make_shared<std::string>(tls.pem);

    // Atomic because a server thread counts while the test thread reads.
    std::atomic<int> plain_hits{0};
    Local plain;
    plain.server.Get("/file", [&](const httplib::Request&, httplib::Response& res) {
        ++plain_hits;
        res.set_content("runtime over plain http", "application/zip");
    });
    plain.start();
    Local<httplib::SSLServer> secure(tls.cert.c_str(), tls.key.c_str());
    // The redirect needs the plain server's full URL, so that server has to be started first to
    // have a port.
    const std::string to_plain = plain.url("/file");
    secure.server.Get("/to-plain", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(to_plain); });
    // A relative target stays on the same scheme and host, here https.
    secure.server.Get("/to-secure", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
    secure.server.Get("/file",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("runtime", "application/zip"); });
    plain.server.Get("/to-plain", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
    secure.start();

    auto followed = open_download(secure.url("/to-secure", "https"), {.time_limit = 5s, .root_certificates = roots});
    ASSERT_TRUE(followed) << followed.error();
    EXPECT_EQ(followed->read_all(), "runtime");

    auto downgraded = open_download(secure.url("/to-plain", "https"), {.time_limit = 5s, .root_certificates = roots});
    // The client may answer with an error or hand back the redirect itself; either is accepted, as
    // long as the plain server's file is not delivered.
    EXPECT_FALSE(downgraded && downgraded->status() == 200) << "an https download was handed over to plain http";
    // The capital scheme checks that the rule recognises https in any case, and the ordinary
    // client is held to it as much as the download form.
    auto client_form = client({.read_timeout = 5000ms, .follow_redirects = true, .root_certificates = roots})
                           .send({"GET", secure.url("/to-plain", "HTTPS"), {}, {}});
    EXPECT_FALSE(client_form && client_form->status() == 200);
    // This has to be checked before the last download, which does reach the plain server. Zero
    // hits shows that no request went out over plain http, whatever the two replies above looked
    // like.
    EXPECT_EQ(plain_hits.load(), 0);

    auto from_plain = open_download(plain.url("/to-plain"), {.time_limit = 5s});
    ASSERT_TRUE(from_plain) << from_plain.error();
    EXPECT_EQ(from_plain->read_all(), "runtime over plain http");
}

}  // namespace
}  // namespace velmora::http
