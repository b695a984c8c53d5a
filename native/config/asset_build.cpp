#include "native/config/asset_build.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>

#include "native/common/encoding.hpp"
#include "native/config/asset_hash.hpp"

namespace velmora {
namespace fs = std::filesystem;

std::string script_hash_source(std::string_view text) {
    std::string normalised;
    normalised.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        normalised.push_back(text[i]);
    }
    return "'sha256-" + base64_encode(sha256(normalised)) + "'";
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::size_t find_ci(std::string_view haystack, std::string_view needle, std::size_t from) {
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < needle.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(haystack[i + k])) == needle[k];
        if (same) return i;
    }
    return std::string_view::npos;
}

// Copy `html` from `i` up to and including the next `end` marker.
std::size_t copy_through(std::string_view html, std::size_t i, std::string_view end, std::string& out) {
    std::size_t stop = html.find(end, i);
    stop = stop == std::string_view::npos ? html.size() : stop + end.size();
    out.append(html.substr(i, stop - i));
    return stop;
}

}  // namespace

NormalizedHtml normalize_html(std::string_view html) {
    NormalizedHtml result;
    std::string& out = result.text;
    out.reserve(html.size() + 64);
    std::size_t i = 0;
    const std::size_t n = html.size();
    while (i < n) {
        if (html[i] != '<') {
            out.push_back(html[i++]);
            continue;
        }
        if (html.substr(i).starts_with("<!--")) {
            i = copy_through(html, i, "-->", out);
            continue;
        }
        if (i + 1 < n && (html[i + 1] == '!' || html[i + 1] == '?' || html[i + 1] == '/')) {
            i = copy_through(html, i, ">", out);
            continue;
        }
        if (i + 1 >= n || !std::isalpha(static_cast<unsigned char>(html[i + 1]))) {
            out.push_back(html[i++]);
            continue;
        }
        // A start tag: copy it, giving bare attributes an empty value.
        std::size_t j = i + 1;
        while (j < n && (std::isalnum(static_cast<unsigned char>(html[j])) || html[j] == '-')) ++j;
        const std::string tag = lower(html.substr(i + 1, j - i - 1));
        out.append(html.substr(i, j - i));
        bool self_closing = false, has_src = false, closed = false;
        while (j < n) {
            while (j < n && is_space(html[j])) out.push_back(html[j++]);
            if (j >= n) break;
            if (html[j] == '>') {
                out.push_back(html[j++]);
                closed = true;
                break;
            }
            if (html[j] == '/') {
                out.push_back(html[j++]);
                if (j < n && html[j] == '>') self_closing = true;
                continue;
            }
            std::size_t name_start = j;
            while (j < n && !is_space(html[j]) && html[j] != '/' && html[j] != '>' && html[j] != '=') ++j;
            if (j == name_start) {  // a stray "=": keep it as text
                out.push_back(html[j++]);
                continue;
            }
            std::string_view name = html.substr(name_start, j - name_start);
            if (lower(name) == "src") has_src = true;
            out.append(name);
            std::size_t after_name = j;
            while (j < n && is_space(html[j])) ++j;
            if (j < n && html[j] == '=') {
                out.append(html.substr(after_name, j - after_name));
                out.push_back(html[j++]);
                while (j < n && is_space(html[j])) out.push_back(html[j++]);
                if (j < n && (html[j] == '"' || html[j] == '\'')) {
                    char quote = html[j];
                    std::size_t close = html.find(quote, j + 1);
                    close = close == std::string_view::npos ? n : close + 1;
                    out.append(html.substr(j, close - j));
                    j = close;
                } else {
                    std::size_t start = j;
                    while (j < n && !is_space(html[j]) && html[j] != '>') ++j;
                    out.append(html.substr(start, j - start));
                }
            } else {
                out.append("=\"\"");
                j = after_name;  // the blanks after the name are copied by the loop
            }
        }
        i = j;
        if (!closed || self_closing || (tag != "script" && tag != "style")) continue;
        // Raw text up to the closing tag; inline code gets a hash source.
        std::size_t end = find_ci(html, "</" + tag, i);
        if (end == std::string_view::npos) end = n;
        std::string_view body = html.substr(i, end - i);
        out.append(body);
        i = end;
        if (tag == "script" && !has_src && !body.empty()) result.script_hashes.push_back(script_hash_source(body));
        if (tag == "style" && !body.empty()) result.style_hashes.push_back(script_hash_source(body));
    }
    return result;
}

Result<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys) {
    PerfectHash hash;
    const std::size_t n = keys.size();
    if (n == 0) return hash;
    const std::size_t bucket_count = n;
    std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
    std::vector<std::uint64_t> key_hashes(n);
    for (std::size_t k = 0; k < n; ++k) {
        key_hashes[k] = asset_hash::fnv1a(keys[k]);
        buckets[asset_hash::bucket_of(key_hashes[k], bucket_count)].push_back(static_cast<std::uint32_t>(k));
    }
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    hash.seeds.assign(bucket_count, 0);
    constexpr std::uint32_t kNoKey = 0xffffffffu;
    hash.slots.assign(n, kNoKey);
    std::vector<std::uint64_t> taken;
    for (std::size_t b : order) {
        const auto& members = buckets[b];
        if (members.empty()) break;
        bool placed = false;
        for (std::uint32_t seed = 0; seed < 10'000'000 && !placed; ++seed) {
            taken.clear();
            bool ok = true;
            for (std::uint32_t k : members) {
                std::uint64_t slot = asset_hash::slot_of(key_hashes[k], seed, n);
                if (hash.slots[slot] != kNoKey || std::ranges::find(taken, slot) != taken.end()) {
                    ok = false;
                    break;
                }
                taken.push_back(slot);
            }
            if (!ok) continue;
            for (std::size_t m = 0; m < members.size(); ++m) hash.slots[taken[m]] = members[m];
            hash.seeds[b] = seed;
            placed = true;
        }
        if (!placed) return fail_text("no perfect hash seed found for " + keys[members.front()]);
    }
    // Slots no key took still point at a valid record; the key compare rejects them.
    for (auto& slot : hash.slots)
        if (slot == kNoKey) slot = 0;
    return hash;
}

void BuiltAssetTable::finish() {
    blob.clear();
    records_.clear();
    module_page_records_.clear();
    auto append = [this](const std::vector<BuiltAsset>& from, std::vector<AssetRecord>& records) {
        for (const auto& asset : from) {
            records.push_back({asset.key, blob.size(), asset.compressed.size(), asset.original_size});
            blob.insert(blob.end(), asset.compressed.begin(), asset.compressed.end());
        }
    };
    append(assets, records_);
    append(module_pages, module_page_records_);
    script_views_.assign(script_hashes.begin(), script_hashes.end());
    page_script_views_.clear();
    page_style_views_.clear();
    page_views_.clear();
    for (const auto& page : pages) {
        page_script_views_.emplace_back(page.scripts.begin(), page.scripts.end());
        page_style_views_.emplace_back(page.styles.begin(), page.styles.end());
    }
    for (std::size_t p = 0; p < pages.size(); ++p)
        page_views_.push_back({pages[p].key, page_script_views_[p], page_style_views_[p]});
    view_ = AssetTableView{records_, hash.seeds, hash.slots, blob.data(), script_views_, page_views_, module_page_records_};
}

namespace {

Result<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail_text("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Result<std::string> compress(std::string_view bytes, int quality) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return fail_text("brotli compression failed");
    out.resize(size);
    return out;
}

// "/a/b/../c.js" -> "/a/c.js"; empty when it climbs out of the root.
std::string resolve_key(std::string_view page_key, std::string_view src) {
    std::string joined =
        src.starts_with('/') ? std::string(src) : std::string(page_key.substr(0, page_key.rfind('/') + 1)) + std::string(src);
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string key;
    for (const auto& part : parts) key += "/" + part;
    return key;
}

std::string bundle_name(std::string_view name) {
    std::string out(name);
    if (out.ends_with(".js")) out.resize(out.size() - 3);
    return out + ".bundle.js";
}

// "/docs/index.html" -> "/docs/index.bundle.css"; a page's later runs of
// style sheets get "index.2.bundle.css" and so on.
std::string style_bundle_name(std::string_view page_key, std::size_t run) {
    std::string out(page_key.substr(0, page_key.rfind('.')));
    if (run > 0) out += "." + std::to_string(run + 1);
    return out + ".bundle.css";
}

// One attribute of a start tag: its name in lower case, its value (empty when
// it has none), where its name starts and where it ends, both in the tag.
struct TagAttribute {
    std::string name;
    std::string_view value;
    std::size_t start = 0, end = 0;
};

// The attributes of `tag` (from "<name" up to, not including, its ">"), as
// `name="value"`, `name='value'`, `name=value` or a bare `name`.
std::vector<TagAttribute> tag_attributes(std::string_view tag) {
    std::vector<TagAttribute> attributes;
    std::size_t i = 1;
    while (i < tag.size() && !is_space(tag[i]) && tag[i] != '/') ++i;  // the tag's own name
    while (i < tag.size()) {
        while (i < tag.size() && (is_space(tag[i]) || tag[i] == '/')) ++i;
        if (i >= tag.size()) break;
        TagAttribute attribute;
        attribute.start = i;
        while (i < tag.size() && !is_space(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
        attribute.name = lower(tag.substr(attribute.start, i - attribute.start));
        attribute.end = i;
        std::size_t j = i;
        while (j < tag.size() && is_space(tag[j])) ++j;
        if (j < tag.size() && tag[j] == '=') {
            ++j;
            while (j < tag.size() && is_space(tag[j])) ++j;
            std::size_t value_start = j, value_end;
            if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
                value_start = j + 1;
                value_end = tag.find(tag[j], value_start);
                if (value_end == std::string_view::npos) value_end = tag.size();
                j = std::min(value_end + 1, tag.size());
            } else {
                while (j < tag.size() && !is_space(tag[j])) ++j;
                value_end = j;
            }
            attribute.value = tag.substr(value_start, value_end - value_start);
            attribute.end = i = j;
        }
        if (!attribute.name.empty()) attributes.push_back(std::move(attribute));
        else ++i;
    }
    return attributes;
}

// A reference the build can follow into the web root: no scheme, query or
// fragment, not protocol-relative.
bool is_local_reference(std::string_view ref) {
    return !ref.empty() && ref.find_first_of(":?#") == std::string_view::npos && !ref.starts_with("//");
}

// Where the page's "</head>" begins ("</header>" is not it); npos when it
// has none.
std::size_t head_end_tag(std::string_view html) {
    for (std::size_t at = find_ci(html, "</head", 0); at != std::string_view::npos; at = find_ci(html, "</head", at + 1)) {
        const std::size_t next = at + 6;
        if (next < html.size() && (html[next] == '>' || is_space(html[next]))) return at;
    }
    return std::string_view::npos;
}

// The script that runs a body script kept as text in the element `id`: read
// as script where it stands, its text alone (290 KB) would hold the first
// frame back about as long as running it does. It runs the text as an inline
// script of its own, which the policy allows by that text's hash: at once
// where the reader has already let the page be drawn (it may, before a long
// script), else as soon as the first paint is reported, or after 100 ms where
// none comes (a view not shown draws nothing). A paint entry, not a frame
// callback: a test's paused clock stops those, and the page would never start.
std::string body_script_starter(const std::string& id) {
    return "(()=>{const run=()=>{const t=document.getElementById(\"" + id +
           "\");if(!t)return;const s=document.createElement(\"script\");s.text=t.text;t.remove();"
           "document.body.append(s)};if(performance.getEntriesByType(\"paint\").length)return run();"
           "new PerformanceObserver((l,o)=>{o.disconnect();run()}).observe({type:\"paint\"});"
           "setTimeout(run,100)})();";
}

}  // namespace

std::vector<ModuleScriptRef> module_script_refs(std::string_view html) {
    std::vector<ModuleScriptRef> refs;
    std::size_t at = 0;
    while ((at = find_ci(html, "<script", at)) != std::string_view::npos) {
        std::size_t end = html.find('>', at);
        if (end == std::string_view::npos) break;
        std::string_view tag = html.substr(at, end - at);
        bool is_module = false, deferred_or_async = false;
        std::size_t type_start = 0, type_end = 0;
        std::optional<ModuleScriptRef> src;
        for (const TagAttribute& attribute : tag_attributes(tag)) {
            if (attribute.name == "defer" || attribute.name == "async") deferred_or_async = true;
            if (attribute.name == "type") {
                is_module = lower(attribute.value) == "module";
                type_start = attribute.start;
                type_end = attribute.end;
            }
            if (attribute.name == "src")
                src = ModuleScriptRef{std::string(attribute.value), at + std::size_t(attribute.value.data() - tag.data())};
        }
        if (is_module && src) {
            src->type_offset = at + type_start;
            src->type_size = type_end - type_start;
            src->deferred_or_async = deferred_or_async;
            src->element_begin = at;
            if (std::size_t close = find_ci(html, "</script", end); close != std::string_view::npos)
                if (std::size_t close_end = html.find('>', close); close_end != std::string_view::npos)
                    src->element_end = close_end + 1;
            refs.push_back(std::move(*src));
        }
        at = end;
    }
    return refs;
}

std::vector<StylesheetRun> stylesheet_runs(std::string_view html) {
    std::vector<StylesheetRun> runs;
    std::optional<StylesheetRun> run;
    auto close_run = [&] {
        if (run && run->hrefs.size() > 1) runs.push_back(std::move(*run));
        run.reset();
    };
    std::size_t at = 0;
    while ((at = find_ci(html, "<link", at)) != std::string_view::npos) {
        const std::size_t end = html.find('>', at);
        if (end == std::string_view::npos) break;
        std::string_view tag = html.substr(at, end - at);
        if (tag.size() > 5 && !is_space(tag[5]) && tag[5] != '/') {  // "<linkx": another element
            at = end;
            continue;
        }
        // Only a plain local style sheet: a media query, a title or any other
        // attribute gives the sheet a meaning of its own.
        std::optional<std::string> href;
        bool stylesheet = false, plain = true;
        for (const TagAttribute& attribute : tag_attributes(tag)) {
            if (attribute.name == "rel") stylesheet = lower(attribute.value) == "stylesheet";
            else if (attribute.name == "href") href = std::string(attribute.value);
            else plain = false;
        }
        const bool joins = stylesheet && plain && href && is_local_reference(*href);
        // Nothing but blanks since the run's last tag.
        const bool adjacent =
            run && std::all_of(html.begin() + std::ptrdiff_t(run->end), html.begin() + std::ptrdiff_t(at), is_space);
        if (!joins || !adjacent) close_run();
        if (joins) {
            if (!run) run = StylesheetRun{at, 0, {}};
            run->hrefs.push_back(std::move(*href));
            run->end = end + 1;
        }
        at = end;
    }
    close_run();
    return runs;
}

Result<BuiltAssetTable> build_asset_table(const fs::path& root, const AssetBuildOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return fail_text("web root is not a folder: " + root.string());
    std::vector<std::pair<std::string, fs::path>> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        files.emplace_back("/" + fs::relative(it->path(), root).generic_string(), it->path());
    }
    if (ec) return fail_text("cannot list " + root.string() + ": " + ec.message());
    std::ranges::sort(files);

    BuiltAssetTable table;
    std::vector<std::pair<std::string, std::string>> contents;  // key -> bytes as served
    std::map<std::string, std::string> bundles;                 // bundle key -> text
    std::set<std::string> shipped_files;                        // the bundles a page loads as files
    auto file_named = [&files](const std::string& key) {
        return std::ranges::find(files, key, &std::pair<std::string, fs::path>::first);
    };
    // The file a page's reference names, as its key and path; none past the
    // root or not there.
    auto referenced_file = [&](const std::string& page_key, const std::string& ref) -> const std::pair<std::string, fs::path>* {
        auto file = file_named(resolve_key(page_key, ref));
        return file == files.end() ? nullptr : &*file;
    };
    for (const auto& [key, path] : files) {
        std::string bytes = VELMORA_TRY(read_file(path));
        if (key.ends_with(".html")) {
            NormalizedHtml page = normalize_html(bytes);
            table.pages.push_back({key, std::move(page.script_hashes), std::move(page.style_hashes)});
            bytes = std::move(page.text);
            // Changes to the page as shipped, each where it stands in `bytes`.
            struct Edit {
                std::size_t at, size;
                std::string text;
            };
            std::vector<Edit> edits;
            // The same page with its bundles written into it, while it can be.
            const std::size_t head_end = head_end_tag(bytes);
            bool write_in = head_end != std::string::npos;
            std::vector<Edit> written_in;
            std::string head_scripts;
            std::vector<std::string> written_scripts, written_styles, bundle_keys;
            if (options.bundle_modules) {
                for (const ModuleScriptRef& ref : module_script_refs(bytes)) {
                    const auto* file = is_local_reference(ref.src) ? referenced_file(key, ref.src) : nullptr;
                    if (!file) continue;
                    const std::string& entry = file->first;
                    const std::string bundle_key = bundle_name(entry);
                    if (file_named(bundle_key) != files.end())
                        return fail_text(bundle_key + " is the name of the bundle of " + entry + " and cannot be a file");
                    if (!bundles.contains(bundle_key)) {
                        auto text = options.bundle_modules(entry, file->second);
                        if (!text) return fail_text("bundling " + entry + " for " + key + ": " + text.error());
                        // One character past Latin-1 makes the web view keep
                        // the whole bundle as 16-bit text, which it compiles
                        // measurably slower at every start: strings are
                        // escaped by the bundler, regular expressions are not.
                        if (auto wide = std::ranges::find_if(*text, [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
                            wide != text->end()) {
                            const std::size_t at = std::size_t(wide - text->begin());
                            const std::size_t from = at < 40 ? 0 : at - 40;
                            return fail_text("the bundle of " + entry + " holds text that is not ASCII, near \"" +
                                             text->substr(from, at + 8 - from) + "\": write it as an escape (\\u2026)");
                        }
                        bundles.emplace(bundle_key, std::move(*text));
                    }
                    const std::string& text = bundles.at(bundle_key);
                    // A script of the head goes to its end, after the sheets.
                    // One of the body stays where it stands, as text, and is
                    // run once the markup before it has been drawn (see
                    // body_script_starter).
                    const bool in_body = head_end != std::string::npos && ref.element_begin > head_end;
                    write_in = write_in && ref.element_end != std::string::npos && (ref.element_end <= head_end || in_body) &&
                               find_ci(text, "</script", 0) == std::string::npos && text.find("<!--") == std::string::npos;
                    written_scripts.push_back(script_hash_source(text));
                    if (in_body) {
                        const std::string id = "velmora-script-" + std::to_string(written_scripts.size() - 1);
                        const std::string start = body_script_starter(id);
                        written_in.push_back({ref.element_begin, ref.element_end - ref.element_begin,
                                              "<script type=\"text/plain\" id=\"" + id + "\">" + text + "</script><script>" +
                                                  start + "</script>"});
                        written_scripts.push_back(script_hash_source(start));
                    } else {
                        written_in.push_back({ref.element_begin, ref.element_end - ref.element_begin, ""});
                        head_scripts += "<script>" + text + "</script>";
                    }
                    bundle_keys.push_back(bundle_key);
                    // The bundle imports nothing, so it goes in as a classic
                    // script: a module would take the web view's module
                    // loader, which a new web process sets up at each start,
                    // for one file. Where it is not written in, it runs
                    // when the module would have run.
                    edits.push_back({ref.offset, ref.src.size(), bundle_name(ref.src)});
                    Edit retype{ref.type_offset, ref.type_size, "defer"};
                    if (ref.deferred_or_async) {  // the attribute goes, with the space before it
                        retype.text.clear();
                        while (retype.at > 0 && is_space(bytes[retype.at - 1])) --retype.at, ++retype.size;
                    }
                    edits.push_back(std::move(retype));
                }
            }
            if (options.bundle_styles) {
                // Each run of style sheets becomes one sheet, where the run's
                // first tag stood: the cascade keeps its order, and the page
                // waits on one request instead of one per sheet.
                const auto runs = stylesheet_runs(bytes);
                for (std::size_t r = 0; r < runs.size(); ++r) {
                    std::vector<fs::path> sheets;
                    for (const std::string& href : runs[r].hrefs) {
                        const auto* file = referenced_file(key, href);
                        if (!file) break;
                        sheets.push_back(file->second);
                    }
                    if (sheets.size() != runs[r].hrefs.size()) continue;  // a sheet the page misses stays missed
                    const std::string bundle_key = style_bundle_name(key, r);
                    if (file_named(bundle_key) != files.end())
                        return fail_text(bundle_key + " is the name of the style sheets of " + key + " and cannot be a file");
                    auto text = options.bundle_styles(bundle_key, sheets);
                    if (!text) return fail_text("bundling the style sheets of " + key + ": " + text.error());
                    write_in = write_in && runs[r].end <= head_end && find_ci(*text, "</style", 0) == std::string::npos;
                    written_in.push_back({runs[r].begin, runs[r].end - runs[r].begin, "<style>" + *text + "</style>"});
                    written_styles.push_back(script_hash_source(*text));
                    bundle_keys.push_back(bundle_key);
                    bundles.emplace(bundle_key, std::move(*text));
                    edits.push_back({runs[r].begin, runs[r].end - runs[r].begin,
                                     "<link rel=\"stylesheet\" href=\"" + bundle_key.substr(bundle_key.rfind('/') + 1) + "\">"});
                }
            }
            if (!edits.empty() && write_in) {
                written_in.push_back({head_end, 0, std::move(head_scripts)});
                edits = std::move(written_in);
                BuiltPage& page = table.pages.back();
                page.scripts.insert(page.scripts.end(), written_scripts.begin(), written_scripts.end());
                // A hash in the page's style sources turns off its other
                // inline styles; the sheets need one only where the page
                // already has hashes.
                if (!page.styles.empty()) page.styles.insert(page.styles.end(), written_styles.begin(), written_styles.end());
            } else {
                shipped_files.insert(bundle_keys.begin(), bundle_keys.end());
            }
            if (!edits.empty()) {
                // From the back, so that the earlier offsets stay valid.
                std::ranges::stable_sort(edits, std::greater{}, &Edit::at);
                std::string shipped = bytes;
                for (const Edit& edit : edits) shipped.replace(edit.at, edit.size, edit.text);
                std::string compressed = VELMORA_TRY(compress(bytes, options.brotli_quality));
                table.module_pages.push_back({key, std::move(compressed), bytes.size()});
                bytes = std::move(shipped);
            }
        }
        contents.emplace_back(key, std::move(bytes));
    }
    for (auto& [key, text] : bundles)
        if (shipped_files.contains(key)) contents.emplace_back(key, std::move(text));
    std::ranges::sort(contents);

    std::vector<std::string> keys;
    for (auto& [key, bytes] : contents) {
        if (key.ends_with(".js")) table.script_hashes.push_back(script_hash_source(bytes));
        std::string compressed = VELMORA_TRY(compress(bytes, options.brotli_quality));
        table.assets.push_back({key, std::move(compressed), bytes.size()});
        keys.push_back(key);
    }
    table.hash = VELMORA_TRY(build_perfect_hash(keys));
    table.finish();
    return table;
}

}  // namespace velmora
