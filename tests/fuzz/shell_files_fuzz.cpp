// libFuzzer target over the readers of the files the program keeps for
// itself, with whatever bytes a damaged disk, another program or a user
// left in them: the settings, the set-up state, and a workspace's card
// layout and texture records. Each read answers with a value or its clear
// error, and what it hands the page can be written for it as the host does.
//
// Input: a selector byte (which file), then the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "native/common/json_nesting.hpp"
#include "native/common/unicode_text.hpp"
#include "native/app/app_data.hpp"
#include "native/shell/editor_files.hpp"
#include "native/shell/settings.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;
namespace fs = std::filesystem;

namespace {

// The reply as a host writes it for the page: a reader's error can quote the
// file's bytes (the JSON reader's "last read" may end inside a character), so
// an error is written with the same replacement of malformed bytes as a value.
std::string as_host_writes(const Result<json>& value) {
    const ordered_json reply =
        value ? ordered_json{{"ok", true}, {"value", *value}} : ordered_json{{"error", value.error()}, {"ok", false}};
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

// What the text says as a JSON value, when it is one (and reading it is safe).
json parsed(std::string_view text) {
    if (!is_valid_utf8(text) || !json_nesting_within(text)) return json::value_t::discarded;
    return json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path appdata = [] {
        fs::path dir = velmora::fuzz::scratch() / "appdata";
        fs::create_directories(dir);
        ::setenv("APPDATA", dir.c_str(), 1);
        return dir;
    }();
    static const fs::path workspace = [] {
        fs::path dir = velmora::fuzz::scratch() / "workspace";
        fs::create_directories(dir);
        velmora::fuzz::write_file(dir / "demo.mcreator", "{}");
        return dir;
    }();
    static App app;
    velmora::fuzz::Bytes in(data, size);
    const std::uint8_t which = in.byte() % 4;
    const std::string_view text = in.rest();
    const json value = parsed(text);

    switch (which) {
        case 0: {
            auto path = settings_path(app);
            require(path.has_value(), "the settings have a place");
            fs::create_directories(path->parent_path());
            velmora::fuzz::write_file(*path, text);
            auto read = get_settings(app);
            (void)as_host_writes(read);
            if (read) {
                require(read->is_object(), "the settings read are an object");
                if (!value.is_discarded())
                    require(*read == (value.is_object() ? value : json::object()), "the settings are read as stored");
            } else {
                require(read.error().starts_with("Failed to read settings: "), "a failed read says what failed", read.error());
                require(value.is_discarded() || !json_nesting_within(text), "a JSON text of settings is read", read.error());
            }
            break;
        }
        case 1: {
            auto root = runtime_root();
            require(root.has_value(), "the set-up state has a place");
            fs::create_directories(*root);
            velmora::fuzz::write_file(*root / "setup.json", text);
            const bool completed = is_setup_completed();
            const bool says_so = value.is_object() && value.contains("completed") && value["completed"] == true;
            // Past the nesting limit only this side's reading is unsafe.
            if (json_nesting_within(text))
                require(completed == says_so, "the set-up is completed exactly when its state says so");
            break;
        }
        default: {
            const bool layout = which == 2;
            velmora::fuzz::write_file(workspace / (layout ? "elements-layout.json" : "ai-texture-records.json"), text);
            auto read = layout ? load_elements_layout(workspace.string()) : load_ai_texture_records(workspace.string());
            if (is_valid_utf8(text)) {
                require(read && *read == text, "an editor file is read as stored", read ? "" : read.error());
            } else {
                require(!read &&
                            read.error() == std::string(layout ? "Failed to read layout: " : "Failed to read texture records: ") +
                                                "stream did not contain valid UTF-8",
                        "an editor file that is not UTF-8 is refused for that");
            }
            (void)as_host_writes(read ? Result<json>(json(*read)) : Result<json>(std::unexpected(read.error())));
            break;
        }
    }
    return 0;
}
