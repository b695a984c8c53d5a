#pragma once
// What the GTK shell's files share: the shell object, whose services each
// have a file of their own (uniqueness, window, page scheme, page calls,
// dialogs, graphics driver), and the window and host interfaces it gives the
// page calls. Only those files include it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "native/platform/desktop_shell.hpp"
#include "native/platform/opener.hpp"
#include "native/platform/page_host.hpp"

namespace velmora::platform::gtk {

// Before the first web view: where the graphics driver draws in software,
// the view paints with Skia on the CPU.
void paint_on_the_cpu_where_the_gpu_is_software();

Result<void> no_window();

class GtkShell;

// The window's side of the shell operations; all of it runs on the main thread.
class GtkWindowControl final : public WindowControl {
public:
    explicit GtkWindowControl(GtkShell& shell) : shell_(shell) {}
    Result<void> minimize() override;
    Result<void> close() override;
    Result<bool> is_fullscreen() override;
    Result<void> set_fullscreen(bool fullscreen) override;
    Result<bool> is_maximized() override;
    Result<void> unmaximize() override;
    Result<void> set_position(double x, double y) override;
    Result<void> start_dragging() override;
    void open_dialog(const DialogOptions& options, std::function<void(Result<json>)> done) override;

private:
    GtkShell& shell_;
};

class GtkHost final : public Host {
public:
    explicit GtkHost(GtkShell& shell) : shell_(shell) {}
    void emit(std::string_view event, const json& payload) override;
    Result<void> open_url(const std::string& target) override { return open_with_default_handler(target); }
    void open_url_async(const std::string& target, std::function<void(Result<void>)> done) override;
    void focus_main_window() override;

private:
    GtkShell& shell_;
};

class GtkShell {
public:
    GtkShell(const AppContext& context, const DesktopHooks& hooks) : context_(context), hooks_(hooks), window_control_(*this) {}

    Result<int> run(int argc, char** argv);
    void deliver_event(const std::string& event, const json& payload);
    void focus();

    GtkWindow* window() const { return window_; }
    bool fullscreen() const { return fullscreen_; }
    const std::optional<GdkEventButton>& last_press() const { return last_press_; }

private:
    int on_command_line(GApplicationCommandLine* line);
    void load_main_page();
    void fail_startup(std::string message);
    const WindowConfig& main_config() const { return *context_.window("main"); }

    Result<void> create_main_window();
    void create_window(const WindowConfig* config);
    WebKitWebContext* create_web_context();
    WebKitUserContentManager* create_content_manager();
    void add_desktop_faces(WebKitUserContentManager* content);
    void create_view(const WindowConfig* config, WebKitWebContext* web_context, WebKitUserContentManager* content);
    void connect_view_signals();
    void connect_window_signals();
    void set_icon();
    void set_background(const RgbaColor& colour);

    void serve(WebKitURISchemeRequest* request);
    void on_page_call(JSCValue* message, WebKitScriptMessageReply* reply);
    bool is_own_page(std::string_view uri) const;
    gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

    const AppContext& context_;
    const DesktopHooks& hooks_;
    GtkWindowControl window_control_;
    GtkApplication* application_ = nullptr;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool setup_done_ = false;
    bool fullscreen_ = false;
    std::optional<GdkEventButton> last_press_;
    std::optional<std::string> startup_failure_;
};

}  // namespace velmora::platform::gtk
