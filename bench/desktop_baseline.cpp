// The desktop benchmark's baseline: the least a GTK 3 + WebKitGTK 4.1 window
// can do to show a page and talk to it. One window, one page served from a
// custom scheme, one script-message handler that answers every message with
// the bare string "pong". velmora_bench_desktop starts it next to velmora.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

// The page's first message goes out as soon as its script runs.
constexpr const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>baseline</title></head>"
    "<body><p>baseline</p><script>window.webkit.messageHandlers.bench.postMessage('ready');</script></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, gssize(std::strlen(kPage)), nullptr);
    webkit_uri_scheme_request_finish(request, stream, gint64(std::strlen(kPage)), "text/html");
    g_object_unref(stream);
}

gboolean answer(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* pong = jsc_value_new_string(jsc_value_get_context(message), "pong");
    webkit_script_message_reply_return_value(reply, pong);
    g_object_unref(pong);
    return TRUE;
}

void activate(GtkApplication* application, gpointer) {
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "baseline");
    gtk_window_set_default_size(GTK_WINDOW(window), 720, 560);

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(answer), nullptr);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(context);
    g_object_unref(content);

    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
    gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
    GtkApplication* application = gtk_application_new("net.velmora.bench.baseline", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
