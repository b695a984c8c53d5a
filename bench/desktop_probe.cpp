// Preloaded into a desktop program by velmora_bench_desktop, so that the
// shipped executable is measured as it is: nothing in it knows of the bench.
// It watches the web view from outside (signal emission hooks), reports the
// monotonic times of the page's first load and first script message, and on
// request times calls made from inside the page.
//
// Environment (read once, then removed so the web processes do not see it):
//   VELMORA_PROBE_FD    the descriptor it writes report lines to
//   VELMORA_PROBE_IN    the descriptor it reads requests from ("calls N\n"), if any
//   VELMORA_PROBE_CALL  a JavaScript expression giving a promise: one call
//
// Report lines: "load NS", "first NS", "paint MS" (the first contentful paint,
// after the page's navigation start), "timeline MS MS MS MS" (its response
// end, DOM interactive, DOMContentLoaded start and end), then for each request
// "calls <N round trips in ns> | <the last reply>"; or "error TEXT".
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Plain values only: the constructor below may run before the file's
// dynamic initialisers.
int g_out = -1;
const char* g_call = "";
bool g_seen_load = false;
bool g_seen_first = false;
bool g_page_ready = false;
bool g_recording = false;
int g_pending_calls = 0;
long long g_last_message = 0;
std::vector<long long>* g_arrivals = nullptr;

void report(const std::string& line) {
    std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(g_out, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

WebKitWebView* find_view() {
    GList* windows = gtk_window_list_toplevels();
    WebKitWebView* found = nullptr;
    for (GList* it = windows; it && !found; it = it->next) {
        if (!GTK_IS_BIN(it->data)) continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
        if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
    }
    g_list_free(windows);
    return found;
}

// Run an async function body in the page; `done` gets ok and its result as
// text, or not ok and the error.
void in_page(const std::string& body, void (*done)(bool ok, const std::string& text)) {
    webkit_web_view_call_async_javascript_function(
        find_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto done = reinterpret_cast<void (*)(bool, const std::string&)>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                done(false, error ? error->message : "the page did not answer");
                g_clear_error(&error);
                return;
            }
            gchar* text = jsc_value_to_string(value);
            done(true, text ? text : "");
            g_free(text);
            g_object_unref(value);
        },
        reinterpret_cast<gpointer>(done));
}

// The calls run one after another in the page: each next message leaves as
// soon as the page has the previous reply, so the time between two arrivals
// here is one whole round trip, on a clock finer than the page's own
// (performance.now() is coarsened to a millisecond). N + 1 calls give N
// round trips; the first request starts with a few untimed ones.
void timed_calls() {
    g_arrivals->clear();
    g_recording = true;
    in_page(std::string("const call = () => (") + g_call + "); let last;" + "for (let i = 0; i <= " +
                std::to_string(g_pending_calls) + "; i++) last = await call();" + "return String(last);",
            [](bool ok, const std::string& last) {
                g_recording = false;
                if (!ok) return report("error " + last);
                const auto& times = *g_arrivals;
                if (times.size() != size_t(g_pending_calls) + 1)
                    return report("error " + std::to_string(times.size()) + " messages arrived for " +
                                  std::to_string(g_pending_calls + 1) + " calls");
                std::string line = "calls";
                for (size_t i = 1; i < times.size(); ++i) line += " " + std::to_string(times[i] - times[i - 1]);
                report(line + " | " + last);
            });
}

void run_calls(int calls) {
    static bool warmed = false;
    g_pending_calls = calls;
    if (warmed) return timed_calls();
    warmed = true;
    in_page(std::string("const call = () => (") + g_call + "); for (let i = 0; i < 200; i++) await call(); return '';",
            [](bool ok, const std::string& error) {
                if (!ok) return report("error " + error);
                timed_calls();
            });
}

// The first request waits until the page has loaded and its own start-up
// calls are over: nothing loading and no message for a second.
gboolean when_settled(gpointer data) {
    WebKitWebView* view = find_view();
    if (!view || webkit_web_view_is_loading(view) || monotonic_ns() - g_last_message < 1000000000LL) return G_SOURCE_CONTINUE;
    g_page_ready = true;
    run_calls(GPOINTER_TO_INT(data));
    return G_SOURCE_REMOVE;
}

gboolean on_request(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
    const int calls = line && std::strncmp(line, "calls ", 6) == 0 ? std::atoi(line + 6) : 0;
    g_free(line);
    if (calls <= 0) {
        report("error unknown request");
    } else if (g_page_ready) {
        run_calls(calls);
    } else {
        g_timeout_add(20, when_settled, GINT_TO_POINTER(calls));
    }
    return G_SOURCE_CONTINUE;
}

// Where the time to the first paint went, by the page's own navigation
// timeline: the page received whole, its markup read up to the end of its
// head scripts (domInteractive), its DOMContentLoaded handlers begun and
// ended, each in milliseconds after the navigation started.
void report_timeline() {
    in_page(
        "const t = performance.timing;"
        "return [t.responseEnd, t.domInteractive, t.domContentLoadedEventStart, t.domContentLoadedEventEnd]"
        "  .map((v) => String(v - t.navigationStart)).join(' ');",
        [](bool ok, const std::string& text) { report((ok ? "timeline " : "error ") + text); });
}

// The page's first contentful paint, in the page's own clock: milliseconds
// after its navigation started.
void report_first_paint() {
    in_page(
        "return await new Promise((resolve) => new PerformanceObserver((list, observer) => {"
        "  const paint = list.getEntriesByName('first-contentful-paint')[0];"
        "  if (paint) { observer.disconnect(); resolve(String(paint.startTime)); }"
        "}).observe({type: 'paint', buffered: true}));",
        [](bool ok, const std::string& text) {
            report((ok ? "paint " : "error ") + text);
            if (ok) report_timeline();
        });
}

gboolean on_message(GSignalInvocationHint*, guint, const GValue*, gpointer) {
    if (!g_seen_first) {
        g_seen_first = true;
        report("first " + std::to_string(monotonic_ns()));
        report_first_paint();
    }
    g_last_message = monotonic_ns();
    if (g_recording) g_arrivals->push_back(g_last_message);
    return TRUE;  // stay for every later message
}

gboolean on_load_changed(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    if (g_value_get_enum(&values[1]) != WEBKIT_LOAD_STARTED) return TRUE;
    if (!g_seen_load) {
        g_seen_load = true;
        report("load " + std::to_string(monotonic_ns()));
    }
    return TRUE;
}

void hook(GType type, const char* signal, GSignalEmissionHook function) {
    // The class must exist for its signal to be found; this creates no
    // JavaScript context, so the program's own web context still comes first.
    g_type_class_ref(type);
    const guint id = g_signal_lookup(signal, type);
    if (id == 0) {
        report(std::string("error no signal ") + signal);
        return;
    }
    g_signal_add_emission_hook(id, 0, function, nullptr, nullptr);
}

__attribute__((constructor)) void probe_start() {
    const char* out = std::getenv("VELMORA_PROBE_FD");
    if (!out) return;
    g_out = std::atoi(out);
    g_arrivals = new std::vector<long long>();
    g_arrivals->reserve(100000);
    if (const char* call = std::getenv("VELMORA_PROBE_CALL")) g_call = strdup(call);
    if (const char* in = std::getenv("VELMORA_PROBE_IN")) {
        GIOChannel* channel = g_io_channel_unix_new(std::atoi(in));
        g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP), on_request, nullptr);
    }
    for (const char* name : {"VELMORA_PROBE_FD", "VELMORA_PROBE_IN", "VELMORA_PROBE_CALL", "LD_PRELOAD"}) unsetenv(name);
    hook(WEBKIT_TYPE_USER_CONTENT_MANAGER, "script-message-with-reply-received", on_message);
    hook(WEBKIT_TYPE_WEB_VIEW, "load-changed", on_load_changed);
}

}  // namespace
