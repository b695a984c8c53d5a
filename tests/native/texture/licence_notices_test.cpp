#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "native/texture/licence_notices.hpp"
#include "native/texture/licence_texts.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/texture/png_fixtures.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    auto bytes = testing::read_file_bytes(path.string());
    return {bytes.begin(), bytes.end()};
}

fs::path make_workspace(const fs::path& root) {
    fs::create_directories(root / ".velmora_ai");
    return root;
}

TEST(LicenceTexts, AreThePublishedTexts) {
    EXPECT_EQ(kLgpl3LicenceText.size(), 7652u);
    EXPECT_EQ(kApache20LicenceText.size(), 11358u);
    EXPECT_THAT(std::string(kCcBySa40LicenceText), ::testing::StartsWith("Attribution-ShareAlike 4.0 International\n"));
    EXPECT_THAT(std::string(kCcBySa40LicenceText),
                ::testing::EndsWith("Creative Commons may be contacted at creativecommons.org.\n\n"));
    // Where Debian's copies are present they must agree byte for byte.
    for (auto [path, text] : {std::pair{"/usr/share/common-licenses/LGPL-3", kLgpl3LicenceText},
                              std::pair{"/usr/share/common-licenses/Apache-2.0", kApache20LicenceText}}) {
        if (fs::exists(path)) EXPECT_EQ(read_text(path), text) << path;
    }
}

TEST(LicenceNotices, RecordsBothFilesByteForByte) {
    testing::TempDir temp;
    auto root = make_workspace(temp.path() / "mod");
    for (std::string source : {"vanilla", "alexsmobs", "spartanweaponry"}) {
        for (int round = 0; round < 2; ++round) {
            auto result = record_mod_license(root.string(), source);
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->dump(), R"({"source":")" + source + R"(","staged":true})");
        }
        auto notice = license_notice_for(source);
        ASSERT_TRUE(notice);
        EXPECT_EQ(read_text(root / ".velmora-licenses" / (source + "-LICENSE.txt")), notice->licence);
        EXPECT_EQ(read_text(root / ".velmora-licenses" / (source + "-NOTICE.txt")), notice->notice);
    }
    EXPECT_EQ(license_notice_for("vanilla")->licence, kCcBySa40LicenceText);
    EXPECT_EQ(license_notice_for("alexsmobs")->licence, kLgpl3LicenceText);
    EXPECT_EQ(license_notice_for("spartanweaponry")->licence, kApache20LicenceText);
}

TEST(LicenceNotices, NoticesAreShortAsciiLines) {
    for (auto [source, lines] : {std::pair{"vanilla", 7}, std::pair{"alexsmobs", 4}, std::pair{"spartanweaponry", 4}}) {
        std::string notice(license_notice_for(source)->notice);
        EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), lines) << source;
        EXPECT_EQ(notice.back(), '\n');
        EXPECT_TRUE(std::all_of(notice.begin(), notice.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); }));
        EXPECT_THAT(notice, ::testing::HasSubstr(std::string("see ") + source + "-LICENSE.txt."));
    }
}

TEST(LicenceNotices, UnknownSourceIsReportedBeforeTheFolder) {
    testing::TempDir temp;
    auto root = make_workspace(temp.path() / "mod");
    EXPECT_EQ(record_mod_license(root.string(), "Vanilla").error(), "no bundled licence is known for Vanilla");
    EXPECT_EQ(record_mod_license("/nonexistent/folder", "recomended").error(), "no bundled licence is known for recomended");
    EXPECT_FALSE(fs::exists(root / ".velmora-licenses"));
    EXPECT_EQ(record_mod_license(temp.path().string(), "vanilla").error(), "Project folder is not a mod workspace");
}

TEST(LicenceNotices, LicenceFolderInTheWayIsReported) {
    testing::TempDir temp;
    auto root = make_workspace(temp.path() / "mod");
    std::ofstream(root / ".velmora-licenses") << "a file";
    EXPECT_THAT(record_mod_license(root.string(), "vanilla").error(), ::testing::StartsWith("could not stage the licence: "));
    fs::remove(root / ".velmora-licenses");
    fs::create_directories(root / ".velmora-licenses" / "alexsmobs-LICENSE.txt");
    EXPECT_THAT(record_mod_license(root.string(), "alexsmobs").error(), ::testing::StartsWith("could not write the licence: "));
    EXPECT_FALSE(fs::exists(root / ".velmora-licenses" / "alexsmobs-NOTICE.txt"));
}

}  // namespace
}  // namespace velmora
