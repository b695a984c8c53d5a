// The page scheme: the embedded assets served under the application's own
// address with the policy header, and the window kept to those pages.
#include "native/platform/desktop_shell.gtk.hpp"

#include <libsoup/soup.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "native/config/asset_table.hpp"

namespace velmora::platform::gtk {

WebKitWebContext* GtkShell::create_web_context() {
    WebKitWebContext* web_context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(
        web_context, context_.page_scheme.c_str(),
        +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkShell*>(self)->serve(request); }, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, context_.page_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context_.page_scheme.c_str());
    return web_context;
}

// The first page is handed to the view whole, its policy written into it,
// under its own address: the page scheme would pass it to the web process
// 8 KB at a time, which for a page with its scripts and sheets written in
// takes longer than reading it. Later loads go through the scheme.
void GtkShell::load_main_page() {
    const std::string uri = context_.page_scheme + "://localhost/" + main_config().page;
    auto served = serve_asset(*context_.assets, context_.content_security_policy, "/" + main_config().page);
    std::optional<std::string> page = served ? with_policy_element(std::move(*served)) : std::nullopt;
    if (!page) {
        webkit_web_view_load_uri(view_, uri.c_str());
        return;
    }
    auto* text = new std::string(std::move(*page));
    GBytes* bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, text);
    webkit_web_view_load_bytes(view_, bytes, "text/html", "UTF-8", uri.c_str());
    g_bytes_unref(bytes);
}

void GtkShell::serve(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = serve_asset(*context_.assets, context_.content_security_policy, path ? path : "/");
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* body = new std::string(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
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

bool GtkShell::is_own_page(std::string_view uri) const {
    return uri.starts_with(context_.page_scheme) && uri.substr(context_.page_scheme.size()).starts_with("://");
}

// The window shows only the application's own pages. A link the user
// follows to anywhere else, or one that would open a new window, goes to
// the system's browser when the back end lets it (the same check as the
// page's own outside links), and is refused otherwise; no second window
// opens.
gboolean GtkShell::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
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
        if (auto opened = hooks_.follow_link(target); !opened)
            std::fprintf(stderr, "[shell] link refused: %s\n", opened.error().c_str());
    }
    return TRUE;
}

}  // namespace velmora::platform::gtk
