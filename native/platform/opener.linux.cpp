// The opener on Linux: GIO's default-handler lookup (the same registry of
// x-scheme-handler and inode/directory defaults that xdg-open consults).
#include "native/platform/opener.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

namespace velmora::platform {
namespace {

bool has_url_scheme(const std::string& text) {
    g_autofree char* scheme = g_uri_parse_scheme(text.c_str());
    return scheme != nullptr;
}

Result<std::string> uri_for(const std::string& target) {
    if (has_url_scheme(target)) return target;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(target, ec);
    if (ec) return fail_text(ec.message());
    GError* error = nullptr;
    char* file_uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
    if (!file_uri) {
        // Copied before g_clear_error frees the message.
        std::string text = error ? error->message : "not a local path";
        g_clear_error(&error);
        return fail_text(text);
    }
    std::string uri = file_uri;
    g_free(file_uri);
    return uri;
}

using Done = std::function<void(Result<void>)>;

void launched(GObject*, GAsyncResult* result, gpointer data) {
    // Takes back the callback allocated for the launch, so it is freed on both return paths, after
    // it has run.
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
        std::string text = error ? error->message : "no application could be started";
        g_clear_error(&error);
        (*done)(fail_text(text));
        return;
    }
    (*done)(Result<void>{});
}

}  // namespace

Result<void> open_with_default_handler(const std::string& target) {
    std::string uri = VELMORA_TRY(uri_for(target));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "no application could be started";
        g_clear_error(&error);
        return fail_text(text);
    }
    return {};
}

void open_with_default_handler_async(const std::string& target, std::function<void(Result<void>)> done) {
    auto uri = uri_for(target);
    // A target that cannot become a URI is reported before this function returns, so the callback
    // can run inside the call.
    if (!uri) {
        done(std::unexpected(uri.error()));
        return;
    }
    // The heap copy outlives this call; launched receives it as its data and owns it from then on.
    g_app_info_launch_default_for_uri_async(uri->c_str(), nullptr, nullptr, launched, new Done(std::move(done)));
}

}  // namespace velmora::platform
