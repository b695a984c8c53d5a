#pragma once
// Workspaces, sounds and tar streams made on the spot for the backup tests.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/native/support/files.hpp"

namespace velmora::testing {

void write_file(const std::filesystem::path& path, const std::string& content);

// A workspace: project file "demo.mcreator" (mod id `modid`), elements,
// textures, a sound, a licence notice, records and files a backup leaves out.
void make_workspace(const std::filesystem::path& root, const std::string& modid = "demo_mod");

// An Ogg Vorbis sound of noise and tones, encoded at a high quality so that
// re-encoding shrinks it.
std::string make_ogg(int channels, long rate, double seconds, float quality = 0.9f);

// A long sound made in a moment: one audio packet of a short encoding
// (silence, or noise at a high quality) repeated for `seconds`, on pages as an
// encoder fills them. `declared_seconds`, when given, is the length its last
// page claims instead of the true one.
std::string make_long_ogg(int channels, long rate, double seconds, bool silent, double declared_seconds = -1);

struct OggFacts {
    int channels = 0;
    long rate = 0;
    long bitrate_nominal = 0, bitrate_upper = 0, bitrate_lower = 0;
    std::int64_t frames = 0;
    std::vector<std::uint32_t> serials;  // every page's serial
    bool first_bos = false, last_eos = false;
    int user_comments = -1;
};
// What libvorbisfile and libogg read from a stream; channels 0 when unreadable.
OggFacts inspect_ogg(const std::string& data);

// Every file below `root` (links as "-> target"), relative path -> content.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

// Raw tar building for hostile archives: one 512-byte header.
struct RawMember {
    std::string name;
    char type = '0';
    std::string data;
    std::string linkname;
    bool gnu_magic = true;
};
std::string raw_tar(const std::vector<RawMember>& members, bool end_blocks = true);

}  // namespace velmora::testing
