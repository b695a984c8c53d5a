/*
 * Checks what a cloud backup packs, in which order, and when it is refused, by filling temporary
 * workspaces, running build_backup_archive on them and reading the result back through libarchive.
 * One test works a level lower and compares the tar writer's output byte by byte. The limit tests
 * first make an archive to learn its real size or member count, then set the limit to that number
 * and to one less. A successful build leaves an id file in the workspace, so a second build in the
 * same folder starts from a different state than the first. The transcode hook in the options lets
 * a test count or replace the sound re-encoding.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "native/backup/backup_archive.hpp"
#include "native/backup/sound_transcode.hpp"
#include "native/backup/tar_writer.hpp"
#include "native/backup/zstd_codec.hpp"
#include "tests/native/backup/backup_fixture.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct Member {
    std::string path;
    std::string data;
};

// The members as libarchive reads them back.
std::vector<Member> read_members(const std::string& compressed) {
    // The 1 GiB bound applies to the unpacked tar, not to the compressed input.
    auto tar = zstd_decompress_limited(compressed, 1 << 30);
    EXPECT_TRUE(tar.has_value());
    std::vector<Member> out;
    archive* a = archive_read_new();
    archive_read_support_format_tar(a);
    // libarchive reads from this buffer without copying it, so the unpacked tar has to outlive the
    // reader. Only the tar format is enabled, as the zstd layer is already gone.
    archive_read_open_memory(a, tar->data(), tar->size());
    archive_entry* e;
    // The loop ends at the first status other than ARCHIVE_OK, a warning included, so a damaged
    // header shows up as members missing from the list.
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        // The entry is reused for the next header, so the path is copied out now. The data buffer
        // gets its full size from the header before it is filled.
        Member m{archive_entry_pathname_utf8(e), std::string(archive_entry_size(e), '\0')};
        archive_read_data(a, m.data.data(), m.data.size());
        out.push_back(std::move(m));
    }
    archive_read_free(a);
    return out;
}

std::vector<std::string> paths_of(const std::vector<Member>& members) {
    std::vector<std::string> out;
    for (const auto& m : members) out.push_back(m.path);
    return out;
}

// Tar is made of 512-byte blocks, and the offset counts within one: block 2, offset 124, length 12
// gives bytes 1148 to 1159.
std::string header_field(const std::string& tar, std::size_t block, std::size_t at, std::size_t n) {
    return tar.substr(block * 512 + at, n);
}

TEST(TarLayout, HeadersAreTheFixedGnuLayout) {
    TarWriter tar;
    const std::string exactly100(100, 'p');
    const std::string long101 = std::string(99, 'q') + "\xC3\xA9";  // 101 bytes, é straddles the cut
    ASSERT_TRUE(tar.add(exactly100, std::string(512, 'x')));
    ASSERT_TRUE(tar.add(long101, std::string_view("")));
    ASSERT_TRUE(tar.add("e", std::string_view("abc")));
    tar.close();
    std::string s(tar.bytes().data(), tar.size());

    // Block 0: the 100-byte name fills the field with no terminator.
    EXPECT_EQ(header_field(s, 0, 0, 100), exactly100);
    // The explicit length keeps the NUL inside the expected text. Built from the literal alone,
    // the string would stop before it and hold 7 bytes instead of 8.
    EXPECT_EQ(header_field(s, 0, 100, 8), std::string("0000644\0", 8));
    // The owner and group numbers are left as NULs here, unlike in the long-name record below,
    // which spells them as octal zeros.
    EXPECT_EQ(header_field(s, 0, 108, 16), std::string(16, '\0'));
    // Sizes are written in octal: 1000 is 512.
    EXPECT_EQ(header_field(s, 0, 124, 12), std::string("00000001000\0", 12));
    // A zero modification time keeps the header independent of when the files were written.
    EXPECT_EQ(header_field(s, 0, 136, 12), std::string("00000000000\0", 12));
    EXPECT_EQ(s[0 * 512 + 156], '\0');
    // The GNU magic is "ustar", two spaces and a NUL. The POSIX form puts a NUL and the version
    // "00" there, so the two are not interchangeable in this comparison.
    EXPECT_EQ(header_field(s, 0, 257, 8), std::string("ustar  \0", 8));
    EXPECT_EQ(header_field(s, 0, 265, 247), std::string(247, '\0'));
    unsigned sum = 0;
    // The checksum adds up the header's 512 bytes with its own field, bytes 148 to 155, counted as
    // spaces. The cast matters where char is signed, since a byte such as 0xC3 would otherwise be
    // subtracted.
    for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 0x20 : static_cast<unsigned char>(s[i]);
    char expected[8];
    // The largest possible sum, 512 * 255 = 130560, is 377000 in octal, so seven digits are enough
    // and the eighth byte is the NUL.
    std::snprintf(expected, sizeof expected, "%07o", sum);
    EXPECT_EQ(header_field(s, 0, 148, 8), std::string(expected, 7) + '\0');
    // Block 1: exactly one data block for 512 bytes, no fill.
    EXPECT_EQ(header_field(s, 1, 0, 512), std::string(512, 'x'));
    // Block 2: the long-name record, size = path + 1 = 102 (octal 146).
    EXPECT_EQ(header_field(s, 2, 0, 14), std::string("././@LongLink\0", 14));
    // The literal is split because \0 followed by more zeros would be read as one longer octal
    // escape, and the second field would lose digits.
    EXPECT_EQ(header_field(s, 2, 108, 16), std::string("0000000\0"
                                                       "0000000\0",
                                                       16));
    EXPECT_EQ(header_field(s, 2, 124, 12), std::string("00000000146\0", 12));
    EXPECT_EQ(s[2 * 512 + 156], 'L');
    // The long name is stored whole with its NUL in a data block of its own, ahead of the header
    // it belongs to.
    EXPECT_EQ(header_field(s, 3, 0, 102), long101 + '\0');
    // Block 4: the member's header, its name cut before the split character;
    // empty member, so the next header follows directly.
    EXPECT_EQ(header_field(s, 4, 0, 100), std::string(99, 'q') + '\0');
    EXPECT_EQ(header_field(s, 4, 124, 12), std::string("00000000000\0", 12));
    EXPECT_EQ(header_field(s, 5, 0, 2), std::string("e\0", 2));
    EXPECT_EQ(header_field(s, 6, 0, 3), "abc");
    // Blocks 0 and 1 hold the first member, 2 to 4 the long name's record and its empty member, 5
    // and 6 the last member; with the two end blocks that makes nine.
    EXPECT_EQ(s.size(), 9u * 512);  // two end blocks
    EXPECT_EQ(s.substr(7 * 512), std::string(1024, '\0'));
}

TEST(BackupArchive, PacksTheModsFilesInByteOrder) {
    TempDir dir;
    testing::make_workspace(dir.path());
    // These four names probe the filter and the order. 'B' (0x42) sorts before 'a' (0x61), so
    // Bravo comes first and alpha after Ruby, while .JSON and .json.bak do not count as element
    // definitions.
    write_file(dir.path() / "elements" / "Bravo.mod.json", "{}");
    write_file(dir.path() / "elements" / "alpha.mod.json", "{}");
    write_file(dir.path() / "elements" / "caps.JSON", "{}");
    write_file(dir.path() / "elements" / "old.json.bak", "{}");
    const fs::path assets = dir.path() / "src/main/resources/assets/demo_mod";
    write_file(assets / "textures" / ".hidden", "h");
    write_file(assets / "textures" / "ai-texture-records.json", "[]");
    // A dangling link must neither fail the build nor appear as a member.
    fs::create_symlink("/nonexistent/target", assets / "textures" / "broken.png");
    // Only the asset folder named after the workspace's own mod id is packed, so this one must be
    // absent from the list below.
    write_file(dir.path() / "src/main/resources/assets/other_mod/textures/x.png", "other");

    auto archive = build_backup_archive(dir.path());
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->modid, "demo_mod");
    EXPECT_EQ(archive->project_id.size(), 16u);
    EXPECT_EQ(read_file(dir.path() / ".velmora_ai" / "cloud_id"), archive->project_id);

    auto members = read_members(archive->bytes);
    const std::string a = "src/main/resources/assets/demo_mod/";
    // The id file exists by now, yet it is not among the members. The dot file in textures is, so
    // hidden names are not left out as such.
    EXPECT_THAT(paths_of(members), ElementsAre(".velmora-licenses/ore.LICENSE.txt", "ai-texture-records.json", "demo.mcreator",
                                               "elements/Bravo.mod.json", "elements/Ruby.mod.json", "elements/alpha.mod.json",
                                               "elements/blocks/ore.mod.json", a + "lang/en_us.json", a + "models/item/ruby.json",
                                               a + "textures/.hidden", a + "textures/ai-texture-records.json",
                                               a + "textures/block/ore.png", a + "textures/item/ruby.png"));
    EXPECT_EQ(archive->files, members.size());
    // Index 2 depends on the order just checked, where demo.mcreator comes third.
    EXPECT_EQ(members[2].data, read_file(dir.path() / "demo.mcreator"));
    EXPECT_EQ(archive->sounds_transcoded, 0u);

    // The command-line pair reads it in the same order.
    write_file(dir.path() / "upload.tar.zst", archive->bytes);
    // Needs zstd and tar on the path. The shell reports the status of the last command in a pipe,
    // so the pclose check below speaks for tar.
    std::string cmd = "zstd -dc '" + (dir.path() / "upload.tar.zst").string() + "' | tar -tv";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> listed;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        l.pop_back();
        // The name is taken as what follows the last space, which works only while no packed path
        // contains a space.
        listed.push_back(l.substr(l.rfind(' ') + 1));
        EXPECT_EQ(l.substr(0, 10), "-rw-r--r--") << l;
    }
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(listed, paths_of(members));
}

TEST(BackupArchive, NeverFollowsLinks) {
    TempDir dir, outside;
    testing::make_workspace(dir.path());
    write_file(outside.path() / "secret.json", "private");
    // The leaked project file has a usable mod id, so reading it through the link below could
    // change the result's modid as well as add a member.
    write_file(outside.path() / "leak.mcreator", R"({"workspaceSettings":{"modid":"leak"}})");
    fs::create_directory_symlink(outside.path(), dir.path() / "elements" / "linked");
    // This link points back at a folder above it, so a walk that followed it would go round in a
    // loop.
    fs::create_directory_symlink(dir.path() / "elements", dir.path() / "elements" / "blocks" / "loop");
    fs::create_symlink(outside.path() / "secret.json", dir.path() / "elements" / "secret.json");
    fs::create_symlink(outside.path() / "leak.mcreator", dir.path() / "zz-leak.mcreator");
    fs::create_directory_symlink(outside.path(), dir.path() / ".velmora-licenses" / "more");

    auto archive = build_backup_archive(dir.path());
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->modid, "demo_mod");
    // The contents are compared as well as the names, because a followed link would pack the
    // outside file under a path inside the workspace.
    for (const auto& m : read_members(archive->bytes)) {
        EXPECT_NE(m.data, "private") << m.path;
        EXPECT_EQ(m.path.find("leak"), std::string::npos) << m.path;
        EXPECT_EQ(m.path.find("loop"), std::string::npos) << m.path;
    }

    // A linked elements folder is not the workspace's own either.
    TempDir other;
    // The project file is real and the only element definition lies behind the link, so the
    // refusal can come only from not counting the linked folder.
    write_file(other.path() / "p.mcreator", "{}");
    write_file(outside.path() / "e" / "x.json", "{}");
    fs::create_directory_symlink(outside.path() / "e", other.path() / "elements");
    EXPECT_EQ(build_backup_archive(other.path()).error(), "this folder does not look like a mod workspace");
}

TEST(BackupArchive, ShapeCheckNeedsAProjectFileAndAnElementDefinition) {
    struct Case {
        const char* label;
        std::vector<std::string> files;
    };
    // Suffixes are matched with their case and at the very end of the name: a.JSON, b.json.bak and
    // p.MCREATOR all fail to count.
    const Case cases[] = {
        {"no elements", {"p.mcreator"}},
        {"only capital JSON", {"p.mcreator", "elements/a.JSON", "elements/b.json.bak"}},
        {"no project file", {"elements/a.json", "p.MCREATOR"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& f : c.files) write_file(dir.path() / f, "{}");
        auto archive = build_backup_archive(dir.path());
        ASSERT_FALSE(archive) << c.label;
        EXPECT_EQ(archive.error(), "this folder does not look like a mod workspace") << c.label;
        // The shape is checked first: a folder that fails it gets no id file.
        EXPECT_FALSE(fs::exists(dir.path() / ".velmora_ai" / "cloud_id")) << c.label;
    }
}

// A backup that the restore would refuse for its member count is refused
// when it is made, before the workspace gets an id file.
TEST(BackupArchive, RefusesMoreFilesThanARestoreTakes) {
    TempDir dir;
    testing::make_workspace(dir.path());
    auto whole = build_backup_archive(dir.path());
    ASSERT_TRUE(whole) << whole.error();
    const std::uint64_t members = read_members(whole->bytes).size();
    // The first build left an id file. It has to go, or the check after the refusal would find
    // that one.
    fs::remove_all(dir.path() / ".velmora_ai");

    BackupArchiveOptions options;
    options.member_limit = members - 1;
    auto refused = build_backup_archive(dir.path(), options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "this project has more than " + std::to_string(members - 1) + " files, more than a cloud backup can restore");
    EXPECT_FALSE(fs::exists(dir.path() / ".velmora_ai" / "cloud_id"));

    // The limit is inclusive: exactly this many members still pass, one more does not.
    options.member_limit = members;
    auto at_limit = build_backup_archive(dir.path(), options);
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(read_members(at_limit->bytes).size(), members);
}

TEST(BackupArchive, CloudIdIsKeptOnlyWhenValid) {
    struct Case {
        std::string content;
        std::optional<std::string> kept;
    };
    // White space around the id is dropped, the no-break space included, and up to 64 characters
    // are accepted. An id that is too long, empty, has a character such as '.' or is not UTF-8
    // gets replaced.
    const Case cases[] = {
        {"abc\n", "abc"},
        {"\u00a0 id_1-X \t", "id_1-X"},
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), std::nullopt},
        {"", std::nullopt},
        {"a.b", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir.path() / ".velmora_ai" / "cloud_id", c.content);
        auto id = load_or_create_cloud_id(dir.path());
        ASSERT_TRUE(id) << id.error();
        std::string stored = read_file(dir.path() / ".velmora_ai" / "cloud_id");
        if (c.kept) {
            EXPECT_EQ(*id, *c.kept);
            // A valid id is trimmed only in the answer: for "abc\n" the call gives "abc" and the
            // file keeps its newline.
            EXPECT_EQ(stored, c.content);
        } else {
            EXPECT_THAT(*id, ::testing::MatchesRegex("[0-9a-f]{16}")) << c.content;
            // A replacement is written back without a newline, so the next call finds the same id.
            EXPECT_EQ(stored, *id);
        }
    }
    TempDir fresh;
    auto first = load_or_create_cloud_id(fresh.path());
    ASSERT_TRUE(first);
    // The second call has to read the stored id. Making a new one each time would separate a
    // workspace from its earlier backups.
    EXPECT_EQ(load_or_create_cloud_id(fresh.path()), first);
}

TEST(BackupArchive, ModIdFromTheFirstProjectFileInListingOrder) {
    // Characters outside the allowed set are dropped rather than replaced, so the space leaves no
    // gap; é goes the same way.
    EXPECT_EQ(sanitize_modid("My Mod!"), "MyMod");
    EXPECT_EQ(sanitize_modid("a_b-c\u00e9"), "a_b-c");

    TempDir dir;
    write_file(dir.path() / "a.mcreator", "");
    write_file(dir.path() / "b.mcreator", "");
    write_file(dir.path() / "c.mcreator", "");
    // The order of a directory listing is unspecified, so the files are created empty, listed, and
    // only then given contents by their position in that listing.
    std::vector<fs::path> listed;
    for (const auto& e : fs::directory_iterator(dir.path())) listed.push_back(e.path());
    // The first listed holds a number (skipped), the second only punctuation
    // (ends the search with "mod"), the third a usable id (never looked at).
    write_file(listed[0], R"({"workspaceSettings":{"modid":5}})");
    write_file(listed[1], R"({"workspaceSettings":{"modid":"!!"}})");
    write_file(listed[2], R"({"workspaceSettings":{"modid":"good"}})");
    EXPECT_EQ(read_workspace_modid(dir.path()), "mod");
    // A file that cannot be parsed is skipped like one without a usable text, so the search now
    // reaches the third file.
    write_file(listed[1], "not json");
    EXPECT_EQ(read_workspace_modid(dir.path()), "good");
    EXPECT_EQ(read_workspace_modid(dir.path() / "missing"), "mod");
}

TEST(BackupArchive, SizeLimitAndSoundSelection) {
    TempDir dir;
    testing::make_workspace(dir.path());
    const fs::path sounds = dir.path() / "src/main/resources/assets/demo_mod/sounds";
    // The threshold is inclusive: 65536 bytes are handed over for re-encoding and 65535 are not.
    // The file ending in .OGG is large enough but is passed over for its capitals.
    write_file(sounds / "big.ogg", std::string(65536, 'a'));
    write_file(sounds / "small.ogg", std::string(65535, 'b'));
    write_file(sounds / "caps.OGG", std::string(70000, 'c'));
    std::vector<std::size_t> handed;
    BackupArchiveOptions options;
    options.transcode = [&](std::span<const char> data) -> std::optional<std::string> {
        handed.push_back(data.size());
        return std::string("re-encoded");
    };
    auto archive = build_backup_archive(dir.path(), options);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_THAT(handed, ElementsAre(65536u));
    EXPECT_EQ(archive->sounds_transcoded, 1u);
    for (const auto& m : read_members(archive->bytes))
        if (m.path.ends_with("big.ogg")) EXPECT_EQ(m.data, "re-encoded");
    // Sounds are re-encoded in the archive only.
    EXPECT_EQ(read_file(sounds / "big.ogg").size(), 65536u);

    options.size_limit = archive->bytes.size();
    EXPECT_TRUE(build_backup_archive(dir.path(), options));
    // The limit applies to the compressed size, and one byte over is enough for a refusal.
    options.size_limit = archive->bytes.size() - 1;
    EXPECT_EQ(build_backup_archive(dir.path(), options).error(), "this project is too large for cloud backup even compressed");
}

// Re-encoding a long sound takes minutes; a workspace that cannot fit
// whatever the re-encoding makes of its sounds is refused before the first.
TEST(BackupArchive, RefusesWhatCannotFitBeforeAnySoundIsReencoded) {
    const std::string too_large = "this project is too large for cloud backup even compressed";
    std::mt19937 rng(5);
    // Random bytes do not shrink under zstd, so the number asked for is close to what the texture
    // adds to the archive. The fixed seed makes each run repeat the same bytes.
    auto incompressible = [&](std::size_t n) {
        std::string out(n, '\0');
        for (auto& c : out) c = static_cast<char>(rng());
        return out;
    };
    const std::string noise_20s = testing::make_long_ogg(1, 8000, 20, false);
    // Encoded through, so that its own bytes do not compress away.
    const std::string noise_60s = testing::make_ogg(1, 8000, 60);
    // Hours in a small file: its re-encoding could never be the smaller, and
    // its own bytes are what it adds.
    const std::string silence_30min = testing::make_long_ogg(2, 44100, 1800, true);
    // A sound below the threshold would never reach the hook, and the expected call counts would
    // then prove nothing.
    ASSERT_GE(noise_20s.size(), kTranscodeMinBytes);
    ASSERT_GE(noise_60s.size(), kTranscodeMinBytes);
    ASSERT_GE(silence_30min.size(), kTranscodeMinBytes);

    struct Case {
        const char* what;
        std::map<std::string, std::string> sounds;
        std::size_t texture_bytes;  // incompressible, after the sounds in member order
        std::uint64_t limit;        // 0: exactly the archive's size
        std::string error;
        std::size_t reencoded;
    };
    // The first two cases expect no hook calls, as the refusal comes from sizes known beforehand.
    // In the last, the file declares 5 s but holds 200 s, more than the 2 min allowed, so it
    // passes the early check and is refused during its own re-encoding, after one call.
    const Case cases[] = {
        {"textures past the limit", {{"a.ogg", noise_20s}}, 200000, 65536, too_large, 0},
        {"sounds past the limit at their least",
         {{"a.ogg", noise_60s}, {"b.ogg", noise_60s}, {"c.ogg", noise_60s}},
         0,
         16384,
         too_large,
         0},
        {"fits exactly", {{"a.ogg", noise_20s}, {"hush.ogg", silence_30min}}, 30000, 0, "", 2},
        // At this limit at most 2 min of an 8 kHz sound fit; the file says 5 s.
        {"a sound longer than it says",
         {{"liar.ogg", testing::make_long_ogg(1, 8000, 200, false, 5.0)}},
         0,
         16384,
         "the sound src/main/resources/assets/demo_mod/sounds/liar.ogg is too long for cloud backup (more than 2 min of audio)",
         1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        testing::make_workspace(dir.path());
        const fs::path assets = dir.path() / "src/main/resources/assets/demo_mod";
        for (const auto& [name, data] : c.sounds) write_file(assets / "sounds" / name, data);
        if (c.texture_bytes) write_file(assets / "textures/block/noise.png", incompressible(c.texture_bytes));
        std::size_t handed = 0;
        BackupArchiveOptions options;
        // The same sound re-encodes to the same bytes, so that an archive's
        // size can be met exactly a second time (serials are random).
        std::map<std::string, Result<std::optional<std::string>>> made;
        // The count goes up before the lookup, so a result taken from the map counts as a call
        // too. The options are captured by reference, so a new result is made under the limit in
        // force at that moment.
        options.transcode = [&](std::span<const char> data) {
            ++handed;
            std::string key(data.begin(), data.end());
            auto it = made.find(key);
            if (it == made.end()) it = made.emplace(key, transcode_sounds_for_backup(data, options.size_limit)).first;
            return it->second;
        };
        options.size_limit = c.limit;
        // A limit of 0 asks for a sizing build under the normal limit first. Its size then becomes
        // the limit, and the count is reset so that only the second build is measured.
        if (c.limit == 0) {
            options.size_limit = kBackupArchiveLimit;
            auto sized = build_backup_archive(dir.path(), options);
            ASSERT_TRUE(sized) << c.what << ": " << sized.error();
            options.size_limit = sized->bytes.size();
            handed = 0;
        }
        auto archive = build_backup_archive(dir.path(), options);
        if (c.error.empty()) EXPECT_TRUE(archive) << c.what << ": " << archive.error();
        else EXPECT_EQ(archive ? "" : archive.error(), c.error) << c.what;
        EXPECT_EQ(handed, c.reencoded) << c.what;
    }
}

TEST(BackupArchive, ArchivePathRefusesWhatIsNotBelowTheWorkspace) {
    EXPECT_EQ(archive_path("/w", "/w/elements/a.json"), "elements/a.json");
    // A trailing slash on the workspace changes nothing in the result.
    EXPECT_EQ(archive_path("/w/", "/w/a.mcreator"), "a.mcreator");
    EXPECT_EQ(archive_path("/w", "/other/a.json"), std::nullopt);
    EXPECT_EQ(archive_path("/w", "/w"), std::nullopt);
    // A path with ".." is refused even though this one would resolve to /w/b, inside the
    // workspace.
    EXPECT_EQ(archive_path("/w", "/w/a/../b"), std::nullopt);
    // The byte 0xff cannot occur in UTF-8, so the path has no valid archive name.
    EXPECT_EQ(archive_path("/w", "/w/bad\xff.json"), std::nullopt);
}

}  // namespace
}  // namespace velmora
