// The runtime installers and the two commands that use them, against the
// stand-in service's downloads: init_bridge and install_minecraft_runtime
// from an empty runtime root, their event sequences, and the download and
// archive failures.
#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>

#include "native/mcreator/archive_unpack.hpp"
#include "native/mcreator/init_bridge.hpp"
#include "native/mcreator/java_probes.hpp"
#include "native/mcreator/managed_jdk.hpp"
#include "native/mcreator/runtime_package.hpp"
#include "native/app/app_state.hpp"
#include "tests/native/support/child_program.hpp"
#include "tests/native/support/engine_home.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::std::string;
using testing::EngineHome;
using ::testing::StartsWith;

// Shared ground for the installer tests: a local service that serves the downloads, an engine home
// with neither runtime in it, and an app whose two download bases both point at that service. A
// test sets faults or limits first, then invokes a command or calls an installer directly, and
// judges the result by the reply, the events the host recorded, the files under the runtime root
// and the service's own download counts.
class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() : home({.install_backend = false, .install_java = false}) {
        // The whole config is replaced first and the two addresses are set after it; in the other
        // order this assignment would wipe them out.
        t.app.config = EngineHome::fast_config();
        t.app.config.api_base = service.base_url();
        t.app.config.adoptium_base = service.base_url();
    }

    // Changes how the service answers the next downloads of one kind, "minecraft" or "java"; the
    // JSON goes through as given. The ASSERT needs a void function and returns from this helper
    // alone, so a test that calls it runs on with the failure recorded.
    void set_download(const std::string& kind, const json& fault) {
        httplib::Client client(service.base_url());
        auto res = client.Post("/__standin/downloads/" + kind, fault.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    // Returns the service's own tally by kind, such as {"minecraft": 1, "java": 1}. It counts
    // requests at the far end, so it exposes a repeated download that leaves the same files
    // behind.
    json download_counts() {
        httplib::Client client(service.base_url());
        auto res = client.Get("/__standin/downloads");
        return json::parse(res->body);
    }
    // Copies the payloads of one event name out of the recorder that t.host points at now. A test
    // that swaps t.host therefore sees just what was sent after the swap.
    std::vector<json> payloads(std::string_view event) {
        std::vector<json> out;
        for (auto& e : t.host->events_named(event)) out.push_back(e.payload);
        return out;
    }
    fs::path root() const { return home.runtime_root(); }

    // Declared first because the constructor body reads its address. Destruction runs in reverse,
    // so the app goes before the home folder and the service it may still be using.
    testing::StandinService service;
    EngineHome home;
    testing::TestApp t;
};

TEST_F(InstallerTest, RuntimeInstallerInstallsPackageAndJavaWithItsEvents) {
    auto reply = testing::invoke(t.app, "install_minecraft_runtime");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->is_null());

    auto events = payloads("installer-progress");
    // Six is the least a full run can send: one connecting event, at least one download event, and
    // the four closing events checked below.
    ASSERT_GE(events.size(), 6u);
    // Read from disk, since the download events must carry the real package size, while the first
    // event and the final one carry the fixed 54811676.
    const std::uint64_t size = fs::file_size(testing::standin_assets_dir() / "minecraft-backend.zip");
    EXPECT_EQ(events[0], (json{{"component", "minecraft"},
                               {"percent", 2},
                               {"message", "Sunucuya baglaniliyor..."},
                               {"downloaded", 0},
                               {"total", 54811676}}));
    // Starting from zero with a strict comparison means that the first download event must already
    // report some bytes and that no two events may report the same count.
    std::uint64_t last = 0;
    std::size_t i = 1;
    // The number of download events depends on how the body arrives in pieces, so the loop follows
    // the message prefix. It relies on the extraction event to end it.
    for (; events[i]["message"].get<std::string>().rfind("Minecraft backend indiriliyor", 0) == 0; ++i) {
        EXPECT_EQ(events[i]["component"], "minecraft");
        EXPECT_EQ(events[i]["total"], size);
        auto got = events[i]["downloaded"].get<std::uint64_t>();
        EXPECT_GT(got, last);
        last = got;
        // The percent is recomputed from the event's own byte count, so this checks that the two
        // fields agree; the formula itself is pinned by the InstallerFormats tests.
        EXPECT_EQ(events[i]["percent"], setup_download_percent(got, size));
        EXPECT_EQ(events[i]["message"],
                  "Minecraft backend indiriliyor (" + megabytes_text(got) + " MB / " + megabytes_text(size) + " MB)...");
    }
    // The last download event must land exactly on the full size, so a run cannot move on to
    // unpacking with its final bytes unreported.
    EXPECT_EQ(last, size);
    // Here i is the first event after the downloads. Exactly four must remain, which also keeps
    // the reads up to i + 3 in range.
    ASSERT_EQ(events.size(), i + 4);
    EXPECT_EQ(events[i], (json{{"component", "minecraft"},
                               {"percent", 88},
                               {"message", "Dosyalar ayiklaniyor..."},
                               {"downloaded", size},
                               {"total", size}}));
    EXPECT_EQ(events[i + 1], (json{{"component", "minecraft"},
                                   {"percent", 100},
                                   {"message", "Minecraft backend basariyla hazirlandi"},
                                   {"downloaded", size},
                                   {"total", size}}));
    // Java preparation shows up as one event with zero totals: its download sends no byte progress
    // in this sequence.
    EXPECT_EQ(events[i + 2], (json{{"component", "java"},
                                   {"percent", 88},
                                   {"message", "Gerekli Java ortami hazirlaniyor..."},
                                   {"downloaded", 0},
                                   {"total", 0}}));
    EXPECT_EQ(events[i + 3], (json{{"component", "all"},
                                   {"percent", 100},
                                   {"message", "Kurulum basariyla tamamlandi!"},
                                   {"downloaded", 54811676},
                                   {"total", 54811676}}));

    EXPECT_TRUE(fs::is_regular_file(root() / "backend/lib/mcreator.jar"));
    EXPECT_TRUE(fs::is_regular_file(root() / "backend/plugins/generator-fabric-1.21.jar"));
    fs::path launcher = root() / "jdk/jbr25_managed/bin/velMoraMC";
    ASSERT_TRUE(fs::is_regular_file(launcher));
    // A regular file is not enough for a launcher. Without the owner's execute bit it could not be
    // started, whatever its content.
    EXPECT_NE(fs::status(launcher).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Working files that a finished install must have cleared away: both archives, the folder the
    // package is unpacked in, and the folder the JDK is extracted in.
    for (const char* gone : {"minecraft-backend.zip", "jdk.zip", "backend.partial", "jdk/.extract"})
        EXPECT_FALSE(fs::exists(root() / gone)) << gone;
    EXPECT_FALSE(java_runtime_missing(t.app.config));

    // Again: nothing to download, two events.
    t.host = std::make_shared<testing::RecordingHost>();
    // The app sends through its own pointer while payloads reads t.host, so both must hold the new
    // recorder or the second run's events would be missed.
    t.app.host = t.host;
    ASSERT_TRUE(testing::invoke(t.app, "install_minecraft_runtime"));
    // ElementsAre pins the complete list, so this also proves that no "java" event is sent when
    // Java is already there.
    EXPECT_THAT(payloads("installer-progress"), ::testing::ElementsAre(json{{"component", "minecraft"},
                                                                            {"percent", 100},
                                                                            {"message", "Minecraft backend zaten yuklu"},
                                                                            {"downloaded", 54811676},
                                                                            {"total", 54811676}},
                                                                       json{{"component", "all"},
                                                                            {"percent", 100},
                                                                            {"message", "Kurulum basariyla tamamlandi!"},
                                                                            {"downloaded", 54811676},
                                                                            {"total", 54811676}}));
    // Still one of each after two runs: the second one took both runtimes from disk.
    EXPECT_EQ(download_counts(), (json{{"minecraft", 1}, {"java", 1}}));
}

TEST_F(InstallerTest, InitBridgeInstallsStartsAndReportsInOrder) {
    auto reply = testing::invoke(t.app, "init_bridge");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, (json{{"status", "ready"}}));

    auto events = payloads("mcreator-init-progress");
    std::vector<std::pair<int, std::string>> seen;
    for (auto& e : events) seen.emplace_back(e["percent"].get<int>(), e["message"].get<std::string>());
    // Two opening events, at least one download event, the seven listed below and the final one
    // make eleven, so a twelfth must come from a further download event or a further waiting
    // event.
    ASSERT_GE(seen.size(), 12u);
    EXPECT_EQ(seen[0], std::pair(5, std::string("Locating Minecraft backend...")));
    EXPECT_EQ(seen[1], std::pair(5, std::string("Connecting to download server...")));
    std::size_t i = 2;
    const std::uint64_t size = fs::file_size(testing::standin_assets_dir() / "minecraft-backend.zip");
    // In this command the package download fills the range up to 25 percent, unlike the setup
    // command, where it runs up to 85.
    for (; seen[i].second.rfind("Downloading Minecraft backend", 0) == 0; ++i) EXPECT_LE(seen[i].first, 25);
    // 25 percent is reached just when all bytes are in. The literal "0.0 MB" holds as long as the
    // served package stays under roughly 0.05 MB, about 52,400 bytes; a larger test package would
    // need its own size here too.
    EXPECT_EQ(seen[i - 1], std::pair(25, "Downloading Minecraft backend (0.0 MB / " + megabytes_text(size) + " MB)..."));
    std::vector<std::pair<int, std::string>> expected_next = {{26, "Extracting Minecraft backend files..."},
                                                              {30, "Minecraft backend ready."},
                                                              {32, "Checking the Java runtime..."},
                                                              {34, "Downloading the required Java runtime..."},
                                                              {38, "Reading the backend classpath..."},
                                                              {42, "Starting the Minecraft backend..."},
                                                              {45, "Waiting for the Minecraft backend to initialize..."}};
    // Uses at() so that a sequence cut short fails with an exception instead of reading past the
    // end.
    for (const auto& want : expected_next) EXPECT_EQ(seen.at(i++), want);
    // Stops one short of the end because the last event is the ready message, checked separately.
    // The number of waiting events depends on how long the engine takes, so just their text and
    // the 45 to 90 range are fixed.
    for (; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].second, "Waiting for the Minecraft backend to initialize...");
        EXPECT_GE(seen[i].first, 45);
        EXPECT_LE(seen[i].first, 90);
    }
    EXPECT_EQ(seen.back(), std::pair(100, std::string("The Minecraft backend is ready!")));

    // The engine it stored answers; a second call finds it and says nothing.
    auto pong = testing::invoke(t.app, "ping_mcreator");
    ASSERT_TRUE(pong) << pong.error();
    // One launch after both init_bridge and the ping: the ping talked to the engine that was
    // already running and did not start another.
    EXPECT_EQ(home.launches().size(), 1u);
    // Taken after the ping, so that the comparison below covers nothing but the second init_bridge
    // call.
    auto before = t.host->events().size();
    EXPECT_EQ(*testing::invoke(t.app, "init_bridge"), (json{{"status", "already_initialized"}}));
    EXPECT_EQ(t.host->events().size(), before);
}

TEST_F(InstallerTest, TwoInstallsAtOnceDownloadEachRuntimeOnce) {
    // Each download is slow enough for the second install to come while the
    // first is under way; the one that waited finds both in place.
    set_download("minecraft", {{"delay_ms", 300}});
    // Java gets its own delay so that the two installs can overlap in the second stage as well as
    // in the package stage.
    set_download("java", {{"delay_ms", 300}});
    auto install = [&] { return testing::invoke(t.app, "install_minecraft_runtime"); };
    // The async policy forces a thread for each install. With the default policy the calls could
    // be deferred until get() and run one after the other, and the test would prove nothing.
    auto first = std::async(std::launch::async, install);
    auto second = std::async(std::launch::async, install);
    auto one = first.get();
    auto other = second.get();
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(other) << other.error();
    // Two successful replies with one download of each kind: the later install waited for the
    // earlier one and then found its result.
    EXPECT_EQ(download_counts(), (json{{"minecraft", 1}, {"java", 1}}));
    EXPECT_FALSE(backend_install_needed());
    EXPECT_FALSE(java_runtime_missing(t.app.config));
    EXPECT_TRUE(fs::is_regular_file(root() / "backend/lib/mcreator.jar"));
}

TEST_F(InstallerTest, PackageDownloadStatusFailsBeforeAnythingIsWritten) {
    set_download("minecraft", {{"status", 404}});
    auto reply = testing::invoke(t.app, "install_minecraft_runtime");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().get<std::string>(), "spawn failed: backend download returned status 404 Not Found");
    // The status is checked before the archive file is opened, so an error page does not end up on
    // disk under the package's name.
    EXPECT_FALSE(fs::exists(root() / "minecraft-backend.zip"));
    EXPECT_EQ(payloads("installer-progress").size(), 1u);  // "Sunucuya baglaniliyor..." only; Java not consulted
    // The package comes first and its failure ends the command, so the service sees no Java
    // request at all.
    EXPECT_EQ(download_counts()["java"], 0);
}

// One row of the fault table: what the service does wrong on which download, and the error text
// the command must then return.
struct DownloadFault {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    const char* kind;  // which download the fault is set on
    json fault;
    std::string text;  // the command's error, exact or as a prefix
    // Set for errors whose tail carries detail the row does not pin, such as the reason an archive
    // could not be read; the text then has to match at the start alone.
    bool prefix = false;
};

// Runs the table below on the installer fixture, with limits small enough for each row to hit them
// with a short body and a short wait.
class DownloadFaultTest : public InstallerTest, public ::testing::WithParamInterface<DownloadFault> {
protected:
    DownloadFaultTest() {
        // The rows are measured against these caps: 100,001 declared bytes is one too many for the
        // JDK, and 250,001 for the package. The normal package must still fit under its own cap,
        // because the Java rows get to their fault just after a good package install.
        t.app.config.bridge.limits.jdk_max_bytes = 100'000;
        t.app.config.bridge.limits.backend_max_bytes = 250'000;
        // Short idle limits let the rows with a stalled body fail after about 300 ms without data
        // instead of holding up the suite.
        t.app.config.bridge.limits.jdk_idle_timeout = std::chrono::milliseconds(300);
        t.app.config.bridge.limits.backend_idle_timeout = std::chrono::milliseconds(300);
    }
};

TEST_P(DownloadFaultTest, FailsWithItsTextAndLeavesNothingInstalled) {
    // The fault touches one kind of download and the other is served normally. A "java" row
    // therefore installs the package first and then fails.
    set_download(GetParam().kind, GetParam().fault);
    auto reply = testing::invoke(t.app, "install_minecraft_runtime");
    ASSERT_FALSE(reply);
    std::string text = reply.error().get<std::string>();
    if (GetParam().prefix) EXPECT_THAT(text, StartsWith(GetParam().text));
    else EXPECT_EQ(text, GetParam().text);
    // Holds for both kinds: a package failure ends the command before Java is fetched, and a Java
    // failure must not leave a launcher that looks installed.
    EXPECT_FALSE(fs::is_regular_file(root() / "jdk/jbr25_managed/bin/velMoraMC"));
    // Checked for package rows alone, since in a Java row the package was installed before the
    // fault and rightly stays.
    if (std::string(GetParam().kind) == "minecraft") EXPECT_TRUE(backend_install_needed());
    // The "all" component marks a completed setup, so a failed run must not end on it.
    EXPECT_TRUE(payloads("installer-progress").empty() || payloads("installer-progress").back()["component"] != "all");
}

// The rows come in pairs around each cap. A declared length one byte over is refused outright,
// while a body of exactly 100,000 or 250,000 bytes passes the size check and fails later as an
// invalid archive, which shows that the cap itself is allowed. The chunked rows declare no length,
// so the excess can be noticed only by counting the bytes received. The stalled rows send part of
// the body and then go silent until the idle limit ends the wait. The lambda at the end names each
// test after its row.
INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadFaultTest,
    ::testing::Values(
        DownloadFault{"JdkNotFound", "java", {{"status", 404}}, "spawn failed: JDK download returned 404 Not Found"},
        DownloadFault{
            "JdkUnknownStatus", "java", {{"status", 599}}, "spawn failed: JDK download returned 599 <unknown status code>"},
        DownloadFault{
            "JdkDeclaredTooLarge", "java", {{"declared_length", 100'001}}, "spawn failed: JDK download is unexpectedly large"},
        DownloadFault{"JdkDeclaredAtLimitIsTaken",
                      "java",
                      {{"body_text", std::string(100'000, 'x')}},
                      "spawn failed: JDK archive is invalid: ",
                      true},
        DownloadFault{"JdkSentTooMuch",
                      "java",
                      {{"body_bytes", 150'000}, {"chunked", true}},
                      "spawn failed: JDK download is unexpectedly large"},
        DownloadFault{"JdkNotAnArchive",
                      "java",
                      {{"body_text", "<html>maintenance</html>"}},
                      "spawn failed: JDK archive is invalid: ",
                      true},
        DownloadFault{"JdkStalls", "java", {{"body_bytes", 50'000}, {"stall_after", 4096}}, "io error: ", true},
        DownloadFault{"PackageStalls",
                      "minecraft",
                      {{"body_bytes", 200'000}, {"stall_after", 70'000}},
                      "spawn failed: download read error: ",
                      true},
        DownloadFault{
            "PackageNotAnArchive", "minecraft", {{"body_text", "not a zip"}}, "spawn failed: backend archive is invalid: ", true},
        DownloadFault{"PackageDeclaredTooLarge",
                      "minecraft",
                      {{"declared_length", 250'001}},
                      "spawn failed: backend download is unexpectedly large"},
        DownloadFault{"PackageSentTooMuch",
                      "minecraft",
                      {{"body_bytes", 300'000}, {"chunked", true}},
                      "spawn failed: backend download is unexpectedly large"},
        DownloadFault{"PackageAtTheCapIsTaken",
                      "minecraft",
                      {{"body_text", std::string(250'000, 'x')}},
                      "spawn failed: backend archive is invalid: ",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls ensure_java_runtime directly with a cap of 1000 and a declared length of 1001, one over,
// to look at the disk right after the refusal.
TEST_F(InstallerTest, JdkDeclaredTooLargeCreatesNoFile) {
    t.app.config.bridge.limits.jdk_max_bytes = 1000;
    set_download("java", {{"declared_length", 1001}});
    home.install_backend();
    auto java = ensure_java_runtime(t.app.config);
    ASSERT_FALSE(java);
    EXPECT_EQ(display_bridge_error(java.error()), "spawn failed: JDK download is unexpectedly large");
    // The declared length is judged before the archive file is created. The jdk folder checked
    // next does exist, so it was made ahead of the download.
    EXPECT_FALSE(fs::exists(root() / "jdk.zip"));
    EXPECT_TRUE(fs::is_directory(root() / "jdk"));
}

// A zip of the given entries (name, content; a name ending in "/" is a
// folder), written with libarchive.
void write_zip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    // Names are stored as given, with no cleaning, which lets a test craft entries that point
    // outside the target folder.
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // The ASSERT is why this helper returns void; on failure it leaves the function at once, and
    // the caller continues without a usable zip.
    ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
    for (const auto& [name, content] : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        // Reads the last character, so an entry name must not be empty.
        bool folder = name.back() == '/';
        archive_entry_set_filetype(e, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size has to be set before the header is written, because libarchive takes an entry's
        // data only up to the size its header declared. A folder has none.
        archive_entry_set_size(e, folder ? 0 : static_cast<la_int64_t>(content.size()));
        archive_write_header(a, e);
        if (!folder) archive_write_data(a, content.data(), content.size());
        archive_entry_free(e);
    }
    // Closing writes the zip's central directory at the end of the file. An archive without it is
    // what the cut-package test below is about.
    archive_write_close(a);
    archive_write_free(a);
}

// Mixes names that would leave the target folder with ordinary ones, and expects the bad ones to
// be skipped while the install as a whole succeeds.
TEST_F(InstallerTest, UnsafeEntryNamesAreNeverWritten) {
    fs::path zip = home.dir() / "unsafe.zip";
    // The first five would leave the folder by a parent step, an absolute path, a drive prefix, a
    // network path, and a climb that first goes down: lib/../../climb.txt goes one level down and
    // two up. The next four are valid, two of them needing a backslash or a "." normalised. The
    // last two come after the good files on purpose, because the harm they could do is to what is
    // already unpacked.
    write_zip(zip, {{"../escaped.txt", "x"},
                    {"/abs-velmora-test.txt", "x"},
                    {"C:drive.txt", "x"},
                    {"\\\\srv\\share\\unc.txt", "x"},
                    {"lib/../../climb.txt", "x"},
                    {"lib/", ""},
                    {"lib/ok.jar", "jar"},
                    {"lib\\win.jar", "jar"},
                    {"./plugins/./p.jar", "jar"},
                    // Files named for the folder itself once replaced it,
                    // and with it everything unpacked before them.
                    {"plugins/..", "x"},
                    {".", "x"}});
    set_download("minecraft", {{"serve_file", zip.string()}});
    auto backend = install_minecraft_backend(t.app);
    // Success is required: a bad name costs its own entry and not the package.
    ASSERT_TRUE(backend) << display_bridge_error(backend.error());
    EXPECT_TRUE(fs::is_regular_file(root() / "backend/lib/ok.jar"));
    // The entry was stored as lib\win.jar, so the backslash was treated as a folder separator and
    // not as part of a file name.
    EXPECT_TRUE(fs::is_regular_file(root() / "backend/lib/win.jar"));
    EXPECT_TRUE(fs::is_regular_file(root() / "backend/plugins/p.jar"));
    // Searches the entire home folder and not just backend, because an escaped file would land
    // beside or above it. Paths are made relative so that the name of the temporary folder itself
    // cannot match one of the forbidden words.
    std::vector<std::string> written;
    for (auto& e : fs::recursive_directory_iterator(home.dir()))
        if (e.is_regular_file()) written.push_back(fs::relative(e.path(), home.dir()).string());
    for (const auto& w : written) {
        EXPECT_THAT(w, ::testing::Not(::testing::HasSubstr("escaped")));
        EXPECT_THAT(w, ::testing::Not(::testing::HasSubstr("climb")));
        EXPECT_THAT(w, ::testing::Not(::testing::HasSubstr("drive")));
        // Matches the full file name, since a bare "unc" also occurs inside ordinary words such as
        // "launcher".
        EXPECT_THAT(w, ::testing::Not(::testing::HasSubstr("unc.txt")));
    }
    // An absolute name would be written outside the home folder, where the search above cannot see
    // it.
    EXPECT_FALSE(fs::exists("/abs-velmora-test.txt"));
}

// Breaks the unpacking part way with each of the two archive limits in turn. Some entries may have
// been written by then, yet the package must still count as missing.
TEST_F(InstallerTest, InterruptedUnpackNeverCountsAsInstalled) {
    t.app.config.bridge.limits.max_entries = 3;
    auto backend = install_minecraft_backend(t.app);
    ASSERT_FALSE(backend);
    EXPECT_EQ(display_bridge_error(backend.error()), "spawn failed: failed to read zip entry: archive holds more than 3 entries");
    EXPECT_TRUE(backend_install_needed());
    // Nothing of the half-finished unpack may show in the final folder, not even the lib folder.
    EXPECT_FALSE(fs::exists(root() / "backend/lib"));

    // The entry limit is lifted again so that the second attempt gets past it and fails on the
    // byte limit instead.
    t.app.config.bridge.limits.max_entries = 1000;
    t.app.config.bridge.limits.max_unpacked_bytes = 100;
    backend = install_minecraft_backend(t.app);
    ASSERT_FALSE(backend);
    EXPECT_EQ(display_bridge_error(backend.error()),
              "spawn failed: failed to read zip entry: archive unpacks to more than 100 bytes");
    EXPECT_TRUE(backend_install_needed());
}

// Starts from a backend folder that holds a user's files but no package, and checks that the
// install adds to the folder rather than replacing it.
TEST_F(InstallerTest, InstallOverAPartialFolderKeepsItsOtherFiles) {
    fs::create_directories(root() / "backend/plugins");
    std::ofstream(root() / "backend/plugins/local-plugin.jar") << "mine";
    std::ofstream(root() / "backend/notes.txt") << "mine";
    // The folder exists and even has a plugins folder, but that alone does not count as an
    // installed package.
    ASSERT_TRUE(backend_install_needed());
    auto backend = install_minecraft_backend(t.app);
    ASSERT_TRUE(backend) << display_bridge_error(backend.error());
    EXPECT_TRUE(fs::is_regular_file(root() / "backend/plugins/local-plugin.jar"));
    EXPECT_TRUE(fs::is_regular_file(root() / "backend/notes.txt"));
    // The package's own plugin now sits next to the local one, so the two plugins folders were
    // merged.
    EXPECT_TRUE(fs::is_regular_file(root() / "backend/plugins/generator-fabric-1.21.jar"));
    EXPECT_FALSE(backend_install_needed());
    // The init form sends nothing when the package is there.
    t.host->events();
    auto before = t.host->events().size();
    ASSERT_TRUE(install_minecraft_backend(t.app));
    EXPECT_EQ(t.host->events().size(), before);
}

// A chunked body announces no length, so the cap of 100,000 is hit in the middle of the transfer,
// when part of the archive may already be on disk. That part has to be removed.
TEST_F(InstallerTest, PackageSentTooMuchLeavesNoArchiveBehind) {
    t.app.config.bridge.limits.backend_max_bytes = 100'000;
    set_download("minecraft", {{"body_bytes", 150'000}, {"chunked", true}});
    auto backend = install_minecraft_backend(t.app);
    ASSERT_FALSE(backend);
    EXPECT_FALSE(fs::exists(root() / "minecraft-backend.zip"));
    EXPECT_TRUE(backend_install_needed());
}

// A runtime package whose download ended at an entry boundary: every entry
// before the cut is whole, but the zip's directory at its end is missing.
TEST_F(InstallerTest, APackageCutAtAnEntryBoundaryIsRefused) {
    const fs::path whole = home.dir() / "whole.zip";
    // The order matters: the folder and the jar come before the cut made below, the plugin and the
    // classpath file after it.
    write_zip(whole, {{"lib/", ""},
                      {"lib/mcreator.jar", std::string(5000, 'j')},
                      {"plugins/generator.jar", "g"},
                      {"mcreator-classpath.txt", "lib/mcreator.jar\n"}});
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The local header of the third entry: everything before it is two
    // complete entries.
    std::size_t cut = 0;
    // Each entry in a zip starts with this four-byte signature. The first search begins at 0 and
    // the later ones one byte past the last hit, so the same header is not found twice; the third
    // hit is where plugins/generator.jar starts.
    for (int found = 0; found < 3; ++found) cut = bytes.find("PK\x03\x04", found ? cut + 1 : 0);
    ASSERT_NE(cut, std::string::npos);
    const fs::path cut_zip = home.dir() / "cut.zip";
    // Keeps lib/ and lib/mcreator.jar intact and drops the rest. The temporary stream is destroyed
    // at the end of the statement, so the file is complete on disk before it is unpacked.
    std::ofstream(cut_zip, std::ios::binary) << bytes.substr(0, cut);

    const fs::path into = home.dir() / "into";
    fs::create_directories(into);
    // The limits are 1 MiB of output and 100 entries. The package has four entries and about 5 KB,
    // so neither limit can be what stops it. The result holds an error on failure and is empty on
    // success.
    auto failure = unpack_archive(cut_zip, into, {1 << 20, 100});
    ASSERT_TRUE(failure) << "a cut zip unpacked";
    EXPECT_EQ(failure->kind, UnpackError::Kind::Invalid);
    EXPECT_EQ(failure->text, "the zip archive is incomplete (its central directory is missing)");
    // Same folder and same limits with the uncut file, so the refusal above comes from the missing
    // end and nothing else.
    EXPECT_FALSE(unpack_archive(whole, into, {1 << 20, 100})) << "the whole zip unpacks";

    // Repeats the case through the installer, which must pass the unpacker's reason on behind its
    // own prefix.
    set_download("minecraft", {{"serve_file", cut_zip.string()}});
    auto backend = install_minecraft_backend(t.app);
    ASSERT_FALSE(backend);
    EXPECT_EQ(display_bridge_error(backend.error()),
              "spawn failed: backend archive is invalid: the zip archive is incomplete (its central directory is missing)");
    // The main jar was whole in the cut file, and still the package may not count as installed.
    EXPECT_TRUE(backend_install_needed());
}

// A managed launcher that is there but cannot start (a copy cut short) is
// no install: the runtime is downloaded again, and the launcher then runs.
TEST_F(InstallerTest, AManagedLauncherThatCannotStartIsInstalledAgain) {
    home.install_backend();
    const fs::path launcher = root() / "jdk/jbr25_managed/bin/velMoraMC";
    // Zero bytes gives an empty file, and 100 bytes one that starts like the real launcher but
    // breaks off.
    for (std::size_t kept : {std::size_t{0}, std::size_t{100}}) {
        // Each round starts from a complete install, because the previous one ends by deleting the
        // managed folder.
        home.install_java();
        std::string program;
        {
            std::ifstream in(launcher, std::ios::binary);
            program.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Makes sure that the cut really shortens the launcher; otherwise the test would pass a
        // working file off as a broken one.
        ASSERT_GT(program.size(), kept);
        {
            // Truncating in place keeps the path and the permission bits, so the file still looks
            // like an executable launcher and only running it can tell. The block closes the
            // stream before the launcher is probed; Linux refuses to execute a file that is open
            // for writing.
            std::ofstream out(launcher, std::ios::binary | std::ios::trunc);
            out << program.substr(0, kept);
        }
        // The count carries over from round to round, so each round compares with its own starting
        // value.
        const int before = download_counts()["java"].get<int>();
        auto java = ensure_java_runtime(t.app.config);
        ASSERT_TRUE(java) << display_bridge_error(java.error());
        EXPECT_EQ(*java, launcher);
        EXPECT_EQ(download_counts()["java"].get<int>(), before + 1) << "cut to " << kept << " bytes";
        EXPECT_TRUE(is_compatible_java(launcher, std::chrono::seconds(10)));
        // The whole launcher is taken as it is.
        ASSERT_TRUE(ensure_java_runtime(t.app.config));
        // The second call added no download: the repaired launcher passed the check and was kept.
        EXPECT_EQ(download_counts()["java"].get<int>(), before + 1);
        // Replacing the launcher must not leave a temporary copy in its bin folder.
        for (const auto& entry : fs::directory_iterator(launcher.parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        fs::remove_all(root() / "jdk/jbr25_managed");
    }
}

TEST_F(InstallerTest, PackageWithoutDeclaredLengthUsesTheAssumedTotal) {
    // Chunked transfer carries no length, so the installer has no real total to show.
    set_download("minecraft", {{"chunked", true}});
    ASSERT_TRUE(install_minecraft_backend(t.app));
    auto events = payloads("mcreator-init-progress");
    ASSERT_GE(events.size(), 3u);
    // The fallback total is rendered as 55.0 MB, which the table below gives for 57,671,680 bytes.
    // The setup command's fixed 54,811,676 would read 52.3 instead.
    EXPECT_THAT(events[1]["message"].get<std::string>(), ::testing::EndsWith(" MB / 55.0 MB)..."));
}

TEST(InstallerFormats, PercentAndMegabytes) {
    // Init progress runs from 5 to 25, so half of the bytes gives 5 + 20 / 2 = 15.
    EXPECT_EQ(init_download_percent(5'242'880, 10'485'760), 15u);
    // Setup progress reaches 85 at the end; half of that is 42.5, and the fraction is dropped.
    EXPECT_EQ(setup_download_percent(5'242'880, 10'485'760), 42u);
    // A total of zero cannot be divided by, so each formula answers with a fixed value, 15 or 40,
    // whatever has arrived.
    EXPECT_EQ(init_download_percent(0, 0), 15u);
    EXPECT_EQ(setup_download_percent(123, 0), 40u);
    // More bytes than the assumed total must stop at the top of the range, 25 here and 85 for
    // setup, since a guessed total can be too small.
    EXPECT_EQ(init_download_percent(90'000'000, kInitAssumedTotal), 25u);
    EXPECT_EQ(setup_download_percent(90'000'000, kSetupAssumedTotal), 85u);
    // One byte short of the total still gives 24, because the percent is rounded down; 25 means
    // complete.
    EXPECT_EQ(init_download_percent(10'485'759, 10'485'760), 24u);
    // One MB is 1,048,576 bytes and the text has one decimal. Exact halves go to the even digit:
    // 262,144 bytes is 0.25 and gives "0.2", while 786,432 is 0.75 and gives "0.8". One byte under
    // a full MB rounds up to "1.0".
    for (auto [bytes, text] : std::vector<std::pair<std::uint64_t, std::string>>{{0, "0.0"},
                                                                                 {262'144, "0.2"},
                                                                                 {786'432, "0.8"},
                                                                                 {5'242'880, "5.0"},
                                                                                 {57'671'680, "55.0"},
                                                                                 {54'811'676, "52.3"},
                                                                                 {1'048'575, "1.0"},
                                                                                 {99'614'720, "95.0"}})
        EXPECT_EQ(megabytes_text(bytes), text) << bytes;
}

TEST(InstallerFormats, TickerPercent) {
    using namespace std::chrono;
    // The ticker spreads 45 points over the span, starting at 45, and drops fractions: 1.4 s of 60
    // adds 1.05 and gives 46, and 59.9 s adds 44.925 and gives 89. From 60 s on it stays at 90.
    const auto span = seconds(60);
    EXPECT_EQ(ticker_percent(seconds(0), span), 45u);
    EXPECT_EQ(ticker_percent(milliseconds(1400), span), 46u);
    EXPECT_EQ(ticker_percent(milliseconds(59'900), span), 89u);
    EXPECT_EQ(ticker_percent(seconds(60), span), 90u);
    EXPECT_EQ(ticker_percent(seconds(90), span), 90u);
}

TEST(ArchiveNames, EnclosedNames) {
    // A name is refused when it is empty, absolute, drive-prefixed or climbs above its start. In
    // a/../../x the first ".." undoes a and the second one leaves the folder; a/..\..\x does the
    // same with mixed separators.
    for (const char* bad : {"../x", "/abs", "\\abs", "C:x", "c:\\x", "\\\\srv\\x", "a/../../x", "..", "", "a/..\\..\\x"})
        EXPECT_FALSE(enclosed_name(bad)) << bad;
    // The explicit length of 3 keeps the zero byte inside the view; built from the bare literal,
    // the name would end at "a" and be valid.
    EXPECT_FALSE(enclosed_name(std::string_view("a\0b", 3)));
    // A ".." that stays inside the folder is folded away and not refused.
    EXPECT_EQ(*enclosed_name("a/b/../c.txt"), fs::path("a/c.txt"));
    EXPECT_EQ(*enclosed_name("./a/./b"), fs::path("a/b"));
    EXPECT_EQ(*enclosed_name("lib\\x.jar"), fs::path("lib/x.jar"));
    EXPECT_EQ(*enclosed_name("dir/"), fs::path("dir"));
}

}  // namespace
}  // namespace velmora
