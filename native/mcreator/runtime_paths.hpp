#pragma once
// Where the engine bridge keeps its files: the runtime root ".velMoraAI/minecraft"
// in the folder "APPDATA" names, computed at the moment of use.
#include <filesystem>
#include <optional>

namespace velmora {

// Absent when "APPDATA" is not set.
std::optional<std::filesystem::path> runtime_root();

}  // namespace velmora
