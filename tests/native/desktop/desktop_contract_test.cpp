// The desktop host under test: the real GTK shell and WebKitGTK view, with the
// embedded page, driven through the calls the Chromium suites make on the
// pagehost. One application per process: main() starts the shell, the tests
// run inside its event loop once the page has loaded, then the window closes.
// Runs under Xvfb and a session bus of its own (see tests/native/CMakeLists.txt).
#include <gmock/gmock.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "native/config/app_context.hpp"
#include "native/config/asset_table.hpp"
#include "native/platform/desktop_shell.hpp"
#include "native/app/app_state.hpp"
#include "native/shell/callback_routing.hpp"
#include "native/shell/deep_link.hpp"
#include "native/shell/page_calls.hpp"
#include "tests/native/support/files.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using ::testing::StartsWith;

struct Fixture {
    App app;
    AppContext context;
    fs::path root;         // the throwaway home
    fs::path opened_file;  // where the stand-in browser writes each URL it is given
    int exit_status = 1;
};
Fixture* g = nullptr;

WebKitWebView* main_view() {
    GList* windows = gtk_window_list_toplevels();
    WebKitWebView* found = nullptr;
    for (GList* it = windows; it && !found; it = it->next) {
        if (!GTK_IS_WINDOW(it->data) || !GTK_IS_BIN(it->data)) continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
        if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
    }
    g_list_free(windows);
    return found;
}

// Turn the main loop until `done` holds; false after `seconds` (a stuck
// host, not a measure of anything).
bool spin_until(const std::function<bool()>& done, int seconds = 20) {
    bool expired = false;
    guint timer = g_timeout_add_seconds(
        seconds,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return done();
}

// Run an async function body in the page and give its JSON result; a
// thrown value comes back as {"thrown": value}.
json in_page(const std::string& body) {
    struct Call {
        bool done = false;
        json result;
    } call;
    const std::string wrapped = "try { return JSON.stringify({value: await (async () => {" + body +
                                "})()}); } catch (e) { return JSON.stringify({thrown: e instanceof Error ? 'Error: ' + "
                                "e.message : e}); }";
    webkit_web_view_call_async_javascript_function(
        main_view(), wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto* c = static_cast<Call*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (!value) {
                c->result = {{"thrown", std::string("evaluation failed: ") + (error ? error->message : "?")}};
                g_clear_error(&error);
            } else {
                gchar* text = jsc_value_to_string(value);
                c->result = json::parse(text ? text : "null", nullptr, false);
                g_free(text);
                g_object_unref(value);
            }
            c->done = true;
        },
        &call);
    if (!spin_until([&] { return call.done; })) return {{"thrown", "the page did not answer"}};
    if (call.result.contains("value")) return call.result["value"];
    return call.result;
}

json page_value(const std::string& body) {
    json out = in_page(body);
    EXPECT_FALSE(out.is_object() && out.contains("thrown")) << out.dump();
    return out;
}

std::string current_uri() {
    const gchar* uri = webkit_web_view_get_uri(main_view());
    return uri ? uri : "";
}

bool wait_for_load() {
    return spin_until([] { return !webkit_web_view_is_loading(main_view()); });
}

TEST(DesktopContract, InvokeResolvesWithTheValueAndRejectsWithTheErrorText) {
    EXPECT_THAT(page_value("return await window.__VELMORA__.core.invoke('greet', {name: 'Ada'});").get<std::string>(),
                StartsWith("Hello, Ada! "));
    EXPECT_EQ(in_page("return await window.__VELMORA__.core.invoke('open_external_link', {url: 'http://mcreator.net/'});"),
              json({{"thrown", "not a valid link"}}));
    EXPECT_EQ(in_page("return await window.__VELMORA__.core.invoke('greet', {});"),
              json({{"thrown", "invalid args `name` for command `greet`: command greet missing required key name"}}));
    EXPECT_EQ(in_page("return await window.__VELMORA__.core.invoke('no_such_command');"),
              json({{"thrown", "command no_such_command not found"}}));
}

TEST(DesktopContract, AnEventSentFromAWorkerThreadReachesTheListener) {
    page_value(
        "window.__contract = []; await window.__VELMORA__.event.listen('contract-event', (e) => "
        "window.__contract.push(e)); return true;");
    std::thread([] { g->app.host->emit("contract-event", json{{"n", 1}, {"text", "<b>ü</b>"}}); }).join();
    json event = page_value(
        "while (!window.__contract.length) await new Promise((r) => setTimeout(r, 5)); "
        "return window.__contract[0];");
    EXPECT_EQ(event["event"], "contract-event");
    EXPECT_EQ(event["payload"], json({{"n", 1}, {"text", "<b>ü</b>"}}));
}

TEST(DesktopContract, WindowOperationsPassOnlyAsTheCapabilityGrants) {
    EXPECT_EQ(page_value("return await window.__VELMORA__.window.getCurrent().isMaximized();"), json(false));
    EXPECT_EQ(page_value("return await window.__VELMORA__.window.getCurrent().isFullscreen();"), json(false));
    json refused = in_page("return await window.__VELMORA__.core.invoke('window.set_size', {width: 1, height: 1});");
    EXPECT_THAT(refused.value("thrown", ""), StartsWith("window.set_size not allowed on window main"));
    json dialog = in_page("return await window.__VELMORA__.core.invoke('dialog.open', {options: {multiple: 1}});");
    EXPECT_EQ(dialog, json({{"thrown", "dialog.open: dialog option `multiple` must be a boolean"}}));
}

// An inline script the page adds does not run, and the refusal names the
// policy in force.
json refused_inline_script() {
    return page_value(
        "window.__inline = false; const seen = new Promise((r) => document.addEventListener("
        "'securitypolicyviolation', (e) => r(e.originalPolicy), {once: true})); "
        "const s = document.createElement('script'); s.textContent = 'window.__inline = true'; document.body.append(s); "
        "return {policy: await seen, ran: window.__inline};");
}

// The main script ran: its own handler refuses the context menu. The page
// starts its script once its first face is drawn, after the load; this
// waits for that start, as long as the page answers at all.
bool context_menu_refused() {
    return page_value(
               "while (document.body.classList.contains('starting')) await new Promise((r) => setTimeout(r, 5)); "
               "const e = new MouseEvent('contextmenu', {bubbles: true, cancelable: true}); "
               "document.body.dispatchEvent(e); return e.defaultPrevented;") == json(true);
}

// The window's first page comes whole, with its scripts and sheets written
// into it: the view asks the page scheme for neither. (The web fonts' sheet
// is the service's.) Its four scripts are its own two that ask for the
// sign-in state, the one that runs the bundle once the first face is drawn,
// and the bundle it ran.
TEST(DesktopContract, TheWindowGetsTheMainPageInOnePiece) {
    EXPECT_EQ(current_uri(), g->context.page_scheme + "://localhost/index.html");
    EXPECT_EQ(page_value(
                  "return {scripts: document.querySelectorAll('script[src]').length, "
                  "sheets: [...document.querySelectorAll('link[rel=stylesheet]')].filter((l) => "
                  "l.href.startsWith(location.protocol)).length, inline: document.scripts.length, "
                  "fetched: performance.getEntriesByType('resource').map((e) => e.name).filter((n) => /\\.(js|css)$/.test(n))};"),
              json({{"scripts", 0}, {"sheets", 0}, {"inline", 4}, {"fetched", json::array()}}));
    // The bundle ran, and the sheets apply.
    EXPECT_TRUE(context_menu_refused());
    EXPECT_EQ(page_value("return getComputedStyle(document.getElementById('app-container')).display;"), json("flex"));
}

// The main page's Windows faces are missing here, and each missing face
// costs the first rendering a font lookup per size and weight: the window
// sets the page's text in the desktop's own faces.
TEST(DesktopContract, TheMainPageIsSetInTheDesktopsOwnFaces) {
    EXPECT_EQ(page_value("const root = getComputedStyle(document.documentElement); "
                         "const code = document.createElement('code'); code.style.fontFamily = 'var(--font-mono)'; "
                         "document.body.append(code); const mono = getComputedStyle(code).fontFamily; code.remove(); "
                         "return [root.getPropertyValue('--font-ui').trim(), getComputedStyle(document.body).fontFamily, mono];"),
              json::array({"sans-serif", "sans-serif", "monospace"}));
}

TEST(DesktopContract, ThePageKeepsItsPolicyHoweverItArrives) {
    auto served = serve_asset(*g->context.assets, g->context.content_security_policy, "/index.html");
    ASSERT_TRUE(served && served->content_security_policy);
    const std::string& header = *served->content_security_policy;
    EXPECT_THAT(header, StartsWith("default-src 'self'; script-src 'self' 'sha256-"));
    // Handed over whole, the page carries its policy itself, less what a
    // policy in a page cannot say.
    const std::string in_page = header.substr(0, header.rfind("; frame-ancestors 'none'"));
    ASSERT_EQ(in_page + "; frame-ancestors 'none'", header);
    EXPECT_EQ(refused_inline_script(), json({{"policy", in_page}, {"ran", false}}));
    // Served by the page scheme, it has the header's, whole, and works the
    // same; the tests after this one run on it.
    const std::string page = g->context.page_scheme + "://localhost/index.html?skip_setup=1";
    webkit_web_view_load_uri(main_view(), page.c_str());
    ASSERT_TRUE(spin_until([&] { return current_uri() == page && !webkit_web_view_is_loading(main_view()); }));
    page_value("while (!window.__VELMORA__) await new Promise((r) => setTimeout(r, 5)); return true;");
    EXPECT_EQ(refused_inline_script(), json({{"policy", header}, {"ran", false}}));
    EXPECT_TRUE(context_menu_refused());
}

TEST(DesktopContract, ASecondLaunchHandsItsCallbackToThePage) {
    page_value(
        "window.__callbacks = []; await window.__VELMORA__.event.listen('auth-callback', (e) => "
        "window.__callbacks.push(e.payload)); return true;");
    const std::string url = "velmora://auth/callback?code=c0de&state=st4te";
    const std::string program = std::string(VELMORA_BIN_DIR) + "/velmora";
    gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(url.c_str()), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error))
        << (error ? error->message : "");
    struct Exit {
        bool done = false;
        int status = -1;
    } exited;
    g_child_watch_add(
        pid,
        [](GPid child, gint status, gpointer data) {
            auto* e = static_cast<Exit*>(data);
            e->status = status;
            e->done = true;
            g_spawn_close_pid(child);
        },
        &exited);
    ASSERT_TRUE(spin_until([&] { return exited.done; }));
    EXPECT_TRUE(g_spawn_check_wait_status(exited.status, nullptr)) << "the second launch did not end cleanly";
    EXPECT_EQ(page_value("while (!window.__callbacks.length) await new Promise((r) => setTimeout(r, 5)); "
                         "return window.__callbacks;"),
              json::array({url}));
}

TEST(DesktopContract, TheWindowNeverLeavesTheOwnPages) {
    const std::string own = current_uri();
    ASSERT_THAT(own, StartsWith(g->context.page_scheme + "://"));
    // A link clicked to an unlisted site, a script's navigation, and a new
    // window are refused; nothing reaches the browser.
    page_value(
        "const a = document.createElement('a'); a.href = 'https://evil.example/x'; document.body.append(a); "
        "a.click(); location.href = 'https://evil.example/y'; "
        "return window.open('https://evil.example/z') === null;");
    // A link to a listed site goes to the system's browser instead.
    page_value(
        "const a = document.createElement('a'); a.href = 'https://mcreator.net/wiki'; document.body.append(a); "
        "a.click(); return true;");
    ASSERT_TRUE(spin_until([] { return !read_file(g->opened_file).empty(); }));
    EXPECT_EQ(read_file(g->opened_file), "https://mcreator.net/wiki\n");
    wait_for_load();
    EXPECT_EQ(current_uri(), own);
    EXPECT_EQ(page_value("return typeof window.__VELMORA__.core.invoke;"), json("function"));
}

// Last: loads a page the shell itself would never let in.
TEST(DesktopContract, ARemotePageGetsNoInterfaceAndIsRefusedEveryCall) {
    WebKitWebView* view = main_view();
    const guint policy_signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    const gulong shell_policy = g_signal_handler_find(view, G_SIGNAL_MATCH_ID, policy_signal, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(shell_policy, 0u);
    g_signal_handler_block(view, shell_policy);
    webkit_web_view_load_html(view, "<!doctype html><title>remote</title><p>remote</p>", "http://remote.example/");
    ASSERT_TRUE(spin_until([] { return current_uri() == "http://remote.example/" && !webkit_web_view_is_loading(main_view()); }));
    EXPECT_EQ(page_value("return typeof window.__VELMORA__;"), json("undefined"));
    for (const char* cmd : {"greet", "set_settings", "window.minimize"})
        EXPECT_EQ(page_value(std::string("return await window.webkit.messageHandlers.velmora.postMessage({cmd: '") + cmd +
                             "', args: {name: 'Ada', settings: {}}});"),
                  json({{"ok", false}, {"error", std::string(cmd) + " refused: only the application's own pages may call it"}}));
    g_signal_handler_unblock(view, shell_policy);
}

// A browser of our own for the system's https handler: it notes each URL.
void install_standin_browser(const fs::path& home, const fs::path& opened) {
    const fs::path apps = home / ".local/share/applications";
    fs::create_directories(apps);
    fs::create_directories(home / ".config");
    const fs::path script = home / "contract-browser";
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(apps / "contract-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Contract browser\n"
        << "Exec=" << script.string() << " %u\n"
        << "MimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n";
    std::ofstream(home / ".config/mimeapps.list") << "[Default Applications]\nx-scheme-handler/https=contract-browser.desktop\n"
                                                  << "x-scheme-handler/http=contract-browser.desktop\n";
}

int run(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    Fixture fixture;
    g = &fixture;
    char pattern[] = "/tmp/velmora-contract-XXXXXX";
    fixture.root = mkdtemp(pattern);
    const fs::path home = fixture.root / "home";
    fixture.opened_file = fixture.root / "opened.txt";
    std::ofstream(fixture.opened_file).flush();
    install_standin_browser(home, fixture.opened_file);
    for (auto [name, value] : {std::pair{"HOME", home},
                               {"APPDATA", fixture.root / "appdata"},
                               {"XDG_CONFIG_HOME", home / ".config"},
                               {"XDG_DATA_HOME", home / ".local/share"},
                               {"XDG_DATA_DIRS", fs::path("/usr/share")}}) {
        fs::create_directories(value);
        setenv(name, value.c_str(), 1);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    // A completed set-up: the main page would otherwise send the window on to
    // the set-up page.
    fs::create_directories(fixture.root / "appdata/.velMoraAI/minecraft");
    std::ofstream(fixture.root / "appdata/.velMoraAI/minecraft/setup.json") << "{\"completed\": true}\n";

    auto context = app_context(embedded_bundle());
    if (!context) {
        std::fprintf(stderr, "no application context: %s\n", context.error().c_str());
        return 1;
    }
    fixture.context = std::move(*context);
    fixture.app.state = std::make_shared<AppState>();
    fixture.app.deep_link = std::make_shared<DeepLink>(fixture.context.deep_link_schemes, std::vector<std::string>{},
                                                       [](const std::vector<std::string>&) -> Result<void> { return {}; });

    platform::DesktopHooks hooks;
    connect_desktop_page(fixture.app, fixture.context.capability, hooks);
    hooks.setup = [] {
        if (auto set_up = app_setup(g->app); !set_up) return set_up;
        // The tests run once the window's first page has loaded, inside the
        // shell's loop.
        g_idle_add(
            [](gpointer) -> gboolean {
                const std::string page = g->context.page_scheme + "://localhost/index.html";
                if (!main_view() ||
                    !spin_until([&] { return current_uri() == page && !webkit_web_view_is_loading(main_view()); })) {
                    std::fprintf(stderr, "the page did not load\n");
                } else {
                    page_value("while (!window.__VELMORA__) await new Promise((r) => setTimeout(r, 5)); return true;");
                    g->exit_status = RUN_ALL_TESTS();
                }
                GList* windows = gtk_window_list_toplevels();
                for (GList* it = windows; it; it = it->next)
                    if (GTK_IS_WINDOW(it->data)) gtk_window_close(GTK_WINDOW(it->data));
                g_list_free(windows);
                return G_SOURCE_REMOVE;
            },
            nullptr);
        return Result<void>{};
    };
    hooks.second_instance = [](const std::vector<std::string>& args, const std::string& cwd) {
        on_second_instance(g->app, args, cwd);
    };
    auto ran = platform::run_desktop_app(fixture.context, hooks, 1, argv);
    std::error_code ec;
    fs::remove_all(fixture.root, ec);
    if (!ran) {
        std::fprintf(stderr, "the shell did not run: %s\n", ran.error().c_str());
        return 1;
    }
    return fixture.exit_status;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return velmora::run(argc, argv);
}
