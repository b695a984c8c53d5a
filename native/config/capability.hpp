#pragma once
// The page capability of the window "main": which of the shell's own
// operations (window, event, dialog, deep link, file access, opener) a page may
// call. The application's own commands are outside it and need no grant.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/result.hpp"

namespace velmora {

// Where the calling page came from: the embedded assets, or anywhere else.
enum class PageOrigin { Local, Remote };

struct PageCapability {
    std::string identifier;
    std::vector<std::string> windows;  // window labels the grant follows
    bool local_pages_only = true;
    std::vector<std::string> permissions;  // entry ids, in document order
    // Resolved: every granted shell command and the entry that grants it.
    std::map<std::string, std::string, std::less<>> granted;
};

// The shell's operations grouped by the permission entry that names them;
// also lists commands no entry of ours grants, so a refusal names them.
struct PermissionSet {
    std::string_view id;
    std::vector<std::string_view> commands;
};
const std::vector<PermissionSet>& shell_permission_sets();

// The capability of "main", resolved from its eleven permission entries.
PageCapability main_window_capability();

// Whether a shell command may run for a page in `window` from `origin`.
Result<void> check_shell_call(const PageCapability& capability, std::string_view window, PageOrigin origin,
                              std::string_view command);

}  // namespace velmora
