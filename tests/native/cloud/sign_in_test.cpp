#include "native/cloud/sign_in.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <future>
#include <thread>

#include "native/cloud/device_id.hpp"
#include "native/app/session_token.hpp"
#include "native/shell/dispatch.hpp"
#include "tests/native/cloud/cloud_fixture.hpp"

namespace velmora {
namespace {

// While set, every constant-time comparison made on this thread is noted.
thread_local std::vector<std::pair<std::string, std::string>>* constant_time_compares = nullptr;

}  // namespace
}  // namespace velmora

// Defined in the test program under OpenSSL's own name, so that calls to the comparison land here
// first. It notes both operands if this thread asked for it, then hands over to the library, so
// results stay the same.
extern "C" int CRYPTO_memcmp(const void* a, const void* b, std::size_t length) {
    using Compare = int (*)(const void*, const void*, std::size_t);
    // RTLD_NEXT looks for the next definition after this one; a plain lookup could find this
    // function again and recurse. The static makes the lookup happen once.
    static const auto real = reinterpret_cast<Compare>(::dlsym(RTLD_NEXT, "CRYPTO_memcmp"));
    if (auto* seen = velmora::constant_time_compares) {
        // The operands are raw bytes with no terminator, so the copies are bounded by the length.
        const auto text = [length](const void* p) { return std::string(static_cast<const char*>(p), length); };
        seen->emplace_back(text(a), text(b));
    }
    return real(a, b, length);
}

namespace velmora {
namespace {

using testing::CloudFixture;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Op = testing::MemoryCredentialStore::Op;

// Each row gives an address and either the exact error or the decoded code and state. Matching the
// error text also fixes which check answers when several could: with both parameters absent, the
// code is reported first.
TEST(SignIn, ValidatesTheCallbackAddress) {
    const std::string s256(256, 's'), s257(257, 's');
    struct Case {
        std::string url;
        const char* error;  // nullptr: accepted
        const char* code = "";
        const char* state = "";
    };
    // What the accepted rows fix: the last of two equal parameters wins (code=a, then code=c,
    // gives c), the scheme ignores case, a fragment is dropped, and an empty value counts as
    // present. Decoding turns a%2Bb+c into "a+b c", since a bare plus is a space. A state of 256
    // characters passes and one of 257 is refused as an invalid callback.
    const Case cases[] = {
        {"velmora://auth/callback?code=a&state=b", nullptr, "a", "b"},
        {"velmora://auth/callback?code=a&state=b&code=c", nullptr, "c", "b"},
        {"VELMORA://auth/callback?code=a&state=b#frag", nullptr, "a", "b"},
        {"velmora://auth/callback?code=a%2Bb+c&state=%7E&x=1", nullptr, "a+b c", "~"},
        {"velmora://auth/callback?code=&state=", nullptr, "", ""},
        {"velmora://auth/callback?code=a&state=" + s256, nullptr, "a", s256.c_str()},
        {"velmora://auth/callback", "missing authentication code"},
        {"velmora://auth/callback?code=a", "missing authentication state"},
        {"velmora://auth/callback?state=b", "missing authentication code"},
        {"velmora://auth/callbacks?code=a&state=b", "invalid authentication callback"},
        {"velmora://other/callback?code=a&state=b", "invalid authentication callback"},
        {"https://auth/callback?code=a&state=b", "invalid authentication callback"},
        {"not a url", "invalid authentication callback"},
        // No host to the standard, so never routed to the page.
        {"velmora:/auth/callback?code=a&state=b", "invalid authentication callback"},
        {"velmora://auth/callback?code=a&state=" + s257, "invalid authentication callback"},
    };
    // The address is streamed into each check, as a failure in a loop would not otherwise tell
    // which row it was.
    for (const auto& c : cases) {
        auto got = validate_auth_callback(c.url);
        if (c.error) {
            ASSERT_FALSE(got) << c.url;
            EXPECT_EQ(got.error(), c.error) << c.url;
        } else {
            ASSERT_TRUE(got) << c.url << ": " << got.error();
            EXPECT_EQ(got->code, c.code) << c.url;
            EXPECT_EQ(got->state, c.state) << c.url;
        }
    }
}

TEST(SignIn, ChallengeAndAccountLinkAddress) {
    // RFC 7636, appendix B.
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // The state and challenge use only characters that a query takes unescaped, so they must
    // appear unchanged, while the colon and slashes of the redirect address must be encoded.
    auto url = account_link_url("https://site.example", "S-_1", "C_-2");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url,
              "https://site.example/account-link.html?client_id=velmora-desktop&redirect_uri=velmora%3A%2F%2Fauth%2Fcallback"
              "&response_type=code&state=S-_1&code_challenge=C_-2&code_challenge_method=S256");
    auto bad = account_link_url("not a base", "s", "c");
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error(), StartsWith("login url: "));
}

// The browser's part: follow the recorded account-link page to its redirect.
std::string follow_to_callback(const std::string& base, const std::string& page_url) {
    // The client does not follow redirects by default, which is what leaves the Location header to
    // be read; its velmora: address could not be fetched over HTTP anyway.
    httplib::Client c(base);
    // The client already holds the base address, so only the path and query are passed. The page
    // address must therefore begin with base.
    auto res = c.Get(page_url.substr(base.size()).c_str());
    // An empty string stands for any failure; it is no valid callback, so the caller's next check
    // fails.
    if (!res || res->status != 302) return "";
    return res->get_header_value("Location");
}

TEST(SignIn, BrowserSignInEndToEnd) {
    CloudFixture f;
    ASSERT_TRUE(testing::invoke(f.app, "auth_start_login"));
    auto opened = f.t.host->opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_THAT(opened[0], StartsWith(f.service.base_url() + "/account-link.html?client_id=velmora-desktop&"));
    // The lock result is a temporary that ends with this statement, so pending is a copy and the
    // commands below can take the lock again.
    auto pending = (*f.app.state->auth.lock())->pending_login;
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->state.size(), 43u);
    EXPECT_EQ(pending->code_verifier.size(), 43u);
    // The store must hold the same pair as memory, since the callback may have to be completed
    // from the stored copy.
    EXPECT_EQ(f.t.credentials->peek(kLoginPendingEntry), pending->state + "\n" + pending->code_verifier);
    // The browser gets the challenge, a hash of the verifier, while the verifier stays with the
    // application. The closing & makes the match cover the whole challenge and not just a
    // beginning of it.
    EXPECT_THAT(opened[0],
                HasSubstr("&state=" + pending->state + "&code_challenge=" + pkce_challenge(pending->code_verifier) + "&"));

    std::string callback = follow_to_callback(f.service.base_url(), opened[0]);
    ASSERT_THAT(callback, StartsWith("velmora://auth/callback?code="));
    auto status = testing::invoke(f.app, "auth_complete_callback", {{"callback", callback}});
    ASSERT_TRUE(status) << status.error();
    // Compared as text, so the order of the fields and the explicit null for a missing image are
    // part of what is checked.
    EXPECT_EQ(
        status->dump(),
        R"({"authenticated":true,"user":{"id":"user-1","display_name":"Test User","email":"test@example.com","image_url":null}})");
    EXPECT_TRUE(session_access_token(*f.app.state));
    EXPECT_TRUE(f.t.credentials->peek(kRefreshTokenEntry));
    // A completed sign-in leaves the refresh token in the store and no pending entry, so the same
    // callback cannot be completed from there again.
    EXPECT_FALSE(f.t.credentials->peek(kLoginPendingEntry));
    EXPECT_EQ(f.get("/__auth/stats")["last_device_id"], compute_device_id(f.app.config.cloud.device_id).value());

    // The session survives a restart: a fresh state restores it from the store.
    testing::TestApp next;
    // The config is all the second app takes over. Its memory holds no tokens, so the restore
    // below has only the stored refresh token to work from.
    next.app.config = f.app.config;
    auto restored = testing::invoke(next.app, "auth_restore");
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ((*restored)["authenticated"], true);
    EXPECT_EQ((*restored)["user"]["id"], "user-1");

    // Sign-out revokes and empties the store.
    ASSERT_TRUE(testing::invoke(next.app, "auth_logout"));
    EXPECT_EQ(f.stat("revokes"), 1);
    // The second app signed out, yet the entry is gone from the first fixture's store: both work
    // on the same one.
    EXPECT_FALSE(f.t.credentials->peek(kRefreshTokenEntry));
    EXPECT_EQ(session_access_token(*next.app.state).error(), "not authenticated");
}

TEST(SignIn, ACallbackNeedsThePendingSignIn) {
    CloudFixture f;
    // The code x is made up. That is enough here, as these callbacks must be refused before a code
    // is exchanged.
    auto callback = [](const std::string& state) { return "velmora://auth/callback?code=x&state=" + state; };
    // Nothing pending anywhere: no request goes out.
    auto none = auth_complete_callback(f.app, callback("s"));
    EXPECT_EQ(none.error(), "no login request is pending");
    // A stored entry too short to be ours counts as none.
    f.t.credentials->put(kLoginPendingEntry, std::string(43, 'a') + "\n" + std::string(42, 'b'));
    // 43 characters of state but only 42 of verifier: one short of the least length.
    EXPECT_EQ(auth_complete_callback(f.app, callback("s")).error(), "no login request is pending");
    // Neither refusal above reached the token service.
    EXPECT_EQ(f.token_requests("authorization_code"), 0);

    ASSERT_TRUE(testing::invoke(f.app, "auth_start_login"));
    // Fetched before the wrong attempt, so that the real callback belongs to the sign-in whose
    // memory copy that attempt uses up.
    std::string real = follow_to_callback(f.service.base_url(), f.t.host->opened().back());
    EXPECT_EQ(auth_complete_callback(f.app, callback("wrong")).error(), "authentication state did not match");
    EXPECT_FALSE((*f.app.state->auth.lock())->pending_login) << "the memory copy is used up";
    // The stored copy still completes the right callback.
    auto status = auth_complete_callback(f.app, real);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->authenticated);
    // A code is good once at the service.
    f.t.credentials->put(kLoginPendingEntry, std::string(43, 'a') + "\n" + std::string(43, 'b'));
    // Keeps the code already exchanged above but swaps in the state of the entry just stored. The
    // state check then passes, and it is the service that refuses the code.
    auto replay = auth_complete_callback(f.app, real.substr(0, real.find("&state=")) + "&state=" + std::string(43, 'a'));
    EXPECT_EQ(replay.error(), "authentication request was rejected");
}

TEST(SignIn, TokenServiceFailures) {
    CloudFixture f;
    // Each attempt starts a new sign-in, because a callback uses up the pending one. back() picks
    // the page opened last, as the earlier ones stay in the list.
    auto attempt = [&] {
        EXPECT_TRUE(testing::invoke(f.app, "auth_start_login"));
        return auth_complete_callback(f.app, follow_to_callback(f.service.base_url(), f.t.host->opened().back()));
    };
    f.post("/__auth/token-mode", {{"mode", "reject"}});
    // A refusal and an outage give different messages: "rejected" when the service says no,
    // "temporarily unavailable" when it fails or does not answer.
    EXPECT_EQ(attempt().error(), "authentication request was rejected");
    f.post("/__auth/token-mode", {{"mode", "fail"}});
    EXPECT_EQ(attempt().error(), "the sign-in service is temporarily unavailable");
    // A token service that never answers is given up on: the fixture's 5 s
    // limit cut to 100 ms here, the service hanging for 3 s.
    f.app.config.cloud.account_read_timeout = std::chrono::milliseconds(100);
    f.post("/__auth/token-mode", {{"mode", "hang"}, {"hang_ms", 3000}});
    EXPECT_EQ(attempt().error(), "the sign-in service is temporarily unavailable");
    f.post("/__auth/token-mode", {{"mode", "ok"}});
    ASSERT_TRUE(testing::invoke(f.app, "auth_start_login"));
    std::string callback = follow_to_callback(f.service.base_url(), f.t.host->opened().back());
    // Set only after the sign-in has started and the callback is in hand: starting one also writes
    // to the store, and would fail first.
    f.t.credentials->fail(Op::Write, "collection is locked");
    EXPECT_EQ(auth_complete_callback(f.app, callback).error(), "keyring: collection is locked");
    // The service had already issued tokens by then. They must not reach memory when the refresh
    // token could not be stored.
    EXPECT_EQ(session_access_token(*f.app.state).error(), "not authenticated") << "the session is left as it was";
}

// How long a wrong state takes to be refused must not tell how much of it
// was right: the comparison is OpenSSL's constant-time one, reached only
// when the lengths agree.
TEST(SignIn, TheStateIsComparedInConstantTime) {
    CloudFixture f;
    ASSERT_TRUE(testing::invoke(f.app, "auth_start_login"));
    const std::string state = (*f.app.state->auth.lock())->pending_login->state;
    std::string last_wrong = state;
    // Replaces the last character with one that surely differs: B if it was A, otherwise A. The
    // first 42 of the 43 characters still agree, the case where an ordinary comparison would run
    // longest.
    last_wrong.back() = last_wrong.back() == 'A' ? 'B' : 'A';
    auto callback = [](const std::string& s) { return "velmora://auth/callback?code=x&state=" + s; };
    std::vector<std::pair<std::string, std::string>> seen;
    // The list is per thread, so the callbacks below are completed by direct calls on this thread
    // rather than through the dispatcher.
    constant_time_compares = &seen;
    // This first attempt uses up the copy in memory; the two after it are checked against the
    // stored one, which holds the same state.
    EXPECT_EQ(auth_complete_callback(f.app, callback(last_wrong)).error(), "authentication state did not match");
    // 42 characters here and 44 in the next line, against a state of 43: both must be refused on
    // length alone.
    EXPECT_EQ(auth_complete_callback(f.app, callback(state.substr(0, 42))).error(), "authentication state did not match");
    EXPECT_EQ(auth_complete_callback(f.app, callback(state + "A")).error(), "authentication state did not match");
    // Reset before seen goes out of scope. The checks in between are EXPECTs, which do not return
    // early and so cannot skip this line.
    constant_time_compares = nullptr;
    // Exactly one comparison for three attempts, with the supplied state first and the expected
    // one second.
    EXPECT_THAT(seen, ::testing::ElementsAre(::testing::Pair(last_wrong, state)));
    EXPECT_EQ(f.token_requests("authorization_code"), 0);
}

TEST(SignIn, StartLoginFailures) {
    CloudFixture f;
    f.t.credentials->fail(Op::Write, "no secret service");
    EXPECT_EQ(testing::invoke(f.app, "auth_start_login").error(), "keyring: no secret service");
    // The pending entry is written before the browser is opened, so a failed write opens no page
    // whose callback could not be completed.
    EXPECT_TRUE(f.t.host->opened().empty());
    EXPECT_FALSE((*f.app.state->auth.lock())->pending_login);
    f.t.credentials->clear_faults();
    f.t.host->fail_open_with("no browser");
    EXPECT_EQ(testing::invoke(f.app, "auth_start_login").error(), "open browser: no browser");
    // The write succeeded this time and only the browser failed. A page opened by other means
    // could still complete this sign-in.
    EXPECT_TRUE((*f.app.state->auth.lock())->pending_login) << "the pending sign-in stays recorded";
    // Comes last, since after this the auth state can no longer be locked and the checks above
    // would fail too.
    f.app.state->auth.lock()->poison();
    EXPECT_EQ(testing::invoke(f.app, "auth_start_login").error(), "auth lock: poisoned lock: another task failed inside");
}

// Starting a browser can take a minute (GIO waits on the session bus):
// the caller's thread, the window's main thread, is free at once, nothing is
// held meanwhile, and the outcome is the reply.
TEST(SignIn, TheBrowserStartsWithoutHoldingTheCaller) {
    CloudFixture f;
    // From here the fake host keeps each request to open the browser until finish_held_opens gives
    // its outcome.
    f.t.host->hold_opens();
    // The failure comes first, so the second round also shows that a new sign-in can start after a
    // failed one.
    for (const auto& outcome : {Result<void>(fail_text("Failed to execute child process")), Result<void>{}}) {
        // Shared because a promise cannot be copied, while the callback may be. The callback's own
        // reference also keeps it alive if an ASSERT ends the test before the reply comes.
        auto done = std::make_shared<std::promise<CommandReply>>();
        auto reply = done->get_future();
        // Must return while the browser is still held. If it waited for the outcome, the test
        // would stop here, as finish_held_opens comes later on this same thread.
        ASSERT_TRUE(invoke_dispatch(f.app, "auth_start_login", json::object(),
                                    [done](CommandReply r) { done->set_value(std::move(r)); }));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The opening happens on another thread, so the test polls for it, for at most 10 seconds.
        while (f.t.host->held_opens() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(f.t.host->held_opens(), 1u) << "the browser is being started";
        // Waiting 50 ms without a reply is the expected result; a reply sent too early would make
        // the future ready.
        EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
            << "no reply before the browser has started";
        EXPECT_TRUE(f.app.state->auth.lock()) << "the sign-in state is not held meanwhile";
        EXPECT_TRUE(session_access_token(*f.app.state).error() == "not authenticated");
        f.t.host->finish_held_opens(outcome);
        ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        auto got = reply.get();
        if (outcome) {
            ASSERT_TRUE(got) << got.error();
            // Success carries no data: the reply is a JSON null.
            EXPECT_EQ(*got, nullptr);
        } else {
            EXPECT_EQ(got.error(), "open browser: Failed to execute child process");
        }
        EXPECT_TRUE((*f.app.state->auth.lock())->pending_login) << "the pending sign-in stays recorded";
    }
}

TEST(PendingLogin, ReadsTheStoredSecret) {
    const std::string a43(43, 'a'), b43(43, 'b');
    struct Case {
        std::optional<std::string> secret;
        bool ok;
        std::string verifier;
    };
    // The secret is split at its first newline and the rest is the verifier, so a further line
    // stays part of it (43 + 1 + 4 = 48 characters). A missing newline or a half of 42 characters
    // makes the entry count as absent, not as an error.
    const Case cases[] = {
        {a43 + "\n" + b43, true, b43},
        {a43 + "\n" + b43 + "\nmore", true, b43 + "\nmore"},
        {a43 + b43, false, ""},
        {a43 + "\n" + std::string(42, 'b'), false, ""},
        {std::string(42, 'a') + "\n" + b43, false, ""},
        {std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        testing::MemoryCredentialStore store;
        if (c.secret) store.put(kLoginPendingEntry, *c.secret);
        auto got = read_pending_login(store);
        EXPECT_EQ(got.has_value(), c.ok);
        if (got) {
            EXPECT_EQ(got->state, a43);
            EXPECT_EQ(got->code_verifier, c.verifier);
        }
        // Holds for the refused entries as well: a malformed secret is left in place.
        if (c.secret) EXPECT_EQ(store.peek(kLoginPendingEntry), c.secret) << "never deleted by reading";
    }
}

TEST(SignOut, ClearsMemoryFirstAndBothEntries) {
    {
        testing::MemoryCredentialStore store;
        // The values follow the order of the fields: access token, refresh token, user, pending
        // sign-in and the callback the application was started with.
        AuthState auth{"at", "rt", UserProfile{"u", "U", {}, {}}, PendingLogin{"s", "v"}, "velmora://auth/callback?x"};
        EXPECT_TRUE(sign_out(auth, store)) << "no entries at all is fine";
        EXPECT_FALSE(auth.access_token || auth.refresh_token || auth.user || auth.pending_login);
        // The initial callback is not part of the session, so sign-out leaves it.
        EXPECT_TRUE(auth.initial_callback);
        store.put(kLoginPendingEntry, "x");
        // Memory is already empty on this second call, and the leftover entry must still go: the
        // store is cleared whatever memory holds.
        EXPECT_TRUE(sign_out(auth, store));
        EXPECT_FALSE(store.peek(kLoginPendingEntry));
    }
    {
        testing::MemoryCredentialStore store;
        store.put(kRefreshTokenEntry, "rt");
        store.put(kLoginPendingEntry, "x");
        store.fail(Op::Remove, "bus gone");
        AuthState auth{"at", "rt", UserProfile{"u", "U", {}, {}}, PendingLogin{"s", "v"}, std::nullopt};
        // The failure is reported although memory was cleared, so the caller learns that entries
        // may remain in the store.
        EXPECT_EQ(sign_out(auth, store).error(), "keyring: bus gone");
        EXPECT_FALSE(auth.access_token || auth.pending_login) << "memory is cleared even so";
    }
}

// auth_restore as the page calls it.
Result<AuthStatus> restore_session(App& app) {
    auto reply = testing::invoke(app, "auth_restore");
    // A command's error arrives as JSON, so its text is taken out to let the tests compare plain
    // strings.
    if (!reply) return fail_text(reply.error().get<std::string>());
    // Only the flag is carried over; the user is left empty and is checked elsewhere.
    return AuthStatus{(*reply)["authenticated"].get<bool>(), std::nullopt};
}

TEST(Session, RestoreOutcomes) {
    {
        // With nothing stored, a restore succeeds as signed out and asks the service nothing.
        CloudFixture f;
        auto status = restore_session(f.app);
        ASSERT_TRUE(status);
        EXPECT_FALSE(status->authenticated);
        EXPECT_EQ(f.token_requests("refresh_token"), 0);
    }
    {
        CloudFixture f;
        f.sign_in_directly();
        f.t.credentials->put(kLoginPendingEntry, "old");
        // A refused refresh token is no error for the caller: the result is signed out, and both
        // entries are removed because the token is of no more use.
        f.post("/__auth/token-mode", {{"mode", "reject"}});
        auto status = restore_session(f.app);
        ASSERT_TRUE(status);
        EXPECT_FALSE(status->authenticated);
        EXPECT_FALSE(f.t.credentials->peek(kRefreshTokenEntry));
        EXPECT_FALSE(f.t.credentials->peek(kLoginPendingEntry));
    }
    {
        CloudFixture f;
        auto first = f.sign_in_directly();
        // Nothing is expected to listen on port 1, so the connection fails. Unlike a refusal, this
        // says nothing about the token, which must stay stored for a later try.
        f.app.config.api_base = "http://127.0.0.1:1";
        EXPECT_EQ(restore_session(f.app).error(), "the sign-in service is temporarily unavailable");
        EXPECT_EQ(f.t.credentials->peek(kRefreshTokenEntry), first.refresh_token);
        f.app.config.api_base = f.service.base_url();
        // Restoring while signed in still renews and rotates the stored token.
        auto status = restore_session(f.app);
        ASSERT_TRUE(status && status->authenticated);
        // The service gives a new refresh token with each refresh, so the stored one must be
        // replaced.
        EXPECT_NE(f.t.credentials->peek(kRefreshTokenEntry), first.refresh_token);
        f.t.credentials->fail(Op::Read, "locked");
        // A store that cannot be read is an error, unlike a store without an entry, which means
        // signed out.
        EXPECT_EQ(restore_session(f.app).error(), "keyring: locked");
    }
}

TEST(Session, LogoutWaitsForARefreshUnderWay) {
    CloudFixture f;
    f.sign_in_directly();
    // A refresh that succeeds after 300 ms, overtaken by the sign-out.
    f.post("/__auth/token-mode", {{"mode", "hang"}, {"hang_ms", 300}});
    // Runs on a second thread so that the sign-out can start while the refresh is waiting. The
    // loop below holds the sign-out back until the service has counted the request; otherwise it
    // might run first and prove nothing.
    std::thread restore([&] { (void)restore_session(f.app); });
    while (f.token_requests("refresh_token") == 0) std::this_thread::yield();
    ASSERT_TRUE(testing::invoke(f.app, "auth_logout"));
    restore.join();
    // Read only after the join, when the refresh can no longer change the session.
    EXPECT_EQ(session_access_token(*f.app.state).error(), "not authenticated");
    EXPECT_FALSE(f.t.credentials->peek(kRefreshTokenEntry)) << "the refresh must not sign the user back in";
}

TEST(Session, LogoutWhileSignedOutOrServiceDown) {
    CloudFixture f;
    f.t.credentials->put(kLoginPendingEntry, "x");
    EXPECT_TRUE(testing::invoke(f.app, "auth_logout"));
    // There is no token to revoke, so no request goes out, but the pending entry is still removed.
    EXPECT_EQ(f.stat("revokes"), 0);
    EXPECT_FALSE(f.t.credentials->peek(kLoginPendingEntry));
    f.sign_in_directly();
    f.app.config.api_base = "http://127.0.0.1:1";
    // The revocation cannot be delivered, yet signing out succeeds and the stored token goes: the
    // local result does not depend on the service.
    EXPECT_TRUE(testing::invoke(f.app, "auth_logout"));
    EXPECT_FALSE(f.t.credentials->peek(kRefreshTokenEntry));
}

// The stand-in refuses what the real service would, so that a client fault
// fails a test instead of passing: each request is one the client must not
// send, and a refused one changes nothing.
TEST(SignIn, TheServiceRefusesRequestsTheClientMustNotSend) {
    CloudFixture f;
    TokenResponse tokens = f.sign_in_directly();
    const std::string bearer = "Bearer " + tokens.access_token;
    // The body of a valid refresh. The first two rows of the table spoil only what is sent around
    // it, and the end of the test sends it unspoilt.
    const std::string refresh = json{
        {"client_id", "velmora-desktop"},
        {"grant_type", "refresh_token"},
        {"redirect_uri", "velmora://auth/callback"},
        {"refresh_token",
         tokens.refresh_token}}.dump();
    // Ends at redirect_uri= so that a row can append its own encoded address. The rest is valid,
    // which leaves the address as the only ground for refusal.
    const std::string link =
        "/account-link.html?client_id=velmora-desktop&response_type=code&state=s&code_challenge=" + std::string(43, 'c') +
        "&code_challenge_method=S256&redirect_uri=";
    struct Case {
        const char* method;
        std::string path;
        std::string authorization;
        std::string content_type;  // empty: none sent
        std::string body;
        int status;
    };
    // Status 415 answers a wrong or needless content type, 400 a malformed or misplaced body,
    // authorization or redirect address, and 401 a missing bearer token. Even a charset added to
    // application/json is refused, as is a content type on a GET without a body.
    const Case cases[] = {
        {"POST", "/oauth/token", bearer, "application/json", refresh, 400},
        {"POST", "/oauth/token", "", "text/plain", refresh, 415},
        {"POST", "/oauth/token", "", "application/json",
         R"({"client_id":"velmora-desktop","grant_type":"refresh_token","redirect_uri":"velmora://auth/callback","refresh_token":7})",
         400},
        {"POST", "/oauth/revoke", "", "", "", 401},
        {"POST", "/oauth/revoke", bearer, "application/json", "{}", 400},
        {"GET", link + "https%3A%2F%2Fevil.example%2Fcallback", "", "", "", 400},
        {"GET", link + "velmora%3A%2F%2Fauth%2Fcallback%2Fx", "", "", "", 400},
        {"POST", "/v1/ai/chat", bearer, "text/plain", R"({"messages":[]})", 415},
        {"POST", "/v1/ai/chat", bearer, "application/json", "[]", 400},
        {"POST", "/v1/textures/search", bearer, "application/json; charset=utf-8", R"({"category":"item"})", 415},
        {"GET", "/v1/cloud/backups", bearer, "text/plain", "", 415},
        {"DELETE", "/v1/cloud/backup?project=p", bearer, "application/json", "{}", 400},
        {"PUT", "/v1/cloud/backup?project=p&modid=m", bearer, "application/octet-stream", "archive", 415},
    };
    httplib::Client c(f.service.base_url());
    auto send = [&](const char* method, const std::string& path, const std::string& authorization,
                    const std::string& content_type, const std::string& body) {
        // Built by hand so that each header is sent exactly as the row says, which the client's
        // own calls might not allow.
        httplib::Request req;
        req.method = method;
        req.path = path;
        if (!authorization.empty()) req.set_header("Authorization", authorization);
        if (!content_type.empty()) req.set_header("Content-Type", content_type);
        req.body = body;
        auto res = c.send(req);
        // -1 is no HTTP status, so a request without an answer fails the comparison instead of
        // ending the loop.
        return res ? res->status : -1;
    };
    for (const auto& k : cases)
        EXPECT_EQ(send(k.method, k.path, k.authorization, k.content_type, k.body), k.status) << k.method << " " << k.path;

    // Nothing was used up or revoked: the token still works, and the refresh
    // token still refreshes once sent as the client sends it.
    EXPECT_EQ(send("GET", "/v1/credits", bearer, "", ""), 200);
    EXPECT_EQ(f.stat("revokes"), 0);
    // The same body that was refused with 400 and 415 above now gets 200. It comes after the other
    // token checks because a refresh uses the token up.
    EXPECT_EQ(send("POST", "/oauth/token", "", "application/json", refresh), 200);

    // The page shows the callback escaped.
    auto page = c.Get((link + "velmora%3A%2F%2Fauth%2Fcallback").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 302);
    EXPECT_THAT(page->body, HasSubstr("href=\"velmora://auth/callback?code=code-"));
    // In the page's HTML the & between the parameters must be written as &amp;, while the Location
    // header carries it plain.
    EXPECT_THAT(page->body, HasSubstr("&amp;state=s\""));
}

}  // namespace
}  // namespace velmora
