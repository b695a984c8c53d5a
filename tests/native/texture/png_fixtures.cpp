/*
 * Builds the PNG files and RGBA images that the texture tests feed to the code under test.
 * Well-formed files go through libpng in write_png, which packs the samples of a PngSpec into rows
 * and collects the output in memory; rgba_png is a short way into it for an existing image. A file
 * that only announces a size is put together by hand from chunks with correct CRCs, so no pixel
 * data is needed for it. The image helpers share one layout: rows from the top, four bytes per
 * pixel in the order red, green, blue, alpha.
 */
#include "tests/native/texture/png_fixtures.hpp"

#include <png.h>

#include <csetjmp>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmora::testing {
namespace {

// libpng calls this for each piece of output, and the pieces are joined in order. The pointer it
// reads back is the vector that write_png registered, which has to outlive the writing.
void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Samples per pixel for a PNG colour type. A palette image (3) has one, the index, although each
// entry holds three colour bytes.
int channels_of(int color_type) {
    switch (color_type) {
        case 0: return 1;
        case 2: return 3;
        case 3: return 1;
        case 4: return 2;
        default: return 4;
    }
}

// The bitwise CRC that PNG chunks use. Because the value is inverted on entry and on return, an
// earlier result can be passed as crc to continue over more data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG stores integers with the highest byte first: 4096 is written as 00 00 10 00.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put_be32(out, std::uint32_t(data.size()));
    // The CRC covers the four type letters and the data but not the length, so those two are
    // joined first and the length is written separately.
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, crc32(body.data(), body.size()));
}

}  // namespace

std::vector<std::uint8_t> write_png(const PngSpec& shape) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a fatal error by jumping back to this point, so it has to be set before the
    // calls below. The structs are freed and the failure becomes an exception, which fails the
    // test.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, shape.width, shape.height, shape.bit_depth, shape.color_type,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Testing i + 2 drops an incomplete last entry and also holds for an empty list: 7 bytes give
    // two colours.
    for (std::size_t i = 0; i + 2 < shape.palette_rgb.size(); i += 3)
        palette.push_back({shape.palette_rgb[i], shape.palette_rgb[i + 1], shape.palette_rgb[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_color_16 trans{};
    if (shape.trns_gray) trans.gray = *shape.trns_gray;
    if (shape.trns_rgb) {
        trans.red = (*shape.trns_rgb)[0];
        trans.green = (*shape.trns_rgb)[1];
        trans.blue = (*shape.trns_rgb)[2];
    }
    // Palette alphas come first; otherwise the single transparent colour is passed, and libpng
    // takes its grey or its RGB fields according to the colour type.
    if (!shape.trns_alpha.empty()) png_set_tRNS(png, info, shape.trns_alpha.data(), int(shape.trns_alpha.size()), nullptr);
    else if (shape.trns_gray || shape.trns_rgb) png_set_tRNS(png, info, nullptr, 0, &trans);
    // Writes the header, palette and transparency chunks, so everything above has to be set by
    // now.
    png_write_info(png, info);

    // Pack samples into rows at the bit depth, most significant bits first.
    const int channels = channels_of(shape.color_type);
    const std::size_t row_bits = std::size_t(shape.width) * channels * shape.bit_depth;
    // Rows are rounded up to whole bytes: three 2-bit grey pixels need 6 bits, so (6 + 7) / 8 = 1
    // byte. They start zeroed, which the |= below relies on.
    std::vector<std::vector<std::uint8_t>> rows(shape.height, std::vector<std::uint8_t>((row_bits + 7) / 8));
    std::size_t s = 0;
    for (std::uint32_t y = 0; y < shape.height; ++y) {
        std::size_t bit = 0;
        for (std::uint32_t x = 0; x < shape.width * std::uint32_t(channels); ++x, ++s) {
            // s runs on across rows. Too few samples throw std::out_of_range here instead of
            // giving a half-filled image; surplus ones are ignored.
            std::uint16_t v = shape.samples.at(s);
            if (shape.bit_depth == 16) {
                rows[y][bit / 8] = std::uint8_t(v >> 8);
                rows[y][bit / 8 + 1] = std::uint8_t(v);
            } else if (shape.bit_depth == 8) {
                rows[y][bit / 8] = std::uint8_t(v);
            } else {
                // At 2 bits the shifts are 6, 4, 2, 0, so samples 0, 1, 2, 3 become 00 01 10 11,
                // or 0x1b. A sample too large for the depth would spill into the bits of its left
                // neighbour.
                int shift = 8 - shape.bit_depth - int(bit % 8);
                rows[y][bit / 8] |= std::uint8_t(v << shift);
            }
            bit += shape.bit_depth;
        }
    }
    std::vector<png_bytep> pointers;
    // The pointers refer into rows, so rows must not be resized before the image is written.
    for (auto& r : rows) pointers.push_back(r.data());
    // Goes through the interlace passes itself when interlacing is on, so the rows are given whole
    // in both cases.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> rgba_png(const RgbaImage& image) {
    PngSpec shape;
    shape.width = image.width;
    shape.height = image.height;
    shape.color_type = 6;
    // Widens each byte to one sample, which fits the default bit depth of 8. The pixel list has to
    // hold width x height x 4 bytes.
    shape.samples.assign(image.pixels.begin(), image.pixels.end());
    return write_png(shape);
}

RgbaImage make_image(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> fill) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        for (int k = 0; k < 4; ++k) image.pixels[i + k] = fill[k];
    return image;
}

void set_pixel(RgbaImage& image, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> rgba) {
    // In an image 5 wide, (4, 2) starts at byte (2 * 5 + 4) * 4 = 56. The caller keeps x below the
    // width, since a larger x would address a pixel in the next row.
    std::size_t at = (std::size_t(y) * image.width + x) * 4;
    for (int k = 0; k < 4; ++k) image.pixels[at + k] = rgba[k];
}

std::array<std::uint8_t, 4> pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    std::size_t at = (std::size_t(y) * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

std::vector<std::uint8_t> png_with_header_only(std::uint32_t width, std::uint32_t height, int color_type, int bit_depth) {
    // The fixed eight-byte PNG signature. The header data that follows is 13 bytes in set order:
    // width, height, bit depth, colour type, then compression, filter and interlace methods, all
    // 0.
    std::vector<std::uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.push_back(std::uint8_t(bit_depth));
    ihdr.push_back(std::uint8_t(color_type));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    chunk(out, "IHDR", ihdr);
    // The empty data chunk is still well formed, so a decoder that accepts the size fails on
    // missing pixels and not on a broken chunk.
    chunk(out, "IDAT", {});
    chunk(out, "IEND", {});
    return out;
}

std::vector<std::uint8_t> read_file_bytes(const std::string& path) {
    // Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened gives
    // an empty vector, not an error, so the caller notices it only when decoding fails.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velmora::testing
