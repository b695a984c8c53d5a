/*
 * Checks the licence texts built into the program and the recording of them in a mod workspace.
 * The texts are compared with fixed sizes, hashes and the page's copies; the notices are matched
 * line by line. record_mod_license is then run in temporary workspaces, where it puts a licence
 * and a notice for the source into .velmora-licenses. The failure tests cover an unknown source, a
 * folder that is no workspace, blocked paths and a write that stops midway, and look at what is
 * left on disk.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <openssl/sha.h>

#include "native/texture/licence_notices.hpp"
#include "native/texture/licence_texts.hpp"
#include "tests/native/support/file_size_limit.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/texture/png_fixtures.hpp"
#include "tests/native/support/files.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// The .velmora_ai folder is what makes record_mod_license accept a directory; without it the call
// answers that the folder is not a mod workspace.
fs::path make_workspace(const fs::path& root) {
    fs::create_directories(root / ".velmora_ai");
    return root;
}

// Lower-case hex, high half of each byte first, to match the spelling of the expected hashes: 0x5e
// becomes "5e".
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    for (unsigned char b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    return hex;
}

TEST(LicenceTexts, AreThePublishedTextsByteForByte) {
    // Size and hash pin the built-in text itself, and page_copy ties it to the file under the
    // source tree. An edit to one copy alone, even to its line endings, fails here.
    struct Case {
        std::string_view text;
        std::size_t bytes;
        const char* sha256;
        const char* page_copy;  // the same text among the page's assets
    } cases[] = {
        {kCcBySa40LicenceText, 20137, "5e436ff8ffbb77d8607220e9bce20c8915d860010feeb6c1ebef5a85688e9b39",
         "src/licenses/cc-by-sa-4.0.txt"},
        {kLgpl3LicenceText, 7652, "e3a994d82e644b03a792a930f574002658412f62407f5fee083f2555c5f23118",
         "src/licenses/lgpl-3.0.txt"},
        {kApache20LicenceText, 11358, "cfc7749b96f63bd31c3c42b5c471bf756814053e847c10f3eb003417bc523d30",
         "src/licenses/apache-2.0.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text.size(), c.bytes) << c.page_copy;
        EXPECT_EQ(sha256_hex(c.text), c.sha256) << c.page_copy;
        EXPECT_EQ(read_file(fs::path(VELMORA_SOURCE_DIR_FOR_TESTS) / c.page_copy), c.text) << c.page_copy;
    }
    // The closing paragraph quotes the word typographically; one LF ends the text.
    EXPECT_THAT(std::string(kCcBySa40LicenceText), ::testing::HasSubstr("considered the \u201cLicensor.\u201d The text"));
    EXPECT_THAT(std::string(kCcBySa40LicenceText),
                ::testing::EndsWith("Creative Commons may be contacted at creativecommons.org.\n"));
}

TEST(LicenceNotices, RecordsBothFilesByteForByte) {
    testing::TempDir temp;
    auto root = make_workspace(temp.path() / "mod");
    for (std::string source : {"vanilla", "alexsmobs", "spartanweaponry"}) {
        // The second round finds both files already in place and must give the same reply, so
        // recording a source again is no error.
        for (int round = 0; round < 2; ++round) {
            auto result = record_mod_license(root.string(), source);
            ASSERT_TRUE(result) << result.error();
            // Comparing the dumped text also pins the key order and the absence of spaces.
            EXPECT_EQ(result->dump(), R"({"source":")" + source + R"(","staged":true})");
        }
        auto notice = license_notice_for(source);
        ASSERT_TRUE(notice);
        EXPECT_EQ(read_file(root / ".velmora-licenses" / (source + "-LICENSE.txt")), notice->licence);
        EXPECT_EQ(read_file(root / ".velmora-licenses" / (source + "-NOTICE.txt")), notice->notice);
    }
    // The files above were compared with what license_notice_for returns; these lines tie that
    // result to the right text for each source, so a swapped licence cannot pass.
    EXPECT_EQ(license_notice_for("vanilla")->licence, kCcBySa40LicenceText);
    EXPECT_EQ(license_notice_for("alexsmobs")->licence, kLgpl3LicenceText);
    EXPECT_EQ(license_notice_for("spartanweaponry")->licence, kApache20LicenceText);
}

// Each notice line as the record of the outside works reads: fixed words,
// with the credited names and the download page in their places.
TEST(LicenceNotices, NoticesReadLineByLineAsTheirRecordSays) {
    // The name and page patterns leave the credited name and address open but limit their form: a
    // name has ASCII characters only, and a page needs https and a path after the host.
    const char* name = R"(([A-Za-z0-9_' .-]+))";
    const char* page = R"((https://[a-z0-9.-]+/[A-Za-z0-9/._-]+))";
    // Joins fixed words and the shared patterns into one expression. The fixed parts are regular
    // expressions too, so literal dots and brackets in them need a backslash.
    auto line = [](std::string a, std::string b = "", std::string c = "", std::string d = "", std::string e = "") {
        return a + b + c + d + e;
    };
    struct Case {
        const char* source;
        std::vector<std::string> lines;  // regular expressions, whole lines
    } cases[] = {
        {"vanilla",
         {R"(This mod bundles textures derived from the Pixel Perfection Legacy resource pack)",
          line(R"(\(the original Pixel Perfection by )", name, R"(, continued as a fan update by )", name, R"(\)\.)"),
          line("Source: ", page), R"(Pixel Perfection is licensed under the Creative Commons Attribution-ShareAlike 4\.0)",
          R"(International License \(CC BY-SA 4\.0\); see vanilla-LICENSE\.txt\.)",
          R"(Textures derived from this pack, including recoloured versions, must themselves)",
          R"(be shared under the same Creative Commons Attribution-ShareAlike 4\.0 licence\.)"}},
        {"alexsmobs",
         {line(R"(This mod bundles textures and/or 3D models from Alex's Mobs by )", name, R"(\.)"),
          R"(Alex's Mobs is licensed under the GNU Lesser General Public License v3\.)", line("Source: ", page),
          R"(The bundled Alex's Mobs assets remain under the LGPL v3; see alexsmobs-LICENSE\.txt\.)"}},
        {"spartanweaponry",
         {line(R"(This mod bundles textures and/or 3D models from Spartan Weaponry by )", name, R"(\.)"),
          R"(Spartan Weaponry is licensed under the Apache License 2\.0\.)", line("Source: ", page),
          R"(The bundled Spartan Weaponry assets remain under the Apache License 2\.0; see spartanweaponry-LICENSE\.txt\.)"}},
    };
    for (const auto& c : cases) {
        std::string notice(license_notice_for(c.source)->notice);
        std::vector<std::string> lines;
        // Cuts at each LF and leaves the LF out. Text after the last LF would be dropped here; the
        // next test requires the notice to end with one, so a loose tail is still caught.
        for (std::size_t at = 0, end; (end = notice.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(notice.substr(at, end - at));
        // Stops the test on a different count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.source;
        // regex_match must cover the whole line, so extra words before or after the expected ones
        // fail as well.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i]))) << c.source << " line " << i + 1 << ": " << lines[i];
    }
}

TEST(LicenceNotices, NoticesAreShortAsciiLines) {
    // The counts are of LF characters, which equals the number of lines because the last character
    // must be an LF.
    for (auto [source, lines] : {std::pair{"vanilla", 7}, std::pair{"alexsmobs", 4}, std::pair{"spartanweaponry", 4}}) {
        std::string notice(license_notice_for(source)->notice);
        EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), lines) << source;
        EXPECT_EQ(notice.back(), '\n');
        EXPECT_TRUE(std::all_of(notice.begin(), notice.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); }));
        // The notice has to name the licence file exactly as record_mod_license writes it beside
        // the notice, or a reader of the mod would be sent to a file that is not there.
        EXPECT_THAT(notice, ::testing::HasSubstr(std::string("see ") + source + "-LICENSE.txt."));
    }
}

TEST(LicenceNotices, UnknownSourceIsReportedBeforeTheFolder) {
    testing::TempDir temp;
    auto root = make_workspace(temp.path() / "mod");
    // Source names are case-sensitive: "Vanilla" is unknown although "vanilla" is not.
    EXPECT_EQ(record_mod_license(root.string(), "Vanilla").error(), "no bundled licence is known for Vanilla");
    // Both arguments are bad here, and the error for the source is the one reported.
    EXPECT_EQ(record_mod_license("/nonexistent/folder", "recomended").error(), "no bundled licence is known for recomended");
    EXPECT_FALSE(fs::exists(root / ".velmora-licenses"));
    // The parent of the workspace has no .velmora_ai folder, so a known source gets as far as the
    // folder check and fails there.
    EXPECT_EQ(record_mod_license(temp.path().string(), "vanilla").error(), "Project folder is not a mod workspace");
}

TEST(LicenceNotices, LicenceFolderInTheWayIsReported) {
    testing::TempDir temp;
    auto root = make_workspace(temp.path() / "mod");
    // A plain file where the folder belongs makes the staging step fail. The temporary stream
    // closes at the end of this statement, so the file is on disk before the call.
    std::ofstream(root / ".velmora-licenses") << "a file";
    EXPECT_THAT(record_mod_license(root.string(), "vanilla").error(), ::testing::StartsWith("could not stage the licence: "));
    fs::remove(root / ".velmora-licenses");
    // Now the folder exists but a directory has the licence file's name, which moves the failure
    // on to the write.
    fs::create_directories(root / ".velmora-licenses" / "alexsmobs-LICENSE.txt");
    EXPECT_THAT(record_mod_license(root.string(), "alexsmobs").error(), ::testing::StartsWith("could not write the licence: "));
    // The licence is written before the notice, and a failed licence stops the call, so no notice
    // appears without its text.
    EXPECT_FALSE(fs::exists(root / ".velmora-licenses" / "alexsmobs-NOTICE.txt"));
}

// A disk that fills while a licence text is written (here: the file-size
// limit stops the write at 8 KiB of its 20 KB) leaves the text recorded before
// whole, never cut: a cut text would ship with the mod and its backups.
TEST(LicenceNotices, AFullDiskLeavesTheRecordedTextWhole) {
    testing::TempDir temp;
    auto root = make_workspace(temp.path() / "mod");
    // This first recording, made without a limit, supplies the whole text that the failed one must
    // leave alone.
    ASSERT_TRUE(record_mod_license(root.string(), "vanilla"));
    Result<json> again;
    {
        // The limit lives for the second recording alone. The text is 20137 bytes, so the write
        // cannot finish within 8192.
        testing::FileSizeLimit limit(8 << 10);
        again = record_mod_license(root.string(), "vanilla");
    }
    ASSERT_FALSE(again);
    // "File too large" is the system's text for going over a file-size limit; a disk that is
    // really full reports another error.
    EXPECT_EQ(again.error(), "could not write the licence: File too large");
    const std::string licence = read_file(root / ".velmora-licenses/vanilla-LICENSE.txt");
    EXPECT_EQ(licence.size(), kCcBySa40LicenceText.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 20 KB.
    EXPECT_TRUE(licence == kCcBySa40LicenceText);
    EXPECT_EQ(read_file(root / ".velmora-licenses/vanilla-NOTICE.txt"), license_notice_for("vanilla")->notice);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / ".velmora-licenses")) names.push_back(entry.path().filename());
    // Exactly these two names may remain: a partly written file left beside them under another
    // name would fail the test.
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("vanilla-LICENSE.txt", "vanilla-NOTICE.txt"));
}

}  // namespace
}  // namespace velmora
