// The asset table as the hosts serve it, built from a small web root of our
// own: keys, the serving fallbacks, content types, the policy header and the
// script hashes over LF-normalised text.
#include <gmock/gmock.h>

#include <fstream>
#include <random>

#include "native/common/encoding.hpp"
#include "native/config/app_context.hpp"
#include "native/config/asset_build.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The parent directories are made first, since ofstream creates none itself. Binary mode keeps CR
// LF text and the image bytes as given, which the size and hash checks rely on. The temporary
// stream closes at the end of its statement, so the file is complete before a build reads it.
void write(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the form a policy's source list uses for a hash, single quotes included. Its length is
// fixed: 32 hash bytes make 44 base64 characters, and with the 8 of 'sha256- and the closing quote
// that comes to 53, the number checked further down.
std::string sha_source(std::string_view bytes) { return "'sha256-" + base64_encode(sha256(bytes)) + "'"; }

// Holds three attributes without a value (defer, crossorigin and the drag region), which the
// normalisation test looks for in their rewritten form. The words "Main page" tell this page from
// the others when a missing file is answered with it, so keep them out of the other pages.
constexpr std::string_view kIndex =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><script type=\"module\" src=\"main.js\" defer></script>"
    "<link rel=\"preconnect\" href=\"https://fonts.gstatic.com\" crossorigin></head>"
    "<body><div id=\"app\" data-velmora-drag-region>Main page</div></body></html>\n";
// Two lines, both ending in CR LF: 54 bytes as stored, 52 as LF text. That difference is what lets
// the tests tell a hash of the stored bytes from one of the normalised text, so an editor or
// formatter must not change these line ends.
constexpr std::string_view kMainCrlf = "import './project-session.js';\r\nconsole.log('main');\r\n";
constexpr std::string_view kSessionLf = "export const session = 1;\n";

// GoogleTest makes a new fixture object for each test, so each one gets its own folder and its own
// table, and a test that changes either cannot disturb the next.
class AssetTableTest : public ::testing::Test {
protected:
    // Builds with no bundler set, so the table should hold just the twelve files written here. A
    // failed ASSERT in SetUp makes GoogleTest skip the test body, which keeps the tests from
    // reading an empty table_. A file added here must also be added to the key list of the first
    // test.
    void SetUp() override {
        const auto& root = dir_.path();
        write(root / "index.html", kIndex);
        write(root / "installer.html", "<!DOCTYPE html><html><body>Set-up page</body></html>");
        write(root / "main.js", kMainCrlf);
        write(root / "project-session.js", kSessionLf);
        write(root / "styles.css", "body { color: red; }");
        write(root / "element-configs" / "block.json", "{\"fields\": []}");
        // The length is passed explicitly: 8 signature bytes, then 200 filler bytes, 208 in all,
        // the size the lookup test expects. The signature itself contains CR LF, so this file
        // would also show a table that changed line ends in binary files.
        write(root / "items" / "anvil_0.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\x07'));
        write(root / "assets" / "logo_m.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        write(root / "assets" / "games" / "stardewvalley.webp", "RIFF....WEBP");
        write(root / "assets" / "games" / "minecraft.jpg", "\xff\xd8\xff");
        write(root / "licenses" / "mit.txt", "MIT License");
        write(root / "docs" / "index.html", "<html><body>Docs folder page</body></html>");
        auto built = build_asset_table(root);
        ASSERT_TRUE(built) << built.error();
        table_ = std::move(*built);
    }

    // Serves from the fixture's table and base policy in the default form of the pages. It hands
    // back the Result unopened, so that a test can assert success before it reads the fields.
    Result<ServedAsset> serve(std::string_view path) { return serve_asset(table_.view(), policy_, path); }

    testing::TempDir dir_;
    BuiltAssetTable table_;
    std::string policy_ = content_security_policy();
};

// ElementsAre compares the order as well as the names. The files were written in a different
// order, so this also pins that the table is sorted by key, with /index.html before
// /installer.html because d comes before s.
TEST_F(AssetTableTest, EveryFileIsKeyedByItsSlashPath) {
    std::vector<std::string> keys;
    for (const auto& asset : table_.assets) keys.push_back(asset.key);
    EXPECT_THAT(keys, ElementsAre("/assets/games/minecraft.jpg", "/assets/games/stardewvalley.webp", "/assets/logo_m.svg",
                                  "/docs/index.html", "/element-configs/block.json", "/index.html", "/installer.html",
                                  "/items/anvil_0.png", "/licenses/mit.txt", "/main.js", "/project-session.js", "/styles.css"));
    // Being listed among the assets does not prove that a key can be found, so each one is also
    // looked up through the view, the way serving reaches it.
    for (const auto& key : keys) EXPECT_NE(table_.view().find(key), nullptr) << key;
    // Keys are exact and case-sensitive.
    EXPECT_EQ(table_.view().find("/items/ANVIL_0.png"), nullptr);
    // The leading slash is part of the key. Neither find nor lookup falls back to another file: a
    // miss is a null pointer from the one and an empty result from the other. The fallbacks belong
    // to serve_asset.
    EXPECT_EQ(table_.view().find("items/anvil_0.png"), nullptr);
    EXPECT_FALSE(table_.view().lookup("/nothing.json"));
}

TEST_F(AssetTableTest, EntriesAreBrotliStreamsOfTheFileBytes) {
    const auto* record = table_.view().find("/main.js");
    ASSERT_NE(record, nullptr);
    // The recorded size is that of the file before compression, CR LF counted: 54 here, where LF
    // text would give 52.
    EXPECT_EQ(record->original_size, kMainCrlf.size());
    // Stored with its line ends unchanged.
    EXPECT_EQ(table_.view().lookup("/main.js"), std::string(kMainCrlf));
    EXPECT_EQ(table_.view().lookup("/items/anvil_0.png")->size(), 208u);
}

TEST_F(AssetTableTest, ServingRulesAndFallbacks) {
    // The extensionless requests show how a page is found: /installer gets .html added, /docs gets
    // /index.html, and a trailing slash changes neither answer. The %5F row needs percent-decoding
    // before the lookup, since the key holds a plain underscore. In the last three rows the served
    // path and type are those of the main page, not of the name asked for.
    struct Case {
        std::string_view request, served, content_type;
    } cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/installer", "/installer.html", "text/html"},
        {"/installer.html", "/installer.html", "text/html"},
        {"/installer/", "/installer.html", "text/html"},
        {"/docs", "/docs/index.html", "text/html"},
        {"/docs/", "/docs/index.html", "text/html"},
        {"/main.js", "/main.js", "text/javascript"},
        {"/styles.css", "/styles.css", "text/css"},
        {"/element-configs/block.json", "/element-configs/block.json", "application/json"},
        {"/items/anvil_0.png", "/items/anvil_0.png", "image/png"},
        {"/assets/logo_m.svg", "/assets/logo_m.svg", "image/svg+xml"},
        {"/assets/games/minecraft.jpg", "/assets/games/minecraft.jpg", "image/jpeg"},
        {"/assets/games/stardewvalley.webp", "/assets/games/stardewvalley.webp", "image/webp"},
        {"/licenses/mit.txt", "/licenses/mit.txt", "text/plain"},
        {"/assets/logo%5Fm.svg", "/assets/logo_m.svg", "image/svg+xml"},
        // Missing files are answered with the main page, not an error.
        {"/element-configs/advancement.json", "/index.html", "text/html"},
        {"/items/ANVIL_0.png", "/index.html", "text/html"},
        {"/no/such/folder/", "/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        auto served = serve(c.request);
        // ASSERT rather than EXPECT, because the lines below dereference the result.
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->path, c.served) << c.request;
        EXPECT_EQ(served->content_type, c.content_type) << c.request;
        // Whether a policy is sent follows the file that was served, not the request: the missing
        // advancement.json is answered with a page, so that answer must carry the policy too.
        EXPECT_EQ(served->content_security_policy.has_value(), c.served.ends_with(".html")) << c.request;
    }
    // The path alone would not show that the bytes came from the same entry, so one fallback is
    // also checked by its text.
    EXPECT_THAT(serve("/element-configs/advancement.json")->body, HasSubstr("Main page"));
}

// Uses a root of its own, since the fixture's has an index page; of the fixture, just the policy
// is used. The file that exists is still served, so the failure for / comes from the missing page
// and not from a table that is broken as a whole.
TEST_F(AssetTableTest, WithoutAnIndexPageAMissingFileFails) {
    testing::TempDir bare;
    write(bare.path() / "main.js", "1;");
    auto built = build_asset_table(bare.path());
    ASSERT_TRUE(built);
    EXPECT_TRUE(serve_asset(built->view(), policy_, "/main.js"));
    EXPECT_FALSE(serve_asset(built->view(), policy_, "/"));
}

TEST_F(AssetTableTest, ScriptHashesAreOverLfTextInPathOrder) {
    // main.js is stored with CR LF: its hash is that of the LF text, not of
    // the served bytes; project-session.js has LF and both agree.
    EXPECT_THAT(table_.script_hashes,
                ElementsAre(sha_source("import './project-session.js';\nconsole.log('main');\n"), sha_source(kSessionLf)));
    // Guards the check above: if the constant ever lost its CR, both hashes would be equal and the
    // test would no longer show that the text is normalised before hashing.
    EXPECT_NE(table_.script_hashes[0], sha_source(kMainCrlf));
    for (const auto& h : table_.script_hashes) EXPECT_EQ(h.size(), 53u);
}

TEST_F(AssetTableTest, HtmlPagesGetThePolicyWithScriptHashesAfterSelf) {
    // The index page has no inline script or style, so the expected text holds just the hashes of
    // the two script files, in path order. They stand directly after 'self' in script-src, and
    // style-src keeps its plain form. The comparison is exact, so a change to the configured
    // policy must be repeated here.
    auto served = serve("/");
    ASSERT_TRUE(served && served->content_security_policy);
    const std::string expected =
        "default-src 'self'; script-src 'self' " + table_.script_hashes[0] + " " + table_.script_hashes[1] +
        "; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; font-src 'self' https://fonts.gstatic.com; "
        "img-src 'self' data: asset: https:; connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; "
        "base-uri 'none'; frame-ancestors 'none'";
    EXPECT_EQ(*served->content_security_policy, expected);
    // The set-up page loads no script at all and still gets the same policy: the hashes of script
    // files belong to the whole table, not to the page that names them.
    EXPECT_EQ(serve("/installer")->content_security_policy, expected);
    EXPECT_FALSE(serve("/styles.css")->content_security_policy);
    EXPECT_FALSE(serve("/main.js")->content_security_policy);
}

TEST_F(AssetTableTest, HtmlIsNormalisedWhenEmbedded) {
    auto body = serve("/")->body;
    EXPECT_THAT(body, HasSubstr("src=\"main.js\" defer=\"\"></script>"));
    EXPECT_THAT(body, HasSubstr("href=\"https://fonts.gstatic.com\" crossorigin=\"\">"));
    EXPECT_THAT(body, HasSubstr("<div id=\"app\" data-velmora-drag-region=\"\">Main page</div>"));
}

// With a bundler, each page loads one bundle per module script, as a classic
// script deferred as the module was, or has it written into its head; the
// pages as written stay in the table for the hosts that serve the source
// modules.
TEST(BundledPages, ShipOneScriptAndKeepTheSourcesAtHand) {
    // Three pages point at the same main.js in different ways: from the head with defer, from a
    // subfolder with a relative path in single quotes, and from a body with unquoted attributes
    // and async. The script on another host and the classic plain.js are there to show what must
    // be left alone.
    testing::TempDir dir;
    const auto& root = dir.path();
    write(root / "index.html",
          "<html><head><script type=\"module\" src=\"main.js\" defer></script>"
          "<script type=\"module\" src=\"https://cdn.example/x.js\"></script></head><body>Main page</body></html>");
    write(root / "docs" / "index.html",
          "<html><script type=module src='../main.js'></script><script src=\"../plain.js\"></script></html>");
    write(root / "installer.html", "<html><body>Set-up page</body></html>");
    write(root / "tools.html", "<p><script src=main.js type=module async></script></p>");
    write(root / "main.js", "import './session.js';\n");
    write(root / "session.js", "export const s = 1;\n");
    write(root / "plain.js", "1;\n");
    std::vector<std::string> bundled;
    AssetBuildOptions options;
    // Stands in for the real bundler and records what it is asked for. The checks inside must be
    // EXPECT, since ASSERT returns without a value and does not compile in a function that returns
    // one.
    options.bundle_modules = [&](const std::string& entry, const std::filesystem::path& file) -> Result<std::string> {
        bundled.push_back(entry);
        EXPECT_EQ(file, root / "main.js");
        return "/* one module */ const s = 1;\n";
    };
    auto built = build_asset_table(root, options);
    ASSERT_TRUE(built) << built.error();
    const auto& view = built->view();
    const std::string policy = content_security_policy();
    // One call for three pages: the bundle is made once per entry module and shared. session.js is
    // merely imported and plain.js is no module, so neither becomes an entry.
    EXPECT_THAT(bundled, ElementsAre("/main.js"));

    // The main page's module stands in its head: the bundle is written in.
    auto shipped = serve_asset(view, policy, "/");
    ASSERT_TRUE(shipped);
    // The written-in script goes to the end of the head, after the script from the other host that
    // once followed it. That one stays a module with its address unchanged.
    EXPECT_EQ(shipped->body,
              "<html><head><script type=\"module\" src=\"https://cdn.example/x.js\"></script>"
              "<script>/* one module */ const s = 1;\n</script></head><body>Main page</body></html>");
    // A browser hashes the exact text between the tags, so the bundle's final newline counts.
    // Trimming it in the page but not in the hash, or the reverse, would get the script refused.
    EXPECT_THAT(*shipped->content_security_policy, HasSubstr(sha_source("/* one module */ const s = 1;\n")));
    // The others load it as a file.
    EXPECT_THAT(serve_asset(view, policy, "/docs/")->body,
                HasSubstr("<html><script defer src='../main.bundle.js'></script><script src=\"../plain.js\">"));
    // The type is dropped and the file name replaced, while the rest of the tag keeps its quoting.
    // This module was async, so it stays async and gets no defer, unlike the one in the docs page
    // above.
    EXPECT_THAT(serve_asset(view, policy, "/tools.html")->body,
                HasSubstr("<p><script src=main.bundle.js async=\"\"></script></p>"));
    auto bundle = serve_asset(view, policy, "/main.bundle.js");
    ASSERT_TRUE(bundle);
    // Checking the path matters, because a missing bundle would also be answered successfully,
    // with the main page.
    EXPECT_EQ(bundle->path, "/main.bundle.js");
    EXPECT_EQ(bundle->content_type, "text/javascript");
    EXPECT_EQ(bundle->body, "/* one module */ const s = 1;\n");

    // As written: the same key, the same policy, the source module.
    auto written = serve_asset(view, policy, "/", PageScripts::Modules);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->path, "/index.html");
    EXPECT_THAT(written->body, HasSubstr("src=\"main.js\" defer=\"\""));
    // One policy covers both forms of the page, so the hash of the written-in bundle is present
    // even when the source modules are served.
    EXPECT_EQ(written->content_security_policy, shipped->content_security_policy);
    EXPECT_THAT(serve_asset(view, policy, "/docs", PageScripts::Modules)->body, HasSubstr("src='../main.js'"));
    // A page without modules has a single form, and asking for the source form must not fail on
    // it.
    EXPECT_EQ(serve_asset(view, policy, "/installer", PageScripts::Modules)->body, serve_asset(view, policy, "/installer")->body);
    EXPECT_EQ(serve_asset(view, policy, "/session.js", PageScripts::Modules)->body, "export const s = 1;\n");

    // A bundler that fails, or a file in the bundle's place, fails the build.
    options.bundle_modules = [](const std::string&, const std::filesystem::path&) -> Result<std::string> {
        return fail_text("esbuild failed");
    };
    auto failed = build_asset_table(root, options);
    ASSERT_FALSE(failed);
    // The message has to carry both parts: the entry, so that the module at fault can be found,
    // and the bundler's own words.
    EXPECT_THAT(failed.error(), HasSubstr("/main.js"));
    EXPECT_THAT(failed.error(), HasSubstr("esbuild failed"));
    // Text past ASCII in a bundle (as a regular expression keeps it) fails
    // the build and says where.
    options.bundle_modules = [](const std::string&, const std::filesystem::path&) -> Result<std::string> {
        // The doubled backslash leaves a six-character escape in the script, which is plain ASCII
        // and passes. The next bundler returns the same character as three raw UTF-8 bytes, which
        // must fail.
        return "const ends = /[.!?\\u2026]$/;";
    };
    EXPECT_TRUE(build_asset_table(root, options));
    options.bundle_modules = [](const std::string&, const std::filesystem::path&) -> Result<std::string> {
        return "const ends = /[.!?\xe2\x80\xa6]$/;";
    };
    failed = build_asset_table(root, options);
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error(), HasSubstr("/main.js"));
    EXPECT_THAT(failed.error(), HasSubstr("not ASCII, near \"const ends = /[.!?"));
    // From here on the root holds a file with the bundle's name, so this case comes last. The
    // bundler set below succeeds, which leaves the name clash as the reason for the failure.
    write(root / "main.bundle.js", "0;");
    options.bundle_modules = [](const std::string&, const std::filesystem::path&) -> Result<std::string> { return "1;"; };
    EXPECT_FALSE(build_asset_table(root, options));
}

// Only plain local style sheets next to each other join; anything else
// between them, or on the tag, keeps the sheets apart.
TEST(BundledPages, StyleSheetRunsAreAdjacentPlainLocalSheets) {
    // The expected hrefs are kept as written in the page, and a run needs at least two sheets. In
    // the fourth case the print sheet parts a.css from b.css and both stand alone, so there is no
    // run. In the seventh the preconnect link ends the first run, then the query on d.css leaves
    // c.css alone, and e.css and f.css form the second.
    struct Case {
        std::string_view html;
        std::vector<std::vector<std::string>> runs;
    } cases[] = {
        {"<link rel=\"stylesheet\" href=\"a.css\">\n  <link rel=\"stylesheet\" href=\"b/c.css\">", {{"a.css", "b/c.css"}}},
        {"<LINK REL=StyleSheet HREF='a.css'/><link href=b.css rel=\"stylesheet\">", {{"a.css", "b.css"}}},
        {"<link rel=\"stylesheet\" href=\"a.css\">", {}},
        {"<link rel=\"stylesheet\" href=\"a.css\"><link rel=\"stylesheet\" href=\"p.css\" media=\"print\"><link "
         "rel=\"stylesheet\" href=\"b.css\">",
         {}},
        {"<link rel=\"stylesheet\" href=\"a.css\"><style>p{}</style><link rel=\"stylesheet\" href=\"b.css\">", {}},
        {"<link rel=\"stylesheet\" href=\"https://x/a.css\"><link rel=\"stylesheet\" href=\"a.css\"><link rel=\"stylesheet\" "
         "href=\"b.css\">",
         {{"a.css", "b.css"}}},
        {"<link rel=\"stylesheet\" href=\"a.css\"><link rel=\"stylesheet\" href=\"b.css\"><link rel=\"preconnect\" "
         "href=\"https://x\">"
         "<link rel=\"stylesheet\" href=\"c.css\"><link rel=\"stylesheet\" href=\"d.css?v=2\"><link rel=\"stylesheet\" "
         "href=\"e.css\"><link rel=\"stylesheet\" href=\"f.css\">",
         {{"a.css", "b.css"}, {"e.css", "f.css"}}},
        {"<linkx rel=\"stylesheet\" href=\"a.css\"><link rel=\"stylesheet\" href=\"b.css\">", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> runs;
        // begin and end are byte offsets into the page, end being one past the last tag's closing
        // bracket. Replacing that range must take out whole tags and nothing around them.
        for (const auto& run : stylesheet_runs(c.html)) {
            runs.push_back(run.hrefs);
            EXPECT_EQ(c.html[run.begin], '<') << c.html;
            EXPECT_EQ(c.html[run.end - 1], '>') << c.html;
        }
        EXPECT_EQ(runs, c.runs) << c.html;
    }
}

// Each run of a page's sheets is shipped as one sheet where the run began;
// the page as written keeps its sheets for the hosts that serve the sources.
TEST(BundledPages, ShipOneStyleSheetPerRun) {
    // The index page has two groups of adjacent sheets, parted by an inline style. The second
    // names gone.css, which is not written to the root on purpose. The docs page reaches its
    // sheets through ../ and has no head element, so its run has to stay a file.
    testing::TempDir dir;
    const auto& root = dir.path();
    write(root / "index.html",
          "<html><head><link rel=\"stylesheet\" href=\"base.css\">\n<link rel=\"stylesheet\" href=\"editor/editor.css\">"
          "<style>p{}</style><link rel=\"stylesheet\" href=\"late.css\"><link rel=\"stylesheet\" href=\"gone.css\"></head>"
          "<body>Main page</body></html>");
    write(root / "docs" / "page.html", "<link rel=stylesheet href=../base.css><link rel=stylesheet href=../late.css>");
    for (const char* sheet : {"base.css", "editor/editor.css", "late.css"})
        write(root / sheet, std::string("/* ") + sheet + " */");
    std::vector<std::pair<std::string, std::vector<std::string>>> bundled;
    AssetBuildOptions options;
    // The key passed in is that of the sheet to be made, not of the page, and the files come in
    // page order, which decides which rule wins in CSS. The text returned names each file, so a
    // swapped order would show in the page itself. generic_string gives forward slashes on every
    // platform.
    options.bundle_styles = [&](const std::string& key, const std::vector<std::filesystem::path>& files) -> Result<std::string> {
        std::vector<std::string> names;
        std::string text;
        for (const auto& file : files) {
            names.push_back(std::filesystem::relative(file, root).generic_string());
            text += "/* " + names.back() + " */";
        }
        bundled.emplace_back(key, names);
        return text;
    };
    auto built = build_asset_table(root, options);
    ASSERT_TRUE(built) << built.error();
    const auto& view = built->view();
    const std::string policy = content_security_policy();
    // A run with a sheet the root lacks is left as written.
    EXPECT_THAT(
        bundled,
        ElementsAre(std::pair{std::string("/docs/page.bundle.css"), std::vector<std::string>{"base.css", "late.css"}},
                    std::pair{std::string("/index.bundle.css"), std::vector<std::string>{"base.css", "editor/editor.css"}}));
    // In the head, the run is written in; the page's own style has a hash,
    // so the written-in sheet gets one too.
    auto shipped = serve_asset(view, policy, "/");
    EXPECT_EQ(shipped->body,
              "<html><head><style>/* base.css *//* editor/editor.css */</style><style>p{}</style>"
              "<link rel=\"stylesheet\" href=\"late.css\"><link rel=\"stylesheet\" href=\"gone.css\"></head><body>Main "
              "page</body></html>");
    // Browsers ignore 'unsafe-inline' in a source list that also holds a hash, so without its own
    // hash the written-in sheet would be blocked. The page's own style comes first in the list
    // although the bundle stands before it in the head.
    EXPECT_THAT(*shipped->content_security_policy,
                HasSubstr(sha_source("p{}") + " " + sha_source("/* base.css *//* editor/editor.css */")));
    EXPECT_EQ(serve_asset(view, policy, "/docs/page.html")->body, "<link rel=\"stylesheet\" href=\"page.bundle.css\">");
    auto sheet = serve_asset(view, policy, "/docs/page.bundle.css");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->content_type, "text/css");
    EXPECT_EQ(sheet->body, "/* base.css *//* late.css */");
    // A bundle that was written into its page is not stored as a file as well, so asking for it
    // falls through to the main page.
    EXPECT_EQ(serve_asset(view, policy, "/index.bundle.css")->path, "/index.html");
    EXPECT_THAT(serve_asset(view, policy, "/", PageScripts::Modules)->body, HasSubstr("href=\"editor/editor.css\""));
    EXPECT_EQ(serve_asset(view, policy, "/editor/editor.css")->body, "/* editor/editor.css */");

    // A bundler that fails, or a file in the bundle's place, fails the build.
    auto fails = [&](std::string_view what) {
        // Builds with whatever callback options holds at the time of the call, so set the callback
        // first. ASSERT leaves just this lambda, and the test goes on with the next case.
        auto failed = build_asset_table(root, options);
        ASSERT_FALSE(failed);
        EXPECT_THAT(failed.error(), HasSubstr(what));
    };
    options.bundle_styles = [](const std::string&, const std::vector<std::filesystem::path>&) -> Result<std::string> {
        return fail_text("esbuild failed");
    };
    fails("esbuild failed");
    options.bundle_styles = [](const std::string&, const std::vector<std::filesystem::path>&) -> Result<std::string> {
        return "";
    };
    // An empty file is enough: the clash is one of names, whatever the file holds. The bundler set
    // above succeeds, so the error can come from nothing else.
    write(root / "index.bundle.css", "");
    fails("/index.bundle.css is the name of the style sheets of /index.html");
}

// A page is written in one piece only where its sheets stand in its head and
// no bundle's text could end its element early: a script of the head at the
// head's end, after the sheets; one of the body where it stood, as text that
// a script the policy allows runs later, so that the markup before it can be
// drawn before the bundle is even read as script.
TEST(BundledPages, APageArrivesInOnePieceOnlyWhereItsBundlesCanBeWrittenIn) {
    constexpr std::string_view script = "<script type=\"module\" src=\"main.js\"></script>";
    constexpr std::string_view sheets = "<link rel=\"stylesheet\" href=\"a.css\"><link rel=\"stylesheet\" href=\"b.css\">";
    // The expected page for both orders of script and sheets in the head: the style stands where
    // the run began and the script at the head's end.
    const std::string in_head = "<html><head><style>p{}</style><script>run();</script></head><body></body></html>";
    // The bundle kept as text, then the script that runs it (START here).
    const std::string kept = "<script type=\"text/plain\" id=\"velmora-script-0\">run();</script><script>START</script>";
    // The texts that keep bundles as files are those an HTML parser would misread. It ends a
    // script at </script in any letter case, even inside a string, and <!-- can make it read past
    // the proper end tag; </style> does the same harm in a sheet. The other refusals come from the
    // markup: a script left unclosed, sheets in the body, or no head.
    struct Case {
        std::string head, body, js, css;
        std::string written_in;  // the page as served in one piece; empty: its bundles are files
        bool has_head = true;
    } cases[] = {
        {std::string(script) + std::string(sheets), "", "run();", "p{}", in_head},
        {std::string(sheets) + std::string(script), "", "run();", "p{}", in_head},
        {std::string(sheets), std::string(script), "run();", "p{}",
         "<html><head><style>p{}</style></head><body>" + kept + "</body></html>"},
        {std::string(sheets), "<header>Velmora</header>" + std::string(script) + "<div>rest</div>", "run();", "p{}",
         "<html><head><style>p{}</style></head><body><header>Velmora</header>" + kept + "<div>rest</div></body></html>"},
        {std::string(sheets), "<header>Velmora</header><script type=\"module\" src=\"main.js\">", "run();", "p{}", ""},
        {std::string(script), std::string(sheets), "run();", "p{}", ""},
        {std::string(sheets), std::string(script), "const end = '</SCRIPT>';", "p{}", ""},
        {std::string(script) + std::string(sheets), "", "const end = '</SCRIPT>';", "p{}", ""},
        {std::string(script) + std::string(sheets), "", "const c = '<!--';", "p{}", ""},
        {std::string(script) + std::string(sheets), "", "run();", "p::after{content:'</style>'}", ""},
        {"", "<header>" + std::string(sheets) + std::string(script) + "</header>", "run();", "p{}", "", false},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        const auto& root = dir.path();
        // The sources on disk are the same for each case; the text that decides the outcome comes
        // from the two callbacks below. The last case leaves out the head element altogether, so
        // its header element must not be taken for one.
        write(root / "index.html",
              (c.has_head ? "<html><head>" + c.head + "</head>" : "<html>") + "<body>" + c.body + "</body></html>");
        write(root / "main.js", "run();\n");
        write(root / "a.css", "p{}");
        write(root / "b.css", "p{}");
        AssetBuildOptions options;
        options.bundle_modules = [&](const std::string&, const std::filesystem::path&) -> Result<std::string> { return c.js; };
        options.bundle_styles = [&](const std::string&, const std::vector<std::filesystem::path>&) -> Result<std::string> {
            return c.css;
        };
        auto built = build_asset_table(root, options);
        ASSERT_TRUE(built) << built.error();
        const std::string policy = content_security_policy();
        auto page = serve_asset(built->view(), policy, "/");
        ASSERT_TRUE(page);
        const std::string context = c.head + " | " + c.body + " | " + c.js + " | " + c.css;
        if (!c.written_in.empty()) {
            // The script that runs the kept bundle must be one the policy allows.
            std::string body = page->body;
            // This pair of tags occurs just where a bundle was kept as text with its starter
            // behind it. With the script in the head it is not found, and the body is compared as
            // it came.
            const std::string opening = "</script><script>";
            if (const std::size_t at = body.find(opening); at != std::string::npos) {
                const std::size_t from = at + opening.size(), to = body.find("</script>", from);
                // The hash has to be taken before the replacement below. After it the starter's
                // text is gone, and START stands in its place so that the expected pages need not
                // repeat that text.
                EXPECT_THAT(*page->content_security_policy, HasSubstr(sha_source(body.substr(from, to - from)))) << context;
                body.replace(from, to - from, "START");
            }
            // The sheets' run where it stood, the script after it: the same
            // page however the two were written in the head.
            EXPECT_EQ(body, c.written_in) << context;
            // Needed in both forms: in the head the bundle is an inline script at once, and in the
            // body it begins as plain text and is run later under the same policy.
            EXPECT_THAT(*page->content_security_policy, HasSubstr(sha_source(c.js))) << context;
            EXPECT_EQ(serve_asset(built->view(), policy, "/main.bundle.js")->path, "/index.html") << context;
        } else {
            // It is both or neither: where one bundle cannot be written in, the other stays a file
            // too. With '</SCRIPT>' in the script, the harmless p{} sheet is still linked.
            EXPECT_THAT(page->body, HasSubstr("src=\"main.bundle.js\"")) << context;
            EXPECT_THAT(page->body, HasSubstr("href=\"index.bundle.css\"")) << context;
            EXPECT_EQ(serve_asset(built->view(), policy, "/main.bundle.js")->body, c.js) << context;
            EXPECT_EQ(serve_asset(built->view(), policy, "/index.bundle.css")->body, c.css) << context;
        }
    }
}

// The policy as the page's first element, for a view given the page itself:
// less what a policy in the page cannot carry.
TEST(PagePolicy, IsWrittenFirstInTheHeadWithoutWhatAPageCannotCarry) {
    // frame-ancestors and sandbox have no effect in a meta element, so both must be left out, one
    // from the middle and one from the end. The made-up hash holds a double quote and an
    // ampersand, which would break the attribute unless escaped; single quotes may stay, as the
    // attribute is in double ones.
    const std::string policy = "default-src 'self'; frame-ancestors 'none'; script-src 'self' 'sha256-x\"&'; sandbox";
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; script-src 'self' 'sha256-x&quot;&amp;'\">";
    // No value means that the page has no complete head tag to write after. <header> must not
    // match as a head, and a tag cut off before its closing bracket does not count. Upper case and
    // attributes on the tag are accepted.
    struct Case {
        std::string_view html;
        std::optional<std::string> written;
    } cases[] = {
        {"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>",
         "<!DOCTYPE html><html><head>" + meta + "<meta charset=\"utf-8\"></head>"},
        {"<HTML><HEAD lang=en>x", "<HTML><HEAD lang=en>" + meta + "x"},
        {"<html><header>no head</header></html>", std::nullopt},
        {"<head", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_policy_element(ServedAsset{"/index.html", std::string(c.html), "text/html", policy}), c.written) << c.html;
    // Without a policy there is nothing to write, even though this page does have a head.
    EXPECT_EQ(with_policy_element(ServedAsset{"/x.html", "<head>", "text/html", std::nullopt}), std::nullopt);
}

TEST(HtmlNormalisation, InlineScriptsAndStylesContributeHashes) {
    // Just attributes without a value are rewritten; the spaces around the equals sign in title =
    // 'y' do not make it one. Comments, stray < signs and script text pass through unchanged. In
    // the CR LF case the page keeps its bytes while the hash is over x, LF, y, because an HTML
    // parser turns CR LF into LF before the script is hashed. A script with a src adds no hash.
    struct Case {
        std::string_view html, normalised;
        std::vector<std::string> scripts, styles;
    } cases[] = {
        {"<input disabled>", "<input disabled=\"\">", {}, {}},
        {"<input disabled/>", "<input disabled=\"\"/>", {}, {}},
        {"<a href=x title = 'y' hidden>t</a>", "<a href=x title = 'y' hidden=\"\">t</a>", {}, {}},
        {"<!-- <b bare> --><p>", "<!-- <b bare> --><p>", {}, {}},
        {"a < b <3", "a < b <3", {}, {}},
        {"<script>let a = '<b x>';</script>", "<script>let a = '<b x>';</script>", {sha_source("let a = '<b x>';")}, {}},
        {"<script>x\r\ny</script>", "<script>x\r\ny</script>", {sha_source("x\ny")}, {}},
        {"<script src=a.js></script>", "<script src=a.js></script>", {}, {}},
        {"<STYLE>p{}</STYLE>", "<STYLE>p{}</STYLE>", {}, {sha_source("p{}")}},
    };
    for (const auto& c : cases) {
        auto out = normalize_html(c.html);
        EXPECT_EQ(out.text, c.normalised) << c.html;
        EXPECT_EQ(out.script_hashes, c.scripts) << c.html;
        EXPECT_EQ(out.style_hashes, c.styles) << c.html;
    }
}

TEST(PagePolicy, PageHashesFollowTheGlobalOnes) {
    std::vector<std::string_view> scripts = {"'sha256-a'", "'sha256-b'"}, styles = {"'sha256-c'"};
    // Hashes are added at the end of their own directive, after what is there already, and
    // default-src is left alone. With two empty lists the policy must come back unchanged, with no
    // stray spaces.
    EXPECT_EQ(page_policy("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'", scripts, styles),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self' 'unsafe-inline' 'sha256-c'");
    EXPECT_EQ(page_policy(content_security_policy(), {}, {}), content_security_policy());
}

TEST(PerfectHashTable, PlacesEveryKeyInItsOwnSlot) {
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i) keys.push_back("/items/item_" + std::to_string(i) + "_0.png");
    auto hash = build_perfect_hash(keys);
    ASSERT_TRUE(hash);
    // A copy is sorted so that equal slots end up next to each other, where adjacent_find can see
    // them. Together with the size check below, this means 2000 keys have 2000 different slots.
    std::vector<std::uint32_t> sorted = hash->slots;
    std::ranges::sort(sorted);
    EXPECT_TRUE(std::ranges::adjacent_find(sorted) == sorted.end()) << "two keys share a slot";
    EXPECT_EQ(hash->slots.size(), keys.size());
}

TEST(ApplicationContext, CarriesTheWindowAndPolicyOfTheConfiguration) {
    testing::TempDir dir;
    write(dir.path() / "index.html", "<html></html>");
    auto built = build_asset_table(dir.path());
    ASSERT_TRUE(built);
    // Four bytes for each pixel, 4096 in all, which is the size a 32 by 32 icon needs. The broken
    // icon at the end claims the same dimensions but passes just 10 bytes.
    std::vector<std::uint8_t> pixels(32 * 32 * 4);
    auto context = app_context({&built->view(), {32, 32, pixels}, "/* interface */"});
    ASSERT_TRUE(context) << context.error();
    const WindowConfig* main = context->window("main");
    // The checks that follow read through this pointer, so the test has to stop here if the window
    // is missing.
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(context->windows.size(), 1u);
    EXPECT_EQ(main->width, 720);
    EXPECT_EQ(main->height, 560);
    EXPECT_TRUE(main->centered);
    EXPECT_FALSE(main->decorations);
    EXPECT_EQ(main->title, "Velmora AI");
    EXPECT_EQ(main->page, "index.html");
    EXPECT_EQ(main->background.red, 0x16);
    EXPECT_EQ(main->background.green, 0x1e);
    EXPECT_EQ(main->background.blue, 0x21);
    EXPECT_EQ(main->background.alpha, 255);
    EXPECT_EQ(context->package.identifier, "com.velmoraai.app");
    EXPECT_EQ(context->package.version, "0.1.0");
    EXPECT_THAT(context->deep_link_schemes, ElementsAre("velmora"));
    EXPECT_EQ(context->page_interface_scripts.size(), 1u);
    // A broken icon fails the context instead of a window without one.
    EXPECT_FALSE(app_context({&built->view(), {32, 32, std::span(pixels).first(10)}, ""}));
}

}  // namespace
}  // namespace velmora
