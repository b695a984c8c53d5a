/*
 * Exercises authorized requests end to end against the fixture's service, along with the mapping
 * of failed replies to user text. A test prepares the session and the service's token behaviour
 * first, sends through a coroutine on the worker pool, then judges the outcome by the reply, the
 * session state and the service's request counters. Those counters show what a reply alone cannot,
 * such as a resend or a shared token refresh.
 */
#include "native/cloud/api_client.hpp"

#include <gmock/gmock.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <future>

#include "tests/native/cloud/cloud_fixture.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::CloudFixture;

// Carries the reply out of the coroutine through a promise the caller owns. The promise must
// outlive the coroutine's use of it, which holds because send_now blocks on the future before its
// frame ends.
Task<void> deliver(Task<Result<http::Response>> work, std::promise<Result<http::Response>>* done) {
    auto reply = co_await std::move(work);
    done->set_value(std::move(reply));
}

// The call as a command makes it: a coroutine on the worker pool.
Result<http::Response> send_now(const App& app, std::string path, json body, std::chrono::milliseconds read_timeout) {
    std::promise<Result<http::Response>> done;
    auto sending = send_authorized_request(app, std::move(path), body, read_timeout);
    // The detached token discards the coroutine's own completion, so the promise is the only way
    // the result gets back.
    boost::asio::co_spawn(worker_pool(), deliver(std::move(sending), &done), boost::asio::detached);
    return done.get_future().get();
}

TEST(ApiErrorMessage, PrefersTheTrimmedErrorTextElseTheStatusText) {
    struct Case {
        long status;
        const char* body;
        const char* text;
    };
    // A usable text is a string that is not blank after trimming, and it wins over the status.
    // Trimming covers more than ASCII: the third body pads "wide" with U+3000 and U+00A0. A
    // number, null, blank text, a non-object root or unparsable input falls back to the status,
    // where 401, 429 and 503 have their own wording.
    const Case cases[] = {
        {400, R"({"error":"  name taken \n"})", "name taken"},
        {401, R"({"error":"token revoked"})", "token revoked"},
        {500, "{\"error\":\"\xE3\x80\x80wide\xC2\xA0\"}", "wide"},
        {401, R"({"error":"   "})", "session expired"},
        {429, R"({"error":5})", "too many requests, wait a moment and try again"},
        {503, R"({"error":null})", "that service is not available yet"},
        {500, R"(["error"])", "the request was rejected"},
        {500, "", "the request was rejected"},
        {404, "<html>not json</html>", "the request was rejected"},
        {503, R"({"message":"down"})", "that service is not available yet"},
    };
    for (const auto& c : cases) EXPECT_EQ(api_error_message(c.status, c.body), c.text) << c.status << " " << c.body;
}

TEST(SendAuthorizedRequest, WithoutASessionSendsNothing) {
    CloudFixture f;
    auto reply = send_now(f.app, "/__auth/echo", json{{"a", 1}}, 5s);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "not authenticated");
    // The error alone would not rule out an unauthenticated request; the zero count does.
    EXPECT_EQ(f.stat("echo_requests"), 0);
}

TEST(SendAuthorizedRequest, SendsBearerAndCompactSortedJson) {
    CloudFixture f;
    f.sign_in_directly();
    auto reply = send_now(f.app, "/__auth/echo", json{{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}}, 5s);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status(), 200);
    json echoed = json::parse(*reply->read_all());
    // The echoed body is compared as text, not as parsed JSON, so that key order and spacing
    // count: z was given first but must be written last.
    EXPECT_EQ(echoed["body"], R"({"a":{"b":null,"y":true},"z":1})");
    EXPECT_EQ(echoed["content_type"], "application/json");
}

TEST(SendAuthorizedRequest, A401RefreshesOnceAndResendsWithTheNewToken) {
    CloudFixture f;
    auto first = f.sign_in_directly();
    f.post("/__auth/expire");
    auto reply = send_now(f.app, "/__auth/echo", json{{"n", 1}}, 5s);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status(), 200);
    EXPECT_EQ(f.token_requests("refresh_token"), 1);
    // Two echo requests are the refused one and its resend.
    EXPECT_EQ(f.stat("echo_requests"), 2);
    auto now = session_access_token(*f.app.state);
    ASSERT_TRUE(now);
    EXPECT_NE(*now, first.access_token);
    // The renewed refresh token must be in the credential store as well as in memory, or a later
    // restore would present an outdated one.
    EXPECT_EQ(f.t.credentials->peek(kRefreshTokenEntry), (*f.app.state->auth.lock())->refresh_token);
}

TEST(SendAuthorizedRequest, ConcurrentRejectionsCauseOneTokenRequest) {
    CloudFixture f;
    f.sign_in_directly();
    f.post("/__auth/expire");
    std::vector<std::future<Result<http::Response>>> calls;
    for (int i = 0; i < 4; ++i)
        calls.push_back(std::async(std::launch::async, [&] { return send_now(f.app, "/__auth/echo", json::object(), 5s); }));
    for (auto& c : calls) {
        auto reply = c.get();
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->status(), 200);
    }
    // Four calls share one expired token, yet the refresh count must stay at one however their
    // rejections interleave.
    EXPECT_EQ(f.token_requests("refresh_token"), 1);
}

TEST(SendAuthorizedRequest, RefreshOutcomesEndTheCall) {
    {
        // The refresh token is gone: the session ends, no resend.
        CloudFixture f;
        f.sign_in_directly();
        f.t.credentials->remove(kCredentialService, kRefreshTokenEntry);
        f.post("/__auth/expire");
        auto reply = send_now(f.app, "/__auth/echo", json::object(), 5s);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "session expired");
        EXPECT_EQ(f.stat("echo_requests"), 1);
        EXPECT_EQ(session_access_token(*f.app.state).error(), "not authenticated");
    }
    {
        CloudFixture f;
        f.sign_in_directly();
        f.post("/__auth/expire");
        f.post("/__auth/token-mode", {{"mode", "fail"}});
        auto reply = send_now(f.app, "/__auth/echo", json::object(), 5s);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "the sign-in service is temporarily unavailable");
        EXPECT_TRUE(f.t.credentials->peek(kRefreshTokenEntry)) << "an outage keeps the stored token";
    }
    {
        // Refreshed, but the service still refuses: the second 401 is the reply.
        CloudFixture f;
        f.sign_in_directly();
        // Two refusals cover the first send and the resend, so the refresh between them succeeds
        // without helping.
        f.post("/__auth/refuse", {{"count", 2}});
        auto reply = send_now(f.app, "/__auth/echo", json::object(), 5s);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->status(), 401);
        EXPECT_EQ(f.token_requests("refresh_token"), 1);
        EXPECT_EQ(f.stat("echo_requests"), 2);
        EXPECT_EQ(api_error_message(std::move(*reply)), "invalid token");
        EXPECT_TRUE(session_access_token(*f.app.state)) << "the refreshed session stays";
    }
}

TEST(SendAuthorizedRequest, UnreachableServiceCouldNotBeSent) {
    CloudFixture f;
    f.sign_in_directly();
    // Changed after the sign-in, because without a session the call would end earlier with "not
    // authenticated".
    f.app.config.api_base = "http://127.0.0.1:1";
    auto reply = send_now(f.app, "/__auth/echo", json::object(), 5s);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "the request could not be sent");
}

}  // namespace
}  // namespace velmora
