#pragma once
// Building the asset table from the web root: keys, HTML normalisation, the
// script hashes, brotli compression and the perfect hash. The build-time
// generator writes the result into the program; tests build tables from
// folders of their own and serve from them the same way.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/result.hpp"
#include "native/config/asset_table.hpp"

namespace velmora {

// "'sha256-<base64>'" of a script's text with every CR LF turned into LF.
std::string script_hash_source(std::string_view text);

// An HTML page written back in normalised form (an attribute given without a
// value gets an empty one: `defer` -> `defer=""`), with the hash sources of
// its inline scripts and style elements.
struct NormalizedHtml {
    std::string text;
    std::vector<std::string> script_hashes;
    std::vector<std::string> style_hashes;
};
NormalizedHtml normalize_html(std::string_view html);

// A minimal perfect hash over `keys`: seeds per bucket and slot -> key index.
struct PerfectHash {
    std::vector<std::uint32_t> seeds;
    std::vector<std::uint32_t> slots;
};
Result<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys);

struct BuiltAsset {
    std::string key;
    std::string compressed;
    std::uint64_t original_size = 0;
};

struct BuiltPage {
    std::string key;
    std::vector<std::string> scripts;
    std::vector<std::string> styles;
};

// An owned table. Not copyable: its view points into its own storage (moving
// keeps the heap buffers, and with them the view, valid).
class BuiltAssetTable {
public:
    BuiltAssetTable() = default;
    BuiltAssetTable(BuiltAssetTable&&) = default;
    BuiltAssetTable& operator=(BuiltAssetTable&&) = default;
    BuiltAssetTable(const BuiltAssetTable&) = delete;
    BuiltAssetTable& operator=(const BuiltAssetTable&) = delete;

    std::vector<BuiltAsset> assets;          // in key order
    std::vector<BuiltAsset> module_pages;    // the bundled pages as written
    std::vector<std::string> script_hashes;  // in key order of the scripts
    std::vector<BuiltPage> pages;
    PerfectHash hash;
    // Every compressed stream, back to back; a vector so that its bytes stay
    // put when the table is moved.
    std::vector<std::uint8_t> blob;

    const AssetTableView& view() const { return view_; }
    // Lay out the blob and records after `assets`, `pages` and `hash` are set.
    void finish();

private:
    std::vector<AssetRecord> records_, module_page_records_;
    std::vector<std::string_view> script_views_;
    std::vector<std::vector<std::string_view>> page_script_views_, page_style_views_;
    std::vector<PageHashes> page_views_;
    AssetTableView view_;
};

// One module made of a page's entry module ("/main.js", read from `file`) and
// everything it imports.
using ModuleBundler = std::function<Result<std::string>(const std::string& entry_key, const std::filesystem::path& file)>;

// One style sheet made of `files`, in their order, served as `bundle_key`.
using StyleBundler =
    std::function<Result<std::string>(const std::string& bundle_key, const std::vector<std::filesystem::path>& files)>;

struct AssetBuildOptions {
    int brotli_quality = 9;
    // When set, each page loads one bundle per module script instead of the
    // script ("main.js" -> "main.bundle.js"), as a classic script deferred as
    // the module was; the page as written is kept in `module_pages`.
    ModuleBundler bundle_modules;
    // When set, each run of a page's style sheets is loaded as one sheet
    // ("index.html" -> "index.bundle.css"); the page as written is kept the same way.
    StyleBundler bundle_styles;
};

// The page-relative sources of a page's `<script type="module" src>` tags,
// with where each value stands in `html`, where the tag's `type` attribute
// stands (from its name to the end of its value), and the whole element, from
// its "<" to past its end tag's ">" (`element_end` is npos when it has none).
struct ModuleScriptRef {
    std::string src;
    std::size_t offset = 0;
    std::size_t type_offset = 0, type_size = 0;
    bool deferred_or_async = false;  // the tag carries `defer` or `async`
    std::size_t element_begin = 0, element_end = std::string_view::npos;
};
std::vector<ModuleScriptRef> module_script_refs(std::string_view html);

// Two or more `<link rel="stylesheet" href>` tags of local sheets, with
// nothing but blanks between them: from the first tag's "<" to past the last
// one's ">", and the hrefs in order. A tag with any other attribute (a media
// query, a title) ends a run and is in none.
struct StylesheetRun {
    std::size_t begin = 0, end = 0;
    std::vector<std::string> hrefs;
};
std::vector<StylesheetRun> stylesheet_runs(std::string_view html);

// Every regular file under `root`, all folders, nothing left out. With
// bundlers, a page whose sheets all stand in its head gets its bundled
// scripts and sheets written into it instead, so that it arrives in one
// piece: each run of sheets as a <style> where the run stood, a script of the
// head at the end of the head, after the sheets, each script's hash added to
// the page's own. A script of the head then runs before the body is read; one
// of the body stays where it stood as text and runs only once the markup
// before it has been drawn, after the whole page has been read. Either way
// not when a deferred module would: the page's modules start on the document
// once it has been read, whether or not DOMContentLoaded is still to come. A
// page with a sheet outside its head, or one whose text could end its element
// early, loads its bundles as files; only those files are in the table.
Result<BuiltAssetTable> build_asset_table(const std::filesystem::path& root, const AssetBuildOptions& options = {});

}  // namespace velmora
