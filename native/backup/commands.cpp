// Command rows of this subsystem: cloud backups of the open workspace.
#include <string>

#include "native/common/json_nesting.hpp"
#include "native/backup/backup_archive.hpp"
#include "native/backup/backup_restore.hpp"
#include "native/backup/backup_transfer.hpp"
#include "native/cloud/api_client.hpp"
#include "native/common/pools.hpp"
#include "native/shell/app_state.hpp"
#include "native/shell/command_table.hpp"
#include "native/workspace/mod_workspace.hpp"

namespace velmora {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

// The body of a successful reply as JSON (any value); none when it cannot
// be read or is not JSON.
std::optional<json> read_json_body(http::Response& reply) {
    auto body = reply.read_all();
    if (!body || !json_nesting_within(*body)) return std::nullopt;
    json value = json::parse(*body, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

Result<json> backup_create(const App& app, const std::string& folder) {
    auto workspace = VELMORA_TRY(is_mod_workspace(folder));
    auto built = run_blocking([&] { return build_backup_archive(workspace); });
    if (!built) return fail_text("spawn: " + built.error());
    BackupArchive archive = VELMORA_TRY(std::move(*built));
    if (!app.state) return fail_text("state not found");

    const std::uint64_t size = archive.bytes.size();
    std::string path = "/v1/cloud/backup?project=" + archive.project_id + "&modid=" + archive.modid;
    auto reply = VELMORA_TRY(send_backup_request({app, "PUT", path, "application/zstd", std::move(archive.bytes)}));
    if (!is_success(reply.status())) return fail_text(api_error_message(std::move(reply)));
    if (!read_json_body(reply)) return fail_text("the backup reply could not be read");
    return json{{"files", archive.files},
                {"modid", archive.modid},
                {"project_id", archive.project_id},
                {"size_bytes", size},
                {"sounds_transcoded", archive.sounds_transcoded}};
}

Result<json> backup_list(const App& app) {
    if (!app.state) return fail_text("state not found");
    auto reply = VELMORA_TRY(send_backup_request({app, "GET", "/v1/cloud/backups", "application/json", std::nullopt}));
    if (!is_success(reply.status())) return fail_text(api_error_message(std::move(reply)));
    auto list = read_json_body(reply);
    if (!list) return fail_text("the backup list could not be read");
    return std::move(*list);
}

Result<json> backup_delete(const App& app, const std::string& project_id) {
    if (!is_backup_project_id(project_id)) return fail_text("unknown backup");
    if (!app.state) return fail_text("state not found");
    auto reply = VELMORA_TRY(
        send_backup_request({app, "DELETE", "/v1/cloud/backup?project=" + project_id, "application/json", std::nullopt}));
    if (!is_success(reply.status())) return fail_text(api_error_message(std::move(reply)));
    return json{{"deleted", true}, {"project_id", project_id}};
}

// The whole body, refusing one longer than `limit` as soon as it is: the
// reading stops there, whatever the service would still send.
Result<std::string> download_capped(http::Response& reply, std::uint64_t limit) {
    constexpr std::string_view kTooLarge = "the backup is larger than expected";
    if (auto declared = reply.content_length(); declared && *declared > limit) return fail_text(std::string(kTooLarge));
    std::string body;
    bool over = false;
    auto ended = reply.for_each_chunk([&](std::string_view chunk) {
        if (chunk.size() > limit - body.size()) {
            over = true;
            return false;
        }
        body.append(chunk);
        return true;
    });
    if (over) return fail_text(std::string(kTooLarge));
    if (!ended || !*ended) return fail_text("the backup could not be downloaded");
    return body;
}

Result<json> backup_restore(const App& app, const std::string& folder, const std::string& project_id) {
    if (!is_backup_project_id(project_id)) return fail_text("unknown backup");
    auto workspace = VELMORA_TRY(is_mod_workspace(folder));
    if (!app.state) return fail_text("state not found");
    auto reply = VELMORA_TRY(
        send_backup_request({app, "GET", "/v1/cloud/backup?project=" + project_id, "application/json", std::nullopt}));
    if (!is_success(reply.status())) return fail_text(api_error_message(std::move(reply)));
    std::string body = VELMORA_TRY(download_capped(reply, app.config.backup.download_limit));

    RestoreOptions options;
    options.temp_root = app.config.backup.temp_root;
    auto restored = run_blocking([&] { return unpack_backup_archive(body, workspace, project_id, options); });
    if (!restored) return fail_text("spawn: " + restored.error());
    BackupRestoreResult result = VELMORA_TRY(std::move(*restored));
    return json(result);
}

}  // namespace

std::vector<CommandRow> backup_commands() {
    return {
        {"cloud_backup_create", CommandKind::Async, {{"folder", ArgKind::Text}},
         [](App& app, const CommandArgs& args) { return to_reply(backup_create(app, args.text("folder"))); }},
        {"cloud_backup_list", CommandKind::Async, {},
         [](App& app, const CommandArgs&) { return to_reply(backup_list(app)); }},
        {"cloud_backup_delete", CommandKind::Async, {{"projectId", ArgKind::Text}},
         [](App& app, const CommandArgs& args) { return to_reply(backup_delete(app, args.text("projectId"))); }},
        {"cloud_backup_restore", CommandKind::Async, {{"folder", ArgKind::Text}, {"projectId", ArgKind::Text}},
         [](App& app, const CommandArgs& args) {
             return to_reply(backup_restore(app, args.text("folder"), args.text("projectId")));
         }},
    };
}

}  // namespace velmora
