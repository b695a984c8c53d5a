// Writes the generated seed corpus of every fuzz target into <out>/<target>/:
// small sound inputs and the hostile shapes each parser must refuse, all made
// here. Findings of the fuzzers are kept apart, in tests/fuzz/seeds/.
#include <png.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "native/texture/png_codec.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/native/support/vorbis_writer.hpp"

namespace fs = std::filesystem;
using namespace velmora;
using velmora::fuzz::ArchiveEntry;
using velmora::fuzz::ArchiveFormat;
using velmora::testing::vorbis_bytes;
using velmora::testing::VorbisStream;

namespace {

fs::path g_out;

void seed(const std::string& target, const std::string& name, std::string_view bytes) {
    fs::create_directories(g_out / target);
    velmora::fuzz::write_file(g_out / target / name, bytes);
}

std::string prefixed(std::uint8_t first, std::string_view rest) { return std::string(1, static_cast<char>(first)).append(rest); }
std::string with_header(std::uint8_t seed_byte, std::uint16_t repeat, std::string_view rest) {
    std::string out;
    out += static_cast<char>(seed_byte);
    out += static_cast<char>(repeat & 0xff);
    out += static_cast<char>(repeat >> 8);
    return out.append(rest);
}

// A PNG in any colour type, depth and interlace, by libpng's own writer.
std::string png_of(std::uint32_t w, std::uint32_t h, int color_type, int depth, bool interlaced, bool trns = false) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, w, h, depth, color_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{0, 0, 0}, {200, 30, 30}, {30, 200, 30}, {30, 30, 200}};
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
    png_byte alpha[1] = {0};
    png_color_16 key{};
    if (trns) png_set_tRNS(png, info, alpha, color_type == PNG_COLOR_TYPE_PALETTE ? 1 : 0, &key);
    png_write_info(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<png_byte> row(row_bytes);
    std::vector<std::vector<png_byte>> rows(h, row);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < row_bytes; ++i)
            rows[y][i] = static_cast<png_byte>((i * 37 + y * 11) & (depth == 1 ? 0x55 : 0xff));
        if (color_type == PNG_COLOR_TYPE_PALETTE && depth == 8)
            for (auto& b : rows[y]) b &= 3;
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string texture_png(std::uint32_t w, std::uint32_t h) {
    RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0)};
    for (std::uint32_t y = h / 4; y < 3 * h / 4; ++y)
        for (std::uint32_t x = w / 4; x < 3 * w / 4; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(40 + x * 5);
            p[1] = static_cast<std::uint8_t>(90 + y * 3);
            p[2] = 60;
            p[3] = 255;
        }
    auto bytes = encode_png_rgba(image);
    return std::string(bytes->begin(), bytes->end());
}

// The IHDR of `png` announcing another size (CRC left as it was: the fuzzer's
// flag byte rewrites CRCs).
std::string resized(std::string png, std::uint32_t w, std::uint32_t h) {
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(h >> (24 - 8 * i));
    }
    return png;
}

void png_seeds() {
    const std::string t = "png_decode";
    seed(t, "texture-16", prefixed(0, texture_png(16, 16)));
    seed(t, "texture-32x8", prefixed(0, texture_png(32, 8)));
    seed(t, "gray-1bit", prefixed(0, png_of(9, 5, PNG_COLOR_TYPE_GRAY, 1, false)));
    seed(t, "gray-alpha-16bit", prefixed(0, png_of(4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false)));
    seed(t, "palette-trns", prefixed(0, png_of(8, 8, PNG_COLOR_TYPE_PALETTE, 8, false, true)));
    seed(t, "palette-2bit", prefixed(0, png_of(7, 3, PNG_COLOR_TYPE_PALETTE, 2, false)));
    seed(t, "rgb-interlaced", prefixed(0, png_of(13, 11, PNG_COLOR_TYPE_RGB, 8, true)));
    seed(t, "rgb-16bit-trns", prefixed(0, png_of(5, 6, PNG_COLOR_TYPE_RGB, 16, false, true)));
    seed(t, "huge-header", prefixed(1, resized(texture_png(16, 16), 0x7fffffff, 0x7fffffff)));
    seed(t, "limit-header", prefixed(1, resized(texture_png(16, 16), 4096, 4096)));
    seed(t, "over-limit-header", prefixed(1, resized(texture_png(16, 16), 4096, 4097)));
    seed(t, "truncated", prefixed(0, texture_png(16, 16).substr(0, 60)));
}

void chat_seeds() {
    const std::string t = "chat_stream";
    seed(t, "events",
         with_header(1, 0,
                     "data: {\"type\":\"text\",\"text\":\"hello\"}\n\n"
                     "data: {\"type\":\"tool_call\",\"name\":\"create_element\",\"args\":{\"n\":[1,2]}}\r\n"
                     ": keep-alive\n"
                     "event: message\n"
                     "data: [DONE]\n"));
    seed(t, "split-utf8",
         with_header(7, 0, "data: {\"text\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}\ndata: {\"t\":\"\xff\xfe\"}\n"));
    seed(t, "no-final-newline", with_header(3, 0, "data: {\"type\":\"done\"}"));
    seed(t, "not-objects", with_header(5, 0, "data: 5\ndata: \"x\"\ndata:[1]\ndata: {bad\n"));
    seed(t, "unicode-space", with_header(9, 0, "\xe2\x80\x83 data:\xc2\xa0{\"a\":1}\xe3\x80\x80\n"));
    // Short lines past the unfinished-line limit, and one line past it.
    seed(t, "many-lines",
         with_header(
             2, 0x8000 | 400,
             "data: {\"type\":\"text\",\"text\":\"abcdefghijklmnopqrstuvwxyz0123456789\"}\n" + std::string(900, ' ') + "\n"));
    seed(t, "long-line", with_header(4, 0x8000 | 300, std::string(1000, 'x')));
    seed(t, "over-budget", with_header(6, 0x8000 | 1100, "data: {}\n" + std::string(1015, '.') + "\n"));
    seed(t, "nested", with_header(8, 0, "data: {\"a\":" + std::string(64, '[') + std::string(64, ']') + "}\n"));
    seed(t, "nested-past-limit",
         with_header(8, 0, "data: {\"a\":" + std::string(600, '[') + std::string(600, ']') + "}\ndata: {}\n"));
}

void engine_seeds() {
    const std::string t = "engine_lines";
    seed(t, "exchange",
         with_header(1, 0,
                     "{\"type\":\"ready\",\"version\":\"1\"}\n"
                     "{\"type\":\"progress\",\"data\":{\"percent\":5}}\r\n"
                     "{\"type\":\"result\",\"data\":{\"projects\":[]}}\n"
                     "{\"type\":\"error\",\"message\":\"no such element\"}\n"));
    seed(t, "stray-result",
         with_header(2, 0, "{\"type\":\"result\",\"data\":null}\n{\"type\":\"result\",\"data\":1}\n{\"type\":\"other\"}\n"));
    seed(t, "invalid-utf8",
         with_header(3, 0, "{\"type\":\"result\",\"data\":\"ok\"}\n{\"type\":\"result\",\"data\":\"\xc0\xaf\"}\n"));
    seed(t, "exit-mid-line", with_header(4, 0, "{\"type\":\"result\",\"data\":1}\n{\"type\":\"res"));
    seed(t, "last-line-unterminated", with_header(5, 0, "{\"type\":\"result\",\"data\":[1,2,3]}\r"));
    seed(t, "not-json", with_header(6, 0, "Picked up JAVA_TOOL_OPTIONS\n{\"type\":\"ready\"}\n"));
    seed(t, "blank-line", with_header(7, 0, "{\"type\":\"ready\"}\n\n"));
    seed(t, "huge-line", with_header(8, 0x8000 | 600, std::string(7, ' ') + "[\"" + std::string(1000, 'a') + "\",0],"));
    seed(t, "nested", with_header(9, 0, "{\"type\":\"result\",\"data\":" + std::string(64, '[') + std::string(64, ']') + "}\n"));
    seed(t, "nested-past-limit",
         with_header(9, 0, "{\"type\":\"result\",\"data\":" + std::string(600, '[') + std::string(600, ']') + "}\n"));
}

void java_version_seeds() {
    const std::string t = "java_version";
    seed(
        t, "temurin-25",
        prefixed(
            0, "openjdk version \"25.0.1\" 2025-10-21 LTS\nOpenJDK Runtime Environment Temurin-25.0.1+8 (build 25.0.1+8-LTS)\n"));
    seed(t, "java-17", prefixed(3, "java version \"17.0.9\" 2023-10-17 LTS\r\nJava(TM) SE Runtime Environment\r\n"));
    seed(t, "early-access", prefixed(5, "openjdk version \"26-ea\" 2026-03-17\n"));
    seed(t, "plus-and-huge", prefixed(7, "x \"+25\"\ny \"4294967296.1\"\nz \"0000000025\"\n"));
    seed(t, "picked-up-first", prefixed(9, "Picked up JAVA_TOOL_OPTIONS: -Dx=\"1\"\nopenjdk version \"21.0.2\"\n"));
    seed(t, "no-quote-end", prefixed(11, "openjdk version \"25"));
}

void unpack_seeds() {
    const std::string t = "runtime_unpack";
    using K = ArchiveEntry::Kind;
    const std::vector<ArchiveEntry> sound = {
        {"lib/", K::Folder, "", 0755},
        {"lib/engine.jar", K::File, "PK-not-really", 0644},
        {"bin/java", K::File, "#!/bin/sh\necho java\n", 0755},
        {"jdk-25/bin/java", K::File, "launcher", 0755},
        {"docs/\xc3\xa9t\xc3\xa9.txt", K::File, "caf\xc3\xa9", 0644},
    };
    const std::vector<ArchiveEntry> hostile = {
        {"../escape.txt", K::File, "up", 0644},
        {"lib/../../escape2.txt", K::File, "up", 0644},
        {"/abs.txt", K::File, "abs", 0644},
        {"C:/drive.txt", K::File, "drive", 0644},
        {"\\\\server\\share\\x.txt", K::File, "unc", 0644},
        {"lib\\..\\..\\back.txt", K::File, "back", 0644},
        {"link", K::Symlink, "../../", 0777},
        {"link/through.txt", K::File, "through", 0644},
        {"hard", K::Hardlink, "../sentinel", 0644},
        {"a/..", K::File, "dot-dot file", 0644},
        {".", K::File, "dot file", 0644},
        {"lib", K::File, "file over folder", 0644},
        {"lib/x/", K::Folder, "", 0755},
    };
    for (auto [format, suffix] : {std::pair{ArchiveFormat::Zip, "zip"}, std::pair{ArchiveFormat::ZipStored, "stored.zip"},
                                  std::pair{ArchiveFormat::Tar, "tar"}}) {
        seed(t, std::string("sound.") + suffix,
             prefixed(format == ArchiveFormat::Tar ? 1 : 0, velmora::fuzz::write_archive(format, sound)));
        seed(t, std::string("hostile.") + suffix,
             prefixed(format == ArchiveFormat::Tar ? 1 : 0, velmora::fuzz::write_archive(format, hostile)));
    }
    seed(t, "sound.tar.gz", prefixed(0, velmora::fuzz::write_archive(ArchiveFormat::TarGz, sound)));
    // Past the caps the target runs with: 1 MiB and 200 entries.
    seed(t, "too-large.zip",
         prefixed(0, velmora::fuzz::write_archive(ArchiveFormat::Zip, {{"big.bin", K::File, std::string(1100000, 'z'), 0644}})));
    std::vector<ArchiveEntry> many;
    for (int i = 0; i < 210; ++i) many.push_back({"f" + std::to_string(i), K::Folder, "", 0755});
    seed(t, "many.tar", prefixed(1, velmora::fuzz::write_archive(ArchiveFormat::Tar, many)));
}

// Workspace backups as the packer lays them out, restored whole and with a
// failure injected at a change of the swap (second byte).
void swap_seeds() {
    const std::string t = "restore_swap";
    using K = ArchiveEntry::Kind;
    const std::vector<ArchiveEntry> backup = {
        {"b.mcreator", K::File, R"({"workspaceSettings":{"modid":"m"}})", 0644},
        {"elements/x.mod.json", K::File, "{\"x\":2}", 0644},
        {"elements/deep/y.mod.json", K::File, "{}", 0644},
        {".velmora-licenses/y.LICENSE.txt", K::File, "new licence", 0644},
        {"src/main/resources/assets/m/textures/item/n.png", K::File, "new png", 0644},
        {"src/main/resources/assets/m/sounds/s.ogg", K::File, "ogg", 0644},
        {"ai-texture-records.json", K::File, "[1]", 0644},
        {"build.gradle", K::File, "not restored", 0644},
    };
    const std::string tar = velmora::fuzz::write_archive(ArchiveFormat::Tar, backup);
    for (int fail_at : {0, 1, 3, 6, 12, 20}) {
        std::string input{'\0', static_cast<char>(fail_at)};
        seed(t, "backup-fail-" + std::to_string(fail_at), input + tar);
    }
    std::vector<ArchiveEntry> other_mod = backup;
    other_mod[0].data = R"({"workspaceSettings":{"modid":"other"}})";
    other_mod.push_back({"src/main/resources/assets/other/lang/en_us.json", K::File, "{}", 0644});
    seed(t, "other-mod", std::string(2, '\0') + velmora::fuzz::write_archive(ArchiveFormat::Tar, other_mod));
    seed(t, "only-project",
         std::string(2, '\0') + velmora::fuzz::write_archive(ArchiveFormat::Tar, {{"p.mcreator", K::File, "{}", 0644},
                                                                                  {"elements", K::Folder, "", 0755}}));
}

void command_seeds() {
    const std::string t = "command_args";
    // Row picks across the table, each with a structured and a raw object.
    for (int row = 0; row < 61; row += 3) {
        std::string structured;
        structured += static_cast<char>(row);
        structured += static_cast<char>(2 * (row % 2));
        structured += "\x01\x05\x07\x03\x02\x06\x04\x00\x08\x09\x01\x01";
        structured += "{\"folder\":\"/nonexistent\",\"name\":\"x\"}";
        seed(t, "row-" + std::to_string(row), structured);
    }
    seed(t, "raw-object",
         std::string("\x05\x01", 2) + "{\"url\":\"https://mcreator.net/\",\"limit\":3,\"messages\":[],\"x\":null}");
    seed(t, "raw-null-values", std::string("\x09\x01", 2) + "{\"folder\":null,\"element\":null,\"data\":null,\"path\":null}");
    seed(t, "unknown-name", std::string("\x80\x01", 2) + "no_such_command\n{}");
    seed(t, "near-name", std::string("\x80\x01", 2) + "Open_external_link\n{}");
    seed(t, "named-row", std::string("\x80\x01", 2) + "open_external_link\n{\"url\":5}");
    // Whole calls as the hosts receive them, up to one 100,000 deep.
    const std::string envelope("\x00\x04", 2);
    seed(t, "envelope", envelope + "{\"cmd\":\"open_external_link\",\"args\":{\"url\":5}}");
    seed(t, "envelope-no-args", envelope + "{\"cmd\":\"greet\"}");
    seed(t, "envelope-511-deep", envelope + "{\"cmd\":\"greet\",\"args\":" + std::string(511, '[') + std::string(511, ']') + "}");
    seed(t, "envelope-100000-deep",
         envelope + "{\"cmd\":\"set_settings\",\"args\":{\"settings\":" + std::string(100000, '[') + std::string(100000, ']') +
             "}}");
}

void url_seeds() {
    const std::string t = "web_url";
    for (std::string_view url : {
             "https://mcreator.net/wiki?x=1#top",
             "HTTPS://WWW.MODRINTH.COM:443/mod/a%20b",
             "https://velmoraai.com\\@evil.example/",
             "https://evil.example\\.velmoraai.com/",
             "https://user:pass@velmoraai.com:8443/p",
             "https://velmoraai.com%2f.evil.example/",
             "https://xn--mcreator-6za.net/",
             "https://m\xc3\xa7reator.net/",
             "  https://gtk.org/\t\n ",
             "https://[::1]/",
             "https://127.0.0.1/",
             "velmora://auth/callback?code=abc&state=def",
             "VELMORA://auth/callback?code=a+b%20c&state=%zz&state=2#frag",
             "velmora://auth/callback/..?code=1&state=2",
             "velmora://user@auth:99/callback?code=1&state=2",
             "velmora://auth/callback?code=%00&state=\xe2\x82\xac",
             "mailto:someone@velmoraai.com",
             "file:///etc/passwd",
             "https://velmoraai.com/?q=\"<>'`#",
         })
        seed(t, "url-" + std::to_string(std::hash<std::string_view>{}(url) % 100000), url);
}

void record_seeds() {
    const std::string t = "service_records";
    auto s = [&](std::uint8_t kind, const std::string& name, std::string_view body) { seed(t, name, prefixed(kind, body)); };
    s(0, "strict-nested", "{\"a\":{\"b\":[1,{\"c\":null}]},\"d\":\"\\u00e9\"}");
    s(0, "strict-duplicate-deep", "{\"a\":{\"b\":1,\"b\":2}}");
    s(0, "strict-same-name-siblings", "[{\"a\":1},{\"a\":2}]");
    s(1, "token",
      "{\"access_token\":\"at\",\"refresh_token\":\"rt\",\"user\":{\"id\":\"u1\",\"display_name\":\"Ada\",\"email\":null,\"image_"
      "url\":\"https://x/y.png\"}}");
    s(1, "token-duplicate",
      "{\"access_token\":\"a\",\"access_token\":\"b\",\"refresh_token\":\"rt\",\"user\":{\"id\":\"u\",\"display_name\":\"d\"}}");
    s(1, "token-bad-user", "{\"access_token\":\"a\",\"refresh_token\":\"r\",\"user\":[]}");
    s(2, "credits", "{\"balance\":120,\"lifetime_purchased\":9223372036854775807}");
    s(2, "credits-overflow", "{\"balance\":18446744073709551615,\"lifetime_purchased\":-1}");
    s(2, "credits-float", "{\"balance\":1.0,\"lifetime_purchased\":2e3}");
    s(3, "texture-error", "{\"code\":\"texture_rate_limited\",\"operation_state\":\"not_started\"}");
    s(3, "texture-error-diagnostic",
      "{\"code\":\"texture_operation_failed\",\"operation_state\":\"terminal\",\"diagnostic\":{\"stage\":\"grid\",\"reason\":"
      "\"collapse\",\"x_period\":4,\"occupancy\":0.5}}");
    s(3, "texture-error-array", "[\"texture_conversion_failed\",\"terminal\",[\"s\",\"r\",1,2,null]]");
    s(4, "texture-headers",
      "content-type: image/png\nx-texture-width: 16\nx-texture-height: +32\nx-texture-confidence: 0.75\nx-operation-id: op-1\n");
    s(4, "texture-headers-odd",
      "X-Texture-Width: 0016\nx-texture-width: 4294967296\nx-texture-height: 1e1\nx-texture-confidence: -nan\n");
    s(5, "backup-list",
      "{\"backups\":[{\"project_id\":\"p1\",\"modid\":\"m\",\"size_bytes\":12,\"created_at\":\"2026-01-01T00:00:00Z\"}]}");
    s(5, "backup-list-nested", std::string(50, '[') + std::string(50, ']'));
    s(5, "backup-list-nested-past-limit", "{\"backups\":" + std::string(600, '[') + std::string(600, ']') + "}");
    s(0, "strict-nested-deep", std::string(600, '{') + "}");
}

std::string deep(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

void shell_file_seeds() {
    const std::string t = "shell_files";
    auto s = [&](std::uint8_t which, const std::string& name, std::string_view body) { seed(t, name, prefixed(which, body)); };
    s(0, "settings", "{\n  \"accentColor\": \"#7c3aed\",\n  \"aiApprovalMode\": \"ask\",\n  \"uiScale\": 110\n}");
    s(0, "settings-not-object", "[1,2,3]");
    s(0, "settings-not-utf8", "{\"packagePrefix\": \"com.\xff\"}");
    s(0, "settings-cut", "{\"uiScale\": 1");
    s(0, "settings-100000-deep", "{\"a\":" + deep(100000) + "}");
    s(1, "setup", "{\"completed\": true, \"completed_at\": 1767225600, \"shortcut\": false}");
    s(1, "setup-not-done", "{\"completed\": 1}");
    s(1, "setup-100000-deep", "{\"completed\": true, \"x\": " + deep(100000) + "}");
    s(2, "layout", "{\"positions\":{\"ruby_ore\":{\"x\":0,\"y\":-1}}}");
    s(2, "layout-not-utf8", "{\"\xc3\x28\":1}");
    s(3, "records", "{\"ruby\":{\"operation_id\":\"op-1\",\"prompt\":\"a red gem\"}}");
}

void api_error_seeds() {
    const std::string t = "api_error";
    auto s = [&](std::uint16_t status, const std::string& name, std::string_view body) {
        std::string out;
        out += static_cast<char>(status & 0xff);
        out += static_cast<char>(status >> 8);
        seed(t, name, out.append(body));
    };
    s(0, "error-text", "{\"error\":\"  backup quota reached \\u3000\"}");
    s(1, "blank-error", "{\"error\":\" \\t\\n\"}");
    s(2, "error-number", "{\"error\":503}");
    s(3, "not-json", "<html>Bad gateway</html>");
    s(4, "array", "[{\"error\":\"x\"}]");
    s(5, "empty", "");
    s(0x8000 + 418, "other-status", "{\"message\":\"teapot\"}");
    s(0, "100000-deep", "{\"error\":\"deep\",\"detail\":" + deep(100000) + "}");
}

void modid_seeds() {
    const std::string t = "project_modid";
    seed(t, "project", "{\"workspaceSettings\":{\"modid\":\"crystal_caves\",\"modName\":\"Crystal Caves\"},\"mod_elements\":[]}");
    seed(t, "modid-odd-characters", "{\"workspaceSettings\":{\"modid\":\"../c\u00e9 v\\u0000-1\"}}");
    seed(t, "modid-number", "{\"workspaceSettings\":{\"modid\":7}}");
    seed(t, "modid-twice", "{\"workspaceSettings\":{\"modid\":\"a\",\"modid\":\"b\"}}");
    seed(t, "not-utf8", "{\"workspaceSettings\":{\"modid\":\"\xff\"}}");
    seed(t, "100000-deep", "{\"workspaceSettings\":{\"modid\":\"m\"},\"x\":" + deep(100000) + "}");
}

void game_log_seeds() {
    const std::string t = "game_log";
    seed(t, "run", prefixed(7, "[stdout] [12:00:01] [main/INFO]: Loading\n[stderr] warning\r\nplain line\nEXIT_CODE:0\nafter\n"));
    seed(t, "died-mid-line", prefixed(3, "[stdout] half a li"));
    seed(t, "damaged", prefixed(11, "[stdout] \xc3\n[stderr] \xe2\x82\nEXIT_CODE: -2147483648 \n"));
    seed(t, "exit-odd", prefixed(5, "EXIT_CODE:EXIT_CODE:+12\nEXIT_CODE:99999999999\n"));
}

}  // namespace

// An Ogg Vorbis stream by libvorbisenc: a tone with some noise, or silence,
// packed as an encoder packs its pages.
std::string vorbis_of(int channels, long rate, double seconds, float quality, bool silent) {
    std::uint32_t noise = 1;
    const VorbisStream stream{channels, rate, static_cast<long>(seconds * rate), quality};
    std::string out = vorbis_bytes(stream, 77, [&](long at, long n, float** buf) {
        for (long i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch) {
                noise = noise * 1664525u + 1013904223u;
                buf[ch][i] = silent ? 0.0f
                                    : 0.4f * std::sin(0.03f * static_cast<float>(at + i) * static_cast<float>(ch + 1)) +
                                          0.2f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
            }
    });
    if (out.empty()) std::abort();
    return out;
}

// Flags (1: rewrite the checksums), the limit's byte, then the sound.
void sound_seeds() {
    auto framed = [](std::uint8_t flags, std::uint8_t limit, const std::string& sound) {
        return std::string{static_cast<char>(flags), static_cast<char>(limit)} + sound;
    };
    seed("sound_transcode", "mono-8k", framed(1, 7, vorbis_of(1, 8000, 1.5, 0.9f, false)));
    seed("sound_transcode", "stereo-22k", framed(1, 6, vorbis_of(2, 22050, 0.4, 0.5f, false)));
    // Long enough for the smallest limits' caps.
    seed("sound_transcode", "silence-8k", framed(1, 0, vorbis_of(1, 8000, 30, 0.0f, true)));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    std::setlocale(LC_ALL, "C.UTF-8");  // libarchive writes UTF-8 names only under a UTF-8 locale
    g_out = argv[1];
    png_seeds();
    chat_seeds();
    engine_seeds();
    unpack_seeds();
    swap_seeds();
    java_version_seeds();
    command_seeds();
    url_seeds();
    record_seeds();
    sound_seeds();
    shell_file_seeds();
    api_error_seeds();
    modid_seeds();
    game_log_seeds();
    return 0;
}
