#include "native/backup/zstd_codec.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>

namespace velmora {

Result<std::string> zstd_compress_frame(std::span<const char> input, int level) {
    std::string out;
    std::size_t bound = ZSTD_compressBound(input.size());
    if (ZSTD_isError(bound)) return fail_text(ZSTD_getErrorName(bound));
    std::size_t written = 0;
    out.resize_and_overwrite(bound, [&](char* dst, std::size_t cap) {
        written = ZSTD_compress(dst, cap, input.data(), input.size(), level);
        return ZSTD_isError(written) ? 0 : written;
    });
    if (ZSTD_isError(written)) return fail_text(ZSTD_getErrorName(written));
    out.shrink_to_fit();
    return out;
}

Result<std::string> zstd_decompress_limited(std::span<const char> input, std::uint64_t limit) {
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!stream) return fail_text("the Zstandard decoder could not be created");
    std::size_t init = ZSTD_initDStream(stream.get());
    if (ZSTD_isError(init)) return fail_text(ZSTD_getErrorName(init));

    // A frame that declares its size lets the buffer be sized once; the
    // declaration is only a hint, the limit is enforced on what is decoded.
    std::string out;
    unsigned long long declared = ZSTD_getFrameContentSize(input.data(), input.size());
    std::uint64_t first = ZSTD_DStreamOutSize();
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR)
        first = std::max<std::uint64_t>(first, std::min<std::uint64_t>(declared, limit) + 1);
    out.resize(std::min<std::uint64_t>(first, limit + 1));

    ZSTD_inBuffer in{input.data(), input.size(), 0};
    std::size_t used = 0;
    std::size_t last = 1;  // not at a frame boundary until the decoder says so
    bool any_frame = false;
    while (in.pos < in.size || last != 0) {
        if (used == out.size()) {
            if (used > limit) break;
            std::uint64_t next = std::min<std::uint64_t>(std::max<std::uint64_t>(out.size() * 2, 1 << 16), limit + 1);
            out.resize(next);
        }
        ZSTD_outBuffer o{out.data(), out.size(), used};
        std::size_t before_in = in.pos;
        last = ZSTD_decompressStream(stream.get(), &o, &in);
        if (ZSTD_isError(last)) return fail_text(ZSTD_getErrorName(last));
        used = o.pos;
        if (used > limit) break;
        if (last == 0) any_frame = true;
        // Input used up mid-frame while the output still had room: the
        // stream ends inside a frame.
        if (in.pos == in.size && last != 0 && o.pos < o.size && before_in == in.pos)
            return fail_text("the compressed data ends inside a frame");
        if (in.pos == in.size && last == 0) break;
    }
    if (used > limit) return fail_text("the archive decodes to more than " + std::to_string(limit) + " bytes");
    if (!any_frame) return fail_text("no complete Zstandard frame");
    out.resize(used);
    return out;
}

}  // namespace velmora
