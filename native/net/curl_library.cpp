#include "native/net/curl_library.hpp"

#include <mutex>

#include "native/platform/shared_library.hpp"

namespace velmora::curl {
namespace {

// The library as the package installs it: the name its ABI carries, the
// same one a link against it would record.
constexpr const char* kSoname = "libcurl.so.4";

struct Loaded {
    Library lib{};
    std::string error;
    bool ok = false;
};

template <class Fn>
bool bind(Fn& slot, const char* name, std::string& error) {
    void* found = platform::find_symbol(name);
    if (!found) {
        if (error.empty()) error = std::string("libcurl lacks ") + name;
        return false;
    }
    slot = reinterpret_cast<Fn>(found);
    return true;
}

Loaded load() {
    Loaded loaded;
    // Global, as a link would have made it: what the program defines itself
    // stays first, and a definition there can reach libcurl's own.
    if (auto opened = platform::load_library(kSoname); !opened) {
        loaded.error = std::string("the network library ") + kSoname + " could not be loaded: " + opened.error();
        return loaded;
    }
    Library& l = loaded.lib;
    std::string& e = loaded.error;
    const bool all =
        bind(l.global_init, "curl_global_init", e) & bind(l.easy_init, "curl_easy_init", e) &
        bind(l.easy_cleanup, "curl_easy_cleanup", e) & bind(l.easy_setopt, "curl_easy_setopt", e) &
        bind(l.easy_getinfo, "curl_easy_getinfo", e) & bind(l.easy_pause, "curl_easy_pause", e) &
        bind(l.easy_strerror, "curl_easy_strerror", e) & bind(l.multi_init, "curl_multi_init", e) &
        bind(l.multi_add_handle, "curl_multi_add_handle", e) & bind(l.multi_remove_handle, "curl_multi_remove_handle", e) &
        bind(l.multi_perform, "curl_multi_perform", e) & bind(l.multi_poll, "curl_multi_poll", e) &
        bind(l.multi_wakeup, "curl_multi_wakeup", e) & bind(l.multi_info_read, "curl_multi_info_read", e) &
        bind(l.slist_append, "curl_slist_append", e) & bind(l.slist_free_all, "curl_slist_free_all", e) &
        bind(l.free, "curl_free", e) & bind(l.url, "curl_url", e) & bind(l.url_cleanup, "curl_url_cleanup", e) &
        bind(l.url_get, "curl_url_get", e) & bind(l.url_set, "curl_url_set", e) & bind(l.url_strerror, "curl_url_strerror", e);
    if (!all) return loaded;
    // Once, before any handle exists, as libcurl asks.
    if (l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = "libcurl could not be initialised";
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

const Loaded& the_library() {
    static const Loaded once = load();  // thread-safe, and never unloaded
    return once;
}

}  // namespace

const Library* library() {
    const Loaded& l = the_library();
    return l.ok ? &l.lib : nullptr;
}

const std::string& load_error() { return the_library().error; }

const Library& loaded() { return the_library().lib; }

Url new_url() { return Url(loaded().url()); }

std::optional<std::string> url_part(const CURLU* url, CURLUPart part, unsigned flags) {
    const Library& lib = loaded();
    char* text = nullptr;
    const CURLUcode rc = lib.url_get(url, part, &text, flags);
    std::optional<std::string> out;
    if (rc == CURLUE_OK && text) out.emplace(text);
    // Freed whatever the answer: a host it cannot give as punycode comes
    // back as an error with the text handed over all the same.
    if (text) lib.free(text);
    return out;
}

}  // namespace velmora::curl
