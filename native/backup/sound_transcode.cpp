#include "native/backup/sound_transcode.hpp"

#include <ogg/ogg.h>
#include <openssl/rand.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora {
namespace {

struct MemorySource {
    std::span<const char> data;
    std::size_t pos = 0;
};

std::size_t mem_read(void* dst, std::size_t size, std::size_t count, void* source) {
    auto* s = static_cast<MemorySource*>(source);
    std::size_t want = size * count;
    std::size_t n = std::min(want, s->data.size() - s->pos);
    // An empty sound has no data pointer at all, and memcpy takes none.
    if (n > 0) std::memcpy(dst, s->data.data() + s->pos, n);
    s->pos += n;
    return size ? n / size : 0;
}

int mem_seek(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<MemorySource*>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(s->pos)
                                            : static_cast<ogg_int64_t>(s->data.size());
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(s->data.size())) return -1;
    s->pos = static_cast<std::size_t>(to);
    return 0;
}

long mem_tell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

std::size_t file_read(void* dst, std::size_t size, std::size_t count, void* source) {
    return std::fread(dst, size, count, static_cast<std::FILE*>(source));
}
int file_seek(void* source, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<std::FILE*>(source), static_cast<off_t>(offset), whence);
}
long file_tell(void* source) { return static_cast<long>(ftello(static_cast<std::FILE*>(source))); }

// An open stream, closed with its owner.
class Sound {
public:
    Sound(void* source, ov_callbacks callbacks) { open_ = ov_open_callbacks(source, &vf_, nullptr, 0, callbacks) == 0; }
    ~Sound() {
        if (open_) ov_clear(&vf_);
    }
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // The first stream's layout, when it is one the encoder takes.
    const vorbis_info* info() {
        if (!open_) return nullptr;
        vorbis_info* info = ov_info(&vf_, 0);
        if (!info || info->channels < 1 || info->channels > 8) return nullptr;
        return info;
    }
    OggVorbis_File* file() { return &vf_; }

private:
    OggVorbis_File vf_;
    bool open_ = false;
};

// The encoder's settings for a sound of this layout, before any packet.
bool set_up_encoder(vorbis_info& vi, int channels, long rate) {
    if (vorbis_encode_setup_vbr(&vi, channels, rate, 0.0f) != 0) return false;
    return vorbis_encode_setup_init(&vi) == 0;
}

// The encoder's longest step from one packet to the next, in frames.
std::int64_t frames_per_page_at_most(const vorbis_info& vi) {
    return std::max(1, vorbis_info_blocksize(const_cast<vorbis_info*>(&vi), 1) / 2);
}

std::uint64_t archive_floor(std::int64_t frames, std::int64_t frames_per_page) {
    return static_cast<std::uint64_t>(frames / frames_per_page) * kReencodedPageFloorBytes;
}

// The longest sound whose floor stays within `limit`, for the error text.
std::string longest_that_fits(std::uint64_t limit, std::int64_t frames_per_page, long rate) {
    const double pages = static_cast<double>(limit / kReencodedPageFloorBytes + 1);
    const auto seconds = static_cast<std::uint64_t>(pages * static_cast<double>(frames_per_page) / static_cast<double>(rate));
    std::string text;
    if (seconds >= 3600) text = std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
    else if (seconds >= 60) text = std::to_string(seconds / 60) + " min";
    else text = std::to_string(seconds) + " s";
    return "more than " + text + " of audio";
}

std::optional<SoundFloor> floor_of(Sound& sound) {
    const vorbis_info* info = sound.info();
    if (!info) return std::nullopt;
    const ogg_int64_t frames = ov_pcm_total(sound.file(), 0);
    if (frames <= 0) return std::nullopt;
    vorbis_info vi;
    vorbis_info_init(&vi);
    std::optional<SoundFloor> out;
    if (set_up_encoder(vi, info->channels, info->rate)) {
        const std::int64_t per_page = frames_per_page_at_most(vi);
        out = SoundFloor{frames, info->rate, archive_floor(frames, per_page),
                         static_cast<std::uint64_t>(frames / per_page) * kReencodedPageLeastBytes};
    }
    vorbis_info_clear(&vi);
    return out;
}

class Encoder {
public:
    Encoder() {
        vorbis_info_init(&vi_);
        vorbis_comment_init(&vc_);
    }
    ~Encoder() {
        if (stream_ready_) ogg_stream_clear(&os_);
        if (block_ready_) vorbis_block_clear(&vb_);
        if (dsp_ready_) vorbis_dsp_clear(&vd_);
        vorbis_comment_clear(&vc_);
        vorbis_info_clear(&vi_);
    }

    // `give_up_at`: the size at which the new stream can no longer be the
    // smaller one.
    Result<std::optional<std::string>> run(OggVorbis_File* vf, int channels, long rate, std::uint64_t archive_limit,
                                           std::size_t give_up_at) {
        if (!set_up_encoder(vi_, channels, rate)) return std::nullopt;
        const std::int64_t frames_per_page = frames_per_page_at_most(vi_);
        // By its declared length, a sound whose re-encoding cannot be the
        // smaller (long silence in a small file) is left alone, and one whose
        // re-encoding cannot fit in any archive is refused, both before any
        // work; the count below catches a declaration that lies.
        if (ogg_int64_t declared = ov_pcm_total(vf, 0); declared > 0) {
            if (static_cast<std::uint64_t>(declared / frames_per_page) * kReencodedPageLeastBytes >= give_up_at)
                return std::nullopt;
            if (archive_floor(declared, frames_per_page) > archive_limit)
                return fail_text(longest_that_fits(archive_limit, frames_per_page, rate));
        }

        // Quality mode leaves the header's bitrate fields at -1 and an
        // estimate; the stream declares the nominal rate and no bounds.
        vi_.bitrate_nominal = kTranscodeNominalBitrate;
        vi_.bitrate_upper = 0;
        vi_.bitrate_lower = 0;
        if (vorbis_analysis_init(&vd_, &vi_) != 0) return std::nullopt;
        dsp_ready_ = true;
        if (vorbis_block_init(&vd_, &vb_) != 0) return std::nullopt;
        block_ready_ = true;

        std::uint32_t serial = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1) return std::nullopt;
        if (ogg_stream_init(&os_, static_cast<int>(serial)) != 0) return std::nullopt;
        stream_ready_ = true;

        // Never more than the input: past that size the result is dropped.
        out_.reserve(give_up_at);
        ogg_packet header, comment, setup;
        if (vorbis_analysis_headerout(&vd_, &vc_, &header, &comment, &setup) != 0) return std::nullopt;
        for (ogg_packet* p : {&header, &comment, &setup})
            if (!write_packet(*p)) return std::nullopt;

        // The decoder's 16-bit samples, as s / 32768, go to the encoder in
        // blocks of kChunk frames.
        constexpr int kChunk = 4096;
        std::vector<char> pcm(static_cast<std::size_t>(kChunk) * channels * 2);
        std::int64_t decoded = 0;
        for (bool more = true; more;) {
            float** buffer = vorbis_analysis_buffer(&vd_, kChunk);
            int filled = 0;
            while (filled < kChunk) {
                int section = 0;
                long got = ov_read(vf, pcm.data(), (kChunk - filled) * channels * 2, 0, 2, 1, &section);
                if (got < 0) return std::nullopt;
                // A chained file may change its layout in a later link; the
                // backup keeps the first stream only.
                if (got == 0 || section != 0) {
                    more = false;
                    break;
                }
                const int frames = static_cast<int>(got / (2 * channels));
                for (int f = 0; f < frames; ++f)
                    for (int c = 0; c < channels; ++c) {
                        const std::size_t at = (static_cast<std::size_t>(f) * channels + c) * 2;
                        auto lo = static_cast<unsigned char>(pcm[at]);
                        auto hi = static_cast<unsigned char>(pcm[at + 1]);
                        auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
                        buffer[c][filled + f] = static_cast<float>(s) / 32768.0f;
                    }
                filled += frames;
            }
            decoded += filled;
            if (archive_floor(decoded, frames_per_page) > archive_limit)
                return fail_text(longest_that_fits(archive_limit, frames_per_page, rate));
            if (filled == 0) break;
            if (vorbis_analysis_wrote(&vd_, filled) != 0) return std::nullopt;
            if (!drain()) return std::nullopt;
            if (out_.size() >= give_up_at) return std::nullopt;
        }
        if (decoded == 0) return std::nullopt;
        if (vorbis_analysis_wrote(&vd_, 0) != 0) return std::nullopt;
        if (!drain()) return std::nullopt;
        // The encoder ran dry because the input ended: the last packet must
        // have closed the stream.
        if (!ended_) return std::nullopt;
        if (out_.size() >= give_up_at) return std::nullopt;
        return std::optional<std::string>(std::move(out_));
    }

private:
    bool drain() {
        for (;;) {
            int r = vorbis_analysis_blockout(&vd_, &vb_);
            if (r == 0) return true;
            if (r < 0) return false;
            if (vorbis_analysis(&vb_, nullptr) != 0) return false;
            if (vorbis_bitrate_addblock(&vb_) != 0) return false;
            ogg_packet packet;
            int f;
            while ((f = vorbis_bitrate_flushpacket(&vd_, &packet)) == 1)
                if (!write_packet(packet)) return false;
            if (f < 0) return false;
        }
    }

    // Every packet on a page of its own, carrying the packet's granule.
    bool write_packet(ogg_packet& packet) {
        if (packet.granulepos < 0) packet.granulepos = 0;
        if (ogg_stream_packetin(&os_, &packet) != 0) return false;
        ogg_page page;
        while (ogg_stream_flush(&os_, &page) != 0) {
            out_.append(reinterpret_cast<const char*>(page.header), page.header_len);
            out_.append(reinterpret_cast<const char*>(page.body), page.body_len);
            if (ogg_page_eos(&page)) ended_ = true;
        }
        return ogg_stream_check(&os_) == 0;
    }

    vorbis_info vi_;
    vorbis_comment vc_;
    vorbis_dsp_state vd_;
    vorbis_block vb_;
    ogg_stream_state os_;
    bool dsp_ready_ = false, block_ready_ = false, stream_ready_ = false, ended_ = false;
    std::string out_;
};

}  // namespace

std::optional<SoundFloor> reencoded_sound_floor(std::span<const char> data) {
    MemorySource source{data};
    Sound sound(&source, ov_callbacks{mem_read, mem_seek, nullptr, mem_tell});
    return floor_of(sound);
}

std::optional<SoundFloor> reencoded_sound_floor(std::FILE* file) {
    Sound sound(file, ov_callbacks{file_read, file_seek, nullptr, file_tell});
    return floor_of(sound);
}

Result<std::optional<std::string>> transcode_sounds_for_backup(std::span<const char> data, std::uint64_t archive_limit) {
    MemorySource source{data};
    Sound sound(&source, ov_callbacks{mem_read, mem_seek, nullptr, mem_tell});
    const vorbis_info* info = sound.info();
    if (!info) return std::nullopt;
    // Mono stays mono: doubling it into stereo changes how the game
    // positions the sound, and costs bits for nothing.
    return Encoder().run(sound.file(), info->channels, info->rate, archive_limit, data.size());
}

}  // namespace velmora
