// The window "main": a GtkApplicationWindow with the web view in it, built
// from the compiled configuration, and the window operations the page asks for.
#include "native/platform/desktop_shell.gtk.hpp"

#include <cstdio>
#include <memory>
#include <string>

namespace velmora::platform::gtk {

// Builds the main window around a web view and carries out the window operations that page calls
// ask for. Construction runs in a fixed order: the window, then the web context and content
// manager, then the view that takes both, and last the signal handlers. Those handlers keep the
// shell's shared state current: the last mouse press, the fullscreen flag and the window and view
// pointers. The window operations read that state through the shell's accessors, so they answer
// with an error once the window is destroyed.
Result<void> GtkShell::create_main_window() {
    const WindowConfig* config = context_.window("main");
    // Later steps rely on this check: main_config(), which add_desktop_faces uses, dereferences
    // the same lookup without testing it.
    if (!config) return fail_text("the configuration has no window \"main\"");
    if (hooks_.host) hooks_.host(std::make_shared<GtkHost>(*this));

    create_window(config);

    paint_on_the_cpu_where_the_gpu_is_software();
    WebKitWebContext* web_context = create_web_context();
    WebKitUserContentManager* content = create_content_manager();
    add_desktop_faces(content);
    create_view(config, web_context, content);
    connect_view_signals();
    // The new view starts with a floating reference, which the container takes over. The window
    // therefore owns the view, and view_ is only a borrowed pointer.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    connect_window_signals();
    return {};
}

void GtkShell::create_window(const WindowConfig* config) {
    // Tied to the application, the window keeps its main loop running until it closes. From here
    // on window_ is set, which on_command_line takes as the sign of a later launch.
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
}

void GtkShell::add_desktop_faces(WebKitUserContentManager* content) {
    // The main page names Windows faces first ("Segoe UI", "Cascadia
    // Code") and the other platforms' after them. A desktop here has none
    // of them, and WebKitGTK asks fontconfig for every face it misses, once
    // per size and weight the first rendering meets: about 200 ms before
    // the window first shows the page. The desktop's own faces stand in.
    const std::string main_page = context_.page_scheme + "://*/" + main_config().page;
    const char* const main_page_only[] = {main_page.c_str(), nullptr};
    WebKitUserStyleSheet* faces = webkit_user_style_sheet_new(
        ":root { --font-ui: sans-serif !important; --font-mono: monospace !important; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_STYLE_LEVEL_AUTHOR, main_page_only, nullptr);
    webkit_user_content_manager_add_style_sheet(content, faces);
    webkit_user_style_sheet_unref(faces);
}

void GtkShell::create_view(const WindowConfig* config, WebKitWebContext* web_context, WebKitUserContentManager* content) {
    // Both objects can only be given while the view is constructed, so it is made through
    // g_object_new with properties.
    view_ =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
    // The view holds its own references by now; these two calls drop the ones received from the
    // create functions.
    g_object_unref(web_context);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // GDK wants channels from 0 to 1, so 51 becomes 0.2. Dividing by 255.0 rather than 255 keeps
    // the fraction.
    GdkRGBA background{config->background.red / 255.0, config->background.green / 255.0, config->background.blue / 255.0,
                       config->background.alpha / 255.0};
    webkit_web_view_set_background_color(view_, &background);
}

void GtkShell::connect_view_signals() {
    g_signal_connect(view_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
                         // The event belongs to GTK and ends with the handler, so it is copied for
                         // start_dragging, which runs later. Only its plain numbers are good for
                         // later use, as the copy holds no references to the objects it points to.
                         static_cast<GtkShell*>(self)->last_press_ = *event;
                         return FALSE;
                     }),
                     this);
    g_signal_connect(
        view_, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) -> gboolean {
            return static_cast<GtkShell*>(self)->decide_policy(decision, type);
        }),
        this);
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                         return nullptr;  // the page gets no second window
                     }),
                     nullptr);
}

void GtkShell::connect_window_signals() {
    // A close by the user and one through close() both arrive here; returning FALSE lets GTK
    // destroy the window, which raises "destroy" below. fail_startup destroys the window directly
    // and skips this step.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         auto* shell = static_cast<GtkShell*>(self);
                         if (shell->hooks_.window_event) shell->hooks_.window_event(WindowEvent::CloseRequested);
                         return FALSE;  // the close goes on; nothing waits for the engine
                     }),
                     this);
    g_signal_connect(window_, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
                         auto* shell = static_cast<GtkShell*>(self);
                         // The flag follows what the window system reports, not what
                         // set_fullscreen asked for.
                         shell->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                         return FALSE;
                     }),
                     this);
    // GTK sends this signal for changes of size as well as position, and both go out as Moved.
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
                         // The hook runs before the pointers are cleared, so window() still
                         // answers during it; afterwards the window operations return no_window().
                         if (shell->hooks_.window_event) shell->hooks_.window_event(WindowEvent::Destroyed);
                         shell->view_ = nullptr;
                         shell->window_ = nullptr;
                     }),
                     this);
}

void GtkShell::set_icon() {
    const WindowIcon& icon = context_.icon;
    if (icon.rgba.empty()) return;
    // The bytes are not copied: the icon's pixels in context_ must stay alive and unchanged for as
    // long as the pixbuf is used.
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    // Rows are packed without padding at four bytes a pixel, so an icon 32 pixels wide has rows of
    // 128 bytes.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
    g_bytes_unref(bytes);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
}

void GtkShell::set_background(const RgbaColor& colour) {
    char css[96];
    std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", colour.red, colour.green, colour.blue,
                  colour.alpha / 255.0);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    // A provider added to this one style context colours the window itself and not its children;
    // the application priority puts it above the theme.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

void GtkShell::focus() {
    if (!window_) return;
    // The GdkWindow exists only once the widget is realized, so a call before the window is first
    // shown does nothing.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_focus(gdk, GDK_CURRENT_TIME);
}

Result<void> no_window() { return fail_text("the window is gone"); }

Result<void> GtkWindowControl::minimize() {
    if (!shell_.window()) return no_window();
    gtk_window_iconify(shell_.window());
    return {};
}

Result<void> GtkWindowControl::close() {
    if (!shell_.window()) return no_window();
    // This only asks for the close: success is answered before the window has gone, and
    // "delete-event" follows from the main loop.
    gtk_window_close(shell_.window());
    return {};
}

Result<bool> GtkWindowControl::is_fullscreen() {
    // The error is rewrapped because a Result<void> cannot be returned as a Result<bool>.
    if (!shell_.window()) return std::unexpected(no_window().error());
    return shell_.fullscreen();
}

Result<void> GtkWindowControl::set_fullscreen(bool fullscreen) {
    if (!shell_.window()) return no_window();
    // Success means the request was sent. The window manager may act later or not at all, so
    // is_fullscreen() can still give the old state just after this.
    if (fullscreen) gtk_window_fullscreen(shell_.window());
    else gtk_window_unfullscreen(shell_.window());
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
    // The conversion cuts towards zero, so 10.9 becomes 10 and -0.5 becomes 0. The window manager
    // may ignore the move.
    gtk_window_move(shell_.window(), int(x), int(y));  // logical pixels, as GTK counts them
    return {};
}

Result<void> GtkWindowControl::start_dragging() {
    if (!shell_.window()) return no_window();
    const auto& press = shell_.last_press();
    if (!press) return fail_text("no mouse press to drag with");
    // The window manager takes over the drag from the recorded press, so it needs that press's
    // button, screen position and timestamp rather than current values.
    gtk_window_begin_move_drag(shell_.window(), int(press->button), int(press->x_root), int(press->y_root), press->time);
    return {};
}

}  // namespace velmora::platform::gtk
