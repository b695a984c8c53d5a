// The page's calls against the back end's table: every command the page's
// scripts invoke by name is a row, every key they send is one the row
// declares, of a kind the row reads, and a call whose whole argument object
// is written out sends every key the row requires. A row's keys can thus
// change only with the page's calls, and the table needs no copy of itself.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "native/shell/dispatch.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// What a value written in the page's source is, as far as its text tells.
enum class Shape { Unknown, Text, Number, Boolean, Null, Object, Array };

struct SentKey {
    std::string key;
    Shape shape;
};

// One `invoke('name', args)` of the page. `keys` are the keys the source
// shows; `complete` when they are all it sends.
struct PageCall {
    std::string where;
    std::string command;
    std::vector<SentKey> keys;
    bool complete = true;
};

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Index just past the string literal that starts at `i`.
std::size_t skip_string(std::string_view text, std::size_t i) {
    const char quote = text[i++];
    while (i < text.size() && text[i] != quote) i += text[i] == '\\' ? 2 : 1;
    return i + 1;
}

// The top-level expressions between text[open] (a bracket) and its match,
// split at commas; `end` is set past the match.
std::vector<std::string> split_list(std::string_view text, std::size_t open, std::size_t& end) {
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    for (std::size_t i = open + 1; i < text.size();) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`') {
            const std::size_t next = skip_string(text, i);
            current.append(text.substr(i, next - i));
            i = next;
            continue;
        }
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') {
            if (depth == 0) {
                if (current.find_first_not_of(" \t\r\n") != std::string::npos) parts.push_back(current);
                end = i + 1;
                return parts;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
        ++i;
    }
    end = text.size();
    return parts;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

Shape shape_of(const std::string& value) {
    if (value.empty()) return Shape::Unknown;
    if (value.front() == '\'' || value.front() == '"' || value.front() == '`')
        return skip_string(value, 0) == value.size() ? Shape::Text : Shape::Unknown;
    if (value.starts_with("JSON.stringify(")) return Shape::Text;
    if (value.front() == '{') return Shape::Object;
    if (value.front() == '[') return Shape::Array;
    if (value == "true" || value == "false") return Shape::Boolean;
    if (value == "null") return Shape::Null;
    if (value.find_first_not_of("0123456789.-") == std::string::npos) return Shape::Number;
    return Shape::Unknown;
}

// The keys of the object literal `{...}` written at `object`.
void read_object(const std::string& object, PageCall& call) {
    std::size_t end = 0;
    for (const auto& raw : split_list(object, 0, end)) {
        const std::string entry = trimmed(raw);
        if (entry.starts_with("...")) {
            call.complete = false;
            continue;
        }
        std::size_t i = 0;
        std::string key;
        if (entry[0] == '\'' || entry[0] == '"') {
            i = skip_string(entry, 0);
            key = entry.substr(1, i - 2);
        } else {
            while (i < entry.size() && is_name_char(entry[i])) ++i;
            key = entry.substr(0, i);
        }
        const std::string rest = trimmed(std::string_view(entry).substr(i));
        if (key.empty() || (!rest.empty() && rest[0] != ':')) {
            // A computed key or a method: nothing to read from the text.
            call.complete = false;
            continue;
        }
        call.keys.push_back({key, rest.empty() ? Shape::Unknown : shape_of(trimmed(rest.substr(1)))});
    }
}

// What `args` (the call's second argument) sends, as far as the text shows.
void read_args(const std::string& args, PageCall& call) {
    if (args.starts_with("{")) return read_object(args, call);
    // The project session's helper: the session's modid, its folder when it
    // has one, then the extra object's keys.
    const auto helper = args.find("sessionArgs(");
    if (helper != std::string::npos && (helper == 0 || args[helper - 1] == '.')) {
        std::size_t end = 0;
        auto parts = split_list(args, helper + std::string_view("sessionArgs").size(), end);
        if (end == args.size()) {
            call.keys.push_back({"modid", Shape::Text});
            call.keys.push_back({"folder", Shape::Text});
            if (parts.size() == 2 && trimmed(parts[1]).starts_with("{")) return read_object(trimmed(parts[1]), call);
            if (parts.size() == 1) return;
        }
    }
    call.complete = false;  // a value built elsewhere
}

// Every `invoke('name'` or `invoke('name', args)` in `text`.
void find_calls(const std::string& text, const std::string& file, std::vector<PageCall>& calls) {
    const std::string_view marker = "invoke(";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        if (at > 0 && is_name_char(text[at - 1])) continue;
        std::size_t end = 0;
        auto parts = split_list(text, at + marker.size() - 1, end);
        if (parts.empty()) continue;
        const std::string name = trimmed(parts[0]);
        if (name.size() < 2 || name.front() != '\'' || skip_string(name, 0) != name.size()) continue;
        PageCall call{file + ":" + std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n')),
                      name.substr(1, name.size() - 2),
                      {},
                      true};
        if (parts.size() > 2) call.complete = false;
        if (parts.size() >= 2) read_args(trimmed(parts[1]), call);
        calls.push_back(std::move(call));
    }
}

std::vector<PageCall> page_calls(const fs::path& root) {
    std::vector<PageCall> calls;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".js" && ext != ".html")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        find_calls(text.str(), fs::relative(entry.path(), root).string(), calls);
    }
    return calls;
}

bool reads(ArgKind kind, Shape shape) {
    switch (shape) {
        case Shape::Unknown: return true;
        case Shape::Null: return kind != ArgKind::Text && kind != ArgKind::List;
        case Shape::Text:
            return kind == ArgKind::Text || kind == ArgKind::OptionalText || kind == ArgKind::Json ||
                   kind == ArgKind::OptionalJson;
        case Shape::Number: return kind == ArgKind::OptionalNumber || kind == ArgKind::Json || kind == ArgKind::OptionalJson;
        case Shape::Array: return kind == ArgKind::List || kind == ArgKind::Json || kind == ArgKind::OptionalJson;
        case Shape::Boolean:
        case Shape::Object: return kind == ArgKind::Json || kind == ArgKind::OptionalJson;
    }
    return false;
}

bool is_required(ArgKind kind) { return kind == ArgKind::Text || kind == ArgKind::Json || kind == ArgKind::List; }

// The faults of `calls` against `table`, one line each.
std::vector<std::string> mismatches(const std::vector<PageCall>& calls, std::span<const CommandRow> table) {
    std::map<std::string_view, const CommandRow*> rows;
    for (const auto& row : table) rows[row.name] = &row;
    std::vector<std::string> faults;
    for (const auto& call : calls) {
        auto found = rows.find(call.command);
        if (found == rows.end()) {
            faults.push_back(call.where + ": `" + call.command + "` is no command");
            continue;
        }
        const CommandRow& row = *found->second;
        for (const auto& sent : call.keys) {
            auto declared = std::ranges::find(row.args, sent.key, &ArgSpec::key);
            if (declared == row.args.end())
                faults.push_back(call.where + ": `" + call.command + "` declares no key `" + sent.key + "`");
            else if (!reads(declared->kind, sent.shape))
                faults.push_back(call.where + ": `" + call.command + "` reads `" + sent.key + "` as another kind");
        }
        if (!call.complete) continue;
        for (const auto& declared : row.args)
            if (is_required(declared.kind) && std::ranges::find(call.keys, declared.key, &SentKey::key) == call.keys.end())
                faults.push_back(call.where + ": `" + call.command + "` is sent without `" + std::string(declared.key) + "`");
    }
    return faults;
}

TEST(PageInvokes, EveryCallTheScriptsMakeMatchesItsRow) {
    const auto calls = page_calls(fs::path(VELMORA_SOURCE_DIR_FOR_TESTS) / "src");
    // The scanner reads the page as it is written: if it stopped seeing the
    // calls, the check below would pass on nothing.
    std::set<std::string> commands;
    std::size_t keyed = 0;
    for (const auto& call : calls) {
        commands.insert(call.command);
        if (!call.keys.empty()) ++keyed;
    }
    EXPECT_GE(commands.size(), 55u);
    EXPECT_GE(keyed, 50u);
    EXPECT_THAT(mismatches(calls, command_table()), ::testing::IsEmpty());
}

// The scanner and the check on small pages, so that each fault it must find
// is seen found.
TEST(PageInvokes, FindsEachKindOfFault) {
    const std::vector<CommandRow> table = {
        {"get_element",
         CommandKind::Async,
         {{"modid", ArgKind::Text}, {"name", ArgKind::Text}, {"folder", ArgKind::OptionalText}},
         nullptr},
        {"texture_search", CommandKind::Async, {{"category", ArgKind::Text}, {"limit", ArgKind::OptionalNumber}}, nullptr},
        {"texture_recolor", CommandKind::Async, {{"token", ArgKind::Text}, {"colors", ArgKind::List}}, nullptr},
        {"set_settings", CommandKind::Sync, {{"settings", ArgKind::Json}}, nullptr},
        {"list_projects", CommandKind::Async, {}, nullptr},
    };
    struct Case {
        const char* source;
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        {"await invoke('get_element', sessionArgs(session, { name: element.name }));", {}},
        {"invoke('get_element', sessionArgs(session, { nmae: element.name }));",
         {"p.js:1: `get_element` declares no key `nmae`", "p.js:1: `get_element` is sent without `name`"}},
        {"forms.invoke('get_element', { modid, nmae })",
         {"p.js:1: `get_element` declares no key `nmae`", "p.js:1: `get_element` is sent without `name`"}},
        {"invoke('get_element', { modid: 'a', name: 'b' }) // folder is optional", {}},
        {"x = await deps.invoke('get_elements', request);", {"p.js:1: `get_elements` is no command"}},
        {"invoke('texture_search', { category: 'block', limit: '8' })",
         {"p.js:1: `texture_search` reads `limit` as another kind"}},
        {"invoke('texture_search', { category: 'block', limit: 8 })", {}},
        {"invoke('texture_search', { ...request, limit: 8 })", {}},
        {"invoke('texture_recolor', { token, colors: { a: 1 } })", {"p.js:1: `texture_recolor` reads `colors` as another kind"}},
        {"invoke('texture_recolor', { token: [1], colors: [] })", {"p.js:1: `texture_recolor` reads `token` as another kind"}},
        {"invoke('set_settings', { settings: { ...appSettings } })", {}},
        {"invoke('set_settings')", {"p.js:1: `set_settings` is sent without `settings`"}},
        {"page.invoke('list_projects').then(() => f(', x'))", {}},
        {"shell.core.invoke(cmd, args); invoke(name)", {}},
        {"\n\ninvoke('list_projects', { folder: `a${b}` })", {"p.js:3: `list_projects` declares no key `folder`"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<PageCall> calls;
        find_calls(c.source, "p.js", calls);
        EXPECT_EQ(mismatches(calls, table), c.faults);
    }
}

}  // namespace
}  // namespace velmora
