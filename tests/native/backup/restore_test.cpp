/*
 * Feeds sound, malformed and oversized backup archives to the restore and checks both the answer
 * and what is left on disk. Archives come from raw_tar for hand-set headers, from tar_of for plain
 * files, from the system's tar and zstd, or from the packer itself. They enter at one of three
 * levels: compressed bytes, a plain tar, or a bare unpacking into a folder. The refusal tests
 * mostly follow one pattern: build a fresh Target, take a snapshot, run the restore, then compare
 * the error text and the snapshot. The snapshot has to come after the workspace is fully set up,
 * since any later change would count as the restore's.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>

#include "native/backup/backup_archive.hpp"
#include "native/backup/backup_restore.hpp"
#include "native/backup/tar_writer.hpp"
#include "native/backup/zstd_codec.hpp"
#include "tests/native/backup/backup_fixture.hpp"
#include "tests/native/support/memory_cap.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using testing::raw_tar;
using testing::RawMember;
using testing::read_file;
using testing::snapshot;
using ::testing::StartsWith;
using testing::TempDir;
using testing::write_file;

// Ends in a slash, so a mod id can be appended directly. The same strings serve as member names in
// an archive and as paths relative to a workspace.
const std::string kAssets = "src/main/resources/assets/";

// A tar made by our own writer.
std::string tar_of(const std::vector<std::pair<std::string, std::string>>& members) {
    // A failed add is reported with EXPECT, because gtest's ASSERT macros return without a value
    // and cannot be used in a function that returns a string.
    TarWriter tar;
    for (const auto& [path, data] : members) EXPECT_TRUE(tar.add(path, data));
    tar.close();
    // Copied with an explicit size: a tar is padded with NUL bytes, so a string built from the
    // pointer alone would stop at the first of them. The copy also outlives the local writer.
    return std::string(tar.bytes().data(), tar.size());
}

// A workspace to restore into, and a temp root that must end empty.
struct Target {
    // Both folders belong to one Target, and the loops build a new one per case, so a restore that
    // changes something cannot affect the next case's snapshot.
    TempDir workspace;
    TempDir temp;
    RestoreOptions options;
    // The workspace starts with values that a restore must visibly replace or keep: another mod
    // id, and a cloud id of "previous". The directory named folder.mcreator carries a project
    // file's extension, so picking project files by name alone would wrongly take it for one.
    Target() {
        testing::make_workspace(workspace.path(), "old_mod");
        write_file(workspace.path() / ".velmora_ai" / "cloud_id", "previous");
        fs::create_directories(workspace.path() / "folder.mcreator");
        options.temp_root = temp.path();
    }
    // Holds only if the restore removed its unpacking folder, on failure as well as on success,
    // because options.temp_root points here.
    bool temp_is_empty() const { return fs::is_empty(temp.path()); }
};

// A refusal must come before the first change to the workspace. Each archive is therefore checked
// for its exact message, for an unchanged snapshot and for an empty temp folder.
TEST(BackupRestore, HostileArchivesLeaveTheWorkspaceByteIdentical) {
    // The fields are the name, the tar type flag, the data and the link target. Flag '0' is a
    // regular file and '5' a folder. Most cases put this member and the element first, so the
    // archive would pass as a mod workspace and only the extra member can cause the refusal.
    const RawMember project{"demo.mcreator", '0', R"({"workspaceSettings":{"modid":"m"}})"};
    const RawMember element{"elements/a.json", '0', "{}"};
    struct Case {
        const char* label;
        std::vector<RawMember> members;
        std::string error;
    };
    // One message is for a member's kind, the other for its name. The case "kind before path" has
    // both faults, a link named "../l", and expects this one, which fixes the order of the two
    // checks.
    const std::string entry = "the backup holds an unsafe entry";
    const std::string path = "the backup holds an unsafe path";
    // A name is refused for any ".." part, even when it would resolve inside the folder, as
    // "elements/../demo.mcreator" does. The last two cases hide the bad name in a record ahead of
    // a harmless header: the PAX record is 13 bytes long, counting its own length digits and
    // newline, and the GNU long name is 7 characters plus a NUL. The name to check is the one
    // those records supply, not the one in the header.
    const std::vector<Case> cases = {
        {"symbolic link", {project, element, {"elements/l.json", '2', "", "/etc/passwd"}}, entry},
        {"hard link", {project, element, {"elements/h.json", '1', "", "demo.mcreator"}}, entry},
        {"character device", {project, element, {"elements/c", '3'}}, entry},
        {"block device", {project, element, {"elements/b", '4'}}, entry},
        {"fifo", {project, element, {"elements/f", '6'}}, entry},
        {"contiguous file", {project, element, {"elements/k.json", '7', "{}"}}, entry},
        {"GNU sparse file", {project, element, {"elements/s.json", 'S', "{}"}}, entry},
        {"unknown type", {project, element, {"elements/z.json", 'Z', "{}"}}, entry},
        {"solaris ACL record", {project, {"elements/y.json", 'A', "x"}, element}, entry},
        {"kind before path", {project, {"../l", '2', "", "/"}}, entry},
        {"dot dot", {project, element, {"../x", '0', "x"}}, path},
        {"dot dot inside", {project, element, {"a/../../x", '0', "x"}}, path},
        {"dot dot harmless-looking", {project, element, {"elements/../demo.mcreator", '0', "x"}}, path},
        {"leading dot", {project, element, {"./x", '0', "x"}}, path},
        {"absolute", {project, element, {"/x", '0', "x"}}, path},
        {"backslash", {project, element, {"\\x", '0', "x"}}, path},
        {"backslash dot dot", {project, element, {"elements\\..\\..\\x", '0', "x"}}, path},
        {"drive", {project, element, {"C:x", '0', "x"}}, path},
        {"drive folder", {project, element, {"c:/x", '5'}}, path},
        {"absolute folder", {project, element, {"/tmp/evil", '5'}}, path},
        {"empty archive", {}, "the backup is empty"},
        {"project entry is a folder", {{"demo.mcreator/", '5'}, element}, "the backup is not a mod workspace"},
        {"no elements", {project}, "the backup is not a mod workspace"},
        {"only a folder", {{"elements/", '5'}}, "the backup is not a mod workspace"},
        {"only a global header", {{"pax_global_header", 'g', "9 a=b\n"}}, "the backup is not a mod workspace"},
        {"global header with a bad path", {{"../pax", 'g', "9 a=b\n"}, project, element}, path},
        {"PAX path record", {project, element, {"PaxHeaders/x", 'x', "13 path=../x\n"}, {"innocent.json", '0', "x"}}, path},
        {"GNU long name", {project, element, {"././@LongLink", 'L', std::string("../../x\0", 8)}, {"short", '0', "x"}}, path},
    };
    // ASSERT stops the whole test if an archive is accepted, since there is no error to read then.
    // The EXPECT checks let the remaining cases run, and the label tells which one failed.
    for (const auto& c : cases) {
        Target target;
        auto before = snapshot(target.workspace.path());
        // Takes the tar uncompressed, so hand-made headers reach the checks without going through
        // zstd.
        auto result = restore_workspace_backup(target.workspace.path(), raw_tar(c.members), "newid", target.options);
        ASSERT_FALSE(result) << c.label;
        EXPECT_EQ(result.error(), c.error) << c.label;
        EXPECT_EQ(snapshot(target.workspace.path()), before) << c.label;
        EXPECT_TRUE(target.temp_is_empty()) << c.label;
    }

    // Nothing at all, and a stream that is not a tar.
    for (std::string body : {std::string(), std::string(100, 'x')}) {
        Target target;
        auto before = snapshot(target.workspace.path());
        auto result = restore_workspace_backup(target.workspace.path(), body, "newid", target.options);
        ASSERT_FALSE(result);
        // Either message will do for either body. One body has no bytes, and the other, at 100
        // bytes, is shorter than a single 512-byte tar block.
        EXPECT_THAT(result.error(), ::testing::AnyOf(::testing::Eq("the backup is empty"), StartsWith("unpack: ")));
        EXPECT_EQ(snapshot(target.workspace.path()), before);
    }
}

// Archives as GNU tar and zstd write them, with a real sparse file and real
// links beside sound members.
TEST(BackupRestore, GnuTarLinksAndSparseFilesAreRefused) {
    // One source folder serves all the cases, and whatever a prepare step adds stays there for the
    // cases after it. The sparse cases therefore come first, while the folder holds no links.
    TempDir src;
    write_file(src.path() / "demo.mcreator", "{}");
    write_file(src.path() / "elements" / "a.json", "{}");
    fs::resize_file(src.path() / "elements" / "a.json", 4 << 20);  // a hole of 4 MiB
    struct Case {
        const char* label;
        std::string tar_flags;
        std::function<void()> prepare;
    };
    // With -S the GNU format marks the file with type 'S', while the PAX format keeps an ordinary
    // type and describes the holes in extended records, so the type flag alone does not reveal it.
    // Without -S the hole is stored as plain zeros, so in the link cases the refusal does not come
    // from the large file.
    const Case cases[] = {
        {"GNU sparse", "--format=gnu -S", [] {}},
        {"PAX sparse", "--format=posix -S", [] {}},
        {"symbolic link", "--format=gnu", [&] { fs::create_symlink("/etc/passwd", src.path() / "elements" / "link.json"); }},
        {"hard link", "--format=gnu",
         [&] { fs::create_hard_link(src.path() / "demo.mcreator", src.path() / "elements" / "hard.json"); }},
    };
    for (const auto& c : cases) {
        c.prepare();
        // Lies beside the source folder, not in it, and takes that folder's name to stay distinct.
        // No TempDir owns it, so the test has to delete it itself.
        const fs::path body_file = src.path().parent_path() / (src.path().filename().string() + ".tar.zst");
        // The two members are named instead of archiving ".", which would prefix every name with
        // "./". Such names are refused for their path, and the test would then see the wrong
        // message.
        std::string cmd = "tar -C '" + src.path().string() + "' " + c.tar_flags +
                          " -cf - demo.mcreator elements | zstd -3 -q -c > '" + body_file.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << c.label;
        Target target;
        auto before = snapshot(target.workspace.path());
        auto result = unpack_backup_archive(read_file(body_file), target.workspace.path(), "id", target.options);
        // Deleted before the assertions, because a failing ASSERT returns from the test at once.
        fs::remove(body_file);
        ASSERT_FALSE(result) << c.label;
        EXPECT_EQ(result.error(), "the backup holds an unsafe entry") << c.label;
        EXPECT_EQ(snapshot(target.workspace.path()), before) << c.label;
    }
}

// Doubled slashes, inner "." parts and backslashes are accepted as long as the name stays inside
// the folder. "elements//a.json" and "elements/a.json" become the same file, and the later member
// wins, so the content goes from "1" to "later" without an error.
TEST(BackupRestore, PathsAreNormalisedInsideTheFolder) {
    TempDir into;
    auto done = unpack_backup_tar(raw_tar({{"demo.mcreator", '0', "{}"},
                                           {"elements//a.json", '0', "1"},
                                           {"elements/./b.json", '0', "2"},
                                           {"elements\\c.json", '0', "3"},
                                           {"elements/sub/", '5'},
                                           {"elements/a.json", '0', "later"}}),
                                  into.path());
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(into.path() / "elements" / "a.json"), "later");
    EXPECT_EQ(read_file(into.path() / "elements" / "b.json"), "2");
    EXPECT_EQ(read_file(into.path() / "elements" / "c.json"), "3");
    EXPECT_TRUE(fs::is_directory(into.path() / "elements" / "sub"));
    // The unpacked file must carry the member's own time, here one second after the Unix epoch,
    // not the time of unpacking. The conversion is needed because file_clock need not share the
    // system clock's epoch.
    EXPECT_EQ(fs::last_write_time(into.path() / "elements" / "b.json").time_since_epoch(),
              std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1))).time_since_epoch());
}

// The restore replaces whole parts instead of merging into them, and leaves everything else in the
// workspace alone. The files written first lie on both sides of that border.
TEST(BackupRestore, ReplacesTheModsPartsAndKeepsTheRest) {
    Target target;
    const fs::path ws = target.workspace.path();
    // Sits in a folder the backup also brings, under a name the backup lacks. If the textures were
    // merged instead of replaced, it would survive.
    write_file(ws / (kAssets + "new_mod/textures/stale.png"), "stale");
    write_file(ws / (kAssets + "new_mod/blockstates/keep.json"), "keep");
    // The mod id in the backup's project file decides whose textures are replaced. With new_mod
    // here, the textures of old_mod stay although the workspace belonged to that mod.
    const std::string project = R"({"workspaceSettings":{"modid":"new_mod"}})";
    auto tar = tar_of({{".velmora-licenses/x.txt", "licence"},
                       {"ai-texture-records.json", "[1]"},
                       {"b.mcreator", project},
                       {"elements/a.json", "A"},
                       {"elements/deep/b.json", "B"},
                       {"elements/c.json", "C"},
                       {"folder.mcreator/inner", "ignored"},
                       {"game-output.log", "from the backup"},
                       {kAssets + "new_mod/textures/t1.png", "t1"},
                       {kAssets + "new_mod/textures/t2.png", "t2"}});
    auto result = restore_workspace_backup(ws, tar, "abc-123", target.options);
    ASSERT_TRUE(result) << result.error();
    // Of the ten members, eight count: one licence, the texture records, the project file, three
    // elements and two textures. The member under folder.mcreator and the log are not restored and
    // not counted, nor is the cloud id the restore writes itself.
    EXPECT_EQ(result->files_restored, 8u);
    EXPECT_EQ(json(*result).dump(), R"({"files_restored":8,"project_id":"abc-123"})");

    // The backup's project file has another name, so the old one must go, or the workspace would
    // end up with two projects.
    EXPECT_FALSE(fs::exists(ws / "demo.mcreator"));
    EXPECT_EQ(read_file(ws / "b.mcreator"), project);
    // A directory is not a project file whatever its extension: the workspace's own stays, and the
    // backup's member below that name is dropped.
    EXPECT_TRUE(fs::is_directory(ws / "folder.mcreator"));
    EXPECT_FALSE(fs::exists(ws / "folder.mcreator" / "inner"));
    EXPECT_FALSE(fs::exists(ws / "elements" / "Ruby.mod.json"));
    EXPECT_EQ(read_file(ws / "elements" / "deep" / "b.json"), "B");
    EXPECT_EQ(read_file(ws / ".velmora-licenses" / "x.txt"), "licence");
    EXPECT_FALSE(fs::exists(ws / ".velmora-licenses" / "ore.LICENSE.txt"));
    EXPECT_EQ(read_file(ws / "ai-texture-records.json"), "[1]");
    EXPECT_EQ(read_file(ws / (kAssets + "new_mod/textures/t1.png")), "t1");
    EXPECT_FALSE(fs::exists(ws / (kAssets + "new_mod/textures/stale.png")));
    // Outside the replaced parts nothing changes.
    EXPECT_EQ(read_file(ws / (kAssets + "new_mod/blockstates/keep.json")), "keep");
    EXPECT_TRUE(fs::exists(ws / (kAssets + "old_mod/textures/item/ruby.png")));
    // The backup has a log too, but it is not one of the restored parts, so the workspace's own
    // text remains.
    EXPECT_EQ(read_file(ws / "game-output.log"), "log line\n");
    EXPECT_EQ(read_file(ws / "elements-layout.json"), R"({"cards":[]})");
    EXPECT_EQ(read_file(ws / ".velmora_ai" / "other.json"), "{}");
    // Only the id file inside .velmora_ai is rewritten; other.json beside it is kept.
    EXPECT_EQ(read_file(ws / ".velmora_ai" / "cloud_id"), "abc-123");
    EXPECT_TRUE(target.temp_is_empty());
    for (const auto& e : fs::directory_iterator(ws))
        EXPECT_THAT(e.path().filename().string(), ::testing::Not(StartsWith(".velmora-restore-")));
    // The next backup goes to the same cloud backup.
    EXPECT_EQ(load_or_create_cloud_id(ws), "abc-123");
}

// A folder part that is missing from the backup is removed from the workspace, but a missing
// texture record file leaves the workspace's own in place. Only the project file counts as
// restored.
TEST(BackupRestore, MissingPartsOfTheBackupRemoveTheWorkspacesOwn) {
    Target target;
    const fs::path ws = target.workspace.path();
    // The bare "elements/" entry is enough for the archive to pass as a mod workspace; without it
    // the restore would refuse. The mod id equals the workspace's, so it is old_mod's textures
    // that are removed.
    auto tar = raw_tar({{"p.mcreator", '0', R"({"workspaceSettings":{"modid":"old_mod"}})"}, {"elements/", '5'}});
    auto result = restore_workspace_backup(ws, tar, "id", target.options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->files_restored, 1u);
    EXPECT_FALSE(fs::exists(ws / "elements"));  // an empty folder is not copied
    EXPECT_FALSE(fs::exists(ws / ".velmora-licenses"));
    EXPECT_FALSE(fs::exists(ws / (kAssets + "old_mod/textures")));
    EXPECT_EQ(read_file(ws / "ai-texture-records.json"), R"([{"path":"textures/item/ruby.png"}])");
}

// Fails the restore at its first change, then in a fresh workspace at its second, and so on. After
// each failure the workspace must equal its snapshot, which shows that the undo works from every
// intermediate state.
TEST(BackupRestore, AFailureDuringTheSwapPutsEverythingBack) {
    TempDir source;
    testing::make_workspace(source.path(), "new_mod");
    auto archive = build_backup_archive(source.path());
    ASSERT_TRUE(archive) << archive.error();

    int failed_at = 0;
    for (int fail_at = 1;; ++fail_at) {
        Target target;
        auto before = snapshot(target.workspace.path());
        int changes = 0;
        // Called before a change is made. Returning an error here stops the restore at that point,
        // with the changes before it already done and in need of undoing.
        target.options.before_change = [&](std::string_view change) -> Result<void> {
            if (++changes == fail_at) return fail_text("injected failure at " + std::string(change));
            return {};
        };
        auto result = unpack_backup_archive(archive->bytes, target.workspace.path(), "newid", target.options);
        if (result) {
            // The first number at which the restore succeeds ends the loop. All smaller numbers
            // failed and were rolled back, so a value above 10 means at least ten points of
            // failure were tried.
            failed_at = fail_at;
            break;
        }
        EXPECT_THAT(result.error(), StartsWith("restore: injected failure at ")) << fail_at;
        EXPECT_EQ(snapshot(target.workspace.path()), before) << fail_at;
        EXPECT_TRUE(target.temp_is_empty());
    }
    // Every change of the swap was tried: project files, folders, records, id.
    EXPECT_GT(failed_at, 10);
}

TEST(BackupRestore, DecodedSizeOverTheLimitIsRefusedNotCut) {
    TempDir source;
    testing::make_workspace(source.path());
    auto archive = build_backup_archive(source.path());
    ASSERT_TRUE(archive);
    // Decoded once under a generous limit of 1 GiB, only to learn the exact size of the tar.
    auto tar = zstd_decompress_limited(archive->bytes, 1 << 30);
    ASSERT_TRUE(tar);

    Target target;
    auto before = snapshot(target.workspace.path());
    // One byte too few must be refused, while a limit equal to the size, set further down, must
    // pass: the limit is inclusive. Cutting the output at the limit would instead restore an
    // incomplete workspace.
    target.options.decoded_limit = tar->size() - 1;
    auto refused = unpack_backup_archive(archive->bytes, target.workspace.path(), "id", target.options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unpack: the archive decodes to more than " + std::to_string(tar->size() - 1) + " bytes");
    EXPECT_EQ(snapshot(target.workspace.path()), before);

    target.options.decoded_limit = tar->size();
    // This call changes the workspace, so the two refusals after it check only their messages and
    // do not compare with the earlier snapshot.
    EXPECT_TRUE(unpack_backup_archive(archive->bytes, target.workspace.path(), "id", target.options));

    // Without its last three bytes the compressed stream never reaches its end. That has to be an
    // error even though most of the content can be decoded.
    std::string cut = archive->bytes.substr(0, archive->bytes.size() - 3);
    auto truncated = unpack_backup_archive(cut, target.workspace.path(), "id", target.options);
    ASSERT_FALSE(truncated);
    EXPECT_THAT(truncated.error(), StartsWith("unpack: "));
    auto garbage = unpack_backup_archive(std::string("not zstd at all"), target.workspace.path(), "id", target.options);
    ASSERT_FALSE(garbage);
    EXPECT_THAT(garbage.error(), StartsWith("unpack: "));
}

// An archive as the packer writes it declares no decoded size, so the decoder
// learns the size as it goes. Reaching the limit must not hold what came
// before twice: the child may map only a little more than the limit, where a
// buffer grown by doubling holds its old half beside the new whole.
TEST(BackupRestore, DecodingUpToTheLimitHoldsTheBytesOnce) {
    // 64 MiB. The child gets 16 MiB on top, 80 in all. A buffer doubled from 32 to 64 MiB would
    // need 96 at the moment of copying and so fail.
    constexpr std::size_t kLimit = 64u << 20;
    // Writes blocks of 1 MiB, so 64 of them for the limit and 128 for twice the limit. The
    // repeated byte compresses to very little, which keeps the body small beside what it decodes
    // to. If finishing fails, the failure is recorded and an empty body returned.
    auto body_of = [](std::size_t decoded) {
        ZstdFrameWriter writer;
        const std::string block(1 << 20, 'x');
        for (std::size_t done = 0; done < decoded; done += block.size())
            EXPECT_TRUE(writer.write({block.data(), std::min(block.size(), decoded - done)}));
        auto body = writer.finish();
        EXPECT_TRUE(body);
        return body ? *body : std::string();
    };
    struct Case {
        const char* label;
        std::size_t decoded;
        bool accepted;
    };
    const Case cases[] = {{"an archive of the limit", kLimit, true}, {"a bomb of twice the limit", 2 * kLimit, false}};
    for (const auto& c : cases) {
        const std::string body = body_of(c.decoded);
        // The outcome is returned as a bool because the check runs in a child process, where a
        // gtest failure would not reach this one. The oversized archive must be refused within the
        // same memory, so the decoder cannot first decode it all and then measure it.
        EXPECT_TRUE(testing::finishes_with_memory(kLimit + (16u << 20), [&] {
            auto decoded = zstd_decompress_limited(body, kLimit);
            if (c.accepted) return decoded && decoded->size() == kLimit;
            return !decoded && decoded.error() == "the archive decodes to more than " + std::to_string(kLimit) + " bytes";
        })) << c.label;
    }
}

// Packs one workspace and restores it over another with a different mod id, so the files compared
// at the end come from the archive or, if shared by both fixtures, must at least match it.
TEST(BackupRestore, RoundTripBringsBackTheWorkspace) {
    TempDir source;
    testing::make_workspace(source.path());
    const fs::path sound = source.path() / (kAssets + "demo_mod/sounds/ambient.ogg");
    write_file(sound, testing::make_ogg(1, 44100, 15.0));
    // Guards the fixture: the sound has to be this large for the packer to re-encode it, which the
    // count of one transcoded sound then confirms.
    ASSERT_GT(fs::file_size(sound), 280000u);
    auto archive = build_backup_archive(source.path());
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->sounds_transcoded, 1u);

    Target target;
    auto restored = unpack_backup_archive(archive->bytes, target.workspace.path(), archive->project_id, target.options);
    ASSERT_TRUE(restored) << restored.error();
    // Packer and restore must count alike: each file packed is a file restored.
    EXPECT_EQ(restored->files_restored, archive->files);
    // The sound was re-encoded, so its bytes differ from the source. It is checked only for still
    // being a readable Ogg file with one channel.
    auto facts = testing::inspect_ogg(read_file(target.workspace.path() / (kAssets + "demo_mod/sounds/ambient.ogg")));
    EXPECT_EQ(facts.channels, 1);
    // These parts must come back byte for byte. The literals are wrapped in std::string because a
    // braced list in a range-for needs a single element type, and the entries built from kAssets
    // already are strings.
    for (const auto& part : {std::string("demo.mcreator"), std::string("elements/Ruby.mod.json"),
                             std::string("elements/blocks/ore.mod.json"), kAssets + "demo_mod/textures/item/ruby.png",
                             std::string(".velmora-licenses/ore.LICENSE.txt"), std::string("ai-texture-records.json")})
        EXPECT_EQ(read_file(target.workspace.path() / part), read_file(source.path() / part)) << part;
}

// Folders are created as needed but not counted: two files three levels apart give 2. An empty
// source gives 0 and creates no destination, which is why a restored empty "elements" folder does
// not appear. A missing source is an error, not a count of 0.
TEST(BackupRestore, CopyDirRecursiveCountsFilesOnly) {
    TempDir dir;
    write_file(dir.path() / "src" / "a", "1");
    write_file(dir.path() / "src" / "d" / "e" / "b", "2");
    fs::create_directories(dir.path() / "src" / "empty");
    EXPECT_EQ(copy_dir_recursive(dir.path() / "src", dir.path() / "dst"), 2u);
    EXPECT_EQ(read_file(dir.path() / "dst" / "d" / "e" / "b"), "2");
    fs::create_directories(dir.path() / "none");
    EXPECT_EQ(copy_dir_recursive(dir.path() / "none", dir.path() / "none-copy"), 0u);
    EXPECT_FALSE(fs::exists(dir.path() / "none-copy"));
    EXPECT_THAT(copy_dir_recursive(dir.path() / "missing", dir.path() / "x").error(), StartsWith("restore: "));
}

// A workspace cloned from elsewhere may hold links where the restore's parts
// are; whatever they point at is not the restore's to move or delete.
TEST(BackupRestore, LinkedPartsOfTheWorkspaceAreRefusedBeforeAnythingChanges) {
    TempDir source;
    testing::make_workspace(source.path(), "new_mod");
    auto archive = build_backup_archive(source.path());
    ASSERT_TRUE(archive) << archive.error();
    const std::string refusal = " is a link; Velmora AI writes only its own files inside the workspace";
    struct Case {
        std::string link;      // relative to the workspace
        bool folder;           // what it points at outside
        std::string reported;  // the part the error names
    };
    // The parents of a part are checked as well as the part itself, so a link at "src" is reported
    // as "src". new_mod comes from the backup, not from the workspace. A link named other.mcreator
    // is refused although the backup's project file is demo.mcreator.
    const std::vector<Case> cases = {
        {kAssets + "new_mod", true, kAssets + "new_mod"},
        {kAssets + "new_mod/textures", true, kAssets + "new_mod/textures"},
        {"src", true, "src"},
        {"src/main/resources", true, "src/main/resources"},
        {"elements", true, "elements"},
        {".velmora-licenses", true, ".velmora-licenses"},
        {".velmora_ai", true, ".velmora_ai"},
        {"ai-texture-records.json", false, "ai-texture-records.json"},
        {"demo.mcreator", false, "demo.mcreator"},
        {"other.mcreator", false, "other.mcreator"},
    };
    for (const auto& c : cases) {
        Target target;
        const fs::path ws = target.workspace.path();
        TempDir outside;
        const fs::path pointed = outside.path() / "pointed";
        // The contents mimic what the restore would touch through a link. With new_mod linked
        // here, its textures folder would be the one holding mine.png, and with .velmora_ai
        // linked, the id would be written over this cloud_id.
        if (c.folder) {
            write_file(pointed / "textures" / "item" / "mine.png", "not the workspace's");
            write_file(pointed / "elements-of-mine.json", "{}");
            write_file(pointed / "cloud_id", "mine");
        } else {
            write_file(pointed, "outside file");
        }
        const fs::path link = ws / c.link;
        // The parent may not exist yet, as with new_mod in a workspace of old_mod, and anything
        // already at the link's place must go, since create_symlink fails on an existing path. For
        // "src" this removes the whole tree.
        fs::create_directories(link.parent_path());
        fs::remove_all(link);
        fs::create_symlink(pointed, link);
        auto before = snapshot(ws);
        auto outside_before = snapshot(outside.path());

        auto result = unpack_backup_archive(archive->bytes, ws, "newid", target.options);
        ASSERT_FALSE(result) << c.link;
        EXPECT_EQ(result.error(), c.reported + refusal) << c.link;
        // Compared separately from the workspace, because the files at risk lie outside it.
        EXPECT_EQ(snapshot(outside.path()), outside_before) << c.link;
        EXPECT_EQ(snapshot(ws), before) << c.link;
        EXPECT_TRUE(target.temp_is_empty()) << c.link;
    }
}

TEST(BackupRestore, ArchivesWithTooManyEntriesAreRefusedBeforeUnpacking) {
    const RawMember project{"demo.mcreator", '0', R"({"workspaceSettings":{"modid":"m"}})"};
    const RawMember folder{"elements/", '5'};
    const RawMember element{"elements/a.json", '0', "{}"};
    const RawMember global{"pax_global_header", 'g', "9 a=b\n"};
    // The length of 16 is given explicitly to keep the terminating NUL after the 15 characters of
    // the name.
    const RawMember long_name{"././@LongLink", 'L', std::string("elements/b.json\0", 16)};
    struct Case {
        const char* label;
        std::vector<RawMember> members;
        bool accepted;
    };
    // At a cap of three members; long-name records belong to their member.
    const std::vector<Case> cases = {
        {"three members", {project, folder, element}, true},
        {"a long name is no member of its own", {project, folder, long_name, {"short", '0', "{}"}}, true},
        {"four members", {project, folder, element, {"elements/b.json", '0', "{}"}}, false},
        {"a global header counts", {global, project, folder, element}, false},
    };
    // The cap is inclusive: three members pass and four are refused. The long-name case has four
    // records but three members, as its 'L' record only names the next one, while the global
    // header with three members makes four.
    for (const auto& c : cases) {
        Target target;
        target.options.member_limit = 3;
        auto before = snapshot(target.workspace.path());
        auto result = restore_workspace_backup(target.workspace.path(), raw_tar(c.members), "newid", target.options);
        if (c.accepted) {
            EXPECT_TRUE(result) << c.label << ": " << result.error();
        } else {
            ASSERT_FALSE(result) << c.label;
            EXPECT_EQ(result.error(), "the backup holds more than 3 entries") << c.label;
            EXPECT_EQ(snapshot(target.workspace.path()), before) << c.label;
        }
        EXPECT_TRUE(target.temp_is_empty()) << c.label;
    }

    // A workspace's worth of empty files, times a hundred: refused at once,
    // with nothing written.
    std::vector<RawMember> many{project, folder};
    // With the project and the folder this makes 150002 members. The files are empty, so a limit
    // on decoded data alone would be a poor bound on how many files get created.
    for (int i = 0; i < 150000; ++i) many.push_back({"elements/e" + std::to_string(i) + ".json", '0', ""});
    const std::string tar = raw_tar(many);
    // member_limit is left alone here, so the refusal shows the default cap of 50000.
    Target target;
    auto before = snapshot(target.workspace.path());
    auto result = restore_workspace_backup(target.workspace.path(), tar, "newid", target.options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the backup holds more than 50000 entries");
    EXPECT_EQ(snapshot(target.workspace.path()), before);
    EXPECT_TRUE(target.temp_is_empty());
}

}  // namespace
}  // namespace velmora
