// The desktop shell on GTK 3 and WebKitGTK 4.1: GtkApplication uniqueness on
// the session bus, one frameless window with a web view, the embedded assets
// served through the page scheme with the policy header, page calls through a
// script-message handler with reply, events through evaluate_javascript.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "native/config/asset_table.hpp"
#include "native/platform/desktop_shell.hpp"
#include "native/platform/opener.hpp"
#include "native/shell/outside_links.hpp"
#include "native/shell/page_calls.hpp"

namespace velmora::platform {
namespace {

// Run `work` on the main thread: at once when called there, otherwise from
// the main loop.
void run_on_main(std::function<void()> work) {
    auto* boxed = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string dump_for_page(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string dump_for_page(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::shared_future<bool>& software_driver();

// The web view paints its page's tiles with Skia on the GPU, through GL. On a
// driver that draws in software that is CPU work all the same, behind a
// shader compiler: LLVM compiles Skia's shaders at every start, on the
// painting threads, and each of them keeps a GL context and GPU caches.
// Skia's own CPU painting draws the same page without either. Measured under
// llvmpipe: the first frame's painting took 130 ms instead of 500 to 1,300,
// and the window at rest held about 90 MiB less. A user's own choice of
// painting is left as it is.
void paint_on_the_cpu_where_the_gpu_is_software() {
    const std::shared_future<bool>& found = software_driver();
    if (!found.valid() || found.wait_for(std::chrono::seconds(2)) != std::future_status::ready || !found.get()) return;
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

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
    GtkShell(App& app, const AppContext& context, const DesktopHooks& hooks)
        : app_(app), context_(context), hooks_(hooks), window_control_(*this) {}

    Result<int> run(int argc, char** argv) {
        // The window's class, as the desktop entry's StartupWMClass names it.
        g_set_prgname(context_.package.identifier.c_str());
        GtkApplication* application =
            gtk_application_new(context_.package.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
        if (!application) return fail_text("cannot create the GTK application");
        application_ = application;
        g_signal_connect(application, "command-line", G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) -> int {
                             return static_cast<GtkShell*>(self)->on_command_line(line);
                         }),
                         this);
        int status = g_application_run(G_APPLICATION(application), argc, argv);
        g_object_unref(application);
        application_ = nullptr;
        if (startup_failure_) return fail_text(*startup_failure_);
        return status;
    }

    void deliver_event(const std::string& event, const json& payload) {
        if (!view_) return;
        std::string script = "window.__VELMORA_EVENT__&&window.__VELMORA_EVENT__(" + dump_for_page(json(event)) + "," +
                             dump_for_page(payload) + ");";
        webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }

    void focus() {
        if (!window_) return;
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_focus(gdk, GDK_CURRENT_TIME);
    }

    GtkWindow* window() const { return window_; }
    bool fullscreen() const { return fullscreen_; }
    const std::optional<GdkEventButton>& last_press() const { return last_press_; }

private:
    int on_command_line(GApplicationCommandLine* line) {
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

    // The first page is handed to the view whole, its policy written into it,
    // under its own address: the page scheme would pass it to the web process
    // 8 KB at a time, which for a page with its scripts and sheets written in
    // takes longer than reading it. Later loads go through the scheme.
    void load_main_page() {
        const std::string uri = context_.page_scheme + "://localhost/" + main_config().page;
        auto served = serve_asset(*context_.assets, context_.content_security_policy, "/" + main_config().page);
        std::optional<std::string> page = served ? with_policy_element(std::move(*served)) : std::nullopt;
        if (!page) {
            webkit_web_view_load_uri(view_, uri.c_str());
            return;
        }
        auto* text = new std::string(std::move(*page));
        GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                                   [](gpointer data) { delete static_cast<std::string*>(data); }, text);
        webkit_web_view_load_bytes(view_, bytes, "text/html", "UTF-8", uri.c_str());
        g_bytes_unref(bytes);
    }

    void fail_startup(std::string message) {
        startup_failure_ = std::move(message);
        if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
        g_application_quit(G_APPLICATION(application_));
    }

    const WindowConfig& main_config() const { return *context_.window("main"); }

    Result<void> create_main_window() {
        const WindowConfig* config = context_.window("main");
        if (!config) return fail_text("the configuration has no window \"main\"");
        app_.host = std::make_shared<GtkHost>(*this);

        window_ = GTK_WINDOW(gtk_application_window_new(application_));
        gtk_window_set_title(window_, config->title.c_str());
        gtk_window_set_default_size(window_, config->width, config->height);
        gtk_window_set_position(window_, config->centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
        gtk_window_set_decorated(window_, config->decorations);
        gtk_window_set_resizable(window_, config->resizable);
        gtk_window_set_keep_above(window_, config->always_on_top);
        gtk_window_set_skip_taskbar_hint(window_, config->skip_taskbar);
        set_icon();
        set_background(config->background);

        paint_on_the_cpu_where_the_gpu_is_software();
        WebKitWebContext* web_context = webkit_web_context_new();
        webkit_web_context_register_uri_scheme(web_context, context_.page_scheme.c_str(),
                                               +[](WebKitURISchemeRequest* request, gpointer self) {
                                                   static_cast<GtkShell*>(self)->serve(request);
                                               },
                                               this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
        webkit_security_manager_register_uri_scheme_as_secure(security, context_.page_scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context_.page_scheme.c_str());

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "velmora", nullptr);
        g_signal_connect(content, "script-message-with-reply-received::velmora",
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                        gpointer self) -> gboolean {
                             static_cast<GtkShell*>(self)->on_page_call(message, reply);
                             return TRUE;
                         }),
                         this);
        // The interface object exists only in the application's own pages.
        const std::string own_pages = context_.page_scheme + "://*/*";
        const char* const allow_list[] = {own_pages.c_str(), nullptr};
        for (auto script : context_.page_interface_scripts) {
            std::string source(script);
            WebKitUserScript* user_script = webkit_user_script_new(
                source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                allow_list, nullptr);
            webkit_user_content_manager_add_script(content, user_script);
            webkit_user_script_unref(user_script);
        }
        // The main page names Windows faces first ("Segoe UI", "Cascadia
        // Code") and the other platforms' after them. A desktop here has none
        // of them, and WebKitGTK asks fontconfig for every face it misses, once
        // per size and weight the first rendering meets: about 200 ms before
        // the window first shows the page. The desktop's own faces stand in.
        const std::string main_page = context_.page_scheme + "://*/" + main_config().page;
        const char* const main_page_only[] = {main_page.c_str(), nullptr};
        WebKitUserStyleSheet* faces = webkit_user_style_sheet_new(
            ":root { --font-ui: sans-serif !important; --font-mono: monospace !important; }",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_AUTHOR, main_page_only, nullptr);
        webkit_user_content_manager_add_style_sheet(content, faces);
        webkit_user_style_sheet_unref(faces);

        view_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
        g_object_unref(web_context);
        g_object_unref(content);
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_javascript(settings, TRUE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        GdkRGBA background{config->background.red / 255.0, config->background.green / 255.0,
                           config->background.blue / 255.0, config->background.alpha / 255.0};
        webkit_web_view_set_background_color(view_, &background);

        g_signal_connect(view_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
                             static_cast<GtkShell*>(self)->last_press_ = *event;
                             return FALSE;
                         }),
                         this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                                                WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                             return static_cast<GtkShell*>(self)->decide_policy(decision, type);
                         }),
                         this);
        g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                             return nullptr;  // the page gets no second window
                         }),
                         nullptr);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

        g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                             auto* shell = static_cast<GtkShell*>(self);
                             if (shell->hooks_.window_event) shell->hooks_.window_event(WindowEvent::CloseRequested);
                             return FALSE;  // the close goes on; nothing waits for the engine
                         }),
                         this);
        g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
                             auto* shell = static_cast<GtkShell*>(self);
                             shell->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                             return FALSE;
                         }),
                         this);
        g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer self) -> gboolean {
                             auto* shell = static_cast<GtkShell*>(self);
                             if (shell->hooks_.window_event) shell->hooks_.window_event(WindowEvent::Moved);
                             return FALSE;
                         }),
                         this);
        g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer self) -> gboolean {
                             auto* shell = static_cast<GtkShell*>(self);
                             if (shell->hooks_.window_event) shell->hooks_.window_event(WindowEvent::Focused);
                             return FALSE;
                         }),
                         this);
        g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             auto* shell = static_cast<GtkShell*>(self);
                             if (shell->hooks_.window_event) shell->hooks_.window_event(WindowEvent::Destroyed);
                             shell->view_ = nullptr;
                             shell->window_ = nullptr;
                         }),
                         this);
        return {};
    }

    void set_icon() {
        const WindowIcon& icon = context_.icon;
        if (icon.rgba.empty()) return;
        GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                      icon.width * 4);
        g_bytes_unref(bytes);
        gtk_window_set_icon(window_, pixbuf);
        g_object_unref(pixbuf);
    }

    void set_background(const RgbaColor& colour) {
        char css[96];
        std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", colour.red, colour.green,
                      colour.blue, colour.alpha / 255.0);
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, css, -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(provider);
    }

    void serve(WebKitURISchemeRequest* request) {
        const char* path = webkit_uri_scheme_request_get_path(request);
        auto served = serve_asset(*context_.assets, context_.content_security_policy, path ? path : "/");
        if (!served) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        auto* body = new std::string(std::move(served->body));
        GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                   [](gpointer data) { delete static_cast<std::string*>(data); }, body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
        if (served->content_security_policy)
            soup_message_headers_append(headers, "Content-Security-Policy", served->content_security_policy->c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    void on_page_call(JSCValue* message, WebKitScriptMessageReply* reply) {
        JSCContext* js = jsc_value_get_context(message);
        auto reply_ref = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                                   webkit_script_message_reply_unref);
        auto js_ref = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(js)), g_object_unref);
        // Exactly one reply per call, always given on the main thread.
        Responder respond = [reply_ref, js_ref](CommandReply result) {
            std::string text = dump_for_page(reply_envelope(result));
            run_on_main([reply_ref, js_ref, text = std::move(text)] {
                JSCValue* value = jsc_value_new_from_json(js_ref.get(), text.c_str());
                webkit_script_message_reply_return_value(reply_ref.get(), value);
                g_object_unref(value);
            });
        };
        gchar* raw = jsc_value_to_json(message, 0);
        auto call = read_page_call(raw ? std::string_view(raw) : std::string_view());
        g_free(raw);
        if (!setup_done_) {
            respond(reply_error("the application is still starting"));
            return;
        }
        if (!call) {
            respond(reply_error(call.error()));
            return;
        }
        PageCaller caller;
        const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
        if (!uri || !is_own_page(uri)) caller.origin = PageOrigin::Remote;
        handle_page_call(app_, context_.capability, window_control_, caller, call->cmd, call->args, std::move(respond));
    }

    bool is_own_page(std::string_view uri) const {
        return uri.starts_with(context_.page_scheme) && uri.substr(context_.page_scheme.size()).starts_with("://");
    }

    // The window shows only the application's own pages. A link the user
    // follows to anywhere else, or one that would open a new window, goes to
    // the system's browser when it passes the outside-link check (the same as
    // open_external_link), and is refused otherwise; no second window opens.
    gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string target = raw ? raw : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(target)) return FALSE;
        webkit_policy_decision_ignore(decision);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
            if (auto opened = open_external_link(app_, target); !opened)
                std::fprintf(stderr, "[shell] link refused: %s\n", opened.error().c_str());
        }
        return TRUE;
    }

    App& app_;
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

void GtkHost::emit(std::string_view event, const json& payload) {
    run_on_main([this, event = std::string(event), payload] { shell_.deliver_event(event, payload); });
}

void GtkHost::focus_main_window() {
    run_on_main([this] { shell_.focus(); });
}

// GIO starts the handler from the main loop and answers there; the caller's
// thread only hands it over.
void GtkHost::open_url_async(const std::string& target, std::function<void(Result<void>)> done) {
    run_on_main([target, done = std::move(done)]() mutable { open_with_default_handler_async(target, std::move(done)); });
}

Result<void> no_window() { return fail_text("the window is gone"); }

Result<void> GtkWindowControl::minimize() {
    if (!shell_.window()) return no_window();
    gtk_window_iconify(shell_.window());
    return {};
}

Result<void> GtkWindowControl::close() {
    if (!shell_.window()) return no_window();
    gtk_window_close(shell_.window());
    return {};
}

Result<bool> GtkWindowControl::is_fullscreen() {
    if (!shell_.window()) return std::unexpected(no_window().error());
    return shell_.fullscreen();
}

Result<void> GtkWindowControl::set_fullscreen(bool fullscreen) {
    if (!shell_.window()) return no_window();
    if (fullscreen)
        gtk_window_fullscreen(shell_.window());
    else
        gtk_window_unfullscreen(shell_.window());
    return {};
}

Result<bool> GtkWindowControl::is_maximized() {
    if (!shell_.window()) return std::unexpected(no_window().error());
    return bool(gtk_window_is_maximized(shell_.window()));
}

Result<void> GtkWindowControl::unmaximize() {
    if (!shell_.window()) return no_window();
    gtk_window_unmaximize(shell_.window());
    return {};
}

Result<void> GtkWindowControl::set_position(double x, double y) {
    if (!shell_.window()) return no_window();
    gtk_window_move(shell_.window(), int(x), int(y));  // logical pixels, as GTK counts them
    return {};
}

Result<void> GtkWindowControl::start_dragging() {
    if (!shell_.window()) return no_window();
    const auto& press = shell_.last_press();
    if (!press) return fail_text("no mouse press to drag with");
    gtk_window_begin_move_drag(shell_.window(), int(press->button), int(press->x_root), int(press->y_root), press->time);
    return {};
}

void GtkWindowControl::open_dialog(const DialogOptions& options, std::function<void(Result<json>)> done) {
    if (!shell_.window()) {
        done(std::unexpected(no_window().error()));
        return;
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        options.title ? options.title->c_str() : (options.directory ? "Select folder" : "Select file"), shell_.window(),
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, options.multiple);
    if (options.default_path) gtk_file_chooser_set_current_folder(files, options.default_path->c_str());
    for (const auto& filter : options.filters) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, filter.name.c_str());
        for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(f, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(files, f);  // takes the filter
    }
    struct Pending {
        bool multiple;
        std::function<void(Result<json>)> done;
    };
    auto* pending = new Pending{options.multiple, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                         std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                         json answer = nullptr;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                             json paths = json::array();
                             for (GSList* it = chosen; it; it = it->next) {
                                 paths.push_back(static_cast<char*>(it->data));
                                 g_free(it->data);
                             }
                             g_slist_free(chosen);
                             if (pending->multiple)
                                 answer = paths;
                             else if (!paths.empty())
                                 answer = paths[0];
                         }
                         pending->done(answer);
                         g_object_unref(dialog);
                     }),
                     pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

namespace {

// Whether the driver load_graphics_driver_early loaded draws in software; set
// by its thread.
std::shared_future<bool>& software_driver() {
    static std::shared_future<bool> found;
    return found;
}

// The display's device is Mesa's software rasteriser (llvmpipe, softpipe).
bool draws_in_software(EGLDisplay display) {
    auto query_display = reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
    auto query_device = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    EGLAttrib device = 0;
    if (!query_display || !query_device || !query_display(display, EGL_DEVICE_EXT, &device) || !device) return false;
    const char* extensions = query_device(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS);
    if (!extensions) return false;
    for (std::string_view rest = extensions; !rest.empty();) {
        const size_t blank = rest.find(' ');
        if (rest.substr(0, blank) == "EGL_MESA_device_software") return true;
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    return false;
}

}  // namespace

void load_graphics_driver_early() {
    // The web view opens an EGL display on the main thread before it starts
    // its web process, and loading the driver for it is most of that: with
    // the software renderer, all of LLVM. A display of our own, opened while
    // GTK starts, loads the same driver on another core, and the view's
    // display then finds it in place. GTK's own module loading waits on the
    // same loader lock meanwhile, so only part of the driver's time leaves
    // the window's path (20 to 30 ms of some 150 with the software renderer).
    // The display stays open: closing it could unload the driver again.
    auto found = std::make_shared<std::promise<bool>>();
    software_driver() = found->get_future().share();
    try {
        std::thread([found] {
            bool software = false;
            const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
            if (client && std::strstr(client, "EGL_MESA_platform_surfaceless")) {
                EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) software = draws_in_software(display);
            }
            found->set_value(software);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the view loads the driver itself, as before.
        found->set_value(false);
    }
}

Result<int> run_desktop_app(App& app, const AppContext& context, const DesktopHooks& hooks, int argc, char** argv) {
    // Kept until the process ends: detached threads (the engine's shutdown,
    // late async replies) may still hand events to the host after the loop.
    auto* shell = new GtkShell(app, context, hooks);
    return shell->run(argc, argv);
}

}  // namespace velmora::platform
