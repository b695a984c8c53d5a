// Build-time generator of the embedded asset table. Writes:
//   OUT/embedded_assets.bin  every compressed stream back to back
//   OUT/embedded_assets.cpp  records, perfect hash, script hashes, window
//                            icon (RGBA) and the desktop page-interface script
//   OUT/bundles/              each page's bundled script and style sheet, as esbuild wrote them
// usage: asset_table_gen --src DIR --out DIR --icon ICO --page-script FILE [--esbuild PROGRAM]
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "native/config/asset_build.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A C++ string literal for any bytes.
std::string literal(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// The first image of a Windows icon file, stored as PNG, decoded to RGBA.
Rgba first_icon_image(const std::string& ico) {
    auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(ico[at])) | unsigned(std::uint8_t(ico[at + 1])) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (ico.size() < 22 || u16(0) != 0 || u16(2) != 1 || u16(4) == 0) throw std::runtime_error("not an icon file");
    std::size_t size = u32(6 + 8), offset = u32(6 + 12);
    if (offset + size > ico.size()) throw std::runtime_error("icon entry out of range");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, ico.data() + offset, size))
        throw std::runtime_error("first icon image is not a PNG");
    image.format = PNG_FORMAT_RGBA;
    Rgba out{int(image.width), int(image.height), std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        throw std::runtime_error(std::string("icon decode: ") + image.message);
    return out;
}

Result<void> run_esbuild(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return fail_text("cannot start " + args[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail_text(args[0] + " failed");
    return {};
}

// Where a bundle is written, fresh.
fs::path bundle_output(const fs::path& out_dir, const std::string& key) {
    const fs::path out = out_dir / "bundles" / key.substr(1);
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    fs::remove(out, ec);
    return out;
}

// A page's entry module and everything it imports as one script, so that
// the window fetches one script instead of waiting on rounds of imports.
Result<std::string> esbuild_bundle(const fs::path& esbuild, const fs::path& out_dir, const std::string& entry_key,
                                   const fs::path& file) {
    const fs::path out = bundle_output(out_dir, entry_key);
    // A classic script in strict mode, as module code is.
    VELMORA_TRY_VOID(run_esbuild({esbuild.string(), file.string(), "--bundle", "--format=iife", "--banner:js=\"use strict\";",
                                  "--log-level=warning", "--minify", "--outfile=" + out.string()}));
    return read_all(out);
}

// A page's style sheets as one, minified, through an entry sheet that
// imports each in turn.
Result<std::string> esbuild_styles(const fs::path& esbuild, const fs::path& out_dir, const std::string& bundle_key,
                                   const std::vector<fs::path>& files) {
    const fs::path out = bundle_output(out_dir, bundle_key);
    std::string entry;
    for (const fs::path& file : files) {
        std::string path = fs::absolute(file).string();
        if (path.find_first_of("\n\r") != std::string::npos) return fail_text("a line break in the name of " + path);
        std::string quoted;
        for (char c : path) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        entry += "@import \"" + quoted + "\";\n";
    }
    fs::path entry_file = out;
    entry_file += ".entry.css";
    {
        std::ofstream entry_out(entry_file, std::ios::binary | std::ios::trunc);
        entry_out << entry;
        if (!entry_out) return fail_text("cannot write " + entry_file.string());
    }
    VELMORA_TRY_VOID(run_esbuild(
        {esbuild.string(), entry_file.string(), "--bundle", "--log-level=warning", "--minify", "--outfile=" + out.string()}));
    return read_all(out);
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    fs::path src, out_dir, icon, page_script, esbuild;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--src") src = argv[i + 1];
        else if (flag == "--out") out_dir = argv[i + 1];
        else if (flag == "--icon") icon = argv[i + 1];
        else if (flag == "--page-script") page_script = argv[i + 1];
        else if (flag == "--esbuild") esbuild = argv[i + 1];
    }
    if (src.empty() || out_dir.empty() || icon.empty() || page_script.empty()) {
        std::cerr << "usage: asset_table_gen --src DIR --out DIR --icon ICO --page-script FILE [--esbuild PROGRAM]\n";
        return 2;
    }
    try {
        AssetBuildOptions options;
        options.brotli_quality = 9;
        if (!esbuild.empty())
            options.bundle_modules = [&](const std::string& entry, const fs::path& file) {
                return esbuild_bundle(esbuild, out_dir, entry, file);
            };
        if (!esbuild.empty())
            options.bundle_styles = [&](const std::string& bundle_key, const std::vector<fs::path>& files) {
                return esbuild_styles(esbuild, out_dir, bundle_key, files);
            };
        auto built = build_asset_table(src, options);
        if (!built) throw std::runtime_error(built.error());
        const BuiltAssetTable& table = *built;
        Rgba window_icon = first_icon_image(read_all(icon));
        std::string script = read_all(page_script);

        fs::create_directories(out_dir);
        const fs::path blob_path = fs::absolute(out_dir / "embedded_assets.bin");
        write_file(blob_path, std::string(table.blob.begin(), table.blob.end()));

        std::ostringstream cpp;
        cpp << "// Generated by asset_table_gen from the web root; do not edit.\n"
               "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
               "#include \"native/config/app_context.hpp\"\n#include \"native/config/asset_table.hpp\"\n\n";
        // The blob goes in through the assembler: megabytes of bytes as a C++
        // array literal would cost the compiler far more than .incbin does.
        cpp << "__asm__(\".section .rodata\\n.balign 16\\n.type velmora_embedded_blob, @object\\n"
               "velmora_embedded_blob:\\n.incbin \\\""
            << blob_path.string() << "\\\"\\n.byte 0\\n.previous\\n\");\n"
            << "extern \"C\" const std::uint8_t velmora_embedded_blob[];\n\n"
            << "// blob bytes: "
            << std::hash<std::string_view>{}(
                   std::string_view(reinterpret_cast<const char*>(table.blob.data()), table.blob.size()))
            << "\n"
            << "namespace velmora {\nnamespace {\n\n";
        const auto& view = table.view();
        auto write_records = [&](const char* name, std::span<const AssetRecord> records) {
            cpp << "const AssetRecord " << name << "[] = {\n";
            for (const auto& r : records)
                cpp << "    {" << literal(r.key) << ", " << r.offset << "u, " << r.size << "u, " << r.original_size << "u},\n";
            if (records.empty()) cpp << "    {},\n";
            cpp << "};\n";
        };
        write_records("kRecords", view.records);
        write_records("kModulePages", view.module_pages);
        cpp << "const std::uint32_t kSeeds[] = {";
        for (auto s : view.seeds) cpp << s << "u,";
        cpp << (view.seeds.empty() ? "0" : "") << "};\nconst std::uint32_t kSlots[] = {";
        for (auto s : view.slots) cpp << s << "u,";
        cpp << (view.slots.empty() ? "0" : "") << "};\nconst std::string_view kScriptHashes[] = {\n";
        for (auto h : view.script_hashes) cpp << "    " << literal(h) << ",\n";
        cpp << (view.script_hashes.empty() ? "    {},\n" : "") << "};\n";
        for (std::size_t p = 0; p < table.pages.size(); ++p) {
            cpp << "const std::string_view kPage" << p << "Scripts[] = {";
            for (const auto& h : table.pages[p].scripts) cpp << literal(h) << ",";
            cpp << "{}};\nconst std::string_view kPage" << p << "Styles[] = {";
            for (const auto& h : table.pages[p].styles) cpp << literal(h) << ",";
            cpp << "{}};\n";
        }
        cpp << "const PageHashes kPages[] = {\n";
        for (std::size_t p = 0; p < table.pages.size(); ++p)
            cpp << "    {" << literal(table.pages[p].key) << ", std::span(kPage" << p << "Scripts, "
                << table.pages[p].scripts.size() << "), std::span(kPage" << p << "Styles, " << table.pages[p].styles.size()
                << ")},\n";
        if (table.pages.empty()) cpp << "    {},\n";
        cpp << "};\n\nconst std::uint8_t kIconPixels[] = {";
        for (std::size_t k = 0; k < window_icon.pixels.size(); ++k)
            cpp << (k % 32 ? "" : "\n    ") << int(window_icon.pixels[k]) << ",";
        cpp << "\n};\n\nconst char kPageInterfaceScript[] = " << literal(script) << ";\n\n}  // namespace\n\n";
        cpp << "const AssetTableView& embedded_asset_table() {\n"
               "    static const AssetTableView view{\n"
            << "        std::span(kRecords, " << view.records.size() << "),\n"
            << "        std::span(kSeeds, " << view.seeds.size() << "),\n"
            << "        std::span(kSlots, " << view.slots.size() << "),\n"
            << "        velmora_embedded_blob,\n"
            << "        std::span(kScriptHashes, " << view.script_hashes.size() << "),\n"
            << "        std::span(kPages, " << table.pages.size() << "),\n"
            << "        std::span(kModulePages, " << view.module_pages.size() << "),\n"
            << "    };\n    return view;\n}\n\n";
        cpp << "const WindowIcon& embedded_window_icon() {\n"
            << "    static const WindowIcon icon{" << window_icon.width << ", " << window_icon.height
            << ", std::span(kIconPixels)};\n    return icon;\n}\n\n";
        cpp << "std::string_view embedded_page_interface_script() {\n"
            << "    return std::string_view(kPageInterfaceScript, " << script.size() << ");\n}\n\n";
        cpp << "EmbeddedBundle embedded_bundle() {\n"
            << "    return {&embedded_asset_table(), embedded_window_icon(), embedded_page_interface_script()};\n}\n\n";
        cpp << "}  // namespace velmora\n";
        write_file(out_dir / "embedded_assets.cpp", cpp.str());
    } catch (const std::exception& e) {
        std::cerr << "asset_table_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
