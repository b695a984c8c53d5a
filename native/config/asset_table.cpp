/*
 * Finds a compressed asset by key, unpacks it and pairs it with its media type and, for HTML, a
 * content security policy. A request path is decoded and trimmed, then tried under several keys;
 * the first one whose stream unpacks to its recorded size is the answer. For a page, the table's
 * hash sources are added to the base policy, and that policy can afterwards be written into the
 * markup itself. The table is only read here, and the hash sources passed around are views into
 * its storage, so it must outlive them.
 */
#include "native/config/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "native/config/asset_hash.hpp"

namespace velmora {

// Hashes the key once, uses that hash to pick a bucket's seed, then uses hash and seed together to
// pick the slot. The hash functions must be the ones the table was built with, or keys that are
// present will not be found.
const AssetRecord* AssetTableView::find(std::string_view key) const {
    // Both bucket_of and slot_of take a remainder by the count they are given, so an empty table
    // has to return before them.
    if (records.empty() || seeds.empty()) return nullptr;
    const std::uint64_t h = asset_hash::fnv1a(key);
    const std::uint32_t seed = seeds[asset_hash::bucket_of(h, seeds.size())];
    const std::uint32_t index = slots[asset_hash::slot_of(h, seed, slots.size())];
    const AssetRecord& record = records[index];
    // An unknown key also lands in some slot, so the stored key must be compared before the record
    // counts as a match.
    return record.key == key ? &record : nullptr;
}

std::optional<std::string> AssetTableView::lookup(std::string_view key) const {
    const AssetRecord* record = find(key);
    if (!record) return std::nullopt;
    return contents(*record);
}

// The output buffer is allocated at exactly the recorded size. A stream that needs more room fails
// in the decoder, and one that yields less fails the comparison of out_size.
std::optional<std::string> AssetTableView::contents(const AssetRecord& record) const {
    std::string out(record.original_size, '\0');
    std::size_t out_size = out.size();
    // The table is ours and checked when it is built; a stream that does not
    // decode is treated like a missing entry rather than served half.
    if (BrotliDecoderDecompress(record.size, blob + record.offset, &out_size, reinterpret_cast<std::uint8_t*>(out.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        out_size != out.size())
        return std::nullopt;
    return out;
}

namespace {

const PageHashes* page_entry(std::span<const PageHashes> pages, std::string_view key) {
    for (const auto& page : pages)
        if (page.key == key) return &page;
    return nullptr;
}

// Returns -1 for a character that is no hex digit, which lets percent_decode tell a real escape
// from a stray percent sign.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A percent sign without two hex
// digits after it is kept as it stands.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For "%2F", hi is 2 and lo is 15, giving 2 * 16 + 15 = 47, the slash.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// A dot counts only after the last slash: "/v1.2/readme" has no extension, while "/a/b.min.js"
// gives "js".
std::string_view extension_of(std::string_view path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

bool ends_with_html(std::string_view path) { return path.ends_with(".html"); }

// Each non-empty directive of a policy, trimmed, with its name.
template <typename Visit>
void for_each_directive(std::string_view policy, Visit visit) {
    while (!policy.empty()) {
        // The last directive needs no closing semicolon: a failed find gives npos, which both min
        // calls here cut down to the length that is left.
        const std::size_t end = std::min(policy.find(';'), policy.size());
        std::string_view directive = policy.substr(0, end);
        policy.remove_prefix(std::min(end + 1, policy.size()));
        while (!directive.empty() && directive.front() == ' ') directive.remove_prefix(1);
        while (!directive.empty() && directive.back() == ' ') directive.remove_suffix(1);
        // For "script-src 'self'; ; img-src *" the visitor is called twice, with the names
        // "script-src" and "img-src". A directive without a space is its own name.
        if (!directive.empty()) visit(directive, directive.substr(0, directive.find(' ')));
    }
}

}  // namespace

std::vector<std::string_view> AssetTableView::page_script_sources(std::string_view key) const {
    std::vector<std::string_view> out(script_hashes.begin(), script_hashes.end());
    if (const PageHashes* page = page_entry(page_hashes, key)) out.insert(out.end(), page->scripts.begin(), page->scripts.end());
    return out;
}

// Unlike scripts, styles have no table-wide list, so a key without a page entry gives an empty
// result.
std::vector<std::string_view> AssetTableView::page_style_sources(std::string_view key) const {
    std::vector<std::string_view> out;
    if (const PageHashes* page = page_entry(page_hashes, key)) out.assign(page->styles.begin(), page->styles.end());
    return out;
}

std::string_view content_type_for(std::string_view path) {
    struct Row {
        std::string_view extension, type;
    };
    static constexpr Row rows[] = {
        {"html", "text/html"},   {"htm", "text/html"},         {"js", "text/javascript"}, {"mjs", "text/javascript"},
        {"css", "text/css"},     {"json", "application/json"}, {"png", "image/png"},      {"svg", "image/svg+xml"},
        {"jpg", "image/jpeg"},   {"jpeg", "image/jpeg"},       {"webp", "image/webp"},    {"gif", "image/gif"},
        {"ico", "image/x-icon"}, {"txt", "text/plain"},        {"woff2", "font/woff2"},   {"woff", "font/woff"},
        {"ttf", "font/ttf"},     {"ogg", "audio/ogg"},
    };
    // The extension is copied so that it can be lowercased: "LOGO.PNG" matches the "png" row.
    std::string extension(extension_of(path));
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& row : rows)
        if (row.extension == extension) return row.type;
    return "application/octet-stream";
}

// Directives keep their order and are joined again with "; ". Sources are added only to directives
// already present; a base policy without "script-src" does not gain one.
std::string page_policy(std::string_view base_policy, std::span<const std::string_view> script_sources,
                        std::span<const std::string_view> style_sources) {
    std::string out;
    for_each_directive(base_policy, [&](std::string_view directive, std::string_view name) {
        std::string text(directive);
        auto append = [&](std::span<const std::string_view> sources) {
            for (auto source : sources) {
                text += ' ';
                text += source;
            }
        };
        if (name == "script-src") append(script_sources);
        if (name == "style-src") append(style_sources);
        if (!out.empty()) out += "; ";
        out += text;
    });
    return out;
}

Result<ServedAsset> serve_asset(const AssetTableView& table, std::string_view base_policy, std::string_view url_path,
                                PageScripts scripts) {
    // Decoding comes before the slashes are trimmed, so an encoded slash at either end is treated
    // like a plain one.
    std::string path = percent_decode(url_path);
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.ends_with('/')) path.pop_back();
    if (path.empty()) path = "index.html";
    const std::string key = "/" + path;
    // A request for "/docs/" tries "/docs", "/docs.html", "/docs/index.html" and then
    // "/index.html". Because of the last candidate, an unknown path gets the start page, and the
    // error below is reached only when that page cannot be served either.
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        const AssetRecord* record = table.find(candidate);
        if (!record) continue;
        // Only the record is swapped for the page as written; the key stays the same, and so do
        // the content type and the policy lookup.
        if (scripts == PageScripts::Modules)
            for (const auto& page : table.module_pages)
                if (page.key == candidate) record = &page;
        auto body = table.contents(*record);
        if (!body) continue;
        ServedAsset served{candidate, std::move(*body), std::string(content_type_for(candidate)), std::nullopt};
        if (ends_with_html(candidate))
            served.content_security_policy =
                page_policy(base_policy, table.page_script_sources(candidate), table.page_style_sources(candidate));
        return served;
    }
    return fail_text("asset not found: " + key);
}

std::optional<std::string> with_policy_element(ServedAsset page) {
    if (!page.content_security_policy) return std::nullopt;
    // "<head" followed by the end of its name ("<header" is another tag).
    constexpr std::string_view open = "<head";
    auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
    std::string& html = page.body;
    std::size_t head_open = std::string::npos;
    for (auto at = html.begin(); head_open == std::string::npos;) {
        at = std::search(at, html.end(), open.begin(), open.end(), same);
        // Covers both no match and a match at the very end of the text, so reading the character
        // after the name below stays within the string.
        if (html.end() - at <= std::ptrdiff_t(open.size())) return std::nullopt;
        at += open.size();
        if (std::string_view(">/ \t\n\r\f").find(*at) != std::string_view::npos) head_open = html.find('>', at - html.begin());
    }

    std::string element = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    bool first = true;
    for_each_directive(*page.content_security_policy, [&](std::string_view directive, std::string_view name) {
        // These names are skipped before the separator is written, so leaving one out does not
        // produce a doubled or leading semicolon.
        if (name == "frame-ancestors" || name == "report-uri" || name == "sandbox") return;
        if (!std::exchange(first, false)) element += "; ";
        // The value stands in double quotes, so the single quotes around hash sources can stay as
        // they are.
        for (char c : directive) {
            if (c == '&') element += "&amp;";
            else if (c == '"') element += "&quot;";
            else if (c == '<') element += "&lt;";
            else element += c;
        }
    });
    element += "\">";
    // Placed directly after the head tag because a policy in a meta element does not apply to
    // content that precedes it.
    html.insert(head_open + 1, element);
    return std::move(html);
}

}  // namespace velmora
