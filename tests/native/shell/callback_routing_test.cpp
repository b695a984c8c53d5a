/*
 * Checks how sign-in callback URLs reach the page, by two separate paths. A URL the program was
 * launched with is stored during app_setup and handed out once by the auth_initial_callback
 * command; one that arrives later, from a second instance or a raised event, is sent as an
 * auth-callback event. Routed builds an app around a DeepLink whose registration step is a
 * recorder with a chosen result. app_setup has to run before URLs are delivered, and the tests
 * check that neither path leaks into the other.
 */
#include <gmock/gmock.h>

#include "native/shell/callback_routing.hpp"
#include "native/shell/deep_link.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using testing::RecordedEvent;

const std::vector<std::string> kSchemes{"velmora"};

// The registration callback captures this, so a Routed must stay where it was built: a copy or
// move would leave the callback writing to the old object's list.
struct Routed {
    testing::TestApp t;
    std::vector<std::vector<std::string>> registered;

    // The default registration is an empty Result<void>, which means success; a test passes a
    // failure to see how start-up reacts.
    explicit Routed(std::vector<std::string> launch_urls, Result<void> registration = {}) {
        t.app.deep_link =
            std::make_shared<DeepLink>(kSchemes, std::move(launch_urls), [this, registration](const std::vector<std::string>& s) {
                // Recorded before the result is returned, so an attempt that fails is listed as
                // well.
                registered.push_back(s);
                return registration;
            });
    }
    json take_initial() {
        auto reply = testing::invoke(t.app, "auth_initial_callback");
        EXPECT_TRUE(reply) << reply.error();
        // A failing command gives the text "failed", which equals neither a URL nor null, so the
        // caller's comparison fails too instead of passing by accident.
        return reply.value_or(json("failed"));
    }
    std::vector<json> callbacks() {
        std::vector<json> out;
        for (const auto& e : t.host->events_named("auth-callback")) out.push_back(e.payload);
        return out;
    }
};

// Taking the callback empties the store, so the second take gives null. No event is emitted for a
// launch URL; the page has to ask for it.
TEST(AppSetup, KeepsTheLaunchCallbackForOneTake) {
    const std::string url = "velmora://auth/callback?code=abc&state=xyz";
    Routed r({url});
    ASSERT_TRUE(app_setup(r.t.app));
    EXPECT_THAT(r.registered, ElementsAre(kSchemes));
    EXPECT_EQ(r.take_initial(), json(url));
    EXPECT_EQ(r.take_initial(), json(nullptr));
    EXPECT_TRUE(r.t.host->events().empty());
}

TEST(AppSetup, WhichLaunchUrlIsKept) {
    struct Case {
        const char* label;
        std::vector<std::string> urls;
        json kept;
    };
    const Case cases[] = {
        {"first of two callbacks",
         {"velmora://auth/callback?code=1", "velmora://auth/callback?code=2"},
         "velmora://auth/callback?code=1"},
        {"first with the prefix", {"velmora://open/project", "velmora://auth/callbacks?x=1"}, "velmora://auth/callbacks?x=1"},
        {"scheme without the prefix", {"velmora://open/project"}, nullptr},
        {"no launch URL", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Routed r(c.urls);
        ASSERT_TRUE(app_setup(r.t.app));
        EXPECT_EQ(r.take_initial(), c.kept);
        EXPECT_TRUE(r.callbacks().empty());
    }
}

// The registration error comes back from app_setup unchanged, and the launch callback is not kept
// although the URL itself would qualify.
TEST(AppSetup, RegistrationFailureEndsStartUp) {
    Routed r({"velmora://auth/callback?code=1"}, fail_text("cannot write the scheme handler"));
    auto setup = app_setup(r.t.app);
    ASSERT_FALSE(setup);
    EXPECT_EQ(setup.error(), "cannot write the scheme handler");
    EXPECT_EQ(r.take_initial(), json(nullptr));
}

TEST(AppSetup, PoisonedAuthLockOrMissingStateStoresNothing) {
    Routed r({"velmora://auth/callback?code=1"});
    {
        // The inner block releases the lock before app_setup needs it; the poison mark outlasts
        // the guard.
        auto guard = r.t.app.state->auth.lock();
        guard->poison();
    }
    // Setup still succeeds with a poisoned lock. The trouble only shows when the page asks for the
    // callback and the command is refused.
    EXPECT_TRUE(app_setup(r.t.app));
    auto reply = testing::invoke(r.t.app, "auth_initial_callback");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "auth lock: poisoned lock: another task failed inside");

    Routed stateless({"velmora://auth/callback?code=1"});
    stateless.t.app.state.reset();
    EXPECT_TRUE(app_setup(stateless.t.app));
    EXPECT_EQ(testing::invoke(stateless.t.app, "auth_initial_callback").error(), "state not found");
}

TEST(SecondInstance, DeliversItsCallbackToThePage) {
    Routed r({});
    ASSERT_TRUE(app_setup(r.t.app));
    const std::string url = "velmora://auth/callback?code=c0de&state=5tate";
    // The first argument is the program's own path, as in argv, and the last parameter is the
    // second instance's working folder.
    on_second_instance(r.t.app, {"/usr/bin/velmora", url}, "/home/ada");
    EXPECT_THAT(r.callbacks(), ElementsAre(json(url)));
    EXPECT_EQ(r.t.host->focus_requests(), 1);
    EXPECT_THAT(r.t.app.deep_link->current_urls(), ElementsAre(url));
    // A later callback never becomes the launch callback.
    EXPECT_EQ(r.take_initial(), json(nullptr));
}

TEST(SecondInstance, WhatIsForwarded) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::vector<json> events;
    };
    const Case cases[] = {
        {"no argument", {"velmora"}, {}},
        {"two arguments", {"velmora", "velmora://auth/callback?code=1", "x"}, {}},
        {"web address", {"velmora", "https://velmoraai.com/auth/callback"}, {}},
        {"not a URL", {"velmora", "auth/callback"}, {}},
        {"scheme without prefix", {"velmora", "velmora://open"}, {}},
        {"upper-case scheme is serialised",
         {"velmora", "VELMORA://auth/callback?code=1"},
         {json("velmora://auth/callback?code=1")}},
        {"longer path counts", {"velmora", "velmora://auth/callbacks"}, {json("velmora://auth/callbacks")}},
        {"escaped as the standard says",
         {"velmora", "velmora://auth/callback?code=a b\"<>"},
         {json("velmora://auth/callback?code=a%20b%22%3C%3E")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Routed r({});
        ASSERT_TRUE(app_setup(r.t.app));
        on_second_instance(r.t.app, c.args, "/");
        EXPECT_EQ(r.callbacks(), c.events);
        // The window is asked for focus exactly once in each case, whether or not anything was
        // forwarded.
        EXPECT_EQ(r.t.host->focus_requests(), 1);
    }
}

TEST(SecondInstance, WithoutDeepLinkOnlyFocuses) {
    testing::TestApp t;
    on_second_instance(t.app, {"velmora", "velmora://auth/callback"}, "/");
    EXPECT_TRUE(t.host->events().empty());
    EXPECT_EQ(t.host->focus_requests(), 1);
}

TEST(DeepLinkListener, PayloadRules) {
    struct Case {
        const char* label;
        json payload;
        std::vector<json> events;
    };
    const Case cases[] = {
        {"each callback in order",
         json::array({"velmora://auth/callback?a=1", "https://x.org/", "velmora://auth/callback?a=2"}),
         {json("velmora://auth/callback?a=1"), json("velmora://auth/callback?a=2")}},
        {"not an array", json("velmora://auth/callback"), {}},
        {"an element that is no URL spoils the event", json::array({"velmora://auth/callback", "no url"}), {}},
        {"an element that is no text", json::array({"velmora://auth/callback", 5}), {}},
        {"empty", json::array(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Routed r({});
        ASSERT_TRUE(app_setup(r.t.app));
        r.t.app.deep_link->raise_new_url(c.payload);
        EXPECT_EQ(r.callbacks(), c.events);
    }
}

TEST(LaunchArgs, FirstArgumentOfAConfiguredScheme) {
    const std::string program = "/usr/bin/velmora";
    EXPECT_THAT(launch_urls_from_args(std::vector<std::string>{program, "Velmora://auth/callback?code=1"}, kSchemes),
                ElementsAre("velmora://auth/callback?code=1"));
    EXPECT_TRUE(launch_urls_from_args(std::vector<std::string>{program}, kSchemes).empty());
    EXPECT_TRUE(launch_urls_from_args(std::vector<std::string>{program, "https://a.b/"}, kSchemes).empty());
    EXPECT_TRUE(launch_urls_from_args(std::vector<std::string>{program, "--flag"}, kSchemes).empty());
}

}  // namespace
}  // namespace velmora
