// The window-system-free parts of start-up: the context thread and the
// window-event hook that stops the engine as the window closes.
#include <gmock/gmock.h>

#include <pthread.h>

#include <chrono>
#include <future>

#include "native/app/app_state.hpp"
#include "native/shell/startup.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

// Exercises two start-up helpers through the callables the tests hand them. The context tests run
// a factory through create_context_on_thread and look at what it saw from inside and at what comes
// back, as a value or as an error text. The close-hook tests call on_window_close_requested with a
// callback in place of the real shutdown, and use promises to control and observe when that
// callback runs.
AppContext any_context() {
    AppContext context;
    context.package.display_name = "made on the thread";
    return context;
}

TEST(ContextThread, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
    // These locals are filled in by reference on the worker. They can be read below without a lock
    // because the call returns the factory's result, so the factory has ended by then.
    std::size_t stack = 0;
    std::string name;
    const auto caller = std::this_thread::get_id();
    std::thread::id worker;
    auto context = create_context_on_thread([&]() -> Result<AppContext> {
        worker = std::this_thread::get_id();
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
        return any_context();
    });
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(context->package.display_name, "made on the thread");
    EXPECT_NE(worker, caller);
    // A lower bound, not equality: a stack larger than the constant also passes.
    EXPECT_GE(stack, kContextThreadStack);
    // The name has 15 characters, the longest Linux accepts for a thread, since its limit of 16
    // bytes includes the closing null.
    EXPECT_EQ(name, "gen-app-context");
}

TEST(ContextThread, AFailureInsideIsReportedAsAContextFailure) {
    auto failed = create_context_on_thread([]() -> Result<AppContext> { return fail_text("no icon"); });
    EXPECT_EQ(failed.error(), "creating the generated application context failed during creation: no icon");
    // An exception must come back as a failed result too. Only the prefix and the thrown text are
    // checked, which leaves the wording between them free.
    auto threw = create_context_on_thread([]() -> Result<AppContext> { throw std::runtime_error("boom"); });
    EXPECT_THAT(threw.error(), ::testing::StartsWith("creating the generated application context failed during creation: "));
    EXPECT_THAT(threw.error(), ::testing::HasSubstr("boom"));
}

TEST(CloseHook, ACloseRequestStartsOneDetachedShutdownAndReturnsAtOnce) {
    testing::TestApp t;
    std::promise<void> release;
    // Shared, because a plain future can only be moved, while a callback that captures a copy of
    // this one stays copyable.
    auto released = release.get_future().share();
    std::promise<std::shared_ptr<AppState>> ran;
    auto shut_down = ran.get_future();
    on_window_close_requested(t.app, WindowEvent::CloseRequested, [&, released](std::shared_ptr<AppState> state) {
        released.wait();  // as if an engine command held the slot
        ran.set_value(std::move(state));
    });
    // The hook did not wait for the shutdown.
    EXPECT_EQ(shut_down.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // This has to come before the get below: the callback waits for it, so the other order would
    // block both threads for good.
    release.set_value();
    EXPECT_EQ(shut_down.get(), t.app.state);
}

TEST(CloseHook, OtherEventsAndAMissingStateStartNothing) {
    testing::TestApp t;
    // Atomic because a callback started by mistake would count from another thread.
    std::atomic<int> runs{0};
    auto count = [&](std::shared_ptr<AppState>) { ++runs; };
    for (auto event : {WindowEvent::Destroyed, WindowEvent::Focused, WindowEvent::Moved, WindowEvent::Resized,
                       WindowEvent::ScaleChanged, WindowEvent::ThemeChanged, WindowEvent::Other})
        on_window_close_requested(t.app, event, count);
    App stateless;
    on_window_close_requested(stateless, WindowEvent::CloseRequested, count);
    // A close request that does start a thread, to know the others had time.
    std::promise<void> done;
    on_window_close_requested(t.app, WindowEvent::CloseRequested, [&](std::shared_ptr<AppState>) { done.set_value(); });
    done.get_future().wait();
    EXPECT_EQ(runs.load(), 0);
}

}  // namespace
}  // namespace velmora
