// Java and engine-folder probes, and the Java search of the engine start,
// with small shell-script launchers that report a chosen version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "native/mcreator/engine_process.hpp"
#include "native/mcreator/java_probes.hpp"
#include "native/mcreator/managed_jdk.hpp"
#include "tests/native/support/engine_home.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::EngineHome;
using namespace std::chrono_literals;

// A launcher that prints `err` on its standard error and `out` on its
// standard output when asked for "-version".
fs::path write_launcher(const fs::path& file, const std::string& err, const std::string& out = "", bool hang = false) {
    // Creates the parent folders too, so a test can name a deep path without preparing it.
    fs::create_directories(file.parent_path());
    std::ofstream script(file);
    script << "#!/bin/sh\n";
    // The text goes into the script between single quotes. Double quotes, as in the version
    // banner, pass through unchanged, but a single quote in the text would end the string early.
    if (!err.empty()) script << "printf '%s\\n' '" << err << "' >&2\n";
    if (!out.empty()) script << "printf '%s\\n' '" << out << "'\n";
    // exec replaces the shell with sleep, so stopping the launched process stops the sleep itself
    // and leaves no child behind.
    if (hang) script << "exec /bin/sleep 30\n";
    // Closed before anyone runs it: the text must be flushed, and Linux does not execute a file
    // still open for writing.
    script.close();
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return file;
}

// The version stands in double quotes because the check reads it from there; the same text without
// quotes is among the refused cases below.
std::string banner(const std::string& version) { return "openjdk version \"" + version + "\" 2025-10-21"; }

TEST(JavaVersionText, AcceptsMajorVersionTwentyFiveAndUp) {
    // The number before the first dot decides, so 1.8.0_451 counts as major version 1. "26-ea" is
    // refused because that part is not a plain number, and 4294967296 because it is 2 to the power
    // of 32, one more than 32 bits can hold. A leading plus sign is accepted, and the version may
    // stand on a later line, with Windows line ends.
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {banner("25.0.1"), true},
        {banner("25"), true},
        {banner("26.0.0"), true},
        {"java version \"+25.1\"", true},
        {banner("17.0.15"), false},
        {banner("1.8.0_451"), false},
        {banner("26-ea"), false},
        {banner("4294967296.0"), false},
        {"openjdk 25.0.1 2025-10-21", false},
        {"Picked up JAVA_TOOL_OPTIONS\r\n" + banner("25.0.2") + "\r\n", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(java_version_text_accepted(c.text), c.accepted) << c.text;
}

class ProbeTest : public ::testing::Test {
protected:
    testing::TempDir dir;
};

TEST_F(ProbeTest, RunsTheLauncherAndReadsErrorOutputThenStandardOutput) {
    EXPECT_TRUE(is_compatible_java(write_launcher(dir.path() / "a/java", banner("25.0.1")), 5s));
    EXPECT_TRUE(is_compatible_java(write_launcher(dir.path() / "b/java", "", banner("25")), 5s));
    EXPECT_FALSE(is_compatible_java(write_launcher(dir.path() / "c/java", banner("17.0.2")), 5s));
    // Error output wins when there is any, even when only the standard output qualifies.
    EXPECT_FALSE(is_compatible_java(write_launcher(dir.path() / "d/java", "warning: no version here", banner("25")), 5s));
    // A launcher that does not exist is a plain "no" and not an error.
    EXPECT_FALSE(is_compatible_java(dir.path() / "missing/java", 5s));
}

TEST_F(ProbeTest, AHangingLauncherIsStoppedAtTheBound) {
    // Prints nothing and sleeps for 30 seconds, so just the time limit can end the probe early.
    auto launcher = write_launcher(dir.path() / "slow/java", "", "", true);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(is_compatible_java(launcher, 200ms));
    // Ten seconds is far above the 200 ms limit, to allow for a busy machine, but well below the
    // 30 s sleep, so waiting for the script to finish would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(ProbeTest, LaunchersOfAHomeFolder) {
    fs::path home = dir.path() / "home";
    EXPECT_FALSE(find_branded_launcher(home));
    write_launcher(home / "bin/java", banner("25"));
    // With just bin/java present the branded search still finds nothing; falling back to java is
    // the job of find_any_launcher, checked next.
    EXPECT_FALSE(find_branded_launcher(home));
    EXPECT_EQ(*find_any_launcher(home), home / "bin/java");
    write_launcher(home / "bin/velMoraMC", banner("25"));
    EXPECT_EQ(*find_branded_launcher(home), home / "bin/velMoraMC");
    // The plain search keeps returning java although the branded launcher now lies beside it.
    EXPECT_EQ(*find_java_launcher(home), home / "bin/java");
    fs::path mac = dir.path() / "mac";
    // The folder layout of a macOS JDK bundle, where the home sits two levels down.
    write_launcher(mac / "Contents/Home/bin/java", banner("25"));
    EXPECT_EQ(*find_java_launcher(mac), mac / "Contents/Home/bin/java");
}

TEST_F(ProbeTest, FirstJavaAlongThePath) {
    fs::path one = dir.path() / "one", two = dir.path() / "two";
    // This folder exists but stays empty, so the search has to step past it to the next PATH
    // entry.
    fs::create_directories(one);
    write_launcher(two / "java", banner("25"));
    {
        // The second entry is wrapped in double quotes, which must be stripped before the folder
        // is used. The inner block ends this PATH before the next one is set.
        testing::ScopedEnv path("PATH", one.string() + ":\"" + two.string() + "\"");
        EXPECT_EQ(*find_java_on_path(), two / "java");
    }
    testing::ScopedEnv path("PATH", one.string());
    EXPECT_FALSE(find_java_on_path());
}

TEST_F(ProbeTest, RepositoryFolderWithinFourLevelsOfTheExecutable) {
    fs::path repo = dir.path() / "repo";
    fs::create_directories(repo / "MCreator-master");
    // From the executable's own folder d, four steps up pass c, b and a and reach repo. With one
    // more folder, e, the four steps end at a, and the marker folder in repo is missed.
    fs::path four = repo / "a/b/c/d/velmora";
    fs::path five = repo / "a/b/c/d/e/velmora";
    EXPECT_EQ(*locate_repo_root_from({}, four), repo);
    auto missed = locate_repo_root_from({}, five);
    ASSERT_FALSE(missed);
    EXPECT_EQ(display_bridge_error(missed.error()), "classpath error: backend engine folder not found");
    // The development source folder's parent comes first.
    EXPECT_EQ(*locate_repo_root_from(repo / "velmora-src", five), repo);
    // With neither a source folder nor an executable path there is nowhere to look, and the answer
    // is an error.
    EXPECT_FALSE(locate_repo_root_from({}, std::nullopt));
}

// The engine start's Java search and java_runtime_missing, over a runtime
// package whose own "jdk" folder holds the candidates.
class JavaSearchTest : public ::testing::Test {
protected:
    JavaSearchTest() : home({.install_backend = true, .install_java = false}) {
        config = EngineHome::fast_config();
        config.adoptium_base = "http://127.0.0.1:9";  // no download may succeed here
    }
    fs::path engine() const { return home.runtime_root() / "backend"; }
    EngineHome home;
    AppConfig config;
};

TEST_F(JavaSearchTest, OnlyJbrFoldersOfTheEngineAreTriedAndTheBrandedLauncherDecidesAlone) {
    // Both of these are good Javas in folders that must be passed over: the prefix match is
    // case-sensitive, and "other" lacks it.
    write_launcher(engine() / "jdk/JBR-caps/bin/java", banner("25"));
    write_launcher(engine() / "jdk/other/bin/java", banner("25"));
    // The branded launcher reports 21 and rules its folder out, although the java next to it
    // reports 25.
    write_launcher(engine() / "jdk/jbr-mixed/bin/velMoraMC", banner("21.0.1"));
    write_launcher(engine() / "jdk/jbr-mixed/bin/java", banner("25"));
    write_launcher(engine() / "jdk/jbr-old/bin/java", banner("17.0.1"));
    auto found = locate_jdk(config, engine());
    ASSERT_FALSE(found);  // nothing acceptable, and the managed download cannot be reached
    // This text shows that the search ran through every candidate and went on to the download, its
    // last resort.
    EXPECT_THAT(display_bridge_error(found.error()), ::testing::StartsWith("spawn failed: JDK download failed: "));

    write_launcher(engine() / "jdk/jbr-good/bin/java", banner("25.0.1"));
    EXPECT_EQ(*locate_jdk(config, engine()), engine() / "jdk/jbr-good/bin/java");
}

TEST_F(JavaSearchTest, RuntimeRootJbrFoldersThenThePath) {
    // Too old to be accepted, so it cannot be the answer while the managed launcher is there.
    write_launcher(home.path_bin() / "java", banner("17.0.2"));
    write_launcher(home.runtime_root() / "jdk/jbr25_managed/bin/velMoraMC", banner("25.0.1"));
    EXPECT_EQ(*locate_jdk(config, engine()), home.runtime_root() / "jdk/jbr25_managed/bin/velMoraMC");
    fs::remove_all(home.runtime_root() / "jdk");
    // Overwrites the old launcher with a good one; with the managed folder gone, PATH is what
    // remains.
    write_launcher(home.path_bin() / "java", banner("25.0.1"));
    EXPECT_EQ(*locate_jdk(config, engine()), home.path_bin() / "java");
}

TEST_F(JavaSearchTest, MissingJavaAnswers) {
    EXPECT_TRUE(java_runtime_missing(config));
    write_launcher(home.path_bin() / "java", banner("25.0.1"));
    EXPECT_FALSE(java_runtime_missing(config));
    // A launcher directly in the engine's "jdk" decides alone, even against a good one on PATH.
    write_launcher(engine() / "jdk/bin/java", banner("17.0.2"));
    EXPECT_TRUE(java_runtime_missing(config));
    // Removed because a launcher directly in this folder would go on deciding the answer alone.
    fs::remove_all(engine() / "jdk");
    // Any sub-folder name counts here (unlike the engine start's search).
    testing::ScopedEnv path("PATH", (home.dir() / "nothing").string());
    // With PATH pointing at a folder without Java, this launcher alone can turn the answer to "not
    // missing".
    write_launcher(engine() / "jdk/any-name/bin/java", banner("25.0.1"));
    EXPECT_FALSE(java_runtime_missing(config));
}

TEST(JavaMissing, WithoutAnEngineFolderAnswersTrueAtOnce) {
    // Java is installed here and still reported as missing, because there is no engine folder to
    // check it against.
    EngineHome home({.install_backend = false, .install_java = true});
    EXPECT_TRUE(java_runtime_missing(EngineHome::fast_config()));
}

TEST(ExtractedRoot, FirstJavaInABinFolder) {
    testing::TempDir dir;
    // A file named java outside a bin folder does not count as a launcher.
    write_launcher(dir.path() / "jdk-25/lib/java", "");
    EXPECT_FALSE(find_extracted_root(dir.path()));
    write_launcher(dir.path() / "jdk-25/bin/java", "");
    // The result is the path of the launcher itself, not the top folder of the extracted JDK.
    EXPECT_EQ(*find_extracted_root(dir.path()), dir.path() / "jdk-25/bin/java");
}

}  // namespace
}  // namespace velmora
