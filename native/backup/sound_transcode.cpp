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
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(s->pos)
                                                                   : static_cast<ogg_int64_t>(s->data.size());
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(s->data.size())) return -1;
    s->pos = static_cast<std::size_t>(to);
    return 0;
}

long mem_tell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

struct Decoded {
    int channels = 0;
    long rate = 0;
    std::vector<float> samples;  // interleaved
};

std::optional<Decoded> decode(std::span<const char> data) {
    MemorySource source{data};
    OggVorbis_File vf;
    ov_callbacks callbacks{mem_read, mem_seek, nullptr, mem_tell};
    if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return std::nullopt;
    struct Closer {
        OggVorbis_File* vf;
        ~Closer() { ov_clear(vf); }
    } closer{&vf};

    vorbis_info* info = ov_info(&vf, 0);
    if (!info || info->channels < 1 || info->channels > 8) return std::nullopt;
    Decoded out{info->channels, info->rate, {}};

    char pcm[16384];
    for (;;) {
        int section = 0;
        long got = ov_read(&vf, pcm, sizeof pcm, 0, 2, 1, &section);
        if (got == 0) break;
        if (got < 0) return std::nullopt;
        // A chained file may change its layout in a later link; the backup
        // keeps the first stream only.
        if (section != 0) break;
        const std::size_t count = static_cast<std::size_t>(got) / 2;
        const std::size_t at = out.samples.size();
        out.samples.resize(at + count);
        for (std::size_t i = 0; i < count; ++i) {
            auto lo = static_cast<unsigned char>(pcm[2 * i]);
            auto hi = static_cast<unsigned char>(pcm[2 * i + 1]);
            auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
            out.samples[at + i] = static_cast<float>(s) / 32768.0f;
        }
    }
    if (out.samples.empty()) return std::nullopt;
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

    std::optional<std::string> run(const Decoded& sound) {
        if (vorbis_encode_setup_vbr(&vi_, sound.channels, sound.rate, 0.0f) != 0) return std::nullopt;
        if (vorbis_encode_setup_init(&vi_) != 0) return std::nullopt;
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

        ogg_packet header, comment, setup;
        if (vorbis_analysis_headerout(&vd_, &vc_, &header, &comment, &setup) != 0) return std::nullopt;
        for (ogg_packet* p : {&header, &comment, &setup})
            if (!write_packet(*p)) return std::nullopt;

        const int channels = sound.channels;
        const std::size_t frames = sound.samples.size() / channels;
        constexpr std::size_t kChunk = 4096;
        for (std::size_t at = 0; at < frames; at += kChunk) {
            const std::size_t n = std::min(kChunk, frames - at);
            float** buffer = vorbis_analysis_buffer(&vd_, static_cast<int>(n));
            const float* src = sound.samples.data() + at * channels;
            for (std::size_t f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c) buffer[c][f] = src[f * channels + c];
            if (vorbis_analysis_wrote(&vd_, static_cast<int>(n)) != 0) return std::nullopt;
            if (!drain()) return std::nullopt;
        }
        if (vorbis_analysis_wrote(&vd_, 0) != 0) return std::nullopt;
        if (!drain()) return std::nullopt;
        // The encoder ran dry because the input ended: the last packet must
        // have closed the stream.
        if (!ended_) return std::nullopt;
        return std::move(out_);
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

std::optional<std::string> transcode_sounds_for_backup(std::span<const char> data) {
    auto sound = decode(data);
    if (!sound) return std::nullopt;
    // Mono stays mono: doubling it into stereo changes how the game
    // positions the sound, and costs bits for nothing.
    auto encoded = Encoder().run(*sound);
    if (!encoded || encoded->size() >= data.size()) return std::nullopt;
    return encoded;
}

}  // namespace velmora
