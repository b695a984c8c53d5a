// One process per user: GtkApplication holds the name on the session bus,
// and a later launch hands its command line to the first and ends.
#include "native/platform/desktop_shell.gtk.hpp"

#include <string>
#include <vector>

namespace velmora::platform::gtk {

Result<int> GtkShell::run(int argc, char** argv) {
    // The window's class, as the desktop entry's StartupWMClass names it.
    g_set_prgname(context_.package.identifier.c_str());
    GtkApplication* application = gtk_application_new(context_.package.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    if (!application) return fail_text("cannot create the GTK application");
    application_ = application;
    g_signal_connect(application, "command-line",
                     G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) -> int {
                         return static_cast<GtkShell*>(self)->on_command_line(line);
                     }),
                     this);
    int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    application_ = nullptr;
    if (startup_failure_) return fail_text(*startup_failure_);
    return status;
}

int GtkShell::on_command_line(GApplicationCommandLine* line) {
    gchar** argv = g_application_command_line_get_arguments(line, nullptr);
    std::vector<std::string> args;
    for (gchar** a = argv; a && *a; ++a) args.emplace_back(*a);
    g_strfreev(argv);
    if (window_) {  // a later launch, handed over by the session bus
        const gchar* cwd = g_application_command_line_get_cwd(line);
        if (hooks_.second_instance) hooks_.second_instance(args, cwd ? cwd : "");
        return 0;
    }
    if (auto created = create_main_window(); !created) {
        fail_startup("creating the window failed: " + created.error());
        return 1;
    }
    if (hooks_.setup) {
        if (auto set_up = hooks_.setup(); !set_up) {
            fail_startup("the application's set-up failed: " + set_up.error());
            return 1;
        }
    }
    setup_done_ = true;
    load_main_page();
    gtk_widget_show_all(GTK_WIDGET(window_));
    return 0;
}

void GtkShell::fail_startup(std::string message) {
    startup_failure_ = std::move(message);
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    g_application_quit(G_APPLICATION(application_));
}

}  // namespace velmora::platform::gtk

namespace velmora::platform {

Result<int> run_desktop_app(const AppContext& context, const DesktopHooks& hooks, int argc, char** argv) {
    // Kept until the process ends: detached threads (the engine's shutdown,
    // late async replies) may still hand events to the host after the loop.
    auto* shell = new gtk::GtkShell(context, hooks);
    return shell->run(argc, argv);
}

}  // namespace velmora::platform
