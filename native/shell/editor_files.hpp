#pragma once
// The page's two notes kept in each workspace: the editor's card layout and
// the records of AI-made textures. Stored and returned as the page's exact
// text; the back end never parses them.
#include <cstddef>
#include <string>

#include "native/common/result.hpp"

namespace velmora {

// Neither file is saved or read past this. The page writes a few dozen bytes
// per element or texture, under a megabyte for a project of 10,000; a file
// far past that is not the page's, and reading it whole on the main thread
// would stall the window.
inline constexpr std::size_t kMaxEditorFileBytes = 32u << 20;

Result<std::string> load_elements_layout(const std::string& folder);
Result<void> save_elements_layout(const std::string& folder, const std::string& layout);
Result<std::string> load_ai_texture_records(const std::string& folder);
Result<void> save_ai_texture_records(const std::string& folder, const std::string& records);

}  // namespace velmora
