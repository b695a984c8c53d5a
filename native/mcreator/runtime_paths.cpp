/*
 * Builds the runtime root from "APPDATA" on each call, without creating the folder or checking
 * that it exists.
 */
#include "native/mcreator/runtime_paths.hpp"

#include <cstdlib>

namespace velmora {

std::optional<std::filesystem::path> runtime_root() {
    const char* appdata = std::getenv("APPDATA");
    if (!appdata) return std::nullopt;
    return std::filesystem::path(appdata) / ".velMoraAI/minecraft";
}

}  // namespace velmora
