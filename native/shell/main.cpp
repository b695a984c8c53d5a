// Velmora AI: the process entry and `run`, which assembles the application
// from the desktop shell and the back end.
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "native/workspace/restore_journal.hpp"
#include "native/common/pools.hpp"
#include "native/config/app_context.hpp"
#include "native/platform/desktop_shell.hpp"
#include "native/platform/child_process.hpp"
#include "native/platform/url_scheme.hpp"
#include "native/app/app_state.hpp"
#include "native/shell/callback_routing.hpp"
#include "native/shell/deep_link.hpp"
#include "native/shell/page_calls.hpp"
#include "native/shell/process_end.hpp"
#include "native/shell/settings.hpp"
#include "native/shell/startup.hpp"

namespace velmora {
namespace {

// The system starts this program for the configured schemes through a
// desktop entry that names the running executable.
DeepLink::Registrar scheme_registrar(const AppContext& context) {
    return [identifier = context.package.identifier,
            name = context.package.display_name](const std::vector<std::string>& schemes) -> Result<void> {
        auto executable = platform::current_executable();
        if (!executable) return fail_text("scheme registration: the program's own path is unknown");
        if (auto registered = platform::register_url_schemes({identifier, name, *executable, schemes}); !registered)
            return fail_text("scheme registration: " + registered.error());
        return {};
    };
}

[[noreturn]] void run(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);

    // The one shared state, for the whole run.
    static App app;
    app.state = std::make_shared<AppState>();
    remove_settings_leftovers(app);

    auto context = create_context_on_thread([] { return app_context(embedded_bundle()); });
    if (!context) exit_startup_failure(context.error());

    app.deep_link = std::make_shared<DeepLink>(
        context->deep_link_schemes, launch_urls_from_args(args, context->deep_link_schemes), scheme_registrar(*context));

    platform::DesktopHooks hooks;
    connect_desktop_page(app, context->capability, hooks);
    hooks.setup = [] {
        // Restores that an earlier run was cut off in are settled, and what
        // they left removed, while the window starts.
        boost::asio::post(blocking_pool(), [] { recover_interrupted_restores(app.config.backup.temp_root); });
        return app_setup(app);
    };
    hooks.window_event = [](WindowEvent event) { on_window_close_requested(app, event); };
    hooks.second_instance = [](const std::vector<std::string>& later_args, const std::string& cwd) {
        on_second_instance(app, later_args, cwd);
    };

    auto status = platform::run_desktop_app(*context, hooks, argc, argv);
    if (!status) exit_startup_failure("running the application failed: " + status.error());
    end_process(app, *status);
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    velmora::platform::load_graphics_driver_early();
    velmora::run(argc, argv);
}
