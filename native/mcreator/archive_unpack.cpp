#include "native/mcreator/archive_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

#include "native/platform/file_access.hpp"

namespace velmora {
namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

std::string archive_text(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown archive error";
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

constexpr const char* kZipCutShort = "the zip archive is incomplete (its central directory is missing)";

// A file that begins with a zip entry but has no zip end record in its last
// 64 KiB and 22 bytes (where the record must stand): a zip whose end was cut
// off.
bool zip_without_end(const fs::path& file) {
    auto reader = platform::FileReader::open(file);
    if (!reader) return false;
    const auto size = reader->size();
    std::string tail;
    bool zip_start = size && reader->read_at(0, 4) == "PK\x03\x04";
    if (zip_start) {
        const std::uint64_t want = std::min<std::uint64_t>(*size, 65'535 + 22);
        tail = reader->read_at(*size - want, static_cast<std::size_t>(want));
        if (tail.size() != want) tail.clear();
    }
    return zip_start && tail.find("PK\x05\x06") == std::string::npos;
}

std::optional<UnpackError> write_file(archive* a, const fs::path& target, bool executable, std::uint64_t& total,
                                      const UnpackLimits& limits) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return UnpackError{UnpackError::Kind::Io, ec.message()};
    // A folder (or link) of the same name from an earlier install gives way.
    if (fs::is_symlink(target, ec) || fs::is_directory(target, ec)) fs::remove_all(target, ec);
    auto out = platform::FileWriter::create(target, executable ? 0755 : 0644);
    if (!out) return UnpackError{UnpackError::Kind::Io, out.error()};
    std::vector<char> buffer(8192);
    std::optional<UnpackError> failure;
    for (;;) {
        la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
        if (n < 0) {
            failure = UnpackError{UnpackError::Kind::Entry, archive_text(a)};
            break;
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > limits.max_bytes) {
            failure = UnpackError{UnpackError::Kind::Entry,
                                  "archive unpacks to more than " + std::to_string(limits.max_bytes) + " bytes"};
            break;
        }
        if (auto written = out->write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !written) {
            failure = UnpackError{UnpackError::Kind::Io, written.error()};
            break;
        }
    }
    // An existing file keeps its old mode through O_TRUNC; set the one wanted.
    if (!failure)
        if (auto moded = out->set_mode(executable ? 0755 : 0644); !moded)
            failure = UnpackError{UnpackError::Kind::Io, moded.error()};
    if (auto closed = out->close(); !closed && !failure) failure = UnpackError{UnpackError::Kind::Io, closed.error()};
    return failure;
}

}  // namespace

std::optional<fs::path> enclosed_name(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (is_separator(name[0])) return std::nullopt;  // a root, or "\\srv\share"
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::nullopt;  // a drive
    fs::path out;
    int depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return std::nullopt;
            out = out.parent_path();
        } else if (!part.empty() && part != ".") {
            ++depth;
            out /= std::string(part);
        }
        start = end + 1;
    }
    return out;
}

std::optional<UnpackError> unpack_archive(const fs::path& archive_path, const fs::path& dest, const UnpackLimits& limits,
                                          UnpackReport* report) {
    std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
    if (!a) return UnpackError{UnpackError::Kind::Invalid, "cannot create an archive reader"};
    // The zip reader that starts from the central directory at the end: a
    // download cut short at an entry boundary has none, and is refused,
    // where the streaming reader would unpack the entries before the cut as
    // if they were all.
    archive_read_support_format_zip_seekable(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    archive_read_support_filter_all(a.get());
    // Names are taken as UTF-8 whatever the process locale.
    archive_read_set_options(a.get(), "hdrcharset=UTF-8");
    if (archive_read_open_filename(a.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        if (zip_without_end(archive_path)) return UnpackError{UnpackError::Kind::Invalid, kZipCutShort};
        return UnpackError{UnpackError::Kind::Invalid, archive_text(a.get())};
    }

    UnpackReport counts;
    std::uint64_t seen = 0;
    for (bool first = true;; first = false) {
        archive_entry* entry = nullptr;
        int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) {
            if (first && zip_without_end(archive_path)) return UnpackError{UnpackError::Kind::Invalid, kZipCutShort};
            return UnpackError{first ? UnpackError::Kind::Invalid : UnpackError::Kind::Entry, archive_text(a.get())};
        }
        if (++seen > limits.max_entries)
            return UnpackError{UnpackError::Kind::Entry,
                               "archive holds more than " + std::to_string(limits.max_entries) + " entries"};
        const char* raw = archive_entry_pathname_utf8(entry);
        if (!raw) raw = archive_entry_pathname(entry);
        std::string name = raw ? raw : "";
        auto relative = raw ? enclosed_name(name) : std::nullopt;
        if (!relative) {
            ++counts.skipped;
            continue;
        }
        fs::path target = dest / *relative;
        bool folder = (!name.empty() && is_separator(name.back())) || archive_entry_filetype(entry) == AE_IFDIR;
        // "." or "a/.." names the folder itself: as a file it would replace
        // the folder and everything unpacked so far.
        if (relative->empty() && !folder) {
            ++counts.skipped;
            continue;
        }
        std::error_code ec;
        if (folder) {
            fs::create_directories(target, ec);
            if (ec) return UnpackError{UnpackError::Kind::Io, ec.message()};
            ++counts.entries;
            continue;
        }
        if (archive_entry_filetype(entry) != AE_IFREG) {
            ++counts.skipped;  // links, devices: never written
            continue;
        }
        bool executable = (archive_entry_perm(entry) & 0111) != 0;
        if (auto failure = write_file(a.get(), target, executable, counts.bytes, limits)) return failure;
        ++counts.entries;
    }
    if (report) *report = counts;
    return std::nullopt;
}

}  // namespace velmora
