/*
 * Makes the inputs for the backup tests and reads results back as plain values. Workspaces go to
 * disk through write_file, while sounds and tar streams are returned as byte strings. Both sound
 * makers take their encoding from the shared Vorbis writer; the long one then repeats a single
 * packet and does its own Ogg paging. inspect_ogg and snapshot turn a stream or a folder into
 * something a test can compare. Noise comes from constant seeds, so it repeats between runs.
 */
#include "tests/native/backup/backup_fixture.hpp"
#include "tests/native/support/vorbis_writer.hpp"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace velmora::testing {
namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Nine of these fourteen files belong in a backup. The other five are there to be left out:
// elements/notes.txt, elements-layout.json, game-output.log, build.gradle and
// .velmora_ai/other.json. Tests count on the nine.
void make_workspace(const fs::path& root, const std::string& modid) {
    write_file(root / "demo.mcreator",
               R"({"workspaceSettings":{"modid":")" + modid + R"(","modName":"Demo"},"mod_elements":[]})");
    write_file(root / "elements" / "Ruby.mod.json", R"({"_fv":1,"definition":{"name":"Ruby"}})");
    write_file(root / "elements" / "blocks" / "ore.mod.json", R"({"_fv":1,"definition":{"name":"Ore"}})");
    write_file(root / "elements" / "notes.txt", "not an element");
    const fs::path assets = root / "src" / "main" / "resources" / "assets" / modid;
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string(200, '\x07');
    write_file(assets / "textures" / "item" / "ruby.png", png);
    write_file(assets / "textures" / "block" / "ore.png", png + "ore");
    write_file(assets / "models" / "item" / "ruby.json", R"({"parent":"item/generated"})");
    write_file(assets / "lang" / "en_us.json", R"({"item.demo.ruby":"Ruby"})");
    write_file(root / ".velmora-licenses" / "ore.LICENSE.txt", "CC-BY 4.0\n");
    write_file(root / "ai-texture-records.json", R"([{"path":"textures/item/ruby.png"}])");
    write_file(root / "elements-layout.json", R"({"cards":[]})");
    write_file(root / "game-output.log", "log line\n");
    write_file(root / "build.gradle", "plugins {}\n");
    write_file(root / ".velmora_ai" / "other.json", "{}");
}

// A tone of amplitude 0.4 plus noise up to 0.3 peaks at 0.7, inside the range of -1 to 1. The tone
// uses at + i, the position in the whole sound, so it runs on smoothly from one buffer to the
// next.
std::string make_ogg(int channels, long rate, double seconds, float quality) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    const VorbisStream stream{channels, rate, static_cast<long>(seconds * rate), quality, "fixture"};
    return vorbis_bytes(stream, 1234, [&](long at, long n, float** buf) {
        for (long i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch) buf[ch][i] = 0.4f * std::sin(0.05f * (at + i) * (ch + 1)) + noise(rng);
    });
}

std::string make_long_ogg(int channels, long rate, double seconds, bool silent, double declared_seconds) {
    auto copy = [](const ogg_packet& p) { return std::string(reinterpret_cast<const char*>(p.packet), p.bytes); };
    std::string headers[3];
    std::vector<std::string> audio;
    std::vector<bool> long_block;
    long big = 0;
    const vorbis_info* info = nullptr;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // One second of sound is encoded; the rest is one packet repeated.
    const VorbisStream stream{channels, rate, rate, silent ? 0.0f : 0.9f};
    const bool made = encode_vorbis(
        stream,
        [&](long, long n, float** buf) {
            for (long i = 0; i < n; ++i)
                for (int ch = 0; ch < channels; ++ch) buf[ch][i] = silent ? 0.0f : noise(rng);
        },
        [&](vorbis_info& vi, ogg_packet& id, ogg_packet& comment, ogg_packet& setup) {
            info = &vi;
            big = vorbis_info_blocksize(&vi, 1);
            headers[0] = copy(id);
            headers[1] = copy(comment);
            headers[2] = copy(setup);
        },
        [&](ogg_packet& p) {
            audio.push_back(copy(p));
            long_block.push_back(vorbis_packet_blocksize(const_cast<vorbis_info*>(info), &p) == big);
        });
    if (!made) return {};
    // A long block between long blocks can follow itself for ever.
    std::string repeated;
    // Starts in the middle, away from the encoder's start-up, and at 1 or later so that i - 1
    // exists. A Vorbis window takes its shape from the neighbouring block sizes, so both
    // neighbours must be long too.
    for (std::size_t i = std::max<std::size_t>(audio.size() / 2, 1); i + 1 < audio.size() && repeated.empty(); ++i)
        if (long_block[i - 1] && long_block[i] && long_block[i + 1]) repeated = audio[i];

    std::string out;
    ogg_stream_state os;
    ogg_stream_init(&os, 4321);
    // With flush set, a part-filled page is forced out as well; without it libogg hands over a
    // page only when one is due.
    auto pages = [&](bool flush) {
        ogg_page page;
        while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
            out.append(reinterpret_cast<char*>(page.header), page.header_len);
            out.append(reinterpret_cast<char*>(page.body), page.body_len);
        }
    };
    ogg_int64_t number = 0;
    auto put = [&](const std::string& bytes, ogg_int64_t granule, bool last) {
        ogg_packet p{};
        p.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
        p.bytes = static_cast<long>(bytes.size());
        p.b_o_s = number == 0;
        p.e_o_s = last;
        p.granulepos = granule;
        p.packetno = number++;
        ogg_stream_packetin(&os, &p);
    };
    for (int i = 0; i < 3; ++i) put(headers[i], 0, false);
    // Vorbis audio has to begin on a fresh page, so the headers are flushed first.
    pages(true);
    // The first packet only primes the decoder; each one after it gives half
    // a long block.
    const ogg_int64_t step = big / 2;
    // The length rounds down to whole steps. With big = 2048 the step is 1024, and one second at
    // 44100 gives 43 + 1 = 44 packets, the last at granule 44032.
    const ogg_int64_t count = static_cast<ogg_int64_t>(seconds * rate) / step + 1;
    for (ogg_int64_t k = 0; k < count; ++k) {
        const bool last = k + 1 == count;
        ogg_int64_t granule = k * step;
        // Zero counts as a declared length. The number of audio packets stays the same; just the
        // final position changes.
        if (last && declared_seconds >= 0) granule = static_cast<ogg_int64_t>(declared_seconds * rate);
        put(repeated, granule, last);
        pages(false);
    }
    pages(true);
    ogg_stream_clear(&os);
    return out;
}

namespace {
struct Mem {
    const std::string* data;
    std::size_t pos = 0;
};
// Follows fread: copies no more than what is left and returns whole items of size a, so 0 marks
// the end.
std::size_t mread(void* p, std::size_t a, std::size_t b, void* src) {
    auto* m = static_cast<Mem*>(src);
    std::size_t n = std::min(a * b, m->data->size() - m->pos);
    std::memcpy(p, m->data->data() + m->pos, n);
    m->pos += n;
    return n / a;
}
// Follows fseek. A target outside the data is refused and pos stays put; the very end is allowed,
// since vorbisfile seeks there to learn the length.
int mseek(void* src, ogg_int64_t off, int whence) {
    auto* m = static_cast<Mem*>(src);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->data->size();
    if (base + off < 0 || base + off > static_cast<ogg_int64_t>(m->data->size())) return -1;
    m->pos = base + off;
    return 0;
}
long mtell(void* src) { return static_cast<Mem*>(src)->pos; }
}  // namespace

// Reads the data twice: libvorbisfile gives format, comment count and length, then libogg walks
// the raw pages for serials and flags. If opening fails, the defaults come back and no pages are
// listed.
OggFacts inspect_ogg(const std::string& data) {
    OggFacts facts;
    Mem mem{&data};
    OggVorbis_File vf;
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, {mread, mseek, nullptr, mtell}) != 0) return facts;
    vorbis_info* vi = ov_info(&vf, 0);
    facts.channels = vi->channels;
    facts.rate = vi->rate;
    facts.bitrate_nominal = vi->bitrate_nominal;
    facts.bitrate_upper = vi->bitrate_upper;
    facts.bitrate_lower = vi->bitrate_lower;
    facts.user_comments = ov_comment(&vf, 0)->comments;
    facts.frames = ov_pcm_total(&vf, 0);
    ov_clear(&vf);

    ogg_sync_state oy;
    ogg_sync_init(&oy);
    char* buf = ogg_sync_buffer(&oy, static_cast<long>(data.size()));
    std::memcpy(buf, data.data(), data.size());
    ogg_sync_wrote(&oy, static_cast<long>(data.size()));
    ogg_page page;
    bool first = true, eos = false;
    // Ends when the data runs out or page sync is lost. eos is overwritten for each page, so the
    // last page read decides last_eos.
    while (ogg_sync_pageout(&oy, &page) == 1) {
        facts.serials.push_back(static_cast<std::uint32_t>(ogg_page_serialno(&page)));
        if (first) facts.first_bos = ogg_page_bos(&page);
        first = false;
        eos = ogg_page_eos(&page);
    }
    facts.last_eos = eos;
    ogg_sync_clear(&oy);
    return facts;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), root).generic_string();
        // Looks at the entry itself, so a link to a folder is recorded as a link. Folders get a
        // trailing slash and empty content, which lets a comparison notice an empty one.
        auto st = it->symlink_status();
        if (fs::is_symlink(st)) out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(st)) out[rel + "/"] = "";
        else out[rel] = read_file(it->path());
    }
    return out;
}

std::string raw_tar(const std::vector<RawMember>& members, bool end_blocks) {
    std::string out;
    for (const auto& m : members) {
        char h[512] = {};
        std::memcpy(h, m.name.data(), std::min<std::size_t>(m.name.size(), 100));
        std::memcpy(h + 100, "0000644", 8);
        std::memcpy(h + 108, "0000000", 8);
        std::memcpy(h + 116, "0000000", 8);
        // Eleven octal digits and a NUL: 600 bytes becomes 00000001130.
        std::snprintf(h + 124, 12, "%011llo", static_cast<unsigned long long>(m.data.size()));
        std::memcpy(h + 136, "00000000000", 12);
        h[156] = m.type;
        std::memcpy(h + 157, m.linkname.data(), std::min<std::size_t>(m.linkname.size(), 100));
        // Either branch fills eight bytes of magic and version. The second literal is split so
        // that \0 and the digits after it are not read as one octal escape.
        if (m.gnu_magic) std::memcpy(h + 257, "ustar  ", 8);
        else
            std::memcpy(h + 257,
                        "ustar\0"
                        "00",
                        8);
        // The checksum is taken with its own field full of spaces, so this comes after the other
        // fields and before the sum. Six digits are enough: 512 * 255 is 377000 in octal.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(h + 148, 8, "%06o", sum);
        out.append(h, 512);
        out += m.data;
        // 600 bytes of data get 424 of padding. The outer remainder turns 512 into 0 when the data
        // is empty or ends on a block boundary.
        out.append((512 - m.data.size() % 512) % 512, '\0');
    }
    if (end_blocks) out.append(1024, '\0');
    return out;
}

}  // namespace velmora::testing
