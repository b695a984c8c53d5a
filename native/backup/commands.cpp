// Command rows of this subsystem: cloud backups of the open workspace.
#include <string>

#include "native/common/co_try.hpp"
#include "native/common/http_status.hpp"
#include "native/common/json_nesting.hpp"
#include "native/backup/backup_archive.hpp"
#include "native/backup/backup_restore.hpp"
#include "native/backup/backup_transfer.hpp"
#include "native/cloud/api_client.hpp"
#include "native/app/app_state.hpp"
#include "native/app/command_table.hpp"
#include "native/workspace/mod_workspace.hpp"

namespace velmora {
namespace {

// The body of a successful reply as JSON (any value); none when it cannot
// be read or is not JSON.
Task<std::optional<json>> read_json_body(http::Response& reply) {
    auto reading = reply.read_all_async();
    auto body = co_await std::move(reading);
    // The nesting check runs on the raw text, so a reply nested too deeply never reaches the
    // parser.
    if (!body || !json_nesting_within(*body)) co_return std::nullopt;
    // With exceptions turned off, bad JSON comes back as a discarded value; a literal null is
    // valid JSON and is returned as an answer.
    json value = json::parse(*body, nullptr, false);
    if (value.is_discarded()) co_return std::nullopt;
    co_return value;
}

Task<std::string> failure_text(http::Response reply) {
    auto explaining = api_error_message_async(std::move(reply));
    co_return co_await std::move(explaining);
}

// The reply to a backup request that the service took; otherwise the
// service's own account of why it did not.
Task<Result<http::Response>> send_backup(BackupRequest request) {
    VELMORA_CO_TRY(reply, send_backup_request(std::move(request)));
    if (!http::is_success(reply.status())) {
        // Explaining the failure consumes the reply, so this branch can return only the text.
        auto explaining = failure_text(std::move(reply));
        auto text = co_await std::move(explaining);
        co_return fail_text(std::move(text));
    }
    co_return std::move(reply);
}

// Packs the workspace first and uploads the result, so a folder that is no workspace or an archive
// that cannot be built ends the command before anything is sent. The figures returned come from
// the local archive, not from the service's answer.
Task<Result<json>> backup_create(const App& app, std::string folder) {
    VELMORA_CO_TRY_NOW(workspace, is_mod_workspace(folder));
    auto build = [workspace] { return build_backup_archive(workspace); };
    // The build runs through co_blocking with its own copy of the workspace. The result has two
    // layers: the outer error means the job itself did not run through, the inner one is the
    // builder's own and is passed on unchanged.
    auto building = co_blocking(std::move(build));
    auto built = co_await std::move(building);
    if (!built) co_return fail_text("spawn: " + built.error());
    if (!*built) co_return std::unexpected(built->error());
    BackupArchive archive = std::move(**built);
    if (!app.state) co_return fail_text("state not found");

    // Taken before the upload moves the bytes out of the archive; read afterwards, the size would
    // no longer be reliable.
    const std::uint64_t size = archive.bytes.size();
    std::string path = "/v1/cloud/backup?project=" + archive.project_id + "&modid=" + archive.modid;
    VELMORA_CO_TRY(reply, send_backup({app, "PUT", path, "application/zstd", std::move(archive.bytes)}));
    auto reading = read_json_body(reply);
    auto answer = co_await std::move(reading);
    // The answer's content is not used, but a success status with an unreadable body still counts
    // as a failed backup.
    if (!answer) co_return fail_text("the backup reply could not be read");
    co_return json{{"files", archive.files},
                   {"modid", archive.modid},
                   {"project_id", archive.project_id},
                   {"size_bytes", size},
                   {"sounds_transcoded", archive.sounds_transcoded}};
}

Task<Result<json>> backup_list(const App& app) {
    // Sending a request dereferences app.state, so a missing state has to be caught before it.
    if (!app.state) co_return fail_text("state not found");
    VELMORA_CO_TRY(reply, send_backup({app, "GET", "/v1/cloud/backups", "application/json", std::nullopt}));
    auto reading = read_json_body(reply);
    auto list = co_await std::move(reading);
    if (!list) co_return fail_text("the backup list could not be read");
    co_return std::move(*list);
}

Task<Result<json>> backup_delete(const App& app, std::string project_id) {
    // The id goes straight into the query string, so it is checked before the path is built.
    if (!is_backup_project_id(project_id)) co_return fail_text("unknown backup");
    if (!app.state) co_return fail_text("state not found");
    VELMORA_CO_TRY(reply,
                   send_backup({app, "DELETE", "/v1/cloud/backup?project=" + project_id, "application/json", std::nullopt}));
    // The success status alone decides the outcome; the reply's body is not read.
    co_return json{{"deleted", true}, {"project_id", project_id}};
}

// The whole body, refusing one longer than `limit` as soon as it is: the
// reading stops there, whatever the service would still send.
Task<Result<std::string>> download_capped(http::Response& reply, std::uint64_t limit) {
    const std::string too_large = "the backup is larger than expected";
    // A declared length over the limit is refused before any of the body is read. The length may
    // be absent, so the loop counts the bytes as well.
    if (auto declared = reply.content_length(); declared && *declared > limit) co_return fail_text(too_large);
    std::string body;
    while (true) {
        auto reading = reply.next_chunk_async();
        auto chunk = co_await std::move(reading);
        if (!chunk) co_return fail_text("the backup could not be downloaded");
        if (chunk->kind == http::ChunkKind::End) co_return body;
        // Chunks that are neither data nor the end carry nothing for the body and are skipped.
        if (chunk->kind != http::ChunkKind::Data) continue;
        // The body never exceeds the limit, so the subtraction cannot wrap, and no sum can
        // overflow. With a limit of 100 and 90 bytes held, a chunk of 10 is appended and one of 11
        // is refused before it is stored.
        if (chunk->bytes.size() > limit - body.size()) co_return fail_text(too_large);
        body.append(chunk->bytes);
    }
}

// Checks the id, the folder and the state before the download, then holds the whole archive in
// memory before unpacking starts. A download that fails or grows too large therefore never touches
// the workspace.
Task<Result<json>> backup_restore(const App& app, std::string folder, std::string project_id) {
    if (!is_backup_project_id(project_id)) co_return fail_text("unknown backup");
    VELMORA_CO_TRY_NOW(workspace, is_mod_workspace(folder));
    if (!app.state) co_return fail_text("state not found");
    VELMORA_CO_TRY(reply, send_backup({app, "GET", "/v1/cloud/backup?project=" + project_id, "application/json", std::nullopt}));
    VELMORA_CO_TRY(body, download_capped(reply, app.config.backup.download_limit));

    RestoreOptions options;
    options.temp_root = app.config.backup.temp_root;
    // The closure owns the body and its own copies of the other values, so the job depends on no
    // local of this coroutine.
    auto unpack = [body = std::move(body), workspace, project_id, options] {
        return unpack_backup_archive(body, workspace, project_id, options);
    };
    auto unpacking = co_blocking(std::move(unpack));
    auto restored = co_await std::move(unpacking);
    if (!restored) co_return fail_text("spawn: " + restored.error());
    if (!*restored) co_return std::unexpected(restored->error());
    co_return json(**restored);
}

// Takes the task by value, which keeps it alive in this frame until it finishes, and turns success
// and error alike into a command reply.
Task<CommandReply> backup_reply(Task<Result<json>> work) {
    auto result = co_await std::move(work);
    co_return to_reply(std::move(result));
}

}  // namespace

std::vector<CommandRow> backup_commands() {
    using enum CommandKind;
    // The handlers pass text arguments into by-value string parameters, so each coroutine keeps
    // its own copy after the handler returns. The app is passed by reference and must outlive the
    // running commands.
    return {
        command("cloud_backup_create", Async,
                [](App& app, Args<Text<"folder">> args) { return backup_reply(backup_create(app, args["folder"_key])); }),
        command("cloud_backup_list", Async, [](App& app, Args<>) { return backup_reply(backup_list(app)); }),
        command("cloud_backup_delete", Async,
                [](App& app, Args<Text<"projectId">> args) { return backup_reply(backup_delete(app, args["projectId"_key])); }),
        command("cloud_backup_restore", Async,
                [](App& app, Args<Text<"folder">, Text<"projectId">> args) {
                    return backup_reply(backup_restore(app, args["folder"_key], args["projectId"_key]));
                }),
    };
}

}  // namespace velmora
