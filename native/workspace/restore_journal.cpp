#include "native/workspace/restore_journal.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "native/common/encoding.hpp"
#include "native/common/file_checks.hpp"
#include "native/common/json.hpp"
#include "native/common/json_nesting.hpp"
#include "native/common/pools.hpp"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Far above any journal a restore writes (a few dozen steps), far below what
// would hold up a command that finds one.
constexpr std::uintmax_t kJournalReadLimit = 1 << 20;
constexpr std::size_t kJournalStepLimit = 10000;

fs::file_type type_of(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type();
}
bool exists_no_follow(const fs::path& path) {
    auto type = type_of(path);
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

void log_line(const std::string& text) { std::fprintf(stderr, "[restore] %s\n", text.c_str()); }

// Paths are kept as the bytes they are (a workspace's file names need not be
// valid text).
std::string path_text(const fs::path& path) {
    const std::string& bytes = path.native();
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<fs::path> path_from(const json& value) {
    if (!value.is_string()) return std::nullopt;
    auto bytes = base64_decode(value.get_ref<const std::string&>());
    if (!bytes) return std::nullopt;
    return fs::path(std::string(bytes->begin(), bytes->end()));
}

// A path below the workspace made of plain names only: a journal is read from
// the workspace, which may come from anywhere, and must not lead out of it.
bool plain_relative(const fs::path& path) {
    if (path.empty() || !path.is_relative()) return false;
    for (const auto& part : path) {
        const std::string& name = part.native();
        if (name.empty() || name == "." || name == "..") return false;
    }
    return true;
}

bool in_staging(const fs::path& path, const fs::path& staging) { return *path.begin() == staging; }

// No folder on the way to `relative` is a link: a rename through one would
// move something outside the workspace. (The last name may be one; a rename
// moves the link itself.)
bool reached_without_links(const fs::path& workspace, const fs::path& relative) {
    fs::path at = workspace;
    fs::path parent = relative.parent_path();
    for (const auto& part : parent) {
        at /= part;
        if (type_of(at) == fs::file_type::symlink) return false;
    }
    return true;
}

Result<std::string> read_small_file(const fs::path& path, std::uintmax_t limit) {
    std::error_code ec;
    if (type_of(path) != fs::file_type::regular) return fail_text("it is not a file");
    auto size = fs::file_size(path, ec);
    if (ec) return fail_text(ec.message());
    if (size > limit) return fail_text("it is larger than any journal a restore writes");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail_text("it cannot be opened");
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size)) return fail_text("it cannot be read");
    return text;
}

// The unpacking folder, only when it is a dead restore's for this workspace:
// its lock is free and the file in it names the workspace.
void remove_unpacked_if_ours(const fs::path& unpacked, const fs::path& workspace) {
    if (unpacked.empty() || !unpacked.is_absolute() || !unpacked.filename().native().starts_with(kRestoreUnpackPrefix)) return;
    auto lock = platform::FolderLock::acquire(unpacked, false);
    if (!lock || !*lock || !(*lock)->names(unpacked)) return;
    auto named = read_small_file(unpacked / kRestoreUnpackWorkspaceFile, kJournalReadLimit);
    if (!named || fs::path(*named) != workspace) return;
    std::error_code ec;
    fs::remove_all(unpacked, ec);
}

struct Settled {
    SwapPlan plan;
    SwapOutcome outcome;
};

// A swap undone needs its journal no more, and must lose it first: a staging
// folder cut short in its removal would read as renames made. A swap made
// reads as made whatever is removed of its staging folder, so its journal
// goes last, and a start still finds the replaced parts to remove.
void remove_settled(const fs::path& workspace, const Settled& settled) {
    std::error_code ec;
    const fs::path journal = workspace / kRestoreJournalFile;
    if (settled.outcome == SwapOutcome::RolledBack) fs::remove(journal, ec);
    fs::remove_all(workspace / settled.plan.staging, ec);
    if (ec) log_line("the staging folder of a restore could not be removed: " + ec.message());
    remove_unpacked_if_ours(settled.plan.unpacked, workspace);
    if (!ec) fs::remove(journal, ec);
}

// What the staging folders of restores left without a journal naming them
// (a killed write of the journal itself is cleaned by the next one). Only under the workspace's lock: no restore of it is
// running. A staging folder that still holds replaced parts is kept: only an
// older program leaves one (its message named the folder).
void sweep_workspace(const fs::path& workspace) {
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(workspace, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        std::error_code type_ec;
        auto type = it->symlink_status(type_ec).type();
        if (name.starts_with(kRestoreStagingPrefix) && type == fs::file_type::directory) {
            std::error_code empty_ec;
            fs::path old = it->path() / "old";
            if (is_real_dir(old) && !fs::is_empty(old, empty_ec)) {
                log_line("kept " + it->path().string() + ": it holds replaced files");
                continue;
            }
            leftovers.push_back(it->path());
        }
    }
    for (const auto& path : leftovers) fs::remove_all(path, ec);
}

// Settle the journal of `workspace`, whose lock the caller holds; the plan
// and how it settled when there was one, so that its folders can be removed.
Result<std::optional<Settled>> settle_journal(const fs::path& workspace) {
    const fs::path journal = workspace / kRestoreJournalFile;
    if (!exists_no_follow(journal)) return std::optional<Settled>();
    auto text = read_small_file(journal, kJournalReadLimit);
    auto plan = text ? parse_swap_plan(*text) : Result<SwapPlan>(std::unexpected(text.error()));
    if (!plan) return fail_text("restore: the journal of an interrupted restore cannot be read: " + plan.error());
    const SwapOutcome outcome = settle_swap(workspace, *plan);
    if (outcome == SwapOutcome::Stuck)
        return fail_text("restore: an interrupted restore could not be undone; the replaced files are kept in " +
                         (workspace / plan->staging / "old").string());
    return std::optional<Settled>(Settled{std::move(*plan), outcome});
}

}  // namespace

std::string swap_plan_text(const SwapPlan& plan) {
    json steps = json::array();
    for (const auto& step : plan.steps) {
        if (step.kind == SwapStep::Kind::Move)
            steps.push_back({{"move", path_text(step.from)}, {"to", path_text(step.to)}, {"change", step.change}});
        else steps.push_back({{"folder", path_text(step.from)}, {"change", step.change}});
    }
    return json{{"staging", path_text(plan.staging)}, {"unpacked", path_text(plan.unpacked)}, {"steps", steps}}.dump();
}

Result<SwapPlan> parse_swap_plan(std::string_view text) {
    if (!json_nesting_within(text)) return fail_text("it is not a journal");
    json value = json::parse(text, nullptr, false);
    if (!value.is_object() || !value.contains("steps") || !value["steps"].is_array()) return fail_text("it is not a journal");
    SwapPlan plan;
    auto staging = path_from(value.value("staging", json()));
    auto unpacked = path_from(value.value("unpacked", json()));
    if (!staging || !unpacked) return fail_text("it is not a journal");
    plan.staging = std::move(*staging);
    plan.unpacked = std::move(*unpacked);
    if (!plain_relative(plan.staging) || std::distance(plan.staging.begin(), plan.staging.end()) != 1 ||
        !plan.staging.native().starts_with(kRestoreStagingPrefix))
        return fail_text("its staging folder is not a restore's");
    const json& steps = value["steps"];
    if (steps.size() > kJournalStepLimit) return fail_text("it holds more steps than a restore makes");
    for (const auto& item : steps) {
        if (!item.is_object()) return fail_text("a step is not a step");
        SwapStep step;
        if (item.contains("move")) {
            auto from = path_from(item["move"]);
            auto to = path_from(item.value("to", json()));
            if (!from || !to) return fail_text("a step is not a step");
            step.from = std::move(*from);
            step.to = std::move(*to);
            // Each rename is between the workspace and the staging folder.
            if (!plain_relative(step.from) || !plain_relative(step.to) ||
                in_staging(step.from, plan.staging) == in_staging(step.to, plan.staging))
                return fail_text("a step leaves the workspace's parts");
        } else {
            auto folder = path_from(item.value("folder", json()));
            if (!folder || !plain_relative(*folder)) return fail_text("a step is not a step");
            step.kind = SwapStep::Kind::MakeFolder;
            step.from = std::move(*folder);
        }
        if (item.contains("change") && item["change"].is_string()) step.change = item["change"];
        plan.steps.push_back(std::move(step));
    }
    return plan;
}

SwapOutcome settle_swap(const fs::path& workspace, const SwapPlan& plan) {
    // The staging side of a rename tells whether it was made: a slot for a
    // replaced part appears only by its rename, and a staged part leaves only
    // by its own. (The workspace side may hold the old part still, or
    // something made there since.)
    auto made = [&](const SwapStep& step) {
        if (step.kind == SwapStep::Kind::MakeFolder) return is_real_dir(workspace / step.from);
        if (in_staging(step.from, plan.staging)) return !exists_no_follow(workspace / step.from);
        return exists_no_follow(workspace / step.to);
    };
    // The last step puts the backup project id in: once it is made, the
    // restore stands whole.
    if (!plan.steps.empty() && plan.steps.back().kind == SwapStep::Kind::Move && made(plan.steps.back()))
        return SwapOutcome::Complete;
    bool complete = true;
    for (auto it = plan.steps.rbegin(); it != plan.steps.rend(); ++it) {
        if (!made(*it)) continue;
        std::error_code ec;
        if (!reached_without_links(workspace, it->from) ||
            (it->kind == SwapStep::Kind::Move && !reached_without_links(workspace, it->to))) {
            complete = false;
            continue;
        }
        const fs::path from = workspace / it->from;
        if (it->kind == SwapStep::Kind::MakeFolder) {
            // A folder that something was put in since is left standing; no
            // replaced part is in it.
            if (fs::is_empty(from, ec) && !ec) fs::remove(from, ec);
            if (ec) complete = false;
            continue;
        }
        const fs::path to = workspace / it->to;
        if (!exists_no_follow(to)) continue;  // a swapped-in part that is gone since: nothing to put back
        if (exists_no_follow(from)) {
            // Something took the replaced part's name since: neither is
            // given up.
            complete = false;
            continue;
        }
        fs::rename(to, from, ec);
        if (ec) complete = false;
    }
    return complete ? SwapOutcome::RolledBack : SwapOutcome::Stuck;
}

Result<platform::FolderLock> lock_workspace_for_restore(const fs::path& workspace) {
    auto lock = platform::FolderLock::acquire(workspace, true);
    if (!lock) return fail_text("restore: " + lock.error());
    if (!*lock) return fail_text("restore: the workspace could not be locked");
    auto settled = VELMORA_TRY(settle_journal(workspace));
    if (settled) remove_settled(workspace, *settled);
    sweep_workspace(workspace);
    return std::move(**lock);
}

void finish_interrupted_restore(const fs::path& named, bool now) {
    if (!exists_no_follow(named / kRestoreJournalFile)) return;
    // The restore named its unpacking folder's workspace by the canonical path.
    std::error_code canonical_ec;
    const fs::path workspace = fs::canonical(named, canonical_ec);
    if (canonical_ec) return;
    auto lock = platform::FolderLock::acquire(workspace, false);
    if (!lock) {
        log_line("the workspace " + workspace.string() + " could not be locked: " + lock.error());
        return;
    }
    if (!*lock) return;  // a restore of it is running, or being finished
    auto settled = settle_journal(workspace);
    if (!settled) {
        log_line(settled.error());
        return;
    }
    if (!*settled) return;
    auto held = std::make_shared<platform::FolderLock>(std::move(**lock));
    auto remove = [held, workspace, done = std::move(**settled)] {
        remove_settled(workspace, done);
        sweep_workspace(workspace);
    };
    if (now) {
        remove();
        return;
    }
    // Removing a full copy of the replaced parts can take seconds; the
    // command need not wait for it. The journal goes last, under the lock.
    boost::asio::post(blocking_pool(), std::move(remove));
}

void recover_interrupted_restores(const fs::path& temp_root) {
    std::error_code ec;
    const fs::path root = temp_root.empty() ? fs::temp_directory_path(ec) : temp_root;
    if (ec) return;
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->path().filename().native().starts_with(kRestoreUnpackPrefix) &&
            it->symlink_status(type_ec).type() == fs::file_type::directory)
            candidates.push_back(it->path());
    }
    for (const auto& folder : candidates) {
        auto lock = platform::FolderLock::acquire(folder, false);
        if (!lock || !*lock || !(*lock)->names(folder)) continue;  // running, or gone
        if (auto named = read_small_file(folder / kRestoreUnpackWorkspaceFile, kJournalReadLimit)) {
            const fs::path workspace(*named);
            if (workspace.is_absolute() && is_real_dir(workspace)) {
                if (auto held = platform::FolderLock::acquire(workspace, false); held && *held) {
                    auto settled = settle_journal(workspace);
                    if (!settled) log_line(settled.error());
                    if (settled && *settled) remove_settled(workspace, **settled);
                    if (settled) sweep_workspace(workspace);
                }
            }
        }
        std::error_code remove_ec;
        fs::remove_all(folder, remove_ec);
    }
}

}  // namespace velmora
