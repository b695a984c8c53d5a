// The page capability of the window "main": what the shell lets a page call.
#include <gmock/gmock.h>

#include "native/config/capability.hpp"

namespace velmora {
namespace {

// Each row pairs a command with the verdict expected for it, and the refused rows matter as much
// as the granted ones: they catch a capability that grows too wide. A change to the grants needs
// its row changed here and its entry changed in the ordered list of the last test.
TEST(PageCapability, GrantsExactlyTheWindowOperationsThePagesUse) {
    const PageCapability capability = main_window_capability();
    struct Case {
        std::string_view command;
        // Compared with has_value() of the check's result, so true means the call passes and false
        // means it comes back with an error text.
        bool allowed;
    } cases[] = {
        // Used by the pages.
        {"event.listen", true},
        {"event.unlisten", true},
        {"window.minimize", true},
        {"window.close", true},
        {"window.is_fullscreen", true},
        {"window.set_fullscreen", true},
        {"window.is_maximized", true},
        {"window.unmaximize", true},
        {"window.set_position", true},
        {"window.start_dragging", true},
        {"dialog.open", true},
        // Granted, unused.
        {"dialog.message", true},
        {"dialog.save", true},
        {"deep_link.get_current", true},
        {"fs.read_text_file", true},
        {"opener.open_url", true},
        {"path.join", true},
        {"app.version", true},
        {"window.inner_size", true},
        // Never granted.
        {"window.set_size", false},
        {"window.set_min_size", false},
        {"window.set_max_size", false},
        {"window.maximize", false},
        {"window.hide", false},
        {"window.show", false},
        {"window.set_title", false},
        {"window.set_always_on_top", false},
        {"window.set_decorations", false},
        {"window.set_icon", false},
        {"window.create", false},
        {"window.destroy", false},
        {"window.set_focus", false},
        {"opener.open_path", false},
        {"opener.reveal_item_in_dir", false},
        {"shell.execute", false},
    };
    // Window and origin stay fixed at values the capability accepts, so the command alone decides
    // each verdict. EXPECT_EQ lets the loop go on after a mismatch, and the streamed name tells
    // which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(check_shell_call(capability, "main", PageOrigin::Local, c.command).has_value(), c.allowed) << c.command;
}

TEST(PageCapability, RefusalsSayWhatWasRefused) {
    const PageCapability capability = main_window_capability();
    // A known command that lacks its grant is refused with the permission that would allow it:
    // window.set_title maps to core:window:allow-set-title, with hyphens for underscores.
    EXPECT_EQ(check_shell_call(capability, "main", PageOrigin::Local, "window.set_title").error(),
              "window.set_title not allowed on window main. Permission associated with this command: "
              "core:window:allow-set-title");
    // An unknown command has no permission to name, so its text differs from that of an ungranted
    // one.
    EXPECT_EQ(check_shell_call(capability, "main", PageOrigin::Local, "shell.execute").error(),
              "shell.execute not allowed: no such shell command");
    // The grant follows the window "main" and local pages only.
    EXPECT_EQ(check_shell_call(capability, "settings", PageOrigin::Local, "window.close").error(),
              "window.close not allowed on window settings");
    // The first test sees this same command pass for a local page in the same window, so only the
    // origin can cause this refusal.
    EXPECT_EQ(check_shell_call(capability, "main", PageOrigin::Remote, "window.close").error(),
              "window.close not allowed for a remote page");
}

TEST(PageCapability, ElevenEntriesInDocumentOrder) {
    // ElementsAre compares count and order as well as content, so an entry added, dropped or moved
    // fails here.
    EXPECT_THAT(main_window_capability().permissions,
                ::testing::ElementsAre("core:default", "core:window:allow-close", "core:window:allow-minimize",
                                       "core:window:allow-set-fullscreen", "core:window:allow-unmaximize",
                                       "core:window:allow-set-position", "core:window:allow-start-dragging", "dialog:default",
                                       "deep-link:default", "fs:default", "opener:allow-open-url"));
}

}  // namespace
}  // namespace velmora
