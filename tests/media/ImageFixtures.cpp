/*
 * Builds PNG and JPG files in memory by driving libpng and libjpeg, and finds marker segments in
 * the JPGs. A PNG grows through one writer object whose callback appends what libpng emits to a
 * byte vector: header settings first, then the info chunks, then the rows. A JPG goes into a heap
 * buffer that libjpeg allocates, which is copied out and freed here. In both libraries the order
 * of calls matters, since later calls read what earlier ones set.
 */
#include "ImageFixtures.h"

#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <vector>

namespace media_test {

namespace {

// The io pointer is the one given to png_set_write_fn, the address of the writer's `out`, so
// pieces land in the vector in file order.
void append(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<engine::Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Bytes are already in the vector, so there is nothing to push out. With a null flush function
// libpng would fall back to its own, which takes the io pointer for a FILE*.
void flush(png_structp) { }

// Fixtures are valid by construction; a failure here is a broken test, not a finding.
[[noreturn]] void png_failed(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "PNG fixture: %s\n", message);
    std::abort();
}

// Owns libpng's two structs for one file. libpng keeps the address of `out`, so the object must
// stay where it was built until writing ends.
struct PngWriter {
    png_structp png { nullptr };
    png_infop info { nullptr };
    engine::Bytes out;

    PngWriter()
    {
        // libpng's error handler must not return; since this one aborts, the writers need no
        // setjmp.
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
        info = png_create_info_struct(png);
        png_set_write_fn(png, &out, append, flush);
    }
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

}

// Samples per pixel as stored: a palette pixel is one index, not three colours. A type not listed,
// RGBA among them, counts as four.
int channels(int color_type)
{
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// Needs width * height * channels samples, 13 * 11 * 4 = 572 for the default layout; with fewer,
// `samples.at` throws.
engine::Bytes write_png(const PngLayout& layout, const std::vector<std::uint16_t>& samples)
{
    PngWriter writer;
    png_structp png = writer.png;
    // Everything set from here on must precede png_write_info, which writes these chunks out.
    png_set_IHDR(png, writer.info, png_uint_32(layout.width), png_uint_32(layout.height), layout.bit_depth,
        layout.color_type, layout.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, writer.info, layout.palette.data(), int(layout.palette.size()));
    if (!layout.palette_alpha.empty())
        png_set_tRNS(png, writer.info, layout.palette_alpha.data(), int(layout.palette_alpha.size()), nullptr);
    // Here tRNS names one colour to treat as transparent, so the alpha table stays null with a
    // count of 0.
    if (layout.transparent) {
        png_color_16 colour = *layout.transparent;
        png_set_tRNS(png, writer.info, nullptr, 0, &colour);
    }
    if (layout.gamma)
        png_set_gAMA(png, writer.info, *layout.gamma);
    png_write_info(png, writer.info);
    if (layout.bit_depth < 8)
        png_set_packing(png); // one sample a byte in, packed in the file

    const int per_pixel = channels(layout.color_type);
    const std::size_t row_samples = std::size_t(layout.width) * std::size_t(per_pixel);
    const std::size_t sample_bytes = layout.bit_depth == 16 ? 2 : 1;
    // All rows are kept at once because png_write_image goes over the picture again for each
    // interlace pass. The outer vector has its full size from the start, so the row pointers stay
    // valid.
    std::vector<std::vector<png_byte>> rows(std::size_t(layout.height), std::vector<png_byte>(row_samples * sample_bytes));
    std::vector<png_bytep> row_pointers;
    for (int y = 0; y < layout.height; ++y) {
        auto& row = rows[std::size_t(y)];
        for (std::size_t i = 0; i < row_samples; ++i) {
            const std::uint16_t value = samples.at(std::size_t(y) * row_samples + i);
            if (sample_bytes == 2) {
                // 0x1234 becomes 0x12, 0x34.
                row[2 * i] = png_byte(value >> 8); // PNG is big-endian
                row[2 * i + 1] = png_byte(value & 0xff);
            } else {
                row[i] = png_byte(value);
            }
        }
        row_pointers.push_back(row.data());
    }
    png_write_image(png, row_pointers.data()); // does the Adam7 passes itself
    png_write_end(png, writer.info);
    // A member is not moved implicitly on return, so the move is spelled out to spare a copy.
    return std::move(writer.out);
}

engine::Bytes png_header_only(int width, int height)
{
    PngWriter writer;
    png_set_IHDR(writer.png, writer.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    png_write_flush(writer.png);
    engine::Bytes out = writer.out;
    // A chunk opens with a four-byte big-endian length and its type: this one announces 0x1000 =
    // 4096 bytes, and the file ends before them.
    const std::uint8_t idat_start[] { 0, 0, 0x10, 0, 'I', 'D', 'A', 'T' };
    out.insert(out.end(), std::begin(idat_start), std::end(idat_start));
    return out;
}

engine::Bytes write_jpg(int width, int height, int components, JpgMode mode, const std::vector<std::uint8_t>& samples,
    int quality)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors); // exits on error: fixtures are valid by construction
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates and grows the memory itself; both variables
    // are final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Derives the file's colour space from in_color_space and resets quality, sampling and scans,
    // so it goes after the input fields and before the overrides below.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // No chroma subsampling, so flat areas keep sharp edges and tests can compare every pixel.
    for (int i = 0; i < info.num_components; ++i)
        info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    if (mode == JpgMode::Progressive)
        jpeg_simple_progression(&info);
    // Declared outside the branch because `info` keeps a pointer to the array until compression
    // ends.
    std::vector<jpeg_scan_info> scans;
    if (mode == JpgMode::SeparateScans) {
        // A scan holds one component with all coefficients, 0 to 63, at full precision.
        for (int i = 0; i < info.num_components; ++i)
            scans.push_back({ 1, { i }, 0, 63, 0, 0 });
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(width) * std::size_t(components);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(samples.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer belongs to the caller, so it is still valid after jpeg_destroy_compress and has
    // to be freed here.
    engine::Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Returning 0 for "none" is unambiguous, since offset 0 holds SOI. Coded data after an SOS header
// has no length field, so the walk is reliable up to the first SOS.
std::size_t jpg_segment_start(const engine::Bytes& bytes, std::uint8_t marker)
{
    std::size_t i = 2; // after SOI
    while (i + 4 <= bytes.size() && bytes[i] == 0xff) {
        if (bytes[i + 1] == marker)
            return i;
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // puts the next at 2 + 2 + 16 = 20.
        i += 2 + (std::size_t(bytes[i + 2]) << 8 | bytes[i + 3]);
    }
    return 0;
}

std::size_t jpg_segment_end(const engine::Bytes& bytes, std::uint8_t marker)
{
    const std::size_t start = jpg_segment_start(bytes, marker);
    if (start == 0)
        return 0;
    return start + 2 + (std::size_t(bytes[start + 2]) << 8 | bytes[start + 3]);
}

}
