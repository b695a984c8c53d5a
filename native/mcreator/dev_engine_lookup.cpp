// The development lookup, on its own so that only a build that looks
// (VELMORA_DEV_ENGINE_LOOKUP) links it into the program.
#include <string>

#include "native/common/file_checks.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/mcreator/java_probes.hpp"

namespace velmora {
namespace fs = std::filesystem;

// Returns the folder that holds MCreator-master, not that folder itself; the parent of
// `dev_source_dir` is tried before any folder above the executable.
BridgeResult<fs::path> locate_repo_root_from(const fs::path& dev_source_dir, const std::optional<fs::path>& executable) {
    const char* tag = "locate_repo_root";
    fs::path parent = dev_source_dir.has_parent_path() ? dev_source_dir.parent_path() : dev_source_dir;
    // An empty `dev_source_dir` leaves `parent` empty, and the test would then look in the working
    // directory.
    if (!dev_source_dir.empty() && is_dir(parent / "MCreator-master")) {
        bridge_log(tag, "Found via development source folder: " + parent.string());
        return parent;
    }
    if (executable) {
        bridge_log(tag, "Trying current_exe: " + executable->string());
        fs::path folder = executable->parent_path();
        // Level 0 is the executable's own folder, so at most five are tested: /r/a/b/app gives
        // /r/a/b, /r/a, /r, then /.
        for (int level = 0; level <= 4 && !folder.empty(); ++level) {
            bridge_log(tag, "  level " + std::to_string(level) + ": " + folder.string());
            if (is_dir(folder / "MCreator-master")) {
                bridge_log(tag, "Found via exe path: " + folder.string());
                return folder;
            }
            // A root is its own parent, so without this stop it would be tested again until the
            // levels ran out.
            if (!folder.has_parent_path() || folder.parent_path() == folder) break;
            folder = folder.parent_path();
        }
    }
    bridge_log(tag, "FAILED - MCreator-master folder not found");
    return bridge_fail(BridgeError::classpath("backend engine folder not found"));
}

}  // namespace velmora
