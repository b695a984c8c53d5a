// libFuzzer target over the re-encoding of a backup's sounds, which decodes
// whatever a workspace holds under a name ending in ".ogg". A sound is either
// left alone, re-encoded into a smaller stream of the same layout and length,
// or refused as too long for an archive of the limit it was given; by the
// length the stream declares, one whose re-encoding cannot be the smaller is
// left alone, and otherwise one already too long is refused.
//
// Input: one byte of flags (bit 0: rewrite every page's checksum, so that
// mutations reach the decoder instead of stopping at libogg's check), one byte
// choosing the archive limit (256 bytes to 32 KiB, which keeps the cap, and so
// each run, short), then the sound.
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "native/backup/sound_transcode.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;

namespace {

void fix_checksums(std::vector<unsigned char>& ogg) {
    std::size_t at = 0;
    while (at + 27 <= ogg.size()) {
        if (std::memcmp(&ogg[at], "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const std::size_t segments = ogg[at + 26];
        if (at + 27 + segments > ogg.size()) break;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += ogg[at + 27 + i];
        const std::size_t header = 27 + segments;
        if (at + header + body > ogg.size()) break;
        ogg_page page{&ogg[at], static_cast<long>(header), &ogg[at + header], static_cast<long>(body)};
        ogg_page_checksum_set(&page);
        at += header + body;
    }
}

struct Memory {
    std::span<const char> data;
    std::size_t pos = 0;
};
std::size_t m_read(void* dst, std::size_t size, std::size_t count, void* src) {
    auto* m = static_cast<Memory*>(src);
    std::size_t n = std::min(size * count, m->data.size() - m->pos);
    if (n > 0) std::memcpy(dst, m->data.data() + m->pos, n);
    m->pos += n;
    return size ? n / size : 0;
}
int m_seek(void* src, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(src);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(m->pos) : ogg_int64_t(m->data.size());
    if (base + offset < 0 || base + offset > ogg_int64_t(m->data.size())) return -1;
    m->pos = std::size_t(base + offset);
    return 0;
}
long m_tell(void* src) { return long(static_cast<Memory*>(src)->pos); }

struct Decoded {
    bool ok = false;
    int channels = 0;
    long rate = 0;
    std::int64_t frames = 0;  // what the first stream decodes to
    std::int64_t declared = 0;
};

// The first stream read through, as the re-encoding reads it; stops once
// past `most` frames.
Decoded decode(std::span<const char> data, std::int64_t most) {
    Decoded out;
    Memory m{data};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, ov_callbacks{m_read, m_seek, nullptr, m_tell}) != 0) return out;
    if (vorbis_info* info = ov_info(&vf, 0)) {
        out.channels = info->channels;
        out.rate = info->rate;
        out.declared = ov_pcm_total(&vf, 0);
        char pcm[8192];
        out.ok = true;
        while (out.frames <= most) {
            int section = 0;
            long got = ov_read(&vf, pcm, sizeof pcm, 0, 2, 1, &section);
            if (got < 0) out.ok = false;
            if (got <= 0 || section != 0) break;
            out.frames += got / (2 * out.channels);
        }
    }
    ov_clear(&vf);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Bytes in(data, size);
    const bool fix = in.byte() & 1;
    const std::uint64_t limit = std::uint64_t(256) << (in.byte() % 8);
    std::string_view rest = in.rest();
    std::vector<unsigned char> bytes(rest.begin(), rest.end());
    if (fix) fix_checksums(bytes);
    const std::span<const char> sound(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    const auto floor = reencoded_sound_floor(sound);
    const auto result = transcode_sounds_for_backup(sound, limit);
    if (floor && floor->stream_bytes >= sound.size())
        require(result.has_value() && !result->has_value(), "a sound whose re-encoding cannot be the smaller is left alone");
    else if (floor && floor->archive_bytes > limit)
        require(!result.has_value(), "a sound declared too long for the archive is refused");
    if (!result) {
        require(result.error().starts_with("more than ") && result.error().ends_with(" of audio"),
                "a refusal says how much audio fits", result.error());
        return 0;
    }
    if (!result->has_value()) return 0;

    const std::string& out = **result;
    require(out.size() < sound.size(), "a re-encoding is kept only when smaller");
    // The input decoded within the cap, or it would have been refused: read
    // it through once more and compare.
    const Decoded original = decode(sound, std::int64_t(1) << 40);
    require(original.ok && original.frames > 0, "a re-encoded sound decoded without a failure");
    const Decoded again = decode(out, original.frames + 1);
    require(again.ok, "a re-encoding decodes");
    require(again.channels == original.channels && again.rate == original.rate, "a re-encoding keeps the channels and the rate");
    require(again.frames == original.frames && again.declared == original.frames,
            "a re-encoding holds and declares as many frames as the sound decoded to");
    auto floor_out = reencoded_sound_floor(out);
    require(floor_out && floor_out->archive_bytes <= limit, "a re-encoding is within the cap it was made under");
    return 0;
}
