#pragma once
// libcurl, loaded the first time a request or a URL needs it instead of with
// the program. It brings a dozen libraries of its own (TLS, SSH, LDAP,
// Kerberos, RTMP), and mapping and relocating them held up every start of
// the window by some 10 to 25 ms, before a request was in sight.
//
// The functions are looked up as if the program were linked against the
// library: a definition in the program itself comes first (tests wrap one
// that way), then libcurl's own.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace velmora::curl {

struct Library {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easy_pause)(CURL*, int bitmask);
    const char* (*easy_strerror)(CURLcode);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int* running);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd extra[], unsigned extra_count, int timeout_ms, int* ready);
    CURLMcode (*multi_wakeup)(CURLM*);
    CURLMsg* (*multi_info_read)(CURLM*, int* left);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    void (*free)(void*);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char** part, unsigned flags);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char* part, unsigned flags);
    const char* (*url_strerror)(CURLUcode);
};

// The library, loaded and initialised on the first call from any thread;
// nullptr when it cannot be, with the reason in `load_error()`.
const Library* library();
const std::string& load_error();

// The library once `library()` has returned it; what follows needs it loaded.
const Library& loaded();

// A handle of libcurl's URL interface.
struct UrlDeleter {
    void operator()(CURLU* url) const { loaded().url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// A new, empty URL handle; none when memory ran out.
Url new_url();

// One component as libcurl holds it (`flags` as for curl_url_get); none
// when the URL lacks it.
std::optional<std::string> url_part(const CURLU* url, CURLUPart part, unsigned flags = 0);

// curl_easy_setopt with the argument types libcurl reads: a long, a
// curl_off_t, or a pointer (data or function). Anything else, an int say,
// would be read as the wrong width, so it does not compile.
template <class T>
CURLcode setopt(CURL* easy, CURLoption option, T value) {
    static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T> || std::is_null_pointer_v<T>,
                  "libcurl options take a long, a curl_off_t or a pointer");
    return loaded().easy_setopt(easy, option, value);
}

}  // namespace velmora::curl
