#include <gmock/gmock.h>
#include <httplib.h>

#include <cstdio>

#include "native/app/app_state.hpp"
#include "tests/native/backup/backup_fixture.hpp"
#include "tests/native/support/child_program.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::read_file;
using ::testing::StartsWith;
using testing::TempDir;
using testing::write_file;

const std::string kAssets = "src/main/resources/assets/";

// The app signed in against a stand-in service that keeps its backups in a
// folder of the test's own.
struct BackupService {
    // Members are built in this order, the folder before the service that is started with its
    // path. Destruction runs backwards: the app goes while the service is still up, and the folder
    // goes last.
    TempDir data;
    testing::StandinService service{{"--data-dir", data.path().string()}};
    testing::TestApp t;
    App& app = t.app;

    BackupService() {
        app.config.api_base = service.base_url();
        app.config.site_base = service.base_url();
        app.config.cloud.account_read_timeout = std::chrono::milliseconds(5000);
        app.config.backup.read_timeout = std::chrono::milliseconds(5000);
    }

    // A session as a completed sign-in leaves it.
    void sign_in(bool with_refresh_token = true) {
        json tokens = post("/__auth/issue");
        auto auth = app.state->auth.lock();
        (*auth)->access_token = tokens["access_token"].get<std::string>();
        // The refresh token goes into both the session state and the credential store. With false
        // just the access token is set, which leaves nothing to refresh with after a 401.
        if (with_refresh_token) {
            (*auth)->refresh_token = tokens["refresh_token"].get<std::string>();
            t.credentials->put("refresh-token", tokens["refresh_token"].get<std::string>());
        }
    }
    std::string access_token() { return *(*app.state->auth.lock())->access_token; }

    // Throws when no response arrives, but does not look at the HTTP status. A body that is not
    // JSON gives a discarded value instead of an exception.
    json post(const std::string& path, const std::string& body = "{}") {
        httplib::Client c(service.base_url());
        auto res = c.Post(path.c_str(), body, "application/json");
        if (!res) throw std::runtime_error("control request failed: " + path);
        return json::parse(res->body, nullptr, false);
    }
    void script(const std::string& method, int status, const std::string& body) {
        post("/__backup/script", json{{"method", method}, {"status", status}, {"body", body}}.dump());
    }
    // The service's log of backup requests, oldest first. Control calls and token refreshes do not
    // show up in it, so its size can be compared with the number of attempts.
    json requests() {
        httplib::Client c(service.base_url());
        return json::parse(c.Get("/__backup/requests")->body);
    }
    fs::path stored(const std::string& project) { return data.path() / "backups" / (project + ".tar.zst"); }
};

// Runs cmd in a shell and returns its standard output without the newlines. The list is empty if
// the pipe cannot be opened. The exit status is dropped, so a failing pipeline shows as missing
// lines. A line over 2047 characters comes back in pieces.
std::vector<std::string> command_lines(const std::string& cmd) {
    std::vector<std::string> lines;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    char line[2048];
    while (p && std::fgets(line, sizeof line, p)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    if (p) ::pclose(p);
    return lines;
}

TEST(BackupCommands, CreateListRestoreDeleteEndToEnd) {
    BackupService s;
    s.sign_in();
    TempDir source, target;
    testing::make_workspace(source.path());
    const fs::path sound = source.path() / (kAssets + "demo_mod/sounds/theme.ogg");
    write_file(sound, testing::make_ogg(1, 44100, 15.0));
    // Guards the premise of the test: the sound has to be heavy enough for the backup to re-encode
    // it, which sounds_transcoded reports below.
    ASSERT_GT(fs::file_size(sound), 280000u);

    auto created = testing::invoke(s.app, "cloud_backup_create", {{"folder", source.path().string()}});
    ASSERT_TRUE(created) << created.error();
    const std::string id = (*created)["project_id"];
    EXPECT_EQ(read_file(source.path() / ".velmora_ai/cloud_id"), id);
    EXPECT_EQ((*created)["modid"], "demo_mod");
    // Nine files from make_workspace and the sound added above.
    EXPECT_EQ((*created)["files"], 10);
    EXPECT_EQ((*created)["sounds_transcoded"], 1);
    EXPECT_EQ((*created)["size_bytes"], fs::file_size(s.stored(id)));
    EXPECT_EQ(created->dump().substr(0, 9), R"({"files":)");

    // The uploaded archive, read by the command-line pair, in member order.
    auto listed = command_lines("zstd -dc '" + s.stored(id).string() + "' | tar -t");
    // Members are sorted by byte value: the dot comes before letters, and Ruby before blocks
    // because capital R (0x52) is below small b (0x62). The exact list also proves what stays out,
    // such as elements/notes.txt and build.gradle.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          ".velmora-licenses/ore.LICENSE.txt", "ai-texture-records.json", "demo.mcreator",
                          "elements/Ruby.mod.json", "elements/blocks/ore.mod.json", kAssets + "demo_mod/lang/en_us.json",
                          kAssets + "demo_mod/models/item/ruby.json", kAssets + "demo_mod/sounds/theme.ogg",
                          kAssets + "demo_mod/textures/block/ore.png", kAssets + "demo_mod/textures/item/ruby.png"}));

    auto list = testing::invoke(s.app, "cloud_backup_list");
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ((*list)["backups"].size(), 1u);
    EXPECT_EQ((*list)["backups"][0]["project_id"], id);
    EXPECT_EQ((*list)["backups"][0]["modid"], "demo_mod");
    EXPECT_EQ((*list)["backups"][0]["size_bytes"], (*created)["size_bytes"]);

    // The target starts with another mod id, so demo_mod assets found there later must have come
    // from the restore.
    testing::make_workspace(target.path(), "other_mod");
    auto restored = testing::invoke(s.app, "cloud_backup_restore", {{"folder", target.path().string()}, {"projectId", id}});
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, (json{{"files_restored", 10}, {"project_id", id}}));
    EXPECT_EQ(read_file(target.path() / ".velmora_ai/cloud_id"), id);
    auto original = testing::snapshot(source.path());
    auto copy = testing::snapshot(target.path());
    for (const auto& [path, content] : original) {
        bool restorable = path.ends_with(".mcreator") || path.starts_with("elements/") ||
                          path.starts_with(".velmora-licenses/") || path == "ai-texture-records.json" ||
                          path.starts_with(kAssets + "demo_mod/");
        // Folders and elements/notes.txt are not in the archive, so they are not compared.
        if (!restorable || path.ends_with("/") || path.ends_with(".txt") && path.starts_with("elements/")) continue;
        // The sound was re-encoded when it was packed, so its bytes differ. Channels and rate must
        // survive, and the size must drop.
        if (path.ends_with("theme.ogg")) {
            auto facts = testing::inspect_ogg(copy[path]);
            EXPECT_EQ(facts.channels, 1);
            EXPECT_EQ(facts.rate, 44100);
            EXPECT_LT(copy[path].size(), content.size());
            continue;
        }
        // A file the restore missed reads as an empty string here, because operator[] adds absent
        // keys, and the comparison then fails.
        EXPECT_EQ(copy[path], content) << path;
    }
    // This file is not in the archive; it matches because make_workspace wrote the same content to
    // both folders.
    EXPECT_EQ(copy["elements-layout.json"], original["elements-layout.json"]);

    auto deleted = testing::invoke(s.app, "cloud_backup_delete", {{"projectId", id}});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(deleted->dump(), R"({"deleted":true,"project_id":")" + id + "\"}");
    EXPECT_TRUE((*testing::invoke(s.app, "cloud_backup_list"))["backups"].empty());
    EXPECT_EQ(testing::invoke(s.app, "cloud_backup_restore", {{"folder", target.path().string()}, {"projectId", id}}).error(),
              "backup not found");

    // A second backup of the restored workspace goes to the same id.
    auto again = testing::invoke(s.app, "cloud_backup_create", {{"folder", target.path().string()}});
    ASSERT_TRUE(again) << again.error();
    // The id comes from the cloud_id file that the restore wrote to the target, and it holds
    // although the stored backup was deleted.
    EXPECT_EQ((*again)["project_id"], id);
}

TEST(BackupCommands, TransferCarriesTheSessionAndResendsOnceAfterARefresh) {
    BackupService s;
    EXPECT_EQ(testing::invoke(s.app, "cloud_backup_list").error(), "not authenticated");
    EXPECT_TRUE(s.requests().empty());

    s.sign_in();
    const std::string first_token = s.access_token();
    // The service now refuses the first token, so the upload gets a 401, triggers a refresh and
    // goes out again with the new token. The old token was saved above because the refresh
    // replaces it.
    s.post("/__auth/expire");
    TempDir ws;
    testing::make_workspace(ws.path());
    auto created = testing::invoke(s.app, "cloud_backup_create", {{"folder", ws.path().string()}});
    ASSERT_TRUE(created) << created.error();
    json requests = s.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["authorization"], "Bearer " + first_token);
    EXPECT_EQ(requests[1]["authorization"], "Bearer " + s.access_token());
    EXPECT_NE(first_token, s.access_token());
    for (const char* key : {"method", "target", "content_type", "body_size", "body_sha256"})
        EXPECT_EQ(requests[0][key], requests[1][key]) << key;
    EXPECT_EQ(requests[0]["method"], "PUT");
    EXPECT_EQ(requests[0]["content_type"], "application/zstd");
    EXPECT_EQ(requests[0]["body_size"], (*created)["size_bytes"]);
    const std::string id = (*created)["project_id"];
    EXPECT_EQ(requests[0]["target"], "/v1/cloud/backup?project=" + id + "&modid=demo_mod");

    // A 401 to the resend is the caller's reply; no third attempt.
    s.post("/__backup/reset");
    // A count of 2 refuses both the first attempt and the one after the refresh. The log was reset
    // just before, so its size counts this command alone.
    s.post("/__auth/refuse", R"({"count": 2})");
    EXPECT_EQ(testing::invoke(s.app, "cloud_backup_list").error(), "invalid or expired token");
    EXPECT_EQ(s.requests().size(), 2u);

    // GET and DELETE send no body.
    s.post("/__backup/reset");
    testing::invoke(s.app, "cloud_backup_list");
    testing::invoke(s.app, "cloud_backup_delete", {{"projectId", "nothing-here"}});
    requests = s.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r["body_size"], 0);
        EXPECT_EQ(r["content_type"], "application/json");
    }
    EXPECT_EQ(requests[1]["target"], "/v1/cloud/backup?project=nothing-here");

    // Without a refresh token there is no session after the 401.
    BackupService bare;
    bare.sign_in(false);
    bare.post("/__auth/expire");
    EXPECT_EQ(testing::invoke(bare.app, "cloud_backup_list").error(), "session expired");
    EXPECT_EQ(bare.requests().size(), 1u);
}

TEST(BackupCommands, RepliesAreJudgedByStatusAndBody) {
    BackupService s;
    s.sign_in();
    TempDir ws;
    testing::make_workspace(ws.path());
    const json create_args{{"folder", ws.path().string()}};
    struct Case {
        const char* command;
        const char* method;
        int status;
        std::string body;
        std::optional<std::string> error;
    };
    // The table settles three things. Create and list need a readable body on success, while
    // delete does not. Error text from the service is passed on, trimmed, if it is a string.
    // Without one the status decides: 503 and 429 have their own wording, while 403 with {} and
    // 500 with a numeric error get the general one.
    const Case cases[] = {
        {"cloud_backup_create", "PUT", 201, R"({"ok":true})", std::nullopt},
        {"cloud_backup_create", "PUT", 200, "", "the backup reply could not be read"},
        {"cloud_backup_create", "PUT", 413, R"({"error":" too big for the plan "})", "too big for the plan"},
        {"cloud_backup_create", "PUT", 403, "{}", "the request was rejected"},
        {"cloud_backup_list", "GET", 200, "{}", std::nullopt},
        {"cloud_backup_list", "GET", 200, "[1,2]", std::nullopt},
        {"cloud_backup_list", "GET", 200, "", "the backup list could not be read"},
        {"cloud_backup_list", "GET", 200, "<html>", "the backup list could not be read"},
        {"cloud_backup_list", "GET", 404, R"({"error":"no such account"})", "no such account"},
        {"cloud_backup_list", "GET", 503, "down", "that service is not available yet"},
        {"cloud_backup_list", "GET", 429, "", "too many requests, wait a moment and try again"},
        {"cloud_backup_delete", "DELETE", 200, "not json", std::nullopt},
        {"cloud_backup_delete", "DELETE", 404, R"({"error":"backup not found"})", "backup not found"},
        {"cloud_backup_delete", "DELETE", 500, R"({"error":5})", "the request was rejected"},
    };
    for (const auto& c : cases) {
        s.script(c.method, c.status, c.body);
        json args = std::string(c.command) == "cloud_backup_create"   ? create_args
                    : std::string(c.command) == "cloud_backup_delete" ? json{{"projectId", "p1"}}
                                                                      : json::object();
        auto reply = testing::invoke(s.app, c.command, args);
        if (c.error) {
            ASSERT_FALSE(reply) << c.command << " " << c.status << " " << c.body;
            EXPECT_EQ(reply.error(), *c.error) << c.command << " " << c.status;
        } else {
            ASSERT_TRUE(reply) << c.command << " " << reply.error();
            // A list reply is handed on unchanged, even an array such as [1,2]. The delete reply
            // is built from the requested id, since its scripted body is not JSON.
            if (std::string(c.command) == "cloud_backup_list") EXPECT_EQ(*reply, json::parse(c.body));
            if (std::string(c.command) == "cloud_backup_delete")
                EXPECT_EQ(*reply, (json{{"deleted", true}, {"project_id", "p1"}}));
        }
    }
}

TEST(BackupCommands, ProjectIdsAreCheckedBeforeAnythingElse) {
    BackupService s;
    s.sign_in();
    TempDir not_a_workspace;
    const std::string ok64(64, 'a');
    // Refused for length (65, one over the limit), for being empty, or for a character: space,
    // dot, slash, or a letter outside ASCII.
    for (const std::string bad : {std::string(65, 'a'), std::string(), std::string("a b"), std::string("a.b"), std::string("a/b"),
                                  std::string("caf\u00e9")}) {
        EXPECT_EQ(testing::invoke(s.app, "cloud_backup_delete", {{"projectId", bad}}).error(), "unknown backup") << bad;
        // The folder is no workspace either, so getting this error and not the folder one shows
        // that the id is checked first.
        EXPECT_EQ(
            testing::invoke(s.app, "cloud_backup_restore", {{"folder", not_a_workspace.path().string()}, {"projectId", bad}})
                .error(),
            "unknown backup")
            << bad;
    }
    EXPECT_TRUE(s.requests().empty());
    // 64 characters pass the check, so delete reaches the service and restore moves on to the
    // folder.
    EXPECT_EQ(testing::invoke(s.app, "cloud_backup_delete", {{"projectId", ok64}}).error(), "backup not found");
    EXPECT_EQ(testing::invoke(s.app, "cloud_backup_restore", {{"folder", not_a_workspace.path().string()}, {"projectId", ok64}})
                  .error(),
              "Project folder is not a mod workspace");
    EXPECT_EQ(testing::invoke(s.app, "cloud_backup_create", {{"folder", not_a_workspace.path().string()}}).error(),
              "Project folder is not a mod workspace");
    EXPECT_FALSE(fs::exists(not_a_workspace.path() / ".velmora_ai"));
    EXPECT_THAT(testing::invoke(s.app, "cloud_backup_create", json::object()).error().get<std::string>(),
                HasSubstr("missing required key folder"));

    // Without the shared state: after the folder check (and the packing).
    testing::TestApp stateless;
    stateless.app.state.reset();
    TempDir ws;
    testing::make_workspace(ws.path());
    EXPECT_EQ(testing::invoke(stateless.app, "cloud_backup_list").error(), "state not found");
    EXPECT_EQ(testing::invoke(stateless.app, "cloud_backup_delete", {{"projectId", "x"}}).error(), "state not found");
    EXPECT_EQ(testing::invoke(stateless.app, "cloud_backup_create", {{"folder", ws.path().string()}}).error(), "state not found");
    // The id file is written before the state is needed, so it stays behind although nothing was
    // uploaded.
    EXPECT_TRUE(fs::exists(ws.path() / ".velmora_ai/cloud_id"));
    EXPECT_EQ(
        testing::invoke(stateless.app, "cloud_backup_restore", {{"folder", ws.path().string()}, {"projectId", "x"}}).error(),
        "state not found");
}

TEST(BackupCommands, DownloadStopsAtItsCap) {
    BackupService s;
    s.sign_in();
    TempDir ws;
    testing::make_workspace(ws.path());
    auto before = testing::snapshot(ws.path());
    // Puts raw bytes in the service without the create command, which makes the size exact. A run
    // of x is not a zstd stream, so a download that passes the size check still fails at decoding.
    auto store = [&](const std::string& project, std::size_t size) {
        httplib::Client c(s.service.base_url());
        c.Post(("/__backup/store?project=" + project + "&modid=m").c_str(), std::string(size, 'x'), "application/zstd");
    };
    auto restore = [&](const std::string& project) {
        return testing::invoke(s.app, "cloud_backup_restore", {{"folder", ws.path().string()}, {"projectId", project}});
    };
    // The cap for this workspace is 5 * 1024 * 1024 = 5242880 bytes; the second backup is one byte
    // beyond it.
    store("exact", 5242880);
    store("over", 5242881);
    // Exactly the cap gets past the size check, to the decoder.
    EXPECT_THAT(restore("exact").error().get<std::string>(), StartsWith("unpack: "));
    EXPECT_EQ(restore("over").error(), "the backup is larger than expected");
    // A reply that never ends: only a reader that stops at the cap returns.
    s.post("/__backup/endless", R"({"project":"endless"})");
    EXPECT_EQ(restore("endless").error(), "the backup is larger than expected");
    s.post("/__backup/broken", R"({"project":"broken"})");
    EXPECT_EQ(restore("broken").error(), "the backup could not be downloaded");
    // Four failed restores must leave the workspace as it was, with no cloud_id file and no partly
    // unpacked data.
    EXPECT_EQ(testing::snapshot(ws.path()), before);
}

}  // namespace
}  // namespace velmora
