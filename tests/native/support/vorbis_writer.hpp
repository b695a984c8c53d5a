// Ogg Vorbis streams made with libvorbisenc the way an encoder makes them,
// for the tests, the fuzz seeds and the benches: the caller gives the samples
// block by block and takes the packets, or the pages they are packed into.
// Header-only, since the three trees that use it build apart.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <string>

namespace velmora::testing {

struct VorbisStream {
    int channels = 2;
    long rate = 44100;
    long frames = 0;              // samples per channel
    float quality = 0.4f;         // libvorbisenc's VBR quality, -0.1 to 1
    const char* title = nullptr;  // a TITLE comment, when given
};

inline constexpr long kVorbisBlockFrames = 1024;

// fill(at, n, buffers) writes frames [at, at + n) into buffers[channel][0..n).
// headers(info, identification, comment, setup) takes the three header
// packets; packet(p) each audio packet in order. False when libvorbisenc
// refuses the settings.
template <class Fill, class Headers, class Packet>
bool encode_vorbis(const VorbisStream& s, Fill&& fill, Headers&& headers, Packet&& packet) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, s.channels, s.rate, s.quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    if (s.title) vorbis_comment_add_tag(&vc, "TITLE", s.title);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_packet id, comment, setup;
    vorbis_analysis_headerout(&vd, &vc, &id, &comment, &setup);
    headers(vi, id, comment, setup);
    for (long at = 0;; at += kVorbisBlockFrames) {
        const long n = std::min(kVorbisBlockFrames, s.frames - at);
        if (n > 0) fill(at, n, vorbis_analysis_buffer(&vd, static_cast<int>(n)));
        // A write of no samples ends the stream.
        vorbis_analysis_wrote(&vd, static_cast<int>(std::max<long>(n, 0)));
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet p;
            while (vorbis_bitrate_flushpacket(&vd, &p)) packet(p);
        }
        if (n <= 0) break;
    }
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

// The same stream packed into pages with the given serial number: the headers
// on pages of their own, the audio paged as the stream fills. page(bytes, n)
// takes each page's header and then its body.
template <class Fill, class Page>
bool write_vorbis(const VorbisStream& s, int serial, Fill&& fill, Page&& page) {
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    auto pages = [&](bool flush) {
        ogg_page pg;
        while (flush ? ogg_stream_flush(&os, &pg) : ogg_stream_pageout(&os, &pg)) {
            page(reinterpret_cast<const char*>(pg.header), static_cast<std::size_t>(pg.header_len));
            page(reinterpret_cast<const char*>(pg.body), static_cast<std::size_t>(pg.body_len));
        }
    };
    const bool made = encode_vorbis(
        s, fill,
        [&](vorbis_info&, ogg_packet& id, ogg_packet& comment, ogg_packet& setup) {
            for (ogg_packet* p : {&id, &comment, &setup}) ogg_stream_packetin(&os, p);
            pages(true);
        },
        [&](ogg_packet& p) {
            ogg_stream_packetin(&os, &p);
            pages(false);
        });
    if (made) pages(true);
    ogg_stream_clear(&os);
    return made;
}

template <class Fill>
std::string vorbis_bytes(const VorbisStream& s, int serial, Fill&& fill) {
    std::string out;
    if (!write_vorbis(s, serial, fill, [&](const char* bytes, std::size_t n) { out.append(bytes, n); })) return {};
    return out;
}

}  // namespace velmora::testing
