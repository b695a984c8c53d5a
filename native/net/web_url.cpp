#include "native/net/web_url.hpp"

#include <array>
#include <memory>

#include "native/net/curl_library.hpp"

namespace velmora {
namespace {

constexpr std::array<std::string_view, 6> kSpecialSchemes{"ftp", "file", "http", "https", "ws", "wss"};

bool is_special(std::string_view scheme) {
    for (auto name : kSpecialSchemes)
        if (name == scheme) return true;
    return false;
}

// The standard's percent-encode sets, each a superset of the one before.
enum class EncodeSet { Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }

bool needs_encoding(unsigned char c, EncodeSet set) {
    if (in_c0_control_set(c)) return true;
    const std::string_view fragment = " \"<>`";
    const std::string_view query = " \"#<>";
    switch (set) {
        case EncodeSet::Fragment: return fragment.find(c) != std::string_view::npos;
        case EncodeSet::Query: return query.find(c) != std::string_view::npos;
        case EncodeSet::SpecialQuery: return query.find(c) != std::string_view::npos || c == '\'';
        case EncodeSet::Path:
            return query.find(c) != std::string_view::npos || std::string_view("?^`{}").find(c) != std::string_view::npos;
        case EncodeSet::Userinfo:
            return needs_encoding(c, EncodeSet::Path) || std::string_view("/:;=@[\\]|").find(c) != std::string_view::npos;
    }
    return false;
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (needs_encoding(c, set)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
}

void lower_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// The standard's pre-processing: leading and trailing C0 controls and spaces
// go, and so does every tab and line break inside.
std::string strip_input(std::string_view text) {
    auto is_c0_or_space = [](unsigned char c) { return c <= 0x20; };
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

std::string leading_scheme(std::string_view text) {
    std::size_t i = 0;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !alpha(text[0])) return {};
    while (i < text.size() &&
           (alpha(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i == text.size() || text[i] != ':') return {};
    std::string scheme(text.substr(0, i));
    lower_ascii(scheme);
    return scheme;
}

// curl hands the host over percent-decoded, once. A host whose decoded form
// still holds a code point no host may hold (a "%" above all) would read as
// another host when the serialised text is parsed, and decoded again: the
// standard refuses such a domain, and so do we. Opaque hosts of other schemes
// are held to the same set, "%" included, for the same reason. An IPv6
// literal comes bracketed and checked by curl.
bool acceptable_host(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return true;
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7F) return false;
        if (std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

// The host as curl reads it when it stands in a URL as it is.
std::optional<std::string> normalised_host(const std::string& scheme, const std::string& host, bool special) {
    const curl::Library& lib = curl::loaded();
    curl::Url url = curl::new_url();
    const std::string text = scheme + "://" + host + "/";
    if (!url || lib.url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    return curl::url_part(url.get(), CURLUPART_HOST, special ? CURLU_PUNYCODE : 0);
}

// "/c:" or "/c|", alone or followed by "/".
bool starts_with_drive_letter(std::string_view path) {
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return path.size() >= 3 && path[0] == '/' && alpha(path[1]) && (path[2] == ':' || path[2] == '|') &&
           (path.size() == 3 || path[3] == '/');
}

// Whether the authority of "scheme://authority..." is followed by a path.
bool has_explicit_path(std::string_view input) {
    auto start = input.find("://");
    if (start == std::string_view::npos) return true;
    auto end = input.find_first_of("/?#", start + 3);
    return end != std::string_view::npos && input[end] == '/';
}

}  // namespace

Result<WebUrl> parse_web_url(std::string_view raw) {
    if (!curl::library()) return fail_text(curl::load_error());
    const curl::Library& lib = curl::loaded();
    // curl would read the text only up to a NUL, and the rest would be lost
    // from what was checked.
    if (raw.find('\0') != std::string_view::npos) return fail_text(lib.url_strerror(CURLUE_MALFORMED_INPUT));
    std::string input = strip_input(raw);
    const std::string scheme = leading_scheme(input);
    // Special URLs take a backslash as a path separator before the query.
    if (is_special(scheme)) {
        for (char& c : input) {
            if (c == '?' || c == '#') break;
            if (c == '\\') c = '/';
        }
    } else if (!scheme.empty()) {
        // Without "//" and a host after the scheme ("velmora:/auth",
        // "velmora:///auth") the standard reads a URL with no host or an
        // empty one; curl takes the first path segment for the host.
        std::string_view rest = std::string_view(input).substr(scheme.size() + 1);
        if (!rest.starts_with("//") || rest.starts_with("///")) return fail_text(lib.url_strerror(CURLUE_BAD_SLASHES));
    }

    curl::Url url = curl::new_url();
    if (!url) return fail_text("out of memory");
    CURLUcode rc = lib.url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
    if (rc != CURLUE_OK) return fail_text(lib.url_strerror(rc));

    WebUrl out;
    out.scheme = curl::url_part(url.get(), CURLUPART_SCHEME).value_or("");
    lower_ascii(out.scheme);
    const bool special = is_special(out.scheme);

    auto host = curl::url_part(url.get(), CURLUPART_HOST, special ? CURLU_PUNYCODE : 0);
    // A host curl holds but cannot give in ASCII (an international name it
    // cannot convert) is no host to serialise: without it the text would
    // read as another URL.
    if (!host && curl::url_part(url.get(), CURLUPART_HOST)) return fail_text(lib.url_strerror(CURLUE_BAD_HOSTNAME));
    if (host && !acceptable_host(*host)) return fail_text(lib.url_strerror(CURLUE_BAD_HOSTNAME));
    // A host that was decoded into a number ("%33", "1.%32") is read as an
    // IPv4 address only once it is written out: it is written in that form.
    if (host) {
        host = normalised_host(out.scheme, *host, special);
        if (!host) return fail_text(lib.url_strerror(CURLUE_BAD_HOSTNAME));
    }
    if (host) {
        // Domains of special URLs are ASCII-lower-cased; opaque hosts of other
        // schemes keep their case.
        if (special) lower_ascii(*host);
        out.host = *host;
    }

    std::string& href = out.href;
    href = out.scheme + ":";
    // A file URL always has a host, the empty one included ("file:///etc"),
    // and is written with it: "file:/etc" would read as another URL.
    if (host || out.scheme == "file") {
        href += "//";
        auto user = curl::url_part(url.get(), CURLUPART_USER);
        auto password = curl::url_part(url.get(), CURLUPART_PASSWORD);
        if ((user && !user->empty()) || (password && !password->empty())) {
            if (user) append_encoded(href, *user, EncodeSet::Userinfo);
            if (password && !password->empty()) {
                href += ':';
                append_encoded(href, *password, EncodeSet::Userinfo);
            }
            href += '@';
        }
        href += out.host;
        if (auto port = curl::url_part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) href += ":" + *port;
    }
    // curl gives every URL with a host at least the path "/"; the standard
    // gives one only to special URLs, so "velmora://auth?x" keeps no path.
    std::string path = curl::url_part(url.get(), CURLUPART_PATH).value_or("");
    if (!special && host && path == "/" && !has_explicit_path(input)) path.clear();
    // A file URL's path is always absolute ("file:x" is "file:///x").
    if (out.scheme == "file" && !path.starts_with('/')) path.insert(0, "/");
    // curl refuses a file URL whose path is a drive letter ("file:///c:",
    // "file:///c|/x") but reaches the same path by another way ("file:./c:"):
    // the serialised text would not read back.
    if (out.scheme == "file" && starts_with_drive_letter(path)) return fail_text(lib.url_strerror(CURLUE_BAD_FILE_URL));
    append_encoded(href, path, EncodeSet::Path);
    if (auto query = curl::url_part(url.get(), CURLUPART_QUERY)) {
        href += '?';
        append_encoded(href, *query, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
    }
    // An empty fragment is still a fragment to the standard; curl drops it.
    auto fragment = curl::url_part(url.get(), CURLUPART_FRAGMENT);
    if (fragment || input.find('#') != std::string::npos) {
        href += '#';
        append_encoded(href, fragment.value_or(""), EncodeSet::Fragment);
    }
    return out;
}

}  // namespace velmora
