#pragma once
// The user's settings ("settings.json" in the application's data folder) and
// the set-up state ("setup.json" in the runtime root). Both are pretty JSON:
// two-space indentation, sorted keys, no final line break.
#include <filesystem>
#include <string>

#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/app/app.hpp"

namespace velmora {

inline constexpr std::size_t kMaxSettingsBytes = 65536;

// The stored files' form. The error is the JSON library's text.
Result<std::string> pretty_json(const json& value);

Result<std::filesystem::path> settings_path(const App& app);

Result<json> get_settings(const App& app);
Result<void> set_settings(const App& app, const json& settings);

bool is_setup_completed();
Result<void> mark_setup_completed(const json& options);
Result<void> open_appdata_folder(const App& app);

// At start: remove what writes of either file left behind when the program
// was killed in the middle of one.
void remove_settings_leftovers(const App& app);

}  // namespace velmora
