#pragma once
// The page's two notes kept in each workspace: the editor's card layout and
// the records of AI-made textures. Stored and returned as the page's exact
// text; the back end never parses them.
#include <string>

#include "native/common/result.hpp"

namespace velmora {

Result<std::string> load_elements_layout(const std::string& folder);
Result<void> save_elements_layout(const std::string& folder, const std::string& layout);
Result<std::string> load_ai_texture_records(const std::string& folder);
Result<void> save_ai_texture_records(const std::string& folder, const std::string& records);

}  // namespace velmora
