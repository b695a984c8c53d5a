// The back end's folders stand in one order, bottom first: a file includes
// from its own folder and the folders before it only, so no two folders
// include each other. And every call into the system is made behind
// native/platform/: no other folder includes the system's own headers.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {
namespace fs = std::filesystem;

constexpr std::array<std::string_view, 11> kFolderOrder{
    "common",     // helpers that need nothing of the system: results, JSON, text, tasks
    "config",     // the compiled configuration: the embedded bundle, the page's capability
    "platform",   // every call into the system and the window system
    "net",        // HTTP and URLs on libcurl
    "app",        // the shared state and what it holds, the built-in settings, the command types
    "cloud",      // the service: the session, the chat, credits
    "mcreator",   // the mod engine: its process, its protocol, its runtimes
    "workspace",  // the project folders, the game run
    "backup",     // cloud backups of a workspace
    "texture",    // generated textures and palettes
    "shell",      // start-up and the wiring: the command table, the page's calls
};

// Headers of the system and the window system (a name, or the folder it is
// in). The libraries the back end is written against (libcurl, libarchive,
// libpng, ...) are not among them.
constexpr std::array<std::string_view, 33> kSystemHeaders{
    "unistd.h", "fcntl.h",  "dlfcn.h", "pthread.h", "signal.h", "spawn.h",    "poll.h",      "dirent.h", "termios.h",
    "pwd.h",    "grp.h",    "netdb.h", "sched.h",   "syslog.h", "malloc.h",   "semaphore.h", "elf.h",    "link.h",
    "sys/",     "arpa/",    "net/",    "netinet/",  "linux/",   "gtk/",       "gdk/",        "glib",     "gio/",
    "webkit",   "libsoup/", "EGL/",    "X11/",      "wayland-", "libsecret/",
};

struct Include {
    std::string file;  // relative to the source root
    int line;
    std::string header;  // as written between the quotes or brackets
    bool quoted;
};

const fs::path kRoot = VELMORA_SOURCE_DIR_FOR_TESTS;

// Every #include of every source file under native/. The build-time programs
// (native/*/tools/) run on the build machine, link none of the back end and
// are left out.
std::vector<Include> native_includes() {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / "native")) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".hpp" && ext != ".h") continue;
        const std::string file = entry.path().lexically_relative(kRoot).generic_string();
        if (file.find("/tools/") != std::string::npos) continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch m;
            if (std::regex_search(text, m, directive)) found.push_back({file, line, m[2], m[1] == "\""});
        }
    }
    std::ranges::sort(found, {}, [](const Include& i) { return std::pair(i.file, i.line); });
    return found;
}

// "native/app/app.hpp" -> "app"; empty for a file straight under native/.
std::string folder_of(std::string_view path) {
    if (!path.starts_with("native/")) return {};
    path.remove_prefix(7);
    auto slash = path.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

int rank_of(std::string_view folder) {
    auto it = std::ranges::find(kFolderOrder, folder);
    return it == kFolderOrder.end() ? -1 : static_cast<int>(it - kFolderOrder.begin());
}

TEST(Layers, EveryFolderHasItsPlaceInTheOrder) {
    ASSERT_TRUE(fs::is_directory(kRoot / "native")) << kRoot;
    for (const auto& entry : fs::directory_iterator(kRoot / "native")) {
        if (!entry.is_directory()) continue;
        EXPECT_NE(rank_of(entry.path().filename().string()), -1)
            << "native/" << entry.path().filename().string() << " is in no place of the folder order";
    }
}

TEST(Layers, AFileIncludesOnlyFromItsOwnFolderAndTheFoldersBelow) {
    const auto includes = native_includes();
    ASSERT_GT(includes.size(), 500u);  // the tree was read
    for (const auto& inc : includes) {
        if (!inc.quoted || !inc.header.starts_with("native/")) continue;
        const std::string from = folder_of(inc.file), to = folder_of(inc.header);
        EXPECT_LE(rank_of(to), rank_of(from)) << inc.file << ":" << inc.line << " includes " << inc.header << ": native/" << to
                                              << " stands above native/" << from << " in the folder order";
    }
}

TEST(Layers, OnlyThePlatformIncludesTheSystemsHeaders) {
    for (const auto& inc : native_includes()) {
        if (folder_of(inc.file) == "platform") continue;
        for (auto system : kSystemHeaders)
            EXPECT_FALSE(inc.header.starts_with(system)) << inc.file << ":" << inc.line << " includes <" << inc.header
                                                         << ">: calls into the system are made behind native/platform/";
    }
}

}  // namespace
}  // namespace velmora
