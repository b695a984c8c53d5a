#pragma once
// Shrinking large Ogg Vorbis sounds for a backup: decode, encode again at
// quality 0, keep the result only when it is strictly smaller. Only the copy
// inside the archive changes, never the workspace's file.
//
// A sound is decoded and encoded a block at a time, so what it takes in memory
// does not grow with its length: a small file can hold hours of audio (a few
// hundred bytes a minute of silence), and a workspace's sounds come from
// anywhere.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "native/backup/backup_archive.hpp"
#include "native/common/result.hpp"

namespace velmora {

// Sounds shorter than this are packed as they are.
inline constexpr std::size_t kTranscodeMinBytes = 65536;
inline constexpr long kTranscodeNominalBitrate = 128000;

// The least a re-encoding adds to a compressed archive. Each of its packets
// goes on a page of its own, the encoder writes at least one packet per half
// long block of audio, and every page carries a four-byte checksum that no
// compressor can predict (the pages of one sound differ in their sequence
// numbers, two sounds in their random serials). Digital silence, the least the
// encoder ever writes, compresses to about ten bytes a page.
inline constexpr std::uint64_t kReencodedPageFloorBytes = 4;

// A page's header (27 bytes), one lacing value and a packet of one byte: the
// least a page of a re-encoding takes before compression.
inline constexpr std::uint64_t kReencodedPageLeastBytes = 29;

struct SoundFloor {
    std::int64_t frames = 0;  // as the stream declares them (its last granule)
    long rate = 0;
    std::uint64_t archive_bytes = 0;  // the least its re-encoding adds to an archive
    std::uint64_t stream_bytes = 0;   // the least the re-encoded stream takes
};

// The floor of a sound, from the length its stream declares; nothing when the
// data is not a sound the encoder takes (not Ogg Vorbis, no length, no
// channels or more than 8). Reads only the headers and the end of the stream.
std::optional<SoundFloor> reencoded_sound_floor(std::span<const char> data);
std::optional<SoundFloor> reencoded_sound_floor(std::FILE* file);

// The re-encoded stream, or nothing when the input is not an Ogg Vorbis sound
// the encoder can take (no samples, over 8 channels, damaged) or the result
// is not smaller. A sound too long for any re-encoding of it to fit in an
// archive of `archive_limit` bytes (by its declared length, or by what it
// decodes to when the declaration is false) is an error, the cause alone
// ("more than ... of audio"); the caller names the sound.
Result<std::optional<std::string>> transcode_sounds_for_backup(std::span<const char> data,
                                                               std::uint64_t archive_limit = kBackupArchiveLimit);

}  // namespace velmora
