// The opener on Linux: GIO's default-handler lookup (the same registry of
// x-scheme-handler and inode/directory defaults that xdg-open consults).
#include "native/platform/opener.hpp"

#include <gio/gio.h>

#include <filesystem>

namespace velmora::platform {
namespace {

bool has_url_scheme(const std::string& text) {
    g_autofree char* scheme = g_uri_parse_scheme(text.c_str());
    return scheme != nullptr;
}

}  // namespace

Result<void> open_with_default_handler(const std::string& target) {
    std::string uri = target;
    if (!has_url_scheme(target)) {
        std::error_code ec;
        auto absolute = std::filesystem::absolute(target, ec);
        if (ec) return fail_text(ec.message());
        GError* error = nullptr;
        char* file_uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
        if (!file_uri) {
            std::string text = error ? error->message : "not a local path";
            g_clear_error(&error);
            return fail_text(text);
        }
        uri = file_uri;
        g_free(file_uri);
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "no application could be started";
        g_clear_error(&error);
        return fail_text(text);
    }
    return {};
}

}  // namespace velmora::platform
