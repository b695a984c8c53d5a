#include "native/backup/zstd_codec.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace velmora {

ZstdFrameWriter::ZstdFrameWriter(int level) : ctx_(ZSTD_createCCtx()) {
    if (!ctx_) {
        setup_error_ = "the Zstandard encoder could not be created";
        return;
    }
    std::size_t r = ZSTD_CCtx_setParameter(ctx_, ZSTD_c_compressionLevel, level);
    if (ZSTD_isError(r)) setup_error_ = ZSTD_getErrorName(r);
}

ZstdFrameWriter::~ZstdFrameWriter() {
    ZSTD_freeCCtx(ctx_);
    std::free(out_);
}

Result<void> ZstdFrameWriter::run(std::span<const char> input, int mode) {
    if (!setup_error_.empty()) return fail_text(setup_error_);
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    for (;;) {
        if (capacity_ - used_ < ZSTD_CStreamOutSize()) {
            std::size_t grown = std::max(capacity_ + capacity_ / 2, used_ + ZSTD_CStreamOutSize());
            void* p = std::realloc(out_, grown);
            if (!p) return fail_text("out of memory for the compressed archive");
            out_ = static_cast<char*>(p);
            capacity_ = grown;
        }
        ZSTD_outBuffer o{out_, capacity_, used_};
        std::size_t left = ZSTD_compressStream2(ctx_, &o, &in, static_cast<ZSTD_EndDirective>(mode));
        used_ = o.pos;
        if (ZSTD_isError(left)) return fail_text(ZSTD_getErrorName(left));
        if (mode == ZSTD_e_continue ? in.pos == in.size : left == 0) return {};
    }
}

Result<void> ZstdFrameWriter::write(std::span<const char> input) { return run(input, ZSTD_e_continue); }

Result<std::string> ZstdFrameWriter::finish() {
    VELMORA_TRY_VOID(run({}, ZSTD_e_end));
    return std::string(out_, used_);
}

DecodedBytes::DecodedBytes(DecodedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

DecodedBytes& DecodedBytes::operator=(DecodedBytes&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

DecodedBytes::~DecodedBytes() { std::free(data_); }

Result<DecodedBytes> zstd_decompress_limited(std::span<const char> input, std::uint64_t limit) {
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!stream) return fail_text("the Zstandard decoder could not be created");
    std::size_t init = ZSTD_initDStream(stream.get());
    if (ZSTD_isError(init)) return fail_text(ZSTD_getErrorName(init));

    // One byte past the limit tells a stream that reaches it from one that
    // passes it. A frame that declares its size (only a hint: the limit is
    // enforced on what is decoded) gets that much; otherwise the whole limit
    // is reserved, which costs address space, not memory. Past the reserve
    // the block grows once, straight to the limit; a block that large is
    // mapped memory, which realloc moves without copying.
    const std::uint64_t ceiling = limit + 1;
    std::uint64_t reserve = ceiling;
    unsigned long long declared = ZSTD_getFrameContentSize(input.data(), input.size());
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR)
        reserve = std::min<std::uint64_t>(std::max<std::uint64_t>(declared, ZSTD_DStreamOutSize()), ceiling);
    DecodedBytes out;
    std::size_t capacity = 0;
    auto grow_to = [&](std::uint64_t size) -> bool {
        void* p = std::realloc(out.data_, size);
        if (!p) return false;
        out.data_ = static_cast<char*>(p);
        capacity = size;
        return true;
    };
    if (!grow_to(reserve)) {
        // Where the system will not promise the whole reserve at once, grow
        // by halves of what is held: each step copies, but never more than
        // the limit is held.
        if (!grow_to(std::min<std::uint64_t>(ZSTD_DStreamOutSize(), ceiling)))
            return fail_text("out of memory for the decoded archive");
    }

    ZSTD_inBuffer in{input.data(), input.size(), 0};
    std::size_t used = 0;
    std::size_t last = 1;  // not at a frame boundary until the decoder says so
    bool any_frame = false;
    while (in.pos < in.size || last != 0) {
        if (used == capacity) {
            if (used > limit) break;
            std::uint64_t next = ceiling;
            if (!grow_to(next)) {
                next = std::min<std::uint64_t>(capacity + capacity / 2 + ZSTD_DStreamOutSize(), ceiling);
                if (!grow_to(next)) return fail_text("out of memory for the decoded archive");
            }
        }
        ZSTD_outBuffer o{out.data_, capacity, used};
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
    out.size_ = used;
    return out;
}

}  // namespace velmora
