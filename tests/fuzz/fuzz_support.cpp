#include "tests/fuzz/fuzz_support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::fuzz {
namespace fs = std::filesystem;

// As the application does at start-up: libarchive and the host-name
// conversion read names as UTF-8 only under a UTF-8 locale.
[[maybe_unused]] const bool kLocaleSet = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

void broken(std::string_view property, std::string_view detail) {
    std::fprintf(stderr, "\n== broken property: %.*s\n", static_cast<int>(property.size()), property.data());
    if (!detail.empty())
        std::fprintf(stderr, "== %.*s\n", static_cast<int>(std::min<std::size_t>(detail.size(), 2000)), detail.data());
    std::abort();
}

std::vector<std::string_view> Chunker::cut(std::string_view text, std::size_t max_piece) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        std::uint32_t r = next();
        std::size_t size;
        switch (r % 4) {
            case 0: size = 1; break;
            case 1: size = 1 + (r >> 8) % 7; break;
            case 2: size = 1 + (r >> 8) % 512; break;
            default: size = 1 + (r >> 8) % max_piece; break;
        }
        size = std::min(size, text.size());
        pieces.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return pieces;
}

const fs::path& scratch() {
    static const fs::path root = [] {
        // libarchive needs a UTF-8 locale for names that are not ASCII.
        std::setlocale(LC_ALL, "C.UTF-8");
        std::string tmpl = (fs::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return fs::path(tmpl);
    }();
    return root;
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) broken("harness: a scratch file could not be written", path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string gzip(std::string_view bytes) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string write_archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries) {
    archive* a = archive_write_new();
    switch (format) {
        case ArchiveFormat::Zip: archive_write_set_format_zip(a); break;
        case ArchiveFormat::ZipStored:
            archive_write_set_format_zip(a);
            archive_write_set_options(a, "zip:compression=store");
            break;
        case ArchiveFormat::Tar: archive_write_set_format_pax_restricted(a); break;
        case ArchiveFormat::TarGz:
            archive_write_set_format_pax_restricted(a);
            archive_write_add_filter_gzip(a);
            break;
    }
    archive_write_set_bytes_in_last_block(a, 1);
    std::vector<char> buffer(4 << 20);
    std::size_t used = 0;
    if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) std::abort();
    const bool zip = format == ArchiveFormat::Zip || format == ArchiveFormat::ZipStored;
    for (const auto& e : entries) {
        if (zip && e.kind == ArchiveEntry::Kind::Hardlink) continue;  // zip has no hard links
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.c_str());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
            case ArchiveEntry::Kind::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
                break;
            case ArchiveEntry::Kind::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
            case ArchiveEntry::Kind::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink_utf8(entry, e.data.c_str());
                break;
            case ArchiveEntry::Kind::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink_utf8(entry, e.data.c_str());
                break;
        }
        archive_write_header(a, entry);
        if (e.kind == ArchiveEntry::Kind::File && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

}  // namespace velmora::fuzz
