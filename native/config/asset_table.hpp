#pragma once
// The embedded web interface: every file under src/, brotli-compressed, keyed
// by "/relative/path", with a perfect hash for constant-time lookup, and the
// script hashes that go into each page's content security policy.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/result.hpp"

namespace velmora {

struct AssetRecord {
    std::string_view key;      // "/index.html"
    std::uint64_t offset = 0;  // into the blob
    std::uint64_t size = 0;    // compressed size
    std::uint64_t original_size = 0;
};

// Hash sources ("'sha256-…'") of one HTML page's inline scripts and styles.
struct PageHashes {
    std::string_view key;
    std::span<const std::string_view> scripts;
    std::span<const std::string_view> styles;
};

// Which form of a page's scripts is served. A page is embedded as it ships,
// loading one module bundled from its entry module and everything that one
// imports; the table keeps each such page as written too, loading the source
// modules, for the hosts that test those.
enum class PageScripts { Bundled, Modules };

// A read-only view of a table; the embedded one points into static data, a
// table built at run time (tests) points into its owner.
struct AssetTableView {
    std::span<const AssetRecord> records;
    // Perfect hash: a bucket's seed places each of its keys into its slot.
    std::span<const std::uint32_t> seeds;
    std::span<const std::uint32_t> slots;  // slot -> index into records
    const std::uint8_t* blob = nullptr;
    // One per script file, in path order (LF-normalised text).
    std::span<const std::string_view> script_hashes;
    std::span<const PageHashes> page_hashes;
    // The pages whose scripts were bundled, as written (records into the same
    // blob, keyed like the page).
    std::span<const AssetRecord> module_pages;

    const AssetRecord* find(std::string_view key) const;
    // The decompressed bytes of the entry, or nothing when the key is absent.
    std::optional<std::string> lookup(std::string_view key) const;
    std::optional<std::string> contents(const AssetRecord& record) const;
    // The hashes of a page: the global script list followed by its own.
    std::vector<std::string_view> page_script_sources(std::string_view key) const;
    std::vector<std::string_view> page_style_sources(std::string_view key) const;
};

// The table compiled into this program (defined by the generated sources of
// the velmora_assets library).
const AssetTableView& embedded_asset_table();

// What a host answers a page request with.
struct ServedAsset {
    std::string path;  // the key that was served ("/installer.html")
    std::string body;
    std::string content_type;                            // by the extension of `path`
    std::optional<std::string> content_security_policy;  // .html only
};

// The serving rules: one trailing "/" dropped, "" -> index.html, then the
// path, path + ".html", path + "/index.html", and finally "/index.html".
// `url_path` is the request's path, still percent-encoded.
Result<ServedAsset> serve_asset(const AssetTableView& table, std::string_view base_policy, std::string_view url_path,
                                PageScripts scripts = PageScripts::Bundled);

// A served page with its policy written into it as a <meta> element, first
// in its head, for a host that hands the view the page itself rather than a
// response with headers. A policy in the page cannot carry "frame-ancestors",
// "report-uri" or "sandbox"; they are left out. Nothing when the page has no
// policy or no <head> tag.
std::optional<std::string> with_policy_element(ServedAsset page);

// The MIME type of a served file by its extension.
std::string_view content_type_for(std::string_view path);

// The policy of one page: its script hashes appended to "script-src" after
// the configured sources, its style hashes to "style-src".
std::string page_policy(std::string_view base_policy, std::span<const std::string_view> script_sources,
                        std::span<const std::string_view> style_sources);

}  // namespace velmora
