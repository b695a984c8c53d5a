#include "native/texture/png_codec.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "native/texture/color_table.hpp"

namespace velmora {
namespace {

// libpng reports failures by longjmp; everything that must survive the jump
// lives here, outside the frame that calls setjmp.
struct PngSession {
    std::span<const std::uint8_t> input;
    std::size_t offset = 0;
    std::string error;
    std::vector<std::uint8_t>* output = nullptr;
};

void on_error(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    session->error = message ? message : "unknown PNG error";
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    if (session->input.size() - session->offset < length) png_error(png, "unexpected end of file");
    std::memcpy(out, session->input.data() + session->offset, length);
    session->offset += length;
}

void write_to_memory(png_structp png, png_bytep data, png_size_t length) {
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    session->output->insert(session->output->end(), data, data + length);
}

void flush_nothing(png_structp) {}

enum class DecodeStatus { Ok, Failed, NoPixels, StillIndexed };

// Runs the whole libpng read. Kept free of objects with destructors so that a
// longjmp out of libpng skips nothing.
DecodeStatus run_decode(PngSession& session, RgbaImage& image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, on_error, on_warning);
    if (!png) {
        session.error = "out of memory";
        return DecodeStatus::Failed;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        session.error = "out of memory";
        return DecodeStatus::Failed;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return DecodeStatus::Failed;
    }
    png_set_read_fn(png, &session, read_from_memory);
    // Our own size check below is the limit; libpng's default of a million
    // pixels a side would refuse some images the limit allows.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, kPngDecodeMemoryLimit);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return DecodeStatus::NoPixels;
    }
    // A few header bytes can announce any size: refuse what the limit does
    // not allow before a byte of pixel memory is taken. 32 x 32 x 4 bits
    // overflow 64, hence the checked products.
    std::uint64_t buffer_bytes = 0;
    if (__builtin_mul_overflow(std::uint64_t(width), std::uint64_t(height), &buffer_bytes) ||
        __builtin_mul_overflow(buffer_bytes, std::uint64_t(4), &buffer_bytes) || buffer_bytes > kPngDecodeMemoryLimit) {
        session.error = "image of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels exceeds the memory limit of " + std::to_string(kPngDecodeMemoryLimit) + " bytes";
        png_destroy_read_struct(&png, &info, nullptr);
        return DecodeStatus::Failed;
    }

    const int source_type = png_get_color_type(png, info);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_palette_to_rgb(png);  // a palette's tRNS becomes alpha below
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);  // keeps the high byte of each sample
    const int passes = png_set_interlace_handling(png);
    // Grey and RGB are widened to RGBA by libpng itself, so the rows land in
    // the final buffer and no second pass over the pixels is needed.
    if (!(source_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(source_type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);

    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return DecodeStatus::StillIndexed;
    }
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        session.error = "unexpected decoded row size";
        png_destroy_read_struct(&png, &info, nullptr);
        return DecodeStatus::Failed;
    }

    image.width = width;
    image.height = height;
    image.pixels.resize(buffer_bytes);
    // Row by row, as png_read_image would, but without its table of row
    // pointers: for a tall image one pixel wide that table is twice the
    // pixels, and the limit above would not hold.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, image.pixels.data() + std::size_t(y) * width * 4, nullptr);
    // Trailing chunks are not needed; a file cut after its image data is fine.
    png_destroy_read_struct(&png, &info, nullptr);
    return DecodeStatus::Ok;
}

bool run_encode(PngSession& session, const RgbaImage& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, on_error, on_warning);
    if (!png) {
        session.error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        session.error = "out of memory";
        return false;
    }
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete[] rows;
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &session, write_to_memory, flush_nothing);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    rows = new png_bytep[image.height];
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.pixels.data() + std::size_t(y) * image.width * 4);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    delete[] rows;
    rows = nullptr;
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Result<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes) {
    PngSession session;
    session.input = bytes;
    RgbaImage image;
    switch (run_decode(session, image)) {
        case DecodeStatus::Ok: return image;
        case DecodeStatus::NoPixels: return fail_text("the image has no pixels");
        case DecodeStatus::StillIndexed: return fail_text("the image palette could not be expanded");
        case DecodeStatus::Failed: break;
    }
    return fail_text("the image could not be read: " + session.error);
}

std::size_t count_distinct_colors(const RgbaImage& image) {
    ColorSet seen;
    const std::uint8_t* p = image.pixels.data();
    const std::size_t count = std::size_t(image.width) * image.height;
    std::uint32_t last = ColorSet::kEmpty;
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        std::uint32_t word = load_pixel(p);
        if (pixel_alpha(word) == 0) continue;
        std::uint32_t key = pixel_key(word);
        if (key == last) continue;
        last = key;
        seen[key];
    }
    return seen.size();
}

Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return fail_text("the image has no pixels to encode");
    std::vector<std::uint8_t> out;
    out.reserve(image.pixels.size() / 4 + 1024);
    PngSession session;
    session.output = &out;
    if (!run_encode(session, image)) return fail_text(session.error);
    return out;
}

}  // namespace velmora
